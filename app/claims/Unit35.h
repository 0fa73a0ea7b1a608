// TForm35: the modification of other claims and obligations with their settlement items.
#pragma once

#include "ClaimEditForm.h"

#include <string_view>

class TForm35 : public TClaimEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm35";
  TForm35();
};
