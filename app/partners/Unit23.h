// TForm23: a partner's new tax number, under its check digit.
#pragma once

#include "CheckedFieldDialog.h"

#include <string_view>

class TForm23 : public TCheckedFieldDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm23";
  TForm23();
};
