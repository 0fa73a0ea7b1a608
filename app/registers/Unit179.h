// TForm179: the deadline diary's entry window for :the deletion of the current entry.
#pragma once

#include "DiaryEntryForm.h"

class TForm179 : public TDiaryEntryForm {
public:
  static constexpr std::string_view FormId = "TForm179";
  TForm179();
};
