/*
 * Leads the user from a product to one of its stock movements and on to the form that cancels it.
 * TProductSearch runs the upper half on this form's widgets, and a successful Choose links the
 * movement table to the product table so that the lower grid follows the product. That link sits
 * on a table shared with other forms, so ShowMovements is the single place that sets and removes
 * it, and closing, discarding and resetting all go through it. OpenMovement then examines the
 * current row to decide which form to open.
 */
#include "Unit51.h"

#include "ui_Unit51.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "ProductSearch.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "StockViews.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

namespace {

TQvlTable& StockMovements() {
  return *DataModule2().tbl_Rakt_mozg;
}

} // namespace

TForm51::TForm51()
    : TOrmForm(QStringLiteral("Raktári mozgás sztornózása:")),
      FUi(std::make_unique<Ui::TForm51Ui>()) {
  setObjectName("Form51");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TForm51Ui& ui = *FUi;

  // The search works on widgets from FUi. FSearch is declared after FUi in the class, so it is
  // destroyed before it.
  FSearch = std::make_unique<TProductSearch>(
      TProductSearch::TControls{ui.Label2, ui.RadioButton1, ui.RadioButton3, ui.Edit1, ui.Edit2,
                                ui.SpeedButton1, ui.DBGrid1, ui.BitBtn4, ui.Edit6, ui.Edit9,
                                ui.Edit7, ui.Edit12},
      TProductSearch::TOptions{
          QStringLiteral("Alkatrész keresés:"),
          QStringLiteral("Dupla klikk: Termék adatok részletes áttekintése|Dupla klikk: Termék "
                         "adatok részletes áttekintése !"),
          QStringLiteral("Termék kiválasztása a sztornózáshoz !"), 150, 244, true});

  TDBGrid& grid = *ui.DBGrid2;
  grid.SetReadOnly(true);
  grid.SetRowSelect(true);
  const struct {
    const char* Field;
    const char* Title;
    int Width;
  } columns[] = {{"TTSZ", "Tétel sz.", 60},       {"DAT", "Dátum", 80},
                 {"BIZ", "Bizonylat szám", 110},  {"BEVBIZ", "Bev.-i biz.", 110},
                 {"KIVBIZ", "Kiv.-i biz.", 110},  {"KESZLE", "Készl. m. előtt", 95},
                 {"EGYSAR", "Egys. ár", 75},      {"BEVET", "Bevét", 70},
                 {"KIVET", "Kivét", 70},          {"AR", "Ár", 85},
                 {"KESZL", "Készlet", 75},        {"STORNO", "Sztornózva", 80},
                 {"STORNOT", "Sztornó tétel", 90}};
  for (const auto& column : columns)
    grid.AddColumn({column.Field, QString::fromUtf8(column.Title), column.Width});
  // Makes the two flag columns, STORNO and STORNOT, read as yes or no words.
  grid.Model().SetBooleanTexts(QStringLiteral("Igen"), QStringLiteral("Nem"));
  SetHint(&grid, QStringLiteral("Dupla click: Tétel megtekintése és sztornózása|Dupla click: "
                                "Tétel megtekintése és sztornózása !"));
  SetHint(ui.BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
  for (QWidget* input : {ui.Edit1, ui.Edit2, ui.Edit6, ui.Edit9, ui.Edit7, ui.Edit12})
    EnterToNextControl(input);

  On(ui.BitBtn4, &QPushButton::clicked, [this] { Choose(); });
  On(ui.BitBtn3, &QPushButton::clicked, [this] { Discard(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
  On(&grid, &TDBGrid::DblClick, [this] { OpenMovement(); });
}

TForm51::~TForm51() = default;

// Shown: the movements of the chosen product only, through a link of Rakt_mozg to the
// product table; hidden: the link goes, so every other form sees the whole table.
void TForm51::ShowMovements(bool shown) {
  TQvlTable& movements = StockMovements();
  TDBGrid& grid = *FUi->DBGrid2;
  if (shown) {
    // The linking field is set before the source, so the link is complete once it takes effect.
    // The count is taken last and therefore covers only the chosen product's movements.
    movements.SetMasterFields("MEGNEV");
    movements.SetMasterSource(DataModule2().dsr_Termek);
    grid.SetDataSource(DataModule2().dsr_Rakt_mozg);
    FUi->Label3->setText(ViewCountText(movements));
  } else {
    // The grid is detached first, so it never displays the unlinked table with every product's
    // movements.
    grid.SetDataSource(nullptr);
    // Hiding may be repeated, as when the form closes after a discard; without a link the table is
    // left untouched.
    if (movements.MasterSource()) {
      movements.SetMasterFields("");
      movements.SetMasterSource(nullptr);
    }
    FUi->Label3->setText(QStringLiteral("0"));
  }
  grid.setEnabled(shown);
  grid.viewport()->update();
}

void TForm51::Reset() {
  FSearch->ShowCount();
  FSearch->Reset();
  // With no products to pick from, the product grid is disabled.
  FUi->DBGrid1->setEnabled(!ViewIsEmpty(TProductSearch::Product()));
  ShowMovements(false);
}

void TForm51::FormShow() {
  Reset();
}

void TForm51::FormClose() {
  // The movements are unlinked before the search lets go of the product table they depend on;
  // Discard keeps the same order.
  ShowMovements(false);
  FSearch->Release();
}

void TForm51::Choose() {
  HourglassCursor wait;
  // If the search makes no choice, the movement grid and the stock figure stay as they were.
  if (!FSearch->Choose()) return;
  // The stock as a whole number.
  FUi->Edit12->setText(QString::number(TProductSearch::Product().FieldByName("AKTK")->AsInteger()));
  ShowMovements(true);
}

void TForm51::Discard() {
  ShowMovements(false);
  FSearch->Release();
  // The products are re-read between the release and the new start, so Reset counts fresh rows.
  // Its own ShowMovements(false) then finds the link already gone.
  TProductSearch::Product().Refresh();
  Reset();
}

void TForm51::OpenMovement() {
  TQvlTable& movements = StockMovements();
  if (movements.IsEmpty()) return;
  const QString errorTitle = QStringLiteral("Hiba történt:");
  // Either flag is enough to refuse: STORNO marks a cancelled row and STORNOT a row that is itself
  // a cancellation.
  if (movements.FieldByName("STORNO")->AsBoolean() ||
      movements.FieldByName("STORNOT")->AsBoolean()) {
    MessageDlg(QStringLiteral("Sztornózott vagy sztornó tétel nem sztornózható !!!"), errorTitle,
               mbOK);
    return;
  }
  const TMovementType type = CurrentMovementType();
  if (type != TMovementType::Unknown) {
    // Only GoodsIn leads to TForm52, and any other known type goes to TForm54, so a type added to
    // the enumeration would open TForm54 as well. The count and the grid are renewed afterwards
    // because the opened form may have changed the movements.
    Forms::ShowModal(type == TMovementType::GoodsIn ? "TForm52" : "TForm54");
    FUi->Label3->setText(ViewCountText(movements));
    FUi->DBGrid2->viewport()->update();
    return;
  }
  // Reached only for an unknown type, in which case no form is opened.
  MessageDlg(QStringLiteral("A bizonylatok alapján nem állapítható meg a mozgás típusa !!!"),
             errorTitle, mbOK);
}
