// TDiaryEntryForm: the deadline diary's entry windows, one form file for three members. A
// new entry (TForm177) is written on the maintenance window's chosen day; a change
// (TForm178) and a deletion (TForm179) work on the current entry, which the maintenance
// window has put into edit state (holding its lock) before showing them.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

class TQvlTable;
namespace Ui {
class TDiaryEntryFormUi;
}

enum class TDiaryEntryMode { New, Change, Delete };

class TDiaryEntryForm : public TOrmForm {
  Q_OBJECT

public:
  TDiaryEntryForm(std::string_view formId, const char* caption, TDiaryEntryMode mode);
  ~TDiaryEntryForm() override;

  TDiaryEntryMode Mode() const { return FMode; }

protected:
  void FormShow() override;
  void FormClose() override;

private:
  // The inputs as on show: the chosen day and empty inputs, or the current entry.
  void Reset();
  void ClearInputs();
  // The time and text checks; false after the message.
  bool InputsValid();
  void Store();
  void Remove();

  TDiaryEntryMode FMode;
  std::unique_ptr<Ui::TDiaryEntryFormUi> FUi;
};
