// TForm162: the filter builder of strict-accounting forms (Szig_sz_ny); it rewrites the record
// count (Label2 of TForm125, Label3 of TForm128) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm162 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm162";
  TForm162();
  static const TFilterBuilderParams& Parameters();
};
