// Shared pieces of the external-table tests: a table of columns of every engine type,
// rows in the engine's text forms (nulls as empty texts, Hungarian accents), writing and
// reading whole tables, and golden files.
#pragma once

#include "QvlExtTable.h"
#include "QvlFieldCodecs.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using TRows = std::vector<std::vector<std::u16string>>;

struct TTestColumn {
  const char* Name;
  int16_t Type;
  int32_t Width;
};

// One column of every engine type (Float of scale 2, Time of precision 2).
inline const std::vector<TTestColumn>& AllTypeColumns() {
  static const std::vector<TTestColumn> columns = {
      {"Kod", qctChar, 1},           {"Nev", qctString, 30},     {"Darab", qctInt16, 0},
      {"Ar", qctFloat, 2},           {"Kor", qctByte, 0},        {"Aktiv", qctBoolean, 0},
      {"Datum", qctDate, 0},         {"Megjegyzes", qctMemo, 0}, {"Allapot", qctEnum, 0},
      {"Azon", qctRecordId, 1},      {"Partner", qctLink, 0},    {"Kep", qctBlob, 0},
      {"Kapcsolat", qctRelation, 0}, {"Ido", qctTime, 2},        {"Szam", qctLongInt, 0},
      {"Rogzitve", qctDateTime, 4},  {"Cim", qctWideString, 40}, {"Leiras", qctWideMemo, 0},
      {"Nagy", qctInt64, 0},         {"Azonosito", qctGuid, 0}};
  return columns;
}

// Three rows: ordinary values with accents, all nulls, and edge values (separators,
// quotes, line ends, characters outside Windows-1250, extreme numbers).
inline const TRows& SampleRows() {
  static const TRows rows = {{u"A",
                              u"Árvíztűrő tükörfúrógép",
                              u"12",
                              u"1234.50",
                              u"200",
                              u"True",
                              u"24.12.2014",
                              u"Első sor\r\nMásodik sor: őű ŐŰ",
                              u"Kész",
                              u"1",
                              u"5",
                              u"",
                              u"Partner",
                              u"13:45",
                              u"-2147483647",
                              u"24.12.2014_13:45:10.123",
                              u"Kossuth Lajos utca 1.",
                              u"Hosszú leírás",
                              u"9007199254740993",
                              u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
                             std::vector<std::u16string>(20),
                             {u"\"",
                              u"a;b, \"c\"",
                              u"-32768",
                              u"-0.25",
                              u"0",
                              u"False",
                              u"01.01.0001",
                              u"\"idézet\"; pontosvessző",
                              u"Második",
                              u"2147483647",
                              u"2147483647",
                              u"",
                              u"X",
                              u"00:00",
                              u"2147483647",
                              u"31.12.9999_23:59:59.999",
                              u"Ωμέγα Ő",
                              u"ω\r\nő",
                              u"-9223372036854775808",
                              u"{00000000-0000-0000-0000-000000000000}"}};
  return rows;
}

inline void DeclareColumns(TExternalTable& table,
                           const std::vector<TTestColumn>& columns = AllTypeColumns()) {
  for (const auto& c : columns)
    table.AddColumn(c.Name, c.Type, c.Width);
}

// Open for writing, one Append/SetFieldString/Post per row, Close.
inline void WriteRows(TExternalTable& table, const TRows& rows) {
  table.SetWriting(true);
  table.Open();
  for (const auto& row : rows) {
    table.Append();
    for (size_t i = 0; i < row.size(); ++i)
      table.SetFieldString(static_cast<int32_t>(i), row[i]);
    table.Post();
  }
  table.Close();
}

// Open for reading and collect every row's texts of every column.
inline TRows ReadRows(TExternalTable& table) {
  table.SetWriting(false);
  table.Open();
  TRows rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows.emplace_back();
    for (int32_t i = 0; i < table.GetColumnCount(); ++i)
      rows.back().push_back(table.GetFieldString(i));
  }
  table.Close();
  return rows;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Compares bytes with the golden file name; ORMIDAL_UPDATE_GOLDEN=1 rewrites it instead
// (inspect the result before committing it).
inline void ExpectGolden(const std::string& name, const std::string& bytes) {
  std::string path = ORMIDAL_SESSIONS_GOLDEN;
  path.append("/").append(name);
  const char* update = std::getenv("ORMIDAL_UPDATE_GOLDEN");
  if (update && *update == '1') {
    WriteBytes(path, bytes);
    return;
  }
  EXPECT_EQ(ReadBytes(path), bytes) << "golden file " << name;
}
