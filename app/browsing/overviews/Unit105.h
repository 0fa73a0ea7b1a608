// TForm105: the receivable record view (Vev_sz_k with its settlements and the customer's address).
#pragma once

#include "RecordViewForm.h"

class TForm105 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm105";
  TForm105();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
