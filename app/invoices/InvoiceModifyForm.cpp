/*
 * Changes a stored invoice by replacing it: the old head and its items are deleted and the edited
 * ones appended in one transaction. LoadInvoice fills the inputs from the head row, stages its
 * items and remembers partner and number in FLoaded. That pair stays the key to the stored invoice
 * while the user edits the inputs, so Store can find the old row even when both have been changed.
 * The loaded row is held in edit mode while the form shows it, and FormClose cancels that mode.
 */
#include "InvoiceModifyForm.h"

#include "ui_InvoiceModify.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DetailStaging.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"
#include "ViewGuards.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

using R = TInvoiceRole;

const QString ModifyTitle = QStringLiteral("Számla adatok módosítása:");

// Head fields with the inputs that show them; FormShow copies the stored totals through this
// table.
constexpr std::pair<const char*, R> HeadTotals[] = {
    {"SUMNETT", R::NetTotal}, {"SUMAFA", R::VatTotal}, {"SUMBR", R::GrossTotal}};

// As in the entry form, the Ui object lives just long enough to build the widgets, which are then
// found by name.
QWidget* ModifyContent() {
  auto* content = new QWidget;
  Ui::TInvoiceModifyUi().setupUi(content);
  return content;
}

// Offers six payment modes where the entry form has nine: the 60, 90 and 180 day transfers are not
// in this list. The widget names are numbered differently as well, so a role's name must not be
// copied from one table to the other.
TInvoiceMode ModifyMode() {
  return {QStringLiteral(" Számla adatok módosítása:"),
          ModifyTitle,
          {QStringLiteral("Készpénz"), QStringLiteral("Átutalás"),
           QStringLiteral("Átutalás -   8 nap"), QStringLiteral("Átutalás - 15 nap"),
           QStringLiteral("Átutalás - 30 nap"), QStringLiteral("Postai utánvétel")},
          {{R::Partner, "DBLookupComboBox1"},
           {R::TaxNumber, "Edit1"},
           {R::BankAccount, "Edit2"},
           {R::PostCode, "Edit3"},
           {R::Settlement, "Edit4"},
           {R::Street, "Edit5"},
           {R::HouseNumber, "Edit6"},
           {R::Number, "Edit7"},
           {R::InvoiceDate, "MaskEdit1"},
           {R::PerformanceDate, "MaskEdit2"},
           {R::DueDate, "MaskEdit3"},
           {R::PaymentMode, "ComboBox1"},
           {R::OrderNumber, "Edit8"},
           {R::DeliveryNote, "Edit9"},
           {R::TraderId, "Edit10"},
           {R::ArticleNumber, "Edit11"},
           {R::Description, "Edit12"},
           {R::Quantity, "MaskEdit4"},
           {R::UnitPrice, "MaskEdit5"},
           {R::Net, "MaskEdit6"},
           {R::Rate, "MaskEdit7"},
           {R::Vat, "MaskEdit8"},
           {R::Gross, "MaskEdit9"},
           {R::Remark, "Edit13"},
           {R::NetTotal, "Edit14"},
           {R::VatTotal, "Edit15"},
           {R::GrossTotal, "Edit16"},
           {R::InvoiceCount, "Label2"},
           {R::ItemNumber, "Label28"},
           {R::ItemCount, "Label30"},
           {R::PartnerGroup, "GroupBox1"},
           {R::PartnerLabel, "Label3"},
           {R::Grid, "DBGrid1"},
           {R::StageItem, "BitBtn4"},
           {R::DiscardItem, "BitBtn5"},
           {R::PartnerEntry, "SpeedButton1"},
           {R::PartnerFilter, "SpeedButton2"},
           {R::Close, "BitBtn1"}}};
}

} // namespace

TInvoiceModifyForm::TInvoiceModifyForm(const TInvoiceDirection& direction)
    : TInvoiceEditForm(ModifyContent(), direction, ModifyMode()) {
  SetHint(&Role(R::StageItem), QStringLiteral("Módosított számla tétel adatok tárolása !"));
  SetHint(&Role(R::DiscardItem), QStringLiteral("Módosított számla tétel adatok elvetése !"));
  auto* store = findChild<QAbstractButton*>("BitBtn2");
  auto* reset = findChild<QAbstractButton*>("BitBtn3");
  SetHint(store, QStringLiteral(" Számla adatok módosításának végrehajtása !"));
  SetHint(reset, QStringLiteral("Módosított adatok elvetése !"));
  On(store, &QAbstractButton::clicked, [this] { Store(); });
  On(reset, &QAbstractButton::clicked, [this] { Reset(); });
}

// The order matters: the head inputs are loaded first, because FLoaded is read back from them, and
// the items are then staged for the partner in FLoaded. The item number is set to "0", which Reset
// has to undo.
void TInvoiceModifyForm::LoadInvoice() {
  LoadHeadInputs();
  FLoaded = {PartnerText(), Role<QLineEdit>(R::Number).text()};
  StageStoredItems(FLoaded.first);
  ShowItemCounts();
  Role<QLabel>(R::ItemNumber).setText(QStringLiteral("0"));
}

void TInvoiceModifyForm::FormShow() {
  TInvoiceEditForm::FormShow();
  ShowInvoiceCount();
  LoadInvoice();
  TQvlTable& head = HeadTable();
  // The totals come from the stored head here, not from a sum of the staged items; Reset uses
  // ShowTotals instead.
  for (const auto& [field, role] : HeadTotals)
    Role<QLineEdit>(role).setText(QString::number(head.FieldByName(field)->AsInteger()));
  LeaveItemChange();
}

void TInvoiceModifyForm::FormClose() {
  TInvoiceEditForm::FormClose();
  TQvlTable& head = HeadTable();
  // Closing without a store leaves the row in edit mode, and so locked; cancelling gives it back.
  if (head.State() == dsEdit) head.Cancel();
}

void TInvoiceModifyForm::Reset() {
  if (MessageDlg(QStringLiteral("A számla eddig módosított minden adata elfog veszni (a "
                                "rögzített tételek is). Biztosan folytatja ?"),
                 QStringLiteral("Adatok elvetése:"), mbYesNo) != mrYes)
    return;
  ShowInvoiceCount();
  // The staging is emptied before LoadInvoice stages the stored items again; otherwise they would
  // be added to those already staged.
  KeyStaging().Restart();
  // The item inputs keep what they hold.
  const QString itemNumber = Role<QLabel>(R::ItemNumber).text();
  LoadInvoice();
  // LoadInvoice has set the number to "0"; the one read before it is put back to match the item
  // inputs, which were not cleared.
  Role<QLabel>(R::ItemNumber).setText(itemNumber);
  ShowTotals();
  LeaveItemChange();
}

// Answers the head as posted. If the loaded invoice is no longer there, the user is told and the
// edited one is appended all the same, with nothing deleted and the mark false.
InvoiceHandOver TInvoiceModifyForm::ReplaceInvoice(const std::array<int32_t, 3>& totals) {
  TQvlTable& head = HeadTable();
  TQvlTable& items = *(DataModule2().*Direction().Items);
  const char* partnerField = Direction().PartnerField;
  head.Refresh();
  items.Refresh();
  // The old key, not the inputs: after a change of number from 12 to 13, the row to replace is
  // still stored under 12.
  const std::string partner = FLoaded.first.toStdString();
  const std::string keys = std::string(partnerField) + ";SZLASZ";
  const bool found = head.Locate(
      keys, Variant::FromArray({Variant(partner), Variant(FLoaded.second.toStdString())}), {});
  if (!found) MessageDlg(QStringLiteral("Nem találhatók a számla adatai !!!"), Attention, mbOK);
  // Read before the transaction deletes the head, so that the new head can carry the same mark.
  // The && keeps FELD from being read off some other row when nothing was found.
  const bool recorded = found && head.FieldByName("FELD")->AsBoolean();
  InvoiceHandOver posted;
  RunInTransaction(
      *head.Database(),
      [&] {
        if (found) {
          items.Refresh();
          for (items.First(); !items.Eof();) {
            // The items are linked by number, so another partner's may be among them. With items
            // of partners A, B, A, the first is deleted, B comes under the cursor and is stepped
            // over, and the last is deleted: B's item stays.
            if (items.FieldByName(partnerField)->AsString() == partner)
              items.Delete();
            else
              items.Next();
          }
          // Deleted after its items, because the item set follows the current head row.
          head.Delete();
        }
        // In the same transaction as the deletes, so the old invoice does not vanish unless the
        // new one is written.
        posted = AppendInvoice(totals, recorded);
      },
      [&] {
        head.Refresh();
        items.Refresh();
      });
  return posted;
}

// Looking another invoice up re-reads the head table, which ends the loaded row's edit mode;
// the row is taken back into edit mode so that it stays locked while the form shows it.
void TInvoiceModifyForm::HoldLoaded() {
  TQvlTable& head = HeadTable();
  // Still in edit mode means that the row was not given up, so the cursor is left alone.
  if (head.State() == dsEdit) return;
  const std::string keys = std::string(Direction().PartnerField) + ";SZLASZ";
  if (head.Locate(keys,
                  Variant::FromArray({Variant(FLoaded.first.toStdString()),
                                      Variant(FLoaded.second.toStdString())}),
                  {}))
    head.Edit();
}

// True when the look-up worked and found no claim under the number. A failed look-up counts as
// false, so Store then offers no claim rather than risk a second one.
bool TInvoiceModifyForm::NoClaimOf(const QString& number) {
  TQvlTable& claims = *(DataModule2().*Direction().Claims);
  claims.Refresh();
  // The claims' sort order stays: the number's index serves this look-up only.
  TIndexScope keep(claims);
  bool failed = false;
  const bool found =
      GuardedFindKey(claims, "SZLASZ", number, Direction().ClaimSearchTitle, &failed);
  return !found && !failed;
}

void TInvoiceModifyForm::Store() {
  std::array<int32_t, 3> totals{};
  // The loaded key goes along so that the check knows which stored invoice is being edited. The
  // check may move the head table, hence HoldLoaded on a refusal.
  if (!HeadValid(totals, FLoaded)) {
    HoldLoaded();
    return;
  }
  if (!TotalsAccepted(totals)) return;
  const InvoiceHandOver invoice = ReplaceInvoice(totals);
  // The invoice is now stored under the key in the inputs, so FLoaded follows it; this must come
  // before ClearInputs empties them.
  FLoaded = {PartnerText(), Role<QLineEdit>(R::Number).text()};

  // The conditions run from left to right: the claims are searched just for an invoice due after
  // today, and the question appears if no claim is found. An invoice that already has a claim is
  // not offered another.
  if (DueAfterToday() && NoClaimOf(invoice.Number) &&
      MessageDlg(HandOverQuestion(), Attention, mbYesNo) == mrYes)
    HandOver(invoice);

  HeadTable().Refresh();
  ShowInvoiceCount();
  ClearInputs();
  Role<QLabel>(R::ItemNumber).setText(QStringLiteral("0"));
  Role<QLabel>(R::ItemCount).setText(QStringLiteral("0"));
  ShowZeroTotals();
  MessageDlg(QStringLiteral("A számla adatainak módosítása megtörtént !!!"), ModifyTitle, mbOK);
  Close();
}
