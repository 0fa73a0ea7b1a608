// TForm11: the modification of receivables with their settlement items.
#pragma once

#include "ClaimEditForm.h"

#include <string_view>

class TForm11 : public TClaimEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm11";
  TForm11();
};
