// TForm341: the filter builder of low-value assets (TE_Kisert); it rewrites the record count
// (Label2 of TForm339, Label3 of TForm344) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm341 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm341";
  TForm341();
  static const TFilterBuilderParams& Parameters();
};
