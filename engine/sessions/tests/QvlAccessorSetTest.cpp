/*
 * Checks a set of record accessors, at most one per relation here, over a catalog with two open
 * tables. Accessors are added singly or by Populate, then reached by relation index or by
 * position, two numberings that differ once the order does. The tests follow the primary relation,
 * the saved state on the services' stack, and field names resolved to a relation and field number.
 * Each set is local to its test, so its accessors are gone before TearDown closes the catalog.
 */
#include "AccessorTestSupport.h"

#include "QvlAccessorSet.h"
#include "QvlStack.h"

namespace {

class AccessorSetTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    MakeTable("orders", 4);
    MakeTable("parts", 3);
    Catalog->Open();
    // The tests use 1 for orders and 2 for parts as literals, so the order of these two opens
    // matters.
    ASSERT_EQ(Open("orders"), 1);
    ASSERT_EQ(Open("parts"), 2);
  }
  void TearDown() override {
    Catalog->Close();
    CatalogTest::TearDown();
  }
  std::unique_ptr<TQvlAccessor> Accessor(TQvlRltnIdx rltnIdx) {
    return std::make_unique<TQvlAccessor>(Catalog->GetRelation(rltnIdx), "set");
  }
};

TEST_F(AccessorSetTest, OrderPrimaryAndDeletion) {
  TQvlAccessorSet set(Catalog.get(), false);
  set.AddAccessor(Accessor(2));
  set.AddAccessor(Accessor(1));
  EXPECT_EQ(set.PrimaryRltnIdx(), 2); // the first one added
  EXPECT_EQ(set.Count(), 2);
  // GetAccessorAt takes a position from 0, GetAccessor a relation index: parts was added first and
  // holds position 0, so orders is at position 1.
  EXPECT_EQ(set.GetAccessorAt(1), set.GetAccessor(1));
  EXPECT_EQ(set.GetPrimaryAccessor(), set.GetAccessor(2));
  EXPECT_EQ(set.GetPrimaryRltnHdl(), Catalog->CalcRltnHdl(2));
  EXPECT_EQ(set.RltnPosFromRltnIdx(1), 1);
  EXPECT_EQ(set.RltnPosFromRltnIdx(7), 2); // not in the set: the count
  // The relation counts the set's accessor as a user.
  EXPECT_EQ(Catalog->CheckNotInUse(1), -175);
  set.DeleteAccessor(2);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.GetAccessor(2), nullptr);
  // The remaining accessor closes the gap: orders moves from position 1 to 0.
  EXPECT_EQ(set.GetAccessorAt(0), set.GetAccessor(1));
  set.DeleteAccessor(1);
  EXPECT_EQ(set.Count(), 0);
  EXPECT_TRUE(RltnIdxSetIsEmpty(set.GetRltnIdxSet()));
  EXPECT_EQ(Catalog->CheckNotInUse(1), 0);
}

TEST_F(AccessorSetTest, PopulateInitializeAndTheSavedState) {
  TQvlAccessorSet set(Catalog.get(), false);
  set.Populate(2, "prog");
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.PrimaryRltnIdx(), 2);
  EXPECT_EQ(set.GetAccessor(1)->RecordNo(), 1); // each on its first record
  EXPECT_EQ(set.GetAccessor(1)->Tag(), "prog");
  // Initialize copies the default accessors' positions.
  ASSERT_EQ(Catalog->GetAccessor(1)->GotoRecord(3), 0);
  set.Initialize();
  EXPECT_EQ(set.GetAccessor(1)->RecordNo(), 3);
  // Push, move everything, pop: positions, order and primary come back.
  TQvlStack& stack = Services->Stack();
  // Saved here: orders on record 3, parts on record 1 in record-number order, primary 2, order 1,
  // 2. Each is then changed, so the pop has something to restore.
  set.PushEasyState(stack);
  ASSERT_EQ(set.GetAccessor(1)->Last(), 0);
  ASSERT_EQ(set.GetAccessor(2)->Last(), 0);
  set.GetAccessor(2)->SetAccess(TQvlSortNo(QvlBookmarkAccess), false);
  set.SetPrimaryRltnIdx(1);
  TQvlRltnIdxVector order;
  order.Items[0] = 2;
  order.Items[1] = 1;
  set.SetOrder(order);
  set.PopEasyState(stack);
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(set.GetAccessor(1)->RecordNo(), 3);
  EXPECT_EQ(set.GetAccessor(2)->RecordNo(), 1);
  EXPECT_EQ(set.GetAccessor(2)->AccessType(), tatRecordNo);
  EXPECT_EQ(set.PrimaryRltnIdx(), 2);
  EXPECT_EQ(set.Order().Items[0], 1);
  EXPECT_EQ(set.Order().Items[1], 2);
}

TEST_F(AccessorSetTest, FindFieldInTheSetOrThroughAVirtualRelationsCopy) {
  const TQvlRltnIdx alias = Catalog->OpenVirtualRelation("alias", 2);
  ASSERT_GT(alias, 0);
  TQvlAccessorSet set(Catalog.get(), false);
  set.AddAccessor(Accessor(1));
  TQvlRltnIdx rltnIdx = 0;
  int16_t fieldNo = 0;
  EXPECT_TRUE(set.FindField("CITY", false, false, rltnIdx, fieldNo));
  EXPECT_EQ(rltnIdx, 1);
  EXPECT_EQ(fieldNo, 3);
  EXPECT_TRUE(set.FindField("orders.N", false, false, rltnIdx, fieldNo));
  // Parts is open in the catalog, but this set holds only orders.
  EXPECT_FALSE(set.FindField("parts.N", false, false, rltnIdx, fieldNo));
  // A deep search finds parts.N, and the set reaches it through the alias's copy.
  TQvlAccessorSet viaAlias(Catalog.get(), false);
  viaAlias.AddAccessor(Accessor(alias));
  EXPECT_FALSE(viaAlias.FindField("parts.N", true, false, rltnIdx, fieldNo));
  // The deep search needs this link: column 4 of the alias now names field 4 of parts as its base,
  // and the answer is the alias's own index and field number.
  Catalog->GetRelation(alias)->GetColumnDef(4)->BaseRltnIdx = 2;
  Catalog->GetRelation(alias)->GetColumnDef(4)->BaseFieldNo = 4;
  EXPECT_TRUE(viaAlias.FindField("parts.N", true, false, rltnIdx, fieldNo));
  EXPECT_EQ(rltnIdx, alias);
  EXPECT_EQ(fieldNo, 4);
  // The set's accessor counts as a user of the alias, so it is given up before the close.
  viaAlias.Clear();
  EXPECT_EQ(Catalog->TryCloseRelation(alias, false, true), 0);
}

} // namespace
