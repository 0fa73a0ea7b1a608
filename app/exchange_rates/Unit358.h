// TForm358: the 35 currency codes with their Hungarian names, in two lists.
#pragma once

#include "UiForms.h"

class TForm358 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm358";
  TForm358();
};
