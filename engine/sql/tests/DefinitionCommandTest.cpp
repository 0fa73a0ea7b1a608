// CREATE, ALTER and DROP of tables, indexes and full-text indexes, UPDATE INDEX, the
// errors of each, table names kept inside the database directory, and passwords that never
// show in messages.
#include "SqlTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Exec answers with a count as text, summed over the statements of one script, or with a word and
// an error number, so each test compares plain strings. Definition statements that succeed give
// "0".
class DefinitionTest : public SqlTest {
protected:
  bool Exists(const std::string& file) const { return fs::exists(fs::path(Dir.Path()) / file); }
  // Looks for the relation among the open ones first and opens it with an empty password only when
  // the number is below 1. An encrypted table is therefore found here only while it is still open.
  // The result is null when opening fails or the relation is no base table. Fetch it again after a
  // statement that rebuilds the table or after the catalog closes, rather than keeping the
  // pointer.
  TQvlBaseTable* Table(const std::string& name) {
    OpenCatalog();
    TQvlRltnIdx r = Catalog->FindRltnIdx(name);
    if (r < 1) r = Catalog->TryOpenTable(name, "", 15, true, false);
    return r > 0 ? dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(r)) : nullptr;
  }
  // AUTOINC numbers the rows in the order of insertion: pear 1, apple 2, fig 3. A failing ASSERT
  // leaves only this helper, so the calling test would still go on.
  void MakeItems() {
    ASSERT_EQ(Exec("CREATE TABLE T (ID AUTOINC UNIQUE, NAME VARCHAR(20), N INTEGER NOT NULL, "
                   "CONSTRAINT PK PRIMARY KEY (ID))"),
              "0");
    ASSERT_EQ(Exec("INSERT INTO T (NAME, N) VALUES ('pear', 3); INSERT INTO T (NAME, N) VALUES "
                   "('apple', 1); INSERT INTO T (NAME, N) VALUES ('fig', 2)"),
              "3");
  }
};

TEST_F(DefinitionTest, CreateTableMakesAnOpenTableOfTheColumnsAndConstraints) {
  MakeItems();
  EXPECT_TRUE(Exists("T.qvlt"));
  TQvlBaseTable* t = Table("T");
  ASSERT_NE(t, nullptr);
  // Without a LEVEL clause the table gets level 6, which is stored in a .qvlt file; the level 4
  // table below gets a .dat file.
  EXPECT_EQ(t->Level(), 6);
  EXPECT_EQ(t->ColumnCount(), 3);
  // Columns of an open table count from 1, unlike those of a parsed command, which count from 0.
  EXPECT_EQ(t->GetDataType(1), qctRecordId);
  // The one key is the constraint PK; UNIQUE on the ID column adds no second one.
  EXPECT_EQ(t->KeyDefs().Count(), 1);
  EXPECT_EQ(Sorted(Query("SELECT * FROM T")),
            (std::vector<std::string>{"1|pear|3", "2|apple|1", "3|fig|2"}));
  // NOT NULL holds; a level and a default.
  EXPECT_EQ(Exec("CREATE TABLE L LEVEL 4 (A INTEGER, B VARCHAR(5) DEFAULT 'x')"), "0");
  EXPECT_TRUE(Exists("L.dat"));
  EXPECT_EQ(Table("L")->Level(), 4);
  // Brackets let a name hold a slash, so the path check has to refuse such names itself. An empty
  // column list parses without error and is refused only when the statement runs, with 117.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"CREATE TABLE T (A INTEGER)", "fail 35"},
      {"CREATE TABLE [../X] (A INTEGER)", "error 58"},
      {"CREATE TABLE [sub/X] (A INTEGER)", "error 58"},
      {"CREATE TABLE X ()", "fail 117"},
  };
  for (const auto& [text, expected] : refused)
    EXPECT_EQ(Exec(text), expected) << text;
  // A refused statement must leave no file behind, neither in the database directory nor, for
  // ../X, in its parent.
  EXPECT_FALSE(Exists("X.qvlt"));
  EXPECT_FALSE(fs::exists(fs::path(Dir.Path()).parent_path() / "X.qvlt"));
}

TEST_F(DefinitionTest, IndexesAreCreatedRebuiltAndDropped) {
  MakeItems();
  EXPECT_EQ(Exec("CREATE INDEX BYNAME ON T (NAME DESC, N)"), "0");
  TQvlBaseTable* t = Table("T");
  const int16_t indexNo = t->GetIndexNo("BYNAME");
  // Ordinary index numbers may be 0, and a negative number means not found.
  ASSERT_GE(indexNo, 0);
  // The minus sign marks the descending column, so NAME DESC, N reads back as "-NAME, N".
  EXPECT_EQ(t->GetIndexSpecification(TQvlIndexNo(indexNo), true, false, 0, false), "-NAME, N");
  EXPECT_EQ(Query("SELECT N FROM T WHERE NAME = 'fig'"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Exec("CREATE UNIQUE INDEX BYN ON T (N)"), "0");
  // fig already holds N = 2, so the unique index BYN refuses the row.
  EXPECT_EQ(Exec("INSERT INTO T (NAME, N) VALUES ('kiwi', 2)"), "fail 30");
  EXPECT_EQ(Exec("UPDATE INDEX T.BYNAME"), "0");
  EXPECT_EQ(Exec("UPDATE INDEX T.*"), "0");
  // Reads through a condition on N after the rebuilds, so an index that lost its entries could
  // show here.
  EXPECT_EQ(Query("SELECT NAME FROM T WHERE N = 1"), (std::vector<std::string>{"apple"}));
  EXPECT_EQ(Exec("DROP INDEX T.BYNAME"), "0");
  EXPECT_LT(Table("T")->GetIndexNo("BYNAME"), 0);
  // The order matters: the second entry succeeds and takes the name BYNAME2, which the third then
  // finds in use, although its columns and uniqueness differ.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"CREATE INDEX BYNAME ON NOPE (A)", "error 37"},
      {"CREATE UNIQUE INDEX BYNAME2 ON T (NAME, N)", "0"},
      {"CREATE INDEX BYNAME2 ON T (NAME)", "fail 23"},
      {"UPDATE INDEX T.NOPE", "fail 36"},
      {"DROP INDEX T.NOPE", "fail 36"},
      {"DROP INDEX NOPE.X", "error 37"},
      {"UPDATE INDEX [../T].X", "error 58"},
  };
  for (const auto& [text, expected] : refused)
    EXPECT_EQ(Exec(text), expected) << text;
}

TEST_F(DefinitionTest, FullTextIndexesAreCreatedRefreshedAndDropped) {
  // The dictionary table has a text column, a record id and an index on the word. It exists before
  // the first full-text index names it, and the CREATE word is accepted all the same.
  MakeTable("D", {{"WORD", qctString, 40, 0, "", ""}, {"ID", qctRecordId, 1, 0, "ID", ""}}, {},
            {{"BYWORD", "{WORD}"}});
  MakeItems();
  EXPECT_EQ(Exec("CREATE FULLTEXTINDEX FT ON T (NAME) DICTIONARY D CREATE"), "0");
  // Full-text index numbers start at 1 and 0 means none, unlike ordinary indexes, where a negative
  // number means none.
  EXPECT_EQ(Table("T")->GetFullTextIndexNo("FT"), 1);
  EXPECT_TRUE(Exists("T!FT.qvlf"));
  EXPECT_EQ(Exec("UPDATE FULLTEXTINDEX T.FT"), "0");
  EXPECT_EQ(Exec("UPDATE FULLTEXTINDEX T.*"), "0");
  // UPDATE INDEX finds a full-text index by its name too.
  EXPECT_EQ(Exec("UPDATE INDEX T.FT"), "0");
  // A missing table gives 50 here, whereas CREATE INDEX on a missing table gives 37.
  EXPECT_EQ(Exec("CREATE FULLTEXTINDEX FT ON NOPE (NAME) DICTIONARY D"), "fail 50");
  EXPECT_EQ(Exec("UPDATE FULLTEXTINDEX T.NOPE"), "fail 36");
  // DROP INDEX of a full-text index's name drops the full-text index.
  EXPECT_EQ(Exec("DROP INDEX T.FT"), "0");
  EXPECT_EQ(Table("T")->GetFullTextIndexNo("FT"), 0);
  EXPECT_FALSE(Exists("T!FT.qvlf"));
  EXPECT_EQ(Exec("CREATE FULLTEXTINDEX FT2 ON T (NAME) DICTIONARY D"), "0");
  EXPECT_EQ(Exec("DROP FULLTEXTINDEX T.FT2"), "0");
  EXPECT_EQ(Exec("DROP FULLTEXTINDEX T.FT2"), "fail 36");
}

TEST_F(DefinitionTest, DropTableDeletesItsFilesOnly) {
  MakeItems();
  EXPECT_EQ(Exec("CREATE INDEX BYNAME ON T (NAME)"), "0");
  EXPECT_EQ(Exec("CREATE TABLE OTHER (A INTEGER)"), "0");
  // An index file is named after the table and the index with an exclamation mark between them;
  // dropping the table has to remove it along with T.qvlt.
  EXPECT_TRUE(Exists("T!BYNAME.qvli"));
  EXPECT_EQ(Exec("DROP TABLE T"), "0");
  EXPECT_FALSE(Exists("T.qvlt"));
  EXPECT_FALSE(Exists("T!BYNAME.qvli"));
  EXPECT_TRUE(Exists("OTHER.qvlt"));
  // Query gives an error back as a single row of text.
  EXPECT_EQ(Query("SELECT * FROM T"), (std::vector<std::string>{"error 37"}));
  EXPECT_EQ(Exec("DROP TABLE T"), "error 37");
  // OTHER exists in the directory, but the path is refused with 58 before that could matter.
  EXPECT_EQ(Exec("DROP TABLE [../OTHER]"), "error 58");
}

TEST_F(DefinitionTest, AlterTableReshapesColumnsAndKeepsTheData) {
  MakeItems();
  // Dropping the second of three columns maps old column 3 to position 2; a new column
  // starts empty.
  EXPECT_EQ(Exec("ALTER TABLE T DROP NAME, ADD COLUMN NOTE VARCHAR(10)"), "0");
  EXPECT_EQ(Sorted(Query("SELECT * FROM T")),
            (std::vector<std::string>{"1|3|NULL", "2|1|NULL", "3|2|NULL"}));
  // Kept to compare sizes by their difference: from VARCHAR(10) to VARCHAR(30) is 20 more,
  // whatever else the stored size may include.
  const int32_t narrow = Table("T")->GetColumnDef(3)->Size;
  EXPECT_EQ(Exec("ALTER TABLE T RENAME N TO QTY, MODIFY NOTE VARCHAR(30)"), "0");
  EXPECT_EQ(Sorted(Query("SELECT ID, QTY FROM T")),
            (std::vector<std::string>{"1|3", "2|1", "3|2"}));
  EXPECT_EQ(Table("T")->GetColumnDef(3)->Size, narrow + 20);
  // A missing column changes nothing.
  EXPECT_EQ(Exec("ALTER TABLE T DROP NOPE, ADD X INTEGER"), "fail 14");
  // The ADD in the failed statement was not applied either: ID, QTY and NOTE are still the three
  // columns.
  EXPECT_EQ(Table("T")->ColumnCount(), 3);
  EXPECT_EQ(Exec("ALTER TABLE NOPE ADD X INTEGER"), "error 37");
  EXPECT_EQ(Exec("ALTER TABLE [../T] ADD X INTEGER"), "error 58");
}

// ALTER TABLE without an ENCRYPTION clause keeps the table's method and key; with one it
// changes them.
TEST_F(DefinitionTest, AlterTableKeepsTheEncryptionUnlessItNamesOne) {
  EXPECT_EQ(Exec("CREATE TABLE S ENCRYPTION Blowfish PASSWORD 'pw1' (A INTEGER)"), "0");
  EXPECT_EQ(Exec("INSERT INTO S VALUES (42)"), "1");
  EXPECT_EQ(Table("S")->EncryptionMethod(), temBlowfish);
  EXPECT_EQ(Exec("ALTER TABLE S ADD B INTEGER"), "0");
  EXPECT_EQ(Table("S")->EncryptionMethod(), temBlowfish);
  // The table has to be closed first, since an open one would be found by name without asking for
  // its password.
  Catalog->Close();
  OpenCatalog();
  EXPECT_LT(Catalog->TryOpenTable("S", "", 15, true, false), 0);
  // The old password still opens the table, so ALTER kept the key as well as the method.
  EXPECT_GT(Catalog->TryOpenTable("S", "pw1", 15, true, false), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Query("SELECT * FROM S"), (std::vector<std::string>{"42|NULL"}));
  EXPECT_EQ(Exec("ALTER TABLE S ENCRYPTION None ADD C INTEGER"), "0");
  EXPECT_EQ(Table("S")->EncryptionMethod(), temNone);
  Catalog->Close();
  OpenCatalog();
  // The query names no password, so reading the rows after reopening shows that the encryption is
  // really gone from the file.
  EXPECT_EQ(Query("SELECT * FROM S"), (std::vector<std::string>{"42|NULL|NULL"}));
}

// A PASSWORD literal never appears in the message, the error line or the log.
TEST_F(DefinitionTest, PasswordsAreMaskedInErrors) {
  // Each text fails to parse in its own way: no ENCRYPTION clause, a password without quotes, junk
  // after a literal that spans lines, a literal left open, and a column without a type.
  const std::vector<std::string> texts = {
      "CREATE TABLE S PASSWORD 'secret1' (A INTEGER)",
      "CREATE TABLE S ENCRYPTION Blowfish PASSWORD secret1 (A INTEGER)",
      "CREATE TABLE S ENCRYPTION Blowfish\nPASSWORD\n'secret1\nmore' (A INTEGER) junk",
      "ALTER TABLE S ENCRYPTION AES PASSWORD 'secret1",
      "CREATE TABLE S ENCRYPTION AES PASSWORD 'secret1' (A INTEGER, B)",
  };
  OpenCatalog();
  for (const std::string& text : texts) {
    TQvlStatement s(Catalog.get());
    EXPECT_EQ(s.SetText(text), -59) << text;
    EXPECT_EQ(Services->LastErrorMsg().find("secret1"), std::string::npos)
        << Services->LastErrorMsg();
    EXPECT_EQ(Services->LastErrorLine().find("secret1"), std::string::npos)
        << Services->LastErrorLine();
    // The error line of the third text can start inside the literal, where no PASSWORD word
    // precedes it. Masking one line at a time would miss "more".
    EXPECT_EQ(Services->LastErrorLine().find("more"), std::string::npos) << text;
  }
  // The row of the error is kept.
  TQvlStatement s(Catalog.get());
  // The literal holds a line break, so junk stands on row 3. Masking removes the b but keeps the
  // break, which is why the error line starts with the closing quote.
  EXPECT_EQ(s.SetText("CREATE TABLE S ENCRYPTION AES\nPASSWORD 'a\nb' (A INTEGER) junk"), -59);
  EXPECT_EQ(s.LastErrorRow(), 3);
  EXPECT_EQ(Services->LastErrorLine(), "' (A INTEGER) junk");
  // A column of that name is no password.
  EXPECT_EQ(MaskSqlPasswords(u"SELECT PASSWORD, NAME FROM T"), u"SELECT PASSWORD, NAME FROM T");
  // The doubled quote belongs to the literal, the word inside a comment is left alone, and the
  // mask has a fixed width, so it does not tell the length of the password.
  EXPECT_EQ(MaskSqlPasswords(u"x PASSWORD 'it''s' -- PASSWORD y\nPASSWORD [a b]"),
            u"x PASSWORD '********' -- PASSWORD y\nPASSWORD [********]");
}

} // namespace
