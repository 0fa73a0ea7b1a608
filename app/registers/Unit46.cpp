/*
 * Lets the user browse the registry and passes the chosen row's number to whichever form was set
 * as the target. The grid, the navigator and Choose all work on the one shared registry table, so
 * the grid's current row is the one handed over. Searching, filtering and viewing are left to
 * other forms opened by their ids. The caller has to set the target before showing the picker, and
 * the row count is renewed after each refresh or filtering started here.
 */
#include "Unit46.h"

#include "ui_Unit46.h"

#include "AntecedentTarget.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <utility>

namespace {

TQvlTable& Registry() {
  return *DataModule2().tbl_Iktatas;
}

// Opens the form registered under id, when the program has it.
void ShowIfRegistered(std::string_view id) {
  // An unknown id is passed over silently, so the button then has no effect.
  if (Forms::IsRegistered(id)) Forms::ShowModal(id);
}

} // namespace

TForm46::TForm46()
    : TOrmForm(QStringLiteral("Előirat kiválasztása:")), FUi(std::make_unique<Ui::TForm46Ui>()) {
  setObjectName("Form46");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TForm46Ui& ui = *FUi;
  ui.DBNavigator1->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  // The table is re-read inside this hook so that the count below it already reflects the new
  // rows; the other buttons only move and leave the count alone.
  ui.DBNavigator1->BeforeAction = [this](TNavigateBtn button) {
    if (button != nbRefresh) return;
    Registry().Refresh();
    ShowCount();
  };
  const Qt::Alignment centre = Qt::AlignHCenter;
  // Columns that give only field, title and width take the default alignment and colour.
  const TColumn columns[] = {
      {"ISZ", QStringLiteral("Iktató szám"), 100, centre, centre, Colors::SkyBlue},
      {"CIM", QStringLiteral("Cím"), 300, Qt::AlignLeft, Qt::AlignLeft, Colors::InfoBk},
      {"TIP", QStringLiteral("Típus"), 150},
      {"TARGY", QStringLiteral("Tárgy"), 300},
      {"IRANY", QStringLiteral("Irány"), 150},
      {"ERKDAT", QStringLiteral("Érkezett"), 90, centre, centre},
      {"ERKMOD", QStringLiteral("Érkezés módja"), 150},
      {"PARTNER", QStringLiteral("Partner"), 250},
      {"KSZO", QStringLiteral("Kereső szó"), 150},
      {"HIVSZ", QStringLiteral("Hivatkozási szám"), 150},
  };
  for (const TColumn& column : columns)
    ui.DBGrid1->AddColumn(column);
  ui.DBGrid1->SetReadOnly(true);
  SetHint(ui.DBGrid1, QStringLiteral("Dupla klikk: Megtekint|Dupla klikk: Kiválasztott iktatás "
                                     "adatainak megtekintése !"));
  SetHint(ui.BitBtn2, QStringLiteral("Irat kiválasztása !"));
  SetHint(ui.SpeedButton1, QStringLiteral("Keresés|Előirat keresése !"));
  SetHint(ui.SpeedButton2, QStringLiteral("Szűrés|Iktatások körének szűrése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
  On(ui.BitBtn2, &QPushButton::clicked, [this] { Choose(); });
  On(ui.SpeedButton1, &QToolButton::clicked, [] { ShowIfRegistered("TForm56"); });
  // The filter can change how many rows are visible, so the count is renewed once that form has
  // closed.
  On(ui.SpeedButton2, &QToolButton::clicked, [this] {
    ShowIfRegistered("TForm181");
    ShowCount();
  });
  // The double click shows the document read-only, as its hint says.
  On(ui.DBGrid1, &TDBGrid::DblClick, [] {
    if (!ViewIsEmpty(Registry())) ShowIfRegistered("TForm136");
  });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm46::~TForm46() = default;

// The data module is created after the forms: the grid meets the registry at the first
// showing.
void TForm46::BindData() {
  FUi->DBGrid1->SetDataSource(DataModule2().dsr_Iktatas);
  FUi->DBNavigator1->SetDataSource(DataModule2().dsr_Iktatas);
}

void TForm46::ShowCount() {
  FUi->Label2->setText(ViewCountText(Registry()));
}

void TForm46::Choose() {
  // Without a target or a current row there is nothing to hand over. The target is a plain pointer
  // that this form does not own, and it is kept between showings.
  if (!FTarget || ViewIsEmpty(Registry())) return;
  FTarget->SetAntecedent(QString::fromStdString(Registry().FieldByName("ISZ")->AsString()));
}

void TForm46::FormShow() {
  // The exchange returns the old flag and sets it to true: the first showing gets false and binds,
  // later ones get true and skip the binding.
  if (!std::exchange(FBound, true)) BindData();
  ShowCount();
}
