/*
 * Takes in a new invoice: its items are staged one by one under a key, and Store writes head and
 * items together. The form supplies its widgets and a table of roles, and TInvoiceEditForm works
 * on them by role. Store runs in a fixed order: check the head, compare the totals, write, offer
 * the claim, then restart the staging and empty the form. FormShow and Reset end in the same empty
 * state through ShowEmpty.
 */
#include "InvoiceEntryForm.h"

#include "ui_InvoiceEntry.h"

#include "AppDates.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "DetailStaging.h"
#include "EntryInputs.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <charconv>
#include <optional>

namespace {

using R = TInvoiceRole;

const QString EntryTitle = QStringLiteral("Számla adatok felvétele:");

// The Ui object is a temporary that builds the widgets and is then dropped. The widgets belong to
// the content, and are reached later by object name.
QWidget* EntryContent() {
  auto* content = new QWidget;
  Ui::TInvoiceEntryUi().setupUi(content);
  return content;
}

// The role table ties the shared logic to this form's widget names. The same name can mean
// something else in the modify form: Edit1 is the net total here but the tax number there, so
// shared code must go by role and not by name.
TInvoiceMode EntryMode() {
  using R = TInvoiceRole;
  return {QStringLiteral(" Számla adatok felvétele:"),
          EntryTitle,
          {QStringLiteral("Készpénz"), QStringLiteral("Átutalás"),
           QStringLiteral("Átutalás -   8 nap"), QStringLiteral("Átutalás - 15 nap"),
           QStringLiteral("Átutalás - 30 nap"), QStringLiteral("Átutalás - 60 nap"),
           QStringLiteral("Átutalás - 90 nap"), QStringLiteral("Átutalás - 180 nap"),
           QStringLiteral("Postai utánvétel")},
          {{R::Partner, "DBLookupComboBox1"},
           {R::TaxNumber, "Edit2"},
           {R::BankAccount, "Edit3"},
           {R::PostCode, "Edit4"},
           {R::Settlement, "Edit5"},
           {R::Street, "Edit6"},
           {R::HouseNumber, "Edit7"},
           {R::Number, "Edit8"},
           {R::InvoiceDate, "MaskEdit1"},
           {R::PerformanceDate, "MaskEdit2"},
           {R::DueDate, "MaskEdit3"},
           {R::PaymentMode, "ComboBox1"},
           {R::OrderNumber, "Edit11"},
           {R::DeliveryNote, "Edit12"},
           {R::TraderId, "Edit13"},
           {R::ArticleNumber, "Edit14"},
           {R::Description, "Edit15"},
           {R::Quantity, "MaskEdit4"},
           {R::UnitPrice, "MaskEdit5"},
           {R::Net, "MaskEdit6"},
           {R::Rate, "MaskEdit7"},
           {R::Vat, "MaskEdit8"},
           {R::Gross, "MaskEdit9"},
           {R::Remark, "Edit22"},
           {R::NetTotal, "Edit1"},
           {R::VatTotal, "Edit9"},
           {R::GrossTotal, "Edit10"},
           {R::InvoiceCount, "Label34"},
           {R::ItemNumber, "Label26"},
           {R::ItemCount, "Label36"},
           {R::PartnerGroup, "GroupBox1"},
           {R::PartnerLabel, "Label1"},
           {R::Grid, "DBGrid1"},
           {R::StageItem, "BitBtn2"},
           {R::DiscardItem, "BitBtn4"},
           {R::PartnerEntry, "SpeedButton1"},
           {R::PartnerFilter, "SpeedButton2"},
           {R::Close, "BitBtn1"}}};
}

} // namespace

TInvoiceEntryForm::TInvoiceEntryForm(const TInvoiceDirection& direction)
    : TInvoiceEditForm(EntryContent(), direction, EntryMode()) {
  SetHint(&Role(TInvoiceRole::StageItem),
          QStringLiteral("Megadott számla tétel adatok tárolása !"));
  SetHint(&Role(TInvoiceRole::DiscardItem),
          QStringLiteral("Megadott számla tétel adatok elvetése !"));
  // These two buttons have no role and are found by name, so renaming them in the form file breaks
  // the connections below.
  auto* store = findChild<QAbstractButton*>("BitBtn5");
  auto* reset = findChild<QAbstractButton*>("BitBtn6");
  SetHint(store, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(reset, QStringLiteral("Megadott adatok elvetése !"));
  On(reset, &QAbstractButton::clicked, [this] { Reset(); });
  On(store, &QAbstractButton::clicked, [this] { Store(); });
}

// Shows the item counts of the staging as it is at that moment; a caller that wants zero must
// restart the staging first, as Reset and Store do.
void TInvoiceEntryForm::ShowEmpty() {
  ClearInputs();
  ShowItemCounts();
  ShowZeroTotals();
  LeaveItemChange();
}

void TInvoiceEntryForm::FormShow() {
  TInvoiceEditForm::FormShow();
  // Read again before counting, so that the count includes invoices stored since the last showing.
  HeadTable().Refresh();
  ShowInvoiceCount();
  ShowEmpty();
}

// Any answer but Yes leaves inputs and staged items as they are.
void TInvoiceEntryForm::Reset() {
  if (MessageDlg(QStringLiteral("A számla eddig tárolt minden adata elfog veszni (a rögzített "
                                "tételek is). Biztosan folytatja ?"),
                 QStringLiteral("Adatok elvetése:"), mbYesNo) != mrYes)
    return;
  KeyStaging().Restart();
  ShowEmpty();
  ShowInvoiceCount();
}

// A refusal anywhere (a No to a retry question, a failed post) rolls the whole invoice
// back, so no head stays without all its items. The invoice tables have a connection of
// their own; the transaction is that connection's.
InvoiceHandOver TInvoiceEntryForm::WriteInvoice(const std::array<int32_t, 3>& totals) {
  TQvlTable& head = HeadTable();
  TQvlTable& items = *(DataModule2().*Direction().Items);
  // Filled inside the transaction and returned after it, because Store needs the posted head for
  // the claim once the inputs have served.
  InvoiceHandOver posted;
  // AppendInvoice gets false since a new invoice has no claim mark to carry over; the modify form
  // passes the FELD value of the head it replaces. The second function re-reads both tables, so
  // that they show what the database holds.
  RunInTransaction(
      *head.Database(), [&] { posted = AppendInvoice(totals, false); },
      [&] {
        head.Refresh();
        items.Refresh();
      });
  return posted;
}

void TInvoiceEntryForm::Store() {
  std::array<int32_t, 3> totals{};
  // The order matters: HeadValid receives the totals by reference, and TotalsAccepted then works
  // with them. A refusal by either returns with the inputs and staged items untouched.
  if (!HeadValid(totals) || !TotalsAccepted(totals)) return;
  const InvoiceHandOver invoice = WriteInvoice(totals);

  // Asked after the invoice's transaction has ended, so a No leaves the invoice stored without a
  // claim. The inputs are still filled at this point; ShowEmpty clears them below.
  if (DueAfterToday() && MessageDlg(HandOverQuestion(), Attention, mbYesNo) == mrYes)
    HandOver(invoice);

  // Reached once WriteInvoice has returned, so an exception from it leaves the staged items in
  // place. The restart comes before ShowEmpty, which displays the item counts.
  KeyStaging().Restart();
  HeadTable().Refresh();
  ShowInvoiceCount();
  ShowEmpty();
  MessageDlg(QStringLiteral("Számla adatok tárolása megtörtént !!!"), QStringLiteral("Eljárás:"),
             mbOK);
}
