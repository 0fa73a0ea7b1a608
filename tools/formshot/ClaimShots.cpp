// The claim entry forms on the shots' program database: the receivable
// entry (TForm8) with a head typed in, two settlements staged and the address line shown,
// and the other claims' entry (TForm34) empty.
#include "ShotCatalog.h"

#include "DbControls.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "ShotDatabase.h"
#include "Unit34.h"
#include "Unit8.h"

namespace {

void StageTwo(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit1", "2015/117");
  driver.Find<TMaskEdit>("MaskEdit1").SetText("2015.05.04");
  driver.Find<TMaskEdit>("MaskEdit2").SetText("2015.06.03");
  driver.Choose("ComboBox1", "Átutalás - 30 nap");
  driver.Find<TMaskEdit>("MaskEdit3").SetText("127000");
  driver.Find<TMaskEdit>("MaskEdit4").SetText("27000");
  auto& lookup = driver.Find<TDBLookupComboBox>("DBLookupComboBox1");
  driver.Focus("DBLookupComboBox1");
  lookup.SelectItem(lookup.Items().indexOf("Kovács és Társa Kft"));
  driver.Focus("Edit2");
  driver.Find<QAbstractButton>("CheckBox1").setChecked(true);
  const std::pair<const char*, const char*> items[] = {{"50000", "Előleg"},
                                                       {"40000", "Első részlet"}};
  for (const auto& [amount, remark] : items) {
    driver.Choose("ComboBox2", "Átutalás");
    driver.Find<TMaskEdit>("MaskEdit5").SetText("2015.05.20");
    driver.Find<TMaskEdit>("MaskEdit6").SetText(amount);
    driver.Find<QLineEdit>("Edit4").setText(QString::fromUtf8(remark));
    driver.Press("SpeedButton3");
  }
}

const bool Added = AddShotForm("TForm8", {&CreateShotForm<TForm8>, {{"staged", &StageTwo}}}) &&
                   AddShotForm("TForm34", {&CreateShotForm<TForm34>, {}});

} // namespace
