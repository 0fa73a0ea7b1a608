/*
 * Builds both rate windows from one layout, with the kind given by TForm357 or TForm361 deciding
 * which controls are shown and connected. The constructor sets up columns and handlers; FormShow
 * attaches the controls to the data module and registers for its count updates. Both kinds work on
 * the data module's one rate table, not on copies of it.
 */
#include "RateViewForm.h"

#include "ui_RateView.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "DbTypes.h"
#include "NavigatorHints.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RateAnswer.h"
#include "SearchForm.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"
#include "Unit358.h"
#include "Unit359.h"
#include "Unit362.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
TQvlTable& RateTable() {
  return *DataModule2().tbl_MNB_Arf;
}

} // namespace

// FFormId is only a view, so the id's characters must outlive the form; both derived classes pass
// their static constexpr FormId.
TRateViewForm::TRateViewForm(TKind kind, std::string_view formId, const char* caption)
    : TOrmForm(QString::fromUtf8(caption)), FKind(kind), FFormId(formId),
      FUi(std::make_unique<Ui::TRateViewUi>()) {
  // The object name is the form id without its first letter: "TForm357" gives "Form357".
  setObjectName(QString::fromLatin1(formId.data(), qsizetype(formId.size())).mid(1));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  const bool overview = kind == TKind::Overview;

  TDBNavigator& navigator = *FUi->DBNavigator1;
  // The overview's navigator keeps only moving and refreshing, in line with its read-only grid.
  if (overview) navigator.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  SetNavigatorHints(navigator);
  navigator.SetConfirmDelete(false);
  // Buttons other than refresh go on to the navigator's own action. For refresh, the count is
  // written after the table has been re-read, so it matches the new rows.
  navigator.BeforeAction = [this](TNavigateBtn button) {
    if (button != nbRefresh) return;
    RateTable().Refresh();
    WriteCount();
    Abort(); // the refresh is done, once
  };

  TDBGrid& grid = *FUi->DBGrid1;
  grid.AddColumn(TColumn("DAT", QString::fromUtf8("Dátum"), 90, Qt::AlignHCenter, Qt::AlignHCenter,
                         Colors::InfoBk));
  // Each currency code is both the field name and the column title, so the table's fields must be
  // named exactly as in RateCurrencies. With DAT the grid has 36 columns.
  for (std::string_view code : RateCurrencies)
    grid.AddColumn(TColumn(std::string(code), QString::fromLatin1(code.data(), 3), 70,
                           Qt::AlignHCenter, Qt::AlignHCenter));
  grid.SetReadOnly(overview);
  QPalette palette = grid.palette();
  palette.setColor(QPalette::Text, Colors::Blue);
  grid.setPalette(palette);

  SetHint(FUi->InfoButton, QString::fromUtf8("Információ|Információ a deviza kódokról !"));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->InfoButton, &QToolButton::clicked, [] { Forms::Get<TForm358>().ShowModal(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  if (overview) {
    FUi->BitBtn2->hide();
    // Object names depend on the kind: "SpeedButton1" is the filter button here but the info
    // button in the maintenance window, so a lookup by name must know which window it is in.
    FUi->FilterButton->setObjectName("SpeedButton1");
    FUi->FilterButton->setIcon(StandardIcon(QStyle::SP_FileDialogContentsView));
    FUi->InfoButton->setObjectName("SpeedButton2");
    SetHint(FUi->FilterButton,
            QString::fromUtf8("Szűrés|Megjelenített adatrekordok körének szűrése !"));
    On(FUi->FilterButton, &QToolButton::clicked, [] { Forms::Get<TForm362>().ShowModal(); });
    On(FUi->Edit1, &QLineEdit::textChanged, [this] { Edit1Change(); });
  } else {
    FUi->Label3->hide();
    FUi->Edit1->hide();
    FUi->FilterButton->hide();
    FUi->InfoButton->setObjectName("SpeedButton1");
    SetHint(FUi->BitBtn2, QString::fromUtf8("Árfolyam lekérdezése az MNB szerveréről !"));
    On(FUi->BitBtn2, &QPushButton::clicked, [] { Forms::Get<TForm359>().ShowModal(); });
  }
}

TRateViewForm::~TRateViewForm() = default;

QLabel* TRateViewForm::Label2() const {
  return FUi->Label2;
}
TDBGrid* TRateViewForm::Grid() const {
  return FUi->DBGrid1;
}
TDBNavigator* TRateViewForm::Navigator() const {
  return FUi->DBNavigator1;
}

void TRateViewForm::WriteCount() {
  FUi->Label2->setText(ViewCountText(RateTable()));
}

void TRateViewForm::FormShow() {
  TDataModule2& dataModule = DataModule2();
  // The data sources are attached at the first show only, while the registration below is renewed
  // at every show.
  if (!FBound) {
    FUi->DBNavigator1->SetDataSource(dataModule.dsr_MNB_Arf);
    FUi->DBGrid1->SetDataSource(dataModule.dsr_MNB_Arf);
    FBound = true;
  }
  // The data module keeps registrations per form id; a new data module gets them anew.
  const std::string id(FFormId);
  // Removing the id's earlier registration first lets a repeated show replace it instead of adding
  // another.
  dataModule.UnregisterViews(id);
  const auto writeCount = [this](const TViewUpdate& update) {
    // An update that carries no count leaves the label as it is.
    if (update.Count) FUi->Label2->setText(*update.Count);
  };
  dataModule.RegisterView(FKind == TKind::Overview ? TViewEvent::FilterCount
                                                   : TViewEvent::MnbArfChange,
                          id, writeCount);
  // If the edit is already empty, clear() emits no textChanged and no search runs.
  if (FKind == TKind::Overview)
    FUi->Edit1->clear(); // a text held runs the search with an empty text: the first day
  WriteCount();
}

// Connected to textChanged in the overview only, so the search runs at every change of the text,
// without a confirming key.
void TRateViewForm::Edit1Change() {
  SearchNearest(RateTable(), "DAT", FUi->Edit1->text(), QString::fromUtf8("Árfolyam keresés:"));
}

TForm357::TForm357() : TRateViewForm(TKind::Maintenance, FormId, "MNB árfolyamok karbantartása:") {}

TForm361::TForm361() : TRateViewForm(TKind::Overview, FormId, "MNB árfolyamok áttekintése:") {}
