// The maintenance forms for formshot, on a fresh program database in a temporary
// directory: TForm302 after a re-index in which one index failed ("egy-hiba"), TForm335
// over a log of one backup and one failed restore, TForm333 as it opens.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QvlTable.h"
#include "TableMaintenanceForm.h"
#include "Unit333.h"
#include "Unit335.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Opens the maintenance forms over one program database that is created on the first call and
// shared by later calls in the process. Each opener calls OpenMaintenanceDatabase before it
// registers its form, so that the global data module is set by then. Rows that a form is to show
// are posted before the form is made, and what one opener writes stays visible to the others.
TDataModule2& OpenMaintenanceDatabase() {
  // Declared before the data module, so that at exit the directory is removed only after the
  // module is gone.
  static QTemporaryDir dir;
  static std::unique_ptr<TDataModule2> dataModule;
  if (!dataModule) {
    const std::string path = dir.path().toStdString() + "/data";
    ProgramDatabase::Create(path);
    dataModule = std::make_unique<TDataModule2>(path);
    dataModule->OpenAll();
    SetDataModule2(dataModule.get());
    // Runs while the QCoreApplication is being destroyed, ahead of the static destructors. The
    // global pointer is cleared first so that it never refers to a deleted module. The lambda
    // needs no capture because dataModule is static, which lets it convert to the plain function
    // pointer Qt takes.
    qAddPostRoutine([] {
      SetDataModule2(nullptr);
      dataModule.reset();
    });
  }
  return *dataModule;
}

void AddLogRow(TQvlTable& log, const char* dat, const char* muc, const char* cfall, int size,
               const char* result) {
  // The fields can be set only between Append and Post, and Post is what stores the row.
  log.Append();
  log.FieldByName("DAT")->SetAsString(dat);
  log.FieldByName("MUC")->SetAsString(muc);
  log.FieldByName("CFALL")->SetAsString(cfall);
  log.FieldByName("MERET")->SetAsInteger(size);
  log.FieldByName("VEDELEM")->SetAsBoolean(false);
  log.FieldByName("EREDM")->SetAsString(result);
  log.Post();
}

const bool ReindexAdded = AddShotForm(
    "TForm302", {[]() -> QWidget& {
                   OpenMaintenanceDatabase();
                   return Forms::Register<TForm302>();
                 },
                 {{"egy-hiba", [](QWidget& form) {
                     auto& reindex = static_cast<TForm302&>(form);
                     // Stands in for the form's own index operation and has to be set before the
                     // click that starts the run. Only index TELEP of table Irsz throws; other
                     // pairs, such as another index of Irsz, are really updated.
                     reindex.SetOperation([](TQvlTable& table, const std::string& index) {
                       if (table.TableName() == "Irsz" && index == "TELEP")
                         throw std::runtime_error("Updating index TELEP");
                       table.UpdateIndex(index);
                     });
                     form.findChild<QAbstractButton*>("BitBtn2")->click();
                   }}}});

const bool LogAdded =
    AddShotForm("TForm335", {[]() -> QWidget& {
                               // Both rows are posted before the form is registered, one with a
                               // success text and one with a failure text in EREDM.
                               TQvlTable& log = *OpenMaintenanceDatabase().tbl_M_naplo;
                               AddLogRow(log, "2026.03.04 09:05:07", "Mentés készítése",
                                         "/home/kovacs/Mentések/ormidal-2026-03-04.zip", 1843277,
                                         "140 állomány tömörítve !");
                               AddLogRow(log, "2026.03.04 10:12:45", "Mentés visszaállítása",
                                         "/home/kovacs/Letöltések/levél.zip", 2210,
                                         "Hiba történt adatvisszaállítás közben !!!");
                               return Forms::Register<TForm335>();
                             },
                             {}});

const bool BackupAdded = AddShotForm("TForm333", {[]() -> QWidget& {
                                                    OpenMaintenanceDatabase();
                                                    return Forms::Register<TForm333>();
                                                  },
                                                  {}});

} // namespace
