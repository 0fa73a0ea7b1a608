// TForm13: the deletion of receivables with their settlement items.
#pragma once

#include "ClaimDeleteForm.h"

#include <string_view>

class TForm13 : public TClaimDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm13";
  TForm13();
};
