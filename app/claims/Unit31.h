// TForm31: the modification of subcontractor performances with their settlement items.
#pragma once

#include "ClaimEditForm.h"

#include <string_view>

class TForm31 : public TClaimEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm31";
  TForm31();
};
