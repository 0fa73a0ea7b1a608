// Link joins of the execution plan: the detail's rows are those of its link index whose key
// equals the master row's; inner, outer and mirrored joins, a cross join turned into a link,
// the master-detail plan of the catalog's link model, and the detail without a link index.
#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlAdlModel.h"
#include "QvlQueryPlan.h"
#include "SqlTestSupport.h"

namespace {

// Head: K, NAME (the master); Item: HK, N (the detail, index on HK); Line: IK, Q (below
// Item, by IK = Item.N, index on IK).
class LinkJoinTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable(
        "Head",
        {{"K", qctLongInt, 0, qcoNullable, "", ""}, {"NAME", qctString, 8, qcoNullable, "", ""}},
        {{"1", "a"}, {"2", "b"}, {"3", "c"}, {std::nullopt, "n"}});
    MakeTable("Item", {{"HK", qctLongInt, 0, qcoNullable, "", ""}, {"N", qctLongInt, 0, 0, "", ""}},
              {{"1", "10"}, {"3", "30"}, {"5", "50"}, {"1", "11"}, {std::nullopt, "99"}},
              {{"byHK", "HK"}});
    MakeTable("Line", {{"IK", qctLongInt, 0, 0, "", ""}, {"Q", qctLongInt, 0, 0, "", ""}},
              {{"11", "7"}, {"30", "8"}, {"11", "9"}}, {{"byIK", "IK"}});
    OpenCatalog();
    for (const char* name : {"Head", "Item", "Line"}) {
      const TQvlRltnIdx idx = Catalog->TryOpenTable(name, "", 15, false, false);
      ASSERT_GT(idx, 0) << Services->LastErrorMsg();
      Idx[name] = idx;
      Accessors.AddAccessor(std::make_unique<TQvlAccessor>(Catalog->GetRelation(idx), "Plan"));
    }
  }
  void TearDown() override {
    Accessors.Clear();
    SqlTest::TearDown();
  }

  std::unique_ptr<TQvlSortDef> Def(const std::string& table, const std::string& columns) {
    std::unique_ptr<TQvlSortDef> def;
    EXPECT_GE(Catalog->GetRelation(Idx[table])->CalcIndexDefinition(columns, false, def), 0);
    return def;
  }

  // The plan's rows: per combination the value of each named column ("NULL" where its
  // relation stands before its first record), joined by "|".
  std::vector<std::string> Rows(TQvlQueryExecutionPlan& plan,
                                const std::vector<std::pair<std::string, int16_t>>& columns) {
    std::vector<std::string> rows;
    plan.Reset();
    while (plan.FindNext()) {
      std::string row;
      for (const auto& [table, column] : columns) {
        TQvlAccessor* accessor = plan.GetAccessor(Idx[table]);
        if (!row.empty()) row += "|";
        WideString value;
        if (accessor->RecordNo() <= 0 ||
            accessor->Relation()->GetAsStringW(accessor->RecordPtr(), column, value) <= 0)
          row += "NULL";
        else
          row += WideToUtf8(value);
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::map<std::string, TQvlRltnIdx> Idx;
  TQvlAccessorSet Accessors{nullptr, false};
};

const std::vector<std::pair<std::string, int16_t>> HeadItem = {{"Head", 2}, {"Item", 2}};

} // namespace

// Built as link joins, given either way round: the rows come in master order and, for one
// master row, in the detail's link index order; a NULL key links nothing.
TEST_F(LinkJoinTest, LinkJoinsPairTheDetailsOfEachMasterRow) {
  struct TCase {
    const char* What;
    TQvlJoinType Join;
    bool Mirrored; // master and detail given as right and left
    std::vector<std::string> Rows;
  };
  const std::vector<TCase> cases = {
      {"inner", tjtInnerJoin, false, {"a|10", "a|11", "c|30"}},
      {"inner, mirrored", tjtInnerJoin, true, {"a|10", "a|11", "c|30"}},
      {"left outer", tjtLeftOuterJoin, false, {"a|10", "a|11", "b|NULL", "c|30", "n|NULL"}},
  };
  const auto head = Def("Head", "K"), item = Def("Item", "HK");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TQvlQueryExecutionPlan plan(Catalog.get());
    plan.BeginBuild(&Accessors);
    plan.AddRelation(Idx["Head"]);
    plan.AddRelation(Idx["Item"]);
    if (c.Mirrored)
      plan.AddOperator(c.Join, Idx["Item"], Idx["Head"], *item, *head);
    else
      plan.AddOperator(c.Join, Idx["Head"], Idx["Item"], *head, *item);
    plan.EndBuild();
    EXPECT_EQ(Rows(plan, HeadItem), c.Rows);
    // A second run over unchanged data gives the same rows.
    EXPECT_EQ(Rows(plan, HeadItem), c.Rows);
  }

  // A relation on neither side is no link; the stack stays as it was.
  TQvlQueryExecutionPlan plan(Catalog.get());
  plan.BeginBuild(&Accessors);
  plan.AddRelation(Idx["Head"]);
  plan.AddRelation(Idx["Item"]);
  try {
    plan.AddOperator(tjtInnerJoin, Idx["Line"], Idx["Item"], *head, *item);
    FAIL() << "a link without its master";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid link");
  }
  plan.AddOperator(tjtCrossJoin, nullptr);
  plan.EndBuild();
  // A plan leaves its ranges on the accessors it used; a node without an access path of its
  // own keeps the accessor's.
  Accessors.GetAccessor(Idx["Item"])->ClearRange();
  EXPECT_EQ(Rows(plan, HeadItem).size(), 20u);
}

// SetLink finds the cross join that separates the two relations; given the other way round
// it becomes the mirrored join: here a right join, whose unmatched detail rows come last
// with the master NULL. A plan without such a cross join refuses.
TEST_F(LinkJoinTest, SetLinkTurnsTheSeparatingCrossJoinIntoTheLink) {
  const auto head = Def("Head", "K"), item = Def("Item", "HK");
  TQvlQueryExecutionPlan plan(Catalog.get());
  plan.BeginBuild(&Accessors);
  plan.AddRelation(Idx["Head"]);
  plan.AddRelation(Idx["Item"]);
  plan.AddOperator(tjtCrossJoin, nullptr);
  plan.EndBuild();
  EXPECT_TRUE(plan.SetLink(tjtLeftOuterJoin, Idx["Item"], Idx["Head"], *item, *head));
  EXPECT_EQ(Rows(plan, HeadItem),
            (std::vector<std::string>{"a|10", "a|11", "c|30", "NULL|50", "NULL|99"}));
  // The join is a link join now: no cross join is left to turn.
  EXPECT_FALSE(plan.SetLink(tjtInnerJoin, Idx["Head"], Idx["Item"], *head, *item));
  TQvlQueryExecutionPlan single(Catalog.get());
  single.InitFromRelation(&Accessors, Idx["Head"]);
  EXPECT_FALSE(single.SetLink(tjtInnerJoin, Idx["Head"], Idx["Item"], *head, *item));
}

// The master-detail plan of the link model: the used relation brings its chain of parents
// (AllFiles) up to the primary relation; outer relations of the model join outer, the others
// inner; the accessor set is ordered like the plan.
TEST_F(LinkJoinTest, TheLinkModelsPlanFollowsTheChainOfParents) {
  TQvlAdlModel& model = Catalog->AdlModel();
  ASSERT_EQ(model.SetStaticLink("Item[HK]=Head[K]", false), 0);
  ASSERT_EQ(model.SetStaticLink("Line[IK]=Item[N]", false), 0);
  ASSERT_EQ(model.SetPrimaryRltnIdx(Idx["Head"]), 0);
  ASSERT_EQ(model.GetParentRltnIdx(Idx["Line"]), Idx["Item"]);

  const TQvlRltnIdxSet used = RltnIdxSetOf(Idx["Line"]);
  TQvlRltnIdxSet chain = used;
  IncludeRltnIdx(chain, Idx["Item"]); // the primary, which has no parent, is not added
  EXPECT_EQ(TQvlCatalog::AllFiles(model, used), chain);
  EXPECT_EQ(TQvlCatalog::AllFiles(model, RltnIdxSetOf(Idx["Head"])), RltnIdxSetOf(Idx["Head"]));

  const std::vector<std::pair<std::string, int16_t>> columns = {
      {"Head", 2}, {"Item", 2}, {"Line", 2}};
  TQvlQueryExecutionPlan plan(Catalog.get());
  plan.InitFromAdlModel(model, &Accessors, used);
  EXPECT_EQ(plan.RltnIdxVector(),
            (std::vector<TQvlRltnIdx>{Idx["Head"], Idx["Item"], Idx["Line"]}));
  EXPECT_EQ(Accessors.Order().Items[0], Idx["Head"]);
  EXPECT_EQ(Accessors.Order().Items[2], Idx["Line"]);
  EXPECT_EQ(Rows(plan, columns), (std::vector<std::string>{"a|11|7", "a|11|9", "c|30|8"}));

  // Line joins outer now: every Item row of a Head row comes, with or without its Lines.
  ASSERT_EQ(model.SetOuterRelations(RltnIdxSetOf(Idx["Line"])), 0);
  ASSERT_TRUE(RltnIdxInSet(model.ShowFiles(), Idx["Line"]));
  std::vector<std::string> expected = {"a|10|NULL", "a|11|7", "a|11|9", "c|30|8"};
  // The model may show the path to an outer relation outer too: then every Head row comes.
  if (RltnIdxInSet(model.ShowFiles(), Idx["Item"]))
    expected = {"a|10|NULL", "a|11|7", "a|11|9", "b|NULL|NULL", "c|30|8", "n|NULL|NULL"};
  plan.InitFromAdlModel(model, &Accessors, used);
  EXPECT_EQ(Rows(plan, columns), expected);
  // Only the model's outer relations join outer.
  ASSERT_EQ(model.SetOuterRelations(TQvlRltnIdxSet{}), 0);
  plan.InitFromAdlModel(model, &Accessors, used);
  EXPECT_EQ(Rows(plan, columns), (std::vector<std::string>{"a|11|7", "a|11|9", "c|30|8"}));
}

// The detail's link columns need an index: without one, and without the automatic index
// creation, the plan fails at Initialize with "Could not create index."; with it the index
// is made and the join works.
TEST_F(LinkJoinTest, ALinkWithoutAnIndexIsCreatedOrRefused) {
  const auto head = Def("Head", "K"), item = Def("Item", "N");
  TQvlQueryExecutionPlan plan(Catalog.get());
  plan.BeginBuild(&Accessors);
  plan.AddRelation(Idx["Head"]);
  plan.AddRelation(Idx["Item"]);
  plan.AddOperator(tjtInnerJoin, Idx["Head"], Idx["Item"], *head, *item);
  plan.EndBuild();
  Services->AutoCreateIndexes = false;
  try {
    plan.Reset();
    FAIL() << "a link without its index ran";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Could not create index.");
  }
  Services->AutoCreateIndexes = true;
  // Head K = Item N: no Item row has N 1, 2 or 3.
  EXPECT_TRUE(Rows(plan, HeadItem).empty());
}
