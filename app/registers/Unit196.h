// TForm196: the postcode finder, by postcode or settlement.
#pragma once

#include "FinderForm.h"

class TForm196 : public TFinderForm {
public:
  static constexpr std::string_view FormId = "TForm196";
  static const TFinderSpec& Member();
  TForm196();
};
