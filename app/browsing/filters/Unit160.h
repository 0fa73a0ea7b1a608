// TForm160: the filter builder of subcontractors' work (Alv_telj); it rewrites the record count
// (Label2 of TForm115, Label3 of TForm119) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm160 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm160";
  TForm160();
  static const TFilterBuilderParams& Parameters();
};
