// TForm334: restores the program database from a ZIP archive the backup wrote.
#pragma once

#include "BackupForm.h"

#include <cstdint>

class TForm334 : public TBackupForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm334";
  TForm334();

  // Test seam: the largest entry the restore accepts.
  void SetEntrySizeCap(uint64_t cap) { FEntrySizeCap = cap; }

protected:
  void FormShow() override;
  std::optional<QString> RunDialog() override;
  bool AcceptChosen(const QString& name) override;
  void Start() override;

private:
  // Opens the tables on the restored files and ends the restore; when they do not open,
  // puts the replaced files back and answers false (the tables are closed then).
  bool OpenRestoredTables();

  uint64_t FEntrySizeCap;
};
