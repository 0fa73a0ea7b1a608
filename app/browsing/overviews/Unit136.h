// TForm136: the record view of the document registry (Iktatas); a click on
// "Előzmény" moves to the predecessor entry.
#pragma once

#include "RecordViewForm.h"

class TForm136 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm136";
  TForm136();
  static const TRecordViewParams& Parameters();

private:
  void Print() override;
  void JumpClicked() override;
};
