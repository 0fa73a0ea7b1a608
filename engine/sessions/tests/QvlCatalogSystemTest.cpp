// Information tables of a small database: their rows as golden tables, the key mask, and
// snapshots that leave out "sys_" tables.
#include "AccessorTestSupport.h"
#include "QvlIndexDefs.h"
#include "QvlNamedDefs.h"

namespace {

namespace fs = std::filesystem;
using TLines = std::vector<std::string>;

// Creates real tables through the catalog, opens an information table by name and flattens its
// rows to text, so that a whole result can be compared with a literal list. MakeDatabase has to
// run before Lines, because the rows describe the tables that exist when the information table is
// opened. Lines closes what it opened, so each call reads a newly opened table. Rows are compared
// as ordered vectors: a change in row order fails a test just as a changed value does.
class SystemTablesTest : public SessionCatalogTest {
protected:
  // customers (primary key N, a check, an index on NAME) and orders (a foreign key to
  // customers that cascades deletes, encrypted with a key of its own).
  void MakeDatabase() {
    // The layout object only collects column definitions for CreateTable. Null lists mean no
    // definitions of that kind, and a non-empty key switches the encryption from temDefault to
    // temBlowfish. The lambda returns nothing because ASSERT macros leave through a plain return.
    auto make = [&](const std::string& name, TQvlNamedDefs* keys, TQvlNamedDefs* checks,
                    TQvlNamedDefs* fks, TQvlNamedDefs* indexes, const std::string& key) {
      TQvlBaseTable layout(Services.get());
      layout.SetLevel(6);
      std::vector<TColumnSpec> columns = OrderColumns(6, false);
      // P becomes column 7 of every table made here, which lets one list of expected columns serve
      // both customers and orders.
      columns.push_back({"P", qctLongInt, 0, qcoNullable, "", ""});
      for (const TColumnSpec& c : columns)
        ASSERT_EQ(layout.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula),
                  0);
      ASSERT_EQ(Catalog->CreateTable(name, "", key.empty() ? temDefault : temBlowfish, key, 6, 100,
                                     layout.ColumnDefs(), keys, checks, fks, indexes, rfmNone,
                                     nullptr),
                0)
          << Services->LastErrorMsg();
    };
    TQvlNamedDefs keys, checks, indexes, none;
    // The key has no name of its own; the expected rows show it as sys_Primary. The unnamed
    // foreign key below likewise appears as FK1.
    keys.Add(new TQvlCandidateKeyDef("", true, "N"));
    checks.Add(new TQvlCheckDef("positive", Services->CreateCondition("N >= 0", 6)));
    indexes.Add(new TQvlSortDef("byname", "NAME", false, false));
    make("customers", &keys, &checks, nullptr, &indexes, "");
    ASSERT_GT(Catalog->OpenTable("customers", "", 15, true, false, false), 0);
    TQvlNamedDefs orderKeys, fks;
    orderKeys.Add(new TQvlCandidateKeyDef("", true, "N"));
    fks.Add(new TQvlForeignKeyDef("", "P", "customers", "N", traNone, traCascade));
    make("orders", &orderKeys, nullptr, &fks, nullptr, "secret key");
    // Open with its key: a table that cannot be opened (no key) is left out of the rows.
    ASSERT_GT(Catalog->OpenTable("orders", "secret key", 15, true, false, false), 0)
        << Services->LastErrorMsg();
    // A table whose name begins with "sys_" is never listed.
    make("sys_hidden", nullptr, nullptr, nullptr, nullptr, "");
  }
  // The rows of an information table as "|"-joined texts of its columns.
  TLines Lines(const std::string& name) {
    const TQvlRltnIdx r = Catalog->OpenTable(name, "", 15, true, false, false);
    EXPECT_GT(r, 0) << name << ": " << Services->LastErrorMsg();
    // ASSERT cannot be used in a function that returns a value. The EXPECT above has already
    // recorded the failure, so an empty result cannot pass unnoticed where no rows are expected.
    if (r <= 0) return {};
    TQvlAccessor* a = Catalog->GetAccessor(r);
    a->SetAccess(QvlRecordNoAccess, false);
    TLines lines;
    for (int16_t s = a->First(); s == 0; s = a->Next()) {
      std::string line;
      for (int16_t c = 1; c <= Catalog->GetRelation(r)->ColumnCount(); ++c) {
        WideString text;
        a->GetAsString(c, text);
        // The bar goes before each column except the first, so an empty last column leaves a
        // trailing bar, as in "plain|plain.qvlt|".
        line += (c > 1 ? "|" : "") + WideToUtf8(text);
      }
      lines.push_back(line);
    }
    EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
    return lines;
  }
};

TEST_F(SystemTablesTest, GoldenRowsOfASmallDatabase) {
  MakeDatabase();
  // The mask has eight characters while the key has ten, so it does not give away the key's
  // length.
  EXPECT_EQ(Lines("sys_UserTables"),
            (TLines{"customers|customers.qvlt|", "orders|orders.qvlt|********"}));
  EXPECT_EQ(Lines("sys_UserTableConstraints"),
            (TLines{"sys_Primary|customers|PrimaryKey", "positive|customers|Check",
                    "sys_Primary|orders|PrimaryKey", "FK1|orders|ForeignKey"}));
  // The last number is the column's place in the table: N is column 4. In sys_UserIndexColumns
  // below it is the place within the index, so N has 1 there.
  EXPECT_EQ(Lines("sys_UserKeyColumns"),
            (TLines{"customers|sys_Inr|ID|1", "customers|sys_Primary|N|4", "orders|sys_Inr|ID|1",
                    "orders|sys_Primary|N|4"}));
  EXPECT_EQ(Lines("sys_UserCheckConstraints"), (TLines{"customers|positive|N >= 0"}));
  EXPECT_EQ(Lines("sys_UserReferentialConstraints"),
            (TLines{"orders|FK1|customers|sys_Primary|NoAction|Cascade"}));
  // orders was created without an index list, yet has sys_FKFK1 on P, which comes from its foreign
  // key.
  EXPECT_EQ(
      Lines("sys_UserIndexes"),
      (TLines{"customers|byname|Hierarchical|False", "customers|sys_Primary|Hierarchical|True",
              "customers|sys_Inr|Hierarchical|False", "orders|sys_Primary|Hierarchical|True",
              "orders|sys_Inr|Hierarchical|False", "orders|sys_FKFK1|Hierarchical|False"}));
  EXPECT_EQ(Lines("sys_UserIndexColumns"),
            (TLines{"customers|byname|NAME|1|Ascending", "customers|sys_Primary|N|1|Ascending",
                    "customers|sys_Inr|ID|1|Ascending", "orders|sys_Primary|N|1|Ascending",
                    "orders|sys_Inr|ID|1|Ascending", "orders|sys_FKFK1|P|1|Ascending"}));
  // Each text starts with a bar so that the table name can be put in front: "customers" and
  // "|ID|1|9|False||0||ID" make one row.
  const TLines columns = {"|ID|1|9|False||0||ID",    "|NAME|2|1|True|20|0||",
                          "|CITY|3|1|False|20|0||",  "|N|4|16|False||0||",
                          "|AMOUNT|5|3|False|2|0||", "|D|6|6|True||0||",
                          "|P|7|16|True||0||"};
  TLines expected;
  for (const std::string table : {"customers", "orders"})
    for (const std::string& c : columns)
      expected.push_back(table + c);
  EXPECT_EQ(Lines("sys_UserColumns"), expected);
  // Each opening is a snapshot of its own, deleted with its files when closed.
  EXPECT_FALSE(fs::exists(Path("private")) && !fs::is_empty(Path("private")));
}

TEST_F(SystemTablesTest, NoChecksGiveAnEmptyTable) {
  TQvlBaseTable layout(Services.get());
  layout.SetLevel(6);
  for (const TColumnSpec& c : OrderColumns(6, false))
    ASSERT_EQ(layout.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
  ASSERT_EQ(Catalog->CreateTable("plain", "", temDefault, "", 6, 100, layout.ColumnDefs(), nullptr,
                                 nullptr, nullptr, nullptr, rfmNone, nullptr),
            0);
  // The information table must still open when it has no rows; Lines would report a failed
  // opening.
  EXPECT_EQ(Lines("sys_UserCheckConstraints"), (TLines{}));
  // The test never calls OpenTable for plain, yet it is listed.
  EXPECT_EQ(Lines("sys_UserTables"), (TLines{"plain|plain.qvlt|"}));
}

} // namespace
