#include "AnsiCodePage.h"
#include "DBaseFixtures.h"
#include "ExtTableTestSupport.h"
#include "QvlDBase.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

class DBaseTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Fs.SetBaseDirectory(Dir);
  }

  std::unique_ptr<TDBaseTable> NewTable(const std::string& name) {
    auto table = std::make_unique<TDBaseTable>(Fs);
    table->SetTableName(name);
    return table;
  }

  // The rows of a table file in the directory (deleted ones too when asked).
  TRows Read(const std::string& name, bool includeDeleted = false) {
    auto table = NewTable(name);
    table->SetIncludeDeleted(includeDeleted);
    return ReadRows(*table);
  }

  // The ETable that opening or reading a table raises.
  ETable ReadError(const std::string& name) {
    try {
      Read(name);
    } catch (const ETable& e) {
      return e;
    }
    ADD_FAILURE() << name << " read without an error";
    return ETable("", 0);
  }

  ThvOSFileSystem Fs;
};

const std::vector<TFixtureField> PeopleFields = {{"NAME", 'C', 10, 0},
                                                 {"AMOUNT", 'N', 8, 2},
                                                 {"BORN", 'D', 8, 0},
                                                 {"OK", 'L', 1, 0},
                                                 {"NOTE", 'M', 10, 0}};

// dBase III with a ".dbt" memo file, a deleted record, logical values of several
// programs; with and without the end mark; memo file names in another letter case.
TEST_F(DBaseTest, ReadsDBaseIIITablesOfOtherPrograms) {
  const auto& f = PeopleFields;
  const std::vector<std::string> records = {
      Rec(' ', f, {"M\xFCller", "123.45", "19991231", "Y", "1"}),
      Rec('*', f, {"Deleted", "1.00", "20000101", "T", "0"}),
      Rec(' ', f, {"\xD5rs", "-0.50", "", "j", "2"}),
      Rec(' ', f, {"Blank", "", "00000000", "?", ""}),
  };
  for (const std::string& tail : {std::string("\x1A"), std::string()}) {
    Put("PEOPLE.DBF", DbfFile(0x83, 4, PeopleFields, records, tail));
    Put("people.dbt", Dbt3File({"First note", std::string(600, 'x') + "\r\nend"}));
    const TRows rows = Read("people.dbf");
    const TRows expected = {
        {u"Müller", u"123.45", u"31.12.1999", u"True", u"First note"},
        {u"Őrs", u"-0.50", u"", u"True", std::u16string(600, u'x') + u"\r\nend"},
        {u"Blank", u"", u"", u"", u""}};
    EXPECT_EQ(rows, expected) << "tail " << tail.size();

    auto table = NewTable("PEOPLE");
    table->SetIncludeDeleted(true);
    table->Open();
    EXPECT_EQ(table->TableName(), "PEOPLE.dbf");
    ASSERT_EQ(table->GetColumnCount(), 5);
    EXPECT_EQ(table->GetColumnName(1), "AMOUNT");
    table->First();
    EXPECT_FALSE(table->CurrentDeleted());
    table->Next();
    EXPECT_TRUE(table->CurrentDeleted());
    EXPECT_EQ(table->GetFieldString(0), u"Deleted");
    EXPECT_LT(table->GetPosition(), table->GetSize());
    table->Next();
    table->Next();
    table->Next();
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->GetPosition(), table->GetSize());
  }
}

TEST_F(DBaseTest, LogicalValuesOfOtherPrograms) {
  std::vector<std::string> records;
  for (char c : std::string("YyJjTtNnFf? "))
    records.push_back(std::string(" ") + c);
  Put("l.dbf", DbfFile(0x03, 12, {{"L", 'L', 1, 0}}, records));
  TRows expected;
  for (const char16_t* text : {u"True", u"True", u"True", u"True", u"True", u"True", u"False",
                               u"False", u"False", u"False", u"", u""})
    expected.push_back({text});
  EXPECT_EQ(Read("l.dbf"), expected);
}

// dBase IV: block headers whose length counts the header; the length ends the memo.
TEST_F(DBaseTest, ReadsDBaseIVMemos) {
  const std::vector<TFixtureField> fields = {{"ID", 'N', 3, 0}, {"TEXT", 'M', 10, 0}};
  Put("iv.dbf",
      DbfFile(0x8B, 2, fields, {Rec(' ', fields, {"1", "1"}), Rec(' ', fields, {"2", "2"})}));
  Put("iv.dbt", Dbt4File({"dBase IV note", std::string(700, 'n')}));
  EXPECT_EQ(Read("iv.dbf"), (TRows{{u"1", u"dBase IV note"}, {u"2", std::u16string(700, u'n')}}));
}

// FoxPro: the ".fpt" file's own block size; a memo of 70000 characters over many blocks
// is read whole and nothing beyond its stored length.
TEST_F(DBaseTest, ReadsFoxProMemos) {
  std::string big(70000, 'a');
  for (size_t i = 0; i < big.size(); i += 1000)
    big[i] = 'b';
  // With 64-byte blocks the header takes blocks 0..7; the big memo follows, then the
  // small one.
  const int small = 8 + static_cast<int>((8 + big.size() + 4 + 63) / 64);
  const std::vector<TFixtureField> fields = {
      {"ID", 'N', 5, 0}, {"PRICE", 'F', 8, 3}, {"MEMO", 'M', 10, 0}};
  Put("FOX.DBF", DbfFile(0xF5, 3, fields,
                         {Rec(' ', fields, {"1", "1.500", "8"}),
                          Rec(' ', fields, {"2", "", std::to_string(small)}),
                          Rec(' ', fields, {"3", "-2.000", "0"})}));
  Put("Fox.Fpt", FptFile(64, {big, "small"}));
  const TRows rows = Read("fox.dbf");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][2].size(), 70000u);
  EXPECT_EQ(rows[0][2], Utf8ToWide(big));
  EXPECT_EQ(rows[1], (std::vector<std::u16string>{u"2", u"", u"small"}));
  EXPECT_EQ(rows[2], (std::vector<std::u16string>{u"3", u"-2.000", u""}));
}

// Damaged files end in a clear error with the file's name, never a crash or a guess.
TEST_F(DBaseTest, DamagedFilesGiveClearErrors) {
  const std::vector<TFixtureField> one = {{"A", 'C', 3, 0}};
  const std::vector<TFixtureField> memo = {{"M", 'M', 10, 0}};
  auto withHeader = [](std::string s, size_t at, uint32_t v, int bytes) {
    PutLE(s, at, v, bytes);
    return s;
  };
  struct TCase {
    const char* What;
    std::string Dbf;
    std::string Memo; // ".dbt" beside it when not empty
    int16_t Code;
  };
  const std::string good = DbfFile(0x03, 1, one, {" abc"});
  // Five fields end their descriptors at 193: a header size of 188 would read the records
  // five bytes early and lose the fifth field.
  const std::vector<TFixtureField> five = {
      {"A", 'C', 1, 0}, {"B", 'C', 1, 0}, {"C", 'C', 1, 0}, {"D", 'C', 1, 0}, {"E", 'C', 1, 0}};
  const std::string fiveFields = DbfFile(0x03, 1, five, {" abcde"});
  // dBase III+ leaves a zero byte after the end mark.
  std::string headerWithGap = good;
  headerWithGap.insert(65, 1, '\0');
  PutLE(headerWithGap, 8, 66, 2);
  const TCase cases[] = {
      {"version 0x30 (Visual FoxPro)", DbfFile(0x30, 1, one, {" abc"}), "", dbfVersionRefused},
      {"shorter than a header", "\x03\x01\x02", "", dbfDamaged},
      {"no descriptors", withHeader(good, 8, 33, 2), "", dbfDamaged},
      {"header beyond the file", withHeader(good, 8, 4000, 2), "", dbfDamaged},
      {"fields wider than the record", withHeader(good, 10, 3, 2), "", dbfDamaged},
      {"record longer than the fields", withHeader(good, 10, 5, 2), "", dbfDamaged},
      {"header size ending inside the descriptors", withHeader(fiveFields, 8, 188, 2), "",
       dbfDamaged},
      {"header with a byte after the end mark", headerWithGap, "", 0},
      {"end mark instead of the first descriptor", std::string(good).replace(32, 1, "\x0D"), "",
       dbfDamaged},
      {"counted record cut short", DbfFile(0x03, 2, one, {" abc"}, " a"), "", dbfDamaged},
      {"counted record cut short to the end mark", DbfFile(0x03, 2, one, {" abc"}, " \x1A"), "",
       dbfDamaged},
      {"memo block beyond the memo file", DbfFile(0x83, 1, memo, {" " + MemoRef(99)}),
       Dbt3File({"x"}), dbfMemoDamaged},
      {"memo reference 0 is no memo", DbfFile(0x83, 1, memo, {" " + MemoRef(0)}), "", 0},
      {"record count beyond the records", DbfFile(0x03, 3, one, {" abc"}), "", 0},
      {"memo field not a number", DbfFile(0x83, 1, memo, {" 12x4567890"}), Dbt3File({"x"}),
       dbfMemoDamaged},
      {"memo without a memo file", DbfFile(0x83, 1, memo, {" " + MemoRef(1)}), "", dbfNoMemoFile},
  };
  for (const auto& c : cases) {
    Put("bad.dbf", c.Dbf);
    std::remove(Path("bad.dbt").c_str());
    if (!c.Memo.empty()) Put("bad.dbt", c.Memo);
    if (c.Code == 0) { // a readable file (a memo reference of 0 is no memo)
      EXPECT_NO_THROW(Read("bad.dbf")) << c.What;
      continue;
    }
    const ETable e = ReadError("bad.dbf");
    EXPECT_EQ(e.ErrorCode(), c.Code) << c.What << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find("bad."), std::string::npos) << c.What << ": " << e.what();
  }
  // A partial record beyond the record count is an append that never finished: the end.
  Put("tail.dbf", DbfFile(0x03, 1, one, {" abc"}, " ab"));
  EXPECT_EQ(Read("tail.dbf"), (TRows{{u"abc"}}));
  // FoxPro memo files with a block size of 0 and a block inside the 512-byte header.
  Put("fox.dbf", DbfFile(0xF5, 1, memo, {" " + MemoRef(1)}));
  Put("fox.fpt", FptFile(0, {}));
  EXPECT_EQ(ReadError("fox.dbf").ErrorCode(), dbfMemoDamaged);
  Put("fox.fpt", FptFile(64, {"x"}));
  EXPECT_EQ(ReadError("fox.dbf").ErrorCode(), dbfMemoDamaged);
  EXPECT_EQ(ReadError("missing.dbf").ErrorCode(), qsOpenError);
}

// Versions that are not read are refused with what the file is and what to do.
TEST_F(DBaseTest, RefusedVersionsSayWhy) {
  const std::vector<TFixtureField> one = {{"A", 'C', 3, 0}};
  const std::pair<uint8_t, const char*> cases[] = {
      {0x30, "a Visual FoxPro table (version byte 0x30)"},
      {0x31, "a Visual FoxPro table (version byte 0x31)"},
      {0x8C, "a dBase 7 table (version byte 0x8C)"},
      {0x04, "a dBase 7 table (version byte 0x04)"},
      {0xFB, "a FoxBASE table (version byte 0xFB)"},
      {0x43, "a dBase IV SQL table (version byte 0x43)"},
      {0x00, "no dBase table this engine knows (version byte 0x00)"}};
  for (const auto& [version, kind] : cases) {
    Put("old.dbf", DbfFile(version, 1, one, {" abc"}));
    const ETable e = ReadError("old.dbf");
    EXPECT_EQ(e.ErrorCode(), dbfVersionRefused);
    EXPECT_EQ(e.Reason(), std::string("\"old.dbf\" is ") + kind +
                              "; only dBase III, dBase IV and FoxPro 2 tables are read. Save it "
                              "in one of these formats and import it again.");
    EXPECT_EQ(std::string(e.what()), "Cannot open dBase file \"old.dbf\". " + e.Reason());
  }
}

// The language driver byte names the code page of the texts, whatever the caller chose; 0
// or a byte this engine does not know leaves the caller's choice (the process ANSI code
// page, 1250, or code page 850 for OEM).
TEST_F(DBaseTest, LanguageDriverByteChoosesTheCodePage) {
  const std::vector<TFixtureField> f = {{"NEV", 'C', 12, 0}};
  struct TCase {
    uint8_t Driver;
    TQvlCharSet CharSet;
    std::string Bytes;
    std::u16string Text;
    uint16_t CodePage;
  };
  const std::string cp852 = "\xB5rv\xA1zt\xFBr\x8B", cp1250 = "\xC1rv\xEDzt\xFBr\xF5";
  const TCase cases[] = {{0x03, tcsOem,
                          "Espa\xF1"
                          "a \xE0",
                          u"España à", 1252},
                         {0x57, tcsAnsi,
                          "Espa\xF1"
                          "a \xE0",
                          u"España à", 1252},
                         {0x64, tcsAnsi, cp852, u"Árvíztűrő", 852},
                         {0x22, tcsAnsi, cp852, u"Árvíztűrő", 852},
                         {0xC8, tcsOem, cp1250, u"Árvíztűrő", 1250},
                         {0x00, tcsAnsi, cp1250, u"Árvíztűrő", 1250},
                         {0xEE, tcsAnsi, cp1250, u"Árvíztűrő", 1250},
                         {0x00, tcsOem,
                          "Espa\xA4"
                          "a \x85",
                          u"España à", 850}};
  for (const TCase& c : cases) {
    std::string file = DbfFile(0x03, 1, f, {Rec(' ', f, {c.Bytes})});
    file[29] = static_cast<char>(c.Driver);
    Put("cp.dbf", file);
    auto table = NewTable("cp.dbf");
    table->SetCharSet(c.CharSet);
    EXPECT_EQ(ReadRows(*table), (TRows{{c.Text}})) << int(c.Driver);
    table->Open();
    EXPECT_EQ(table->CodePage(), c.CodePage) << int(c.Driver);
  }
}

// A written table names its code page in the language driver byte, and reads back right.
TEST_F(DBaseTest, WrittenTablesNameTheirCodePage) {
  for (const auto& [charSet, driver, text] :
       {std::tuple<TQvlCharSet, uint8_t, std::u16string>{tcsAnsi, 0xC8, u"Árvíztűrő"},
        {tcsOem, 0x02, u"Ärvíz España à"}}) {
    auto out = NewTable("out.dbf");
    out->SetCharSet(charSet);
    out->AddColumn("Nev", qctString, 20);
    WriteRows(*out, {{text}});
    EXPECT_EQ(out->ReplacedChars(), 0);
    EXPECT_EQ(static_cast<uint8_t>(Get("out.dbf")[29]), driver);
    auto in = NewTable("out.dbf"); // the caller's choice does not matter
    in->SetCharSet(charSet == tcsAnsi ? tcsOem : tcsAnsi);
    EXPECT_EQ(ReadRows(*in), (TRows{{text}}));
  }
}

// Float fields widen to their widest value, up to the 20 characters dBase programs read,
// with the scale's decimals. A value that does not fit even there, or a character the
// code page lacks, is found before anything is written.
TEST_F(DBaseTest, MeasuredRowsFitTheFieldsOrNothingIsWritten) {
  auto declare = [](TDBaseTable& table) {
    table.CopyColumnStructure(
        {{"Big", qctFloat, 2, 15}, {"Small", qctFloat, 1, 4}, {"Nev", qctString, 10, 0}}, 0);
    table.SetWriting(true);
  };
  auto measure = [](TDBaseTable& table, const TRows& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      table.StartMeasuredRow(static_cast<int32_t>(r + 1));
      for (size_t i = 0; i < rows[r].size(); ++i)
        if (table.MeasuresColumn(static_cast<int32_t>(i)))
          table.SetFieldString(static_cast<int32_t>(i), rows[r][i]);
    }
  };
  const TRows rows = {
      {u"1000000000000", u"1.5", u"Kovács"}, {u"-9.2e15", u"", u"Őz"}, {u"0.25", u"-12.34", u""}};
  auto out = NewTable("f.dbf");
  declare(*out);
  measure(*out, rows);
  WriteRows(*out, rows);
  const std::string f = Get("f.dbf");
  EXPECT_EQ(f.substr(48, 2), "\x14\x02") << "Big: N 20 2";
  EXPECT_EQ(f.substr(80, 2), std::string("\x06\x01", 2)) << "Small: N 6 1 (precision + 2)";
  EXPECT_EQ(Read("f.dbf"), (TRows{{u"1000000000000.00", u"1.5", u"Kovács"},
                                  {u"-9200000000000000.00", u"", u"Őz"},
                                  {u"0.25", u"-12.3", u""}}));

  // Unmeasured, a Float field is precision + 2 wide.
  auto plain = NewTable("plain.dbf");
  declare(*plain);
  WriteRows(*plain, {});
  EXPECT_EQ(Get("plain.dbf").substr(48, 2), "\x11\x02");

  std::remove(Path("f.dbf").c_str());
  auto bad = NewTable("f.dbf");
  bad->SetCharSet(tcsOem);
  declare(*bad);
  measure(*bad, {{u"1", u"1", u"Ok"}, {u"1e18", u"1", u"Kő"}, {u"x", u"1", u"Fű"}});
  try {
    bad->Open();
    ADD_FAILURE() << "opened";
  } catch (const ETable& e) {
    EXPECT_EQ(e.ErrorCode(), dbfBadValue);
    EXPECT_EQ(e.Reason(), "Row 2, column \"Big\": \"1e18\" needs 22 characters with 2 decimals; "
                          "a dBase number field holds 20. 4 values in all cannot be written.");
  }
  EXPECT_FALSE(Fs.FileExists("f.dbf"));
  auto oem = NewTable("f.dbf");
  oem->SetCharSet(tcsOem);
  declare(*oem);
  measure(*oem, {{u"1", u"1", u"Kő"}});
  try {
    oem->Open();
    ADD_FAILURE() << "opened";
  } catch (const ETable& e) {
    EXPECT_EQ(e.Reason(),
              "Row 1, column \"Nev\": \"Kő\" holds \"ő\", which code page 850 of the dBase file "
              "lacks.");
  }
  EXPECT_FALSE(Fs.FileExists("f.dbf"));
}

// A text as a JSON string.
std::string JsonText(const std::u16string& text) {
  std::string out = "\"";
  for (char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<uint8_t>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Samples of what the export writes, for the readers of other programs: with
// ORMIDAL_DBASE_SAMPLES naming a directory, each table (with its memo file) is written
// there with a ".json" file of its field names, field letters and values as this engine
// reads them back; scripts/check-dbase-readers compares them with another reader's.
TEST_F(DBaseTest, SamplesForOtherReaders) {
  const char* target = std::getenv("ORMIDAL_DBASE_SAMPLES");
  if (target == nullptr || *target == 0) GTEST_SKIP() << "ORMIDAL_DBASE_SAMPLES is not set";
  auto measured = [](TDBaseTable& table, const TRows& rows) {
    table.SetWriting(true);
    for (size_t r = 0; r < rows.size(); ++r) {
      table.StartMeasuredRow(static_cast<int32_t>(r + 1));
      for (size_t i = 0; i < rows[r].size(); ++i)
        if (table.MeasuresColumn(static_cast<int32_t>(i)))
          table.SetFieldString(static_cast<int32_t>(i), rows[r][i]);
    }
    WriteRows(table, rows);
  };
  auto types = NewTable("types.dbf");
  DeclareColumns(*types);
  WriteRows(*types, SampleRows());
  auto sums = NewTable("sums.dbf");
  sums->CopyColumnStructure(
      {{"Osszeg", qctFloat, 2, 15}, {"Arany", qctFloat, 4, 6}, {"Nagy", qctInt64, 0, 0}}, 0);
  measured(*sums, {{u"1000000000000", u"0.125", u"9223372036854775807"},
                   {u"-9.2e15", u"-12.3456", u"-9223372036854775808"},
                   {u"0.01", u"", u""}});
  auto oem = NewTable("oem.dbf");
  oem->SetCharSet(tcsOem);
  oem->CopyColumnStructure({{"Nev", qctString, 20, 0}, {"Megj", qctMemo, 0, 0}}, 0);
  measured(*oem, {{u"España à", u"Ärvíz\r\nÇa"}, {u"", u""}});

  for (const char* name : {"types", "sums", "oem"}) {
    auto table = NewTable(name);
    table->Open();
    std::string json = "{\"fields\": [";
    for (int32_t i = 0; i < table->GetColumnCount(); ++i)
      json += (i ? ", " : "") + JsonText(Utf8ToWide(table->GetColumnName(i)));
    json += "], \"letters\": \"";
    const std::string dbf = Get(std::string(name) + ".dbf");
    for (int32_t i = 0; i < table->GetColumnCount(); ++i)
      json += dbf[32 * (i + 1) + 11];
    json += "\", \"rows\": [";
    table->Close();
    bool first = true;
    for (const auto& row : Read(name)) {
      json += first ? "\n  [" : ",\n  [";
      first = false;
      for (size_t i = 0; i < row.size(); ++i)
        json += (i ? ", " : "") + JsonText(row[i]);
      json += "]";
    }
    json += "]}\n";
    const std::string base = std::string(target) + "/" + name;
    WriteBytes(base + ".json", json);
    WriteBytes(base + ".dbf", dbf);
    if (Fs.FileExists(std::string(name) + ".dbt"))
      WriteBytes(base + ".dbt", Get(std::string(name) + ".dbt"));
  }
}

// ---------------------------------------------------------------------------------
// Writing

// The sample rows as a dBase III table keeps them: dates without their time, texts in
// Windows-1250 ('?' for Greek), a null Boolean as '?'.
TRows SampleRowsAsDBase() {
  TRows rows = SampleRows();
  for (auto& row : rows) {
    row[15] = row[15].substr(0, 10); // DateTime -> "D"
    for (auto& field : row)
      field = AnsiToWide(WideToAnsi(field));
  }
  return rows;
}

// The export of the sample rows pinned byte for byte (table and memo file); reading gives
// the rows back as dBase holds them, and writing those gives the same files again.
TEST_F(DBaseTest, GoldenFilesRoundTripEveryColumnType) {
  auto out = NewTable("first");
  DeclareColumns(*out);
  WriteRows(*out, SampleRows());
  ExpectGolden("export.dbf", Get("first.dbf"));
  ExpectGolden("export.dbt", Get("first.dbt"));

  const TRows rows = Read("first.dbf");
  EXPECT_EQ(rows, SampleRowsAsDBase());
  EXPECT_EQ(out->ReplacedChars(), 6) << "the Greek letters";

  auto again = NewTable("second.dbf");
  DeclareColumns(*again);
  WriteRows(*again, rows);
  EXPECT_EQ(Get("second.dbf"), Get("first.dbf"));
  EXPECT_EQ(Get("second.dbt"), Get("first.dbt"));
}

// The header and one descriptor per column type: letter, width and decimals.
TEST_F(DBaseTest, HeaderAndFieldOfEveryColumnType) {
  struct TField {
    const char* Name;
    char Type;
    uint8_t Width;
    uint8_t Decimals;
  };
  const TField expected[] = {
      {"KOD", 'C', 1, 0},         {"NEV", 'C', 30, 0},        {"DARAB", 'N', 6, 0},
      {"AR", 'N', 17, 2},         {"KOR", 'N', 3, 0},         {"AKTIV", 'L', 1, 0},
      {"DATUM", 'D', 8, 0},       {"MEGJEGYZES", 'M', 10, 0}, {"ALLAPOT", 'C', 40, 0},
      {"AZON", 'N', 10, 0},       {"PARTNER", 'N', 10, 0},    {"KEP", 'C', 9, 0},
      {"KAPCSOLAT", 'C', 255, 0}, {"IDO", 'C', 5, 0},         {"SZAM", 'N', 11, 0},
      {"ROGZITVE", 'D', 8, 0},    {"CIM", 'C', 40, 0},        {"LEIRAS", 'M', 10, 0},
      {"NAGY", 'N', 20, 0},       {"AZONOSITO", 'C', 38, 0}};
  auto out = NewTable("types.dbf");
  DeclareColumns(*out);
  WriteRows(*out, {});
  const std::string f = Get("types.dbf");
  const size_t n = std::size(expected);
  ASSERT_EQ(f.size(), 32 * n + 34);
  uint32_t recSize = 1;
  for (size_t i = 0; i < n; ++i) {
    const char* d = &f[32 * (i + 1)];
    EXPECT_EQ(std::string(d, 11), std::string(expected[i].Name) +
                                      std::string(11 - std::strlen(expected[i].Name), '\0'));
    EXPECT_EQ(d[11], expected[i].Type) << expected[i].Name;
    EXPECT_EQ(static_cast<uint8_t>(d[16]), expected[i].Width) << expected[i].Name;
    EXPECT_EQ(static_cast<uint8_t>(d[17]), expected[i].Decimals) << expected[i].Name;
    EXPECT_EQ(uint32_t(uint8_t(d[12]) | uint8_t(d[13]) << 8), recSize) << "offset in the record";
    EXPECT_EQ(std::string(d + 18, 14), std::string(14, '\0'));
    recSize += expected[i].Width;
  }
  const std::string head = f.substr(0, 12);
  EXPECT_EQ(head, std::string("\x83\x5A\x06\x1A\0\0\0\0", 8) +
                      static_cast<char>((32 * n + 33) & 0xFF) +
                      static_cast<char>((32 * n + 33) >> 8) + static_cast<char>(recSize & 0xFF) +
                      static_cast<char>(recSize >> 8));
  // Zeros but the language driver at 29: code page 1250, the process ANSI code page.
  EXPECT_EQ(f.substr(12, 20), std::string(17, '\0') + "\xC8" + std::string(2, '\0'));
  EXPECT_EQ(f.substr(32 * n + 32), "\x0D\x1A");
  EXPECT_EQ(Get("types.dbt"), std::string("\x01", 1) + std::string(511, '\0'));

  // Without a memo column: version 3 and no memo file.
  auto plain = NewTable("plain.dbf");
  plain->AddColumn("Nev", qctString, 300); // wider than a field can be: 255
  WriteRows(*plain, {{std::u16string(300, u'x')}});
  EXPECT_EQ(Get("plain.dbf")[0], '\x03');
  EXPECT_EQ(Get("plain.dbf")[48], '\xFF');
  EXPECT_FALSE(Fs.FileExists("plain.dbt"));
  EXPECT_EQ(Read("plain.dbf"), (TRows{{std::u16string(255, u'x')}}));
}

TEST_F(DBaseTest, FieldNamesExpandUmlautsAndAreCut) {
  const std::pair<const char*, const char*> cases[] = {
      {"Größenangabe", "GROESSENAN"},
      {"Kölcsön-Összeg", "KOELCSOENO"},
      {"ab-cd", "ABCD"},
      {"Ütem", "UETEM"},
      {"Név", "N\xE9V"}}; // only ASCII letters are upper-cased
  for (const auto& [column, field] : cases) {
    auto out = NewTable("names.dbf");
    out->AddColumn(column, qctInt16, 0);
    WriteRows(*out, {});
    EXPECT_EQ(Get("names.dbf").substr(32, 11),
              std::string(field) + std::string(11 - std::strlen(field), '\0'))
        << column;
  }
}

// A memo takes whole 512-byte blocks from the next free one, ended by 0x1A bytes; block 0
// holds the next free block.
TEST_F(DBaseTest, MemoBlocks) {
  const std::string m600(600, 'a'), m512(512, 'b');
  auto out = NewTable("memo.dbf");
  out->AddColumn("M", qctMemo, 0);
  WriteRows(*out, {{Utf8ToWide(m600)}, {u""}, {Utf8ToWide(m512)}, {u"c"}});
  std::string expected(512, '\0');
  expected[0] = 6;
  expected += m600 + std::string(424, '\x1A');
  expected += m512 + std::string(512, '\x1A');
  expected += "c" + std::string(511, '\x1A');
  EXPECT_TRUE(Get("memo.dbt") == expected);
  EXPECT_EQ(Get("memo.dbf").substr(32 + 32 + 1), " " + MemoRef(1) + " " + std::string(10, ' ') +
                                                     " " + MemoRef(3) + " " + MemoRef(5) + "\x1A");
  EXPECT_EQ(Read("memo.dbf"), (TRows{{Utf8ToWide(m600)}, {u""}, {Utf8ToWide(m512)}, {u"c"}}));
}

TEST_F(DBaseTest, FieldValuesThatDoNotFit) {
  auto out = NewTable("v.dbf");
  out->AddColumn("I", qctInt16, 0);
  out->AddColumn("F", qctFloat, 2);
  out->AddColumn("D", qctDate, 0);
  out->SetWriting(true);
  out->Open();
  out->Append();
  out->SetFieldString(0, u"123456"); // exactly the 6 characters of an Int16 field
  EXPECT_EQ(out->GetFieldString(0), u"123456");
  struct TCase {
    int32_t Column;
    std::u16string Text;
  };
  for (const auto& c : {TCase{0, u"1234567"}, TCase{1, u"1e20"}, TCase{2, u"2014.12.24"},
                        TCase{2, u"31.02.2014"}}) {
    try {
      out->SetFieldString(c.Column, c.Text);
      ADD_FAILURE() << WideToUtf8(c.Text);
    } catch (const ETable& e) {
      EXPECT_EQ(e.ErrorCode(), dbfBadValue) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Error while setting dBase field value.", 0), 0u);
    }
  }
  EXPECT_THROW(out->SetFieldString(1, u"abc"), EConvertError) << "Invalid double";
  EXPECT_THROW(out->SetFieldString(3, u"x"), EListError);
  out->Close();

  // Creating needs fields, and a file that can be made.
  auto none = NewTable("none.dbf");
  none->SetWriting(true);
  try {
    none->Open();
    ADD_FAILURE();
  } catch (const ETable& e) {
    EXPECT_EQ(e.ErrorCode(), dbfNoFields) << e.what();
  }
  auto bad = NewTable("no/such/dir/x.dbf");
  bad->AddColumn("A", qctInt16, 0);
  bad->SetWriting(true);
  try {
    bad->Open();
    ADD_FAILURE();
  } catch (const ETable& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create dBase file \"no/such/dir/x.dbf\".", 0), 0u)
        << e.what();
  }
}

} // namespace
