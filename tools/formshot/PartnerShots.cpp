// The partner forms on the shots' program database: entry (TForm19)
// filled with a valid partner, maintenance (TForm21) on a seeded partner (also after a
// country chosen and taken back with Escape), and the type
// filter (TForm3) set to suppliers.
#include "ShotCatalog.h"

#include "DbControls.h"
#include "FormDriver.h"
#include "ShotDatabase.h"
#include "Unit19.h"
#include "Unit21.h"
#include "Unit3.h"

#include <QRadioButton>

namespace {

void FillPartner(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit1", "Horváth Ügynökség Kft");
  driver.Choose("ComboBox1", "Szállító");
  driver.Type("MaskEdit1", "12345676123");
  driver.Type("Edit2", "HU12345676");
  driver.Type("MaskEdit2", "1177301612345676");
  auto& country = driver.Find<TDBLookupComboBox>("DBLookupComboBox1");
  country.SelectItem(country.Items().indexOf("Magyarország"));
  driver.Type("Edit4", "1111");
  driver.Type("Edit6", "Széchenyi tér");
  driver.Type("Edit7", "5");
  driver.Type("Edit10", "iroda@horvath.hu");
  driver.Type("Edit11", "www.horvath.hu");
  driver.Type("Edit12", "Horváth Ágnes");
  driver.Type("Memo1", "Árajánlat kérésre, fizetés átutalással.");
  driver.Focus("Edit1");
}

// A country chosen in the lookup and taken back with Escape: the partner's own country
// shows again, and the form stays open.
void EscapeCountryChoice(QWidget& form) {
  FormDriver driver(form);
  auto& country = driver.Find<TDBLookupComboBox>("DBLookupComboBox1");
  driver.Focus("DBLookupComboBox1");
  country.SelectItem(country.Items().indexOf("Ausztria"));
  driver.KeyToFocused(Qt::Key_Escape);
}

void FilterSuppliers(QWidget& form) {
  FormDriver driver(form);
  driver.Find<QComboBox>("ComboBox1").setEditText("Szállító");
  driver.Find<QRadioButton>("RadioButton1").setChecked(true);
  driver.Press("BitBtn2");
}

const bool PartnerShotsAdded =
    AddShotForm("TForm19", {&CreateShotForm<TForm19>, {{"filled", &FillPartner}}}) &&
    AddShotForm("TForm21",
                {&CreateShotForm<TForm21>, {{"country-escaped", &EscapeCountryChoice}}}) &&
    AddShotForm("TForm3", {&CreateShotForm<TForm3>, {{"suppliers", &FilterSuppliers}}});

} // namespace
