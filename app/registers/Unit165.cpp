/*
 * Shows the movements of the current product, with an optional date range, a detail view for each
 * movement and a printout. The navigator walks the product table while the grid shows the movement
 * table, linked to it as long as the form is open, so moving to another product changes the grid's
 * rows. Label5 counts the movements and is renewed after a product change, a refresh or a filter
 * change. FormShow keeps the table's filter before anything alters it, and FormClose gives it
 * back.
 */
#include "Unit165.h"

#include "ui_Unit165.h"

#include "DataModule2.h"
#include "DataSource.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "MaskEdit.h"
#include "NavigatorHints.h"
#include "OverviewForm.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "RecordEditForm.h"
#include "StockReports.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// One grid column; the alignment defaults to left, so text columns in the table below leave it
// out.
struct TMovementColumn {
  const char* Field;
  const char* Title;
  int Width;
  Qt::Alignment Alignment = Qt::AlignLeft;
};
constexpr Qt::Alignment Number = Qt::AlignRight;
constexpr Qt::Alignment Flag = Qt::AlignHCenter;
constexpr TMovementColumn MovementColumns[] = {{"TTSZ", "Tétel sz.", 56, Number},
                                               {"MEGNEV", "Termék megnevezés", 160},
                                               {"DAT", "Dátum", 76},
                                               {"SZALL", "Szállító", 110},
                                               {"BIZ", "Bizonylat szám", 100},
                                               {"BEVBIZ", "Bev.-i biz.", 100},
                                               {"KIVBIZ", "Kiv.-i biz.", 100},
                                               {"KIVOK", "Kivételezés oka", 110},
                                               {"KESZLE", "Készl. m. előtt", 90, Number},
                                               {"EGYSAR", "Egys. ár", 80, Number},
                                               {"BEVET", "Bevét", 70, Number},
                                               {"KIVET", "Kivét", 70, Number},
                                               {"AR", "Ár", 90, Number},
                                               {"KESZL", "Készlet", 70, Number},
                                               {"STORNO", "Sztornózva", 76, Flag},
                                               {"STORNOT", "Sztornó tétel", 84, Flag},
                                               {"BIZNYOMT", "Biz. nyomtatva", 90, Flag}};
} // namespace

// The report is built once with the form and reused for every printout, which is why Print has to
// put it back into its initial state each time.
TForm165::TForm165()
    : TOrmForm(QStringLiteral("Raktári mozgás adatok:")), FUi(std::make_unique<Ui::TForm165Ui>()),
      FReport168(MakeQuickReport168()) {
  setObjectName("Form165");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());

  TDBNavigator& navigator = *FUi->DBNavigator1;
  navigator.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  SetNavigatorHints(navigator);
  // The navigator belongs to the product table, so its refresh button would not by itself reload
  // the movements. The hook reloads both tables and then the count; the other buttons pass through
  // untouched.
  navigator.BeforeAction = [this](TNavigateBtn button) {
    if (button != nbRefresh) return;
    ProductTable().Refresh();
    MovementTable().Refresh();
    ShowMovementCount();
  };

  TDBGrid& grid = *FUi->DBGrid1;
  grid.SetReadOnly(true);
  for (const TMovementColumn& column : MovementColumns)
    grid.AddColumn(
        TColumn(column.Field, QString::fromUtf8(column.Title), column.Width, column.Alignment));
  // The same pair of texts that FieldText uses, so a flag reads alike in the grid and wherever a
  // field is shown as text.
  grid.Model().SetBooleanTexts(FlagText(true), FlagText(false));
  SetHint(&grid, QStringLiteral("Dupla click: Tétel részletes adatai|Dupla click: Tétel részletes "
                                "adatainak megtekintése !"));

  for (TMaskEdit* date : {FUi->MaskEdit1, FUi->MaskEdit2}) {
    date->SetEditMask(QString::fromUtf8(StockTexts::DateMask));
    EnterToNextControl(date);
  }
  FUi->SpeedButton1->setIcon(PrinterIcon());
  SetHint(FUi->SpeedButton1, QStringLiteral("Nyomtatás|Adatok nyomtatása !"));
  FUi->SpeedButton2->setIcon(StandardIcon(QStyle::SP_FileDialogContentsView));
  SetHint(FUi->SpeedButton2, QStringLiteral("Beállítás|Szűrés beállítása !"));
  SetHint(FUi->BitBtn4,
          QStringLiteral("Akt. tétel megjelenítése|Aktuális tétel részletes adatai !"));
  FUi->BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));

  On(FUi->CheckBox1, &QCheckBox::toggled, [this](bool on) { RangeSwitched(on); });
  On(FUi->SpeedButton2, &QToolButton::clicked, [this] { ApplyRange(); });
  On(&grid, &TDBGrid::DblClick, [this] { ShowMovement(); });
  On(FUi->BitBtn4, &QPushButton::clicked, [this] { ShowMovement(); });
  On(FUi->SpeedButton1, &QToolButton::clicked, [this] { Print(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm165::~TForm165() {
  // The registered callback holds this form's pointer and must not outlive it. A form never shown
  // has registered nothing, and at shutdown the data module may be gone first.
  if (FBound && HasDataModule2()) DataModule2().UnregisterViews(FormId);
}

// The index runs from 0 to 3 and is not checked. Index 3 gives DBEdit5, the stock field AKTK, as
// the numbering of the edits skips 4.
TDBEdit& TForm165::ProductEdit(int index) const {
  TDBEdit* const edits[] = {FUi->DBEdit1, FUi->DBEdit2, FUi->DBEdit3, FUi->DBEdit5};
  return *edits[index];
}

TDBGrid& TForm165::MovementGrid() const {
  return *FUi->DBGrid1;
}

void TForm165::FormShow() {
  TDataModule2& data = DataModule2();
  // Binding and registering happen once, on the first showing; a second registration would leave
  // two callbacks for the same form.
  if (!FBound) {
    BindFieldEdits(data.dsr_Termek,
                   {{FUi->DBEdit1, "MEGNEV"},
                    {FUi->DBEdit2, "TIP"},
                    {FUi->DBEdit3, "GYARTO"},
                    {FUi->DBEdit5, "AKTK"}},
                   [](TDBEdit*) { return true; });
    FUi->DBNavigator1->SetDataSource(data.dsr_Termek);
    FUi->DBGrid1->SetDataSource(data.dsr_Rakt_mozg);
    data.RegisterView(TViewEvent::TermekScroll, std::string(FormId),
                      [this](const TViewUpdate& update) {
                        // Runs when the product table scrolls. An update without a count leaves
                        // the label as it is.
                        if (update.Count) FUi->Label5->setText(*update.Count);
                      });
    FBound = true;
  }
  TQvlTable& movements = MovementTable();
  // What the form changes on Rakt_mozg is kept before the range box is reset, which may
  // switch the filter off: closing gives back the filter the table had.
  FLink.Keep();
  movements.First();
  FUi->Label2->setText(ViewCountText(ProductTable()));
  // A checked box runs its handler, which switches the range filter off.
  FUi->CheckBox1->setChecked(false);
  // If the box was already unchecked its handler has not run, so the range controls are disabled
  // here as well.
  FUi->MaskEdit1->setEnabled(false);
  FUi->MaskEdit2->setEnabled(false);
  FUi->SpeedButton2->setEnabled(false);
  FUi->MaskEdit1->Clear();
  FUi->MaskEdit2->Clear();
  FLink.Link();
  // Counted after linking, so that the label gives the current product's movements and not those
  // of the whole table.
  ShowMovementCount();
}

void TForm165::FormClose() {
  FLink.Unlink();
}

void TForm165::ShowMovementCount() {
  FUi->Label5->setText(ViewCountText(MovementTable()));
}

// Off: the dates are disabled and the range filter switched off; its text stays.
void TForm165::RangeSwitched(bool on) {
  FUi->SpeedButton2->setEnabled(on);
  FUi->MaskEdit1->setEnabled(on);
  FUi->MaskEdit2->setEnabled(on);
  // Switching on merely opens the fields; the rows stay unfiltered until ApplyRange has two dates.
  // Because the filter is switched off below, checking the box again does not revive the earlier
  // range by itself.
  if (on) return;
  MovementTable().SetFiltered(false);
  ShowMovementCount();
}

void TForm165::ApplyRange() {
  // When a date is missing the filter has not changed, so the count still holds.
  if (ApplyDateRange(*FUi->MaskEdit1, *FUi->MaskEdit2)) ShowMovementCount();
}

// A cancellation carries the document number of the opposite kind: the cancellation of a
// goods in opens in the goods-out view, and the other way round.
void TForm165::ShowMovement() {
  // A row with only BEVBIZ filled opens TForm166, one with only KIVBIZ opens TForm167. An empty
  // grid also comes out as Unknown and gets the same message as a row with both numbers or none.
  switch (CurrentMovementType()) {
  case TMovementType::GoodsIn:
    Forms::ShowModal("TForm166");
    break;
  case TMovementType::GoodsOut:
    Forms::ShowModal("TForm167");
    break;
  case TMovementType::Unknown:
    MessageDlg(QString::fromUtf8(StockTexts::UnknownType), QString::fromUtf8(StockTexts::Error),
               mbOK);
    break;
  }
}

// The report prints what the grid shows; afterwards it is left without data and with its
// designed title, whether or not the preview succeeded.
void TForm165::Print() {
  TQuickReport& report = *FReport168;
  TQRItem* title = report.FindItem("QRLabel1");
  TQRItem* subtitle = report.FindItem("QRLabel22");
  // Shared by the normal and the failing path, so both leave the report in the same state.
  const auto reset = [&] {
    SetMovementData(report, nullptr);
    title->Caption = QString::fromUtf8(MovementListTitle);
    subtitle->Caption.clear();
  };
  title->Caption = QString::fromUtf8(MovementPrintTitle);
  subtitle->Caption.clear();
  // The data set is taken from the grid, so the product link and an active date range apply to the
  // printout too. It has to stay set until the modal preview returns.
  SetMovementData(report, FUi->DBGrid1->DataSource()->DataSet());
  try {
    report.PreviewModal();
  } catch (...) {
    // The report outlives a failed preview, so it is reset before the exception goes on to the
    // caller.
    reset();
    throw;
  }
  reset();
}
