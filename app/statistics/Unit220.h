// TForm220: the share pie of the claims and assets windows: count, VAT and gross sums, or
// for a single-sum caller the count and its one sum.
#pragma once

#include "ShareChartForm.h"

class TForm220 : public TShareChartForm {
public:
  static constexpr std::string_view FormId = "TForm220";
  TForm220();

protected:
  QString MeasureName(TShareMeasure measure) const override;
  bool VatLocked() const override;
};
