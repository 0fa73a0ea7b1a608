/*
 * Collects a job's print calls, given in tenths of a millimetre, into a TQRDocument. PrintString
 * adds a text item to the last page in the current font, and NewPage only raises the page count,
 * so later strings land on the new page. TakeDocument hands over the result and resets, so the
 * next job starts with one empty page and the default font.
 */
#include "QplJobPrinter.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {
// Units of the callbacks: 0.1 mm.
constexpr double UnitsPerMM = 10;
// An inch is 254 units, so one dot at 1200 dpi is about 0.21 units.
constexpr double UnitsPerDot = 254.0 / QRPdfDpi;

QString ToQString(const std::u16string& s) {
  return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
} // namespace

TQplJobPrinter::TQplJobPrinter() {
  Reset();
}

void TQplJobPrinter::Reset() {
  FDocument = TQRDocument();
  FDocument.PageSize = QSizeF(210, 297);
  FDocument.PageCount = 1;
  FFont = TQRFont();
}

TQRDocument TQplJobPrinter::TakeDocument() {
  // The move leaves FDocument without defined contents, so Reset has to follow before it is used
  // again.
  TQRDocument document = std::move(FDocument);
  Reset();
  return document;
}

// start counts from 1, and the range is cut to the string: "abc" with start 2 and count 5 measures
// "bc". The 64-bit arithmetic keeps start - 1 from overflowing.
void TQplJobPrinter::MeasureString(const std::u16string& str, int32_t start, int32_t count,
                                   int32_t& width, int32_t& height) const {
  const QFontMetricsF metrics(QRQtFont(FFont, QRPdfDpi));
  const auto from = std::clamp<int64_t>(int64_t(start) - 1, 0, int64_t(str.size()));
  const auto n = std::clamp<int64_t>(count, 0, int64_t(str.size()) - from);
  const QString text = QString::fromUtf16(str.data() + from, qsizetype(n));
  // Rounded up, so the reported size is not smaller than the text.
  width = int32_t(std::ceil(metrics.horizontalAdvance(text) * UnitsPerDot));
  height = int32_t(std::ceil(metrics.height() * UnitsPerDot));
}

void TQplJobPrinter::PrintString(int32_t x, int32_t y, const std::u16string& str) {
  TQRDisplayItem item;
  item.Page = FDocument.PageCount - 1;
  item.Text = ToQString(str);
  item.Font = FFont;
  int32_t width = 0, height = 0;
  // Measures with the font just stored in the item, so box and text agree.
  MeasureString(str, 1, int32_t(str.size()), width, height);
  item.Rect = QRectF(x / UnitsPerMM, y / UnitsPerMM, width / UnitsPerMM, height / UnitsPerMM);
  FDocument.Items.push_back(std::move(item));
}

void TQplJobPrinter::NewPage() {
  ++FDocument.PageCount;
}

void TQplJobPrinter::GetSheetSize(int32_t& sheetWidth, int32_t& sheetHeight) const {
  // 210 x 297 mm gives 2100 x 2970 units.
  sheetWidth = int32_t(std::lround(FDocument.PageSize.width() * UnitsPerMM));
  sheetHeight = int32_t(std::lround(FDocument.PageSize.height() * UnitsPerMM));
}

void TQplJobPrinter::SetFont(const std::string& faceName, int16_t size, bool bold, bool italic,
                             bool underline) {
  // An empty name resets the whole font; the size and style arguments are then ignored.
  if (faceName.empty()) {
    FFont = TQRFont(); // the sheet's default font again
    return;
  }
  FFont.Face = QString::fromStdString(faceName);
  // A size of zero or less falls back to 10 points.
  FFont.Size = size > 0 ? size : 10;
  FFont.Bold = bold;
  FFont.Italic = italic;
  FFont.Underline = underline;
}
