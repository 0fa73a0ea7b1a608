/*
 * Gives the shots one shared, seeded data module and keeps their report previews alive. The first
 * call to ShotDataModule creates the database, opens it, publishes the module through
 * SetDataModule2 and enters the partners; later calls answer the same module, so rows added
 * through Append stay visible to the forms made after them. Post routines, run as the Qt
 * application object is destroyed, release both the module and the previews.
 */
#include "ShotDatabase.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QRPreview.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "UiDialogs.h"
#include "UiForms.h"
#include "Variants.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

TDataModule2& ShotDataModule() {
  static QTemporaryDir dir;
  static std::unique_ptr<TDataModule2> dataModule;
  if (dataModule) return *dataModule;
  const std::string path = dir.path().toStdString() + "/data";
  ProgramDatabase::Create(path);
  dataModule = std::make_unique<TDataModule2>(path);
  dataModule->OpenAll();
  SetDataModule2(dataModule.get());
  // The order matters: the forms go first, while the module they may use still exists, then the
  // global pointer is cleared, and the module is destroyed last.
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
    // Values and field names are paired by position, so both lists must keep the same order and
    // length.
    for (size_t i = 0; i < row.size(); ++i)
      partner.FieldByName(fields[i])->SetAsString(row[i]);
    partner.Post();
  }
  partner.First();
  return *dataModule;
}

void Append(TQvlTable& table, const std::vector<std::string>& columns,
            const std::vector<std::vector<Variant>>& rows) {
  // Each row needs a value for every column, in the order of columns; the lengths are not
  // compared.
  for (const std::vector<Variant>& row : rows) {
    table.Append();
    for (size_t i = 0; i < columns.size(); ++i)
      table.FieldByName(columns[i])->SetAsVariant(row[i]);
    table.Post();
  }
  table.First();
}

namespace {
// The preview windows made so far; a static window would outlive the application.
std::vector<std::unique_ptr<TQRPreview>>& Previews() {
  static std::vector<std::unique_ptr<TQRPreview>> previews;
  return previews;
}
} // namespace

QWidget& ShotPreview(TQuickReport& report) {
  if (Previews().empty()) qAddPostRoutine([] { Previews().clear(); });
  // The list holds pointers, so references answered earlier stay valid when it grows.
  Previews().push_back(std::make_unique<TQRPreview>(report.Prepare(), report.Title));
  Previews().back()->resize(900, 1000);
  return *Previews().back();
}
