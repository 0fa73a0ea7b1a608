// The range statistics input windows: up to five ranges (lower and upper bound) of one
// field of one register, checked and then counted and summed by a range statistics run
// whose result window shows the rows. Every member is one TRangeInputSpec.
#pragma once

#include "StatRun.h"
#include "UiForms.h"

#include <array>
#include <memory>
#include <optional>

namespace Ui {
class RangeInput;
}
class TMaskEdit;
class TQvlDbQuery;

class TRangeStatisticsForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TRangeStatisticsForm(const TRangeInputSpec& spec);
  ~TRangeStatisticsForm() override;

  const TRangeInputSpec& Spec() const { return FSpec; }
  // The member's query component (made on first use, on the database of Stat_tmp).
  TQvlDbQuery& Query1();
  // The masks MaskEdit1 to MaskEdit10.
  TMaskEdit& MaskEdit(int number) const { return *FMasks.at(static_cast<size_t>(number - 1)); }

protected:
  void FormShow() override;
  void FormClose() override;

private:
  // "Elkészít": the checks, then the run.
  void BitBtn2Click();
  // The lines to count, or nothing once a message has been shown. Amount bounds that are
  // no whole number raise the conversion error.
  std::optional<std::array<bool, 5>> CheckRanges() const;
  bool BoundEmpty(const TMaskEdit& bound) const;

  const TRangeInputSpec& FSpec;
  std::unique_ptr<Ui::RangeInput> FUi;
  std::array<TMaskEdit*, 10> FMasks{};
  std::unique_ptr<TQvlDbQuery> FQuery1;
  // The run key and the range flags of the last press of "Elkészít".
  std::array<bool, 5> FRangeChosen{};
  int32_t FStatRunKey = 0;
};
