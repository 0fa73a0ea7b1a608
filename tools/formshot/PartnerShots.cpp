// The partner forms on a fresh program database with a few partners: entry (TForm19)
// filled with a valid partner, maintenance (TForm21) on a seeded partner, and the type
// filter (TForm3) set to suppliers. Messages are answered unseen.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QvlTable.h"
#include "UiDialogs.h"
#include "Unit19.h"
#include "Unit21.h"
#include "Unit3.h"

#include <QCoreApplication>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// The program's data module on a database made once for this run, with three partners.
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
  TQvlTable& partner = *dataModule->tbl_Partner;
  const std::vector<std::vector<const char*>> rows = {
      {"Kovács és Társa Kft", "Szállító", "Magyarország", "12345676-1-23",
       "11773016-12345676-        ", "1111", "Budapest", "Fő utca", "12/B", "(1) - 234 5678",
       "Kovács Éva", "Éves szerződés, negyedéves számlázás."},
      {"Szabó Bt", "Vevő", "Magyarország", "", "", "7400", "Kaposvár", "Ady Endre u.", "3", "",
       "Szabó Ödön", ""},
      {"Tóth Zrt", "Alvállalkozó", "Magyarország", "", "", "9021", "Győr", "Baross út", "20", "",
       "", ""},
  };
  for (const auto& row : rows) {
    partner.Append();
    const char* fields[] = {"NEV",   "TIP",  "ORSZ",  "ADOSZ", "BSZLA", "IRSZAM",
                            "TELEP", "UTCA", "HAZSZ", "TEL",   "UINT",  "MEGJ"};
    for (size_t i = 0; i < row.size(); ++i)
      partner.FieldByName(fields[i])->SetAsString(row[i]);
    partner.Post();
  }
  partner.First();
}

template <typename TForm> QWidget& Create() {
  OpenShotDatabase();
  return Forms::Register<TForm>();
}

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

void FilterSuppliers(QWidget& form) {
  FormDriver driver(form);
  driver.Find<QComboBox>("ComboBox1").setEditText("Szállító");
  driver.Find<QRadioButton>("RadioButton1").setChecked(true);
  driver.Press("BitBtn2");
}

const bool Added = AddShotForm("TForm19", {&Create<TForm19>, {{"filled", &FillPartner}}}) &&
                   AddShotForm("TForm21", {&Create<TForm21>, {}}) &&
                   AddShotForm("TForm3", {&Create<TForm3>, {{"suppliers", &FilterSuppliers}}});

} // namespace
