/*
 * Builds the entry window of a claim, keeps its settlement items in a staging table while they are
 * typed, and writes head and items on a store. The constructor finds the controls by name and
 * wires them; FormShow registers the staging and FormClose releases it. AddItem and RemoveItem
 * change staged rows and keep Edit2, the settled sum, in step, and Store reads that sum back for
 * the head's derived fields. Whether the opening counts as pre-filled is not stored but asked
 * again from the visible hand-over forms, and the answer steers opening, storing, discarding and
 * closing.
 */
#include "ClaimEntryForm.h"

#include "ClaimItems.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "DetailStaging.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RegisterEntryForm.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <charconv>
#include <stdexcept>

namespace {

// The control must exist, since even the error text reads its name. A mask edit is tried first so
// that it is read through its own Text; a widget of any other type than these three throws.
QString MaskText(QWidget* control) {
  if (auto* mask = qobject_cast<TMaskEdit*>(control)) return mask->Text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
  throw std::logic_error("no text in " + control->objectName().toStdString());
}

// The registration test stands first so that ById is asked only for a form that is registered.
bool IsShowing(std::string_view formId) {
  return Forms::IsRegistered(formId) && Forms::ById(formId).isVisible();
}

const QString DateMask = QStringLiteral("9999.99.99;1; ");
// Nine digit places limit a typed amount to 999999999, which a double holds exactly.
const QString AmountMask = QStringLiteral("999999999;1; ");

} // namespace

// Gives null when the layout has no control of that name or it has another type. Controls that
// some members lack are therefore tested before use, while the others are used directly and must
// be in every layout.
template <typename T> T* TClaimEntryForm::Control(const char* name) const {
  return findChild<T*>(QString::fromLatin1(name));
}

// FRegister is looked up from FSetup.Kind, as setup has been moved from by then. FSetup must stay
// declared before FRegister in the class, because members are initialised in declaration order.
TClaimEntryForm::TClaimEntryForm(const QString& caption, QWidget* content, TClaimSetup setup)
    : TOrmForm(caption), FSetup(std::move(setup)), FRegister(ClaimRegister(FSetup.Kind)) {
  // Must come before the lookups below: findChild searches this form's children only. It also
  // leaves the deletion of the content to the form.
  content->setParent(this);
  SetClientSize(content->width(), content->height());
  Edit1 = Control<QLineEdit>("Edit1");
  Edit2 = Control<QLineEdit>("Edit2");
  Edit3 = Control<QLineEdit>("Edit3");
  Edit4 = Control<QLineEdit>("Edit4");
  Edit5 = Control<QLineEdit>("Edit5");
  Edit6 = Control<QLineEdit>("Edit6");
  MaskEdit1 = Control<TMaskEdit>("MaskEdit1");
  MaskEdit2 = Control<TMaskEdit>("MaskEdit2");
  MaskEdit3 = Control<TMaskEdit>("MaskEdit3");
  MaskEdit4 = Control<TMaskEdit>("MaskEdit4");
  ComboBox1 = Control<QComboBox>("ComboBox1");
  CheckBox1 = Control<QCheckBox>("CheckBox1");
  DBLookupComboBox1 = Control<TDBLookupComboBox>("DBLookupComboBox1");
  DBGrid1 = Control<TDBGrid>("DBGrid1");
  Label1 = Control<QLabel>("Label1");
  Label2 = Control<QLabel>("Label2");
  Label18 = Control<QLabel>("Label18");

  // Made before the Enter handling below, which reaches the item controls through it.
  FItems = std::make_unique<TClaimItemInputs>(*this);
  TDataModule2& data = DataModule2();
  // Both tables are passed as functions, so they are looked up when the staging asks for them and
  // not while the form is being built.
  FStaging =
      std::make_unique<TDetailStaging>([this]() -> TQvlTable& { return FRegister.StagingTable(); },
                                       []() -> TQvlTable& { return *DataModule2().tbl_AZ_tmp; });

  Label1->setText(FRegister.CountCaption);
  for (TMaskEdit* date : {MaskEdit1, MaskEdit2})
    if (date) date->SetEditMask(DateMask);
  for (TMaskEdit* amount : {MaskEdit3, MaskEdit4})
    if (amount) amount->SetEditMask(AmountMask);
  // The cast also gives null for a missing combo box, so a member without one skips the list. The
  // limit of 20 leaves room for the longest entry, "Átutalás - 180 nap" with 18 characters.
  if (auto* payment = qobject_cast<TComboBoxEx*>(ComboBox1)) {
    payment->addItems({"Készpénz", "Bankkártya", "Átutalás", "Átutalás -   8 nap",
                       "Átutalás - 15 nap", "Átutalás - 30 nap", "Átutalás - 60 nap",
                       "Átutalás - 90 nap", "Átutalás - 180 nap", "Postai utánvétel"});
    payment->SetMaxLength(20);
  }
  DBLookupComboBox1->SetListSource(data.dsr_Partner);
  // The partner's name is both key and shown text, which is why FillFromInvoice can select a
  // partner by name.
  DBLookupComboBox1->SetKeyField("NEV");
  DBLookupComboBox1->SetListField("NEV");

  SetupSettlementGrid(*DBGrid1, FRegister.StagingDataSource());
  QAction* remove = AddItemRemoval(*this, *DBGrid1);
  On(remove, &QAction::triggered, [this] { RemoveItem(); });

  auto* filterButton = Control<QToolButton>("SpeedButton2");
  filterButton->setIcon(StandardIcon(QStyle::SP_FileDialogContentsView));
  Control<QToolButton>("SpeedButton3")->setIcon(StandardIcon(QStyle::SP_ArrowDown));
  SetHint(Control<QWidget>("BitBtn2"), QStringLiteral("Megadott adatok tárolása !"));
  SetHint(Control<QWidget>("BitBtn3"), QStringLiteral("Megadott adatok elvetése !"));
  SetHint(Control<QWidget>("BitBtn1"), QStringLiteral("Befejezés !"));
  SetHint(Control<QWidget>("SpeedButton1"),
          QStringLiteral("Partner adatok felvétele|Partner adatok felvétele !"));
  SetHint(filterButton, QStringLiteral("Partner adatok szűrése|Partner adatok szűrése !"));
  SetHint(Control<QWidget>("SpeedButton3"), QStringLiteral("Tétel rögzítése|Tétel rögzítése !"));

  for (QWidget* input : std::initializer_list<QWidget*>{
           Edit1, MaskEdit1, MaskEdit2, ComboBox1, MaskEdit3, MaskEdit4, Edit5, DBLookupComboBox1,
           Edit3, Edit6, Edit2, FItems->ComboBox2, FItems->MaskEdit5, FItems->MaskEdit6,
           FItems->Edit4})
    if (input) EnterToNextControl(input);
  // The "Köv. / Köt." box of other claims moves nothing on Enter.
  if (CheckBox1 && FSetup.Kind != TClaimKind::Other) EnterToNextControl(CheckBox1);

  OnExit(DBLookupComboBox1, [this] { ShowAddress(); });
  On(Control<QAbstractButton>("BitBtn2"), &QAbstractButton::clicked, [this] { Store(); });
  On(Control<QAbstractButton>("BitBtn3"), &QAbstractButton::clicked, [this] { Discard(); });
  On(Control<QAbstractButton>("BitBtn1"), &QAbstractButton::clicked, [this] { Close(); });
  On(Control<QAbstractButton>("SpeedButton1"), &QAbstractButton::clicked,
     [] { Forms::ShowModal("TForm19"); });
  On(filterButton, &QAbstractButton::clicked, [] { Forms::ShowModal("TForm3"); });
  On(Control<QAbstractButton>("SpeedButton3"), &QAbstractButton::clicked, [this] { AddItem(); });
}

TClaimEntryForm::~TClaimEntryForm() = default;

// The order of the checks matters because Store stops at the first failure: the tests for missing
// input precede those for malformed input, so an empty date is reported as missing and not as
// wrong. Fields without a control take their value from the lookup, the check box, or Edit2 and
// the value mask, here MaskEdit3.
TClaimEntryForm::TClaimSetup
TClaimEntryForm::InvoiceClaim(TClaimKind kind, const char* partnerMessage,
                              std::vector<std::string_view> handOverForms,
                              TQvlTable* TDataModule2::*invoice) {
  using K = TCheckKind;
  using S = TSource;
  return {kind,
          {
              {K::Blank, "Edit1", "Nincs megadva a számla száma !"},
              {K::NoDate, "MaskEdit1", "Nincs megadva a számla kelte !"},
              {K::NoDate, "MaskEdit2", "Nincs megadva a fizetési határidő !"},
              {K::NoAmount, "MaskEdit3", "Nincs megadva a bruttó végösszeg !"},
              {K::NoAmount, "MaskEdit4", "Nincs megadva az ÁFA végösszeg !"},
              {K::Blank, "DBLookupComboBox1", partnerMessage},
              {K::BadDate, "MaskEdit1", "Hibás a számla kelte adat !"},
              {K::BadDate, "MaskEdit2", "Hibás a fizetési határidő adat !"},
              {K::BadAmount, "MaskEdit3", "Hibás a bruttó végösszeg adat !!!"},
              {K::BadAmount, "MaskEdit4", "Hibás az ÁFA végösszeg adat !!!"},
          },
          {
              {"SZLASZ", S::Text, "Edit1"},
              {"SZLAKELET", S::Text, "MaskEdit1"},
              {"FIZHI", S::Text, "MaskEdit2"},
              {"FIZMOD", S::Text, "ComboBox1"},
              {"SUMBR", S::Amount, "MaskEdit3"},
              {"SUMAFA", S::Amount, "MaskEdit4"},
              {ClaimRegister(kind).PartnerField, S::Lookup},
              {"KIEGY", S::Settled},
              {"MEGFIZ", S::Remains},
              {"SUMKIEGY", S::Finished},
              {"ERT", S::Checked},
          },
          "MaskEdit3",
          std::move(handOverForms),
          invoice};
}

// A member without hand-over forms gets false here, which keeps it away from InvoiceTable.
bool TClaimEntryForm::PreFilled() const {
  for (std::string_view id : FSetup.HandOverForms)
    if (IsShowing(id)) return true;
  return false;
}

// FSetup.Invoice is null by default and is dereferenced untested. The callers ask PreFilled first,
// so a setup that names hand-over forms must name the invoice table too.
TQvlTable& TClaimEntryForm::InvoiceTable() const {
  return *(DataModule2().*FSetup.Invoice);
}

// A blank lookup leaves the address as it is. The tax field ADOSZ is read from the current row of
// tbl_Partner, so that table must stand on the chosen partner when this runs.
void TClaimEntryForm::ShowAddress() {
  if (DBLookupComboBox1->Text().trimmed().isEmpty()) return;
  Edit3->setText(DataModule2().FormatPartnerAddress());
  if (Edit6)
    Edit6->setText(
        QString::fromStdString(DataModule2().tbl_Partner->FieldByName("ADOSZ")->AsString()));
}

void TClaimEntryForm::ShowStagedCount() {
  Label18->setText(QString::number(FStaging->Count()));
}

void TClaimEntryForm::ClearItemInputs() {
  FItems->Clear();
}

void TClaimEntryForm::ClearInputs() {
  for (QWidget* input :
       std::initializer_list<QWidget*>{Edit1, MaskEdit1, MaskEdit2, ComboBox1, MaskEdit3, MaskEdit4,
                                       DBLookupComboBox1, Edit3, Edit5, Edit6, CheckBox1})
    if (input) TRegisterEntryForm::ClearInput(input);
  // The sum of no items; the first AddItem adds to it.
  Edit2->setText(QStringLiteral("0"));
  ClearItemInputs();
}

// Overwrites the head inputs and sets the settled sum to 0, so staged items have to be dropped
// along with it, as Discard does. The controls are used untested: only members whose layout has
// all of them can be filled this way.
void TClaimEntryForm::FillFromInvoice(const InvoiceHandOver& invoice) {
  Edit1->setText(invoice.Number);
  MaskEdit1->SetText(invoice.Date);
  MaskEdit2->SetText(invoice.DueDate);
  ComboBox1->setEditText(invoice.PaymentMode);
  MaskEdit3->SetText(invoice.Gross);
  MaskEdit4->SetText(invoice.Vat);
  DBLookupComboBox1->SetKeyValue(Variant(invoice.Partner.toStdString()));
  // When the lookup shows no text for the invoice's partner, the address is emptied instead of
  // being formatted from whichever partner row is current.
  Edit3->setText(DBLookupComboBox1->Text().isEmpty() ? QString()
                                                     : DataModule2().FormatPartnerAddress());
  Edit2->setText(QStringLiteral("0"));
  CheckBox1->setChecked(true);
  ClearItemInputs();
}

// The staging is registered before its rows are counted. Clearing is skipped for a pre-filled
// opening because it would wipe the values FillFromInvoice has just set.
void TClaimEntryForm::FormShow() {
  FStaging->Register();
  Label2->setText(ViewCountText(FRegister.HeadTable()));
  ShowStagedCount();
  if (!PreFilled()) ClearInputs();
}

void TClaimEntryForm::FormClose() {
  HourglassCursor hourglass;
  FStaging->Release();
  if (PreFilled()) InvoiceTable().Cancel();
}

void TClaimEntryForm::AddItem() {
  if (!FItems->Check()) return;
  // Read before ClearItemInputs empties the input it comes from.
  const qint64 amount = FItems->Amount();
  TQvlTable& staging = FRegister.StagingTable();
  staging.Insert();
  PostRow(staging, [&] {
    FItems->Write(staging);
    // AZ marks the row as belonging to this form's current staging key.
    staging.FieldByName("AZ")->SetAsInteger(FStaging->Key());
  });
  ShowStagedCount();
  // The sum is carried forward without reading the rows again: 400 in Edit2 and a new item of 600
  // give 1000.
  Edit2->setText(QString::number(Settled() + amount));
  ClearItemInputs();
}

void TClaimEntryForm::RemoveItem() {
  TQvlTable& staging = FRegister.StagingTable();
  if (ViewIsEmpty(staging)) {
    MessageDlg(QStringLiteral("Nincs rögzített fizetési tétel !"), Attention, mbOK);
    return;
  }
  HourglassCursor hourglass;
  staging.Delete();
  ShowStagedCount();
  // The sum is rebuilt from the remaining rows, not reduced by the deleted amount: deleting 400
  // from items of 400 and 600 leaves 600, and deleting the last item leaves 0.
  qint64 sum = 0;
  for (staging.First(); !staging.Eof(); staging.Next())
    sum += ItemAmount(staging);
  Edit2->setText(QString::number(sum));
}

// True means the check failed. The mask kinds cast without a test, so a setup may use them only
// with the name of an existing mask edit; the lookup is read through its own Text.
bool TClaimEntryForm::CheckFails(const TStoreCheck& check) const {
  QWidget* control = Control<QWidget>(check.Control);
  switch (check.Kind) {
  case TCheckKind::Blank:
    if (control == DBLookupComboBox1) return DBLookupComboBox1->Text().trimmed().isEmpty();
    return MaskText(control).trimmed().isEmpty();
  case TCheckKind::NoDate:
    return MaskIsEmpty(*static_cast<TMaskEdit*>(control));
  case TCheckKind::BadDate:
    return !DateTyped(*static_cast<TMaskEdit*>(control));
  case TCheckKind::NoAmount:
    return MaskTrim(*static_cast<TMaskEdit*>(control)).isEmpty();
  case TCheckKind::BadAmount:
    return !DigitsOnly(MaskTrim(*static_cast<TMaskEdit*>(control)));
  }
  return false;
}

// Edit2 is the only store of the running sum, so whatever it shows is what goes into KIEGY.
qint64 TClaimEntryForm::Settled() const {
  return WholeNumber(Edit2->text());
}

double TClaimEntryForm::Value() const {
  return double(WholeNumber(MaskTrim(*Control<TMaskEdit>(FSetup.ValueControl))));
}

// With a value of 1000 and 400 settled, KIEGY is 400 and MEGFIZ 600; with 1200 settled MEGFIZ is
// -200, as the difference is not cut off at 0.
Variant TClaimEntryForm::FieldValue(const THeadField& field) const {
  switch (field.Source) {
  case TSource::Text:
    return Variant(MaskText(Control<QWidget>(field.Control)).toStdString());
  case TSource::Amount:
    return Variant(double(WholeNumber(MaskTrim(*Control<TMaskEdit>(field.Control)))));
  case TSource::Lookup:
    return Variant(DBLookupComboBox1->Text().toStdString());
  case TSource::Settled:
    return Variant(double(Settled()));
  case TSource::Remains:
    return Variant(Value() - double(Settled()));
  case TSource::Finished: // settled on an exact balance only
    return Variant(Value() - double(Settled()) == 0);
  case TSource::Checked:
    return Variant(CheckBox1->isChecked());
  }
  throw std::logic_error("unknown head field source");
}

// Nothing is written until every check has passed. Inputs and staged rows are the source of all
// that is written, so both are cleared only after the copying.
void TClaimEntryForm::Store() {
  for (const TStoreCheck& check : FSetup.Checks)
    if (CheckFails(check)) {
      MessageDlg(QString::fromUtf8(check.Message), Attention, mbOK);
      return;
    }
  TQvlTable& head = FRegister.HeadTable();
  head.Insert();
  PostRow(head, [&] {
    for (const THeadField& field : FSetup.Fields)
      head.FieldByName(field.Field)->SetAsVariant(FieldValue(field));
  });

  TQvlTable& staging = FRegister.StagingTable();
  TQvlTable& settlement = FRegister.SettlementTable();
  // Taken untrimmed, just as the invoice setup writes SZLASZ from the same edit, so that items and
  // head carry an identical key.
  const std::string key = Edit1->text().toStdString();
  for (staging.First(); !staging.Eof(); staging.Next()) {
    settlement.Insert();
    PostRow(settlement, [&] {
      settlement.FieldByName(FRegister.KeyField)->SetAsString(key);
      // The staging key AZ is left out; the claim's key set above takes its place.
      for (const char* text : {"FIZMOD", "DAT", "MEGJ"})
        settlement.FieldByName(text)->SetAsString(staging.FieldByName(text)->AsString());
      settlement.FieldByName("OSSZEG")->SetAsFloat(staging.FieldByName("OSSZEG")->AsFloat());
    });
  }

  FStaging->Restart();
  head.Refresh();
  Label2->setText(ViewCountText(head));
  ClearInputs();
  staging.Refresh();
  ShowStagedCount();
  // Asked once, so that marking the invoice and closing after the message follow the same answer.
  const bool preFilled = PreFilled();
  if (preFilled) {
    TQvlTable& invoice = InvoiceTable();
    // A row already being edited is not put into edit state again; its pending changes are posted
    // together with FELD.
    if (invoice.State() == dsBrowse) invoice.Edit();
    invoice.FieldByName("FELD")->SetAsBoolean(true);
    invoice.Post();
  }
  MessageDlg(QStringLiteral("Adatok tárolása megtörtént !!!"), QStringLiteral("Eljárás:"), mbOK);
  // FormClose cancels the invoice table's edit, so the mark has to be posted before this.
  if (preFilled) Close();
}

// Both branches set the settled sum back to 0, which matches the staging restarted below.
void TClaimEntryForm::Discard() {
  if (PreFilled()) {
    FillFromInvoice(InvoiceHandOverOf(InvoiceTable(), FRegister.PartnerField));
  } else {
    Label2->setText(ViewCountText(FRegister.HeadTable()));
    ClearInputs();
  }
  FStaging->Restart();
  ShowStagedCount();
}
