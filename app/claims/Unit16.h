// TForm16: the deletion of payables with their settlement items.
#pragma once

#include "ClaimDeleteForm.h"

#include <string_view>

class TForm16 : public TClaimDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm16";
  TForm16();
};
