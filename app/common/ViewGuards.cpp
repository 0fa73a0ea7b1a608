#include "ViewGuards.h"

#include "QvlTable.h"

TIndexGuard::TIndexGuard(TQvlTable& table) : FTable(table), FIndexName(table.IndexName()) {}

void TIndexGuard::Restore() {
  FTable.SetIndexName(FIndexName);
}
