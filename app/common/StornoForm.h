// TStornoForm: the base of the forms that mark a register's row as cancelled. A cancelled
// row is never deleted: its flag field is set, it stays in the table and its counts, and a
// data-aware text shows the flag red (cancelled) or blue (not cancelled).
//
// The member builds its controls, binds them read-only, and hands SetupStorno its
// parameter set. "Sztornóz" runs:
//   the "already cancelled" message when the flag is set (members that have one);
//   the question (members that ask one): anything but Yes ends it;
//   Edit; flag := true; Post; Refresh; the count, the colour, the button's state;
//   the success message (fixed, or built from the row before it was written).
// Members with an open filter set it on show ("STORNVA=false": only rows not cancelled
// are walked), keep the table's earlier filter text and flag, and put them back on close.
// The member binds its controls to the data module's sources in BindData, which runs at
// the first showing (the form may be made before the data module).
#pragma once

#include "DataModule2.h"
#include "DbNavigator.h"
#include "UiForms.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QAbstractButton;
class QLabel;
class TDBText;
class TFilterGuard;
class TQvlTable;

// The flag display's colour: red for a cancelled row, blue otherwise.
void StornoColour(TDBText& flagText, bool cancelled);
// Recolours flagText after every move of the table of event while the form formId shows.
void RegisterStornoColour(TDBText& flagText, TViewEvent event, std::string formId);

class TStornoForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TStornoForm(const QString& caption, QWidget* parent = nullptr);
  ~TStornoForm() override;

  struct TStornoSetup {
    std::string_view FormId;
    std::function<TQvlTable&()> Table;
    TDBNavigator* Navigator = nullptr;
    QLabel* CountLabel = nullptr;
    QAbstractButton* StornoButton = nullptr;
    std::string FlagField;
    TDBText* FlagText = nullptr; // coloured on show, after a store and after every move
    std::optional<TViewEvent> ScrollEvent;
    QString AlreadyMessage; // empty: none
    QString Question;       // empty: none
    std::function<QString()> SuccessMessage;
    std::string OpenFilter; // empty: the table's filter is left alone
  };

  // "Sztornóz"; see above.
  void Storno();

protected:
  void SetupStorno(TStornoSetup setup);
  TQvlTable& Table() const { return FSetup.Table(); }

  virtual void BindData() {}
  void FormShow() override;
  void FormClose() override;

private:
  void ShowState();

  TStornoSetup FSetup;
  std::unique_ptr<TFilterGuard> FSavedFilter;
  bool FBound = false;
};
