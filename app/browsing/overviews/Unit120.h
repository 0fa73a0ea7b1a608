// TForm120: the other-claim record view (Egy_Kov_Kot with its settlements).
#pragma once

#include "RecordViewForm.h"

class TForm120 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm120";
  TForm120();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
};
