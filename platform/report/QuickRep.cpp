/*
 * Turns a report's bands and their datasets into a display list of placed texts, rules and images.
 * Prepare fixes the print time and runs a TLayout, whose constructor picks the bands and clears
 * the sums. Its Run opens a page, prints the detail records with their sub-details, then the
 * summary and the last footer. Bands in that flow pass through PrintBand, which adds to the sums
 * and breaks the page before Emit places the items. Page and Y, the top of the next band, are the
 * state these steps share.
 */
#include "QuickRep.h"
#include "AmountDisplay.h"
#include "AmountText.h"

#include "DataSet.h"
#include "DbFields.h"

#include <QDateTime>
#include <QDir>

#include <charconv>
#include <cmath>
#include <map>

// ---- items and bands -------------------------------------------------------------------

TQRItem& TQRBand::Add(TQRItemKind kind, const std::string& name, QRectF rect) {
  // Each item is allocated on its own, so the reference returned stays valid while more items are
  // added.
  FItems.push_back(std::make_unique<TQRItem>(this, kind, name, rect));
  return *FItems.back();
}

TQRItem& TQRBand::AddLabel(const std::string& name, QRectF rect, const QString& caption) {
  TQRItem& item = Add(TQRItemKind::Label, name, rect);
  item.Caption = caption;
  return item;
}

TQRItem& TQRBand::AddDBText(const std::string& name, QRectF rect, const std::string& fieldName) {
  TQRItem& item = Add(TQRItemKind::DBText, name, rect);
  item.FieldName = fieldName;
  return item;
}

TQRItem& TQRBand::AddMemo(const std::string& name, QRectF rect, std::vector<QString> lines) {
  TQRItem& item = Add(TQRItemKind::Memo, name, rect);
  item.Lines = std::move(lines);
  return item;
}

TQRItem& TQRBand::AddRichText(const std::string& name, QRectF rect, const std::string& fieldName) {
  TQRItem& item = Add(TQRItemKind::RichText, name, rect);
  item.FieldName = fieldName;
  return item;
}

TQRItem& TQRBand::AddImage(const std::string& name, QRectF rect, const std::string& fieldName) {
  TQRItem& item = Add(TQRItemKind::Image, name, rect);
  item.FieldName = fieldName;
  return item;
}

TQRItem& TQRBand::AddRule(const std::string& name, QRectF rect, TQRRuleStyle style) {
  TQRItem& item = Add(TQRItemKind::Rule, name, rect);
  item.RuleStyle = style;
  return item;
}

TQRItem& TQRBand::AddSysData(const std::string& name, QRectF rect, TQRSysData data) {
  TQRItem& item = Add(TQRItemKind::SysData, name, rect);
  item.SysData = data;
  return item;
}

TQRItem& TQRBand::AddSum(const std::string& name, QRectF rect, const std::string& fieldName,
                         TDataSet* dataSet) {
  TQRItem& item = Add(TQRItemKind::Expr, name, rect);
  item.FieldName = fieldName;
  item.DataSet = dataSet;
  item.Alignment = TQRAlignment::Right;
  return item;
}

TQRItem* TQRBand::FindItem(const std::string& name) const {
  for (const auto& item : FItems)
    if (item->Name() == name) return item.get();
  return nullptr;
}

QString QRFormatNumber(double value, int decimals) {
  return QString::fromStdString(FormatAmount(value, decimals));
}

// ---- the preview hook --------------------------------------------------------------------

namespace {
TQRPreviewHook& HookSlot() {
  static TQRPreviewHook hook;
  return hook;
}
} // namespace

void SetQRPreviewHook(TQRPreviewHook hook) {
  HookSlot() = std::move(hook);
}
const TQRPreviewHook& QRPreviewHook() {
  return HookSlot();
}

// The counter is held by shared pointer because copying a std::function copies its closure: this
// way the copies go on counting together.
TQRPreviewHook QRPreviewToPdfHook(const QString& directory) {
  auto counts = std::make_shared<std::map<std::string, int>>();
  return [directory, counts](const TQuickReport& report, const TQRDocument& document) {
    const int n = ++(*counts)[report.Name()];
    QString name = QString::fromStdString(report.Name());
    if (n > 1) name += QStringLiteral("-%1").arg(n);
    document.SaveToPdf(QDir(directory).filePath(name + QStringLiteral(".pdf")), report.Title);
  };
}

// ---- the report ------------------------------------------------------------------------

TQuickReport::~TQuickReport() = default;

void TQuickReport::SetPage(bool landscape, double left, double top, double right, double bottom) {
  FPageSize = landscape ? QSizeF(297, 210) : QSizeF(210, 297);
  FMargins = QMarginsF(left, top, right, bottom);
}

// The order of the calls counts for sub-details: those of one master print in the order they were
// added. The reference stays valid as more bands come, so it can serve as another band's Master.
TQRBand& TQuickReport::AddBand(TQRBandType type, double height) {
  FBands.push_back(std::make_unique<TQRBand>(type, height));
  return *FBands.back();
}

// The first band of the type is found. TLayout looks up its header, detail, summary and footer
// this way, so a second band of those types does not print.
TQRBand* TQuickReport::FindBand(TQRBandType type) const {
  for (const auto& band : FBands)
    if (band->Type() == type) return band.get();
  return nullptr;
}

TQRItem* TQuickReport::FindItem(const std::string& name) const {
  for (const auto& band : FBands)
    if (TQRItem* item = band->FindItem(name)) return item;
  return nullptr;
}

// One pass over the bands and their datasets into a display list.
class TQuickReport::TLayout {
public:
  // The sums start from zero in each layout. Without that, a SaveToPdf after a Prepare would print
  // the total doubled.
  explicit TLayout(TQuickReport& report) : R(report) {
    Doc.PageSize = R.FPageSize;
    Header = R.FindBand(TQRBandType::PageHeader);
    Footer = R.FindBand(TQRBandType::PageFooter);
    Detail = R.FindBand(TQRBandType::Detail);
    Summary = R.FindBand(TQRBandType::Summary);
    for (const auto& band : R.FBands)
      for (const auto& item : band->Items())
        if (item->Kind() == TQRItemKind::Expr) {
          item->FSum = 0;
          Sums.push_back(item.get());
        }
  }

  TQRDocument Run() {
    StartPage();
    if (Detail) {
      TDataSet* data = Detail->DataSet;
      if (!data) {
        PrintRecord(*Detail);
      } else {
        Walk(*data, [&] {
          bool any = false;
          for (data->First(); !data->Eof(); data->Next()) {
            any = true;
            PrintRecord(*Detail);
          }
          if (!any && Detail->PrintIfEmpty) PrintBand(*Detail);
        });
      }
    }
    if (Summary) PrintBand(*Summary);
    EndPage(true);
    // Doc is a member, so without the explicit move it would be copied; the layout is spent
    // afterwards.
    return std::move(Doc);
  }

private:
  // Runs body over a dataset and gives the dataset its current record back; the dataset
  // keeps its filter and index. When body fails, its error is the one that goes on.
  template <typename F> static void Walk(TDataSet& data, F&& body) {
    const TBookmark mark = data.GetBookmark();
    try {
      body();
    } catch (...) {
      // Going back may fail as well. That error ends in the inner handler, so the bare throw below
      // still passes on the body's error.
      try {
        if (!mark.empty()) data.GotoBookmark(mark);
      } catch (...) {
        // The body's error is reported below; the record stays where the walk ended.
      }
      throw;
    }
    if (!mark.empty() && data.BookmarkValid(mark)) data.GotoBookmark(mark);
  }

  double ContentTop() const { return R.FMargins.top(); }
  // The footer's room is kept free even on a last page that omits it, because the last page is not
  // known while bands are being placed. A4 portrait with margins of 10 and a footer of 8 gives 297
  // - 10 - 8 = 279.
  double ContentBottom() const {
    return Doc.PageSize.height() - R.FMargins.bottom() - (Footer ? Footer->Height : 0);
  }

  // The header goes straight to Emit, past the page check in PrintBand, which could start another
  // page from in here. PageBodyTop is taken after it, so that PrintBand can tell a page that has
  // no body band yet.
  void StartPage() {
    ++Page;
    Doc.PageCount = Page + 1;
    Y = ContentTop();
    if (Header && (!Header->FirstPageOnly || Page == 0)) Emit(*Header, Height(*Header));
    PageBodyTop = Y;
  }

  void EndPage(bool last) {
    if (!Footer || (last && !Footer->PrintOnLastPage)) return;
    // The footer hangs from the bottom margin, wherever the body ended. Y is then past the
    // content, so StartPage must come before another body band.
    Y = Doc.PageSize.height() - R.FMargins.bottom() - Footer->Height;
    Emit(*Footer, Footer->Height);
  }

  // A detail record: the band, then its sub-details.
  void PrintRecord(TQRBand& band) {
    PrintBand(band);
    for (const auto& sub : R.FBands) {
      // A sub-detail belongs to the band its Master points to. PrintRecord calls itself for it, so
      // a sub-detail can be the master of further ones.
      if (sub->Type() != TQRBandType::SubDetail || sub->Master != &band) continue;
      TDataSet* data = sub->DataSet;
      if (!data) {
        PrintBand(*sub);
        continue;
      }
      bool any = false;
      for (data->First(); !data->Eof(); data->Next()) {
        any = true;
        PrintRecord(*sub);
      }
      if (!any && sub->PrintIfEmpty) PrintBand(*sub);
    }
  }

  // BeforePrint comes first: a band it drops takes no room and adds nothing to the sums. Adding
  // comes before Emit, so a sum printed in this band already includes the current record.
  void PrintBand(TQRBand& band) {
    bool print = true;
    if (band.BeforePrint) band.BeforePrint(band, print);
    if (!print) return;
    // A band without a dataset has no record to add. Null values are skipped: 1250, null and 2250
    // give 3500.
    if (band.DataSet)
      for (TQRItem* sum : Sums) {
        TDataSet* data = sum->DataSet ? sum->DataSet : (Detail ? Detail->DataSet : nullptr);
        if (data == band.DataSet)
          if (TField* field = data->FieldByName(sum->FieldName); !field->IsNull())
            sum->FSum += field->AsFloat();
      }
    // With the content bottom at 190 and bands of 254, the first starts at 10, equal to
    // PageBodyTop, and prints at once; the second finds Y at 264 and gets a new page. Without the
    // test against PageBodyTop the first would leave an empty page before it. The 1e-6 absorbs
    // rounding in the added heights.
    const double height = Height(band);
    // A band taller than the room of a fresh page prints there all the same.
    if (Y + height > ContentBottom() + 1e-6 && Y > PageBodyTop + 1e-6) {
      EndPage(false);
      StartPage();
    }
    Emit(band, height);
  }

  TDataSet* DataOf(const TQRItem& item) const {
    if (item.DataSet) return item.DataSet;
    if (item.Band()->DataSet) return item.Band()->DataSet;
    return Detail ? Detail->DataSet : nullptr;
  }

  // The order of the tests decides the format: set decimals win over the field's own form, and a
  // null then prints as blank, not as zero.
  QString FieldText(const TQRItem& item) const {
    TDataSet* data = DataOf(item);
    if (!data) return QString();
    TField* field = data->FieldByName(item.FieldName);
    if (item.Decimals >= 0)
      return field->IsNull() ? QString() : QRFormatNumber(field->AsFloat(), item.Decimals);
    // A floating-point field prints as an amount, with the decimals its value has.
    if (IsAmountField(*field)) return AmountDisplayText(*field);
    // A memo's display text is its class name: rich text prints the memo's content.
    if (item.Kind() == TQRItemKind::RichText) return QString::fromStdString(field->AsString());
    return QString::fromStdString(field->DisplayText());
  }

  // The lines of a memo or rich-text item, wrapped to its width.
  std::vector<QString> WrappedLines(const TQRItem& item) const {
    // Both Height and Emit wrap through here, so the lines measured are the lines printed. Each
    // memo line is wrapped by itself, which keeps the breaks between them.
    std::vector<QString> lines;
    const auto add = [&](const QString& text) {
      for (QString& line : QRWrapText(item.Font, text, item.FRect.width()))
        lines.push_back(std::move(line));
    };
    if (item.Kind() == TQRItemKind::Memo)
      for (const QString& line : item.Lines)
        add(line);
    else
      add(FieldText(item));
    return lines;
  }

  // The band's own height is the minimum, and the item reaching lowest decides: one at 2 mm with 4
  // lines of 5 mm makes a band of 6 grow to 22.
  double Height(const TQRBand& band) const {
    double height = band.Height;
    for (const auto& item : band.Items()) {
      const bool stretches =
          item->Kind() == TQRItemKind::Memo || item->Kind() == TQRItemKind::RichText;
      if (!stretches || !item->AutoStretch) continue;
      const double needed =
          item->FRect.top() + double(WrappedLines(*item).size()) * QRLineHeightMM(item->Font);
      height = std::max(height, needed);
    }
    return height;
  }

  // OnPrint sees a memo or rich text one wrapped line at a time, and what it puts in is not
  // wrapped or measured again. It runs before font and alignment are copied, so its changes to the
  // item count for this text and stay for later ones.
  void AddText(const TQRItem& item, QRectF rect, QString text) {
    if (item.OnPrint) item.OnPrint(const_cast<TQRItem&>(item), text);
    TQRDisplayItem out;
    out.Page = Page;
    out.Rect = rect;
    out.Text = std::move(text);
    out.Font = item.Font;
    out.Alignment = item.Alignment;
    Doc.Items.push_back(std::move(out));
  }

  void Emit(const TQRBand& band, double height) {
    const QPointF origin(R.FMargins.left(), Y);
    for (const auto& owned : band.Items()) {
      const TQRItem& item = *owned;
      const QRectF rect = item.FRect.translated(origin);
      switch (item.Kind()) {
      case TQRItemKind::Label:
        AddText(item, rect, item.Caption);
        break;
      case TQRItemKind::DBText:
        AddText(item, rect, FieldText(item));
        break;
      case TQRItemKind::SysData:
        AddText(item, rect,
                item.SysData == TQRSysData::DateTime
                    ? R.FPrintDateTime
                    : QString::number(Page + 1) + QStringLiteral(". oldal"));
        break;
      case TQRItemKind::Expr: {
        const double sum = item.FSum;
        // Without set decimals a whole sum prints bare and any other with two: 1845000 as "1 845
        // 000", 1234.5 as "1 234,50".
        const int decimals = item.Decimals >= 0 ? item.Decimals : (sum == std::floor(sum) ? 0 : 2);
        AddText(item, rect, QRFormatNumber(sum, decimals));
        break;
      }
      case TQRItemKind::Memo:
      case TQRItemKind::RichText: {
        const double lineHeight = QRLineHeightMM(item.Font);
        double top = rect.top();
        for (QString& line : WrappedLines(item)) {
          AddText(item, QRectF(rect.left(), top, rect.width(), lineHeight), std::move(line));
          top += lineHeight;
        }
        break;
      }
      case TQRItemKind::Rule: {
        TQRDisplayItem out;
        out.Kind = TQRDisplayItem::TKind::Rule;
        out.Page = Page;
        out.Rect = rect;
        out.RuleStyle = item.RuleStyle;
        Doc.Items.push_back(std::move(out));
        break;
      }
      case TQRItemKind::Image: {
        TDataSet* data = DataOf(item);
        // A field that is no blob, a null value or bytes Qt cannot read leave the frame empty and
        // the report goes on. The null-image test also keeps zero sizes out of the divisions
        // below.
        auto* blob = data ? dynamic_cast<TBlobField*>(data->FieldByName(item.FieldName)) : nullptr;
        if (!blob || blob->IsNull()) break;
        const std::vector<uint8_t> bytes = blob->AsBytes();
        QImage image;
        if (!image.loadFromData(bytes.data(), int(bytes.size())) || image.isNull()) break;
        // The picture fills its frame as far as its aspect allows, centred.
        const double scale = std::min(rect.width() / image.width(), rect.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        TQRDisplayItem out;
        out.Kind = TQRDisplayItem::TKind::Image;
        out.Page = Page;
        out.Rect =
            QRectF(rect.left() + (rect.width() - size.width()) / 2,
                   rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
        out.Image = std::move(image);
        Doc.Items.push_back(std::move(out));
        break;
      }
      }
    }
    Y += height;
  }

  TQuickReport& R;
  TQRDocument Doc;
  TQRBand* Header = nullptr;
  TQRBand* Footer = nullptr;
  TQRBand* Detail = nullptr;
  TQRBand* Summary = nullptr;
  std::vector<TQRItem*> Sums;
  // One below the first page, since StartPage counts up before it prints.
  int Page = -1;
  double Y = 0;
  double PageBodyTop = 0;
};

namespace {
std::function<QDateTime()>& QRClock() {
  static std::function<QDateTime()> clock;
  return clock;
}
} // namespace

void SetQRClock(std::function<QDateTime()> now) {
  QRClock() = std::move(now);
}

TQRDocument TQuickReport::Prepare() {
  // An empty clock means the system's time. It is read once, before the layout, so that all pages
  // carry the same time.
  const QDateTime now = QRClock() ? QRClock()() : QDateTime::currentDateTime();
  FPrintDateTime = now.toString(QStringLiteral("yyyy.MM.dd H:mm:ss"));
  return TLayout(*this).Run();
}

bool TQuickReport::SaveToPdf(const QString& fileName) {
  return Prepare().SaveToPdf(fileName, Title);
}
