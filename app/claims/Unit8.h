// TForm8: entry of receivables from customers; also filled from an outgoing invoice.
#pragma once

#include "ClaimEntryForm.h"

#include <string_view>

class TForm8 : public TClaimEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm8";
  TForm8();
};
