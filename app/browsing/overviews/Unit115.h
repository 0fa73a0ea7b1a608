// TForm115: the subcontractor-performance record view (Alv_telj with its settlements).
#pragma once

#include "RecordViewForm.h"

class TForm115 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm115";
  TForm115();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
