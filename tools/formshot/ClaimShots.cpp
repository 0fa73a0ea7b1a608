// The claim forms on the shots' program database: the receivable entry (TForm8) with a
// head typed in, two settlements staged and the address line shown, the other claims'
// entry (TForm34) empty, the receivable modification (TForm11) on a stored claim with
// three settlements and the other claims' deletion (TForm37) on a stored claim.
#include "ShotCatalog.h"

#include "DbControls.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit11.h"
#include "Unit34.h"
#include "Unit37.h"
#include "Unit8.h"

#include <utility>
#include <vector>

namespace {

// Fills the entry form through its controls, found by object name, in the order a user would:
// head, partner, address line, then the settlements. Renaming a control in the form breaks this
// script.
void StageTwo(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit1", "2015/117");
  driver.Find<TMaskEdit>("MaskEdit1").SetText("2015.05.04");
  // Thirty days after the invoice date above, in step with the "30 nap" payment method chosen
  // next.
  driver.Find<TMaskEdit>("MaskEdit2").SetText("2015.06.03");
  driver.Choose("ComboBox1", "Átutalás - 30 nap");
  driver.Find<TMaskEdit>("MaskEdit3").SetText("127000");
  driver.Find<TMaskEdit>("MaskEdit4").SetText("27000");
  auto& lookup = driver.Find<TDBLookupComboBox>("DBLookupComboBox1");
  // Focus enters the lookup before the choice and moves on to Edit2 after it, so whatever the form
  // does on entering or leaving the control takes place as with a user.
  driver.Focus("DBLookupComboBox1");
  // The name has to equal a list item to the letter, as indexOf gives -1 when none matches. It is
  // written without a closing dot here.
  lookup.SelectItem(lookup.Items().indexOf("Kovács és Társa Kft"));
  driver.Focus("Edit2");
  driver.Find<QAbstractButton>("CheckBox1").setChecked(true);
  const std::pair<const char*, const char*> items[] = {{"50000", "Előleg"},
                                                       {"40000", "Első részlet"}};
  // The fields are filled anew for both settlements, and SpeedButton3 stages what they hold at
  // that moment. Together 50000 and 40000 cover 90000 of the 127000 gross.
  for (const auto& [amount, remark] : items) {
    driver.Choose("ComboBox2", "Átutalás");
    driver.Find<TMaskEdit>("MaskEdit5").SetText("2015.05.20");
    driver.Find<TMaskEdit>("MaskEdit6").SetText(amount);
    driver.Find<QLineEdit>("Edit4").setText(QString::fromUtf8(remark));
    driver.Press("SpeedButton3");
  }
}

// Writes one row from field and value pairs, so their order is free. Fields left out keep what the
// new row started with, and the row is stored by Post.
void Append(TQvlTable& table, const std::vector<std::pair<const char*, Variant>>& values) {
  table.Append();
  for (const auto& [field, value] : values)
    table.FieldByName(field)->SetAsVariant(value);
  table.Post();
}

// A receivable with three settlements and an other claim, stored once.
void StoreClaims() {
  static bool stored = false;
  // exchange sets the flag and returns its old value, so the first call goes on and later ones
  // leave. Both stored-claim forms come through here, and a second run would double the claim.
  if (std::exchange(stored, true)) return;
  TDataModule2& data = ShotDataModule();
  // The amounts have to agree with the settlements below: 50000 + 30000 + 10000 = 90000 in KIEGY,
  // 127000 - 90000 = 37000 in MEGFIZ, and SUMKIEGY false while a remainder is left.
  Append(*data.tbl_Vev_sz_k, {{"SZLASZ", "2015/117"},
                              {"SZLAKELET", "2015.05.04"},
                              {"FIZHI", "2015.06.03"},
                              {"FIZMOD", "Átutalás - 30 nap"},
                              {"SUMBR", 127000.0},
                              {"SUMAFA", 27000.0},
                              {"VEVO", "Kovács és Társa Kft"},
                              {"KIEGY", 90000.0},
                              {"MEGFIZ", 37000.0},
                              {"SUMKIEGY", false},
                              {"ERT", true}});
  const std::pair<double, const char*> items[] = {
      {50000, "Előleg"}, {30000, "Első részlet"}, {10000, "Második részlet"}};
  // SZLASZ repeats the claim's number and ties the settlements to it.
  for (const auto& [amount, remark] : items)
    Append(*data.tbl_Vev_sz_k_tet, {{"SZLASZ", "2015/117"},
                                    {"FIZMOD", "Átutalás"},
                                    {"DAT", "2015.05.20"},
                                    {"OSSZEG", amount},
                                    {"MEGJ", remark}});
  Append(*data.tbl_Egy_Kov_Kot, {{"BIZONYLAT", "BÉR-2015/04"},
                                 {"KELT", "2015.04.30"},
                                 {"MEGNEV", "Irodabérlet április"},
                                 {"ERTEK", 180000.0},
                                 {"CIMZ_KEDV_NEV", "Tóth Zrt"},
                                 {"CIMZ_KEDV_CIM", "9021 Győr, Baross út 20"},
                                 {"CIMZ_KEDV_ADOSZ", "23456789-2-08"},
                                 {"KIEGY", 0.0},
                                 {"MEGFIZ", 180000.0},
                                 {"SUMKIEGY", false},
                                 {"KOVKOT", true}});
  // Makes the stored claims the current records before a form is created on them.
  data.tbl_Vev_sz_k->First();
  data.tbl_Egy_Kov_Kot->First();
}

template <typename TForm> QWidget& CreateOnClaims() {
  StoreClaims();
  return CreateShotForm<TForm>();
}

// The entry forms are created directly, without stored claims; the modification and the deletion
// go through CreateOnClaims because they need a record to work on.
const bool ClaimShotsAdded = AddShotForm("TForm8", {&CreateShotForm<TForm8>, {{"staged", &StageTwo}}}) &&
                   AddShotForm("TForm34", {&CreateShotForm<TForm34>, {}}) &&
                   AddShotForm("TForm11", {&CreateOnClaims<TForm11>, {}}) &&
                   AddShotForm("TForm37", {&CreateOnClaims<TForm37>, {}});

} // namespace
