// The managed database's system tables kept in step with its tables: "sys_UserTables"
// (relation 1: "Name", "FileName", "Key") and "sys_UserColumns" (relation 2: "Table",
// "Name", "DataType", ...). Tables added, removed and renamed through the catalog are
// registered, unregistered and renamed here; an unmanaged database has nothing to keep.
// A table's key is never written in clear: the "Key" column holds a mask for a table that
// has one.
#pragma once

#include <string>

class TQvlCatalog;
class TQvlRelation;

// Lists a table just opened (no "sys_" table, none listed already): 0 or a negative code.
int16_t RegisterTable(TQvlCatalog& catalog, TQvlRelation& table, const std::string& key);
// Removes the rows of a table (its standard name, compared exactly).
int16_t UnregisterTable(TQvlCatalog& catalog, const std::string& tableName);
// Renames the rows of a table (names compared without regard to case).
int16_t RenameRegisteredTable(TQvlCatalog& catalog, const std::string& oldName,
                              const std::string& newName);
