// TForm46: the antecedent picker of the registry entry. It shows the stored documents in a
// read-only grid; "Kiválaszt" hands the current row's registry number to the entry form
// and stays open, "K" searches by number or title (TForm56), "Szűrés" narrows the rows
// (TForm181) and a double click shows the current document (TForm136).
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

class IAntecedentTarget;

namespace Ui {
class TForm46Ui;
}

class TForm46 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm46";

  TForm46();
  ~TForm46() override;

  // The entry form that receives the choice.
  void SetTarget(IAntecedentTarget* target) { FTarget = target; }
  void Choose();

protected:
  void FormShow() override;

private:
  void BindData();
  void ShowCount();

  std::unique_ptr<Ui::TForm46Ui> FUi;
  IAntecedentTarget* FTarget = nullptr;
  bool FBound = false;
};
