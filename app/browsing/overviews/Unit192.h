// TForm192: the address book's record view (Cimtar): one contact, print by NEV, the filter
// builder, and the e-mail and web addresses opened by a double click.
#pragma once

#include "RecordViewForm.h"

class TForm192 : public TRecordViewForm {
public:
  static constexpr std::string_view FormId = "TForm192";
  TForm192();
  static const TRecordViewParams& Parameters();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Print() override;
};
