// TInvoiceEditForm: the base of the forms that enter or change an incoming or outgoing
// invoice with its items. The items are staged under this showing's key (TDetailStaging)
// in the direction's staging table; the head inputs are unbound.
//
// Two parameter sets make a member:
// - the direction (TInvoiceDirection): the head, item and staging tables, the partner field
//   (SZALL or VEVO), the partner group's caption and label, the partner lookup's error
//   title, the item staging guard's text, the claim register and its hand-over form;
// - the mode (TInvoiceMode): the caption, the title of its messages, the payment modes
//   offered, and the control each role is played by. Entry and modification forms name
//   their controls differently (the invoice number is Edit8 in one and Edit7 in the other),
//   so the base reaches every control through its role.
//
// The base carries what entry and modification share: the partner lookup (entering or
// leaving the partner combo fills the tax number, bank account and address from Partner),
// the line completion on leaving the description or an amount (CompleteLine; only the
// fields the rules produce are written), staging an item ("Tárolás": Insert, or Edit of the
// item loaded for change), discarding the item inputs, changing and deleting a staged item
// from the grid's pop-up menu (deleting renumbers the rest 1 ... n in staging order), the
// running totals, and the close (the staging released, Partner's filter text and flag as
// they were when the form was shown, under the hourglass). Every amount is converted before
// a staged row is inserted or edited, so that a refused value leaves no pending row.
#pragma once

#include "ClaimHandOver.h"
#include "UiForms.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class TDataModule2;
class TDataSource;
struct TColumn;
class TDetailStaging;
class TFilterGuard;
class TQvlTable;

// The part each control plays on an invoice form.
enum class TInvoiceRole {
  // Partner (read-only but for the combo).
  Partner,
  TaxNumber,
  BankAccount,
  PostCode,
  Settlement,
  Street,
  HouseNumber,
  // Head.
  Number,
  InvoiceDate,
  PerformanceDate,
  DueDate,
  PaymentMode,
  OrderNumber,
  DeliveryNote,
  TraderId,
  // Item inputs.
  ArticleNumber,
  Description,
  Quantity,
  UnitPrice,
  Net,
  Rate,
  Vat,
  Gross,
  Remark,
  // Totals (editable).
  NetTotal,
  VatTotal,
  GrossTotal,
  // Labels, groups and buttons.
  InvoiceCount, // the head table's record count
  ItemNumber,   // the number of the item being entered or changed
  ItemCount,    // the number of staged items
  PartnerGroup,
  PartnerLabel,
  Grid,
  StageItem,
  DiscardItem,
  PartnerEntry,
  PartnerFilter,
  Close,
  Count_
};

struct TInvoiceDirection {
  using TTable = TQvlTable* TDataModule2::*;
  TTable Head, Items, Staging;
  TDataSource* TDataModule2::*HeadSource;
  TDataSource* TDataModule2::*ItemsSource;
  TDataSource* TDataModule2::*StagingSource;
  const char* PartnerField;   // SZALL or VEVO
  QString PartnerGroup;       // " Szállító adatok "
  QString PartnerLabel;       // "Szállító"
  QString LookupErrorTitle;   // "Szállító keresés:"
  QString StagingGuard;       // the item staging's message for a missing head input
  TTable Claims;              // the payables or receivables
  std::string_view ClaimForm; // the claim entry form an invoice is handed over to
  QString ClaimsName;         // "szállítókkal szembeni tartozások", as the messages name them
  QString ClaimSearchTitle;   // "Tartozás keresés:", of an error looking a claim up
};

// The columns of an invoice's item grid, in their order.
std::vector<TColumn> InvoiceItemColumns();

// Incoming invoices from suppliers (In_Szamla) and outgoing ones to customers (Out_Szamla).
const TInvoiceDirection& IncomingInvoices();
const TInvoiceDirection& OutgoingInvoices();

struct TInvoiceMode {
  QString Caption;
  QString Title; // of the staging and deletion messages
  QStringList PaymentModes;
  // The object name of the control of each role.
  std::vector<std::pair<TInvoiceRole, const char*>> Controls;
};

class TInvoiceEditForm : public TOrmForm {
  Q_OBJECT

public:
  TInvoiceEditForm(QWidget* content, const TInvoiceDirection& direction, TInvoiceMode mode);
  ~TInvoiceEditForm() override;

  const TInvoiceDirection& Direction() const { return FDirection; }
  const TDetailStaging& Staging() const { return *FStaging; }
  bool ItemChange() const { return FItemChange; }
  QMenu* Popup() const { return FPopup; }

  // The handlers, as the controls run them.
  virtual void LookupPartner();
  void CompleteItemLine();
  void StageItem();
  void DiscardItem();
  void PopupMenu1Popup();
  void ChangeItem();
  void DeleteItem();

protected:
  template <typename T> T& Role(TInvoiceRole role) const;
  QWidget& Role(TInvoiceRole role) const { return Role<QWidget>(role); }
  TQvlTable& HeadTable() const;
  TQvlTable& StagingTable() const;
  TDetailStaging& KeyStaging() { return *FStaging; }

  // Showing: a key registered and Partner's filter saved. Closing: their undoing.
  void FormShow() override;
  void FormClose() override;

  // Empties the partner combo, the partner and head inputs and the item inputs.
  void ClearInputs();
  void ClearItemInputs();
  // The item number (staged count + 1) and the staged count.
  void ShowItemCounts();
  // The sums of the staged items' net, VAT and gross amounts into the totals.
  void ShowTotals();
  void ShowZeroTotals();
  void ShowInvoiceCount();
  void LeaveItemChange();
  // Whether the role's edit, combo or lookup text is empty once trimmed.
  bool Blank(TInvoiceRole role) const;
  // The partner combo's displayed text.
  QString PartnerText() const;
  // The number of stored heads of the direction with this partner and number (the head
  // table's index set to SZLASZ and left so; the cursor moves).
  int StoredInvoices(const QString& partner, const QString& number) const;
  // Whether the head inputs pass the checks that come before any writing (a message titled
  // as the mode's shown for the first that fails); the totals as whole numbers in totals.
  // A partner and number other stored invoices have is refused, unless they are own's (the
  // invoice being changed).
  bool HeadValid(std::array<int32_t, 3>& totals,
                 const std::optional<std::pair<QString, QString>>& own = std::nullopt);
  // Whether the staged items' sums match totals, or the user stores anyway.
  bool TotalsAccepted(const std::array<int32_t, 3>& totals);
  // Appends a head from the inputs (FELD := recorded) and an item for each staged row; the
  // caller holds the transaction. Answers the head as posted.
  InvoiceHandOver AppendInvoice(const std::array<int32_t, 3>& totals, bool recorded);
  // The partner combo, the partner and head inputs from the head's current row.
  void LoadHeadInputs();
  // Stages the item table's rows (the items of the current head) whose partner field is
  // partner; the items are linked to their head by number alone.
  void StageStoredItems(const QString& partner);
  // Whether a due date is typed and lies after today.
  bool DueAfterToday() const;
  // "A fizetési határidő nagyobb, mint a mai nap ! ..." of the direction.
  QString HandOverQuestion() const;
  // Fills the direction's claim entry form with invoice and shows it modally; the
  // failures there are that form's own, reported by the program-wide handler.
  void HandOver(const InvoiceHandOver& invoice);

private:
  static constexpr size_t RoleCount = static_cast<size_t>(TInvoiceRole::Count_);
  std::optional<int64_t> Amount(TInvoiceRole role) const;
  void RenumberItems();

  const TInvoiceDirection& FDirection;
  TInvoiceMode FMode;
  std::array<QWidget*, RoleCount> FControls{};
  std::unique_ptr<TDetailStaging> FStaging;
  std::unique_ptr<TFilterGuard> FPartnerFilter;
  QMenu* FPopup;
  QAction *FChange, *FDelete;
  bool FItemChange = false;
};
