/*
 * Lays out texts and line breaks in reading order around one shared position: the current x and y,
 * and the bottom the open line has reached so far. A pass over a band lets each component print
 * itself, which cuts its text into measured lines, draws them through the callbacks and moves that
 * position on. What does not fit stays in the component, so the same band can be passed again
 * after a page change. StartDocument comes first; bands, measuring and footer are each a start and
 * end pair around the work.
 */
#include "QplPrintout.h"

#include "QvlCommon.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

thread_local TQplPrintout* GCurrentPrintout = nullptr;

// A newline is only a possible break: text that fits the width stays on one line, newline
// included.
bool IsBreakChar(char16_t c) {
  return c == u' ' || c == u'-' || c == u'\t' || c == u'\n' || c == u'\r';
}
// The hyphen is missing here on purpose of the trimming in BreakLine: it stays visible at the
// line's end, blanks do not.
bool IsTrailingBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

TQplPrintout* CurrentPrintout() {
  return GCurrentPrintout;
}
// Only the pointer is kept and the printout's destructor does not reset it, so the caller must
// replace it before the printout goes.
void SetCurrentPrintout(TQplPrintout* printout) {
  GCurrentPrintout = printout;
}

// ---- components ------------------------------------------------------------------------

TQplTextComponent::TQplTextComponent(TQplPrintout* owner, std::u16string text,
                                     TQplJustification justification, int32_t width, int32_t height,
                                     int32_t indent)
    : TQplPrintComponent(owner), FText(std::move(text)),
      FJustification(justification == tjuDefault ? tjuLeft : justification), FWidth(width),
      FHeight(height), FIndent(indent) {}

bool TQplTextComponent::Print() {
  if (FState == ocsFinished) return true;
  TQplPrintout& p = *FOwner;
  if (p.FCurrentX >= p.RightEdge()) p.NewLine();
  if (FState == ocsNew) FLeft = p.FCurrentX;
  // A component continued on a new page resumes at its left on the current line.
  FTop = p.FCurrentY;
  const int32_t room = p.RightEdge() - FLeft;
  // A width larger than the room left is cut to it: 60 wanted with 40 left gives 40.
  const int32_t width = FWidth != 0 && FWidth <= room ? FWidth : room;
  // A fixed height is the room it may take on each page, as long as the footer allows;
  // the rest of its text continues on the next page.
  const int32_t toFooter = p.PrintableHeight() + p.FTopMargin - p.FFooterHeight - FTop;
  const int32_t height = FHeight != 0 ? std::min(FHeight, toFooter) : toFooter;
  const auto length = static_cast<int32_t>(FText.size());
  int32_t y = FTop;
  int32_t lastWidth = 0;
  bool printed = false;
  // An empty text skips the loop and counts as finished at once.
  while (FPos <= length) {
    int32_t count = 0, lineWidth = 0, lineHeight = 0, next = 0;
    p.BreakLine(FText, FPos, width, count, lineWidth, lineHeight, next);
    // FPos has not moved yet, so the line that does not fit is broken and measured again on the
    // next page.
    if (y + lineHeight - FTop > height) break;
    int32_t x = FLeft;
    if (FJustification == tjuCenter)
      x = FLeft + (width - lineWidth) / 2;
    else if (FJustification == tjuRight)
      x = FLeft + width - lineWidth;
    p.PrintLine(x, y, FText.substr(FPos - 1, count));
    y += lineHeight;
    p.FNewY = std::max(p.FNewY, y);
    FPos = next;
    lastWidth = lineWidth;
    printed = true;
  }
  p.FCurrentX += FWidth == 0 && FJustification == tjuLeft ? lastWidth : width;
  // With nothing printed the state stays as it was; a component still ocsNew makes EndBand stop.
  if (FPos > length)
    FState = ocsFinished;
  else if (printed)
    FState = ocsStarted;
  if (printed || FState == ocsFinished) p.FProgressed = true;
  return FState == ocsFinished;
}

bool TQplLineBreakComponent::Print() {
  if (FState == ocsFinished) return true;
  FOwner->NewLine();
  FState = ocsFinished;
  FOwner->FProgressed = true;
  return true;
}

// ---- printout --------------------------------------------------------------------------

TQplPrintout::TQplPrintout() = default;
TQplPrintout::~TQplPrintout() = default;

void TQplPrintout::SetLeftMargin(int32_t value) {
  // The old margin is needed for this test, so it is overwritten afterwards. From margin 0 to 10,
  // x 0 and x 5 both become 10, while x 30 stays.
  if (FCurrentX == FLeftMargin || FCurrentX < value) FCurrentX = value;
  FLeftMargin = value;
}

void TQplPrintout::SetTopMargin(int32_t value) {
  if (FCurrentY == FTopMargin || FCurrentY < value) {
    FCurrentY = value;
    // The next line never starts above the line moved down.
    FNewY = std::max(FNewY, value + 1);
  }
  FTopMargin = value;
}

void TQplPrintout::StartDocument() {
  FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 0;
  FFooterHeight = 0;
  FFonts.clear();
  FCurrentFontName.clear();
  FComponents.clear();
  FFirstActiveComponent = -1;
  FMeasuring = false;
  FCurrentX = FCurrentY = -1;
  FCurrentPageNo = 0;
  FCurrentLineNo = -1;
  StartPage();
}

void TQplPrintout::NewPage() {
  // During the callback the page number is still that of the old page.
  if (OnNewPage) OnNewPage();
  StartPage();
}

void TQplPrintout::StartPage() {
  ++FCurrentPageNo;
  FCurrentLineNo = 1;
  // Asked for on every page, so the size may change between pages; without a callback the last
  // size stays.
  if (OnGetSheetSize) OnGetSheetSize(FSheetWidth, FSheetHeight);
  FCurrentY = FTopMargin;
  FNewY = FTopMargin + 1;
  FCurrentX = FLeftMargin;
}

void TQplPrintout::NewLine() {
  // FNewY is the bottom of the tallest text on the line, at least one unit down, so even an empty
  // line moves y.
  FCurrentY = FNewY;
  FNewY = FCurrentY + 1;
  FCurrentX = FLeftMargin;
  ++FCurrentLineNo;
}

void TQplPrintout::AddFont(const TQplFont& font) {
  // The replacement goes to the end: indexes of later fonts shift, and pointers to the replaced
  // font become invalid.
  std::erase_if(FFonts, [&](const std::unique_ptr<TQplFont>& f) {
    return DefaultCompareText(f->FName, font.FName) == 0;
  });
  FFonts.push_back(std::make_unique<TQplFont>(font));
}

const TQplFont* TQplPrintout::FindFont(const std::string& name) const {
  for (const auto& font : FFonts)
    if (DefaultCompareText(font->FName, name) == 0) return font.get();
  return nullptr;
}

void TQplPrintout::SetFont(const std::string& name) {
  const TQplFont* font = FindFont(name);
  if (!font) throw EQvlEngine(50, name);
  if (OnSetFont)
    OnSetFont(font->FFaceName, font->FSize, font->FBold, font->FItalic, font->FUnderline);
  FCurrentFontName = font->FName;
}

void TQplPrintout::RestoreFont(const std::string& name) {
  if (!name.empty()) return SetFont(name);
  if (OnSetFont) OnSetFont(std::string(), 0, false, false, false);
  FCurrentFontName.clear();
}

void TQplPrintout::AddTextComponent(std::u16string str, TQplJustification justification,
                                    int32_t width, int32_t height, int32_t indent) {
  FComponents.push_back(std::make_unique<TQplTextComponent>(this, std::move(str), justification,
                                                            width, height, indent));
}

void TQplPrintout::AddLineBreakComponent() {
  FComponents.push_back(std::make_unique<TQplLineBreakComponent>(this));
}

void TQplPrintout::StartBand() {
  // A band begun while another is open, such as a header between two passes, starts behind the
  // waiting components and leaves them alone.
  FFirstActiveComponent = FFirstActiveComponent == -1 ? 0 : ComponentCount();
}

bool TQplPrintout::EndBand() {
  const int32_t first = std::max(FFirstActiveComponent, 0);
  bool result = true;
  FProgressed = false;
  int32_t lineNo = FCurrentLineNo;
  for (int32_t i = first; i < ComponentCount();) {
    TQplPrintComponent* component = FComponents[i].get();
    // A line is not ended while a text before its break goes on on the next page: the
    // break waits there, so the lines after it start below the continued text.
    if (!result && dynamic_cast<TQplLineBreakComponent*>(component)) break;
    if (!component->Print()) {
      result = false;
      // A started text lets its neighbours on the same line print too; one that got no line at all
      // ends the pass.
      if (component->State() == ocsNew) break;
    }
    ++i;
    // A completed line of finished components leaves the list.
    if (FCurrentLineNo != lineNo) {
      lineNo = FCurrentLineNo;
      const bool allFinished = std::all_of(FComponents.begin() + first, FComponents.begin() + i,
                                           [](const auto& c) { return c->State() == ocsFinished; });
      // Unfinished texts must stay listed to resume on the next page. After text, text, break, all
      // finished, the three are erased and i returns to first.
      if (allFinished) {
        FComponents.erase(FComponents.begin() + first, FComponents.begin() + i);
        i = first;
      }
    }
  }
  // On failure the start is kept for the next call; on success an inner band hands back to the
  // outer one at 0.
  if (result) FFirstActiveComponent = FFirstActiveComponent > 0 ? 0 : -1;
  return result;
}

void TQplPrintout::StartMeasuring() {
  // There is one saved position, so measuring cannot be nested.
  FSaved = {FCurrentPageNo, FCurrentLineNo, FCurrentX, FCurrentY, FNewY};
  FMeasuring = true;
}

// Only the position comes back: components finished while measuring stay finished, so printing
// needs them added anew.
void TQplPrintout::EndMeasuring() {
  FCurrentPageNo = FSaved.PageNo;
  FCurrentLineNo = FSaved.LineNo;
  FCurrentX = FSaved.X;
  FCurrentY = FSaved.Y;
  FNewY = FSaved.NewY;
  FMeasuring = false;
}

int32_t TQplPrintout::MeasuredHeight() const {
  // FNewY one below y means an empty open line, which is not counted. From y 100, a text 12 high
  // gives 12, before and after its line break.
  const int32_t bottom = FNewY > FCurrentY + 1 ? FNewY : FCurrentY;
  return bottom - FSaved.Y;
}

void TQplPrintout::StartFooter() {
  FCurrentY = PrintableHeight() + FTopMargin - FFooterHeight;
  FNewY = FCurrentY + 1;
  FCurrentX = FLeftMargin;
  // With the height at 0, texts may run down to the bottom margin. EndFooter must follow before
  // the next StartFooter, or the saved height is lost.
  FSaveFooterHeight = FFooterHeight;
  FFooterHeight = 0;
}

void TQplPrintout::EndFooter() {
  FFooterHeight = FSaveFooterHeight;
}

void TQplPrintout::Measure(const std::u16string& text, int32_t start, int32_t count, int32_t& width,
                           int32_t& height) const {
  width = height = 0;
  if (OnMeasureString) OnMeasureString(text, start, count, width, height);
}

void TQplPrintout::PrintLine(int32_t x, int32_t y, std::u16string text) {
  if (!FMeasuring && OnPrintString) OnPrintString(x, y, text);
}

void TQplPrintout::BreakLine(const std::u16string& text, int32_t pos, int32_t width, int32_t& count,
                             int32_t& lineWidth, int32_t& lineHeight, int32_t& nextPos) const {
  const auto length = static_cast<int32_t>(text.size());
  // Positions are 1-based, so the piece's last character is text[pos - 1 + count - 1]. With one
  // unit per character and width 8, "one two three" goes back to count 8, sets nextPos 9 and trims
  // to "one two".
  count = length - pos + 1;
  nextPos = length + 1;
  Measure(text, pos, count, lineWidth, lineHeight);
  while (lineWidth > width && count > 0) {
    // Back to the last break character (it stays on this line), then without the blanks
    // at the line's end.
    do {
      --count;
    } while (count > 0 && !IsBreakChar(text[pos - 1 + count - 1]));
    if (count == 0) break;
    nextPos = pos + count;
    while (count > 0 && IsTrailingBlank(text[pos - 1 + count - 1]))
      --count;
    Measure(text, pos, count, lineWidth, lineHeight);
  }
  if (count == 0 && pos <= length) {
    // No break fits: as many characters as fit, at least one; a surrogate pair is one.
    const auto charEnd = [&](int32_t n) {
      return n < length - pos + 1 && IsHighSurrogate(text[pos - 1 + n - 1]) &&
                     IsLowSurrogate(text[pos - 1 + n])
                 ? n + 1
                 : n;
    };
    // Taking one character even when it is too wide makes sure the position advances, so the loop
    // in Print ends.
    count = charEnd(1);
    Measure(text, pos, count, lineWidth, lineHeight);
    while (pos + count <= length) {
      const int32_t more = charEnd(count + 1);
      int32_t w = 0, h = 0;
      Measure(text, pos, more, w, h);
      if (w > width) break;
      count = more;
      lineWidth = w;
      lineHeight = h;
    }
    nextPos = pos + count;
  }
}
