// TForm159: the filter builder of debts to suppliers (Szall_sz_t); it rewrites the record count
// (Label2 of TForm110, Label3 of TForm114) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm159 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm159";
  TForm159();
  static const TFilterBuilderParams& Parameters();
};
