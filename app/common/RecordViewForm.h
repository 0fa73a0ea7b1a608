// TRecordViewForm: the record window of a register's overview pair. It shows the current
// record of the shared head table in read-only data controls, grouped as the member lists
// them, and, where the register has one, its items or settlements in a read-only grid.
// The claim views also show the number of the claim's settlements (Label18) and, for the
// receivables and payables, the partner's address (Edit3), which the data module keeps
// up to date while the window shows.
#pragma once

#include "OverviewForm.h"
#include "RecordViewLock.h"

#include <span>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class TDBGrid;
class TDBLookupComboBox;

enum class TDataKind {
  Edit,    // data edit
  Lookup,  // lookup box: DBLookupComboBox1 over the member's list table
  Check,   // data check box (the label is its caption)
  Memo,    // data memo with a vertical scroll bar, the whole width
  Text,    // data text (the totals)
  Address, // the plain address box Edit3 (no field)
  Image,   // data image in a white lowered panel with its display menu; a memo after it
           // stands beside it
};

struct TDataControl {
  const char* Name;
  TDataKind Kind;
  const char* Field; // of the head table; "" for the address box
  const char* Label; // UTF-8
  const char* Group; // the group box it sits in; "" none
  int Chars = 0;     // a width for this many characters; 0: the usual
  // A lookup box's list: a table keyed and shown by one field; nullptr: the view's
  // LookupTable and LookupField.
  const char* ListTable = nullptr;
  const char* ListField = nullptr;
};

// A field that acts when clicked (hand cursor, its hint) and takes no Enter.
struct TJumpField {
  const char* Control;
  const char* Hint; // "short|long" or one text
};

struct TGridColumn {
  const char* Field;
  const char* Title;
  const char* Item = nullptr; // the switch item's caption where it differs from the title
};

struct TRecordViewParams {
  TOverviewTop Top;
  std::span<const TDataControl> Controls = {};
  // The list of the lookup boxes that name none: a table keyed and shown by one field. The
  // lists are bound only while the window shows, so a hidden window never moves them,
  // unless LiveLookups.
  std::string_view LookupTable = {};
  const char* LookupField = "";
  // The detail grid (DBGrid1): its group caption (in a group box) or the caption over it.
  const char* DetailGroup = "";
  bool DetailInGroupBox = true;
  std::span<const TGridColumn> DetailColumns = {};
  // The groups laid out under the detail grid (the invoice's totals).
  const char* TailGroup = "";
  // Label18 beside "Rögzített tételek": the count of the detail rows.
  bool ItemsCount = false;
  // The data module's after-scroll event of the head that writes Label18 (and Edit3).
  std::optional<TViewEvent> ScrollEvent = {};
  // The partner-name field whose partner's address Edit3 shows; nullptr: no address box.
  const char* PartnerField = nullptr;
  // The field that acts when clicked (JumpClicked).
  std::optional<TJumpField> Jump = {};
  // The partner's record view that a click on Jump opens, the field's text looked up in
  // Partner by NEV (the invoices' supplier or buyer).
  const char* PartnerJump = nullptr;
  // The contents are taller than the window, which scrolls.
  bool Scrolls = false;
  // The lookup boxes follow the head from the window's creation on, shown or not: every
  // change of the name in the head's current row moves their list table to that name.
  bool LiveLookups = false;
};

// The jump of the invoices' partner name (DBEdit1).
inline constexpr TJumpField PartnerJumpField{
    "DBEdit1", "Partner keresés|Partner adatok keresése és megjelenítése !"};

class TRecordViewForm : public TOverviewForm, public IRecordViewLock {
  Q_OBJECT

public:
  TRecordViewForm(std::string_view formId, const TRecordViewParams& params);
  ~TRecordViewForm() override;

  // The navigator DBNavigator1 and the filter button.
  void SetRecordLocked(bool locked) override;

  const TRecordViewParams& Params() const { return FParams; }

protected:
  void FormShow() override;
  void FormClose() override;
  void WriteCounts() override;
  void ShowData() override;
  void RegisterViews() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A click on the Jump field: the partner's record view by default.
  virtual void JumpClicked();
  // The Jump field's text as shown.
  QString JumpText() const;

private:
  void BuildControls();
  QWidget* MakeImage(const TDataControl& control);
  void BindControls();
  void BindLookups();
  void LookUpPartner();

  const TRecordViewParams& FParams;
  std::vector<std::pair<TDBLookupComboBox*, const TDataControl*>> FLookups;
  TDBGrid* FDetailGrid = nullptr;
  QLabel* FItemsCount = nullptr;
  QLineEdit* FAddress = nullptr;
  QWidget* FJump = nullptr;
};
