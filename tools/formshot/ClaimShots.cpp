// The claim entry forms on a fresh program database with one customer: the receivable
// entry (TForm8) with a head typed in, two settlements staged and the address line shown,
// and the other claims' entry (TForm34) empty. Messages are answered unseen.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QvlTable.h"
#include "UiDialogs.h"
#include "Unit34.h"
#include "Unit8.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

void OpenShotDatabase() {
  static QTemporaryDir dir;
  static std::unique_ptr<TDataModule2> dataModule;
  if (dataModule) return;
  const std::string path = dir.path().toStdString() + "/data";
  ProgramDatabase::Create(path);
  dataModule = std::make_unique<TDataModule2>(path);
  dataModule->OpenAll();
  SetDataModule2(dataModule.get());
  qAddPostRoutine([] {
    Forms::Clear();
    SetDataModule2(nullptr);
    dataModule.reset();
  });
  SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
  dataModule->tbl_Partner->AppendRecord({Variant("Kovács és Társa Kft")});
  TQvlTable& partner = *dataModule->tbl_Partner;
  partner.First();
  partner.Edit();
  const std::pair<const char*, const char*> fields[] = {
      {"TIP", "Vevő"},     {"IRSZAM", "1111"}, {"TELEP", "Budapest"},
      {"UTCA", "Fő utca"}, {"HAZSZ", "12/B"},  {"ADOSZ", "12345676-1-23"}};
  for (const auto& [field, value] : fields)
    partner.FieldByName(field)->SetAsString(value);
  partner.Post();
}

template <typename TForm> QWidget& Create() {
  OpenShotDatabase();
  return Forms::Register<TForm>();
}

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

const bool Added = AddShotForm("TForm8", {&Create<TForm8>, {{"staged", &StageTwo}}}) &&
                   AddShotForm("TForm34", {&Create<TForm34>, {}});

} // namespace
