// TForm178: the deadline diary's entry window for :the change of the current entry.
#pragma once

#include "DiaryEntryForm.h"

class TForm178 : public TDiaryEntryForm {
public:
  static constexpr std::string_view FormId = "TForm178";
  TForm178();
};
