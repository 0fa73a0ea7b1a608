// Guards of a shared table's view for the forms that change it for their own use. The
// filter guard is TFilterGuard (TableActions.h): the text, then the flag, put back.
#pragma once

#include <string>

class TQvlTable;

// Keeps a table's index name; Restore sets it again (the current record stays current).
class TIndexGuard {
public:
  explicit TIndexGuard(TQvlTable& table);
  void Restore();

private:
  TQvlTable& FTable;
  std::string FIndexName;
};
