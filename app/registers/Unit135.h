// TForm135: the inventory of the products with their stock values, its list
// (TQuickReport172), the product's record view (TForm129) and its movements (TForm165).
#pragma once

#include "UiForms.h"

#include <memory>

namespace Ui {
class TForm135Ui;
}

class TForm135 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm135";
  TForm135();
  ~TForm135() override;

protected:
  void FormShow() override;

private:
  void ShowMovements();

  std::unique_ptr<Ui::TForm135Ui> FUi;
  bool FBound = false;
};
