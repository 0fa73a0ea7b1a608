// TForm164: the filter builder of incoming invoices (In_Szamla); it rewrites the record count
// (Label2 of TForm146, Label2 of TForm148) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm164 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm164";
  TForm164();
  static const TFilterBuilderParams& Parameters();
};
