// TForm186: the address book's types (T_Ctip) kept in place, with the count of stored types.
// Only the data module asks before a delete: the navigator's own question is off.
#pragma once

#include "ListMaintenanceForm.h"

#include <string_view>

class QLabel;

class TForm186 : public TListMaintenanceForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm186";
  TForm186();

protected:
  void FormShow() override;

private:
  void ShowCount();

  QLabel* FCount;
};
