/*
 * Edits a one-column value list in a grid, with a navigator for moving, inserting, deleting and
 * storing. The constructor builds the controls without touching the data module; the first
 * FormShow asks the spec's function for the source and connects both controls to it. FormClose
 * then settles any open edit through that same source.
 */
#include "ListMaintenanceForm.h"

#include "ui_ListMaintenance.h"

#include "DataModule2.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "NavigatorHints.h"
#include "ProgramData.h"

TListMaintenanceForm::TListMaintenanceForm(const TListMaintenanceSpec& spec)
    : TOrmForm(spec.Caption), FUi(std::make_unique<Ui::TListMaintenanceFormUi>()),
      FSource(spec.Source) {
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  TDBNavigator& navigator = *FUi->DBNavigator1;
  navigator.SetVisibleButtons(
      {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh});
  SetNavigatorHints(navigator);
  navigator.SetConfirmDelete(true);
  TDBGrid& grid = *FUi->DBGrid1;
  grid.AddColumn({spec.Field, spec.Title, spec.Width});
  grid.SetReadOnly(false);
}

TListMaintenanceForm::~TListMaintenanceForm() = default;

void TListMaintenanceForm::FormShow() {
  // FSource doubles as the "not yet bound" mark: it is emptied after binding, so later showings
  // keep the first source.
  if (!FSource) return;
  TDataSource* source = FSource();
  FUi->DBNavigator1->SetDataSource(source);
  FUi->DBGrid1->SetDataSource(source);
  FSource = nullptr;
}

void TListMaintenanceForm::FormClose() {
  // The source is null if the form was never bound, and a closed list has no edit to end; both
  // cases are passed over.
  TDataSource* source = FUi->DBGrid1->DataSource();
  TDataSet* list = source ? source->DataSet() : nullptr;
  if (list && list->Active()) list->CheckBrowseMode();
}

// The lambda puts off the DataModule2 call until FormShow, so constructing the form does not need
// the data module.
TForm184::TForm184()
    : TListMaintenanceForm({QStringLiteral("Típusok karbantartása:"),
                            [] { return DataModule2().dsr_TE_kisert_tip; }, "TIP",
                            QStringLiteral("Típus"), 222}) {
  setObjectName("Form184");
}

TForm336::TForm336()
    : TListMaintenanceForm({QStringLiteral("Felh. helyek karbantartása:"),
                            [] { return DataModule2().dsr_TE_Kisert_felhh; }, "FELHH",
                            QStringLiteral("Felhasználási hely"), 222}) {
  setObjectName("Form336");
}
