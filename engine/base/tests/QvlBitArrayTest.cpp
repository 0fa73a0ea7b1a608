#include "QvlBitArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<int32_t> Live(const TQvlBookmarkList& list) {
  std::vector<int32_t> out(static_cast<size_t>(list.Count()));
  list.WriteTo(out.data());
  return out;
}

} // namespace

TEST(BitArray, FillInvertCountAndTest) {
  TQvlBitArray a(10);
  EXPECT_EQ(a.MaxBytes(), 2);
  a.Fill();
  EXPECT_EQ(a.Data()[0], 255);
  EXPECT_EQ(a.Data()[1], 3);
  EXPECT_EQ(a.nBits(), 10);
  a.Clear();
  a.InvertBits();
  EXPECT_EQ(a.nBits(), 16); // the six bits beyond the length count
  EXPECT_FALSE(a.TestBit(-1));
  EXPECT_FALSE(a.TestBit(16));
  EXPECT_TRUE(a.TestBit(15));
  a.ResetBit(9);
  EXPECT_FALSE(a.GetBit(9));
  a.SetBit(200); // does not grow: ignored
  EXPECT_EQ(a.Length(), 10);
}

TEST(BitArray, AutoGrowAndLength) {
  TQvlBitArray a(10, true);
  a.SetBit(12); // twice the length
  EXPECT_EQ(a.Length(), 20);
  EXPECT_EQ(a.MaxBytes(), 3);
  a.SetBit(100); // index + 1 is more
  EXPECT_EQ(a.Length(), 101);
  EXPECT_TRUE(a.TestBit(12));
  EXPECT_TRUE(a.TestBit(100));
  a.SetLength(5); // storage never shrinks
  EXPECT_EQ(a.MaxBytes(), 13);
  EXPECT_TRUE(a.TestBit(100));
  a.Fill();
  EXPECT_EQ(a.nBits(), 5);
}

TEST(BitArray, SetOperationsOverTheCommonBytes) {
  TQvlBitArray a(24), b(8);
  a.Fill();
  b.SetBit(1);
  EXPECT_EQ(TQvlBitArray::AndBitArray(a, b), 1);
  EXPECT_EQ(a.Data()[0], 0x02);
  EXPECT_EQ(a.Data()[1], 0xFF);
  EXPECT_EQ(TQvlBitArray::OrNotBitArray(a, b), 1);
  EXPECT_EQ(a.Data()[0], 0xFF);
  EXPECT_EQ(TQvlBitArray::AndNotBitArray(a, b), 1);
  EXPECT_EQ(a.Data()[0], 0xFD);
  b.Clear();
  b.SetBit(7);
  EXPECT_EQ(TQvlBitArray::OrBitArray(b, a), 1);
  EXPECT_EQ(b.Data()[0], 0xFD);
  EXPECT_EQ(TQvlBitArray::AssignBitArray(a, TQvlBitArray(8)), 1);
  EXPECT_EQ(a.Data()[0], 0);
}

TEST(BitArray, WrappersCopiesAndSavedSlots) {
  uint8_t bytes[2] = {0x01, 0x80};
  auto w = TQvlBitArray::CreateWrapper(15, bytes);
  EXPECT_EQ(w->Length(), 16);
  EXPECT_EQ(w->MaxBytes(), 2);
  EXPECT_TRUE(w->TestBit(15));
  auto wc = w->Clone();
  wc->ResetBit(0);
  EXPECT_EQ(bytes[0], 0); // a wrapper's copy wraps the same bytes
  w->SetLength(40);       // growing takes the bytes into storage of its own
  w->SetBit(30);
  EXPECT_FALSE(w->IsWrapper());
  EXPECT_EQ(bytes[1], 0x80);
  EXPECT_TRUE(w->TestBit(15));

  TQvlBitArray own(8);
  own.SetBit(3);
  auto oc = own.Clone();
  oc->SetBit(4);
  EXPECT_FALSE(own.TestBit(4));

  own.ToSysBits(21); // slot 5
  own.Clear();
  own.FromSysBits(5);
  EXPECT_TRUE(own.TestBit(3));
}

TEST(BookmarkList, HolesAppendFindAndSequence) {
  TQvlBookmarkList l(10);
  EXPECT_EQ(l.FindFirst(), -1);
  for (int32_t r : {4, 7, 4, 9})
    l.Append(r);
  EXPECT_EQ(l.Capacity(), 1024);
  EXPECT_EQ(l.Find(4), 0); // duplicates are listed twice; Find answers the first
  EXPECT_EQ(l.Find(0), -1);
  l.DeleteAt(1); // a middle entry: Size stays
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Size(), 4);
  EXPECT_EQ(l.FindNext(0), 2);
  EXPECT_EQ(l.FindPrev(2), 0);
  EXPECT_EQ(l.FindNext(7), -1);
  EXPECT_EQ(l.FindSequence(9), 2);
  EXPECT_EQ(l.FindSequence(7), -1);
  l.DeleteAt(2);
  l.DeleteAt(2); // already a hole: nothing
  EXPECT_EQ(l.Count(), 2);
  l.Delete(9); // the last live entry: trailing holes are cut
  EXPECT_EQ(l.Size(), 1);
  EXPECT_EQ(l.FindLast(), 0);
  l.Flip(5);
  l.Flip(4);
  EXPECT_EQ(Live(l), std::vector<int32_t>{5});
  EXPECT_EQ(l.FindFirst(), 1);
  l.InsertAt(0, 8);
  l.InsertAt(9, 8); // outside: ignored
  EXPECT_EQ(Live(l), (std::vector<int32_t>{8, 5}));
  EXPECT_EQ(l.GetItem(5000), 0);
}

// Find halves a list whose entries rise and searches one that does not; either way it
// answers the first slot holding the record, as a search from the front would, through
// every change a cursor makes to its lists.
TEST(BookmarkList, FindAnswersAsASearchFromTheFront) {
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    TQvlBookmarkList l;
    TQvlBitArray keep(400);
    for (int32_t r = 1; r <= 400; ++r)
      if (random() % 4 != 0) keep.SetBit(r - 1);
    int32_t next = 1;
    for (int step = 0; step < 60; ++step) {
      switch (random() % 12) {
      case 0:
        l.Sort();
        break;
      case 1:
        l.DeleteAt(int32_t(random() % uint32_t(l.Size() + 1)));
        break;
      case 2:
        l.InsertAt(int32_t(random() % uint32_t(l.Size() + 1)), int32_t(1 + random() % 400));
        break;
      case 3:
        l.SetItem(int32_t(random() % uint32_t(l.Size() + 1)), int32_t(1 + random() % 400));
        break;
      case 4:
        l.IntersectWithBitArray(keep);
        break;
      case 5:
        l.Compress();
        break;
      case 6:
        l.Append(int32_t(1 + random() % 400));
        break; // now and then out of order
      case 7:
        l.Flip(int32_t(1 + random() % 400));
        break;
      default:
        l.Append(next);
        next += 1 + int32_t(random() % 3);
        break;
      }
      for (int32_t r = 1; r <= 420; ++r) {
        int32_t front = -1;
        for (int32_t i = 0; i < l.Size() && front < 0; ++i)
          if (l.GetItem(i) == r) front = i;
        ASSERT_EQ(l.Find(r), front) << "round " << round << " step " << step << " record " << r;
      }
    }
  }
}

TEST(BookmarkList, SortCompressesAndOrders) {
  TQvlBookmarkList l;
  for (int32_t r : {5, 1, 3, 9, 3})
    l.Append(r);
  l.DeleteAt(1);
  l.Sort();
  EXPECT_EQ(l.Size(), 4);
  EXPECT_EQ(Live(l), (std::vector<int32_t>{3, 3, 5, 9}));

  std::mt19937 rng(7);
  for (int n : {2, 3, 17, 1000, 5000}) {
    TQvlBookmarkList big;
    std::vector<int32_t> expected;
    for (int i = 0; i < n; ++i) {
      const int32_t v = static_cast<int32_t>(rng() % (n / 2 + 1)) + 1;
      big.Append(v);
      expected.push_back(v);
    }
    big.Sort();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Live(big), expected) << n;
    EXPECT_GE(big.Capacity(), n);
  }
}

TEST(BookmarkList, BitArrayExchange) {
  TQvlBitArray bits(8);
  bits.SetBit(0);
  bits.SetBit(4);
  TQvlBookmarkList l;
  l.CopyFromBitArray(bits);
  EXPECT_EQ(Live(l), (std::vector<int32_t>{1, 5}));
  TQvlBookmarkList m;
  for (int32_t r : {5, 2, 1, 40})
    m.Append(r);
  m.IntersectWithBitArray(bits);
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(Live(m), (std::vector<int32_t>{5, 1}));
  TQvlBookmarkList c;
  c.Append(99);
  c.CopyFrom(m);
  EXPECT_EQ(Live(c), (std::vector<int32_t>{5, 1}));
  EXPECT_EQ(c.Size(), 2);
  c.Shrink();
  EXPECT_EQ(c.Capacity(), 2);
  c.Append(3); // grows again from the shrunken storage
  EXPECT_EQ(c.Capacity(), 4);
}
