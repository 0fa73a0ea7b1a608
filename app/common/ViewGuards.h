// Guards of a shared table's view for the forms that change it for their own use. The
// filter guard is TFilterGuard (TableActions.h): the text, then the flag, put back.
#pragma once

#include <string>

class TQvlTable;

// A look-up of a form's own (FindKey on another index) on a register the user sorts
// ("Beállítások" > "Rendezettség") must leave the register's index as the user chose it:
// the grids, lists and sort-order windows show it. TIndexScope keeps the index name and
// sets it again when the scope ends, whichever way it ends; the record the look-up made
// current stays current. Putting the index back may fail like any change of index: that
// failure reaches the caller, unless another failure is already on its way out of the
// scope (that one is reported, not this one).
class TIndexScope {
public:
  explicit TIndexScope(TQvlTable& table);
  ~TIndexScope() noexcept(false);
  TIndexScope(const TIndexScope&) = delete;
  TIndexScope& operator=(const TIndexScope&) = delete;

private:
  TQvlTable& FTable;
  std::string FIndexName;
  int FUnwinding;
};

// Keeps a table's index name; Restore sets it again (the current record stays current).
class TIndexGuard {
public:
  explicit TIndexGuard(TQvlTable& table);
  void Restore();

private:
  TQvlTable& FTable;
  std::string FIndexName;
};
