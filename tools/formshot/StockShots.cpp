// The warehouse forms for formshot: goods in (TForm47) with a chosen product and the price
// proposed from quantity and unit price (script "chosen"), and the preview of the goods-in
// receipt (TQuickReport48) filled as a store fills it.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "FormDriver.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "StockMovementForm.h"
#include "StockReceipt.h"
#include "Unit53.h"

namespace {

void SeedProducts() {
  TQvlTable& products = *ShotDataModule().tbl_Termek;
  // Products that another shot has already entered are kept, and these four are then not added.
  if (!products.IsEmpty()) return;
  const struct {
    const char *Name, *Type, *Maker, *Other;
    int Stock, Price;
  } rows[] = {{"Csavar M6 × 40", "Kötőelem", "Fém Kft", "horganyzott, 100 db/doboz", 5, 200},
              {"Alátét M6", "Kötőelem", "Fém Kft", "rozsdamentes", 140, 12},
              {"Festék, fehér", "Festék", "Színes Zrt", "2,5 l", 12, 4800},
              {"Kalapács 500 g", "Szerszám", "Acél és Társa Zrt", "üvegszálas nyél", 3, 3900}};
  for (const auto& row : rows) {
    products.Append();
    products.FieldByName("MEGNEV")->SetAsString(row.Name);
    products.FieldByName("TIP")->SetAsString(row.Type);
    products.FieldByName("GYARTO")->SetAsString(row.Maker);
    products.FieldByName("EGYEB")->SetAsString(row.Other);
    products.FieldByName("AKTK")->SetAsInteger(row.Stock);
    products.FieldByName("BAR")->SetAsInteger(row.Price);
    // The stock value is derived, so it cannot drift from the other two fields: 5 pieces at 200
    // give 1000.
    products.FieldByName("KERT")->SetAsInteger(row.Stock * row.Price);
    products.Post();
  }
}

void ChooseAndPropose(QWidget& form) {
  FormDriver driver(form);
  // "Cs" is the beginning of one seeded product name, the screw, so the choice made by the button
  // depends on SeedProducts having run on an empty table.
  driver.Type("Edit1", "Cs");
  driver.Press("BitBtn4");
  driver.Type("Edit11", "SZ-2015/118");
  // Quantity and unit price go in before the focus moves to MaskEdit3, so that the price can be
  // proposed from both: 12 × 250 = 3000.
  driver.Type("MaskEdit1", "12");
  driver.Type("MaskEdit2", "250");
  driver.Focus("MaskEdit3");
  driver.Type("Edit14", "Fém Kft");
}

QWidget& ReceiptPreview() {
  // The report lives until the end of this function, while the window lives on in the list of
  // previews; the window is built from the prepared result and the title.
  const std::unique_ptr<TQuickReport> report = MakeQuickReport48();
  // The figures are fixed texts and must agree with each other by hand: a stock of 5 plus 12
  // received is 17, and 12 × 250 = 3000. No database is touched here.
  FillReceipt(*report, {{{"QRLabel56", "T-0000042/2015"},
                         {"QRLabel6", "Csavar M6 × 40"},
                         {"QRLabel13", "Kötőelem"},
                         {"QRLabel14", "Fém Kft"},
                         {"QRLabel18", "horganyzott, 100 db/doboz"},
                         {"QRLabel57", "1"},
                         {"QRLabel58", "SZ-2015/118"},
                         {"QRLabel74", "5"},
                         {"QRLabel59", "12"},
                         {"QRLabel75", "17"},
                         {"QRLabel60", "250"},
                         {"QRLabel61", "3000"},
                         {"QRLabel62", "T-0000042/2015"},
                         {"QRLabel63", "Fém Kft"},
                         {"QRLabel64", "raktár 2"},
                         {"QRLabel65", ""}},
                        "Szállítólevél szerint.\nA doboz sérült."});
  return ShotPreview(*report);
}

// A goods-out or cancellation receipt filled as its form fills it: 17 pieces of the screw
// in stock, 5 issued for fitting (document T-0000043/2015), then that issue, or the
// goods in of 12 before it, cancelled (T-0000044/2015).
QWidget& FilledReceipt(std::unique_ptr<TQuickReport> report,
                       std::vector<std::pair<std::string, QString>> movement) {
  TReceiptValues values;
  // The product's labels, the same for each of these receipts. The movement's labels are added
  // after them and should not repeat a name given here, or the list would hold two values for one
  // label.
  values.Labels = {{"QRLabel6", QString::fromUtf8("Csavar M6 × 40")},
                   {"QRLabel13", QString::fromUtf8("Kötőelem")},
                   {"QRLabel14", QStringLiteral("Fém Kft")},
                   {"QRLabel8", QStringLiteral("horganyzott, 100 db/doboz")}};
  // The list was passed by value, so its strings can be moved out without touching anything of the
  // caller's.
  for (auto& label : movement)
    values.Labels.push_back(std::move(label));
  values.Memo = QString::fromUtf8("Visszáru: a doboz sérült.");
  FillReceipt(*report, values);
  // The report is owned by this function and destroyed on return, after the preview has been
  // prepared from it.
  return ShotPreview(*report);
}

QWidget& GoodsOutReceipt() {
  // QRLabel74, QRLabel59 and QRLabel75 are the stock before, the quantity issued and the stock
  // after: 17 - 5 = 12. The document number appears twice, in QRLabel56 and QRLabel62, and both
  // must be changed together.
  return FilledReceipt(MakeQuickReport50(), {{"QRLabel56", QStringLiteral("T-0000043/2015")},
                                             {"QRLabel57", QStringLiteral("2")},
                                             {"QRLabel58", QStringLiteral("KI-2015/007")},
                                             {"QRLabel74", QStringLiteral("17")},
                                             {"QRLabel59", QStringLiteral("5")},
                                             {"QRLabel75", QStringLiteral("12")},
                                             {"QRLabel62", QStringLiteral("T-0000043/2015")},
                                             {"QRLabel10", QString::fromUtf8("Beépítés")},
                                             {"QRLabel64", QStringLiteral("szerviz")},
                                             {"QRLabel65", QString()}});
}

// Fills either cancellation receipt: goodsIn picks the report and the movement being cancelled,
// number 1 (12 pieces in) or number 2 (5 pieces out). The cancellation itself is number 3 with the
// same document number in both cases.
QWidget& CancelReceipt(bool goodsIn) {
  // QRLabel26 is the stock after the cancellation, which undoes the movement: 17 - 12 = 5 for the
  // goods in, 12 + 5 = 17 for the goods out. QRLabel24 repeats the quantity of QRLabel59, so the
  // two conditions must stay alike.
  std::vector<std::pair<std::string, QString>> labels = {
      {"QRLabel56", QStringLiteral("T-0000044/2015")},
      {"QRLabel57", goodsIn ? QStringLiteral("1") : QStringLiteral("2")},
      {"QRLabel58", goodsIn ? QStringLiteral("SZ-2015/118") : QStringLiteral("KI-2015/007")},
      {"QRLabel59", goodsIn ? QStringLiteral("12") : QStringLiteral("5")},
      {"QRLabel62", goodsIn ? QStringLiteral("T-0000042/2015") : QStringLiteral("T-0000043/2015")},
      {"QRLabel63", goodsIn ? QStringLiteral("Fém Kft") : QString::fromUtf8("Beépítés")},
      {"QRLabel64", goodsIn ? QStringLiteral("raktár 2") : QStringLiteral("szerviz")},
      {"QRLabel65", QString()},
      {"QRLabel23", QStringLiteral("3")},
      {"QRLabel24", goodsIn ? QStringLiteral("12") : QStringLiteral("5")},
      {"QRLabel25", QStringLiteral("T-0000044/2015")},
      {"QRLabel26", goodsIn ? QStringLiteral("5") : QStringLiteral("17")},
      {"QRLabel27", goodsIn ? QStringLiteral("Fém Kft") : QString::fromUtf8("Beépítés")},
      {"QRLabel28",
       goodsIn ? QString::fromUtf8("1. t. sztornózása") : QString::fromUtf8("2. t. sztornózása")},
      {"QRLabel29", QString()}};
  // Unit price and total belong to the goods in alone, 12 × 250 = 3000; for a goods out these two
  // labels are not given.
  if (goodsIn) {
    labels.emplace_back("QRLabel60", QStringLiteral("250"));
    labels.emplace_back("QRLabel61", QStringLiteral("3000"));
  }
  return FilledReceipt(goodsIn ? MakeQuickReport53() : MakeQuickReport55(), std::move(labels));
}

// Runs at static initialisation, from left to right; if one call answers false, the && skips the
// registrations after it.
const bool ReceiptShotsAdded =
    AddShotForm("TQuickReport50", {&GoodsOutReceipt, {}}) &&
    AddShotForm("TQuickReport53", {[]() -> QWidget& { return CancelReceipt(true); }, {}}) &&
    AddShotForm("TQuickReport55", {[]() -> QWidget& { return CancelReceipt(false); }, {}});

const bool StockShotsAdded = AddShotForm("TForm47", {[]() -> QWidget& {
                                             // Seeded before the form is created, since the
                                             // "chosen" script looks for one of these products.
                                             SeedProducts();
                                             return CreateShotForm<TForm47>();
                                           },
                                           {{"chosen", &ChooseAndPropose}}}) &&
                   AddShotForm("TQuickReport48", {&ReceiptPreview, {}});

} // namespace
