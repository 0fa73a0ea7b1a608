// The printout of a report job: the job's code adds fonts and output components (texts and
// line breaks); the printout places them on pages, breaks texts into lines to fit a width,
// starts a new page when the page is full and keeps room for the page footer. It draws
// nothing itself: five callbacks measure and print strings, select fonts, give the sheet
// size and start pages. Coordinates and sizes are integers in the callbacks' units.
#pragma once

#include "QplProgram.h" // TQplJustification

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Prints Str with its top-left corner at (X, Y).
using TQplPrintStringProc = std::function<void(int32_t x, int32_t y, const std::u16string& str)>;
// Width and height of Count UTF-16 units of Str from the 1-based position Start, in the
// current font.
using TQplMeasureStringProc = std::function<void(const std::u16string& str, int32_t start,
                                                 int32_t count, int32_t& width, int32_t& height)>;
using TQplNewPageProc = std::function<void()>;
using TQplGetSheetSizeProc = std::function<void(int32_t& sheetWidth, int32_t& sheetHeight)>;
// Selects a font; an empty face name selects the sheet's default font again.
using TQplSetFont = std::function<void(const std::string& faceName, int16_t size, bool bold,
                                       bool italic, bool underline)>;

struct TQplFont {
  std::string FName; // the name the job uses
  std::string FFaceName;
  int16_t FSize = 10;
  bool FBold = false;
  bool FItalic = false;
  bool FUnderline = false;
};

enum TQplOutputComponentState : uint8_t { ocsNew, ocsStarted, ocsFinished };

class TQplPrintout;

class TQplPrintComponent {
public:
  explicit TQplPrintComponent(TQplPrintout* owner) : FOwner(owner) {}
  virtual ~TQplPrintComponent() = default;
  TQplOutputComponentState State() const { return FState; }
  // Prints what fits of the component; true when it is finished. A finished component
  // prints nothing again.
  virtual bool Print() = 0;

protected:
  TQplPrintout* FOwner;
  int32_t FLeft = 0;
  int32_t FTop = 0;
  TQplOutputComponentState FState = ocsNew;
};

class TQplTextComponent : public TQplPrintComponent {
public:
  TQplTextComponent(TQplPrintout* owner, std::u16string text, TQplJustification justification,
                    int32_t width, int32_t height, int32_t indent);
  bool Print() override;
  const std::u16string& Text() const { return FText; }
  TQplJustification Justification() const { return FJustification; }

private:
  std::u16string FText;
  TQplJustification FJustification;
  int32_t FWidth;   // 0: up to the right margin
  int32_t FHeight;  // 0: up to the footer; else the height it may take on each page
  int32_t FIndent;  // stored; the language does not produce indents
  int32_t FPos = 1; // 1-based position of the next character to print
};

class TQplLineBreakComponent : public TQplPrintComponent {
public:
  using TQplPrintComponent::TQplPrintComponent;
  bool Print() override;
};

class TQplPrintout {
public:
  TQplPrintout();
  ~TQplPrintout();
  TQplPrintout(const TQplPrintout&) = delete;
  TQplPrintout& operator=(const TQplPrintout&) = delete;

  TQplPrintStringProc OnPrintString;
  TQplMeasureStringProc OnMeasureString;
  TQplNewPageProc OnNewPage;
  TQplSetFont OnSetFont;
  TQplGetSheetSizeProc OnGetSheetSize;

  // The current x (y) follows a new left (top) margin when it stood at the old one or
  // lies before the new one.
  void SetLeftMargin(int32_t value);
  void SetTopMargin(int32_t value);
  void SetRightMargin(int32_t value) { FRightMargin = value; }
  void SetBottomMargin(int32_t value) { FBottomMargin = value; }
  int32_t LeftMargin() const { return FLeftMargin; }
  int32_t TopMargin() const { return FTopMargin; }
  int32_t RightMargin() const { return FRightMargin; }
  int32_t BottomMargin() const { return FBottomMargin; }
  int32_t FooterHeight() const { return FFooterHeight; }
  void SetFooterHeight(int32_t value) { FFooterHeight = value; }

  // Margins 0, no fonts or components, page 1 started (without OnNewPage).
  void StartDocument();
  void EndDocument() {}
  // OnNewPage, then a new page.
  void NewPage();

  // A font of the same name is replaced.
  void AddFont(const TQplFont& font);
  const TQplFont* FindFont(const std::string& name) const;
  const TQplFont& GetFont(int32_t index) const { return *FFonts.at(index); }
  int32_t FontCount() const { return static_cast<int32_t>(FFonts.size()); }
  // Selects the named font through OnSetFont; EQvlEngine 50 when there is none.
  void SetFont(const std::string& name);
  // The name of the font selected last; empty: the sheet's default font.
  const std::string& CurrentFontName() const { return FCurrentFontName; }
  // Selects the font of that name again (empty: the default font).
  void RestoreFont(const std::string& name);

  void AddTextComponent(std::u16string str, TQplJustification justification, int32_t width,
                        int32_t height = 0, int32_t indent = 0);
  void AddLineBreakComponent();
  TQplPrintComponent* GetComponent(int32_t index) const { return FComponents.at(index).get(); }
  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }

  void StartBand();
  // Prints the band's components; false when the page is full: the caller prints the
  // footer, starts a page, prints the header and calls EndBand again.
  bool EndBand();
  // True when the last EndBand printed a line or finished a component.
  bool LastPassProgressed() const { return FProgressed; }

  // Lays out without printing; EndMeasuring restores the position.
  void StartMeasuring();
  void EndMeasuring();
  // The height laid out since StartMeasuring (the open line's bottom counts).
  int32_t MeasuredHeight() const;

  // Moves to the footer area, which the footer may then fill to the bottom margin.
  void StartFooter();
  void EndFooter();

  int32_t CurrentPageNo() const { return FCurrentPageNo; }
  int32_t CurrentLineNo() const { return FCurrentLineNo; }
  int32_t CurrentX() const { return FCurrentX; }
  int32_t CurrentY() const { return FCurrentY; }
  int32_t SheetWidth() const { return FSheetWidth; }
  int32_t SheetHeight() const { return FSheetHeight; }
  int32_t PrintableWidth() const { return FSheetWidth - FLeftMargin - FRightMargin; }
  int32_t PrintableHeight() const { return FSheetHeight - FTopMargin - FBottomMargin; }
  int32_t CurrentPageHeight() const { return FCurrentY - FTopMargin; }

private:
  friend class TQplTextComponent;
  friend class TQplLineBreakComponent;

  void StartPage();
  void NewLine();
  int32_t RightEdge() const { return FSheetWidth - FRightMargin; }
  // The next line of text from pos that fits width: its length in UTF-16 units, its
  // measured size and the position after it.
  void BreakLine(const std::u16string& text, int32_t pos, int32_t width, int32_t& count,
                 int32_t& lineWidth, int32_t& lineHeight, int32_t& nextPos) const;
  void Measure(const std::u16string& text, int32_t start, int32_t count, int32_t& width,
               int32_t& height) const;
  void PrintLine(int32_t x, int32_t y, std::u16string text);

  std::vector<std::unique_ptr<TQplFont>> FFonts;
  std::vector<std::unique_ptr<TQplPrintComponent>> FComponents;
  int32_t FFirstActiveComponent = -1;
  int32_t FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0;
  int32_t FFooterHeight = 0;
  int32_t FCurrentPageNo = 0, FCurrentLineNo = -1;
  int32_t FCurrentX = -1, FCurrentY = -1, FNewY = 0;
  int32_t FSheetWidth = 0, FSheetHeight = 0;
  // The position set aside while a band is measured.
  struct TPosition {
    int32_t PageNo = 0, LineNo = 0, X = 0, Y = 0, NewY = 0;
  } FSaved;
  int32_t FSaveFooterHeight = 0;
  std::string FCurrentFontName;
  bool FMeasuring = false;
  bool FProgressed = false;
};

// The printout of the print run in progress on this thread (none otherwise): the dot
// procedures and the page and line number procedures reach it here.
TQplPrintout* CurrentPrintout();
void SetCurrentPrintout(TQplPrintout* printout);
