// Any bytes as a dBase table with its memo file, or as a delimited text file: opening and
// reading every row and field must end in rows or a clear error, never a crash, a hang
// or a huge allocation.
//
// Input: the first byte chooses. Even: a dBase table; bit 1 names the memo file ".fpt"
// instead of ".dbt", bit 2 asks for deleted records too, bit 3 chooses OEM over ANSI for
// a table whose language driver byte (offset 29) names no code page; the next two bytes
// (little-endian) are the table file's length, the table file follows and the memo file is
// the rest. Odd: a delimited text file; the next byte is the separator (0: ';'), then the quote,
// then bit 0 a column row and bits 1..3 the code page; the text follows.
//
// ORMIDAL_DBASE_SEEDS=<dir> writes inputs made by the writers first:
//   mkdir -p build-fuzz/dbase-corpus && ORMIDAL_DBASE_SEEDS=build-fuzz/dbase-corpus \
//       build-fuzz/fuzz/DbaseFuzz -runs=0 build-fuzz/dbase-corpus
#include "MemoryFileSystem.h"
#include "QvlExtCodePage.h"
#include "QvlExtTable.h"
#include "QvlFieldCodecs.h"
#include "QvlTextTable.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace {

void Put(TMemoryFileSystem& fs, const std::string& name, const std::string& bytes) {
  const int32_t h = fs.CreateFile(name);
  if (!bytes.empty()) fs.FileWrite(h, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
  fs.CloseFile(h);
}

std::string Get(TMemoryFileSystem& fs, const std::string& name) {
  auto it = fs.Store()->Files.find(name);
  return it == fs.Store()->Files.end() ? std::string()
                                       : std::string(it->second->begin(), it->second->end());
}

// Every row, every field, every column name.
void ReadAll(TExternalTable& table) {
  table.SetWriting(false);
  table.Open();
  for (int32_t i = 0; i < table.GetColumnCount(); ++i)
    table.GetColumnName(i);
  int rows = 0;
  for (table.First(); !table.Eof() && rows < 100000; table.Next(), ++rows) {
    for (int32_t i = 0; i < table.GetColumnCount(); ++i)
      table.GetFieldString(i);
    table.GetPosition();
  }
  table.Close();
}

const uint16_t CodePages[8] = {
    ExtCodePageAnsi, ExtCodePageOem, ExtCodePageUtf8, ExtCodePageUtf16, 852, 1252,
    ExtCodePageAnsi, ExtCodePageUtf8};

void WriteSeed(const std::string& dir, const std::string& name, const std::string& input) {
  std::ofstream(dir + "/" + name, std::ios::binary) << input;
}

// Seeds: a dBase export with memos (as ".dbt"), and delimited text files.
void WriteSeeds() {
  const char* dir = std::getenv("ORMIDAL_DBASE_SEEDS");
  if (dir == nullptr || *dir == 0) return;
  TMemoryFileSystem fs;
  TDBaseTable dbf(fs);
  dbf.SetTableName("f.dbf");
  dbf.AddColumn("Name", qctString, 20);
  dbf.AddColumn("Price", qctFloat, 2);
  dbf.AddColumn("Born", qctDate, 0);
  dbf.AddColumn("Ok", qctBoolean, 0);
  dbf.AddColumn("Note", qctMemo, 0);
  dbf.SetWriting(true);
  dbf.Open();
  const std::u16string rows[3][5] = {
      {u"Árvíztűrő", u"12.5", u"24.12.2014", u"True", u"Első\r\nsor"},
      {u"", u"", u"", u"", u""},
      {u"x", u"-1", u"01.01.2000", u"False", std::u16string(700, u'm')}};
  for (const auto& row : rows) {
    dbf.Append();
    for (int i = 0; i < 5; ++i)
      dbf.SetFieldString(i, row[i]);
    dbf.Post();
  }
  dbf.Close();
  const std::string table = Get(fs, "f.dbf");
  WriteSeed(dir, "seed-dbase",
            std::string(1, '\0') + char(table.size() & 0xFF) + char(table.size() >> 8) + table +
                Get(fs, "f.dbt"));
  // The same table as a DOS program in Hungary writes it: code page 852, driver byte 0x64,
  // and with multi-byte code pages (Shift-JIS, 0x7B).
  for (const auto& [name, driver] :
       {std::pair<const char*, char>{"seed-dbase-852", '\x64'}, {"seed-dbase-932", '\x7B'}}) {
    std::string dos = table;
    dos[29] = driver;
    WriteSeed(dir, name,
              std::string(1, '\x08') + char(dos.size() & 0xFF) + char(dos.size() >> 8) + dos +
                  Get(fs, "f.dbt"));
  }
  WriteSeed(dir, "seed-text",
            std::string("\x01;\"\x01", 4) +
                "\"A\";\"B\"\r\n\"x;y\";\"say \"\"hi\"\"\"\r\n1;2\r\n\r\n");
  WriteSeed(dir, "seed-utf16",
            std::string("\x01\t\0\x06", 4) + std::string("\xFF\xFE"
                                                         "a\0\t\0b\0\r\0\n\0",
                                                         12));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  TMemoryFileSystem fs;
  try {
    if ((mode & 1) == 0) {
      if (size < 3) return 0;
      const size_t tableSize = std::min<size_t>(data[1] | data[2] << 8, size - 3);
      const char* bytes = reinterpret_cast<const char*>(data) + 3;
      Put(fs, "f.dbf", std::string(bytes, tableSize));
      Put(fs, (mode & 2) ? "f.fpt" : "f.dbt", std::string(bytes + tableSize, size - 3 - tableSize));
      TDBaseTable table(fs);
      table.SetTableName("f");
      table.SetIncludeDeleted((mode & 4) != 0);
      table.SetCharSet((mode & 8) != 0 ? tcsOem : tcsAnsi);
      ReadAll(table);
    } else {
      if (size < 4) return 0;
      Put(fs, "f.txt", std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
      TPlainTextTable table(&fs);
      table.SetTableName("f.txt");
      table.SetSeparator(data[1] == 0 ? ';' : static_cast<char>(data[1]));
      table.SetQuote(static_cast<char>(data[2]));
      table.SetColumnRow((data[3] & 1) != 0);
      table.SetCodePage(CodePages[(data[3] >> 1) & 7]);
      ReadAll(table);
    }
  } catch (const std::exception&) {
    // ETable, the parser's and the platform's exceptions: clear errors
  }
  return 0;
}
