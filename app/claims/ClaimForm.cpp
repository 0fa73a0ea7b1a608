/*
 * Builds the window that browses the stored claims of one register with their settlement items. A
 * layout per register says which control shows which head field, and ClaimContent makes the
 * matching designed content. The constructor arranges the controls, the first FormShow runs
 * BindData to connect them to the tables, and the destructor ends the view registrations made
 * there. From then on the partner's address and the item count follow the updates the data module
 * sends.
 */
#include "ClaimForm.h"

#include "ClaimItems.h"
#include "ui_Unit11.h"
#include "ui_Unit18.h"
#include "ui_Unit31.h"
#include "ui_Unit35.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "NavigatorHints.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// Receivables and payables: the invoice's head.
TClaimLayout InvoiceLayout(TClaimKind kind) {
  // The number after a field is its maximum length, where 0 or none sets no limit. The final true
  // keeps KIEGY read-only even in a form that allows editing, because it is computed from the
  // settlement items.
  return {kind,
          ClaimRegister(kind).CountCaption,
          {{"DBEdit1", "SZLASZ"},
           {"DBEdit2", "SZLAKELET", 10},
           {"DBEdit3", "FIZHI", 10},
           {"DBEdit4", "FIZMOD"},
           {"DBEdit5", "SUMBR"},
           {"DBEdit6", "SUMAFA"},
           {"DBEdit7", "KIEGY", 0, true}},
          "ERT",
          true};
}

// The entries must stand in the order of TClaimKind's values, since ClaimLayout uses the value as
// index without a range check. A new register needs its entry at the matching place. The array is
// built on the first call and lives until the program ends, so references into it stay valid.
const std::array<TClaimLayout, 4>& Layouts() {
  static const std::array<TClaimLayout, 4> layouts{{
      InvoiceLayout(TClaimKind::Receivable),
      InvoiceLayout(TClaimKind::Payable),
      // The contract number takes 20 characters and the address 76 (the longest line
      // FormatPartnerAddress gives at entry), as the entry form stores them.
      {TClaimKind::Subcontract,
       ClaimRegister(TClaimKind::Subcontract).CountCaption,
       {{"DBEdit1", "SZLASZ"},
        {"DBEdit2", "SZLAKELET", 10},
        {"DBEdit3", "SZERZSZAM", 20},
        {"DBEdit5", "SUMBR"},
        {"DBEdit6", "SUMAFA"},
        {"DBEdit4", "PARTNER_ADOSZ", 13},
        {"DBEdit8", "PARTNER_CIM", 76},
        {"DBEdit7", "KIEGY", 0, true}},
       nullptr,
       false},
      {TClaimKind::Other,
       QStringLiteral("Tárolt követelések - kötelezettségek sz."),
       {{"DBEdit1", "BIZONYLAT"},
        {"DBEdit2", "KELT", 10},
        {"DBEdit3", "MEGNEV", 40},
        {"DBEdit5", "ERTEK"},
        {"DBEdit4", "CIMZ_KEDV_ADOSZ", 13},
        {"DBEdit8", "CIMZ_KEDV_CIM", 76},
        {"DBEdit7", "KIEGY", 0, true}},
       "KOVKOT",
       false},
  }};
  return layouts;
}

// The Ui object is temporary: the controls live on as children of content and are found later by
// their names.
template <typename TUi> QWidget* Made() {
  auto* content = new QWidget;
  TUi().setupUi(content);
  return content;
}

} // namespace

const TClaimLayout& ClaimLayout(TClaimKind kind) {
  return Layouts()[static_cast<size_t>(kind)];
}

// Each call makes a new widget without a parent, so the caller must give it one or delete it. A
// value outside the four registers throws.
QWidget* ClaimContent(TClaimKind kind) {
  switch (kind) {
  case TClaimKind::Receivable:
    return Made<Ui::TForm11Ui>();
  case TClaimKind::Payable:
    return Made<Ui::TForm18Ui>();
  case TClaimKind::Subcontract:
    return Made<Ui::TForm31Ui>();
  case TClaimKind::Other:
    return Made<Ui::TForm35Ui>();
  }
  throw std::logic_error("unknown claim register");
}

TClaimForm::TClaimForm(const QString& caption, std::string_view formId, const TClaimLayout& layout,
                       bool readOnly)
    : TOrmForm(caption), FLayout(layout), FFormId(formId), FRegister(ClaimRegister(layout.Kind)),
      FReadOnly(readOnly) {
  // Drops the leading T of the form id, so "TForm11" gives the object name "Form11". The length is
  // passed because a string_view need not end in a null character.
  setObjectName(QString::fromLatin1(formId.data(), qsizetype(formId.size())).mid(1));
  QWidget* content = ClaimContent(layout.Kind);
  // Hands the deletion of the content to the form.
  content->setParent(this);
  SetClientSize(content->width(), content->height());
  DBNavigator1 = Control<TDBNavigator>("DBNavigator1");
  DBEdit1 = Control<TDBEdit>("DBEdit1");
  DBLookupComboBox1 = Control<TDBLookupComboBox>("DBLookupComboBox1");
  // Null in layouts without an address box; the code that writes the address tests for it.
  Edit3 = layout.Address ? Control<QLineEdit>("Edit3") : nullptr;
  DBGrid1 = Control<TDBGrid>("DBGrid1");
  Label1 = Control<QLabel>("Label1");
  Label2 = Control<QLabel>("Label2");
  Label18 = Control<QLabel>("Label18");
  Label1->setText(layout.CountCaption);

  DBNavigator1->SetConfirmDelete(false);
  SetNavigatorHints(*DBNavigator1);

  const QString& noun = FRegister.Noun;
  auto* search = Control<QToolButton>("SpeedButton4");
  auto* filter = Control<QToolButton>("SpeedButton5");
  filter->setIcon(StandardIcon(QStyle::SP_FileDialogDetailedView));
  SetHint(search, noun + " keresése|" + noun + " keresése " + FRegister.KeyWords + " alapján !");
  SetHint(filter, noun + " adatok szűrése|" + noun + " adatok szűrése !");
  SetHint(Control<QWidget>("BitBtn1"), QStringLiteral("Befejezés !"));
  On(search, &QAbstractButton::clicked, [this] { Forms::ShowModal(FRegister.SearchForm); });
  // The filter builder changes which claims are in view: the counts follow it.
  On(filter, &QAbstractButton::clicked, [this] {
    // While no filter form is registered for the register, the click does nothing.
    if (!Forms::IsRegistered(FRegister.FilterForm)) return;
    Forms::ShowModal(FRegister.FilterForm);
    ShowCounts();
  });
  On(Control<QAbstractButton>("BitBtn1"), &QAbstractButton::clicked, [this] { Close(); });
}

// The registered callbacks hold this form's pointer, so they must be removed before it goes. A
// form that was never shown has none, and at shutdown the data module may already be gone.
TClaimForm::~TClaimForm() {
  if (FBound && HasDataModule2()) DataModule2().UnregisterViews(FFormId);
}

// The data module is created after these forms: the controls meet its tables at the first
// showing.
void TClaimForm::BindData() {
  TDataModule2& data = DataModule2();
  TDataSource* head = FRegister.HeadDataSource();
  for (const TBoundEdit& bound : FLayout.Edits) {
    auto* edit = Control<TDBEdit>(bound.Control);
    edit->SetDataSource(head);
    edit->SetDataField(bound.Field);
    if (bound.MaxLength) edit->SetMaxLength(bound.MaxLength);
    edit->SetReadOnly(FReadOnly || bound.ReadOnly);
    EnterToNextControl(edit);
  }
  // The list first, so that the bound name finds its row when the field is first shown.
  DBLookupComboBox1->SetListSource(data.dsr_Partner);
  DBLookupComboBox1->SetKeyField("NEV");
  DBLookupComboBox1->SetListField("NEV");
  DBLookupComboBox1->SetDataSource(head);
  DBLookupComboBox1->SetDataField(FRegister.PartnerField);
  DBLookupComboBox1->SetReadOnly(FReadOnly);
  EnterToNextControl(DBLookupComboBox1);
  // CheckField is null in a layout without a check box, so content that has DBCheckBox1 needs a
  // layout that names its field.
  if (auto* check = Control<TDBCheckBox>("DBCheckBox1")) {
    check->SetDataSource(head);
    check->SetDataField(FLayout.CheckField);
    check->SetReadOnly(FReadOnly);
    // The "Köv. / Köt." box of other claims moves nothing on Enter.
    if (FLayout.Kind != TClaimKind::Other) EnterToNextControl(check);
  }

  SetupSettlementGrid(*DBGrid1, FRegister.SettlementDataSource());

  DBNavigator1->SetDataSource(head);
  const std::string id(FFormId);
  // An update carries only the parts that changed hands with it; an absent address or count leaves
  // the shown text alone.
  data.RegisterView(FRegister.ScrollEvent, id, [this](const TViewUpdate& update) {
    if (update.PartnerAddress && Edit3) Edit3->setText(*update.PartnerAddress);
    if (update.Count) Label18->setText(*update.Count);
  });
  // The second registration follows moves in the partner table. It is made only when the address
  // box exists, so its callback needs no test of its own.
  if (Edit3)
    data.RegisterView(TViewEvent::PartnerScroll, id, [this](const TViewUpdate& update) {
      if (update.PartnerAddress) Edit3->setText(*update.PartnerAddress);
    });
}

TQvlTable& TClaimForm::Head() const {
  return FRegister.HeadTable();
}

TQvlTable& TClaimForm::Settlement() const {
  return FRegister.SettlementTable();
}

void TClaimForm::ShowCounts() {
  Label2->setText(ViewCountText(Head()));
  Label18->setText(ViewCountText(Settlement()));
}

// Looking up the partner also moves tbl_Partner to that row, from which the address is then
// formatted. With no claim in view, or when the name is not found, the box keeps its text.
void TClaimForm::ShowHeadPartnerAddress() {
  if (!Edit3 || ViewIsEmpty(Head())) return;
  const QString name =
      QString::fromStdString(Head().FieldByName(FRegister.PartnerField)->AsString());
  if (GuardedFindKey(*DataModule2().tbl_Partner, "NEV", name, QStringLiteral("Partner keresés:")))
    Edit3->setText(DataModule2().FormatPartnerAddress());
}

void TClaimForm::RefreshTables() {
  Head().Refresh();
  Settlement().Refresh();
}

void TClaimForm::FormShow() {
  // The flag is set before BindData runs, so later showings do not bind or register a second time.
  // Should binding throw, the destructor still unregisters, but the next showing does not try
  // again.
  if (!std::exchange(FBound, true)) BindData();
  Label2->setText(ViewCountText(Head()));
  ShowHeadPartnerAddress();
  Label18->setText(ViewCountText(Settlement()));
}
