// TForm24: a partner's new bank account, under its check digits.
#pragma once

#include "CheckedFieldDialog.h"

#include <string_view>

class TForm24 : public TCheckedFieldDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm24";
  TForm24();
};
