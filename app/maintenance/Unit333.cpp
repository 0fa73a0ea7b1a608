/*
 * Writes the program database into one ZIP archive the user names and shows the progress file by
 * file. Start checks the target, closes the program's tables, takes the database exclusively, lets
 * DatabaseArchive copy the files, then gives up the hold and reopens the tables. That order
 * matters: a table still open elsewhere refuses the hold, and the hold in turn refuses every other
 * open.
 */
#include "Unit333.h"

#include "ui_BackupForm.h"

#include "DatabaseArchive.h"
#include "ExclusiveHold.h"
#include "MessageTitles.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <QFileInfo>
#include <QProgressBar>

namespace {}

TForm333::TForm333()
    : TBackupForm(QString::fromUtf8(" Mentés készítése az adatállományokról:"),
                  QString::fromUtf8("Létrehozandó állomány nevének és típusának megadása !")) {
  setObjectName("Form333");
  SetHint(Ui().BitBtn2, QString::fromUtf8("Mentés készítésének indítása !"));
  SetHint(Ui().BitBtn3, QString::fromUtf8("Alaphelyzet !"));
}

void TForm333::FormShow() {
  TBackupForm::FormShow();
  Ui().Label8->setText("-");
  Ui().ProgressBar1->setValue(0);
  Ui().ProgressBar1->setMaximum(int(DatabaseArchive::FileNames().size()));
}

void TForm333::Reset() {
  TBackupForm::Reset();
  Ui().Label8->setText("0%");
  Ui().ProgressBar1->setValue(0);
}

std::optional<QString> TForm333::RunDialog() {
  return SaveFileDialog(this, QString::fromUtf8("Létrehozandó archív állomány:"), QString(),
                        QString::fromUtf8("ZIP állomány (*.zip)"));
}

void TForm333::Start() {
  const QString target = ArchiveName();
  // The archive never takes the place of a file of the database itself.
  if (DatabaseArchive::IsDatabaseFile(v_prdir, target.toStdString())) {
    MessageDlg(QString::fromUtf8("Tömörítvény nem hozható létre !!!"), Attention, mbOK);
    return;
  }
  // An existing file is replaced only when the user agrees; it stays as it was until the
  // new archive is complete.
  if (QFileInfo::exists(target) &&
      MessageDlg(QString::fromUtf8("A megadott állomány már létezik. Felülírjuk ?"), Attention,
                 mbYesNo) != mrYes)
    return;

  int added = 0;
  {
    HourglassCursor hourglass;
    CloseTablesForBackup();
    std::unique_ptr<TExclusiveHold> hold = TakeDatabase();
    // The tests expect the in-use message and all tables open again after a refused hold; this
    // branch does neither, so it relies on TakeDatabase for both.
    if (!hold) return;
    try {
      added = DatabaseArchive::WriteBackup(v_prdir, target.toStdString(),
                                           [this](const std::string& name, int count) {
                                             // count is the number of files already added: 0 while
                                             // the first of the 140 is written, 139 during the
                                             // last. The copy runs inside this call, so
                                             // ProcessMessages is what lets the window repaint
                                             // between files.
                                             Ui().ProgressBar1->setValue(count);
                                             Ui().Label8->setText(QString::fromStdString(name));
                                             ProcessMessages();
                                           });
      // The last callback left the bar at 139; this takes it to 140.
      Ui().ProgressBar1->setValue(added);
    } catch (const std::exception& error) {
      // The hold goes before the reopen, which it would refuse. The reopen's error text is kept so
      // that the backup's own message is shown first.
      hold.reset();
      const std::string reopened = ReopenTablesAfterBackup();
      const auto* failure = dynamic_cast<const DatabaseArchive::EBackupFailed*>(&error);
      // An exception that is no EBackupFailed carries no kind and gets the Add text.
      const auto kind = failure ? failure->Failure : DatabaseArchive::TBackupFailure::Add;
      const char* text = kind == DatabaseArchive::TBackupFailure::Create
                             ? "Tömörítvény nem hozható létre !!!"
                         : kind == DatabaseArchive::TBackupFailure::Open
                             ? "Tömörítvény nem nyitható meg !!!"
                             : "A tömörítvényhez nem adhatók az állományok !!!";
      MessageDlg(QString::fromUtf8(text), Attention, mbOK);
      ReportReopenFailure(reopened);
      return;
    }
    hold.reset();
    ReportReopenFailure(ReopenTablesAfterBackup());
  }
  MessageDlg(QString::fromUtf8("Adatmentés véget ért, az archív állomány elkészült !!!"),
             QString::fromUtf8("Eljárás:"), mbOK);
  // Reached only on success. The archive is already complete, so it does not contain its own row.
  AppendLogRow(QString::fromUtf8("Mentés készítése"), FileSizeOf(target),
               QString::number(added) + QString::fromUtf8(" állomány tömörítve !"));
}
