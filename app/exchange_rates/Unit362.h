// TForm362: the filter builder of the central bank's exchange rates (MNB_Arf); it rewrites the
// record count (Label2 of TForm361) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm362 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm362";
  TForm362();
  static const TFilterBuilderParams& Parameters();
};
