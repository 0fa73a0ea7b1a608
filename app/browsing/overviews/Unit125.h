// TForm125: the record view of the strict-accounting forms (Szig_sz_ny).
#pragma once

#include "RecordViewForm.h"

class TForm125 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm125";
  TForm125();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
