// The overdue lists that the start-up shows: the receivables or payables past their payment
// deadline, as the caller's filter on the register's shared table component selects them,
// in a read-only grid whose columns the context menu hides and shows (for the whole run).
// The navigator's refresh reads the claims and their settlements again and recounts; a
// double click opens the claim in its record view, held on that claim; the print button
// previews the register's overdue list report. Every member is one TOverdueListSpec.
#pragma once

#include "UiForms.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace Ui {
class OverdueList;
}
class QAction;
class TColumnPopup;
class TDBGrid;
class TQvlTable;
struct TStatisticsForm;

// One window. Texts are UTF-8.
struct TOverdueListSpec {
  std::string_view FormId{};
  std::string_view Caption{};
  std::string_view Register{};     // the claims' table component, short name
  std::string_view Settlements{};  // their settlements' table component
  std::string_view CountCaption{}; // Label2
  std::string_view PartnerField{}; // grid column 6
  std::string_view PartnerTitle{}; // its title and menu item
  std::string_view RecordView{};   // opened by a double click
  std::string_view Report{};       // previewed by SpeedButton4
};

// The menu items' object names, one per column.
inline constexpr std::array<std::string_view, 10> OverdueColumnItems = {
    "Szmlaszm1",  "Szmlakelte1", "Fizetsihatrid1", "Fizetsimd1",  "Bruttvgsszeg1",
    "FAvgsszeg1", "Vev1",        "Kiegyenltve1",   "Mgfizetend1", "Fizetve1"};

class TOverdueListForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TOverdueListForm(const TOverdueListSpec& spec);
  ~TOverdueListForm() override;

  const TOverdueListSpec& Spec() const { return FSpec; }
  TDBGrid& DBGrid1() const;
  TColumnPopup& PopupMenu1() const { return *FPopup; }
  // The menu item of a column (Szmlaszm1 ... Fizetve1).
  QAction& ColumnItem(int column) const;

  // Opens the current claim in its record view, with the view's navigator and filter
  // button disabled until it closes.
  void DBGrid1DblClick();
  // Previews the register's overdue list.
  void SpeedButton4Click();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  TQvlTable& Claims() const;
  void WriteCount();
  void NavigatorBeforeAction(int button);

  const TOverdueListSpec& FSpec;
  std::unique_ptr<Ui::OverdueList> FUi;
  TColumnPopup* FPopup = nullptr;
};

// The two windows: receivables, payables.
const std::vector<TStatisticsForm>& OverdueListForms();
