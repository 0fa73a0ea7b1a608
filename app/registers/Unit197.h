// TForm197: the country finder, by country name or country code.
#pragma once

#include "FinderForm.h"

class TForm197 : public TFinderForm {
public:
  static constexpr std::string_view FormId = "TForm197";
  static const TFinderSpec& Member();
  TForm197();
};
