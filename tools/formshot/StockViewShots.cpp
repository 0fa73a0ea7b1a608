// The stock views on the shots' program database: the movements of a product (TForm165)
// with goods in, a cancelled receipt and its cancellation, and a goods out; the inventory
// (TForm135) of three products. Their reports: the movement list (TQuickReport168), the
// item prints of a goods in and a goods out (TForm166 and TForm167, script "print":
// TQuickReport169, 170), every product with its movements (TForm134, script "list":
// TQuickReport171) and the inventory (TQuickReport172).
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "FormDriver.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "StockReports.h"
#include "Unit134.h"
#include "Unit135.h"
#include "Unit165.h"
#include "Unit166.h"
#include "Variants.h"

namespace {

void SeedStock() {
  TDataModule2& data = ShotDataModule();
  if (!data.tbl_Termek->IsEmpty()) return;
  Append(*data.tbl_Termek, {"MEGNEV", "TIP", "GYARTO", "AKTK", "BAR", "KERT", "KERTDAT", "RTTSZ"},
         {{"Csavar M6 × 40", "Kötőelem", "Fém Kft", 7, 250, 1750, "2015.02.01", 4},
          {"Fali polc, bükk", "Bútor", "Erdő és Társa Zrt", 2, 12900, 25800, "2015.01.20", 1},
          {"Zsanér, rozsdamentes", "Vasalat", "Fém Kft", 0, 0, 0, "", 0}});
  Append(*data.tbl_Rakt_mozg,
         {"TTSZ", "MEGNEV", "SZALL", "DAT", "BIZ", "BEVBIZ", "KIVBIZ", "BEVET", "KIVET", "KESZLE",
          "KESZL", "AR", "EGYSAR", "KIVOK", "STORNO", "STORNOT", "BIZNYOMT"},
         {{1, "Csavar M6 × 40", "Vas Kft.", "2015.01.05", "SZ-2015/12", "T-0000001/2015", "", 10, 0,
           0, 10, 2500, 250, "", false, false, true},
          {2, "Csavar M6 × 40", "Vas Kft.", "2015.01.12", "SZ-2015/19", "T-0000002/2015", "", 5, 0,
           10, 15, 1250, 250, "", true, false, true},
          {3, "Csavar M6 × 40", "", "2015.01.13", "", "", "T-0000003/2015", 0, 5, 15, 10, 0, 0,
           "Egyéb", false, true, false},
          {4, "Csavar M6 × 40", "", "2015.02.01", "", "", "T-0000004/2015", 0, 3, 10, 7, 0, 0,
           "Beépítés", false, false, true},
          {1, "Fali polc, bükk", "Erdő Bt.", "2015.01.20", "SZ-2015/31", "T-0000005/2015", "", 2, 0,
           0, 2, 25800, 12900, "", false, false, true}});
  data.tbl_Termek->SetIndexName("MEGNEV");
  data.tbl_Termek->First();
}

QWidget& Movements() {
  SeedStock();
  return CreateShotForm<TForm165>();
}

QWidget& Inventory() {
  SeedStock();
  return CreateShotForm<TForm135>();
}

// An item form opened from the product's movements (TForm165, shown beside it) on its first
// goods in (goods-out document empty) or goods out (set).
QWidget& ItemForm(bool goodsOut, QWidget& (*create)()) {
  Movements().show();
  TQvlTable& movements = *ShotDataModule().tbl_Rakt_mozg;
  movements.First();
  while (!movements.Eof() && movements.FieldByName("KIVBIZ")->AsString().empty() == goodsOut)
    movements.Next();
  return create();
}

const std::map<std::string, std::function<void(QWidget&)>> PrintScript = {
    {"print", [](QWidget& form) { FormDriver(form).Press("BitBtn2"); }}};

// The report is made on the seeded database (it reads the data module).
QWidget& Preview(std::unique_ptr<TQuickReport> (*make)()) {
  SeedStock();
  return ShotPreview(*make());
}

const bool StockViewShotsAdded =
    AddShotForm("TForm165", {&Movements, {}}) && AddShotForm("TForm135", {&Inventory, {}}) &&
    AddShotForm("TQuickReport168", {[]() -> QWidget& {
                                      SeedStock();
                                      std::unique_ptr<TQuickReport> report = MakeQuickReport168();
                                      SetMovementData(*report, ShotDataModule().tbl_Rakt_mozg);
                                      return ShotPreview(*report);
                                    },
                                    {}}) &&
    AddShotForm(
        "TForm166",
        {[]() -> QWidget& { return ItemForm(false, &CreateShotForm<TForm166>); }, PrintScript}) &&
    AddShotForm("TForm167", {[]() -> QWidget& { return ItemForm(true, &CreateShotForm<TForm167>); },
                             PrintScript}) &&
    AddShotForm("TForm134",
                {[]() -> QWidget& {
                   SeedStock();
                   return CreateShotForm<TForm134>();
                 },
                 {{"list", [](QWidget& form) { FormDriver(form).Press("BitBtn2"); }}}}) &&
    AddShotForm("TQuickReport172", {[]() -> QWidget& { return Preview(&MakeQuickReport172); }, {}});

} // namespace
