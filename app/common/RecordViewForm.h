// TRecordViewForm: the record window of a register's overview pair. It shows the current
// record of the shared head table in read-only data controls, grouped as the member lists
// them, and, where the register has one, its items or settlements in a read-only grid.
// The claim views also show the number of the claim's settlements (Label18) and, for the
// receivables and payables, the partner's address (Edit3), which the data module keeps
// up to date while the window shows.
#pragma once

#include "OverviewForm.h"

#include <span>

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
};

struct TDataControl {
  const char* Name;
  TDataKind Kind;
  const char* Field; // of the head table; "" for the address box
  const char* Label; // UTF-8
  const char* Group; // the group box it sits in; "" none
  int Chars = 0;     // a width for this many characters; 0: the usual
};

struct TGridColumn {
  const char* Field;
  const char* Title;
  const char* Item = nullptr; // the switch item's caption where it differs from the title
};

struct TRecordViewParams {
  TOverviewTop Top;
  std::span<const TDataControl> Controls = {};
  // The list of DBLookupComboBox1: a table keyed and shown by one field. It is bound only
  // while the window shows, so a hidden window never moves that table.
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
  // The supplier's name opens the partner's record view on click (DBEdit1 of the invoice).
  const char* PartnerJump = nullptr;
};

class TRecordViewForm : public TOverviewForm {
  Q_OBJECT

public:
  TRecordViewForm(std::string_view formId, const TRecordViewParams& params);
  ~TRecordViewForm() override;

  const TRecordViewParams& Params() const { return FParams; }

protected:
  void FormShow() override;
  void FormClose() override;
  void WriteCounts() override;
  void ShowData() override;
  void RegisterViews() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void BindControls();
  void LookUpPartner();
  void JumpToPartner();

  const TRecordViewParams& FParams;
  TDBLookupComboBox* FLookup = nullptr;
  TDBGrid* FDetailGrid = nullptr;
  QLabel* FItemsCount = nullptr;
  QLineEdit* FAddress = nullptr;
  QWidget* FJump = nullptr;
};

// Looks the partner named name up in Partner by NEV (the index is left at "NEV"); a
// database error is reported ("Hiba történt !!!", titled "Partner keresés:") and counts as
// not found. A found partner becomes Partner's current record.
bool FindPartnerByName(const QString& name);
