/*
 * Shared core of the invoice windows, incoming and outgoing. A direction supplies tables, field
 * names and texts; a mode maps roles to the widgets of one window. Showing the form registers a
 * staging key. Item lines are completed, checked and posted to the staging table under that key,
 * and the totals are recomputed from the staged rows. A store needs HeadValid first, because it
 * fills the totals that TotalsAccepted compares with the rows and AppendInvoice writes; HandOver
 * then passes the posted invoice to the claim form. Closing releases the key and restores the
 * partner filter.
 */
#include "InvoiceEditForm.h"

#include "AppDates.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "DetailStaging.h"
#include "EntryInputs.h"
#include "LineCompletion.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RegisterEntryForm.h"
#include "SysConvert.h"
#include "SysExceptions.h"
#include "TableActions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"
#include "ViewGuards.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace {

using R = TInvoiceRole;

// The item's amounts in the order of the line and of the staged fields.
constexpr std::array<std::pair<R, const char*>, 6> AmountFields = {{{R::Quantity, "MENNY"},
                                                                    {R::UnitPrice, "EGYSAR"},
                                                                    {R::Net, "NETTAR"},
                                                                    {R::Rate, "AFASZ"},
                                                                    {R::Vat, "AFA"},
                                                                    {R::Gross, "BRAR"}}};

// One list serves two uses: the constructor gives these inputs their Enter handling and
// ClearItemInputs empties them.
constexpr R ItemInputs[] = {R::ArticleNumber, R::Description, R::Quantity, R::UnitPrice, R::Net,
                            R::Rate,          R::Vat,         R::Gross,    R::Remark};

// The three totals are not listed here: the constructor wires them separately, and ClearInputs
// leaves them as they are.
constexpr R HeadInputs[] = {R::Partner,     R::TaxNumber,       R::BankAccount, R::PostCode,
                            R::Settlement,  R::Street,          R::HouseNumber, R::Number,
                            R::InvoiceDate, R::PerformanceDate, R::DueDate,     R::PaymentMode,
                            R::OrderNumber, R::DeliveryNote,    R::TraderId};

// The partner fields shown in the read-only partner inputs.
constexpr std::pair<R, const char*> PartnerFields[] = {
    {R::TaxNumber, "ADOSZ"},  {R::BankAccount, "BSZLA"}, {R::PostCode, "IRSZAM"},
    {R::Settlement, "TELEP"}, {R::Street, "UTCA"},       {R::HouseNumber, "HAZSZ"}};

const QString MissingItemData =
    QStringLiteral("Nincsenek megadva a számla tétel szükséges adatai !!!");

// The item fields copied from a staged row into the stored item, in their order.
constexpr const char* ItemTexts[] = {"CIKKSZ", "MEGNEV", "MEGJ"};
// TETSZ, the item number, travels with the amounts, so stored items keep the numbering they had in
// staging, and the other way round.
constexpr const char* ItemNumbers[] = {"TETSZ", "MENNY", "EGYSAR", "NETTAR",
                                       "AFASZ", "AFA",   "BRAR"};

// The head's text fields and the inputs they are loaded from and written to, in order.
constexpr std::pair<const char*, R> HeadTexts[] = {
    {"ADOSZ", R::TaxNumber},      {"BANKSZLA", R::BankAccount},  {"IRSZ", R::PostCode},
    {"TELEP", R::Settlement},     {"UTCA", R::Street},           {"HAZSZ", R::HouseNumber},
    {"SZLASZ", R::Number},        {"SZLAKELET", R::InvoiceDate}, {"TKELET", R::PerformanceDate},
    {"FIZHI", R::DueDate},        {"FIZMOD", R::PaymentMode},    {"RENDSZAM", R::OrderNumber},
    {"SZLEVSZ", R::DeliveryNote}, {"KERESKAZ", R::TraderId}};

// The totals, the staged fields they are compared with, the head fields they are written
// to and the message of a total that is no whole number.
struct TTotal {
  R Role;
  const char* ItemField;
  const char* HeadField;
  const char* Message;
};
// Position i here is position i in the totals array that HeadValid fills and that TotalsAccepted
// and AppendInvoice read.
constexpr TTotal Totals[] = {{R::NetTotal, "NETTAR", "SUMNETT", "Hibás a nettó végösszeg adat !!!"},
                             {R::VatTotal, "AFA", "SUMAFA", "Hibás az ÁFA végösszeg adat !!!"},
                             {R::GrossTotal, "BRAR", "SUMBR", "Hibás a bruttó végösszeg adat !!!"}};

// A total as typed: digits alone, at least one, within the whole-number field's range.
std::optional<int32_t> TotalValue(const QString& text) {
  // IsDigitText lets the empty text pass, hence the separate test.
  if (text.isEmpty() || !IsDigitText(text)) return std::nullopt;
  const QByteArray digits = text.toLatin1();
  int32_t value = 0;
  // A value out of range is reported and not wrapped: 2147483647 is accepted, 2147483648 is
  // refused.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A date mask's text as stored: empty when nothing is typed.
QString StoredDate(const TMaskEdit& mask) {
  return MaskIsEmpty(mask) ? QString() : mask.Text();
}

// The date a filled "yyyy.mm.dd" mask names; invalid when it is no calendar date.
QDate MaskDate(const TMaskEdit& mask) {
  // 2015.02.30 has the right characters for IsDateCharacters but comes back invalid here.
  return QDate::fromString(mask.Text(), QStringLiteral("yyyy.MM.dd"));
}

QString NumberText(int64_t value) {
  return QString::fromStdString(IntToStr(value));
}

// Gathers the differences between the two directions in one place. The tables and sources are
// pointers to members of the data module, not to objects: they are resolved against DataModule2()
// where they are used. A new difference belongs here as a field, so that the form's methods need
// no test of the direction.
TInvoiceDirection Direction(bool incoming) {
  TInvoiceDirection d;
  d.Head = incoming ? &TDataModule2::tbl_In_Szamla : &TDataModule2::tbl_Out_Szamla;
  d.HeadSource = incoming ? &TDataModule2::dsr_In_Szamla : &TDataModule2::dsr_Out_Szamla;
  d.ItemsSource = incoming ? &TDataModule2::dsr_In_Szamla_Tet : &TDataModule2::dsr_Out_Szamla_Tet;
  d.Items = incoming ? &TDataModule2::tbl_In_Szamla_Tet : &TDataModule2::tbl_Out_Szamla_Tet;
  d.Staging =
      incoming ? &TDataModule2::tbl_In_Szamla_Tet_Tmp : &TDataModule2::tbl_Out_Szamla_Tet_Tmp;
  d.StagingSource =
      incoming ? &TDataModule2::dsr_In_Szamla_Tet_Tmp : &TDataModule2::dsr_Out_Szamla_Tet_Tmp;
  d.PartnerField = incoming ? "SZALL" : "VEVO";
  d.PartnerGroup = incoming ? QStringLiteral(" Szállító adatok ") : QStringLiteral(" Vevő adatok ");
  d.PartnerLabel = incoming ? QStringLiteral("Szállító") : QStringLiteral("Vevő");
  d.LookupErrorTitle =
      incoming ? QStringLiteral("Szállító keresés:") : QStringLiteral("Vevő keresés:");
  d.StagingGuard =
      incoming
          ? QStringLiteral("A szállító, a számla szám és a fizetés módja kötelezően megadandó !!!")
          : QStringLiteral("A Vevő, a számla szám és a fizetés módja kötelezően megadandó !!!");
  d.Claims = incoming ? &TDataModule2::tbl_Szall_sz_t : &TDataModule2::tbl_Vev_sz_k;
  d.ClaimForm = incoming ? "TForm14" : "TForm8";
  d.ClaimsName = incoming ? QStringLiteral("szállítókkal szembeni tartozások")
                          : QStringLiteral("vevőkkel szembeni követelések");
  d.ClaimSearchTitle =
      incoming ? QStringLiteral("Tartozás keresés:") : QStringLiteral("Követelés keresés:");
  return d;
}

} // namespace

std::vector<TColumn> InvoiceItemColumns() {
  return {
      {"TETSZ", QStringLiteral("Tétel szám"), 66, Qt::AlignCenter, Qt::AlignCenter},
      {"CIKKSZ", QStringLiteral("Cikkszám"), 70},
      {"MEGNEV", QStringLiteral("Megnevezés"), 134},
      {"MENNY", QStringLiteral("Mennyiség"), 64, Qt::AlignRight, Qt::AlignRight},
      {"EGYSAR", QStringLiteral("Egységár"), 70, Qt::AlignRight, Qt::AlignRight},
      {"NETTAR", QStringLiteral("Nettó ár"), 72, Qt::AlignRight, Qt::AlignRight},
      {"AFASZ", QStringLiteral("ÁFA %"), 44, Qt::AlignRight, Qt::AlignRight},
      {"AFA", QStringLiteral("ÁFA"), 64, Qt::AlignRight, Qt::AlignRight},
      {"BRAR", QStringLiteral("Bruttó ár"), 72, Qt::AlignRight, Qt::AlignRight},
      {"MEGJ", QStringLiteral("Megjegyzés"), 100},
  };
}

const TInvoiceDirection& IncomingInvoices() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const TInvoiceDirection direction = Direction(true);
  return direction;
}

const TInvoiceDirection& OutgoingInvoices() {
  static const TInvoiceDirection direction = Direction(false);
  return direction;
}

// Finds the widget that plays a role in FControls, which the constructor fills from the mode's
// list of names. An empty slot and a widget of another class both fail the cast and throw, so a
// mode that lacks a role shows up at the first use of that role, with the role's number in the
// message.
template <typename T> T& TInvoiceEditForm::Role(TInvoiceRole role) const {
  QWidget* control = FControls[static_cast<size_t>(role)];
  auto* typed = qobject_cast<T*>(control);
  if (!typed)
    throw std::logic_error("no control of the right kind plays invoice role " +
                           std::to_string(static_cast<int>(role)));
  return *typed;
}

TInvoiceEditForm::TInvoiceEditForm(QWidget* content, const TInvoiceDirection& direction,
                                   TInvoiceMode mode)
    : TOrmForm(mode.Caption), FDirection(direction), FMode(std::move(mode)) {
  // The content must become a child first, since findChild below searches among this form's
  // descendants.
  content->setParent(this);
  SetClientSize(content->width(), content->height());
  // This loop has to run before the first call of Role, including those further down in this
  // constructor. A name without a widget throws at once and does not leave a gap to be found
  // later.
  for (const auto& [role, name] : FMode.Controls) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(name));
    if (!control) throw std::logic_error(std::string("the invoice form has no ") + name);
    FControls[static_cast<size_t>(role)] = control;
  }
  // Both tables are handed over as functions, so the staging object asks the data module for them
  // at each use and stores no table pointer.
  FStaging =
      std::make_unique<TDetailStaging>([this]() -> TQvlTable& { return StagingTable(); },
                                       []() -> TQvlTable& { return *DataModule2().tbl_AZ_tmp; });

  Role<QGroupBox>(R::PartnerGroup).setTitle(FDirection.PartnerGroup);
  Role<QLabel>(R::PartnerLabel).setText(FDirection.PartnerLabel);
  // An untouched date mask still holds its points and blanks, which is why emptiness is asked
  // through MaskIsEmpty in this code and not by comparing with an empty text.
  for (R date : {R::InvoiceDate, R::PerformanceDate, R::DueDate})
    Role<TMaskEdit>(date).SetEditMask(QStringLiteral("9999.99.99;1; "));
  Role<TMaskEdit>(R::Quantity).SetEditMask(QStringLiteral("999;1; "));
  Role<TMaskEdit>(R::Rate).SetEditMask(QStringLiteral("99;1; "));
  // Nine digits at most keep a typed amount at or below 999999999, which fits a 32-bit integer
  // field. Quantity takes three digits and the rate two.
  for (R amount : {R::UnitPrice, R::Net, R::Vat, R::Gross})
    Role<TMaskEdit>(amount).SetEditMask(QStringLiteral("999999999;1; "));
  auto& payment = Role<TComboBoxEx>(R::PaymentMode);
  payment.addItems(FMode.PaymentModes);
  payment.SetMaxLength(20);
  auto& partner = Role<TDBLookupComboBox>(R::Partner);
  // NEV is both the key and the shown field, so the partner is stored, compared and looked up by
  // name throughout this form.
  partner.SetListSource(DataModule2().dsr_Partner);
  partner.SetKeyField("NEV");
  partner.SetListField("NEV");

  auto& grid = Role<TDBGrid>(R::Grid);
  grid.SetDataSource(DataModule2().*FDirection.StagingSource);
  for (const TColumn& column : InvoiceItemColumns())
    grid.AddColumn(column);
  grid.SetReadOnly(true);

  FPopup = new QMenu(this);
  FPopup->setObjectName("PopupMenu1");
  FChange = FPopup->addAction(QStringLiteral("Módosítás"));
  FChange->setObjectName("Mdosts1");
  SetHint(FChange, QStringLiteral("Számla tétel módosítása !"));
  FDelete = FPopup->addAction(QStringLiteral("Törlés"));
  FDelete->setObjectName("rls1");
  SetHint(FDelete, QStringLiteral("Számla tétel törlése !"));
  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&grid, &QWidget::customContextMenuRequested, this,
          [this, &grid](const QPoint& at) { FPopup->popup(grid.mapToGlobal(at)); });
  // The menu is built once; what can be chosen in it is decided anew each time it opens.
  On(FPopup, &QMenu::aboutToShow, [this] { PopupMenu1Popup(); });
  On(FChange, &QAction::triggered, [this] { ChangeItem(); });
  On(FDelete, &QAction::triggered, [this] { DeleteItem(); });

  auto& filterButton = Role<QToolButton>(R::PartnerFilter);
  filterButton.setIcon(StandardIcon(QStyle::SP_FileDialogContentsView));
  SetHint(&Role(R::PartnerEntry),
          QStringLiteral("Partner adatok felvétele|Partner adatok felvétele !"));
  SetHint(&filterButton, QStringLiteral("Partner adatok szűrése|Partner adatok szűrése !"));
  SetHint(&Role(R::Close), QStringLiteral("Befejezés !"));

  for (R role : HeadInputs)
    EnterToNextControl(&Role(role));
  for (R role : ItemInputs)
    EnterToNextControl(&Role(role));
  for (R role : {R::NetTotal, R::VatTotal, R::GrossTotal})
    EnterToNextControl(&Role(role));

  OnEnter(&partner, [this] { LookupPartner(); });
  OnExit(&partner, [this] { LookupPartner(); });
  for (R role : {R::Description, R::Quantity, R::UnitPrice, R::Net, R::Rate, R::Vat, R::Gross})
    OnExit(&Role(role), [this] { CompleteItemLine(); });
  On(&Role<QAbstractButton>(R::StageItem), &QAbstractButton::clicked, [this] { StageItem(); });
  On(&Role<QAbstractButton>(R::DiscardItem), &QAbstractButton::clicked, [this] { DiscardItem(); });
  On(&Role<QAbstractButton>(R::Close), &QAbstractButton::clicked, [this] { Close(); });
  On(&Role<QAbstractButton>(R::PartnerEntry), &QAbstractButton::clicked,
     [] { Forms::ShowModal("TForm19"); });
  On(&filterButton, &QAbstractButton::clicked, [] { Forms::ShowModal("TForm3"); });
}

TInvoiceEditForm::~TInvoiceEditForm() = default;

TQvlTable& TInvoiceEditForm::HeadTable() const {
  return *(DataModule2().*FDirection.Head);
}

TQvlTable& TInvoiceEditForm::StagingTable() const {
  return *(DataModule2().*FDirection.Staging);
}

void TInvoiceEditForm::FormShow() {
  // The key comes first: it switches on the staging filter that the counts and walks of this form
  // depend on.
  FStaging->Register();
  // The partner table is shared with other windows, so its filter at opening is remembered here
  // and put back by FormClose.
  FPartnerFilter = std::make_unique<TFilterGuard>(*DataModule2().tbl_Partner);
}

void TInvoiceEditForm::FormClose() {
  HourglassCursor hourglass;
  FStaging->Release();
  // The guard is missing when Register threw in FormShow. Resetting it after the restore keeps a
  // second close from restoring again.
  if (FPartnerFilter) {
    FPartnerFilter->Restore();
    FPartnerFilter.reset();
  }
}

// Reads the text in the way the kind of control needs; blanks alone count as nothing. A control
// that is neither a lookup nor a combo box must be a QLineEdit, otherwise Role throws.
bool TInvoiceEditForm::Blank(TInvoiceRole role) const {
  QWidget& control = Role(role);
  QString text;
  if (auto* lookup = qobject_cast<TDBLookupComboBox*>(&control))
    text = lookup->Text();
  else if (auto* combo = qobject_cast<QComboBox*>(&control))
    text = combo->currentText();
  else
    text = Role<QLineEdit>(role).text();
  return text.trimmed().isEmpty();
}

// The amount typed into an item mask, or none when nothing is typed; a text that is no
// whole number raises the conversion error.
std::optional<int64_t> TInvoiceEditForm::Amount(TInvoiceRole role) const {
  const QString text = MaskTrim(Role<TMaskEdit>(role));
  if (text.isEmpty()) return std::nullopt;
  return StrToInt(text.toStdString());
}

QString TInvoiceEditForm::PartnerText() const {
  return Role<TDBLookupComboBox>(R::Partner).Text();
}

// Counts the stored invoices with this partner and this number. In the SZLASZ index equal numbers
// stand together, so the search jumps to the first one and walks until the number changes,
// comparing the partner on the way. With number 12 stored for partners A, B and A, the result for
// A is 2.
int TInvoiceEditForm::StoredInvoices(const QString& partner, const QString& number) const {
  TQvlTable& head = HeadTable();
  // Brings in invoices that other users have stored since the table was last read; without it a
  // duplicate of theirs could be missed.
  head.Refresh();
  // The user's sort order of the register stays: the grids and lists show it.
  TIndexScope keep(head);
  head.SetIndexName("SZLASZ");
  const std::string numberText = number.toStdString();
  const std::string partnerText = partner.toStdString();
  int count = 0;
  if (!head.FindKey({Variant(numberText)})) return 0;
  for (; !head.Eof() && head.FieldByName("SZLASZ")->AsString() == numberText; head.Next())
    if (head.FieldByName(FDirection.PartnerField)->AsString() == partnerText) ++count;
  return count;
}

// Checks the head inputs in order: mandatory fields, dates, totals, duplicate. The first failure
// shows its message and ends the check. The totals array is filled along the way, so a refusal can
// leave it partly filled; use it only after a true result. Nothing is written to a table here. The
// parameter own carries the partner and number of the invoice being changed, and is empty when
// there is none.
bool TInvoiceEditForm::HeadValid(std::array<int32_t, 3>& totals,
                                 const std::optional<std::pair<QString, QString>>& own) {
  auto refuse = [this](const QString& message) {
    MessageDlg(message, FMode.Title, mbOK);
    return false;
  };
  if (Blank(R::Partner) || Blank(R::Number) || Blank(R::PaymentMode))
    return refuse(QStringLiteral("Nincsenek megadva a számla szükséges adatai !!!"));
  const std::pair<R, const char*> dates[] = {{R::InvoiceDate, "Hibás a számla kelte !!!"},
                                             {R::PerformanceDate, "Hibás a teljesítés kelte !!!"},
                                             {R::DueDate, "Hibás a fizetési határidő !!!"}};
  for (const auto& [role, message] : dates) {
    const auto& mask = Role<TMaskEdit>(role);
    // Dates are optional: an untouched mask passes and is later stored as an empty text by
    // StoredDate.
    if (MaskIsEmpty(mask)) continue;
    // The due date is read as a calendar date after the store, so it is tested as one
    // here, before anything is written.
    if (!IsDateCharacters(mask.Text()) || (role == R::DueDate && !MaskDate(mask).isValid()))
      return refuse(QString::fromUtf8(message));
  }
  for (size_t i = 0; i < std::size(Totals); ++i) {
    const std::optional<int32_t> value = TotalValue(Role<QLineEdit>(Totals[i].Role).text());
    if (!value) return refuse(QString::fromUtf8(Totals[i].Message));
    totals[i] = *value;
  }
  // The modification and deletion forms tell invoices apart by partner and number.
  const std::pair<QString, QString> identity{PartnerText(), Role<QLineEdit>(R::Number).text()};
  // An unchanged identity skips the search, because the invoice would find itself. An empty own
  // differs from every pair, so a new invoice is searched for in any case.
  if (identity != own && StoredInvoices(identity.first, identity.second) > 0)
    return refuse(QStringLiteral("Már szerepel ilyen számla szám ennél a partnernél !!!"));
  return true;
}

// Compares the typed totals with the sums of the staged rows and asks the user when they differ; a
// yes still lets the store go on. Without staged rows there is nothing to compare and the answer
// is true. Items of 100/27/127 and 200/54/254 match typed totals of 300, 81 and 381, while a gross
// of 380 brings up the question.
bool TInvoiceEditForm::TotalsAccepted(const std::array<int32_t, 3>& totals) {
  if (KeyStaging().Count() == 0) return true;
  // The sums are 64-bit because several 32-bit amounts together can exceed the range of one.
  std::array<int64_t, 3> sums{};
  TQvlTable& staging = StagingTable();
  for (staging.First(); !staging.Eof(); staging.Next())
    for (size_t i = 0; i < sums.size(); ++i)
      sums[i] += staging.FieldByName(Totals[i].ItemField)->AsInteger();
  bool same = true;
  for (size_t i = 0; i < sums.size(); ++i)
    same = same && sums[i] == totals[i];
  return same || MessageDlg(QStringLiteral("A számla végösszege nem egyezik meg a tételek alapján "
                                           "számolt végösszeggel !  Biztosan tároljuk a számla "
                                           "adatait ?"),
                            Attention, mbYesNo) == mrYes;
}

// Writes the head row from the inputs, then one item row for each staged row. The totals must come
// from a successful HeadValid, since they are written without another check. Partner and number of
// the items come from the head inputs and not from the staged rows, so a partner or number altered
// after staging still reaches all items and ties them to their head.
InvoiceHandOver TInvoiceEditForm::AppendInvoice(const std::array<int32_t, 3>& totals,
                                                bool recorded) {
  TQvlTable& head = HeadTable();
  TQvlTable& items = *(DataModule2().*Direction().Items);
  TQvlTable& staging = StagingTable();
  const char* partnerField = Direction().PartnerField;
  const std::string partner = PartnerText().toStdString();
  const std::string number = Role<QLineEdit>(R::Number).text().toStdString();
  head.Insert();
  PostRow(head, [&] {
    head.FieldByName(partnerField)->SetAsString(partner);
    for (const auto& [field, role] : HeadTexts) {
      QWidget& control = Role(role);
      QString text;
      // An untouched date mask must go through StoredDate, or its points and blanks would be
      // stored as if they were a date.
      if (auto* mask = qobject_cast<TMaskEdit*>(&control))
        text = StoredDate(*mask);
      else if (auto* combo = qobject_cast<QComboBox*>(&control))
        text = combo->currentText();
      else
        text = Role<QLineEdit>(role).text();
      head.FieldByName(field)->SetAsString(text.toStdString());
    }
    for (size_t i = 0; i < std::size(Totals); ++i)
      head.FieldByName(Totals[i].HeadField)->SetAsInteger(totals[i]);
    head.FieldByName("FELD")->SetAsBoolean(recorded);
  });
  // Taken from the head table directly after its post and before the item loop, then returned for
  // use with HandOver.
  InvoiceHandOver posted = InvoiceHandOverOf(head, partnerField);
  for (staging.First(); !staging.Eof(); staging.Next()) {
    items.Insert();
    PostRow(items, [&] {
      items.FieldByName(partnerField)->SetAsString(partner);
      items.FieldByName("SZLASZ")->SetAsString(number);
      for (const char* field : ItemNumbers)
        items.FieldByName(field)->SetAsInteger(staging.FieldByName(field)->AsInteger());
      for (const char* field : ItemTexts)
        items.FieldByName(field)->SetAsString(staging.FieldByName(field)->AsString());
    });
  }
  return posted;
}

// Counterpart of the head loop in AppendInvoice, driven by the same HeadTexts list, so a field
// added there is both written and loaded. It reads the current row of the head table, which the
// caller must have placed on the invoice. The totals are not loaded here.
void TInvoiceEditForm::LoadHeadInputs() {
  TQvlTable& head = HeadTable();
  auto text = [&](const char* field) {
    return QString::fromStdString(head.FieldByName(field)->AsString());
  };
  Role<TDBLookupComboBox>(R::Partner)
      .SetKeyValue(Variant(head.FieldByName(FDirection.PartnerField)->AsString()));
  for (const auto& [field, role] : HeadTexts) {
    QWidget& control = Role(role);
    if (auto* mask = qobject_cast<TMaskEdit*>(&control))
      mask->SetText(text(field));
    else if (auto* combo = qobject_cast<QComboBox*>(&control))
      combo->setEditText(text(field));
    else
      Role<QLineEdit>(role).setText(text(field));
  }
}

// Copies stored items into staging under this form's key, so that they can be changed like newly
// typed ones. It walks the rows the items table shows at that moment and compares the partner
// alone, not the invoice number; the table must therefore already be limited to the wanted number.
void TInvoiceEditForm::StageStoredItems(const QString& partner) {
  TQvlTable& items = *(DataModule2().*FDirection.Items);
  TQvlTable& staging = StagingTable();
  const char* partnerField = FDirection.PartnerField;
  const std::string partnerText = partner.toStdString();
  for (items.First(); !items.Eof(); items.Next()) {
    if (items.FieldByName(partnerField)->AsString() != partnerText) continue;
    staging.Insert();
    PostRow(staging, [&] {
      staging.FieldByName(partnerField)->SetAsString(partnerText);
      if (TField* number = staging.FindField("SZLASZ"))
        number->SetAsString(items.FieldByName("SZLASZ")->AsString());
      for (const char* field : ItemTexts)
        staging.FieldByName(field)->SetAsString(items.FieldByName(field)->AsString());
      for (const char* field : ItemNumbers)
        staging.FieldByName(field)->SetAsInteger(items.FieldByName(field)->AsInteger());
      // The staging filter selects by this field: a row posted with another key would be invisible
      // to the grid, the counts and the totals of this form.
      staging.FieldByName("AZ")->SetAsInteger(FStaging->Key());
    });
  }
  staging.First();
}

bool TInvoiceEditForm::DueAfterToday() const {
  const auto& due = Role<TMaskEdit>(R::DueDate);
  // Strictly later than today: a due date of today gives false, and so does an empty one. An
  // invalid QDate sorts before any valid one, so it gives false too.
  return !MaskIsEmpty(due) && MaskDate(due) > AppClock::Now().date();
}

QString TInvoiceEditForm::HandOverQuestion() const {
  return QStringLiteral("A fizetési határidő nagyobb, mint a mai nap !  Bejegyezzük a számla "
                        "adatait a ") +
         FDirection.ClaimsName + QStringLiteral(" közé ?");
}

// Fills the claim form first and shows it afterwards, so the user sees the invoice's data at once.
// Errors end here: an EAbort is dropped silently and others are displayed, so the caller carries
// on after the hand-over in either case. The form named by the direction must implement
// IClaimHandOver.
void TInvoiceEditForm::HandOver(const InvoiceHandOver& invoice) {
  try {
    auto* target = dynamic_cast<IClaimHandOver*>(&Forms::ById(FDirection.ClaimForm));
    if (!target) throw std::logic_error("the claim form takes no invoice");
    target->FillFromInvoice(invoice);
    Forms::ShowModal(FDirection.ClaimForm);
  } catch (const EAbort&) {
  } catch (...) {
    Application::HandleException(this, std::current_exception());
  }
}

void TInvoiceEditForm::ClearItemInputs() {
  for (R role : ItemInputs)
    TRegisterEntryForm::ClearInput(&Role(role));
}

void TInvoiceEditForm::ClearInputs() {
  for (R role : HeadInputs)
    TRegisterEntryForm::ClearInput(&Role(role));
  ClearItemInputs();
}

void TInvoiceEditForm::ShowItemCounts() {
  const int count = FStaging->Count();
  // With three items staged the labels show 4 as the next number and 3 as the count. This holds
  // because RenumberItems closes the gap after a deletion.
  Role<QLabel>(R::ItemNumber).setText(NumberText(count + 1));
  Role<QLabel>(R::ItemCount).setText(NumberText(count));
}

// Replaces the contents of the three total inputs, typed ones included, with the sums over the
// staged rows. The walk leaves the staging table behind its last row, so a caller that still needs
// the current row must be done with it before this call.
void TInvoiceEditForm::ShowTotals() {
  int64_t net = 0, vat = 0, gross = 0;
  TQvlTable& staging = StagingTable();
  for (staging.First(); !staging.Eof(); staging.Next()) {
    net += staging.FieldByName("NETTAR")->AsInteger();
    vat += staging.FieldByName("AFA")->AsInteger();
    gross += staging.FieldByName("BRAR")->AsInteger();
  }
  Role<QLineEdit>(R::NetTotal).setText(NumberText(net));
  Role<QLineEdit>(R::VatTotal).setText(NumberText(vat));
  Role<QLineEdit>(R::GrossTotal).setText(NumberText(gross));
}

void TInvoiceEditForm::ShowZeroTotals() {
  for (R role : {R::NetTotal, R::VatTotal, R::GrossTotal})
    Role<QLineEdit>(role).setText(QStringLiteral("0"));
}

void TInvoiceEditForm::ShowInvoiceCount() {
  Role<QLabel>(R::InvoiceCount).setText(ViewCountText(HeadTable()));
}

// Ends the state begun by ChangeItem: the next StageItem inserts again, and the grid lets the user
// move between rows.
void TInvoiceEditForm::LeaveItemChange() {
  FItemChange = false;
  auto& grid = Role<TDBGrid>(R::Grid);
  grid.setEnabled(true);
  grid.viewport()->update();
}

void TInvoiceEditForm::LookupPartner() {
  TQvlTable& partner = *DataModule2().tbl_Partner;
  // Refreshed first so that a partner just entered through the partner window can be found.
  partner.Refresh();
  // When the name is not found, the partner inputs keep what they showed before.
  if (!GuardedFindKey(partner, "NEV", Role<TDBLookupComboBox>(R::Partner).Text(),
                      FDirection.LookupErrorTitle))
    return;
  for (const auto& [role, field] : PartnerFields)
    Role<QLineEdit>(role).setText(QString::fromStdString(partner.FieldByName(field)->AsString()));
}

// Runs when an amount or the description is left: collects the amounts typed so far, lets
// CompleteLine work out the line and writes back what changed. An amount that is no whole number
// raises its conversion error before anything is written to the inputs.
void TInvoiceEditForm::CompleteItemLine() {
  LineValues given;
  // This list, the one of the results below and AmountFields must keep the same order, because one
  // index runs through all three.
  std::optional<int64_t>* values[] = {&given.Quantity, &given.UnitPrice, &given.Net,
                                      &given.Rate,     &given.Vat,       &given.Gross};
  for (size_t i = 0; i < AmountFields.size(); ++i)
    *values[i] = Amount(AmountFields[i].first);
  LineValues completed = CompleteLine(given);
  const std::optional<int64_t>* results[] = {&completed.Quantity, &completed.UnitPrice,
                                             &completed.Net,      &completed.Rate,
                                             &completed.Vat,      &completed.Gross};
  for (size_t i = 0; i < AmountFields.size(); ++i)
    if (*results[i] != *values[i])
      Role<TMaskEdit>(AmountFields[i].first)
          .SetText(*results[i] ? NumberText(**results[i]) : QString());
}

// Posts the item line to staging, either as a new row or over the row chosen by ChangeItem,
// depending on FItemChange. The head's partner, number and payment mode must be filled in first,
// and then the description and all six amounts; article number and remark may stay empty.
void TInvoiceEditForm::StageItem() {
  if (Blank(R::Partner) || Blank(R::Number) || Blank(R::PaymentMode)) {
    MessageDlg(FDirection.StagingGuard, FMode.Title, mbOK);
    return;
  }
  bool missing = Blank(R::Description);
  for (const auto& [role, field] : AmountFields)
    missing = missing || MaskTrim(Role<TMaskEdit>(role)).isEmpty();
  if (missing) {
    MessageDlg(MissingItemData, FMode.Title, mbOK);
    return;
  }
  // Converted before the table enters edit or insert mode, so a conversion error leaves staging
  // untouched.
  std::array<int32_t, AmountFields.size()> amounts;
  for (size_t i = 0; i < AmountFields.size(); ++i)
    amounts[i] = StrToInt(MaskTrim(Role<TMaskEdit>(AmountFields[i].first)).toStdString());

  TQvlTable& staging = StagingTable();
  const bool change = FItemChange;
  // Read before the insert, so that the new row does not count itself: with three rows staged, the
  // new item gets number 4.
  const int count = FStaging->Count();
  if (change)
    staging.Edit();
  else
    staging.Insert();
  auto text = [this](R role) { return Role<QLineEdit>(role).text().toStdString(); };
  PostRow(staging, [&] {
    // A changed item keeps its partner, invoice number and item number; just the typed fields are
    // replaced.
    if (!change) {
      staging.FieldByName(FDirection.PartnerField)
          ->SetAsString(Role<TDBLookupComboBox>(R::Partner).Text().toStdString());
      // The staging tables of the program database carry no invoice number; the store
      // takes it from the head input in any case.
      if (TField* number = staging.FindField("SZLASZ")) number->SetAsString(text(R::Number));
      staging.FieldByName("TETSZ")->SetAsInteger(count + 1);
    }
    staging.FieldByName("CIKKSZ")->SetAsString(text(R::ArticleNumber));
    staging.FieldByName("MEGNEV")->SetAsString(text(R::Description));
    for (size_t i = 0; i < AmountFields.size(); ++i)
      staging.FieldByName(AmountFields[i].second)->SetAsInteger(amounts[i]);
    staging.FieldByName("MEGJ")->SetAsString(text(R::Remark));
    staging.FieldByName("AZ")->SetAsInteger(FStaging->Key());
  });
  // Reached after a successful post. An exception before this point leaves the typed values in the
  // inputs and the change state switched on, so the user can try again.
  ShowItemCounts();
  ClearItemInputs();
  ShowTotals();
  if (change) LeaveItemChange();
}

// Writes nothing to staging, so an item under change keeps its staged values. ShowItemCounts puts
// the next free number back where ChangeItem had shown the number of the chosen item.
void TInvoiceEditForm::DiscardItem() {
  ClearItemInputs();
  ShowItemCounts();
  if (FItemChange) LeaveItemChange();
}

void TInvoiceEditForm::PopupMenu1Popup() {
  // Both entries act on the current staged row, so they are greyed out while there is none.
  const bool items = !ViewIsEmpty(StagingTable());
  FChange->setEnabled(items);
  FDelete->setEnabled(items);
}

// Loads the current staged row into the item inputs and marks it as being changed. From here until
// StageItem or DiscardItem the staging table must stay on this row, because StageItem edits the
// current one.
void TInvoiceEditForm::ChangeItem() {
  TQvlTable& staging = StagingTable();
  if (ViewIsEmpty(staging)) return;
  // Keeps the user from moving to another row, or opening the menu on one, while the change is
  // under way.
  Role(R::Grid).setEnabled(false);
  auto field = [&](const char* name) {
    return QString::fromStdString(staging.FieldByName(name)->AsString());
  };
  Role<QLineEdit>(R::ArticleNumber).setText(field("CIKKSZ"));
  Role<QLineEdit>(R::Description).setText(field("MEGNEV"));
  for (const auto& [role, name] : AmountFields)
    Role<TMaskEdit>(role).SetText(NumberText(staging.FieldByName(name)->AsInteger()));
  Role<QLineEdit>(R::Remark).setText(field("MEGJ"));
  Role<QLabel>(R::ItemNumber).setText(NumberText(staging.FieldByName("TETSZ")->AsInteger()));
  FItemChange = true;
}

void TInvoiceEditForm::DeleteItem() {
  TQvlTable& staging = StagingTable();
  // The row may have gone since the menu was enabled, so emptiness is tested again here.
  if (ViewIsEmpty(staging)) return;
  const QString item = NumberText(staging.FieldByName("TETSZ")->AsInteger());
  if (MessageDlg(QStringLiteral("Biztosan törli a kijelölt tételt (tétel szám: ") + item +
                     QStringLiteral(") ?"),
                 FMode.Title, mbYesNo) != mrYes)
    return;
  staging.Delete();
  // Closes the gap in the numbers. After deleting item 2 of five, the rest become 1 to 4 and the
  // next new item gets 5; without this step it would get 5 while an old item 5 still existed.
  RenumberItems();
  ShowTotals();
  ShowItemCounts();
}

// The engine fills a deleted row's place with the table's last row, so after a delete the
// rows no longer stand in the order they were staged. The items are read in their number
// order and written back over the rows one by one, numbered 1 ... n: the grid shows them
// in their staging order again.
void TInvoiceEditForm::RenumberItems() {
  TQvlTable& staging = StagingTable();
  TFields& fields = staging.Fields();
  TField* number = staging.FieldByName("TETSZ");
  std::vector<std::vector<Variant>> items;
  // Copies the rows completely before anything is written, since the second walk overwrites rows
  // whose contents belong further down. The staging filter limits both walks to this form's own
  // rows.
  for (staging.First(); !staging.Eof(); staging.Next()) {
    std::vector<Variant>& item = items.emplace_back();
    for (int i = 0; i < fields.Count(); ++i)
      item.push_back(fields[i]->AsVariant());
  }
  // The copies are plain value lists, so the item number is found in them by its field position.
  const int numberIndex = fields.IndexOf(number);
  std::stable_sort(items.begin(), items.end(), [numberIndex](const auto& a, const auto& b) {
    return a[numberIndex].AsInteger() < b[numberIndex].AsInteger();
  });
  int32_t next = 0;
  // Example: item 2 of five is deleted and the rows stand as 1, 5, 3, 4. Sorted they are 1, 3, 4,
  // 5. The first row stays, the second receives old item 3 as number 2, the third old item 4 as
  // number 3, and the last old item 5 as number 4.
  for (staging.First(); !staging.Eof(); staging.Next()) {
    // The index is taken before the increment and the number after it, so index 0 gets number 1.
    std::vector<Variant>& item = items[static_cast<size_t>(next++)];
    item[numberIndex] = Variant(next);
    bool same = true;
    for (int i = 0; i < fields.Count() && same; ++i)
      same = fields[i]->AsVariant() == item[i];
    // A row that already holds the right values is neither put into edit mode nor posted.
    if (same) continue;
    staging.Edit();
    PostRow(staging, [&] {
      for (int i = 0; i < fields.Count(); ++i)
        fields[i]->SetAsVariant(item[i]);
    });
  }
}

// The body of Role stands in this source file alone, so the kinds that other source files ask for
// must be instantiated here; a new kind used elsewhere needs its own line, or the program does not
// link.
template QWidget& TInvoiceEditForm::Role<QWidget>(TInvoiceRole) const;
template QLineEdit& TInvoiceEditForm::Role<QLineEdit>(TInvoiceRole) const;
template TMaskEdit& TInvoiceEditForm::Role<TMaskEdit>(TInvoiceRole) const;
