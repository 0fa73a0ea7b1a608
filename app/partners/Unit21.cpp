/*
 * Puts the current Partner row into editable controls, with a navigator that posts and cancels but
 * has no delete button. Binding comes first, then SetupRecordForm ties table, navigator and count
 * label together.
 */
#include "Unit21.h"

#include "ui_Unit21.h"

#include "DataModule2.h"
#include "PartnerRecord.h"
#include "ProgramData.h"
#include "UiControls.h"
#include "UiEvents.h"

TForm21::TForm21()
    : TRecordEditForm(QStringLiteral("Partner adatok módosítása:")),
      FUi(std::make_unique<Ui::TForm21Ui>()) {
  setObjectName("Form21");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  BindPartnerRecord(*FUi, false);

  BindPartnerNavigator(*FUi, {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel, nbRefresh});

  // Each button is paired with a form id as text, which must equal the FormId of the dialog meant.
  SetupRecordForm({
      []() -> TQvlTable& { return *DataModule2().tbl_Partner; },
      FUi->DBNavigator1,
      FUi->Label2,
      QStringLiteral("Üres a partner adattábla !"),
      {{FUi->SpeedButton1, "TForm22"},
       {FUi->SpeedButton2, "TForm23"},
       {FUi->SpeedButton3, "TForm24"}},
      QStringLiteral("Üres a szállító adattábla !"),
  });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm21::~TForm21() = default;
