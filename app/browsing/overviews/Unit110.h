// TForm110: the payable record view (Szall_sz_t with its settlements and the supplier's address).
#pragma once

#include "RecordViewForm.h"

class TForm110 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm110";
  TForm110();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
