/*
 * Restores the program database from a chosen ZIP archive and records the outcome in the backup
 * log. Start asks first, closes the tables, takes the database exclusively and lets
 * DatabaseArchive put the files in place; the hold must then go before any table can open.
 * OpenRestoredTables decides whether the restore stands: tables that open complete it, otherwise
 * the replaced files go back.
 */
#include "Unit334.h"

#include "ui_BackupForm.h"

#include "DatabaseArchive.h"
#include "ExclusiveHold.h"
#include "MessageTitles.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <QFileInfo>
#include <QProgressBar>

namespace {
const char* const Failed = "Hiba történt adatvisszaállítás közben !!!";
} // namespace

TForm334::TForm334()
    : TBackupForm(QString::fromUtf8(" Mentett adatállományok visszaállítása:"),
                  QString::fromUtf8("Visszaállítandó tömörítvény kiválasztása !")),
      FEntrySizeCap(DatabaseArchive::DefaultEntrySizeCap) {
  setObjectName("Form334");
  SetHint(Ui().BitBtn2, QString::fromUtf8("Mentés visszaállításának indítása !"));
  SetHint(Ui().BitBtn3, QString::fromUtf8("Alaphelyzet !"));
  // The restore shows no progress of single files.
  Ui().Label7->hide();
  Ui().Label8->hide();
  Ui().ProgressBar1->hide();
}

void TForm334::FormShow() {
  TBackupForm::FormShow();
}

std::optional<QString> TForm334::RunDialog() {
  return OpenFileDialog(this, QString::fromUtf8("Tömörítvény kiválasztása:"), QString(),
                        QString::fromUtf8("ZIP állomány (*.zip)"));
}

bool TForm334::AcceptChosen(const QString& name) {
  // An empty name, a directory and a missing path are all refused; a link to a regular file
  // passes, as isFile follows it.
  if (!name.isEmpty() && QFileInfo(name).isFile()) return true;
  MessageDlg(QString::fromUtf8("A megadott állomány nem található !!!"), QString::fromUtf8("Hiba:"),
             mbOK);
  return false;
}

bool TForm334::OpenRestoredTables() {
  try {
    // An empty answer means every table opened. An error text and an exception both fall through
    // to the undo, which moves files and so needs the tables closed again.
    if (ReopenTablesAfterBackup().empty()) {
      DatabaseArchive::CompleteRestore(v_prdir);
      return true;
    }
  } catch (const std::exception&) {
  }
  // The restored files do not open: the ones they replaced go back.
  CloseTablesForBackup();
  try {
    DatabaseArchive::UndoRestore(v_prdir);
  } catch (const std::exception&) {
    // What could not be put back now the next start puts back, before any table opens.
  }
  return false;
}

void TForm334::Start() {
  if (MessageDlg(
          QString::fromUtf8("A jelenlegi adatok felülíródnak. Biztosan visszaállítja a mentést ?"),
          Attention, mbYesNo) != mrYes)
    return;
  const QString archive = ArchiveName();
  bool succeeded = false;
  {
    HourglassCursor hourglass;
    CloseTablesForBackup();
    std::unique_ptr<TExclusiveHold> hold = TakeDatabase();
    if (!hold) return;
    const char* message = nullptr;
    try {
      DatabaseArchive::Restore(v_prdir, archive.toStdString(), FEntrySizeCap);
      // Provisional: the files are in place, but the restore counts only once the tables open on
      // them.
      succeeded = true;
    } catch (const DatabaseArchive::ERestoreFailed& failure) {
      message = failure.Failure == DatabaseArchive::TRestoreFailure::InvalidArchive
                    ? "Nem elérhető, vagy hibás a megadott fájl !!!"
                    : "Hiba az állományok kicsomagolásakor !!!";
    } catch (const std::exception&) {
      // Anything else that stopped the restore left the live files as they were.
      message = "Hiba az állományok kicsomagolásakor !!!";
    }
    // Released on both outcomes, since both go on to reopen the tables.
    hold.reset();
    if (message) MessageDlg(QString::fromUtf8(message), Attention, mbOK);
    if (succeeded && !OpenRestoredTables()) {
      succeeded = false;
      MessageDlg(QString::fromUtf8("Hiba az állományok kicsomagolásakor !!!"), Attention, mbOK);
    }
    // The tables are closed here, after a failed Restore as after an undo, and open again on the
    // earlier files. A restore that stood has opened them already.
    if (!succeeded) ReportReopenFailure(ReopenTablesAfterBackup());
  }
  const int64_t size = FileSizeOf(archive);
  if (!succeeded) {
    MessageDlg(QString::fromUtf8(Failed), QString::fromUtf8("Eljárás:"), mbOK);
    AppendLogRow(QString::fromUtf8("Mentés visszaállítása"), size, QString::fromUtf8(Failed));
    // The note goes only after the row is written: in the other order, a kill between the two
    // would leave the restore unlogged.
    DatabaseArchive::ForgetRestoreNote(v_prdir);
    return;
  }
  MessageDlg(QString::fromUtf8("Adatvisszaállítás véget ért !!!"), QString::fromUtf8("Eljárás:"),
             mbOK);
  // This row lands in the restored log, which holds the archive's rows. With two backups made and
  // the second restored, the log shows the first backup and this restore; the second backup's own
  // row is gone.
  AppendLogRow(QString::fromUtf8("Mentés visszaállítása"), size,
               QString::fromUtf8("Adatállományok visszaállítva !"));
  DatabaseArchive::ForgetRestoreNote(v_prdir);
}
