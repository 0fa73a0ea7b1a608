// TForm339: the record view of the low-value assets (TE_kisert).
#pragma once

#include "RecordViewForm.h"

class TForm339 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm339";
  TForm339();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
