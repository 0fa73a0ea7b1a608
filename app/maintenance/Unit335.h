// TForm335: the backup log M_naplo, read-only, in the order of its DAT index.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm335Ui;
}

class TForm335 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm335";
  TForm335();
  ~TForm335() override;

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm335Ui> FUi;
};
