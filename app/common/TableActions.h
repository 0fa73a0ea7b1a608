// The main menu's table tests and the delete-all registers; the filter guard of the
// reminders.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class TQvlTable;

// Puts a saved filter text and flag back on table: filtering off, the text, then the
// flag, so that the text in force while the text is set is no filter at all.
void RestoreFilter(TQvlTable& table, const std::string& filter, bool filtered);

// Keeps a table's filter text and filtered flag; Restore puts them back (RestoreFilter).
// A reminder that fails leaves the table as the failure left it.
class TFilterGuard {
public:
  explicit TFilterGuard(TQvlTable& table);
  void Restore();

private:
  TQvlTable& FTable;
  std::string FFilter;
  bool FFiltered;
};

// The message the menu shows when a register's table is empty; empty for a table the
// menu does not test.
QString EmptyTableMessage(std::string_view shortName);

// Refreshes the table and answers whether it holds a record that its filter (when on)
// lets through; when not, shows emptyMessage titled "Figyelem:".
bool TableHasRecords(TQvlTable& table, const QString& emptyMessage);

// The menu's families: the form (or report) only when the table holds records.
void ShowFormIfTableNotEmpty(TQvlTable& table, const QString& emptyMessage,
                             std::string_view formId);
void PreviewIfTableNotEmpty(TQvlTable& table, const QString& emptyMessage,
                            std::string_view reportId, bool modal);

// Empties a register (head table and, for six registers, its settlement or item table)
// after asking with the counts. Both tables are locked wholly before either is emptied, so
// a table another user holds empties nothing. headShortName names the head table
// ("Partner", "In_Szamla", ...); throws Exception for a table that is no register.
void DeleteAllTableData(std::string_view headShortName);
// Whether headShortName is one of the nine registers.
bool IsDeleteAllRegister(std::string_view headShortName);
