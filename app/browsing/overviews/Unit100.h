// TForm100: the outgoing-invoice record view (Out_Szamla with its items); the buyer's name opens
// the partner.
#pragma once

#include "RecordViewForm.h"

class TForm100 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm100";
  TForm100();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
