/*
 * Turns the read-only claim form into a deletion window by removing the settlement inputs and
 * limiting the navigator to browsing and refreshing. A press of the delete button runs
 * DeleteClaim, which reads the tables again, asks the user, puts the head into edit state and
 * passes the work to DeleteRows. An error there is thrown on after the clean-up, so the closing
 * success message appears only when the rows are gone.
 */
#include "ClaimDeleteForm.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {
// The settlement inputs' panel is not part of the deletion form: what stands below it
// moves up by its height.
void DropItemInputs(QWidget& form) {
  QWidget* inputs = form.findChild<QWidget*>("ItemPanel");
  const int height = inputs->height() + 4;
  QWidget* panel = inputs->parentWidget();
  // Only direct children are moved, since their positions are relative to this panel; anything
  // nested deeper travels with its parent.
  for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->y() > inputs->y()) child->move(child->x(), child->y() - height);
  inputs->hide();
  panel->resize(panel->width(), panel->height() - height);
  QWidget* content = panel->parentWidget();
  content->resize(content->width(), content->height() - height);
  for (QToolButton* button :
       {form.findChild<QToolButton*>("SpeedButton1"), form.findChild<QToolButton*>("SpeedButton2")})
    button->hide();
}
} // namespace

TClaimDeleteForm::TClaimDeleteForm(const QString& caption, std::string_view formId,
                                   TDeleteSetup setup)
    : TClaimForm(caption, formId, ClaimLayout(setup.Kind), true), FSetup(std::move(setup)) {
  // Must come before the sizing below, which takes the window's size from the content already
  // shortened here.
  DropItemInputs(*this);
  QWidget* content = findChild<QWidget*>("Panel1")->parentWidget();
  SetClientSize(content->width(), content->height());
  for (const auto& [name, text] : FSetup.Labels)
    Control<QLabel>(name)->setText(QString::fromUtf8(text));
  BitBtn2 = Control<QPushButton>("BitBtn2");
  SetHint(BitBtn2,
          FSetup.DeleteHint.isEmpty() ? Register().Noun + " törlése !" : FSetup.DeleteHint);
  On(BitBtn2, &QAbstractButton::clicked, [this] { DeleteClaim(); });
  DBNavigator1->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  DBNavigator1->BeforeAction = [this](TNavigateBtn button) { BeforeNavigate(button); };
}

TClaimDeleteForm::~TClaimDeleteForm() = default;

void TClaimDeleteForm::FormShow() {
  BitBtn2->setEnabled(true);
  TClaimForm::FormShow();
}

void TClaimDeleteForm::BeforeNavigate(TNavigateBtn button) {
  if (button != nbRefresh) return;
  RefreshTables();
  ShowCounts();
}

void TClaimDeleteForm::DeleteClaim() {
  RefreshTables();
  ShowCounts();
  TQvlTable& head = Head();
  if (ViewIsEmpty(head)) {
    MessageDlg(FSetup.EmptyMessage, QStringLiteral("Figyelem:"), mbOK);
    BitBtn2->setEnabled(false);
    return;
  }
  const QString noun = Register().Noun.toLower();
  if (MessageDlg("Biztosan töröljük a " + noun + " adatait ?", QStringLiteral("Figyelem:"),
                 mbYesNo) != mrYes)
    return;
  // Taken after the question, so the head is not held while the user makes up their mind.
  head.Edit();
  {
    // An invoice the claim was recorded from stays recorded.
    HourglassCursor hourglass;
    DeleteRows();
    ShowCounts();
  }
  MessageDlg("A " + noun + " törlése megtörtént !", QStringLiteral("Eljárás:"), mbOK);
}

void TClaimDeleteForm::DeleteRows() {
  TQvlDatabase& database = *DataModule2().QvlDatabase1;
  TQvlTable& head = Head();
  TQvlTable& items = Settlement();
  // Inside a transaction already running, commit and rollback are left to whoever started it.
  const bool own = !database.InTransaction();
  if (own) database.StartTransaction();
  try {
    // There is no step to a next row: each Delete takes away the current one, and the loop ends
    // when the view is empty.
    for (items.First(); !ViewIsEmpty(items);)
      items.Delete();
    head.Delete();
    if (own) database.Commit();
  } catch (...) {
    // Asked again because the failure may already have ended the transaction.
    if (own && database.InTransaction()) database.Rollback();
    if (head.State() != dsBrowse) head.Cancel();
    RefreshTables();
    ShowCounts();
    throw;
  }
}
