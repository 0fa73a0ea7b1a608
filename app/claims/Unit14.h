// TForm14: entry of payables to suppliers; also filled from an incoming invoice.
#pragma once

#include "ClaimEntryForm.h"

#include <string_view>

class TForm14 : public TClaimEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm14";
  TForm14();
};
