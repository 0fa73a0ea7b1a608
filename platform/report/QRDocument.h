// The laid-out pages of a report: one display list of texts, rules and images in
// millimetres from each page's top-left corner. Band reports and report jobs both produce
// one; the back-ends draw it with QPainter on a PDF, a printer or the preview.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <string>
#include <vector>

class QFont;
class QPainter;
class QPrinter;

// A font as a report names it; faces go through the program's font substitution.
struct TQRFont {
  QString Face = QStringLiteral("Tahoma");
  double Size = 10; // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const TQRFont&) const = default;
};

enum class TQRAlignment { Left, Center, Right };
enum class TQRRuleStyle { Solid, Dashed, Double };

struct TQRDisplayItem {
  enum class TKind { Text, Rule, Image };
  TKind Kind = TKind::Text;
  int Page = 0; // 0-based
  QRectF Rect;  // mm
  QString Text; // one line
  TQRFont Font;
  TQRAlignment Alignment = TQRAlignment::Left;
  TQRRuleStyle RuleStyle = TQRRuleStyle::Solid;
  QImage Image; // drawn into Rect
};

class TQRDocument {
public:
  QSizeF PageSize{210, 297}; // mm
  int PageCount = 0;
  std::vector<TQRDisplayItem> Items;

  // The texts of a page, top to bottom and left to right.
  std::vector<QString> PageTexts(int page) const;
  std::vector<const TQRDisplayItem*> PageItems(int page) const;

  // Draws one page with the painter whose device has dpi dots per inch, the page's
  // corner at the painter's origin.
  void RenderPage(QPainter& painter, int page, double dpi) const;
  // The page as an image at dpi, white paper.
  QImage PageImage(int page, double dpi) const;
  // Writes every page into a PDF file; false when the file cannot be written.
  bool SaveToPdf(const QString& fileName, const QString& title = QString()) const;
  // Prints the pages the printer's range asks for (every page when none is set); false
  // when the printer cannot be opened.
  bool PrintTo(QPrinter& printer) const;
};

// A Qt font of the report's face and size at dpi: sized in pixels, so that measuring and
// drawing agree on every device.
QFont QRQtFont(const TQRFont& font, double dpi);
// Millimetres of a text's width and of a line's height in the font (measured at the PDF's
// resolution).
double QRTextWidthMM(const TQRFont& font, const QString& text);
double QRLineHeightMM(const TQRFont& font);
// The text broken into lines no wider than widthMM: at blanks and hyphens, a word wider
// than the width split, explicit line breaks kept.
std::vector<QString> QRWrapText(const TQRFont& font, const QString& text, double widthMM);

// The resolution of PDF output and of all measuring.
constexpr double QRPdfDpi = 1200;
