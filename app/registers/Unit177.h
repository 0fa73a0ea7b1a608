// TForm177: the deadline diary's entry window for :the new entry on the maintenance window's chosen
// day.
#pragma once

#include "DiaryEntryForm.h"

class TForm177 : public TDiaryEntryForm {
public:
  static constexpr std::string_view FormId = "TForm177";
  TForm177();
};
