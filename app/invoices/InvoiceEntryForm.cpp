#include "InvoiceEntryForm.h"

#include "ui_InvoiceEntry.h"

#include "AppDates.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "DetailStaging.h"
#include "EntryInputs.h"
#include "MaskEdit.h"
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

const QString Title = QStringLiteral("Számla adatok felvétele:");
const QString Attention = QStringLiteral("Figyelem:");

// The item fields copied from a staged row into the stored item, in their order.
constexpr const char* ItemTexts[] = {"CIKKSZ", "MEGNEV", "MEGJ"};
constexpr const char* ItemNumbers[] = {"TETSZ", "MENNY", "EGYSAR", "NETTAR",
                                       "AFASZ", "AFA",   "BRAR"};

// The head's text fields and the inputs they are written from, in their order.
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
constexpr TTotal Totals[] = {{R::NetTotal, "NETTAR", "SUMNETT", "Hibás a nettó végösszeg adat !!!"},
                             {R::VatTotal, "AFA", "SUMAFA", "Hibás az ÁFA végösszeg adat !!!"},
                             {R::GrossTotal, "BRAR", "SUMBR", "Hibás a bruttó végösszeg adat !!!"}};

// A total as typed: digits alone, at least one, within the whole-number field's range.
std::optional<int32_t> TotalValue(const QString& text) {
  if (text.isEmpty() || !IsDigitText(text)) return std::nullopt;
  const QByteArray digits = text.toLatin1();
  int32_t value = 0;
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
  return QDate::fromString(mask.Text(), QStringLiteral("yyyy.MM.dd"));
}

QWidget* Content() {
  auto* content = new QWidget;
  Ui::TInvoiceEntryUi().setupUi(content);
  return content;
}

TInvoiceMode EntryMode() {
  using R = TInvoiceRole;
  return {QStringLiteral(" Számla adatok felvétele:"),
          Title,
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
    : TInvoiceEditForm(Content(), direction, EntryMode()) {
  SetHint(&Role(TInvoiceRole::StageItem),
          QStringLiteral("Megadott számla tétel adatok tárolása !"));
  SetHint(&Role(TInvoiceRole::DiscardItem),
          QStringLiteral("Megadott számla tétel adatok elvetése !"));
  auto* store = findChild<QAbstractButton*>("BitBtn5");
  auto* reset = findChild<QAbstractButton*>("BitBtn6");
  SetHint(store, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(reset, QStringLiteral("Megadott adatok elvetése !"));
  On(reset, &QAbstractButton::clicked, [this] { Reset(); });
  On(store, &QAbstractButton::clicked, [this] { Store(); });
}

void TInvoiceEntryForm::ShowEmpty() {
  ClearInputs();
  ShowItemCounts();
  ShowZeroTotals();
  LeaveItemChange();
}

void TInvoiceEntryForm::FormShow() {
  TInvoiceEditForm::FormShow();
  HeadTable().Refresh();
  ShowInvoiceCount();
  ShowEmpty();
}

void TInvoiceEntryForm::Reset() {
  if (MessageDlg(QStringLiteral("A számla eddig tárolt minden adata elfog veszni (a rögzített "
                                "tételek is). Biztosan folytatja ?"),
                 QStringLiteral("Adatok elvetése:"), mbYesNo) != mrYes)
    return;
  KeyStaging().Restart();
  ShowEmpty();
  ShowInvoiceCount();
}

bool TInvoiceEntryForm::HeadValid(std::array<int32_t, 3>& totals) {
  auto refuse = [](const QString& message) {
    MessageDlg(message, Title, mbOK);
    return false;
  };
  if (Blank(R::Partner) || Blank(R::Number) || Blank(R::PaymentMode))
    return refuse(QStringLiteral("Nincsenek megadva a számla szükséges adatai !!!"));
  const std::pair<R, const char*> dates[] = {{R::InvoiceDate, "Hibás a számla kelte !!!"},
                                             {R::PerformanceDate, "Hibás a teljesítés kelte !!!"},
                                             {R::DueDate, "Hibás a fizetési határidő !!!"}};
  for (const auto& [role, message] : dates) {
    const auto& mask = Role<TMaskEdit>(role);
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
  if (StoredInvoices(PartnerText(), Role<QLineEdit>(R::Number).text()) > 0)
    return refuse(QStringLiteral("Már szerepel ilyen számla szám ennél a partnernél !!!"));
  return true;
}

bool TInvoiceEntryForm::TotalsAccepted(const std::array<int32_t, 3>& totals) {
  if (KeyStaging().Count() == 0) return true;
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

// A refusal anywhere (a No to a retry question, a failed post) rolls the whole invoice
// back, so no head stays without all its items. The invoice tables have a connection of
// their own; the transaction is that connection's.
InvoiceHandOver TInvoiceEntryForm::WriteInvoice(const std::array<int32_t, 3>& totals) {
  TQvlTable& head = HeadTable();
  TQvlDatabase& database = *head.Database();
  TQvlTable& items = *(DataModule2().*Direction().Items);
  TQvlTable& staging = StagingTable();
  const char* partnerField = Direction().PartnerField;
  const std::string partner = PartnerText().toStdString();
  const std::string number = Role<QLineEdit>(R::Number).text().toStdString();
  InvoiceHandOver posted;
  RunInTransaction(
      database,
      [&] {
        head.Insert();
        PostRow(head, [&] {
          head.FieldByName(partnerField)->SetAsString(partner);
          for (const auto& [field, role] : HeadTexts) {
            QWidget& control = Role(role);
            QString text;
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
          head.FieldByName("FELD")->SetAsBoolean(false);
        });
        posted = InvoiceHandOverOf(head, partnerField);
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
      },
      [&] {
        head.Refresh();
        items.Refresh();
      });
  return posted;
}

void TInvoiceEntryForm::Store() {
  std::array<int32_t, 3> totals{};
  if (!HeadValid(totals) || !TotalsAccepted(totals)) return;
  const InvoiceHandOver invoice = WriteInvoice(totals);

  const auto& due = Role<TMaskEdit>(R::DueDate);
  if (!MaskIsEmpty(due) && MaskDate(due) > AppClock::Now().date()) {
    const QString question = QStringLiteral("A fizetési határidő nagyobb, mint a mai nap !  "
                                            "Bejegyezzük a számla adatait a ") +
                             Direction().ClaimsName + QStringLiteral(" közé ?");
    if (MessageDlg(question, Attention, mbYesNo) == mrYes) HandOver(invoice);
  }

  KeyStaging().Restart();
  HeadTable().Refresh();
  ShowInvoiceCount();
  ShowEmpty();
  MessageDlg(QStringLiteral("Számla adatok tárolása megtörtént !!!"), QStringLiteral("Eljárás:"),
             mbOK);
}
