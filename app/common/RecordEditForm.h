// TRecordEditForm: the base of the forms that change a register's rows in place through
// data-aware controls and a navigator, and TRecordDeleteForm, its read-only twin that
// deletes them.
//
// The member builds its controls, binds them, and hands SetupRecordForm the table, the
// navigator, the count label, the message its navigator shows on an empty table and,
// optionally, speed buttons that open dialogs by form id with their own empty message.
//
// Edit form, before every navigator button acts:
//   refresh button: the table is refreshed and the count label rewritten;
//   every button: on an empty view the count label reads "0", the empty message is shown
//   titled "Figyelem:", a pending change is cancelled and the action is given up silently.
// A speed button shows its dialog modally when the view holds a row, else shows its empty
// message and sets the count label to "0". Showing the form writes the count; the first
// showing binds the member's controls first (BindData: the form may be made before the
// data module).
// Later members add their own rules through BeforeNavigate (call the base first).
//
// Closing leaves no row in edit state, so a closed form holds no record lock: a pending
// change is ended as the table's next refresh (the menu refreshes before it shows the form
// again) would end it, only now and through the form's own rules. A changed row is stored
// as the navigator's post stores it (BeforeNavigate(nbPost), then Post); a row without
// changes (an edit undone by Escape) is cancelled. A store refused by the form's rules, a
// value the field refuses, or a No at the retry question keeps the form open, the row still
// in edit state, for the user to store or discard with the navigator.
#pragma once

#include "DbNavigator.h"
#include "UiForms.h"

#include <QString>

#include <functional>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class TDBEdit;
class TDataSource;
class TQvlTable;

// One data-aware edit and the field it shows.
struct TFieldEdit {
  TDBEdit* Edit;
  const char* Field;
};
// Binds every edit to its field of source, read-only where readOnly answers true, with
// Enter moving to the next control.
void BindFieldEdits(TDataSource* source, const std::vector<TFieldEdit>& edits,
                    const std::function<bool(TDBEdit*)>& readOnly);

class TRecordEditForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TRecordEditForm(const QString& caption, QWidget* parent = nullptr);
  ~TRecordEditForm() override;

  struct TDialogButton {
    QAbstractButton* Button;
    std::string_view FormId;
  };
  struct TRecordSetup {
    std::function<TQvlTable&()> Table;
    TDBNavigator* Navigator = nullptr;
    QLabel* CountLabel = nullptr;
    QString EmptyMessage;
    std::vector<TDialogButton> Dialogs;
    QString DialogEmptyMessage;
  };

protected:
  void SetupRecordForm(TRecordSetup setup);
  TQvlTable& Table() const { return FSetup.Table(); }
  const TRecordSetup& RecordSetup() const { return FSetup; }
  void ShowCount();
  // Shows the empty message, "0" as the count, and gives the action up (EAbort) when the
  // view is empty.
  void GuardEmpty(const QString& message, bool cancelPending);

  // The rules that run before a navigator button acts; EAbort refuses the action.
  virtual void BeforeNavigate(TNavigateBtn button);
  // Binds the controls to the data module's sources; runs at the first showing.
  virtual void BindData() {}
  // Binds at the first showing and writes the count; a member's own FormShow calls it.
  void FormShow() override;
  // Ends a pending change (stored or cancelled); EAbort keeps the form open.
  void FormClose() override;

private:
  TRecordSetup FSetup;
  bool FBound = false;
};

// The delete form: every control read-only, the navigator's own confirmation off (the data
// module asks). Before the refresh button and before the delete button acts the table is
// refreshed and recounted; a delete on an empty view shows the empty message and is given
// up silently.
class TRecordDeleteForm : public TRecordEditForm {
  Q_OBJECT

public:
  using TRecordEditForm::TRecordEditForm;

protected:
  void BeforeNavigate(TNavigateBtn button) override;
};
