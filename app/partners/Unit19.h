// TForm19: partner entry. One new Partner row per store, with the check digits of the tax
// number and the bank account, a name that must not be present yet, and the postcode
// lookups of the address; the form stays open for the next partner. The main menu and the
// "P" buttons of the invoice and claim forms open it by its id.
#pragma once

#include "RegisterEntryForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm19Ui;
}

class TForm19 : public TRegisterEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm19";

  TForm19();
  ~TForm19() override;

private:
  std::unique_ptr<Ui::TForm19Ui> FUi;
};
