// TCheckedFieldDialog: the dialogs that change one field of a register's current row
// through a mask edit whose text must pass a check (a tax number, a bank account).
//
// Showing saves the field and shows it; "Elvet" shows the saved value again. "Beállít":
// a mask holding more than its literals must pass the check, else the message is shown
// titled "Hiba történt:" and nothing is written; then Edit, field := the mask's full text
// (or "" for an empty mask), Post. A post given up at the retry question cancels the
// change. The mask edit takes the member's control name and mask.
#pragma once

#include "UiForms.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TCheckedFieldDialogUi;
}
class TQvlTable;

class TCheckedFieldDialog : public TOrmForm {
  Q_OBJECT

public:
  struct TCheckedFieldSetup {
    std::function<TQvlTable&()> Table;
    std::string Field;
    QString ControlName; // "MaskEdit1"
    QString Mask;        // "99999999-9-99;1; "
    QString Label;
    std::function<bool(const QString&)> Check;
    QString Message;
  };

  TCheckedFieldDialog(const QString& caption, TCheckedFieldSetup setup);
  ~TCheckedFieldDialog() override;

  void Apply();

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TCheckedFieldDialogUi> FUi;
  TCheckedFieldSetup FSetup;
  QString FSaved;
};
