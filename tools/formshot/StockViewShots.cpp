// The stock views on the shots' program database: the movements of a product (TForm165)
// with goods in, a cancelled receipt and its cancellation, and a goods out; the inventory
// (TForm135) of three products.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit135.h"
#include "Unit165.h"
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

const bool StockViewShotsAdded =
    AddShotForm("TForm165", {&Movements, {}}) && AddShotForm("TForm135", {&Inventory, {}});

} // namespace
