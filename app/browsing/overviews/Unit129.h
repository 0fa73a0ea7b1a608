// TForm129: the record view of the products (Termek).
#pragma once

#include "RecordViewForm.h"

class TForm129 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm129";
  TForm129();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
