// TForm158: the filter builder of receivables from customers (Vev_sz_k); it rewrites the record
// count (Label2 of TForm105, Label3 of TForm108) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm158 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm158";
  TForm158();
  static const TFilterBuilderParams& Parameters();
};
