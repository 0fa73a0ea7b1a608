// TForm360: the progress of a rate fetch, 0 ... 35 currencies. It has no close button; the
// rate query window shows and closes it.
#pragma once

#include "UiForms.h"

class QProgressBar;

class TForm360 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm360";
  TForm360();
  QProgressBar* ProgressBar1() const { return FProgressBar1; }

private:
  QProgressBar* FProgressBar1;
};
