// Engine tables for tests of what shows and walks datasets (the data-aware controls, the
// grid's benchmark): a database in a directory the caller provides (a TTestDir, a
// TBenchDir) with its own database component, and the tables those tests use, made
// through the table component.
//
//   TTestDir dir;
//   TEngineTables db(dir.Path());
//   TQvlTable items;
//   db.CreateItems(items);   // created, open, empty
#pragma once

#include "QvlDatabase.h"

#include <string>
#include <vector>

class TQvlTable;

class TEngineTables {
public:
  // Makes a database in directory (an existing, empty one); raises what the engine raises
  // when it cannot.
  explicit TEngineTables(const std::string& directory);
  ~TEngineTables();
  TEngineTables(const TEngineTables&) = delete;
  TEngineTables& operator=(const TEngineTables&) = delete;

  const std::string& DatabaseName() const { return FName; }
  const std::string& Directory() const { return FDirectory; }

  // Table Cikk: NEV text 35, DB integer, AR float, AKTIV boolean, DAT date text 10, ORSZ
  // text 30, LEIRAS memo, FOTO blob; index "NEV" on NEV. table is created and opened in
  // the natural (insertion) order, empty.
  void CreateItems(TQvlTable& table, const std::string& tableName = "Cikk");
  // Table Orsz: MEGNEV text 30, index "MEGNEV"; created, opened and filled with names in
  // their order.
  void CreateCountries(TQvlTable& table, const std::vector<std::string>& names);

private:
  void Attach(TQvlTable& table, const std::string& tableName);

  std::string FDirectory;
  std::string FName;
  TQvlDatabase FDatabase;
};
