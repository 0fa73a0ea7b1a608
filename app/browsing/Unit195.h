// TForm195: the address book's search by name. The window keeps its text and the index
// "NEV" between showings, and shows the found contact in TForm192.
#pragma once

#include "SearchForm.h"

class TForm195 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm195";
  static const TSearchSpec& Member();
  TForm195();
};
