/*
 * Checks how a session number and a relation index are packed into one 16-bit handle, how the
 * relation list stores and judges relations by it, and how the session list hands out its numbers.
 * Both lists stop at session 100. Small fakes replace the relation and the session, so a test can
 * set the open state and count uninitialisations.
 */
#include "QvlRelationList.h"
#include "QvlRelation.h"
#include "QvlSession.h"

#include <gtest/gtest.h>

namespace {

struct FakeRelation : TQvlRelation {
  bool Open = true;
  bool GetActive() override { return Open; }
};

TEST(RelationHandles, RoundTripForEverySessionAndRelationIndex) {
  for (int16_t s = 1; s <= 100; ++s)
    for (int16_t r = 1; r <= 254; ++r) {
      const int16_t h = TRelationList::CalcRltnHdl(s, r);
      ASSERT_EQ(TRelationList::GetSessionHandle(h), s) << s << "/" << r;
      ASSERT_EQ(TRelationList::GetRltnIdx(h), r);
      ASSERT_TRUE(TRelationList::IsRltnHdl(h));
    }
  // Session s and index r make (s - 1) * 256 + r, so session 2, index 1 gives 256 + 1 = 257. An
  // index of zero or below comes back as it is, without the session.
  EXPECT_EQ(TRelationList::CalcRltnHdl(1, 1), 1);
  EXPECT_EQ(TRelationList::CalcRltnHdl(2, 1), 257);
  EXPECT_EQ(TRelationList::CalcRltnHdl(3, 0), 0);
  EXPECT_EQ(TRelationList::CalcRltnHdl(3, -5), -5);
  EXPECT_EQ(TRelationList::GetTemporaryHandle(1), 254);
}

TEST(RelationHandles, ValidOnlyForMadeHandlesOfActiveRelations) {
  TRelationList list;
  FakeRelation a, last, closed;
  closed.Open = false;
  const int16_t hLast = TRelationList::CalcRltnHdl(100, 254); // session 100 counts too
  list.SetRelation(1, &a);
  list.SetRelation(hLast, &last);
  // 513 is 2 * 256 + 1: session 3, index 1. Being closed costs it its validity, but it can still
  // be fetched.
  list.SetRelation(513, &closed);
  EXPECT_TRUE(list.IsValidRltnHdl(1));
  EXPECT_TRUE(list.IsValidRltnHdl(hLast));
  EXPECT_TRUE(list.IsValidRelation(100, 254));
  EXPECT_FALSE(list.IsValidRltnHdl(513)); // storage closed
  EXPECT_EQ(list.GetSessionRelation(3, 1), &closed);
  // Handles CalcRltnHdl never makes: none, negative, low byte 0 or 255, beyond session 100.
  list.SetRelation(256, &a);
  list.SetRelation(255, &a);
  list.SetRelation(TRelationList::EntryCount, &a);
  // Three of these entries were just filled with an active relation, so it is the handle itself
  // that is refused, not an empty entry.
  for (int16_t h : {int16_t(0), int16_t(-1), int16_t(-32768), int16_t(256), int16_t(255),
                    int16_t(TRelationList::EntryCount), int16_t(32767)})
    EXPECT_FALSE(list.IsValidRltnHdl(h)) << h;
  EXPECT_FALSE(list.IsValidRelation(101, 1));
  EXPECT_FALSE(list.IsValidRelation(1, 255));
  EXPECT_EQ(list.GetRelation(-7), nullptr);
  EXPECT_EQ(list.GetRelation(32767), nullptr);
  // Reading outside the range gives null, while storing there throws.
  EXPECT_THROW(list.SetRelation(0, &a), EQvlEngine);
  EXPECT_THROW(list.SetRelation(30000, &a), EQvlEngine);
  list.RemoveRelation(1);
  EXPECT_EQ(list.GetRelation(1), nullptr);
  EXPECT_FALSE(list.IsValidRltnHdl(1));
}

struct FakeSession : TQvlSession {
  explicit FakeSession(int* uninitialized, bool open = false)
      : FUninit(uninitialized), FOpen(open) {}
  bool GetIsOpen() override { return FOpen; }
  int16_t Initialize(int16_t) override { return 0; }
  void Uninitialize() override { ++*FUninit; }
  int* FUninit;
  bool FOpen;
};

TEST(SessionList, SlotsAreReusedAndLimitedToAHundred) {
  // Declared outside the block because the list's destruction still writes to it.
  int uninit = 0;
  {
    TSessionList list;
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(list.AddSession(std::make_unique<FakeSession>(&uninit, i == 1)), i);
    list.DeleteSession(2);
    EXPECT_EQ(uninit, 1);
    EXPECT_FALSE(list.ExistsSessionHdl(2));
    EXPECT_EQ(list.GetSession(2), nullptr);
    EXPECT_EQ(list.AddSession(std::make_unique<FakeSession>(&uninit)), 2);
    for (int i = 4; i <= 100; ++i)
      ASSERT_EQ(list.AddSession(std::make_unique<FakeSession>(&uninit)), i);
    // The refused session is dropped without Uninitialize: the counter stays at 1 until slot 55 is
    // deleted.
    EXPECT_EQ(list.AddSession(std::make_unique<FakeSession>(&uninit)), -1);
    EXPECT_EQ(list.Count(), 100);
    for (int16_t h : {int16_t(0), int16_t(-3), int16_t(101)})
      EXPECT_FALSE(list.ExistsSessionHdl(h)) << h;
    EXPECT_TRUE(list.ValidSessionHdl(1));
    EXPECT_FALSE(list.ValidSessionHdl(3)); // exists, no open database
    list.DeleteSession(55);
    list.DeleteSession(55); // an empty slot: nothing
    EXPECT_EQ(uninit, 2);
  }
  // Of 100 full slots only 55 was emptied, leaving 99.
  EXPECT_EQ(uninit, 2 + 99); // the list uninitialises what is left
}

} // namespace
