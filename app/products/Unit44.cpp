#include "Unit44.h"

#include "ui_Unit42.h"

#include "DataModule2.h"
#include "PhotoFrame.h"
#include "ProductRecord.h"
#include "ProgramData.h"
#include "UiEvents.h"

#include <utility>

TForm44::TForm44()
    : TRecordDeleteForm(QStringLiteral("Termék adatok törlése:")),
      FUi(std::make_unique<Ui::TForm42Ui>()) {
  setObjectName("Form44");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FUi->SpeedButton1->hide();
  new TPhotoFrame(*FUi->DBImage1, nullptr);

  SetupRecordForm({
      []() -> TQvlTable& { return *DataModule2().tbl_Termek; },
      FUi->DBNavigator1,
      FUi->Label2,
      QStringLiteral("Üres a termék adattábla !"),
      {},
      {},
  });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm44::~TForm44() {
  if (FBound && HasDataModule2()) DataModule2().UnregisterViews(FormId);
}

// The data module is created after this form: the controls meet its tables at the first
// showing, and from then on every Termek delete writes the exact count of the view.
void TForm44::FormShow() {
  if (!std::exchange(FBound, true)) {
    BindProductRecord(*FUi, true, {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbRefresh});
    DataModule2().RegisterView(TViewEvent::TermekDelete, std::string(FormId),
                               [this](const TViewUpdate&) { ShowCount(); });
  }
  RefreshProductLists();
  TRecordDeleteForm::FormShow();
}
