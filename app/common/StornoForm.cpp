/*
 * Runs a cancelling window around the one table that FSetup reaches. SetupStorno stores the
 * parameters and wires the controls, so it must come before the first show. FormShow binds once,
 * narrows and refreshes the table, Storno sets the flag on the current row, and FormClose undoes
 * the narrowing.
 */
#include "StornoForm.h"

#include "DbControls.h"
#include "DbFields.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableActions.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QAbstractButton>
#include <QLabel>

void StornoColour(TDBText& flagText, bool cancelled) {
  flagText.SetFontColor(cancelled ? Colors::Red : Colors::Blue);
}

void RegisterStornoColour(TDBText& flagText, TViewEvent event, std::string formId) {
  DataModule2().RegisterView(event, std::move(formId), [&flagText](const TViewUpdate& update) {
    // An update that carries no cancelled state leaves the colour as it is.
    if (update.Cancelled) StornoColour(flagText, *update.Cancelled);
  });
}

TStornoForm::TStornoForm(const QString& caption, QWidget* parent) : TOrmForm(caption, parent) {}

TStornoForm::~TStornoForm() {
  // The registered callback holds a reference to the flag text, so it must be gone before that
  // control is.
  if (FSetup.ScrollEvent && HasDataModule2()) DataModule2().UnregisterViews(FSetup.FormId);
}

void TStornoForm::SetupStorno(TStornoSetup setup) {
  FSetup = std::move(setup);
  // The refresh button re-reads the table and its count first; the others just move.
  FSetup.Navigator->BeforeAction = [this](TNavigateBtn button) {
    if (button != nbRefresh) return;
    Table().Refresh();
    FSetup.CountLabel->setText(ViewCountText(Table()));
  };
  On(FSetup.StornoButton, &QAbstractButton::clicked, [this] { Storno(); });
}

// The count, the flag's colour and, with an open filter, whether a row is left to cancel.
void TStornoForm::ShowState() {
  TQvlTable& table = Table();
  FSetup.CountLabel->setText(ViewCountText(table));
  // An empty view has no row to read the flag from, so the last colour stays.
  if (FSetup.FlagText && !ViewIsEmpty(table))
    StornoColour(*FSetup.FlagText, table.FieldByName(FSetup.FlagField)->AsBoolean());
  if (!FSetup.OpenFilter.empty()) FSetup.StornoButton->setEnabled(!ViewIsEmpty(table));
}

void TStornoForm::FormShow() {
  if (!FBound) {
    BindData();
    if (FSetup.FlagText && FSetup.ScrollEvent)
      RegisterStornoColour(*FSetup.FlagText, *FSetup.ScrollEvent, std::string(FSetup.FormId));
    // Set last, so a binding that throws is tried again at the next show.
    FBound = true;
  }
  TQvlTable& table = Table();
  if (!FSetup.OpenFilter.empty()) {
    // Must precede SetFilter, or the guard would save the window's own filter.
    FSavedFilter = std::make_unique<TFilterGuard>(table);
    table.SetFilter(FSetup.OpenFilter);
    table.SetFiltered(true);
  }
  table.Refresh();
  ShowState();
}

void TStornoForm::FormClose() {
  if (!FSavedFilter) return;
  TQvlTable& table = Table();
  table.SetFiltered(false);
  table.SetFilter({});
  // Moving the guard out empties FSavedFilter first, so a second close returns at once.
  std::unique_ptr<TFilterGuard> saved = std::move(FSavedFilter);
  saved->Restore();
}

void TStornoForm::Storno() {
  TQvlTable& table = Table();
  if (ViewIsEmpty(table)) return;
  TField* flag = table.FieldByName(FSetup.FlagField);
  if (!FSetup.AlreadyMessage.isEmpty() && flag->AsBoolean()) {
    MessageDlg(FSetup.AlreadyMessage, Attention, mbOK);
    return;
  }
  if (!FSetup.Question.isEmpty() && MessageDlg(FSetup.Question, Attention, mbYesNo) != mrYes)
    return;
  // Built before the write because with an open filter the refresh drops the cancelled row, and
  // another row would then be current.
  const QString message = FSetup.SuccessMessage();
  table.Edit();
  PostRow(table, [&] { table.FieldByName(FSetup.FlagField)->SetAsBoolean(true); });
  table.Refresh();
  ShowState();
  MessageDlg(message, QStringLiteral("Eljárás:"), mbOK);
}
