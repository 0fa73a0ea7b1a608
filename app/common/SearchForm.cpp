/*
 * Runs search windows over the data module's tables, each shaped by a TSearchSpec and the register
 * it points to. Free functions turn the spec into captions, grid columns and a table or data
 * source, and the constructor builds the controls from them. Showing the window saves the table's
 * index name and switches to the search index, each change of the text moves the table to the
 * nearest key, and closing puts the index back. The table is shared, so its index, filter and
 * position change for its other users too while the window is open.
 */
#include "SearchForm.h"

#include "OverviewForm.h"
#include "TableLookups.h"

#include "ui_SearchForm.h"

#include "DataModule2.h"
#include "DataSource.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "NavigatorHints.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

// Returns a pointer into the given vector, valid only while that vector is unchanged, or nullptr
// when no column has the field.
const TSearchColumn* FindColumn(const std::vector<TSearchColumn>& columns, std::string_view field) {
  for (const TSearchColumn& column : columns)
    if (column.Field == field) return &column;
  return nullptr;
}

// A spec without a key column uses its index name as a field name, so that name must then be among
// the grid columns, or SearchColumns throws when the key column leads.
std::string_view KeyColumnOf(const TSearchSpec& spec) {
  return spec.KeyColumn.empty() ? spec.Index : spec.KeyColumn;
}

// The key colour wins over the column's own shade. A column with neither passes on an invalid
// QColor, meaning no colour was chosen.
TColumn GridColumn(const TSearchColumn& column, bool key) {
  const Qt::Alignment alignment = column.Centred ? Qt::AlignHCenter : Qt::AlignLeft;
  QColor colour;
  if (key)
    colour = Colors::InfoBk;
  else if (column.Shade == TColumnShade::SkyBlue)
    colour = Colors::SkyBlue;
  else if (column.Shade == TColumnShade::MoneyGreen)
    colour = Colors::MoneyGreen;
  return TColumn(std::string(column.Field), Utf8(column.Title), column.Width, alignment, alignment,
                 colour);
}

} // namespace

TDataSource& DataSourceOf(std::string_view shortName) {
  TDataModule2& dataModule = DataModule2();
// Expands to one comparison for each table in the data module's list, so a table added there is
// found here without further change, provided it has a matching dsr_ member.
#define ORMIDAL_SOURCE_OF(name)                                                                    \
  if (shortName == #name) return *dataModule.dsr_##name;
  ORMIDAL_DATAMODULE_TABLES(ORMIDAL_SOURCE_OF)
#undef ORMIDAL_SOURCE_OF
  throw Exception("No data source for the table " + std::string(shortName));
}

TQvlTable& TableOf(std::string_view shortName) {
  TQvlTable* table = DataModule2().TableByShortName(shortName);
  if (!table) throw Exception("No table component " + std::string(shortName));
  return *table;
}

// A spec's own caption is used whole. Otherwise a register beginning "X" with the key words "név"
// gives "X /név alapján/:".
QString SearchCaption(const TSearchSpec& spec) {
  if (spec.Caption) return Utf8(spec.Caption);
  return Utf8(spec.Register->CaptionBegin) + " /" + Utf8(spec.KeyWords) + " alapján/:";
}

// Only a null caption falls back to the register's. An empty one is kept, and the constructor then
// hides both count labels.
QString SearchCountCaption(const TSearchSpec& spec) {
  return Utf8(spec.CountCaption ? spec.CountCaption : spec.Register->CountCaption);
}

QString SearchErrorTitle(const TSearchSpec& spec) {
  return Utf8(spec.ErrorTitle ? spec.ErrorTitle : spec.Register->ErrorTitle);
}

// Puts the leading columns first, then the register's remaining columns in their own order,
// starting at RestFrom. With register columns A, B, C, D, leading C and RestFrom B, the grid shows
// C, B, D.
std::vector<TColumn> SearchColumns(const TSearchSpec& spec) {
  const std::vector<TSearchColumn>& base = spec.Register->Columns;
  auto lookUp = [&](std::string_view field) -> const TSearchColumn& {
    // The spec's version of a column replaces the register's title, width and shade. A column
    // known only to the spec appears only if it is listed as leading, since the second loop walks
    // the register's columns.
    if (const TSearchColumn* own = FindColumn(spec.Columns, field)) return *own;
    if (const TSearchColumn* column = FindColumn(base, field)) return *column;
    throw Exception(std::string(spec.FormId) + ": no grid column " + std::string(field));
  };
  std::vector<std::string_view> leading = spec.Leading;
  if (leading.empty()) leading.push_back(KeyColumnOf(spec));

  std::vector<TColumn> columns;
  for (std::string_view field : leading)
    columns.push_back(GridColumn(lookUp(field), field == KeyColumnOf(spec)));
  // Once set, it stays set for the later columns. A RestFrom that matches no register column
  // leaves the grid with the leading columns alone.
  bool reached = spec.RestFrom.empty();
  for (const TSearchColumn& column : base) {
    reached = reached || column.Field == spec.RestFrom;
    if (!reached || std::find(leading.begin(), leading.end(), column.Field) != leading.end())
      continue;
    columns.push_back(GridColumn(lookUp(column.Field), false));
  }
  return columns;
}

void SearchNearest(TQvlTable& table, std::string_view index, const QString& text,
                   const QString& errorTitle) {
  try {
    // Set on every search, so the lookup does not depend on the sort order last left on the shared
    // table. The index is not put back here; that is up to the caller.
    table.SetIndexName(std::string(index));
    table.FindNearest({Variant(text.toStdString())});
  } catch (const EDatabaseError&) {
    MessageDlg("Hiba történt !!!", errorTitle, mbOK);
  } catch (const EConvertError&) {
    // The key field's refusal of the text ("12a" for a number): the user's to mend.
    MessageDlg("Hiba történt !!!", errorTitle, mbOK);
  }
}

TSearchForm::TSearchForm(const TSearchSpec& spec)
    : TOrmForm(SearchCaption(spec)), FSpec(spec), FUi(std::make_unique<Ui::TSearchFormUi>()) {
  // The object name is the form id without its first character. The length is passed because a
  // string_view need not end in a null.
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(640, 399);

  FUi->Label1->setText(Utf8(spec.Label1));
  FUi->Edit1->setMaxLength(spec.MaxLength);
  // The form file's text "Edit1" is never seen: a showing empties it, and a window that
  // keeps its text between showings starts empty.
  FUi->Edit1->clear();
  SetHint(FUi->Edit1,
          spec.EditHint ? Utf8(spec.EditHint) : "Keresendő " + Utf8(spec.KeyWords) + " !");
  const QString countCaption = SearchCountCaption(spec);
  FUi->Label2->setText(countCaption);
  FUi->Label2->setVisible(!countCaption.isEmpty());
  FUi->Label3->setVisible(!countCaption.isEmpty());
  SetHint(FUi->BitBtn1, "Befejezés !");

  TDBNavigator& navigator = *FUi->DBNavigator1;
  if (spec.Flags.RefreshOnly) {
    navigator.SetVisibleButtons({nbRefresh});
  } else {
    navigator.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  }
  SetNavigatorHints(navigator);
  // Runs ahead of the navigator's own action: the table is refreshed here first, so the count is
  // taken from fresh rows. The moving buttons leave the count alone.
  navigator.BeforeAction = [this](TNavigateBtn button) {
    if (button != nbRefresh) return;
    Table().Refresh();
    ShowCount();
  };

  TDBGrid& grid = *FUi->DBGrid1;
  grid.SetReadOnly(true);
  for (const TColumn& column : SearchColumns(spec))
    grid.AddColumn(column);
  grid.Model().SetBooleanTexts(FlagText(true), FlagText(false));
  const QString word = Utf8(spec.Register->HintWord);
  SetHint(&grid, spec.GridHint
                     ? Utf8(spec.GridHint)
                     : "Dupla klikk: Megtekint|Dupla klikk: " + word + " adatainak megtekintése !");
  On(&grid, &TDBGrid::DblClick, [this] { ShowRecordView(); });

  FUi->BitBtn3->setVisible(spec.Flags.ViewButton);
  if (spec.ViewHint) SetHint(FUi->BitBtn3, Utf8(spec.ViewHint));
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { ShowRecordView(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  // Connected after the clear above, so building the window starts no search while the tables may
  // still be closed.
  On(FUi->Edit1, &QLineEdit::textChanged, [this] { Edit1Change(); });
}

TSearchForm::~TSearchForm() = default;

TQvlTable& TSearchForm::Table() const {
  return TableOf(FSpec.Register->ShortName);
}

// The grid and the navigator meet the data module's source at the first showing: the
// forms are made before the data module's tables open.
void TSearchForm::Bind() {
  // The source is attached once and stays attached after closing, so later showings skip this.
  if (FBound) return;
  TDataSource& source = DataSourceOf(FSpec.Register->ShortName);
  FUi->DBNavigator1->SetDataSource(&source);
  FUi->DBGrid1->SetDataSource(&source);
  FBound = true;
}

void TSearchForm::ShowCount() {
  FUi->Label3->setText(QString::number(ViewCount(Table())));
}

void TSearchForm::FormShow() {
  Bind();
  // Such a window keeps its text, and the table's index and filter are neither saved nor changed.
  // FormClose must test the same flag, or it would restore values that were never saved.
  if (FSpec.Flags.KeepBetweenShows) return;
  TQvlTable& table = Table();
  ShowCount();
  // Must come before the input is emptied: if text was left from the last showing, emptying it
  // fires Edit1Change, which already sets the search index. Saved any later, the search index
  // itself would be restored at closing.
  FSavedIndexName = table.IndexName();
  if (FSpec.Flags.FilterOffWhileShown) {
    FSavedFiltered = table.Filtered();
    table.SetFiltered(false);
  }
  FUi->Edit1->setText(QString());
  table.SetIndexName(std::string(FSpec.Index));
  // Also undoes any move made by the search that emptying the input may have started.
  table.First();
}

void TSearchForm::FormClose() {
  if (FSpec.Flags.KeepBetweenShows) return;
  TQvlTable& table = Table();
  table.SetIndexName(FSavedIndexName);
  // FSavedFiltered is written only under this flag, so it may be read only under it.
  if (FSpec.Flags.FilterOffWhileShown) table.SetFiltered(FSavedFiltered);
}

// One index lookup per change of the text, with no delay.
void TSearchForm::Edit1Change() {
  SearchNearest(Table(), FSpec.Index, FUi->Edit1->text(), SearchErrorTitle(FSpec));
}

void TSearchForm::ShowRecordView() {
  // The record views come with their registers; until one exists the double-click
  // opens nothing.
  if (Forms::IsRegistered(FSpec.Register->RecordView)) Forms::ShowModal(FSpec.Register->RecordView);
}
