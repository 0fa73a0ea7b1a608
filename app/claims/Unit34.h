// TForm34: entry of other claims and obligations, keyed by the document number, with the
// addressee's address and tax number stored beside its name.
#pragma once

#include "ClaimEntryForm.h"

#include <string_view>

class TForm34 : public TClaimEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm34";
  TForm34();
};
