// TForm146: the incoming-invoice record view (In_Szamla with its items); the supplier's name opens
// the partner.
#pragma once

#include "RecordViewForm.h"

class TForm146 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm146";
  TForm146();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
