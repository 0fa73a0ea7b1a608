/*
 * Checks three containers that hold fixed-size elements as raw bytes: a growable array, a stack
 * and a doubly linked list. Elements go in and come out through untyped pointers, so each test
 * casts or copies them back to the type whose size it gave the constructor. The array is addressed
 * by index and can search by a supplied comparison. The list carries its own current node, which
 * inserting, deleting, sorting and walking all depend on or move, so the order of calls in its
 * tests matters.
 */
#include "hvClasses.h"
#include "SysExceptions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes out, so neither pointer has to be aligned for an int32_t. It compares instead
// of subtracting because a difference of two int32_t values can overflow.
int32_t CompareInts(const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Key is what the sort looks at; Tag holds the insertion index there, which tells equal keys
// apart.
struct TRec {
  int32_t Key;
  int32_t Tag;
};

// Steps the list's own current node, so afterwards there is none: a caller must position the list
// again before using Data().
std::vector<TRec> Walk(TDoubleLinkedList& l) {
  std::vector<TRec> out;
  for (l.First(); l.Data(); l.Next())
    out.push_back(*static_cast<TRec*>(l.Data()));
  return out;
}

} // namespace

TEST(DynArray, GrowsByDoublingAlsoFromZero) {
  TDynArray a(4, 4);
  for (int32_t i = 0; i < 4; ++i)
    *static_cast<int32_t*>(a.GetItemAddr(a.Append())) = i;
  EXPECT_EQ(a.Capacity(), 4);
  a.Append();
  EXPECT_EQ(a.Capacity(), 8);
  EXPECT_EQ(*static_cast<const int32_t*>(a.GetItemAddr(3)), 3);

  // Doubling a capacity of 0 would stay at 0, so the first growth has to give 1 and the next 2.
  TDynArray zero(0, 4);
  EXPECT_EQ(zero.Append(), 0);
  EXPECT_EQ(zero.Capacity(), 1);
  const int32_t v = 9;
  zero.InsertAt(0, &v);
  EXPECT_EQ(zero.Capacity(), 2);
  EXPECT_EQ(*static_cast<const int32_t*>(zero.GetItemAddr(0)), 9);
}

TEST(DynArray, InsertDeleteAndLookups) {
  TDynArray a(2, 4);
  for (int32_t v : {5, 1, 3})
    a.InsertAt(a.Count(), &v);
  const int32_t seven = 7;
  a.InsertAt(1, &seven);
  int32_t got;
  a.GetItem(1, &got);
  EXPECT_EQ(got, 7);
  a.Delete(0);
  a.GetItem(0, &got);
  EXPECT_EQ(got, 7);
  EXPECT_EQ(a.Count(), 3);
  const int32_t three = 3, four = 4;
  EXPECT_EQ(a.IndexOf(&three), 2); // bytes compared without a comparison
  int32_t index = -5;
  // A miss still writes the index: here the count, 3, replaces the -5.
  EXPECT_FALSE(a.FindItem(index, &four));
  EXPECT_EQ(index, 3);
  EXPECT_THROW(a.GetItemAddr(3), EListError);
  EXPECT_THROW(a.Delete(-1), EListError);
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_GE(a.Capacity(), 4);
}

TEST(DynArray, SortedLookupAndDuplicates) {
  TDynArray a(4, 4);
  a.SetCompareProc(CompareInts);
  a.SetSortOrder(TDynArraySortOrder::dasoAscending);
  for (int32_t v : {10, 20, 30, 40, 50})
    a.Insert(&v);
  int32_t index = -1;
  const int32_t thirty = 30, thirtyFive = 35;
  EXPECT_TRUE(a.FindItem(index, &thirty));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(a.FindItem(index, &thirtyFive));
  // Over indexes 0 to 4 the search probes 2 (30), then 3 (40), and stops.
  EXPECT_EQ(index, 3); // the last middle element probed
  try {
    a.Insert(&thirty);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed.");
  }
  a.SetDuplicates(true);
  a.Insert(&thirty);
  int32_t last;
  a.GetItem(5, &last);
  // The array now reads 10, 20, 30, 40, 50, 30 and is no longer ascending, so the descending
  // lookup below uses a fresh one.
  EXPECT_EQ(last, 30); // added at the end

  TDynArray d(4, 4);
  d.SetCompareProc(CompareInts);
  d.SetSortOrder(TDynArraySortOrder::dasoDescending);
  for (int32_t v : {50, 40, 30, 20})
    d.InsertAt(d.Count(), &v);
  const int32_t twenty = 20;
  EXPECT_TRUE(d.FindItem(index, &twenty));
  EXPECT_EQ(index, 3);
  TDynArray empty(0, 4);
  empty.SetSortOrder(TDynArraySortOrder::dasoAscending);
  EXPECT_FALSE(empty.FindItem(index, &twenty));
  EXPECT_EQ(index, 0);
}

TEST(HvStack, PushBeyondTheCapacityGrows) {
  ThvStack s(2, 8);
  for (int64_t i = 0; i < 5; ++i)
    *static_cast<int64_t*>(s.Push()) = i * 11;
  EXPECT_EQ(s.Count(), 5);
  EXPECT_EQ(*static_cast<int64_t*>(s.Top()), 44);
  s.Pop();
  EXPECT_EQ(*static_cast<int64_t*>(s.Top()), 33);
  // Four elements are left, so the last two calls pop an empty stack.
  for (int i = 0; i < 6; ++i)
    s.Pop();
  EXPECT_EQ(s.Top(), nullptr);
}

TEST(DoubleLinkedList, InsertPositionsAndWrap) {
  TDoubleLinkedList l(sizeof(TRec));
  EXPECT_TRUE(l.Empty());
  for (int32_t k : {1, 2, 3}) {
    const TRec r{k, 0};
    l.Insert(&r); // no current node: appended, position Count
    EXPECT_EQ(l.Position(), l.Count());
  }
  l.First();
  l.Next();
  const TRec mid{9, 0};
  l.Insert(&mid); // before the current node (2), which stays current
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Key, 2);
  // The insert moved node 2 from position 1 to 2.
  EXPECT_EQ(l.Position(), 2);
  std::vector<int32_t> keys;
  for (const TRec& r : Walk(l))
    keys.push_back(r.Key);
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 9, 2, 3}));

  l.Last();
  EXPECT_EQ(l.Position(), 3);
  l.Next(); // past the last node: no current node
  EXPECT_EQ(l.Data(), nullptr);
  EXPECT_EQ(l.Position(), 4);
  l.Next(); // wraps to the first
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Key, 1);
  l.Previous(); // before the first: position Count
  EXPECT_EQ(l.Position(), 4);
  EXPECT_EQ(l.Data(), nullptr);
  l.Previous();
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Key, 3);

  l.SetPosition(2);
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Key, 2);
  l.Delete(); // successor becomes current
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Key, 3);
  l.Delete(); // the last node: no current node
  EXPECT_EQ(l.Data(), nullptr);
  EXPECT_EQ(l.Count(), 2);
  l.SetPosition(7); // out of range: ignored
  l.SetPosition(1);
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Key, 9);
  l.Clear();
  EXPECT_TRUE(l.Empty());
}

TEST(DoubleLinkedList, SortIsStable) {
  TDoubleLinkedList l(sizeof(TRec));
  const int32_t keys[] = {3, 1, 2, 1, 3, 2, 1, 0, 2};
  for (int32_t i = 0; i < 9; ++i) {
    const TRec r{keys[i], i};
    l.Insert(&r);
  }
  // True means a belongs after b. Equal keys must give false, or they could trade places and lose
  // their insertion order.
  l.Sort([](const void* a, const void* b) {
    return static_cast<const TRec*>(a)->Key > static_cast<const TRec*>(b)->Key;
  });
  EXPECT_EQ(l.Position(), 0);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const TRec& r : Walk(l))
    got.emplace_back(r.Key, r.Tag);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                     {0, 7}, {1, 1}, {1, 3}, {1, 6}, {2, 2}, {2, 5}, {2, 8}, {3, 0}, {3, 4}}));
  l.Last();
  // Walk only goes forward, so stepping back from {3, 4} to {3, 0} is what tests the other links.
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Tag, 4);
  l.Previous();
  EXPECT_EQ(static_cast<TRec*>(l.Data())->Tag, 0); // back links rebuilt
}
