// TForm33: the deletion of subcontractor performances with their settlement items.
#pragma once

#include "ClaimDeleteForm.h"

#include <string_view>

class TForm33 : public TClaimDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm33";
  TForm33();
};
