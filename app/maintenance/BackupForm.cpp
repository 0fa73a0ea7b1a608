/*
 * Carries the part of a backup or restore dialog that does not depend on which of the two runs:
 * picking an archive, giving up and regaining the open data module, and logging the outcome. The
 * chosen path lives only in Label2: Choose writes it, ArchiveName reads it back for the log row,
 * and Reset wipes it. The derived form's Start does the actual work, for which the steps here fit
 * together as CloseTablesForBackup, TakeDatabase, ReopenTablesAfterBackup and AppendLogRow. The
 * log is itself a table of the database, so a row can be written only once the tables are open
 * again.
 */
#include "BackupForm.h"

#include "ui_BackupForm.h"

#include "AppDates.h"
#include "DatabaseArchive.h"
#include "DataModule2.h"
#include "ExclusiveHold.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "MessageTitles.h"

#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>

namespace {
const char* const NotGiven = "Nem megadott.";
const char* const DatabaseNotOpened = "Az adatbázis nem nyitható meg !!!";
const char* const RestoreSucceeded = "Adatállományok visszaállítva !";
const char* const RestoreFailed = "Hiba történt adatvisszaállítás közben !!!";
} // namespace

// A directory counts as unreadable too and gives 0, so a result of 0 does not prove that an empty
// file exists.
int64_t FileSizeOf(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

TBackupForm::TBackupForm(const QString& caption, const QString& chooseHint)
    : TOrmForm(caption), FUi(std::make_unique<Ui::TBackupFormUi>()) {
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(520, 200);
  SetHint(FUi->SpeedButton1, chooseHint);
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->SpeedButton1, &QToolButton::clicked, [this] { Choose(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { Reset(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Start(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// Defined here, where ui_BackupForm.h makes the type complete; the header only forward-declares
// it, and unique_ptr cannot delete an incomplete type.
TBackupForm::~TBackupForm() = default;

void TBackupForm::FormShow() {
  v_prdir = DataModule2().QvlDatabase1->Location();
  if (!v_prdir.ends_with('/')) v_prdir += '/';
  FUi->Label2->setText(QString::fromUtf8(NotGiven));
  FUi->Label4->setText(QString::fromUtf8(NotGiven));
  FUi->BitBtn2->setEnabled(false);
}

void TBackupForm::Reset() {
  FUi->Label2->setText(QString::fromUtf8(NotGiven));
  FUi->Label4->setText(QString::fromUtf8(NotGiven));
  FUi->BitBtn2->setEnabled(false);
}

// Before a choice, and after Reset, this is the placeholder text and not an empty string.
QString TBackupForm::ArchiveName() const {
  return FUi->Label2->text();
}

void TBackupForm::Choose() {
  // A cancelled dialog becomes an empty name, which AcceptChosen still gets to see; if it is
  // accepted, the earlier choice stays in the labels.
  const QString name = RunDialog().value_or(QString());
  if (!AcceptChosen(name)) return;
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) {
    const QString suffix = QFileInfo(trimmed).suffix();
    // "mentes" becomes "mentes.zip", while "mentes.bak" is kept and labelled "BAK állomány.". A
    // name ending in a dot also has an empty suffix, but is taken as typed.
    if (suffix.isEmpty() && !trimmed.endsWith('.')) {
      FUi->Label2->setText(trimmed + ".zip");
      FUi->Label4->setText(QString::fromUtf8("ZIP állomány."));
    } else {
      FUi->Label2->setText(trimmed);
      FUi->Label4->setText(suffix.toUpper() + QString::fromUtf8(" állomány."));
    }
  }
  if (FUi->Label2->text() != QString::fromUtf8(NotGiven)) FUi->BitBtn2->setEnabled(true);
}

void TBackupForm::CloseTablesForBackup() {
  TDataModule2& module = DataModule2();
  auto close = [](TQvlTable* table) {
    table->Close();
    table->SetFilterW(std::string());
    table->SetFiltered(false);
  };
  for (TQvlTable* table : module.Tables())
    if (table != module.tbl_M_naplo) close(table);
  close(module.tbl_M_naplo);
  module.QvlDatabase1->Close();
  module.QvlDatabase2->Close();
}

std::string TBackupForm::ReopenTablesAfterBackup() {
  TDataModule2& module = DataModule2();
  std::string failure;
  const auto open = [&failure](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& error) {
      // Each step has its own try, so one failure does not keep later tables closed; only the
      // first text is kept.
      if (failure.empty()) failure = error.what();
    }
  };
  open([&] { module.QvlDatabase1->Open(); });
  open([&] { module.QvlDatabase2->Open(); });
  for (TQvlTable* table : module.Tables())
    if (table != module.tbl_M_naplo) open([table] { table->Open(); });
  open([&] { module.tbl_M_naplo->Open(); });
  return failure;
}

void TBackupForm::ReportReopenFailure(const std::string& failure) {
  if (failure.empty()) return;
  MessageDlg(QString::fromUtf8(DatabaseNotOpened) + "\n\n" + QString::fromStdString(failure),
             ErrorTitle, mbOK);
}

std::unique_ptr<TExclusiveHold> TBackupForm::TakeDatabase() {
  std::unique_ptr<TExclusiveHold> hold = TExclusiveHold::Take(v_prdir);
  if (hold) return hold;
  // Reopened before the message box, so the tables are not left closed while it waits for the
  // user; a reopening failure is reported after it.
  const std::string failure = ReopenTablesAfterBackup();
  MessageDlg(QString::fromUtf8(
                 "Az adatbázist más felhasználó is használja, a művelet most nem végezhető el !!!"),
             QString::fromUtf8("Figyelem:"), mbOK);
  ReportReopenFailure(failure);
  return nullptr;
}

// The archive name comes from the label, so call this before Reset.
void TBackupForm::AppendLogRow(const QString& operation, int64_t size, const QString& result) {
  AppendBackupLogRow(operation, ArchiveName(), size, result);
}

void LogRestoreCutShort(const std::string& dataDir) {
  const std::optional<DatabaseArchive::TRestoreNote> note =
      DatabaseArchive::PendingRestoreNote(dataDir);
  if (note)
    AppendBackupLogRow(QString::fromUtf8("Mentés visszaállítása"),
                       QString::fromStdString(note->Archive), note->Size,
                       QString::fromUtf8(note->Completed ? RestoreSucceeded : RestoreFailed));
  // Forgotten only after the row is posted: if posting throws, the note survives for another
  // attempt. A note that could not be parsed is dropped here without a row.
  DatabaseArchive::ForgetRestoreNote(dataDir);
}

void AppendBackupLogRow(const QString& operation, const QString& archive, int64_t size,
                        const QString& result) {
  // The time with a two-digit hour, so that the DAT index orders the rows by time.
  const QString moment = AppClock::Now().toString("yyyy.MM.dd HH:mm:ss");
  TQvlTable& log = *DataModule2().tbl_M_naplo;
  log.Append();
  log.FieldByName("DAT")->SetAsString(moment.toStdString());
  log.FieldByName("MUC")->SetAsString(operation.toStdString());
  log.FieldByName("CFALL")->SetAsString(archive.toStdString());
  // The field takes 32 bits, so larger sizes are capped: 3000000000 bytes is logged as 2147483647,
  // where a bare cast would give a negative number.
  log.FieldByName("MERET")->SetAsInteger(int32_t(std::min<int64_t>(size, INT32_MAX)));
  log.FieldByName("VEDELEM")->SetAsBoolean(false);
  log.FieldByName("EREDM")->SetAsString(result.toStdString());
  log.Post();
}
