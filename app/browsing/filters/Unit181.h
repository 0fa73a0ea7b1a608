// TForm181: the filter builder of the document registry (Iktatas); it rewrites the record count
// (Label2 of TForm136, Label3 of TForm151) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm181 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm181";
  TForm181();
  static const TFilterBuilderParams& Parameters();
};
