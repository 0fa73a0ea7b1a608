/*
 * Shows Partner rows in TForm21's layout with everything read-only and a navigator that can
 * delete. The form registers a view with the data module, which calls back after a delete so that
 * the count label follows.
 */
#include "Unit20.h"

#include "ui_Unit21.h"

#include "DataModule2.h"
#include "PartnerRecord.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"

TForm20::TForm20()
    : TRecordDeleteForm(QStringLiteral("Partner adatok törlése:")),
      FUi(std::make_unique<Ui::TForm21Ui>()) {
  setObjectName("Form20");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  BindPartnerRecord(*FUi, true);
  // These buttons open the dialogs that change single fields, which a read-only form must not
  // offer.
  for (QWidget* dialogButton : {FUi->SpeedButton1, FUi->SpeedButton2, FUi->SpeedButton3})
    dialogButton->hide();

  BindPartnerNavigator(*FUi, {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbRefresh});

  SetupRecordForm({
      []() -> TQvlTable& { return *DataModule2().tbl_Partner; },
      FUi->DBNavigator1,
      FUi->Label2,
      QStringLiteral("Üres a partner adattábla !"),
      {},
      {},
  });
  // After every Partner delete, shown or not: the exact count of the view.
  DataModule2().RegisterView(TViewEvent::PartnerDelete, std::string(FormId),
                             [this](const TViewUpdate&) { ShowCount(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// The registered callback holds this form's pointer, so it must go before the form does, unless
// the data module has gone first.
TForm20::~TForm20() {
  if (HasDataModule2()) DataModule2().UnregisterViews(FormId);
}
