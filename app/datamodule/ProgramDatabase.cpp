#include "ProgramDatabase.h"

#include "QvlDatabase.h"
#include "QvlTable.h"
#include "SysExceptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

extern const char* const ReferenceCsv_irsz;
extern const char* const ReferenceCsv_nevn;
extern const char* const ReferenceCsv_orsz;

namespace ProgramDatabase {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const size_t end = line.find(';');
    fields.emplace_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

// A ';'-separated text with a header line; the header must name columns and every row
// must have as many fields. Extra holds columns the text lacks, written empty.
TReferenceRows ReadCsv(const std::string& table, std::string_view text,
                       const std::vector<std::string>& columns,
                       const std::vector<std::string>& extra) {
  TReferenceRows rows{table, columns, {}};
  rows.Columns.insert(rows.Columns.end(), extra.begin(), extra.end());
  bool header = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::vector<std::string> fields = SplitFields(line);
    if (header) {
      if (fields != columns)
        throw Exception("The reference data of " + table + " has other columns");
      header = false;
      continue;
    }
    if (fields.size() != columns.size())
      throw Exception("A row of the reference data of " + table + " has " +
                      std::to_string(fields.size()) + " fields");
    fields.resize(rows.Columns.size());
    rows.Rows.push_back(std::move(fields));
  }
  return rows;
}

TQvlDbDataType DataTypeOf(Schema::TColumnKind kind) {
  switch (kind) {
  case Schema::TColumnKind::Text:
    return dtString;
  case Schema::TColumnKind::Integer:
    return dtInteger;
  case Schema::TColumnKind::LargeInt:
    return dtLargeInt;
  case Schema::TColumnKind::Float:
    return dtFloat;
  case Schema::TColumnKind::Boolean:
    return dtBoolean;
  case Schema::TColumnKind::Memo:
    return dtMemo;
  case Schema::TColumnKind::Blob:
    return dtBlob;
  }
  return dtUnknown;
}

const char* KindName(TQvlDbDataType type) {
  switch (type) {
  case dtString:
    return "text";
  case dtInteger:
    return "integer";
  case dtLargeInt:
    return "64-bit integer";
  case dtFloat:
    return "float";
  case dtBoolean:
    return "boolean";
  case dtMemo:
    return "memo";
  case dtBlob:
    return "blob";
  default:
    return "other";
  }
}

void FillReferenceTable(TQvlDatabase& database, const TReferenceRows& rows) {
  TQvlTable table;
  table.SetDatabaseName(database.DatabaseName());
  table.SetTableName(rows.Table);
  table.Open();
  std::vector<TField*> fields;
  for (const std::string& column : rows.Columns)
    fields.push_back(table.FieldByName(column));
  for (const std::vector<std::string>& row : rows.Rows) {
    table.Append();
    for (size_t i = 0; i < row.size(); ++i)
      fields[i]->SetAsString(row[i]);
    table.Post();
  }
  table.Close();
}

// The database component of a tool run: its own name, so it never meets the program's.
void ConnectTo(TQvlDatabase& database, const std::string& dir) {
  database.SetDatabaseName("ProgramDatabase");
  database.SetLocation(dir);
  database.LockingTimeout = 10000;
  database.SetConnected(true);
}

} // namespace

const std::vector<TReferenceRows>& ReferenceRows() {
  static const std::vector<TReferenceRows> rows = {
      ReadCsv("Irsz", ReferenceCsv_irsz, {"IRSZ", "TELEP"}, {"TELK"}),
      ReadCsv("Nevn", ReferenceCsv_nevn, {"DAT", "NEV"}, {"LEIR"}),
      ReadCsv("Orsz", ReferenceCsv_orsz, {"JEL", "KOD", "MEGNEV"}, {}),
  };
  return rows;
}

std::vector<std::string> ExistingTableFiles(const std::string& dir) {
  std::set<std::string> tableFiles;
  for (const Schema::TTable& table : Schema::Tables())
    for (const std::string& name : table.FileNames())
      tableFiles.insert(Lower(name));
  std::vector<std::string> found;
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (status.type() == fs::file_type::not_found) return found;
  if (ec) throw Exception("Cannot read the directory \"" + dir + "\": " + ec.message());
  if (status.type() != fs::file_type::directory)
    throw Exception("\"" + dir + "\" is not a directory");
  // A directory that cannot be listed is never taken for an empty one: every failure of
  // the listing, at its start or on the way, is an error.
  fs::directory_iterator entries(dir, ec);
  if (ec) throw Exception("Cannot list the directory \"" + dir + "\": " + ec.message());
  for (fs::directory_iterator end; entries != end; entries.increment(ec)) {
    const std::string name = entries->path().filename().string();
    if (tableFiles.count(Lower(name))) found.push_back(name);
  }
  if (ec) throw Exception("Cannot list the directory \"" + dir + "\": " + ec.message());
  std::sort(found.begin(), found.end());
  return found;
}

void DefineTable(TQvlTable& table, const Schema::TTable& schema) {
  table.FieldDefsQvl().Clear();
  table.IndexDefs().Clear();
  for (const Schema::TColumn& column : schema.Columns) {
    const bool text =
        column.Kind == Schema::TColumnKind::Text || column.Kind == Schema::TColumnKind::Memo;
    table.FieldDefsQvl().Add(column.Name, DataTypeOf(column.Kind), column.Size,
                             text ? Schema::TextCollation : "", false);
  }
  for (const Schema::TIndex& index : schema.Indexes)
    table.IndexDefs().Add(index.Name, index.Column, 0);
}

// The tables are made in a staging directory beside the target ("<name>.mkdb-<pid>") and
// moved in only when all are complete: a target that did not exist appears in one rename,
// so a run killed part-way leaves no half database that the next run would refuse.
void Create(const std::string& dir) {
  const std::vector<std::string> existing = ExistingTableFiles(dir);
  if (!existing.empty())
    throw Exception("The directory \"" + dir + "\" already holds tables (" + existing.front() +
                    "); nothing was changed");
  fs::path target = fs::path(dir).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();
  if (target.empty()) throw Exception("No database directory given");
  const fs::path staging =
      target.parent_path() / (target.filename().string() + ".mkdb-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(staging, ec); // a leftover of an earlier run under the same process id
  fs::create_directories(staging, ec);
  if (ec)
    throw Exception("Cannot create the directory \"" + staging.string() + "\": " + ec.message());
  try {
    TQvlDatabase database;
    ConnectTo(database, staging.string());
    for (const Schema::TTable& schema : Schema::Tables()) {
      TQvlTable table;
      table.SetDatabaseName(database.DatabaseName());
      table.SetTableName(schema.Name);
      DefineTable(table, schema);
      table.CreateTable();
    }
    for (const TReferenceRows& rows : ReferenceRows())
      FillReferenceTable(database, rows);
    database.SetConnected(false);
    if (!fs::exists(target)) {
      // The control file is named after its directory; the engine writes the target's own.
      for (const auto& entry : fs::directory_iterator(staging))
        if (entry.path().extension() == ".qvld") fs::remove(entry.path());
      fs::rename(staging, target);
      return;
    }
    // Moved in one by one, never over a file of the same name: a table file that appeared
    // meanwhile (another start making the same database) stops the creation, and the files
    // moved in before it are taken out again.
    std::vector<fs::path> moved;
    for (const Schema::TTable& schema : Schema::Tables())
      for (const std::string& name : schema.FileNames()) {
        const fs::path to = target / name;
        if (::renameat2(AT_FDCWD, (staging / name).c_str(), AT_FDCWD, to.c_str(),
                        RENAME_NOREPLACE) != 0) {
          const int error = errno;
          for (const fs::path& path : moved)
            ::unlink(path.c_str());
          throw fs::filesystem_error("cannot move the new table file in", to,
                                     std::error_code(error, std::generic_category()));
        }
        moved.push_back(to);
      }
    fs::remove_all(staging);
  } catch (const fs::filesystem_error& e) {
    fs::remove_all(staging, ec);
    throw Exception("Cannot make the database in \"" + dir + "\": " + e.what());
  } catch (...) {
    fs::remove_all(staging, ec);
    throw;
  }
}

bool RemakeStatTmp(const std::string& dir) {
  const Schema::TTable& schema = *Schema::FindTable("Stat_tmp");
  TQvlDatabase database;
  database.SetDatabaseName("ProgramDatabase");
  database.SetLocation(dir);
  database.LockingTimeout = 10;
  database.SetConnected(true);
  TQvlTable table;
  table.SetDatabaseName(database.DatabaseName());
  table.SetTableName(schema.Name);
  table.SetExclusive(true);
  try {
    table.Open();
  } catch (const std::exception&) {
    // Another user has it open (its start remade it already, or the next start does), or
    // it does not open at all, which the program's own open of it reports.
    return false;
  }
  // The previous version's layout: the schema's columns, each of the schema's type or a
  // 32-bit integer in place of a 64-bit one. Any other table stays as it is.
  bool differs = false;
  bool earlier = table.FieldDefsQvl().Count() == int(schema.Columns.size());
  for (const Schema::TColumn& column : schema.Columns) {
    const int position = table.FieldDefsQvl().IndexOf(column.Name);
    if (position < 0) {
      earlier = false;
      break;
    }
    const TQvlDbDataType type = table.FieldDefsQvl().Items(position)->DataTypeQvl();
    if (type == DataTypeOf(column.Kind)) continue;
    differs = true;
    earlier = earlier && column.Kind == Schema::TColumnKind::LargeInt && type == dtInteger;
  }
  differs = differs && earlier;
  if (differs) {
    DefineTable(table, schema);
    table.AlterTable();
    // Rows of runs that ended with a killed process: nobody reads them any more.
    table.EmptyTable();
  }
  table.Close();
  database.SetConnected(false);
  return differs;
}

std::vector<std::string> Check(const std::string& dir) {
  std::vector<std::string> problems;
  std::set<std::string> present;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    present.insert(Lower(entry.path().filename().string()));
  if (ec) return {"Cannot read the directory \"" + dir + "\": " + ec.message()};
  TQvlDatabase database;
  ConnectTo(database, dir);
  for (const Schema::TTable& schema : Schema::Tables()) {
    for (const std::string& file : schema.FileNames())
      if (!present.count(Lower(file))) problems.push_back(schema.Name + ": missing file " + file);
    if (!present.count(Lower(schema.Name + ".qvlt"))) continue;
    TQvlTable table;
    table.SetDatabaseName(database.DatabaseName());
    table.SetTableName(schema.Name);
    try {
      table.Open();
    } catch (const std::exception& e) {
      problems.push_back(schema.Name + ": cannot be opened: " + e.what());
      continue;
    }
    for (const Schema::TColumn& column : schema.Columns) {
      const int position = table.FieldDefsQvl().IndexOf(column.Name);
      if (position < 0) {
        problems.push_back(schema.Name + ": missing column " + column.Name);
        continue;
      }
      TQvlFieldDef* def = table.FieldDefsQvl().Items(position);
      const TQvlDbDataType type = def->DataTypeQvl();
      if (type != DataTypeOf(column.Kind))
        problems.push_back(schema.Name + "." + column.Name + ": " + KindName(type) +
                           " in place of " + KindName(DataTypeOf(column.Kind)));
      else if (column.Kind == Schema::TColumnKind::Text && def->Size() != column.Size)
        problems.push_back(schema.Name + "." + column.Name + ": text of " +
                           std::to_string(def->Size()) + " in place of " +
                           std::to_string(column.Size));
    }
    table.ReadIndexDefs(table.IndexDefs());
    for (const Schema::TIndex& index : schema.Indexes) {
      // An index whose file is gone reads back without columns.
      const TIndexDef* def = table.IndexDefs().Find(index.Name);
      if (!def || def->Fields().empty())
        problems.push_back(schema.Name + ": missing index " + index.Name);
      else if (Lower(def->Fields()) != Lower(index.Column))
        problems.push_back(schema.Name + ": index " + index.Name + " on " + def->Fields() +
                           " in place of " + index.Column);
    }
    table.Close();
  }
  return problems;
}

} // namespace ProgramDatabase
