#include "AnsiCodePage.h"
#include "ExtTableTestSupport.h"
#include "MemoryFileSystem.h"
#include "QvlExtCodePage.h"
#include "QvlTextTable.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

namespace {

class TextTableTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Fs.SetBaseDirectory(Dir);
  }

  // Reads content as a text file with the given settings.
  TRows Parse(const std::string& content, bool columnRow = false, char separator = ';',
              char quote = '"', uint16_t codePage = ExtCodePageAnsi) {
    Put("in.txt", content);
    TPlainTextTable table(&Fs);
    table.SetTableName("in.txt");
    table.SetColumnRow(columnRow);
    table.SetSeparator(separator);
    table.SetQuote(quote);
    table.SetCodePage(codePage);
    return ReadRows(table);
  }

  std::unique_ptr<TPlainTextTable> NewTable(const std::string& name, bool columnRow,
                                            uint16_t codePage = ExtCodePageAnsi) {
    auto table = std::make_unique<TPlainTextTable>(&Fs);
    table->SetTableName(name);
    table->SetColumnRow(columnRow);
    table->SetSeparator(';');
    table->SetQuote('"');
    table->SetCodePage(codePage);
    return table;
  }

  ThvOSFileSystem Fs;
};

TEST_F(TextTableTest, ReadsFieldsQuotesAndLineEnds) {
  struct TCase {
    std::string Content;
    TRows Rows;
  };
  const TCase cases[] = {
      // A quoted field holds separators, doubled quotes and line ends; text after its
      // closing quote is dropped; a line ending in a separator has an empty last field.
      {"\"a;b\"\"c\";x\r\n\"multi\r\nline\"zz;y;\r\n",
       {{u"a;b\"c", u"x", u""}, {u"multi\r\nline", u"y", u""}}},
      // Plain fields lose surrounding blanks and control characters; blank lines and
      // any run of CR and LF end a line; a zero byte reads as a blank.
      {"  a  ; \tb\r\n\r\n\n\rc;d\ne;f", {{u"a", u"b", u""}, {u"c", u"d", u""}, {u"e", u"f", u""}}},
      {std::string("x\0y;z\r\n", 7), {{u"x y", u"z", u""}}},
      // An unclosed quote runs to the end of the file.
      {"\"open;end\r\n", {{u"open;end\r\n", u"", u""}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Three columns declared by a name line would hide the padding: use "Column%d" names
    // from the first line and compare padded rows.
    TRows rows = Parse(c.Content);
    for (auto& row : rows)
      row.resize(3);
    EXPECT_EQ(rows, c.Rows) << c.Content;
  }
}

TEST_F(TextTableTest, ColumnsComeFromTheNameLineOrTheFirstRow) {
  Put("in.txt", "x;y;z\r\n1;2\r\n");
  TPlainTextTable table(&Fs);
  table.SetTableName("in"); // gets ".txt"
  table.SetSeparator(';');
  table.Open();
  EXPECT_EQ(table.TableName(), "in.txt");
  ASSERT_EQ(table.GetColumnCount(), 3);
  EXPECT_EQ(table.GetColumnName(0), "Column1");
  EXPECT_EQ(table.GetColumnName(2), "Column3");
  EXPECT_THROW(table.GetColumnType(0), EListError) << "types stay undeclared";
  table.First();
  EXPECT_EQ(table.GetFieldString(0), u"x") << "the first line is the first row";
  table.Next();
  EXPECT_EQ(table.GetFieldString(1), u"2");
  EXPECT_EQ(table.GetFieldString(2), u"") << "a short line is padded to the columns";
  EXPECT_EQ(table.GetPosition(), table.GetSize());
  table.Next();
  EXPECT_TRUE(table.Eof());
  table.Close();

  table.SetColumnRow(true);
  table.Open();
  ASSERT_EQ(table.GetColumnCount(), 3);
  EXPECT_EQ(table.GetColumnName(1), "y");
  table.First();
  EXPECT_EQ(table.GetFieldString(0), u"1") << "the name line is no row";
}

TEST_F(TextTableTest, WritesQuotesSeparatorsAndLineEnds) {
  auto table = NewTable("out.csv", false);
  table->AddColumn("A", qctString, 10);
  table->AddColumn("B", qctString, 10);
  table->AddColumn("C", qctString, 10);
  WriteRows(*table, {{u"", u"say \"hi\"", u"a;b"}, {u"x", u"", u""}});
  EXPECT_EQ(Get("out.csv"), ";\"say \"\"hi\"\"\";\"a;b\"\r\n\"x\";;\r\n");

  table->SetQuote(0);
  table->SetSeparator('\t');
  WriteRows(*table, {{u"a", u"b\"c", u"d"}});
  EXPECT_EQ(Get("out.csv"), "a\tb\"c\td\r\n");

  table->SetSeparator(0);
  try {
    table->Open();
    ADD_FAILURE() << "a zero separator";
  } catch (const ETextFileParser& e) {
    EXPECT_STREQ(e.what(), "Null-character is not allowed as a separator");
  }
}

// The export's file for the sample rows, with and without a name line, pinned byte for
// byte; reading it gives the rows back, and writing those rows gives the same file.
TEST_F(TextTableTest, GoldenFilesRoundTripEveryColumnType) {
  for (const bool columnRow : {true, false}) {
    const std::string golden = columnRow ? "names.txt" : "nonames.txt";
    auto out = NewTable("first.txt", columnRow);
    DeclareColumns(*out);
    WriteRows(*out, SampleRows());
    ExpectGolden(golden, Get("first.txt"));

    auto in = NewTable("first.txt", columnRow);
    const TRows rows = ReadRows(*in);
    TRows expected = SampleRows();
    for (auto& row : expected) // Windows-1250 has no Greek letters
      for (auto& field : row)
        field = AnsiToWide(WideToAnsi(field));
    EXPECT_EQ(rows, expected) << golden;
    if (columnRow) {
      for (size_t i = 0; i < AllTypeColumns().size(); ++i)
        EXPECT_EQ(in->GetColumnName(static_cast<int32_t>(i)), AllTypeColumns()[i].Name);
    }

    auto again = NewTable("second.txt", columnRow);
    DeclareColumns(*again);
    WriteRows(*again, rows);
    EXPECT_EQ(Get("second.txt"), Get("first.txt")) << golden;
  }
}

// Characters travel through the declared code page both ways; one that it cannot hold is
// written as '?' and counted, never as the low 8 bits of its code.
TEST_F(TextTableTest, DeclaredCodePages) {
  struct TCase {
    uint16_t CodePage;
    std::string Bytes;
    std::u16string ReadBack;
    int64_t Replaced;
  };
  const std::u16string text = u"őŰ Ω";
  const TCase cases[] = {
      {ExtCodePageAnsi, "\"\xF5\xDB ?\"\r\n", u"őŰ ?", 1},
      {ExtCodePageOem, "\"?? ?\"\r\n", u"?? ?", 3},
      {ExtCodePageUtf8, "\"\xC5\x91\xC5\xB0 \xCE\xA9\"\r\n", text, 0},
      {ExtCodePageUtf16, std::string("\xFF\xFE\"\0\x51\x01\x70\x01 \0\xA9\x03\"\0\r\0\n\0", 18),
       text, 0},
  };
  for (const auto& c : cases) {
    auto table = NewTable("cp.txt", false, c.CodePage);
    table->AddColumn("A", qctWideString, 10);
    WriteRows(*table, {{text}});
    EXPECT_EQ(Get("cp.txt"), c.Bytes) << c.CodePage;
    EXPECT_EQ(table->ReplacedChars(), c.Replaced) << c.CodePage;
    EXPECT_EQ(ReadRows(*table), TRows{{c.ReadBack}}) << c.CodePage;
  }
  // The byte order mark of a UTF-8 file is skipped; a UTF-8 file needs ASCII delimiters.
  EXPECT_EQ(Parse("\xEF\xBB\xBF\xC5\x91;b", false, ';', '"', ExtCodePageUtf8),
            (TRows{{u"ő", u"b"}}));
  EXPECT_THROW(Parse("x", false, '\xA7', '"', ExtCodePageUtf8), ETextFileParser);
  EXPECT_THROW(Parse("x", false, ';', '"', 4711), ETextFileParser);
}

TEST_F(TextTableTest, FailuresAreRaised) {
  TPlainTextTable missing(&Fs);
  missing.SetTableName("missing.txt");
  EXPECT_THROW(missing.Open(), EFOpenError);

  // A read that fails is an error of the import, not a row and not the end.
  TMemoryFileSystem memory;
  const int32_t h = memory.CreateFile("in.txt");
  const std::string content(70000, 'x');
  memory.FileWrite(h, 0, content.data(), static_cast<int32_t>(content.size()));
  memory.CloseFile(h);
  TPlainTextTable table(&memory);
  table.SetTableName("in.txt");
  table.Open();
  memory.FailReads = true;
  try {
    table.First();
    ADD_FAILURE() << "the failed read";
  } catch (const ETable& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_NE(std::string(e.what()).find("in.txt"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(table.Eof());

  // Posting while reading.
  EXPECT_THROW(table.Post(), ETable);
}

} // namespace
