/*
 * Gives the stock views their common access to the product and movement tables. A view calls Keep,
 * then Link, and on closing Unlink; in between it may change the movement table's filter, for
 * example through ApplyDateRange. The table is shared by the views, so a filter not put back would
 * carry over into the next one.
 */
#include "StockViews.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "MaskEdit.h"
#include "OverviewForm.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableActions.h"
#include "TableLookups.h"
#include "UiDialogs.h"

TQvlTable& ProductTable() {
  return *DataModule2().tbl_Termek;
}

TQvlTable& MovementTable() {
  return *DataModule2().tbl_Rakt_mozg;
}

// Covers a view destroyed while still linked; the kept filter is not restored here. The data
// module may already be gone by then, hence the check.
TMovementLink::~TMovementLink() {
  if (FLinked && HasDataModule2()) {
    MovementTable().SetMasterFields("");
    MovementTable().SetMasterSource(nullptr);
  }
}

void TMovementLink::Keep() {
  TQvlTable& movements = MovementTable();
  FKept = TKept{movements.IndexName(), movements.Filter(), movements.Filtered()};
}

void TMovementLink::Link() {
  TQvlTable& movements = MovementTable();
  movements.SetMasterFields("MEGNEV");
  movements.SetMasterSource(DataModule2().dsr_Termek);
  FLinked = true;
}

void TMovementLink::Unlink() {
  TQvlTable& movements = MovementTable();
  movements.SetMasterFields("");
  movements.SetMasterSource(nullptr);
  FLinked = false;
  // Without a Keep there is nothing to put back. The reset below makes a second Unlink leave a
  // later filter alone.
  if (!FKept) return;
  if (FKeepIndex) movements.SetIndexName(FKept->IndexName);
  RestoreFilter(movements, FKept->Filter, FKept->Filtered);
  FKept.reset();
}

// Comparing as text gives date order because the year comes first and each part has a fixed width:
// '2015.02.01' sorts after '2015.01.31'.
std::string DateRangeFilter(const QString& from, const QString& to) {
  return "\"DAT\" >= " + QuotedFilterValue(from.trimmed()) +
         " and \"DAT\" <= " + QuotedFilterValue(to.trimmed());
}

bool ApplyDateRange(const TMaskEdit& from, const TMaskEdit& to) {
  if (MaskIsEmpty(from) || MaskIsEmpty(to)) {
    MessageDlg(QString::fromUtf8(StockTexts::RangeRequired),
               QString::fromUtf8(StockTexts::Attention), mbOK);
    return false;
  }
  TQvlTable& movements = MovementTable();
  movements.SetFilter(DateRangeFilter(from.Text(), to.Text()));
  movements.SetFiltered(true);
  return true;
}

// A number of blanks counts as none.
TMovementType MovementTypeOf(const QString& goodsInNumber, const QString& goodsOutNumber) {
  const bool in = !goodsInNumber.trimmed().isEmpty();
  const bool out = !goodsOutNumber.trimmed().isEmpty();
  if (in && !out) return TMovementType::GoodsIn;
  if (out && !in) return TMovementType::GoodsOut;
  return TMovementType::Unknown;
}

TMovementType CurrentMovementType() {
  TQvlTable& movements = MovementTable();
  // An empty view has no row whose numbers could be read.
  if (ViewIsEmpty(movements)) return TMovementType::Unknown;
  return MovementTypeOf(FieldText(movements, "BEVBIZ"), FieldText(movements, "KIVBIZ"));
}

QString FieldText(TQvlTable& table, const char* field) {
  TField* value = table.FieldByName(field);
  if (value->DataType() == ftBoolean) return FlagText(value->AsBoolean());
  return QString::fromStdString(value->AsString());
}
