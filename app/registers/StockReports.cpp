/*
 * Builds the printed lists of warehouse movements and products, and the item prints of single
 * movements. The lists place their captions and data texts by running x and y positions and name
 * them by running numbers, while the item prints only describe their rows and leave the building
 * to MakeReceiptReport. AddMovementEntry draws the same three-line movement block for the plain
 * movement list and for the list grouped by product. The movement list is built without data and
 * gets it through SetMovementData; the two product lists are bound to their tables while they are
 * built.
 */
#include "StockReports.h"

#include "DataSet.h"
#include "DbFields.h"
#include "OverviewForm.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "ReportFrame.h"
#include "StockReceipt.h"
#include "StockViews.h"
#include "SysExceptions.h"

#include <string_view>

namespace {

// In mm. The three headings (127 + 75 + 75) and the five columns (45 + 65 + 57 + 55 + 55) of
// MakeQuickReport172 each add up to this, so a changed width has to be balanced within its row.
constexpr double LandscapeWidth = 277;

// A data text of a boolean field prints "Igen" or "Nem".
void PrintFlag(TQRItem& item) {
  // The field's type is tested at print time, because the data set may be attached only after the
  // report is built. The handler can therefore sit on every text of a movement: a field that is
  // not boolean keeps its text.
  item.OnPrint = [](TQRItem& printed, QString& text) {
    // The text's own data set, as set by SetMovementData, comes before the band's.
    // MakeQuickReport171 sets a data set only on the band.
    TDataSet* data = printed.DataSet ? printed.DataSet : printed.Band()->DataSet;
    if (!data) return;
    TField* field = data->FieldByName(printed.FieldName);
    if (field->DataType() == ftBoolean) text = FlagText(field->AsBoolean());
  };
}

// A caption over its value, both width mm wide from x.
struct TCaptionOver {
  // Null marks an empty cell, as at the end of the pairs in MakeQuickReport171.
  const char* Caption;
  const char* Field;
  // The whole cell, including the 1 mm gap to the next one. Where caption and value stand side by
  // side, it covers both.
  double Width;
};

// The three lines of one movement: captions over the values, a dashed rule below. The
// captions are named from caption on, the data texts from value on.
void AddMovementEntry(TQRBand& band, int caption, int value, const char* nameCaption) {
  // The widths of each line add up to 190. There are 5 + 5 + 7 = 17 entries, so a call uses up 17
  // numbers from caption on and 17 from value on; the caller's own counters do not move.
  const std::vector<std::vector<TCaptionOver>> lines = {{{"Tét. sz.", "TTSZ", 16},
                                                         {nameCaption, "MEGNEV", 64},
                                                         {"Dátum", "DAT", 24},
                                                         {"Szállító", "SZALL", 40},
                                                         {"Bizonylat szám", "BIZ", 46}},
                                                        {{"Bevételezési bizonylat", "BEVBIZ", 36},
                                                         {"Kivételezési bizonylat", "KIVBIZ", 36},
                                                         {"Kivételezés oka", "KIVOK", 40},
                                                         {"Készl. műv. előtt", "KESZLE", 36},
                                                         {"Egység ár", "EGYSAR", 42}},
                                                        {{"Bevét", "BEVET", 26},
                                                         {"Kivét", "KIVET", 26},
                                                         {"Ár", "AR", 30},
                                                         {"Készlet", "KESZL", 26},
                                                         {"Sztornózva", "STORNO", 26},
                                                         {"Sztornó tétel", "STORNOT", 28},
                                                         {"Biz. nyomtatva", "BIZNYOMT", 28}}};
  double y = 1;
  for (const std::vector<TCaptionOver>& line : lines) {
    double x = 0;
    for (const TCaptionOver& entry : line) {
      TQRItem& label =
          band.AddLabel("QRLabel" + std::to_string(caption++), QRectF(x, y, entry.Width - 1, 4),
                        QString::fromUtf8(entry.Caption));
      label.Font.Size = 7;
      label.Font.Italic = true;
      TQRItem& text = band.AddDBText("QRDBText" + std::to_string(value++),
                                     QRectF(x, y + 4, entry.Width - 1, 5), entry.Field);
      text.Font.Size = 9;
      text.Font.Bold = true;
      PrintFlag(text);
      x += entry.Width;
    }
    y += 10;
  }
  // value has passed the last text by now, so the rule becomes QRShape18 in MakeQuickReport168 and
  // QRShape27 in MakeQuickReport171, clear of the QRShape1 and QRShape2 used elsewhere. y is 1 + 3
  // * 10 = 31, just inside the callers' 32 mm bands.
  band.AddRule("QRShape" + std::to_string(value), QRectF(0, y, ReportWidth, 0.3),
               TQRRuleStyle::Dashed);
}

// The title (QRLabel1) and, below it, an empty subtitle (named subtitle when given) on
// every page.
TQRBand& AddListHeader(TQuickReport& report, const char* title, double width,
                       const char* subtitle = nullptr) {
  report.Title = QString::fromUtf8(title);
  // A subtitle needs 5 mm more, and the rule moves down with it from 10 to 14 mm.
  TQRBand& header = report.AddBand(TQRBandType::PageHeader, subtitle ? 17 : 12);
  TQRItem& caption = header.AddLabel("QRLabel1", QRectF(0, 0, width, 8), report.Title);
  caption.Font.Size = 14;
  caption.Font.Bold = true;
  caption.Alignment = TQRAlignment::Center;
  if (subtitle) {
    TQRItem& sub = header.AddLabel(subtitle, QRectF(0, 8, width, 5), QString());
    sub.Font.Size = 10;
    sub.Alignment = TQRAlignment::Center;
  }
  header.AddRule("QRShape1", QRectF(0, subtitle ? 14 : 10, width, 0.5));
  return header;
}

// A movement's item print: the product, a dashed rule, the movement's values; the goods-in
// print has the prices, the document number and the supplier, the goods-out print the
// reason instead. No signature lines.
TReceiptLayout ItemPrintLayout(const char* name, const char* title, bool goodsIn) {
  // A centred title means there is no QRLabel56, so FillReceipt throws when given that name. Other
  // numbers exist on the receipts too but with another meaning: QRLabel13 is the type there and
  // "Sztornózva" here. Such a mix-up does not throw, it prints the value in the wrong row.
  TReceiptLayout layout{name, QString::fromUtf8(title), true, {}, QString()};
  const auto row = [&layout](const char* caption, const char* value) {
    layout.Rows.push_back({QString::fromUtf8(caption), value});
  };
  row("Megnevezés:", "QRLabel6");
  row("Típus:", "QRLabel8");
  row("Gyártó:", "QRLabel18");
  row("Akt. készl. a rakt.-ban::", "QRLabel22");
  // An empty row is a dashed rule, here without a heading and so across the full width.
  layout.Rows.push_back({});
  row("Dátum:", "QRLabel16");
  row("Tétel szám:", "QRLabel57");
  row("Bizonylat szám:", "QRLabel58");
  row("Készlet a művelet előtt:", "QRLabel74");
  row(goodsIn ? "Bevételezendő menny.:" : "Kivételezendő menny.:", "QRLabel59");
  row("Készlet a művelet után:", "QRLabel75");
  if (goodsIn) {
    row("Egység ár:", "QRLabel60");
    row("Ár:", "QRLabel61");
    row("Bevételezési bizonylat:", "QRLabel62");
    row("Szállító:", "QRLabel63");
  }
  row("Egyéb - A:", "QRLabel64");
  row("Egyéb - B:", "QRLabel65");
  if (!goodsIn) row("Kivételezés oka:", "QRLabel20");
  row("Sztornózva:", "QRLabel13");
  row("Sztornó tétel:", "QRLabel14");
  return layout;
}

} // namespace

// The movement entry takes QRLabel2 to QRLabel18, so the subtitle's QRLabel22 does not clash with
// it. No data set is bound here; that is left to SetMovementData.
std::unique_ptr<TQuickReport> MakeQuickReport168() {
  auto report = std::make_unique<TQuickReport>("TQuickReport168");
  report->SetPage(false);
  AddListHeader(*report, MovementListTitle, ReportWidth, "QRLabel22");
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 32);
  AddMovementEntry(detail, 2, 1, "Termék név");
  AddReportFooter(*report, ReportWidth, TFooterLines::ProgramAndPublisher);
  return report;
}

// Can be called again to switch to another data set. Only the pointer is kept, so data must live
// as long as the report uses it. In the report of MakeQuickReport171 the Detail band holds the
// products, not the movements, so this function does not suit it.
void SetMovementData(TQuickReport& report, TDataSet* data) {
  TQRBand* detail = report.FindBand(TQRBandType::Detail);
  if (!detail) throw Exception(report.Name() + " has no detail band");
  detail->DataSet = data;
  for (const std::unique_ptr<TQRItem>& item : detail->Items())
    if (item->Kind() == TQRItemKind::DBText) item->DataSet = data;
}

std::unique_ptr<TQuickReport> MakeQuickReport169() {
  return MakeReceiptReport(
      ItemPrintLayout("TQuickReport169", "Tárolt Raktári Bevételezési Tétel", true));
}

std::unique_ptr<TQuickReport> MakeQuickReport170() {
  return MakeReceiptReport(
      ItemPrintLayout("TQuickReport170", "Tárolt Raktári Kivételezési Tétel", false));
}

namespace {
// The product's last purchase price and its stock value: whole forints, printed in the
// program's amount format ("1 750").
bool IsProductValue(const char* field) {
  // Compared as string_view because == on two char pointers would compare addresses, not text.
  // field must not be null.
  return std::string_view(field) == "BAR" || std::string_view(field) == "KERT";
}
} // namespace

std::unique_ptr<TQuickReport> MakeQuickReport171() {
  auto report = std::make_unique<TQuickReport>("TQuickReport171");
  report->SetPage(false);
  AddListHeader(*report, "Termékek Raktári Mozgásainak Listája", ReportWidth);
  TQvlTable& products = ProductTable();
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 34);
  detail.DataSet = &products;
  const TCaptionOver pairs[][2] = {
      {{"Megnev.:", "MEGNEV", 95}, {"Típus:", "TIP", 95}},
      {{"Gyártó:", "GYARTO", 95}, {"Egyéb:", "EGYEB", 95}},
      {{"Utolsó besz.-i ár:", "BAR", 95}, {"Akt. készl.:", "AKTK", 95}},
      {{"Készl. ért. ut. besz.-i áron:", "KERT", 95}, {"Készl. ért. sz. dátuma:", "KERTDAT", 95}},
      {{"Utolsó raktári tétel szám:", "RTTSZ", 95}, {nullptr, nullptr, 0}}};
  // Number 1 is the title's. The nine pairs use QRLabel2 to QRLabel10 and QRDBText1 to QRDBText9,
  // and AddMovementEntry goes on from 11 and 10, which keeps the names unique across both bands.
  int caption = 2;
  int value = 1;
  double y = 1;
  for (const auto& line : pairs) {
    double x = 0;
    for (const TCaptionOver& pair : line) {
      if (!pair.Caption) continue;
      detail
          .AddLabel("QRLabel" + std::to_string(caption++), QRectF(x, y, 44, 5),
                    QString::fromUtf8(pair.Caption))
          .Font.Size = 9;
      // The caption takes the first 44 mm of the cell and the value starts at 45. It is 95 - 46 =
      // 49 mm wide and so ends 1 mm before the next pair.
      TQRItem& text = detail.AddDBText("QRDBText" + std::to_string(value++),
                                       QRectF(x + 45, y, pair.Width - 46, 5), pair.Field);
      text.Font.Size = 9;
      text.Font.Bold = true;
      if (IsProductValue(pair.Field)) text.Decimals = 0;
      x += pair.Width;
    }
    y += 6;
  }
  detail.AddRule("QRShape2", QRectF(0, y + 1, ReportWidth, 0.5));
  // Five lines of 6 mm, starting at 1, leave y at 31, so the rule lies at 32 and the height is 34.
  // Being derived from y, the height follows when a line is added to pairs.
  detail.Height = y + 3;

  TQRBand& movements = report->AddBand(TQRBandType::SubDetail, 32);
  movements.DataSet = &MovementTable();
  // Makes the products the master of the movements, so this band depends on the product band above
  // instead of running as a list of its own.
  movements.Master = &detail;
  AddMovementEntry(movements, caption, value, "Megnevezés");
  AddReportFooter(*report, ReportWidth, TFooterLines::ProgramAndPublisher);
  return report;
}

std::unique_ptr<TQuickReport> MakeQuickReport172() {
  auto report = std::make_unique<TQuickReport>("TQuickReport172");
  report->SetPage(true);
  AddListHeader(*report, "Termékek Leltár Listája", LandscapeWidth);
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 22);
  detail.DataSet = &ProductTable();
  const TCaptionOver heads[] = {
      {"Megnevezés:", "MEGNEV", 127}, {"Típus:", "TIP", 75}, {"Gyártó:", "GYARTO", 75}};
  double x = 0;
  // Both loops below share these counters: the headings take QRLabel2 to 4 and QRDBText1 to 3, the
  // columns QRLabel5 to 9 and QRDBText4 to 8.
  int caption = 2;
  int value = 1;
  for (const TCaptionOver& head : heads) {
    detail
        .AddLabel("QRLabel" + std::to_string(caption++), QRectF(x, 1, 22, 5),
                  QString::fromUtf8(head.Caption))
        .Font.Size = 9;
    TQRItem& text = detail.AddDBText("QRDBText" + std::to_string(value++),
                                     QRectF(x + 22, 1, head.Width - 23, 5), head.Field);
    text.Font.Size = 9;
    text.Font.Bold = true;
    x += head.Width;
  }
  const TCaptionOver columns[] = {{"Aktuális készlet", "AKTK", 45},
                                  {"Készlet érték utolsó beszerzési áron", "KERT", 65},
                                  {"Készlet érték számítás dátuma", "KERTDAT", 57},
                                  {"Utolsó beszerzési ár", "BAR", 55},
                                  {"Utolsó raktári tétel szám", "RTTSZ", 55}};
  // The second row starts at the left edge again. Its captions reach from 8 to 12 mm and its
  // values from 12.5 to 17.5, which keeps them above the rule at 19.5.
  x = 0;
  for (const TCaptionOver& column : columns) {
    TQRItem& label =
        detail.AddLabel("QRLabel" + std::to_string(caption++), QRectF(x, 8, column.Width - 1, 4),
                        QString::fromUtf8(column.Caption));
    label.Font.Size = 8;
    label.Font.Italic = true;
    label.Alignment = TQRAlignment::Center;
    TQRItem& text = detail.AddDBText("QRDBText" + std::to_string(value++),
                                     QRectF(x, 12.5, column.Width - 1, 5), column.Field);
    text.Font.Size = 9;
    text.Font.Bold = true;
    text.Alignment = TQRAlignment::Center;
    if (IsProductValue(column.Field)) text.Decimals = 0;
    x += column.Width;
  }
  detail.AddRule("QRShape2", QRectF(0, 19.5, LandscapeWidth, 0.3), TQRRuleStyle::Dashed);
  AddReportFooter(*report, LandscapeWidth, TFooterLines::ProgramAndPublisher);
  return report;
}
