// TForm359: fetches the central bank's rates of the 35 currencies for one day and stores
// them as that day's row of MNB_Arfolyam. The fetch runs while the window stays
// responsive, with its buttons disabled and the progress window TForm360 beside it.
#pragma once

#include "UiApplication.h"
#include "UiForms.h"

#include <QDate>

#include <memory>
#include <optional>

namespace Ui {
class TForm359Ui;
}
class QLineEdit;
class TRateFetch;

class TForm359 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm359";
  TForm359();
  ~TForm359() override;

  bool Fetching() const;
  QLineEdit* RateEdit(int index) const; // 0 ... 34 in the currency order

protected:
  void FormShow() override;
  bool CanClose() override;

private:
  void BitBtn3Click(); // "Lekérdezés"
  void BitBtn2Click(); // "Tárol"
  void FetchEnded(const QString& failure);
  void SetBusy(bool busy);

  std::unique_ptr<Ui::TForm359Ui> FUi;
  std::unique_ptr<TRateFetch> FFetch;
  std::optional<HourglassCursor> FCursor;
  QDate FFetchedDay;
};
