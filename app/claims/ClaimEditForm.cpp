/*
 * Edits a stored claim's head and adds or removes its settlement items, keeping the head's totals
 * in step with them. AddItem and RemoveItem take the same path: check the head, make sure the
 * claim is still the one shown, put the head into edit state, then change the item and run
 * Recompute inside WriteItem. The navigator's buttons pass through BeforeNavigate, which holds
 * them back while the head has invalid input. Whether the head was already being edited decides
 * how a failed item change is undone.
 */
#include "ClaimEditForm.h"

#include "ClaimItems.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace {

void PaintMandatory(QWidget* input) {
  QPalette palette = input->palette();
  palette.setColor(QPalette::Base, Colors::InfoBk);
  input->setPalette(palette);
}

// A control that is neither of the two data-bound kinds must be a QLineEdit, because the last cast
// is not checked.
QString ControlText(QWidget* control) {
  if (auto* lookup = qobject_cast<TDBLookupComboBox*>(control)) return lookup->Text();
  // The amounts are checked as typed, not in their grouped display form.
  if (auto* edit = qobject_cast<TDBEdit*>(control)) return edit->EditText();
  return static_cast<QLineEdit*>(control)->text();
}
} // namespace

TClaimEditForm::TClaimEditForm(const QString& caption, std::string_view formId, TEditSetup setup)
    : TClaimForm(caption, formId, ClaimLayout(setup.Kind), false), FSetup(std::move(setup)),
      FItems(std::make_unique<TClaimItemInputs>(*this)) {
  Control<QWidget>("BitBtn2")->hide();
  for (const char* name : FSetup.Mandatory)
    PaintMandatory(Control<QWidget>(name));
  for (QWidget* input : FItems->All()) {
    PaintMandatory(input);
    EnterToNextControl(input);
  }

  DBNavigator1->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel, nbRefresh});
  DBNavigator1->BeforeAction = [this](TNavigateBtn button) { BeforeNavigate(button); };

  QAction* remove = AddItemRemoval(*this, *DBGrid1);
  On(remove, &QAction::triggered, [this] { RemoveItem(); });

  auto* partnerEntry = Control<QToolButton>("SpeedButton1");
  auto* partnerFilter = Control<QToolButton>("SpeedButton2");
  auto* add = Control<QToolButton>("SpeedButton3");
  partnerFilter->setIcon(StandardIcon(QStyle::SP_FileDialogContentsView));
  add->setIcon(StandardIcon(QStyle::SP_ArrowDown));
  SetHint(partnerEntry, QStringLiteral("Partner adatok felvétele|Partner adatok felvétele !"));
  SetHint(partnerFilter, QStringLiteral("Partner adatok szűrése|Partner adatok szűrése !"));
  SetHint(add, QStringLiteral("Tétel rögzítése|Tétel rögzítése !"));
  On(partnerEntry, &QAbstractButton::clicked, [] { Forms::ShowModal("TForm19"); });
  On(partnerFilter, &QAbstractButton::clicked, [] { Forms::ShowModal("TForm3"); });
  On(add, &QAbstractButton::clicked, [this] { AddItem(); });
  // Edit3 may be null, so the handler is connected only where it exists; ShowAddressOfChosen
  // relies on that and does not test it.
  if (Edit3) OnExit(DBLookupComboBox1, [this] { ShowAddressOfChosen(); });
}

void TClaimEditForm::BindData() {
  TClaimForm::BindData();
  // The callbacks hold this window's pointer and tell the data module whether the window is
  // visible and which number stands in DBEdit1. The destructor has to replace them.
  DataModule2().RegisterKeySource(
      Register().CascadeHead, {[this] { return isVisible(); }, [this] { return DBEdit1->text(); }});
  FKeySource = true;
}

TClaimEditForm::~TClaimEditForm() {
  // Overwrites the callbacks that point to this object with ones that capture nothing. It is
  // skipped when BindData never registered them or the data module no longer exists.
  if (FKeySource && HasDataModule2())
    DataModule2().RegisterKeySource(Register().CascadeHead,
                                    {[] { return false; }, [] { return QString(); }});
}

// The order matters, as only the first failing check is reported. The blank checks come first, so
// an empty date is called missing and not faulty.
std::vector<TClaimEditForm::THeadCheck> TClaimEditForm::InvoiceChecks(const char* partnerMessage) {
  using K = TCheckKind;
  return {
      {K::Blank, "DBEdit1", "Nincs megadva a számla száma !"},
      {K::Blank, "DBEdit2", "Nincs megadva a számla kelte !"},
      {K::Blank, "DBEdit3", "Nincs megadva a fizetési határidő !"},
      {K::Blank, "DBEdit5", "Nincs megadva a bruttó végösszeg !"},
      {K::Blank, "DBEdit6", "Nincs megadva az ÁFA végösszeg !"},
      {K::Blank, "DBLookupComboBox1", partnerMessage},
      {K::Length, "DBEdit2", "Hibás a számla kelte !"},
      {K::Length, "DBEdit3", "Hibás a fizetési határidő !"},
      {K::DateChars, "DBEdit2", "Hibás a számla kelte !"},
      {K::DateChars, "DBEdit3", "Hibás a fizetési határidő !"},
      {K::Digits, "DBEdit5", "Hibás a bruttó végösszeg !!!"},
      {K::Digits, "DBEdit6", "Hibás az ÁFA végösszeg !!!"},
  };
}

void TClaimEditForm::FormShow() {
  TClaimForm::FormShow();
  FItems->Clear();
}

bool TClaimEditForm::CanClose() {
  // Closing is refused in any other state, so an unfinished edit has to be stored or dropped
  // first.
  if (Head().State() == dsBrowse || Head().State() == dsInactive) return true;
  MessageDlg(
      QStringLiteral(
          "Az adatrekord szerkesztés alatt áll !  Előbb fejezze be azt (tárol vagy elvet) !"),
      Attention, mbOK);
  return false;
}

bool TClaimEditForm::CheckFails(const THeadCheck& check) const {
  const QString text = ControlText(Control<QWidget>(check.Control));
  const QString trimmed = text.trimmed();
  switch (check.Kind) {
  case TCheckKind::Blank:
    return trimmed.isEmpty();
  // A date needs both leading zeros: "2015.03.15" has 10 characters and passes, "2015.3.15" has 9
  // and fails.
  case TCheckKind::Length:
    return trimmed.size() != 10;
  case TCheckKind::DateChars:
    // The characters come from the untrimmed text, cut to the trimmed length. Blanks at the end
    // are thus ignored, while one at the start is found and fails the check.
    for (QChar c : text.left(trimmed.size()))
      if (c != u'.' && (c < u'0' || c > u'9')) return true;
    return false;
  case TCheckKind::Digits:
    return !DigitsOnly(trimmed);
  }
  return false;
}

bool TClaimEditForm::HeadChecksPass(bool items) const {
  for (const THeadCheck& check : FSetup.Checks)
    if (CheckFails(check)) {
      // With items set, a check's own wording for item changes is used if it has one; otherwise
      // the general message serves both cases.
      const char* message = items && check.ItemMessage ? check.ItemMessage : check.Message;
      MessageDlg(QString::fromUtf8(message), Attention, mbOK);
      return false;
    }
  return true;
}

void TClaimEditForm::BeforeNavigate(TNavigateBtn button) {
  // Cancel is exempt, so the user can still drop a head that does not pass the checks.
  if (button != nbCancel && !HeadChecksPass(false)) Abort();
  if (button == nbRefresh) {
    RefreshTables();
    ShowCounts();
  }
  FItems->Clear();
  if (button != nbPost) return;
  TQvlTable& head = Head();
  // Brings what was typed into the record first; otherwise the comparison below could still see
  // the old number.
  if (head.State() == dsEdit) head.UpdateRecord();
  const QString key = QString::fromStdString(head.FieldByName(Register().KeyField)->AsString());
  if (key == Register().SavedKeyText()) return;
  // A number another claim has is refused before the question, not after it.
  if (DataModule2().RefuseTakenClaimKey(Register().CascadeHead) ||
      MessageDlg(FSetup.KeyQuestion, Attention, mbYesNo) != mrYes)
    Abort();
}

void TClaimEditForm::ShowAddressOfChosen() {
  // With no partner chosen, the address already shown is left as it is.
  if (DBLookupComboBox1->Text().trimmed().isEmpty()) return;
  Edit3->setText(DataModule2().FormatPartnerAddress());
}

bool TClaimEditForm::KeyUnchanged() {
  TQvlTable& head = Head();
  // A head being edited is not read again, since its unsaved input is in use.
  if (head.State() != dsBrowse) return true;
  const char* key = Register().KeyField;
  const std::string noted = head.FieldByName(key)->AsString();
  RefreshTables();
  // If the claim was deleted meanwhile, the refresh may land on another one: "2015/7" was noted,
  // "2015/8" is now current, and the item change is refused.
  if (!ViewIsEmpty(head) && head.FieldByName(key)->AsString() == noted) return true;
  MessageDlg(FSetup.GuardMessage, Attention, mbOK);
  return false;
}

// The result tells WriteItem who began the edit: true if it was begun here, false if the user was
// already editing.
bool TClaimEditForm::LockHead() {
  TQvlTable& head = Head();
  if (head.State() != dsBrowse) return false;
  head.Edit();
  return true;
}

void TClaimEditForm::Recompute() {
  TQvlTable& head = Head();
  TQvlTable& items = Settlement();
  head.UpdateRecord(); // the gross total or value as the user typed it
  qint64 settled = 0;
  bool anyItem = false;
  // Summed anew from the stored rows instead of adjusting the old total, so adding and removing
  // can share this method.
  for (items.First(); !items.Eof(); items.Next()) {
    settled += ItemAmount(items);
    anyItem = true;
  }
  // With a value of 1000 and items of 400 and 700, KIEGY becomes 1100, MEGFIZ -100 and SUMKIEGY
  // true. With a value of 0 and no items nothing remains either, but SUMKIEGY stays false.
  const double remains = head.FieldByName(Register().ValueField)->AsFloat() - double(settled);
  head.FieldByName("KIEGY")->SetAsFloat(double(settled));
  head.FieldByName("MEGFIZ")->SetAsFloat(remains);
  // Settled once nothing is left to pay (an overpaid claim too); a claim without any
  // settlement item is not settled, whatever its value.
  head.FieldByName("SUMKIEGY")->SetAsBoolean(anyItem && remains <= 0);
  // Ends the edit state in both cases, so other head changes the user had under way are stored
  // along with the totals.
  head.Post();
}

void TClaimEditForm::WriteItem(bool lockedHere, const std::function<void()>& change) {
  TQvlDatabase& database = *DataModule2().QvlDatabase1;
  TQvlTable& head = Head();
  TQvlTable& items = Settlement();
  const char* totals[] = {"KIEGY", "MEGFIZ", "SUMKIEGY"};
  // Noted before the change because a rollback restores the database, not the values in a head
  // still being edited.
  std::vector<Variant> before;
  for (const char* field : totals)
    before.push_back(head.FieldByName(field)->AsVariant());
  const bool own = !database.InTransaction();
  if (own) database.StartTransaction();
  try {
    change();
    if (own) database.Commit();
  } catch (...) {
    // A row left half inserted or edited is dropped before the rollback and before the view is
    // read again.
    if (items.State() != dsBrowse) items.Cancel();
    if (own && database.InTransaction()) database.Rollback();
    // An edit begun for this change is cancelled whole. An edit of the user's own stays open with
    // its typed values, and only the three totals are put back.
    if (lockedHere) {
      head.Cancel();
    } else if (head.State() == dsEdit) {
      for (size_t i = 0; i < std::size(totals); ++i)
        head.FieldByName(totals[i])->SetAsVariant(before[i]);
    }
    items.Refresh();
    Label18->setText(ViewCountText(items));
    throw;
  }
}

void TClaimEditForm::AddItem() {
  // The checks stop at the first failure, so one message appears at a time, and the tables are
  // read again only once the input is valid.
  if (!HeadChecksPass(true) || !FItems->Check() || !KeyUnchanged()) return;
  const bool lockedHere = LockHead();
  // The stored number, not the one in the edited head, which the user may have changed without
  // saving.
  const std::string key = Register().SavedKeyText().toStdString();
  WriteItem(lockedHere, [&] {
    TQvlTable& items = Settlement();
    items.First();
    items.Insert();
    items.FieldByName(Register().KeyField)->SetAsString(key);
    FItems->Write(items);
    // Posted before Recompute, which walks the settlement rows and has to find the new one among
    // them.
    items.Post();
    items.Refresh();
    Label18->setText(ViewCountText(items));
    Recompute();
  });
  // Reached only on success; after an error the typed item stays in the inputs for another try.
  FItems->Clear();
}

void TClaimEditForm::RemoveItem() {
  if (ViewIsEmpty(Settlement())) {
    MessageDlg(QStringLiteral("Nincs rögzített fizetési tétel !"), Attention, mbOK);
    return;
  }
  if (!HeadChecksPass(true) || !KeyUnchanged()) return;
  const bool lockedHere = LockHead();
  HourglassCursor hourglass;
  // The row is deleted first so that Recompute no longer counts it. Removing the last item brings
  // KIEGY to 0 and SUMKIEGY to false.
  WriteItem(lockedHere, [&] {
    Settlement().Delete();
    Label18->setText(ViewCountText(Settlement()));
    Recompute();
  });
}
