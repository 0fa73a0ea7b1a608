// INSERT, UPDATE and DELETE against foreign keys: a child row needs its parent (179), a
// parent with children is refused by a rejecting rule (180), cascade and SET NULL are
// carried out, and a statement stopped part-way reports -60 with the rows it changed,
// each row's change (with what its rules did) whole.
#include "SqlTestSupport.h"

namespace {

class WriteForeignKeyTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    // Tables find their parents among the catalog's open tables, as in a session.
    Services->OnFindRltnIdx = [this](const std::string& name) { return Catalog->FindRltnIdx(name); };
    Services->OnCalcRltnHdl = [this](TQvlRltnIdx r) { return Catalog->CalcRltnHdl(r); };
  }
  // CUST 1, 2, 3 (in that record order); ORD 10 and 11 of customer 1, 20 of customer 2,
  // 30 without customer; ORD's key names CUST with the rules given ("" for none).
  void MakeOrders(const std::string& rules) {
    ASSERT_EQ(Exec("CREATE TABLE CUST (ID INTEGER NOT NULL, NAME VARCHAR(10), "
                   "CONSTRAINT PK PRIMARY KEY (ID))"),
              "0");
    ASSERT_EQ(Exec("CREATE TABLE ORD (ID INTEGER NOT NULL, C INTEGER, CONSTRAINT PK PRIMARY KEY "
                   "(ID), CONSTRAINT TO_CUST FOREIGN KEY (C) REFERENCES CUST (ID)" +
                   rules + ")"),
              "0");
    ASSERT_EQ(Exec("INSERT INTO CUST VALUES (1, 'one'); INSERT INTO CUST VALUES (2, 'two'); "
                   "INSERT INTO CUST VALUES (3, 'three')"),
              "3");
    ASSERT_EQ(Exec("INSERT INTO ORD VALUES (10, 1); INSERT INTO ORD VALUES (11, 1); INSERT INTO "
                   "ORD VALUES (20, 2); INSERT INTO ORD VALUES (30, NULL)"),
              "4");
  }
  std::vector<std::string> All(const std::string& table) {
    return Sorted(Query("SELECT * FROM " + table));
  }
  const std::vector<std::string> Customers = {"1|one", "2|two", "3|three"};
  const std::vector<std::string> Orders = {"10|1", "11|1", "20|2", "30|NULL"};
};

TEST_F(WriteForeignKeyTest, AChildRowNeedsItsParent) {
  MakeOrders("");
  EXPECT_EQ(Exec("INSERT INTO ORD VALUES (40, 9)"), "fail 179");
  EXPECT_EQ(Exec("INSERT INTO ORD VALUES (40, 3)"), "1");
  EXPECT_EQ(Exec("UPDATE ORD SET C = 9 WHERE ID = 40"), "fail 179");
  // A copy stops at its first orphan: the rows before it stay and are counted.
  EXPECT_EQ(Exec("INSERT INTO ORD (ID, C) SELECT ID + 100, 3 - ID FROM CUST"), "fail 179 after 2");
  EXPECT_EQ(Exec("UPDATE ORD SET C = C + (ID - 10) * 5 WHERE ID < 12"), "fail 179 after 1");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"101|2", "102|1", "10|1", "11|1", "20|2",
                                                  "30|NULL", "40|3"}));
}

TEST_F(WriteForeignKeyTest, ARejectingRuleKeepsParentsWithChildren) {
  MakeOrders("");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "fail 180");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = 5 WHERE ID = 2"), "fail 180");
  EXPECT_EQ(Exec("UPDATE CUST SET NAME = 'uno' WHERE ID = 1"), "1");
  // Records go from the highest record number down: 3 (no child) goes first.
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID > 1"), "fail 180 after 1");
  // Without WHERE too: the table is not simply emptied past the rule.
  EXPECT_EQ(Exec("DELETE FROM CUST"), "fail 180");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|uno", "2|two"}));
  EXPECT_EQ(All("ORD"), Orders);
  EXPECT_EQ(Exec("DELETE FROM ORD WHERE C IS NOT NULL"), "3");
  EXPECT_EQ(Exec("DELETE FROM CUST"), "2");
}

TEST_F(WriteForeignKeyTest, CascadeAndSetNullAreCarriedOut) {
  MakeOrders(" ON DELETE CASCADE ON UPDATE CASCADE");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = ID * 10 WHERE ID < 3"), "2");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|10", "11|10", "20|20", "30|NULL"}));
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 10"), "1");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"20|20", "30|NULL"}));
  // Without WHERE every customer goes with its orders.
  EXPECT_EQ(Exec("DELETE FROM CUST"), "2");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"30|NULL"}));
}

TEST_F(WriteForeignKeyTest, SetNullEmptiesTheChildrensKeys) {
  MakeOrders(" ON DELETE SET NULL ON UPDATE SET NULL");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = 7 WHERE ID = 2"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "1");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"3|three", "7|two"}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|NULL", "11|NULL", "20|NULL", "30|NULL"}));
}

// A cascade that meets a rejecting rule further down: a statement whose rules write other
// tables runs in a transaction of its own, so the refusal takes the whole statement back
// (the customers deleted before it and the orders the cascade deleted) and nothing is
// reported as changed.
TEST_F(WriteForeignKeyTest, ACascadeRefusedFurtherDownTakesTheStatementBack) {
  MakeOrders(" ON DELETE CASCADE");
  ASSERT_EQ(Exec("CREATE TABLE LINE (ID INTEGER NOT NULL, O INTEGER, CONSTRAINT PK PRIMARY KEY "
                 "(ID), CONSTRAINT TO_ORD FOREIGN KEY (O) REFERENCES ORD (ID))"),
            "0");
  ASSERT_EQ(Exec("INSERT INTO LINE VALUES (100, 11)"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST"), "fail 180");
  EXPECT_EQ(Exec("UPDATE CUST SET NAME = 'x'"), "3");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID < 3"), "fail 180");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|x", "2|x", "3|x"}));
  EXPECT_EQ(All("ORD"), Orders);
  EXPECT_EQ(All("LINE"), (std::vector<std::string>{"100|11"}));
  // The same inside a transaction of the caller's: the rolled-back transaction takes
  // everything back.
  OpenCatalog();
  ASSERT_EQ(Catalog->BeginTransaction(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Exec("DELETE FROM LINE"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST"), "3");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"30|NULL"}));
  ASSERT_EQ(Catalog->EndTransaction(false), 0) << Services->LastErrorMsg();
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|x", "2|x", "3|x"}));
  EXPECT_EQ(All("ORD"), Orders);
  EXPECT_EQ(All("LINE"), (std::vector<std::string>{"100|11"}));
}

} // namespace
