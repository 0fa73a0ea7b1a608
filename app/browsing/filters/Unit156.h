// TForm156: the filter builder of partners (Partner); it rewrites the record count
// (Label2 of TForm95, Label3 of TForm97) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm156 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm156";
  TForm156();
  static const TFilterBuilderParams& Parameters();
};
