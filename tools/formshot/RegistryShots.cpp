// The document registry and the address book on the shots' program database: the registry
// entry (TForm45) with its lists filled and an antecedent chosen, the address book's grid
// (TForm194) with a column hidden, and the rename of a contact (TForm188).
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit187.h"
#include "Unit194.h"
#include "Unit45.h"
#include "Unit46.h"
#include "Variants.h"

#include <QComboBox>

namespace {

QWidget& RegistryEntryForm() {
  TDataModule2& data = ShotDataModule();
  if (data.tbl_T_I_tip->IsEmpty()) {
    Append(*data.tbl_T_I_tip, {"TIP"}, {{"Levél"}, {"Szerződés"}, {"Számla"}});
    Append(*data.tbl_T_I_partner, {"PARTNER"}, {{"Kovács Kft."}, {"Városi Hivatal"}});
    Append(*data.tbl_T_I_irany, {"IRANY"}, {{"Bejövő"}, {"Kimenő"}});
    Append(*data.tbl_T_I_erkmod, {"ERKMOD"}, {{"E-mail"}, {"Posta"}, {"Személyes"}});
    Append(*data.tbl_Iktatas, {"ISZ", "CIM", "STORNO"},
           {{"41/2015", "Bérleti szerződés módosítása", false}});
  }
  Forms::Register<TForm46>();
  return CreateShotForm<TForm45>();
}

void FillRegistryEntry(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit2", "Bérleti díj emelése");
  driver.Type("Edit3", "Iroda, Fő utca 2.");
  driver.Choose("ComboBox1", "Levél");
  driver.Choose("ComboBox2", "Kovács Kft.");
  driver.Choose("ComboBox3", "Bejövő");
  driver.Choose("ComboBox4", "Posta");
  driver.Choose("ComboBox5", "E-mail");
  static_cast<TForm45&>(form).SetAntecedent("41/2015");
  driver.Type("Edit7", "bérlet");
  driver.Focus("Edit8");
}

void SeedContacts(TDataModule2& data) {
  if (data.tbl_Cimtar->IsEmpty())
    Append(*data.tbl_Cimtar, {"NEV", "TIP", "IRSZ", "TELEP", "UTCA", "HAZSZ", "TEL", "EMAIL"},
           {{"Alfa Kft.", "Ügyfél", "1111", "Budapest", "Fő utca", "2", "(1) - 123 4567",
             "info@alfa.hu"},
            {"Béta Bt.", "Beszállító", "6720", "Szeged", "Kárász u.", "5", "(62) - 555 111",
             "beta@beta.hu"},
            {"Győri Iroda", "Partner", "9021", "Győr", "Baross út", "1", "(96) - 300 200", ""}});
}

QWidget& AddressGridForm() {
  SeedContacts(ShotDataModule());
  return CreateShotForm<TForm194>();
}

// The rename of the first contact, its name shown.
QWidget& ContactRenameForm() {
  SeedContacts(ShotDataModule());
  return CreateShotForm<TForm188>();
}

void HideSettlement(QWidget& form) {
  static_cast<TForm194&>(form).Popup(0).Item(5)->trigger(); // "Település"
}

const bool RegistryShotsAdded =
    AddShotForm("TForm45", {&RegistryEntryForm, {{"filled", &FillRegistryEntry}}}) &&
    AddShotForm("TForm194", {&AddressGridForm, {{"hide-column", &HideSettlement}}}) &&
    AddShotForm("TForm188", {&ContactRenameForm, {}});

} // namespace
