// The backup and restore forms, TForm333 and TForm334: both choose an archive, close every
// table of the data module while they copy the database's files, take the database for
// themselves (no other user may have it open), open the tables again and append a row to
// the backup log M_naplo.
#pragma once

#include "UiForms.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TBackupFormUi;
}
class TExclusiveHold;

class TBackupForm : public TOrmForm {
  Q_OBJECT

public:
  ~TBackupForm() override;

protected:
  TBackupForm(const QString& caption, const QString& chooseHint);

  void FormShow() override;

  // Closes the 45 tables (M_naplo last), clearing their filters, then the database
  // components, so that no engine session of the process holds a table file.
  void CloseTablesForBackup();
  // Opens the database components, then the 45 tables in the same order: every one that
  // opens, also after one that does not (a file of it that is no plain file any more).
  // Answers the first failure's text, empty when all opened.
  std::string ReopenTablesAfterBackup();
  // Shows a failure ReopenTablesAfterBackup answered, as the start-up does: the program's
  // message with the engine's text beneath; nothing for an empty text.
  static void ReportReopenFailure(const std::string& failure);
  // Takes the database for this process alone (the tables closed before); nullptr, after
  // the message and with the tables open again, when another user has it open.
  std::unique_ptr<TExclusiveHold> TakeDatabase();
  // Appends the log row: the time, the operation, the archive, its size, the result.
  void AppendLogRow(const QString& operation, int64_t size, const QString& result);

  // The chosen file from the form's dialog; nothing when cancelled.
  virtual std::optional<QString> RunDialog() = 0;
  // Whether a chosen name is taken (the restore wants an existing file); false stops.
  virtual bool AcceptChosen(const QString& name) {
    (void)name;
    return true;
  }
  virtual void Start() = 0;
  virtual void Reset();

  // The database directory (where the program opened its data), with a trailing '/'.
  std::string v_prdir;
  QString ArchiveName() const;
  Ui::TBackupFormUi& Ui() const { return *FUi; }

private:
  void Choose();
  std::unique_ptr<Ui::TBackupFormUi> FUi;
};

// The size in bytes of the file at path; 0 when it cannot be read.
int64_t FileSizeOf(const QString& path);

// Appends a row to the backup log M_naplo (the data module's table): the time, the
// operation, the archive, its size, the result.
void AppendBackupLogRow(const QString& operation, const QString& archive, int64_t size,
                        const QString& result);

// A restore that a kill cut short left its note: its row goes into the backup log now (the
// tables open), completed or failed as the files' state says, and the note goes.
void LogRestoreCutShort(const std::string& dataDir);
