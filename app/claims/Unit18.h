// TForm18: the modification of payables with their settlement items.
#pragma once

#include "ClaimEditForm.h"

#include <string_view>

class TForm18 : public TClaimEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm18";
  TForm18();
};
