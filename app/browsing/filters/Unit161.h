// TForm161: the filter builder of other claims and liabilities (Egy_Kov_Kot); it rewrites the
// record count (Label2 of TForm120, Label3 of TForm123) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm161 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm161";
  TForm161();
  static const TFilterBuilderParams& Parameters();
};
