// TForm329: the overdue receivables, shown at start-up.
#pragma once

#include "OverdueListForm.h"

class TForm329 : public TOverdueListForm {
public:
  static constexpr std::string_view FormId = "TForm329";
  TForm329();
};
