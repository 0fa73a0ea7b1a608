// TForm185: entry of a contact into the address book (Cimtar). Names are unique; leaving
// the postcode or the settlement fills the other and the phone and fax prefixes from the
// postcode table. A store is not confirmed: the emptied inputs show it.
#pragma once

#include "RegisterEntryForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm185Ui;
}

class TForm185 : public TRegisterEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm185";

  TForm185();
  ~TForm185() override;

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm185Ui> FUi;
  bool FBound = false;
};
