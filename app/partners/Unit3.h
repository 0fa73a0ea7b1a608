// TForm3: the partner-type filter. It sets or switches off a filter on Partner's type, which
// stays on the shared table after the form closes, so every partner list, count and
// navigation sees only customers, suppliers or subcontractors. The combo and the radio
// buttons keep their state between showings. The filter buttons of the invoice and claim
// forms open it by its id.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm3Ui;
}

class TForm3 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm3";

  TForm3();
  ~TForm3() override;

  void Apply();

protected:
  void FormShow() override;

private:
  void ShowState();

  std::unique_ptr<Ui::TForm3Ui> FUi;
};
