// TForm176: the deadline diary's maintenance window. A month calendar chooses the day; the
// grid shows that day's entries (the diary filtered on the day while the window shows)
// with the chosen entry's description, and the labels the day's name day and its meaning.
// The buttons add, change, delete and tick off entries of the day.
#pragma once

#include "Diary.h"
#include "TableActions.h"
#include "UiForms.h"

#include <memory>
#include <optional>

namespace Ui {
class TForm176Ui;
}

class TForm176 : public TOrmForm, public IDiaryDay {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm176";
  TForm176();
  ~TForm176() override;

  QDate DiaryDay() const override;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  // The chosen day: its text, its name day, the diary filtered on it.
  void DayStep();
  void ShowNameDay(const QString& dayText);
  // "Módosítás" and "Törlés": the entry put into edit state, then the form shown.
  void EditEntry(std::string_view formId);
  void MarkDone();

  std::unique_ptr<Ui::TForm176Ui> FUi;
  std::optional<TFilterGuard> FDiaryFilter;
  std::optional<TFilterGuard> FNameDayFilter;
  bool FBound = false;
};
