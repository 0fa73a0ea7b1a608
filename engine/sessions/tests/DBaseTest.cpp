#include "AnsiCodePage.h"
#include "DBaseFixtures.h"
#include "ExtTableTestSupport.h"
#include "QvlDBase.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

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
  const TCase cases[] = {
      {"version 0x30 (Visual FoxPro)", DbfFile(0x30, 1, one, {" abc"}), "", dbfVersionRefused},
      {"shorter than a header", "\x03\x01\x02", "", dbfDamaged},
      {"no descriptors", withHeader(good, 8, 33, 2), "", dbfDamaged},
      {"header beyond the file", withHeader(good, 8, 4000, 2), "", dbfDamaged},
      {"fields wider than the record", withHeader(good, 10, 3, 2), "", dbfDamaged},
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
      {"AR", 'N', 15, 2},         {"KOR", 'N', 3, 0},         {"AKTIV", 'L', 1, 0},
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
  EXPECT_EQ(f.substr(12, 20), std::string(20, '\0'));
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
