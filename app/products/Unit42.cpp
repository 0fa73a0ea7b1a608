#include "Unit42.h"

#include "ui_Unit42.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "PhotoFrame.h"
#include "ProductRecord.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <utility>

namespace {
const QString EmptyProducts = QStringLiteral("Üres a termék adattábla !");
} // namespace

TForm42::TForm42()
    : TRecordEditForm(QStringLiteral("Termék adatok módosítása:")),
      FUi(std::make_unique<Ui::TForm42Ui>()) {
  setObjectName("Form42");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FPhotoFrame = new TPhotoFrame(*FUi->DBImage1, this);
  SetHint(FUi->SpeedButton1, QStringLiteral("Név módosítása|Megnevezés módosítása !"));

  SetupRecordForm({
      []() -> TQvlTable& { return *DataModule2().tbl_Termek; },
      FUi->DBNavigator1,
      FUi->Label2,
      EmptyProducts,
      {{FUi->SpeedButton1, "TForm43"}},
      EmptyProducts,
  });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm42::~TForm42() = default;

// The frame writes FOTO, putting the row into edit mode first.
void TForm42::SetPhoto(const QImage& picture) {
  FUi->DBImage1->LoadPicture(picture);
}

// The data module is created after this form: the controls meet its tables at the first
// showing.
void TForm42::FormShow() {
  if (!std::exchange(FBound, true))
    BindProductRecord(*FUi, false, {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel, nbRefresh});
  RefreshProductLists();
  TRecordEditForm::FormShow();
  FUi->SpeedButton1->setEnabled(true);
}

void TForm42::BeforeNavigate(TNavigateBtn button) {
  TQvlTable& table = Table();
  // On an empty table the base refuses the action; the rename button goes off with it.
  if (ViewIsEmpty(table)) FUi->SpeedButton1->setEnabled(false);
  TRecordEditForm::BeforeNavigate(button);
  if (button == nbPost && table.State() != dsBrowse &&
      QString::fromStdString(table.FieldByName("MEGNEV")->AsString()) != DataModule2().v_termnev &&
      MessageDlg(QStringLiteral("Megváltozott a megnevezés !  Biztosan tároljuk a módosításokat ?"),
                 QStringLiteral("Figyelem:"), mbYesNo) != mrYes)
    Abort();
}
