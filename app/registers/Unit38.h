// TForm38: entry of a strict-accounting form batch. Each store checks the inputs, draws the
// row's number from the counter "SZSZNYSORSZ" and writes one Szig_sz_ny row; Edit1 shows
// the number the next row is expected to get.
#pragma once

#include "RegisterEntryForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm38Ui;
}

class TForm38 : public TRegisterEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm38";

  TForm38();
  ~TForm38() override;

  // The loading steps (every showing and "Elvet"): the count, the forecast number, the
  // inputs emptied.
  void Reload();

protected:
  void FormShow() override;
  void BeforeInsert() override;
  void AssignFields(TQvlTable& head) override;
  void Stored() override;

private:
  std::unique_ptr<Ui::TForm38Ui> FUi;
  double FValue = 0; // the number drawn by the store in progress
};
