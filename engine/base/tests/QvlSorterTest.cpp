/*
 * Checks a value stack and a sorter that can be given one, so that sorts may nest. A sort runs in
 * a fixed order: InitSort, elements in, SortStart with a comparison, elements out until SortEmpty,
 * then ExitSort. The tests that pass a stack end by checking that it is empty again.
 */
#include "QvlSorter.h"
#include "QvlStack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Elements arrive as raw bytes that need not be aligned for an int32_t, so they are copied out
// before comparing.
bool IntLess(const uint8_t* x, const uint8_t* y, const void*, uint16_t, bool&) {
  int32_t a, b;
  std::memcpy(&a, x, 4);
  std::memcpy(&b, y, 4);
  return a < b;
}

std::vector<int32_t> Drain(TQvlSorter& s) {
  std::vector<int32_t> out;
  int32_t v;
  while (!s.SortEmpty()) {
    EXPECT_EQ(s.FromSort(&v), 4);
    out.push_back(v);
  }
  return out;
}

void AddInts(TQvlSorter& s, std::initializer_list<int32_t> values) {
  for (int32_t v : values)
    s.ToSort(&v, 4);
}

} // namespace

TEST(ValueStack, BlocksAndStringsInMirroredOrder) {
  TQvlStack st;
  EXPECT_EQ(st.GetStackPosition(), 0u);
  const int64_t big = 0x1122334455667788;
  st.Push(&big, 8);
  const TQvlStackPosition mark = st.GetStackPosition();
  st.PushAnsiStr("");
  // Even an empty text takes 4 bytes on the stack; the three UTF-16 units pushed next add 3 * 2,
  // giving 10.
  EXPECT_EQ(st.StackGetTopSize(), 4);
  st.PushStringW(u"abc");
  EXPECT_EQ(st.StackGetTopSize(), 10);
  WideString w;
  st.PopString(w);
  EXPECT_EQ(w, u"abc");
  AnsiString a = "x";
  st.PopString(a);
  EXPECT_EQ(a, "");
  int64_t back = 0;
  st.Pop(&back, 8);
  EXPECT_EQ(back, big);
  EXPECT_TRUE(st.IsEmpty());

  st.Push(&big, 8);
  st.Push(&big, 8);
  // A position names one entry, not a depth: two blocks lie here, yet the mark taken above a
  // single block keeps neither.
  st.UnwindStack(mark); // no longer on the stack: empties it
  EXPECT_TRUE(st.IsEmpty());
  st.Push(&big, 8);
  const TQvlStackPosition kept = st.GetStackPosition();
  st.PushAnsiStr("x");
  st.PushAnsiStr("y");
  st.UnwindStack(kept);
  EXPECT_EQ(st.GetStackPosition(), kept);
  int32_t small = 0;
  st.Pop(&small, 4); // fewer bytes than pushed
  // Little-endian order puts the low half of the number first; the other 4 bytes go with the
  // entry.
  EXPECT_EQ(small, 0x55667788);
  st.Pop(&small, 4); // empty: nothing happens
  EXPECT_EQ(st.StackGetTopSize(), 0);
}

TEST(Sorter, EmptyAndSingleSorts) {
  TQvlSorter s(nullptr);
  s.InitSort();
  s.SortStart(IntLess, 0);
  EXPECT_TRUE(s.SortEmpty());
  int32_t v;
  EXPECT_EQ(s.FromSort(&v), -1);
  EXPECT_TRUE(s.SortError);
  s.ClearSort();
  AddInts(s, {42});
  s.SortStart(IntLess, 0);
  EXPECT_EQ(Drain(s), std::vector<int32_t>{42});
  s.ExitSort();
}

TEST(Sorter, SortsHandsOutAgainAndKeepsElementsWithEqualKeys) {
  TQvlStack st;
  TQvlSorter s(&st);
  s.InitSort();
  AddInts(s, {5, 3, 9, 1, 3, 7, 2, 8, 6, 4, 0});
  s.SortStart(IntLess, 0);
  const std::vector<int32_t> sorted = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Drain(s), sorted);
  // ToStart rewinds the sorted result, so a second reading needs no new SortStart.
  s.ToStart();
  EXPECT_EQ(Drain(s), sorted);
  s.ExitSort();
  EXPECT_TRUE(st.IsEmpty());
}

TEST(Sorter, NestedSortLeavesTheOuterSortAsItWas) {
  TQvlStack st;
  TQvlSorter s(&st);
  const int definition = 0;
  s.InitSort();
  s.InitSortVar(&definition);
  AddInts(s, {3, 1, 2});
  s.SortStart(
      [&](const uint8_t* x, const uint8_t* y, const void* z, uint16_t options, bool& u) {
        EXPECT_EQ(z, &definition);
        EXPECT_EQ(options, 7);
        return IntLess(x, y, z, options, u);
      },
      7);
  int32_t v;
  s.FromSort(&v);
  EXPECT_EQ(v, 1);

  s.InitSort(); // inner sort
  EXPECT_TRUE(s.SortEmpty());
  s.WStrToSort(u"b\u0151");
  s.WStrToSort(u"a");
  s.SortStart([](const uint8_t* x, const uint8_t* y, const void*, uint16_t,
                 bool&) { return std::memcmp(x + 2, y + 2, 2) < 0; },
              0);
  WideString w;
  s.WStrFromSort(w);
  EXPECT_EQ(w, u"a");
  s.WStrFromSort(w);
  EXPECT_EQ(w, u"b\u0151");
  s.WStrFromSort(w);
  EXPECT_TRUE(s.SortError);
  // The error belongs to the inner sort alone; leaving it brings back the outer one with 1 already
  // read, so 2 and 3 remain.
  s.ExitSort();

  EXPECT_FALSE(s.SortError);
  EXPECT_EQ(s.SortVar, &definition);
  EXPECT_EQ(Drain(s), (std::vector<int32_t>{2, 3}));
  s.ExitSort();
  EXPECT_TRUE(st.IsEmpty());
}

TEST(Sorter, FromSortWithACapacityNeverOverruns) {
  TQvlSorter s(nullptr);
  s.InitSort();
  const char text[] = "abcdefgh";
  s.ToSort(text, 8);
  s.SortStart(IntLess, 0);
  char buf[4] = {};
  // The return value is the full element size, 8, while only 3 bytes are written; the zero in
  // buf[3] shows that the fourth was left alone.
  EXPECT_EQ(s.FromSort(buf, 3), 8);
  EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
}
