// TOverviewForm: what the two windows of a register's overview pair share. Both are
// read-only windows on the register's shared table component: a top panel with the
// stored-count caption and the count, the navigator (first, prior, next, last, refresh),
// the filter button that opens the register's filter builder, the print button and
// "Befejezés". The record view (TRecordViewForm) shows one record in data controls, the
// grid view (TGridViewForm) the table in grids; a member of either is a parameter set and
// its print. The frame, top panel over the body, is Overview.ui; the member's names of the
// count labels and speed buttons are set on it.
#pragma once

#include "UiForms.h"

#include <memory>
#include <optional>
#include <string_view>

class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;
class TDataSource;
class TDBNavigator;
class TDBText;
class TQvlTable;
enum class TViewEvent;
namespace Ui {
class TOverviewFormUi;
}

// The top panel of an overview and its rules.
struct TOverviewTop {
  const char* Caption;            // the window's (UTF-8)
  std::string_view Table;         // short name of the head table component
  std::string_view Detail;        // its items or settlements; empty when none
  const char* CountCaptionName;   // the label over the count ("Label1")
  const char* CountCaption;       // "Tárolt számla adatok száma"
  const char* CountName;          // the count label ("Label2")
  std::string_view FilterBuilder; // the register's filter builder ("TForm164"); empty: none
  const char* FilterButton;       // "SpeedButton1"
  const char* FilterHint;         // "short|long"
  const char* PrintButton;
  const char* PrintHint;
  // The navigator refreshes the tables and rewrites the counts before every button (the
  // invoice grid view), not only before Refresh.
  bool RecountOnEveryButton = false;
  // Showing moves the head table to its first record (the claim grid views).
  bool FirstOnShow = false;
  // The navigator's refresh button (the diary's entry view moves only).
  bool RefreshButton = true;
  // Showing reads the head table again before counting.
  bool RefreshOnShow = false;
  // The head's cancelled flag (STORNVA, STORNO): "Sztornózva" over the data text DBText1
  // in the top panel, red while the current record is cancelled, blue otherwise.
  const char* CancelledField = nullptr;
};

class TOverviewForm : public TOrmForm {
  Q_OBJECT

public:
  TOverviewForm(std::string_view formId, const TOverviewTop& top);
  ~TOverviewForm() override;

  std::string_view FormIdentity() const { return FFormId; }
  const TOverviewTop& Top() const { return FTop; }
  TQvlTable& Head() const;
  // The detail table, nullptr when the register has none.
  TQvlTable* Detail() const;
  TDBNavigator& Navigator() const { return *FNavigator; }

protected:
  void FormShow() override;
  void FormClose() override;

  // The area under the top panel, for the member's controls.
  QWidget& Body() const;
  // The head's record count into the count label (and what a member adds to it).
  virtual void WriteCounts();
  // Runs on every showing after the counts: the member's own lookups.
  virtual void ShowData() {}
  // Registers what the data module writes into this form while it shows (the filter
  // builders' count is registered by the base).
  virtual void RegisterViews() {}
  // Prints the current record.
  virtual void Print() = 0;
  // A fixed client size around the body's contents.
  void FitToContents();
  // Colours the cancelled indicator: red when cancelled, else blue.
  void ShowCancelled(bool cancelled);

private:
  void NavigatorBeforeAction(int button);

  std::string_view FFormId;
  const TOverviewTop& FTop;
  QLabel* FCount = nullptr;
  TDBText* FCancelled = nullptr;
  TDBNavigator* FNavigator = nullptr;
  std::unique_ptr<Ui::TOverviewFormUi> FUi; // the frame: top panel and body (Overview.ui)
};

// The data module's data source dsr_<shortName>; throws Exception when there is none.
TDataSource& SourceOf(std::string_view shortName);

// A flag as the overviews show and print it: "Igen" or "Nem".
QString FlagText(bool value);

// A count as the count labels show it: the table's RecordCount in decimal.
QString RecordCountText(TQvlTable& table);
