/*
 * Lets the user find a stored invoice by number and start work on it in a target form. No
 * selection is kept here: the search and TakeInvoice both work on the head table of the spec's
 * direction, so that table's current row is the chosen invoice. Bind connects the controls at the
 * first FormShow, while the index is saved and switched at each showing and restored by FormClose.
 * TakeInvoice checks the row, puts it into edit mode, runs the target modally and ends an edit
 * still pending.
 */
#include "InvoicePickerForm.h"

#include "ui_InvoicePicker.h"

#include "ClaimHandOver.h"
#include "DataModule2.h"
#include "DataSource.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "InvoiceEditForm.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SearchForm.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

const QString SearchTitle = QStringLiteral("Számla keresés:");

} // namespace

// Only the second column depends on the direction, so the head table of every direction used here
// must have the other eleven fields under these names.
std::vector<TColumn> InvoiceHeadColumns(const TInvoiceDirection& direction) {
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {"SZLASZ", QStringLiteral("Számla szám"), 110},
      {direction.PartnerField, direction.PartnerLabel, 160},
      {"SZLAKELET", QStringLiteral("Számla kelte"), 80},
      {"TKELET", QStringLiteral("Teljesítés kelte"), 96},
      {"FIZHI", QStringLiteral("Fizetési határidő"), 104},
      {"FIZMOD", QStringLiteral("Fizetési mód"), 120},
      {"RENDSZAM", QStringLiteral("Rendelés szám"), 100},
      {"SZLEVSZ", QStringLiteral("Szállító levél szám"), 120},
      {"KERESKAZ", QStringLiteral("Kereskedő azonosító"), 124},
      {"SUMNETT", QStringLiteral("Nettó ár összesen"), 110, right, right},
      {"SUMAFA", QStringLiteral("ÁFA összesen:"), 96, right, right},
      {"SUMBR", QStringLiteral("Bruttó ár összesen"), 116, right, right},
  };
}

TInvoicePickerForm::TInvoicePickerForm(const TInvoicePickerSpec& spec)
    : TOrmForm(QString::fromUtf8(spec.Caption)), FSpec(spec),
      FUi(std::make_unique<Ui::TInvoicePickerUi>()) {
  // The id is a string_view, so its length is passed along. mid(1) drops the leading letter: an id
  // "TForm184" would give the object name "Form184".
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());

  SetHint(FUi->Edit1, QStringLiteral("Keresendő számla számának megadása !"));
  EnterToNextControl(FUi->Edit1);
  FUi->BitBtn2->setText(QString::fromUtf8(spec.Button));
  SetHint(FUi->BitBtn2, QString::fromUtf8(spec.ButtonHint));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  FUi->DBNavigator1->SetVisibleButtons({nbRefresh});
  FUi->DBNavigator1->SetHint(nbRefresh, QStringLiteral("Frissítés|Frissítés !"));

  TDBGrid& grid = *FUi->DBGrid1;
  grid.SetReadOnly(true);
  for (const TColumn& column : InvoiceHeadColumns(spec.Direction))
    grid.AddColumn(column);
  SetHint(&grid, QString::fromUtf8(spec.GridHint));

  On(FUi->Edit1, &QLineEdit::textChanged, [this] { Edit1Change(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { TakeInvoice(); });
  On(&grid, &TDBGrid::DblClick, [this] { TakeInvoice(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// Defined here, where the Ui class is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TInvoicePickerForm::~TInvoicePickerForm() = default;

TQvlTable& TInvoicePickerForm::Table() const {
  // Resolved through a pointer to member at each call, so the form holds no table pointer of its
  // own.
  return *(DataModule2().*FSpec.Direction.Head);
}

// The grid and the navigator meet the data module's source at the first showing: the forms
// are made before the data module's tables open.
void TInvoicePickerForm::Bind() {
  if (FBound) return;
  TDataSource* source = DataModule2().*FSpec.Direction.HeadSource;
  FUi->DBNavigator1->SetDataSource(source);
  FUi->DBGrid1->SetDataSource(source);
  FBound = true;
}

void TInvoicePickerForm::FormShow() {
  Bind();
  if (!FSpec.SavesIndex) return;
  TQvlTable& table = Table();
  // The old name must be read before the next line replaces it.
  FSavedIndexName = table.IndexName();
  table.SetIndexName("SZLASZ");
}

void TInvoicePickerForm::FormClose() {
  if (FSpec.SavesIndex) Table().SetIndexName(FSavedIndexName);
}

void TInvoicePickerForm::Edit1Change() {
  // The index is passed with each search, so searching does not depend on SavesIndex.
  SearchNearest(Table(), "SZLASZ", FUi->Edit1->text(), SearchTitle);
}

void TInvoicePickerForm::TakeInvoice() {
  TQvlTable& table = Table();
  if (ViewIsEmpty(table)) {
    MessageDlg(QStringLiteral("Üres a számla adatbázis !!!"), QString::fromUtf8(FSpec.EmptyTitle),
               mbOK);
    return;
  }
  // FELD is read only when the spec asks for the refusal, so other head tables need no such field.
  if (FSpec.RefusesRecorded && table.FieldByName("FELD")->AsBoolean()) {
    MessageDlg(QStringLiteral("Ez a számla már lett rögzítve a ") + FSpec.Direction.ClaimsName +
                   QStringLiteral(" közé !"),
               QStringLiteral("Figyelem:"), mbOK);
    return;
  }
  try {
    // Edit comes before the hand-over, so a refused edit leaves the target neither filled nor
    // shown. Only EAbort ends quietly; other exceptions go on to the caller.
    table.Edit();
  } catch (const EAbort&) {
    return; // the retry question answered No, or a failure the data module has shown
  }
  try {
    if (FSpec.HandsOver) {
      // The lookup and the cast stand inside the try, so a wrong target also passes through the
      // cancel below.
      auto* target = dynamic_cast<IClaimHandOver*>(&Forms::ById(FSpec.Target));
      if (!target) throw std::logic_error("the target form takes no invoice");
      target->FillFromInvoice(InvoiceHandOverOf(table, FSpec.Direction.PartnerField));
    }
    Forms::ShowModal(FSpec.Target);
  } catch (...) {
    // The row's lock is not left behind when the target fails to show.
    if (table.State() != dsBrowse) table.Cancel();
    throw;
  }
  // A target that posted or cancelled has left the table in dsBrowse, and then there is nothing to
  // cancel.
  if (table.State() != dsBrowse) table.Cancel();
}
