// TForm333: writes the program database into one ZIP archive.
#pragma once

#include "BackupForm.h"

class TForm333 : public TBackupForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm333";
  TForm333();

protected:
  void FormShow() override;
  std::optional<QString> RunDialog() override;
  void Start() override;
  void Reset() override;
};
