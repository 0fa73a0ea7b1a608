// The two windows over the stored rates, one row per day (TForm357 maintenance, TForm361
// overview): a navigator, the record count, the grid of DAT and the 35 rates, "i" for the
// currency codes (TForm358). The maintenance window edits in the grid and opens the rate
// query (TForm359); the overview is read-only, searches by date and opens the filter
// builder (TForm362). The navigator's refresh re-reads the table and the count once.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

namespace Ui {
class TRateViewUi;
}
class QLabel;
class QLineEdit;
class TDBGrid;
class TDBNavigator;

class TRateViewForm : public TOrmForm {
  Q_OBJECT

public:
  ~TRateViewForm() override;
  QLabel* Label2() const;
  TDBGrid* Grid() const;
  TDBNavigator* Navigator() const;

protected:
  enum class TKind { Maintenance, Overview };
  TRateViewForm(TKind kind, std::string_view formId, const char* caption);
  void FormShow() override;

private:
  void WriteCount();
  void Edit1Change();

  TKind FKind;
  std::string_view FFormId;
  std::unique_ptr<Ui::TRateViewUi> FUi;
  bool FBound = false;
};

class TForm357 : public TRateViewForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm357";
  TForm357();
};

class TForm361 : public TRateViewForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm361";
  TForm361();
};
