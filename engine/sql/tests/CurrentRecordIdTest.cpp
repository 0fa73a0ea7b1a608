// CURRENTRECORDID(table): the last record id the table handed out, as a LongInt that is never
// NULL; a name that is no open table is refused when the statement is prepared.
#include "SqlTestSupport.h"

namespace {
class CurrentRecordIdTest : public SqlTest {};
} // namespace

TEST_F(CurrentRecordIdTest, GivesTheLastRecordIdHandedOut) {
  MakeTable("D", {{"WORD", qctString, 20, 0, "", ""}, {"ID", qctRecordId, 1, 0, "ID", ""}}, {});
  MakeTable("T", PartColumns(), {{"1", "a", "10"}, {"2", "b", "20"}});
  // The function names a table open in the catalog (a statement opens those it reads).
  OpenCatalog();
  ASSERT_GT(Catalog->TryOpenTable("D", "", 15, false, false), 0);
  // No id handed out yet: 0.
  EXPECT_EQ(Query("SELECT CURRENTRECORDID(D) FROM T WHERE N = 10"),
            (std::vector<std::string>{"0"}));
  EXPECT_EQ(Exec("INSERT INTO D (WORD) VALUES ('x')"), "1");
  EXPECT_EQ(Exec("INSERT INTO D (WORD) VALUES ('y')"), "1");
  EXPECT_EQ(Query("SELECT CURRENTRECORDID(D), N FROM T"),
            (std::vector<std::string>{"2|10", "2|20"}));
  // A deleted record's id is not handed out again: the last one stays.
  EXPECT_EQ(Exec("DELETE FROM D WHERE WORD = 'y'"), "1");
  EXPECT_EQ(Query("SELECT CURRENTRECORDID(D) FROM D"), (std::vector<std::string>{"2"}));
  // In a condition too; the text names the table without quotes.
  EXPECT_EQ(Query("SELECT N FROM T WHERE N > CURRENTRECORDID(D) * 5"),
            (std::vector<std::string>{"20"}));
  EXPECT_EQ(Statement("SELECT CURRENTRECORDID(D) FROM T").Prepare(), 0);
  // A table that is not there: engine error 88.
  EXPECT_EQ(Query("SELECT CURRENTRECORDID(Nope) FROM T"), (std::vector<std::string>{"error 88"}));
}
