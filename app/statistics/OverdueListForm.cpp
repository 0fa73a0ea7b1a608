/*
 * Shows a register's shared table, not a query of its own, so moving in the grid moves that
 * table's current row. FormShow attaches the controls and FormClose detaches them. The Columns
 * array drives both the grid and its popup menu, which is why one index serves both. The
 * navigator's refresh first passes through NavigatorBeforeAction, a double click opens the record
 * view on the current row, and printing goes to Reports::Preview.
 */
#include "OverdueListForm.h"

#include "ui_OverdueList.h"

#include "ColumnLook.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "GridViewForm.h"
#include "OverviewForm.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RecordViewLock.h"
#include "StatisticsForms.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"
#include "Utf8Text.h"
#include "WholeForint.h"

#include "NavigatorHints.h"
#include "Unit329.h"
#include "Unit331.h"

#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

struct TOverdueColumn {
  const char* Field; // nullptr: the member's partner
  const char* Title; // nullptr: the member's partner title
  const char* Item;  // the menu item's caption; nullptr: the title
  bool Centred;
  TColumnLook Look;
  bool Amount; // shown as whole forints
};

// The order is the grid's and the menu's, and the constructor names the menu items from
// OverdueColumnItems by position, so a row moved here must move there too.
constexpr TOverdueColumn Columns[] = {
    {"SZLASZ", "Számla szám", nullptr, false, TColumnLook::InfoBk, false},
    {"SZLAKELET", "Számla kelte", nullptr, true, TColumnLook::Plain, false},
    {"FIZHI", "Fiz.-i határidő", "Fizetési határidő", true, TColumnLook::InfoBk, false},
    {"FIZMOD", "Fizetési mód", nullptr, false, TColumnLook::Plain, false},
    {"SUMBR", "Bruttó össz.", "Bruttó végösszeg", true, TColumnLook::SkyBlue, true},
    {"SUMAFA", "ÁFA összesen", "ÁFA végösszeg", true, TColumnLook::Plain, true},
    {nullptr, nullptr, nullptr, false, TColumnLook::Plain, false},
    {"SUMKIEGY", "Kiegyenlítve", nullptr, true, TColumnLook::Plain, false},
    {"MEGFIZ", "Még fizetendő", nullptr, true, TColumnLook::MoneyGreen, true},
    {"KIEGY", "Fizetve", nullptr, true, TColumnLook::Plain, true}};
// Compares the lengths only; a different order would still compile.
static_assert(std::size(Columns) == OverdueColumnItems.size());

} // namespace

// FSpec is a reference, so the spec must outlive the form. No data source is set here, so building
// the window does not bind it to the claims.
TOverdueListForm::TOverdueListForm(const TOverdueListSpec& spec)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec), FUi(std::make_unique<Ui::OverdueList>()) {
  FUi->setupUi(this);
  setObjectName(Utf8(spec.FormId).mid(1));
  FUi->Label2->setText(Utf8(spec.CountCaption));

  TDBNavigator& navigator = *FUi->DBNavigator1;
  navigator.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  SetNavigatorHints(navigator);
  navigator.BeforeAction = [this](TNavigateBtn button) { NavigatorBeforeAction(button); };

  FUi->SpeedButton4->setIcon(PrinterIcon());
  SetHint(FUi->SpeedButton4, QString::fromUtf8("Nyomtatás|Adatok nyomtatása !"));
  FUi->BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));

  TDBGrid& grid = *FUi->DBGrid1;
  grid.SetReadOnly(true);
  grid.Model().SetBooleanTexts(FlagText(true), FlagText(false));
  QStringList items;
  int columnsWidth = 0;
  for (const TOverdueColumn& column : Columns) {
    // The row with null Field and Title is filled from the spec, which is how the lists share one
    // array.
    const std::string field = column.Field ? column.Field : std::string(spec.PartnerField);
    const QString title = column.Title ? QString::fromUtf8(column.Title) : Utf8(spec.PartnerTitle);
    const Qt::Alignment alignment =
        (column.Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    const int width = ColumnWidth(grid, spec.Register, field.c_str(), title);
    const int index = grid.AddColumn(
        TColumn(field, title, width, alignment, alignment, ColumnLookColor(column.Look)));
    // SUMKIEGY is not marked as an amount, so it keeps the grid's default delegate.
    if (column.Amount) grid.setItemDelegateForColumn(index, new TWholeForintDelegate(&grid));
    // One caption per column, without gaps, keeps the menu position equal to the column index.
    // SUMBR is "Bruttó össz." in the grid but "Bruttó végösszeg" in the menu.
    items << (column.Item ? QString::fromUtf8(column.Item) : title);
    columnsWidth += width;
  }
  SetHint(&grid, QString::fromUtf8(
                     "Dupla klikk: Normál  -  Jobb klikk: Oszlopok|Dupla klikk: Váltás normál "
                     "nézetre !  -  Jobb klikk: Oszlopok megjelenítése / elrejtése !"));
  // Created after the loop, when the grid has its columns and items is complete; ColumnItem below
  // already needs it.
  FPopup = new TColumnPopup(grid, items);
  FPopup->setObjectName("PopupMenu1");
  for (size_t i = 0; i < OverdueColumnItems.size(); ++i)
    ColumnItem(int(i)).setObjectName(Utf8(OverdueColumnItems[i]));
  // Wide lists are capped: columns of 900 give 956, while 1200 would give 1256 and is cut to 1100.
  grid.setMinimumSize(std::min(columnsWidth + 56, 1100), 320);

  On(&grid, &TDBGrid::DblClick, [this] { DBGrid1DblClick(); });
  On(FUi->SpeedButton4, &QToolButton::clicked, [this] { SpeedButton4Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  const QSize size = sizeHint();
  SetClientSize(size.width(), size.height());
}

// Detaches the controls from the shared source also when the form is destroyed without a
// FormClose.
TOverdueListForm::~TOverdueListForm() {
  FUi->DBGrid1->SetDataSource(nullptr);
  FUi->DBNavigator1->SetDataSource(nullptr);
}

TDBGrid& TOverdueListForm::DBGrid1() const {
  return *FUi->DBGrid1;
}

QAction& TOverdueListForm::ColumnItem(int column) const {
  // The menu has no separators: an item's position is its column's.
  QAction* item = FPopup->Item(column);
  if (!item) throw Exception("no column item " + std::to_string(column));
  return *item;
}

// Looked up by short name at each call and not cached; a missing component raises an exception, so
// callers need no null check.
TQvlTable& TOverdueListForm::Claims() const {
  TQvlTable* table = DataModule2().TableByShortName(FSpec.Register);
  if (!table) throw Exception("no table component " + std::string(FSpec.Register));
  return *table;
}

void TOverdueListForm::WriteCount() {
  FUi->Label3->setText(ViewCountText(Claims()));
}

// The controls bind to the shared table only while the window shows, so a hidden list
// never reads the claims.
void TOverdueListForm::FormShow() {
  TDataSource& source = SourceOf(FSpec.Register);
  FUi->DBGrid1->SetDataSource(&source);
  FUi->DBNavigator1->SetDataSource(&source);
  WriteCount();
  // The shared table may stand on any row left by another user of it, so the list starts from the
  // top.
  Claims().First();
}

void TOverdueListForm::FormClose() {
  FUi->DBGrid1->SetDataSource(nullptr);
  FUi->DBNavigator1->SetDataSource(nullptr);
}

// Before the navigator's own refresh: the claims and their settlements read again, and
// the count of what the filter now selects.
void TOverdueListForm::NavigatorBeforeAction(int button) {
  // Other buttons go on to the navigator's own action with nothing done here.
  if (button != nbRefresh) return;
  Claims().Refresh();
  TQvlTable* settlements = DataModule2().TableByShortName(FSpec.Settlements);
  if (!settlements) throw Exception("no table component " + std::string(FSpec.Settlements));
  settlements->Refresh();
  // Comes after both refreshes, so the label counts the reread rows.
  WriteCount();
}

void TOverdueListForm::DBGrid1DblClick() {
  // The view shows the claim the shared table stands on: the grid's current row.
  TRecordViewLockHold hold(dynamic_cast<IRecordViewLock*>(&Forms::ById(FSpec.RecordView)));
  // ShowModal returns when the view closes, so the hold covers the whole time it is open. The cast
  // yields null for a form without the lock interface.
  Forms::ShowModal(FSpec.RecordView);
}

void TOverdueListForm::SpeedButton4Click() {
  Reports::Preview(FSpec.Report, true);
}

// Built once at the first call; each entry pairs a form's id with the function that registers its
// class.
const std::vector<TStatisticsForm>& OverdueListForms() {
  static const std::vector<TStatisticsForm> forms = {
      {"TForm329", [] { Forms::Register<TForm329>(); }},
      {"TForm331", [] { Forms::Register<TForm331>(); }}};
  return forms;
}
