// TForm157: the filter builder of outgoing invoices (Out_Szamla); it rewrites the record count
// (Label2 of TForm100, Label2 of TForm102) of the views that show.
#pragma once

#include "FilterBuilderForm.h"

class TForm157 : public TFilterBuilderForm {
public:
  static constexpr std::string_view FormId = "TForm157";
  TForm157();
  static const TFilterBuilderParams& Parameters();
};
