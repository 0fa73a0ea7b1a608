// TForm193: the filter builder of the address book (Cimtar); it rewrites the record count
// (Label2 of TForm192, Label2 of TForm194) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm193 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm193";
  TForm193();
  static const TFilterBuilderParams& Parameters();
};
