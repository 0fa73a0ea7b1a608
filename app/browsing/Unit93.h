// TForm93: the search of registry entries by arrival date.
#pragma once

#include "SearchForm.h"

class TForm93 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm93";
  static const TSearchSpec& Member();
  TForm93();
};
