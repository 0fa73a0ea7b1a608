#include "ViewGuards.h"

#include "QvlTable.h"

#include <exception>

TIndexGuard::TIndexGuard(TQvlTable& table) : FTable(table), FIndexName(table.IndexName()) {}

void TIndexGuard::Restore() {
  FTable.SetIndexName(FIndexName);
}

TIndexScope::TIndexScope(TQvlTable& table)
    : FTable(table), FIndexName(table.IndexName()), FUnwinding(std::uncaught_exceptions()) {}

TIndexScope::~TIndexScope() noexcept(false) {
  if (std::uncaught_exceptions() == FUnwinding) {
    if (FTable.IndexName() != FIndexName) FTable.SetIndexName(FIndexName);
    return;
  }
  try {
    if (FTable.IndexName() != FIndexName) FTable.SetIndexName(FIndexName);
  } catch (...) {
    // The failure that ends the scope is on its way to the caller already.
  }
}
