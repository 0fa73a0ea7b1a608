// TForm331: the overdue payables, shown at start-up.
#pragma once

#include "OverdueListForm.h"

class TForm331 : public TOverdueListForm {
public:
  static constexpr std::string_view FormId = "TForm331";
  TForm331();
};
