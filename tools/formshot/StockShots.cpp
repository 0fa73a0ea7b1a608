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
    products.FieldByName("KERT")->SetAsInteger(row.Stock * row.Price);
    products.Post();
  }
}

void ChooseAndPropose(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit1", "Cs");
  driver.Press("BitBtn4");
  driver.Type("Edit11", "SZ-2015/118");
  driver.Type("MaskEdit1", "12");
  driver.Type("MaskEdit2", "250");
  driver.Focus("MaskEdit3");
  driver.Type("Edit14", "Fém Kft");
}

QWidget& ReceiptPreview() {
  const std::unique_ptr<TQuickReport> report = MakeQuickReport48();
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

// A goods-out or cancellation receipt with every value label filled as its form would
// fill it: quantities and prices as numbers, the rest as texts of a plausible length.
QWidget& FilledReceipt(const TReceiptLayout& layout, std::unique_ptr<TQuickReport> report) {
  TReceiptValues values;
  values.Labels.push_back({"QRLabel56", "T-0000043/2015"});
  int row = 0;
  for (const TReceiptRow& line : layout.Rows) {
    if (line.Value.empty() || line.Value == "QRLabel56") continue;
    const QString caption = line.Caption.toLower();
    QString value = QString::fromUtf8("Csavar M6 × 40");
    if (caption.contains(QString::fromUtf8("menny")) ||
        caption.contains(QString::fromUtf8("készl")))
      value = QString::number(12 + row);
    else if (caption.contains(QString::fromUtf8("ár")))
      value = QString::number(250 * (row + 1));
    else if (caption.contains(QString::fromUtf8("dátum")) || caption.contains("kelte"))
      value = QStringLiteral("2015.08.09");
    else if (caption.contains(QString::fromUtf8("szám")))
      value = QStringLiteral("T-000%1/2015").arg(40 + row);
    values.Labels.push_back({line.Value, value});
    ++row;
  }
  values.Memo = QString::fromUtf8("Visszáru: a doboz sérült.");
  FillReceipt(*report, values);
  return ShotPreview(*report);
}

const bool ReceiptShotsAdded =
    AddShotForm(
        "TQuickReport50",
        {[]() -> QWidget& { return FilledReceipt(GoodsOutReceiptLayout(), MakeQuickReport50()); },
         {}}) &&
    AddShotForm("TQuickReport53", {[]() -> QWidget& {
                                     return FilledReceipt(GoodsInCancelReceiptLayout(),
                                                          MakeQuickReport53());
                                   },
                                   {}}) &&
    AddShotForm("TQuickReport55", {[]() -> QWidget& {
                                     return FilledReceipt(GoodsOutCancelReceiptLayout(),
                                                          MakeQuickReport55());
                                   },
                                   {}});

const bool StockShotsAdded = AddShotForm("TForm47", {[]() -> QWidget& {
                                             SeedProducts();
                                             return CreateShotForm<TForm47>();
                                           },
                                           {{"chosen", &ChooseAndPropose}}}) &&
                   AddShotForm("TQuickReport48", {&ReceiptPreview, {}});

} // namespace
