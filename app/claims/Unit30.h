// TForm30: entry of subcontractor performances, with the partner's address and tax number
// stored beside its name.
#pragma once

#include "ClaimEntryForm.h"

#include <string_view>

class TForm30 : public TClaimEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm30";
  TForm30();
};
