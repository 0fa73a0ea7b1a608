// Link binding and the link model: Link columns bound to the tables they name, static links
// as equate joins, and the tree the model builds from a primary relation.
#include "AccessorTestSupport.h"
#include "QvlAdlModel.h"
#include "QvlColumnDefs.h"
#include "QvlIndexDefs.h"

namespace {

class LinksTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Catalog->Open();
  }
  void TearDown() override {
    Catalog->Close();
    CatalogTest::TearDown();
  }
  // A closed table of the order columns and extra columns; index specs become indexes.
  void Make(const std::string& name, const std::vector<TColumnSpec>& extra = {},
            const std::vector<std::string>& indexes = {}) {
    std::vector<TColumnSpec> columns = OrderColumns(6, false);
    columns.insert(columns.end(), extra.begin(), extra.end());
    auto t = Create(name, 6, columns);
    for (const std::string& spec : indexes)
      ASSERT_GE(t->CreateIndex("by" + spec, spec, false, 0, nullptr), 0)
          << Services->LastErrorMsg();
    ASSERT_EQ(t->Close(), 0);
  }
  TQvlAdlColumnDef* Column(TQvlRltnIdx r, const std::string& name) {
    TQvlRelation* relation = Catalog->GetRelation(r);
    return dynamic_cast<TQvlAdlColumnDef*>(
        relation->GetColumnDef(relation->FindColumn(name, false)));
  }
  struct TNode {
    TQvlRltnIdx Parent;
    TQvlAdlLinkType Type;
    int16_t Data;
    bool operator==(const TNode&) const = default;
  };
  TNode Node(TQvlRltnIdx r) {
    TQvlAdlModel& m = Catalog->AdlModel();
    return {m.GetParentRltnIdx(r), m.GetLinkType(r), m.GetLinkData(r)};
  }
};

// The tables are read from disk: each Link column keeps the table its stored text names.
TEST_F(LinksTest, LinkColumnsAreBoundToOpenTablesOnly) {
  Make("customers");
  Make("orders",
       {{"CUST", qctLink, 0, 0, "customers", ""},
        {"SELF", qctLink, 0, 0, "@", ""},
        {"GONE", qctLink, 0, 0, "nowhere", ""}},
       {"CUST"});
  // Opening orders opens the table its Link column names; one that does not exist is
  // passed over and its column stays unbound.
  const TQvlRltnIdx orders = Open("orders");
  ASSERT_GT(orders, 0) << Services->LastErrorMsg();
  const TQvlRltnIdx customers = Catalog->FindRltnIdx("customers");
  ASSERT_GT(customers, 0);
  EXPECT_EQ(Column(orders, "CUST")->LinkedTable, "customers");
  EXPECT_EQ(Column(orders, "CUST")->LinkedRltnIdx, customers);
  EXPECT_EQ(Column(orders, "SELF")->LinkedRltnIdx, orders);
  EXPECT_EQ(Column(orders, "GONE")->LinkedTable, "nowhere");
  EXPECT_EQ(Column(orders, "GONE")->LinkedRltnIdx, 0);
  EXPECT_TRUE(Catalog->GetRelation(orders)->HasLinkField);
  // The index serving the column: the first whose first key part it is.
  const TQvlIndexNo index = Column(orders, "CUST")->LinkIndexNo;
  ASSERT_GE(index, 0);
  EXPECT_EQ(Catalog->GetRelation(orders)->GetIndexFile(index)->IndexDef().Items[1].ColumnNo, 7);
  EXPECT_TRUE(RltnIdxInSet(Catalog->GetRelation(orders)->DirectLinkSet, customers));
  ASSERT_EQ(Catalog->TryCloseRelation(customers, true, true), 0);
  EXPECT_EQ(Column(orders, "CUST")->LinkedRltnIdx, 0);
  EXPECT_FALSE(RltnIdxInSet(Catalog->GetRelation(orders)->DirectLinkSet, customers));
  const TQvlRltnIdx again = Open("customers");
  ASSERT_GT(again, 0);
  EXPECT_EQ(Column(orders, "CUST")->LinkedRltnIdx, again);
}

TEST_F(LinksTest, EquateJoinsSplitParseAndCompose) {
  std::string lt, rt, ls, rs;
  EXPECT_EQ(Catalog->SplitLink(" $orders[CUST, N] = items[ORD,N] ", lt, rt, ls, rs), 0);
  EXPECT_EQ(std::vector<std::string>({lt, rt, ls, rs}),
            (std::vector<std::string>{"orders", "items", "CUST, N", "ORD,N"}));
  for (const std::string bad :
       {"orders[N]", "orders[N]=items", "[N]=items[N]", "orders[N]=items[N]x", "orders[N=items[N]"})
    EXPECT_EQ(Catalog->SplitLink(bad, lt, rt, ls, rs), -98) << bad;
  EXPECT_EQ(TQvlCatalog::ComposeLink("a", "b", "x", "y"), "a[x]=b[y]");
  Make("orders");
  ASSERT_GT(Open("orders"), 0);
  TQvlRltnIdx l = 0, r = 0;
  std::unique_ptr<TQvlSortDef> ld, rd;
  EXPECT_EQ(Catalog->ParseLink("orders[N]=missing[N]", l, r, ld, rd), -88);
  EXPECT_EQ(Catalog->ParseLink("orders[N]=orders[CITY]", l, r, ld, rd), 0);
  EXPECT_EQ(l, r);
  ASSERT_TRUE(ld && rd);
  EXPECT_EQ(ld->Items[1].ColumnNo, 4);
  EXPECT_EQ(rd->Items[1].ColumnNo, 3);
}

// Primary A: B's Link column to A makes B its child through B's index on the column; A's
// own Link column to C makes C A's child through C's record ids.
TEST_F(LinksTest, LinkColumnsHangTablesBelowThePrimary) {
  Make("c");
  Make("a", {{"TOC", qctLink, 0, 0, "c", ""}});
  Make("b", {{"TOA", qctLink, 0, 0, "a", ""}}, {"TOA"});
  const TQvlRltnIdx c = Open("c"), a = Open("a"), b = Open("b");
  ASSERT_GT(b, 0) << Services->LastErrorMsg();
  TQvlAdlModel& model = Catalog->AdlModel();
  ASSERT_EQ(model.SetPrimaryRltnIdx(a), 0);
  EXPECT_EQ(Node(b), (TNode{a, ltLink, 7}));
  EXPECT_EQ(Node(c), (TNode{a, ltBackLink, 7}));
  EXPECT_EQ(Node(a), (TNode{0, ltNone, 0}));
  EXPECT_EQ(model.GetOwnLinkIndexNo(b), Column(b, "TOA")->LinkIndexNo);
  EXPECT_EQ(model.GetOwnLinkIndexNo(a), -1);
  std::string spec;
  EXPECT_EQ(model.GetChildIndexDesc(b, a, spec), 1);
  EXPECT_EQ(spec, "TOA");
  EXPECT_EQ(model.GetParentIndexDesc(c, a, spec), 1);
  EXPECT_EQ(spec, "TOC");
  // Asked about a relation that is not the parent: 0 and nothing.
  EXPECT_EQ(model.GetEquateJoinStr(b, c, spec), 0);
  EXPECT_EQ(spec, "");
  // From c the Link columns are followed the other way: a through its index on TOC, then
  // b below a.
  ASSERT_EQ(model.SetPrimaryRltnIdx(c), 0);
  EXPECT_EQ(Node(a), (TNode{c, ltLink, 7}));
  EXPECT_EQ(Node(b), (TNode{a, ltLink, 7}));
  EXPECT_TRUE(RltnIdxInSet(model.ActiveRelations(), b));
}

TEST_F(LinksTest, StaticLinksJoinEitherWay) {
  Make("a", {{"X", qctLongInt, 0, 0, "", ""}}, {"X"});
  Make("b", {{"Y", qctLongInt, 0, 0, "", ""}}, {"Y"});
  const TQvlRltnIdx a = Open("a"), b = Open("b");
  ASSERT_GT(b, 0);
  TQvlAdlModel& model = Catalog->AdlModel();
  EXPECT_EQ(model.SetStaticLink("a[X,N]=b[Y]", false), -146);
  EXPECT_EQ(model.SetStaticLink("a[X]=b[NAME]", false), -146);
  EXPECT_EQ(model.SetStaticLink("a[X]=b[Y]", true), 0);
  EXPECT_EQ(model.LastLink(), 0);
  ASSERT_EQ(model.SetStaticLink("a[X]=b[Y]", false), 0);
  EXPECT_EQ(model.GetStaticLinkStr(1), "$a[X]=$b[Y]");
  ASSERT_EQ(model.SetPrimaryRltnIdx(b), 0);
  EXPECT_EQ(Node(a), (TNode{b, ltJoin, 1}));
  EXPECT_EQ(model.GetOwnLinkIndexNo(a), Catalog->GetRelation(a)->GetIndexNo("byX"));
  std::string join;
  EXPECT_EQ(model.GetEquateJoinStr(a, b, join), 0);
  EXPECT_EQ(join, " a[X]= b[Y]");
  ASSERT_EQ(model.SetPrimaryRltnIdx(a), 0);
  EXPECT_EQ(Node(b), (TNode{a, ltJoin, 1}));
  // Removable links go back to their mark; a closed table takes its links along.
  const uint16_t mark = model.MarkStaticLinks();
  ASSERT_EQ(model.AppendStaticLink("b[Y]=a[X]"), 0);
  EXPECT_EQ(model.LastLink(), 2);
  model.ReleaseLinks(mark);
  EXPECT_EQ(model.LastLink(), 1);
  ASSERT_EQ(Catalog->TryCloseRelation(b, true, true), 0);
  EXPECT_EQ(model.LastLink(), 0);
}

} // namespace
