// The print of a register's current record through a report that prints every record its
// table lets through: the table is narrowed to the current record by a key filter for the
// time of the preview.
#pragma once

#include <functional>
#include <string>

class TQvlTable;

// Saves table's filter text and flag, filters on keyField = the current record's key (the
// key between single quotes, a quote inside it doubled), runs preview, then puts the saved
// text and flag back and locates the printed record again. The flag is switched off before
// the saved text is put back, so a stored text the table would refuse is never applied
// while on; the saved state comes back also when preview raises (the exception goes on).
void PrintCurrentRecord(TQvlTable& table, const std::string& keyField,
                        const std::function<void()>& preview);
