/*
 * Measures and wraps report text and draws the display list on images, PDF files and printers.
 * Measuring works at QRPdfDpi and gives millimetres, so line breaks do not depend on the output
 * device; drawing turns millimetres into the device's dots. All output ends in RenderItems:
 * PageImage reaches it through RenderPage with one page's items, while SaveToPdf and PrintTo group
 * the items by page first. The item lists passed around hold pointers into Items, which must not
 * change while they are in use.
 */
#include "QRDocument.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double MMPerInch = 25.4;

// For example, 210 mm at 96 dpi is 210 * 96 / 25.4 = 793.7 dots.
double Dots(double mm, double dpi) {
  return mm * dpi / MMPerInch;
}

// The paper size is given upright and the orientation turns it: 297 x 210 becomes 210 x 297 with
// Landscape. A square page counts as portrait. Margins are zero because item positions count from
// the paper's corner.
QPageLayout PageLayoutOf(QSizeF pageSize) {
  const bool landscape = pageSize.width() > pageSize.height();
  const QSizeF portrait = landscape ? pageSize.transposed() : pageSize;
  return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The rule runs along the rectangle's longer side through its centre; the shorter side does not
// affect the thickness. The pen is 0.25 mm wide but at least one dot: about 11.8 dots at 1200 dpi,
// and 1 instead of 0.94 at 96 dpi.
void DrawRule(QPainter& painter, const QRectF& r, TQRRuleStyle style, double dpi) {
  QPen pen(Qt::black);
  pen.setWidthF(std::max(1.0, Dots(0.25, dpi)));
  pen.setCapStyle(Qt::FlatCap);
  if (style == TQRRuleStyle::Dashed) pen.setStyle(Qt::DashLine);
  painter.setPen(pen);
  const bool horizontal = r.width() >= r.height();
  // Half the distance, since the two lines of a double rule lie on either side of the centre, 0.6
  // mm apart.
  const double gap = Dots(0.6, dpi) / 2;
  auto line = [&](double offset) {
    if (horizontal) {
      const double y = r.center().y() + offset;
      painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    } else {
      const double x = r.center().x() + offset;
      painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
  };
  if (style == TQRRuleStyle::Double) {
    line(-gap);
    line(gap);
  } else {
    line(0);
  }
}

} // namespace

QFont QRQtFont(const TQRFont& font, double dpi) {
  QFont f(font.Face);
  // A point is 1/72 inch: 10 points give 167 pixels at 1200 dpi and 13 at 96 dpi. At least 1,
  // because Qt does not accept a pixel size of zero.
  f.setPixelSize(std::max(1, int(std::lround(font.Size * dpi / 72.0))));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  // Hinting would fit glyph widths to the pixel grid of each size; without it and without kerning,
  // widths measured at 1200 dpi stay close to those drawn at a lower resolution.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

double QRTextWidthMM(const TQRFont& font, const QString& text) {
  const QFontMetricsF metrics(QRQtFont(font, QRPdfDpi));
  return metrics.horizontalAdvance(text) * MMPerInch / QRPdfDpi;
}

double QRLineHeightMM(const TQRFont& font) {
  const QFontMetricsF metrics(QRQtFont(font, QRPdfDpi));
  return metrics.height() * MMPerInch / QRPdfDpi;
}

// Takes one line after another off the front of each paragraph until the rest fits. Each round
// removes at least one character, so the loop ends even at width 0. Each paragraph gives at least
// one line, and an empty text gives one empty line.
std::vector<QString> QRWrapText(const TQRFont& font, const QString& text, double widthMM) {
  const QFontMetricsF metrics(QRQtFont(font, QRPdfDpi));
  const double width = Dots(widthMM, QRPdfDpi);
  std::vector<QString> lines;
  QString normalised = text;
  // The pair is replaced first; otherwise "\r\n" would count as two line breaks.
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (const QString& paragraph : normalised.split(u'\n')) {
    QString rest = paragraph;
    while (metrics.horizontalAdvance(rest) > width) {
      // The longest head that fits and ends at a blank or after a hyphen; else the
      // characters that fit, at least one (a surrogate pair is one).
      qsizetype cut = -1;
      // The search runs from the end, so the first head that fits is the longest. In "ab-cd ef" it
      // tries "ab-cd" (cut 5) and then "ab-" (cut 3). The whole text is left out, as it is known
      // to be too wide.
      for (qsizetype i = rest.size() - 1; i > 0; --i) {
        if (rest[i] != u' ' && rest[i - 1] != u'-') continue;
        // Before a blank (which goes) or after a hyphen (which stays).
        if (metrics.horizontalAdvance(rest.left(i).trimmed()) <= width) {
          cut = i;
          break;
        }
      }
      // No usable break: the head grows from its first character while it fits. That first
      // character is taken even when it is wider than the line.
      if (cut <= 0) {
        cut = rest[0].isHighSurrogate() && rest.size() > 1 ? 2 : 1;
        while (cut < rest.size()) {
          const qsizetype more = rest[cut].isHighSurrogate() && cut + 1 < rest.size() ? 2 : 1;
          if (metrics.horizontalAdvance(rest.left(cut + more)) > width) break;
          cut += more;
        }
      }
      QString head = rest.left(cut);
      while (head.endsWith(u' '))
        head.chop(1);
      lines.push_back(head);
      rest = rest.mid(cut);
      // Blanks at a break belong to neither line, so the next line starts with its first word.
      while (rest.startsWith(u' '))
        rest.remove(0, 1);
    }
    lines.push_back(rest);
  }
  return lines;
}

// The pointers refer to elements of Items and hold only until that vector changes.
std::vector<const TQRDisplayItem*> TQRDocument::PageItems(int page) const {
  std::vector<const TQRDisplayItem*> items;
  for (const TQRDisplayItem& item : Items)
    if (item.Page == page) items.push_back(&item);
  return items;
}

std::vector<QString> TQRDocument::PageTexts(int page) const {
  std::vector<const TQRDisplayItem*> items;
  for (const TQRDisplayItem* item : PageItems(page))
    if (item->Kind == TQRDisplayItem::TKind::Text) items.push_back(item);
  // Tops no more than 0.01 mm apart count as the same height and are ordered by left edge, so
  // small rounding differences do not mix up a row. Texts at the same spot keep their order in the
  // list.
  std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
    if (std::abs(a->Rect.top() - b->Rect.top()) > 0.01) return a->Rect.top() < b->Rect.top();
    return a->Rect.left() < b->Rect.left();
  });
  std::vector<QString> texts;
  for (const TQRDisplayItem* item : items)
    texts.push_back(item->Text);
  return texts;
}

namespace {
// Draws a page's items; the font is set only when it changes from one text to the next.
void RenderItems(QPainter& painter, const std::vector<const TQRDisplayItem*>& items, double dpi) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Empty at first and so unequal to any font, which makes the first text set its font.
  std::optional<TQRFont> font;
  for (const TQRDisplayItem* item : items) {
    const QRectF r(Dots(item->Rect.left(), dpi), Dots(item->Rect.top(), dpi),
                   Dots(item->Rect.width(), dpi), Dots(item->Rect.height(), dpi));
    switch (item->Kind) {
    case TQRDisplayItem::TKind::Text: {
      if (font != item->Font) {
        painter.setFont(QRQtFont(item->Font, dpi));
        font = item->Font;
      }
      painter.setPen(Qt::black);
      const int align = item->Alignment == TQRAlignment::Right    ? Qt::AlignRight
                        : item->Alignment == TQRAlignment::Center ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
      // Texts are laid out at the PDF's resolution: a little room on the right keeps a
      // coarser device from clipping them.
      QRectF box = r;
      // The box grows only on the side away from the alignment, so the aligned edge stays in
      // place; a centred text keeps its box.
      if (align == Qt::AlignLeft)
        box.setWidth(box.width() + Dots(50, dpi));
      else if (align == Qt::AlignRight)
        box.setLeft(box.left() - Dots(50, dpi));
      painter.drawText(box, align | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                       item->Text);
      break;
    }
    case TQRDisplayItem::TKind::Rule:
      DrawRule(painter, r, item->RuleStyle, dpi);
      break;
    case TQRDisplayItem::TKind::Image:
      painter.drawImage(r, item->Image);
      break;
    }
  }
  painter.restore();
}

// Every page's items in one pass over the document (a long document is not scanned once
// per page).
std::vector<std::vector<const TQRDisplayItem*>> ItemsByPage(const TQRDocument& document) {
  // At least one page, so a document with no pages still gives a blank one. Items whose page
  // number is out of range are left out.
  std::vector<std::vector<const TQRDisplayItem*>> pages(size_t(std::max(document.PageCount, 1)));
  for (const TQRDisplayItem& item : document.Items)
    if (item.Page >= 0 && size_t(item.Page) < pages.size())
      pages[size_t(item.Page)].push_back(&item);
  return pages;
}
} // namespace

void TQRDocument::RenderPage(QPainter& painter, int page, double dpi) const {
  RenderItems(painter, PageItems(page), dpi);
}

QImage TQRDocument::PageImage(int page, double dpi) const {
  // Rounded up so that a partial dot at the edge still has a pixel: 210 x 297 mm at 96 dpi gives
  // 794 x 1123.
  QImage image(QSize(int(std::ceil(Dots(PageSize.width(), dpi))),
                     int(std::ceil(Dots(PageSize.height(), dpi)))),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(int(dpi / 0.0254));
  image.setDotsPerMeterY(int(dpi / 0.0254));
  QPainter painter(&image);
  RenderPage(painter, page, dpi);
  return image;
}

bool TQRDocument::SaveToPdf(const QString& fileName, const QString& title) const {
  QPdfWriter writer(fileName);
  // The resolution is set before painting begins and has to match the dpi given to RenderItems, or
  // the page would come out at the wrong scale.
  writer.setResolution(int(QRPdfDpi));
  writer.setPageLayout(PageLayoutOf(PageSize));
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("Ormidal"));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  const auto pages = ItemsByPage(*this);
  for (size_t page = 0; page < pages.size(); ++page) {
    // The writer already stands on its first page, so a new one is started only before the later
    // ones.
    if (page > 0) writer.newPage();
    RenderItems(painter, pages[page], QRPdfDpi);
  }
  return painter.end();
}

bool TQRDocument::PrintTo(QPrinter& printer) const {
  // Puts the painter's origin at the paper's corner instead of the printable area's, as the items'
  // positions require.
  printer.setFullPage(true);
  printer.setPageLayout(PageLayoutOf(PageSize));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double dpi = printer.resolution();
  // The printer counts pages from 1, with 0 for no limit; the loop counts from 0 and stops before
  // "to". Pages 2 to 3 give from = 1 and to = 3, so indexes 1 and 2 are drawn. Limiting "to" by
  // PageCount keeps the index within pages.
  const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
  const int to = printer.toPage() > 0 ? std::min(printer.toPage(), PageCount) : PageCount;
  const auto pages = ItemsByPage(*this);
  for (int page = from; page < to; ++page) {
    if (page > from) printer.newPage();
    RenderItems(painter, pages[size_t(page)], dpi);
  }
  return painter.end();
}
