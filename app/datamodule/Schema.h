// The program's database: the 45 tables of the data module in the order the main form
// opens them, each with its component's short name, its database component, design index,
// master link, columns, indexes and extra files. The database tool (tools/mkdb) creates
// the tables from it, TDataModule2 sets its components up from it, and the tests check
// both against it.
//
// Text columns sort in Hungarian alphabetical order, case and accent sensitive
// (TextCollation): the indexes list "Kovács" before "kovács" is never merged with it, so
// FindKey finds exactly the text it is given, while "Ágota" sorts among the A's and "Cs"
// after every "C...". Indexes are plain (not unique: the forms guard uniqueness where
// they need it) and ascending; each one's key is the column of its name, except the NEV
// index of Egy_Kov_Kot, which orders by the addressee CIMZ_KEDV_NEV.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Schema {

// The collation of every text column and text index.
inline constexpr const char* TextCollation = "Hungarian_CS_AS";

// The database components of the data module.
inline constexpr const char* MainDatabaseName = "QvlDatabase1";
// The seven partner and invoice tables name no database in the original layout; they get
// a second component of their own, in the same directory (a second engine connection).
inline constexpr const char* InvoiceDatabaseName = "QvlDatabase2";

// LargeInt: a 64-bit whole number.
enum class TColumnKind : uint8_t { Text, Integer, Float, Boolean, Memo, Blob, LargeInt };

struct TColumn {
  std::string Name;
  TColumnKind Kind;
  int Size; // characters of a text; 0 for the other kinds
  bool Amount = false; // a number that holds an amount
};

struct TIndex {
  std::string Name;
  std::string Column;
};

struct TTable {
  std::string Name;        // the table (and its files') name
  std::string ShortName;   // tbl_ / dsr_ + ShortName are its components
  bool InvoiceDatabase;    // false: QvlDatabase1
  std::string DesignIndex; // empty: natural order
  std::string Master;      // the master table's name; empty when none
  std::string MasterField; // the key column shared with the master
  std::vector<TColumn> Columns;
  std::vector<TIndex> Indexes;

  const std::string& DatabaseName() const;
  bool HasMemo() const;
  bool HasBlob() const;
  const TColumn* FindColumn(std::string_view name) const;
  const TIndex* FindIndex(std::string_view name) const;
  // The file names of the table: its index files ("<table>!<index>.qvli"), its blob file
  // (".qvlb"), its memo file (".qvlm") and its data file (".qvlt"), in that order.
  std::vector<std::string> FileNames() const;
};

// The 45 tables in the main form's open order.
const std::vector<TTable>& Tables();
// The table of that name (exact, as written); nullptr when none.
const TTable* FindTable(std::string_view name);
// The table whose component has that short name; nullptr when none.
const TTable* FindByShortName(std::string_view shortName);

// The 35 currency codes of MNB_Arfolyam's rate columns, in column order.
const std::vector<std::string>& CurrencyCodes();

} // namespace Schema
