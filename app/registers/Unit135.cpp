/*
 * Shows the products in a read-only grid and leads on to the inventory report, the record view and
 * the movements. The grid shares the product table's data source, so the row chosen in it is the
 * table's current row, and ShowMovements takes its product from there. The movement view opens
 * only after a movement has been found for that product.
 */
#include "Unit135.h"

#include "ui_Unit135.h"

#include "DataModule2.h"
#include "DbGrid.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "StockReports.h"
#include "StockViews.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"

#include <QPushButton>
#include <QStyle>

namespace {
// One grid column: the field it reads, its UTF-8 heading, its width and its alignment.
struct TInventoryColumn {
  const char* Field;
  const char* Title;
  int Width;
  Qt::Alignment Alignment;
};
// The constructor adds the columns in this order, so the order here is the order on screen.
constexpr TInventoryColumn InventoryColumns[] = {
    {"MEGNEV", "Megnevezés", 180, Qt::AlignLeft},
    {"AKTK", "Aktuális készlet", 92, Qt::AlignRight},
    {"KERT", "Készl. ért. ut. besz.-i áron", 152, Qt::AlignRight},
    {"KERTDAT", "Készl. ért. sz. dát.", 104, Qt::AlignHCenter},
    {"BAR", "Ut. besz.-i ár", 86, Qt::AlignRight},
    {"RTTSZ", "Ut. rakt.-i t. szám", 108, Qt::AlignRight}};
} // namespace

TForm135::TForm135()
    : TOrmForm(QStringLiteral("Termékek leltár adatai:")), FUi(std::make_unique<Ui::TForm135Ui>()) {
  setObjectName("Form135");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  TDBGrid& grid = *FUi->DBGrid1;
  grid.SetReadOnly(true);
  for (const TInventoryColumn& column : InventoryColumns)
    grid.AddColumn(
        TColumn(column.Field, QString::fromUtf8(column.Title), column.Width, column.Alignment));
  SetHint(&grid, QStringLiteral("Aktuális termék adatai|Aktuális termék adatai !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Termék elem adatai !"));
  SetHint(FUi->BitBtn4, QStringLiteral("Aktuális termék raktári mozgásai !"));
  FUi->BitBtn2->setIcon(PrinterIcon());
  SetHint(FUi->BitBtn2, QStringLiteral("Leltár lista nyomtatása !"));
  FUi->BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));

  On(&grid, &TDBGrid::DblClick, [] { Forms::ShowModal("TForm129"); });
  On(FUi->BitBtn3, &QPushButton::clicked, [] { Forms::ShowModal("TForm129"); });
  On(FUi->BitBtn4, &QPushButton::clicked, [this] { ShowMovements(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [] { MakeQuickReport172()->PreviewModal(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm135::~TForm135() = default;

void TForm135::FormShow() {
  // The grid is bound on the first showing rather than in the constructor, and the flag keeps
  // later showings from binding it again. The count below is renewed each time, as the table may
  // have changed in between.
  if (!FBound) {
    FUi->DBGrid1->SetDataSource(DataModule2().dsr_Termek);
    FBound = true;
  }
  FUi->Label2->setText(ViewCountText(ProductTable()));
}

// Whether the product has a movement is looked up by its name among the movements the
// table's filter lets through, as the movement view would show them.
void TForm135::ShowMovements() {
  TQvlTable& products = ProductTable();
  const bool hasMovement =
      !ViewIsEmpty(products) &&
      MovementTable().Locate("MEGNEV", Variant(products.FieldByName("MEGNEV")->AsString()), 0);
  if (!hasMovement) {
    MessageDlg(QString::fromUtf8(StockTexts::NoMovement), QString::fromUtf8(StockTexts::Attention),
               mbOK);
    return;
  }
  Forms::ShowModal("TForm165");
}
