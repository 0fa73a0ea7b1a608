// TForm37: the deletion of other claims and obligations with their settlement items.
#pragma once

#include "ClaimDeleteForm.h"

#include <string_view>

class TForm37 : public TClaimDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm37";
  TForm37();
};
