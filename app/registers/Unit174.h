// TForm174: one deadline diary entry, read-only, with a navigator over the entries the
// diary's filter lets through and the entry's printout (TQuickReport175).
#pragma once

#include "RecordViewForm.h"

class TForm174 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm174";
  TForm174();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
