// TForm163: the filter builder of products (Termek); it rewrites the record count
// (Label2 of TForm129, Label3 of TForm133) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm163 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm163";
  TForm163();
  static const TFilterBuilderParams& Parameters();
};
