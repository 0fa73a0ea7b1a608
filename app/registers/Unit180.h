// TForm180: the search of deadline diary entries by their text. While it shows, the diary
// is ordered by its text and unfiltered (the filter text stays); closing gives the index
// and the filtered flag back.
#pragma once

#include "SearchForm.h"

class TForm180 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm180";
  static const TSearchSpec& Member();
  TForm180();
};
