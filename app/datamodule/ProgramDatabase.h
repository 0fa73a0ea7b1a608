// Making and checking the program's database directory: the 45 tables of the schema
// created through the table component, and the reference tables filled from the compiled-in
// data (3,574 postcodes, 365 name days, 249 countries).
#pragma once

#include "Schema.h"

#include <string>
#include <string_view>
#include <vector>

class TQvlDatabase;
class TQvlTable;

namespace ProgramDatabase {

// One row of a reference table: the values of its columns by name.
struct TReferenceRows {
  std::string Table;
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
};

// The rows of Irsz (IRSZ, TELEP; TELK empty), Nevn (DAT as mm.dd, NEV; LEIR empty) and Orsz
// (JEL, KOD, MEGNEV), read from the compiled-in CSV texts.
const std::vector<TReferenceRows>& ReferenceRows();

// The files in dir that belong to a table of the schema (any of its data, memo, blob or
// index files, names compared without regard to case); empty when there are none or dir
// does not exist. Throws Exception when dir is no directory or cannot be listed whole.
std::vector<std::string> ExistingTableFiles(const std::string& dir);

// Creates the database directory dir (with its parents) and the 45 tables, and fills the
// reference tables. A directory that already holds a file of any of the tables is refused
// with Exception and left untouched.
void Create(const std::string& dir);

// Sets a table component's definitions (columns with the text collation, indexes) from
// the schema.
void DefineTable(TQvlTable& table, const Schema::TTable& schema);

// Remakes Stat_tmp of the database in dir when it has the previous version's layout: the
// schema's columns, with 32-bit integers in place of the 64-bit sums. The table is scratch,
// its rows belong only to runs in progress, and it is remade empty, through the engine's
// restructuring (a kill leaves the old or the new table). A table of any other layout is
// left as it is (Check names its differences). Done only while no other user has the
// table open; answers whether it was remade. Throws the engine's error when the remaking
// fails. The start-up and the restore take an earlier database in through this routine.
bool RemakeStatTmp(const std::string& dir);

// Compares the database in dir with the schema: one line per difference (a missing table,
// file, column or index, a column of another type or width, an index on another column);
// empty when the database matches.
std::vector<std::string> Check(const std::string& dir);

} // namespace ProgramDatabase
