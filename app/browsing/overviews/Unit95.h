// TForm95: the partner record view (Partner): one partner, its e-mail and web links, print by NEV.
#pragma once

#include "RecordViewForm.h"

class TForm95 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm95";
  TForm95();
  static const TRecordViewParams& Parameters();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Print() override;
};
