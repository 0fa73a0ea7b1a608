/*
 * Pins the object list, critical section, memory stream, stream routines and small helpers on
 * GUIDs, floats and preconditions. Ownership is checked by counting live objects, locking by real
 * threads that compete for one section, and the stream format byte by byte. Stream tests write
 * first and then set the position back, because reading and writing share one position.
 */
#include "hvUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Counts its live instances so tests can see which items a list freed.
struct Tracked {
  explicit Tracked(int& live) : Live(live) { ++Live; }
  ~Tracked() { --Live; }
  int& Live;
};

} // namespace

TEST(ObjectList, OwningListFreesOnDeleteReplaceClearAndDestroy) {
  int live = 0;
  {
    ThvObjectList<Tracked> list;
    auto* a = new Tracked(live);
    list.Add(a);
    list.Add(std::make_unique<Tracked>(live));
    list.Add(new Tracked(live));
    EXPECT_EQ(live, 3);
    // Frees the second object and moves the third to index 1, which SetItem replaces next.
    list.Delete(1);
    EXPECT_EQ(live, 2);
    list.SetItem(1, new Tracked(live)); // replaces (and frees) the third
    EXPECT_EQ(live, 2);
    // Extract hands ownership back to the caller, hence the delete below. Remove, by contrast,
    // returns -1 for an item the list does not hold.
    EXPECT_EQ(list.Extract(a), a); // taken out alive
    EXPECT_EQ(live, 2);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Remove(a), -1); // not in the list any more: nothing changes
    EXPECT_EQ(live, 2);
    delete a;
    list.SetCount(3); // appends two nil items
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], nullptr);
    list.Add(new Tracked(live));
    list.Add(new Tracked(live));
    EXPECT_EQ(live, 3);
    // The list holds one object, two nil items and two more objects at this point. Cutting it to
    // one frees two objects and passes over the nil items, so live falls from 3 to 1.
    list.SetCount(1); // frees the owned items beyond the new count
    EXPECT_EQ(live, 1);
    list.Add(new Tracked(live));
  }
  EXPECT_EQ(live, 0);
}

TEST(ObjectList, NonOwningListNeverFreesAndIndexErrorsRaise) {
  int live = 0;
  // These objects live on the stack, so a list that freed them would corrupt memory. The count of
  // 2 after the block shows that neither was destroyed.
  Tracked a(live), b(live);
  {
    ThvObjectList<Tracked> list(false);
    list.Add(&a);
    list.Insert(0, &b);
    EXPECT_EQ(list.IndexOf(&a), 1);
    list.Exchange(0, 1);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list.ExtractAt(0), &a);
    list.Delete(0);
    list.Add(&a);
    list.Clear();
    EXPECT_THROW(list.GetItem(0), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    // A list that owns nothing cannot take over a unique_ptr, so it refuses. The refused object is
    // still destroyed, or live would be 3 at the end.
    EXPECT_THROW(list.Add(std::make_unique<Tracked>(live)), EListError);
    list.Add(&b);
  }
  EXPECT_EQ(live, 2);
}

TEST(ObjectList, SynchronizedListKeepsEveryAddFromConcurrentThreads) {
  ThvSynchronizedObjectList<int> list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Four threads add 500 items each, and a lost update would leave fewer than 2000.
      for (int i = 0; i < 500; ++i)
        list.Add(std::make_unique<int>(i));
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(list.Count(), 2000);
  list.Acquire(); // re-entrant: operations inside a bracket still work
  list.Delete(0);
  list.Release();
  EXPECT_EQ(list.Count(), 1999);
}

TEST(CriticalSection, TryEnterFailsWhileAnotherThreadHoldsIt) {
  ThvCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter()); // re-entrant for the owner
  cs.Leave();
  bool other = true;
  // TryEnter has to run on another thread, as the owner may enter again at will. other starts as
  // true, so the false must come from the call.
  std::thread([&] { other = cs.TryEnter(); }).join();
  EXPECT_FALSE(other);
  cs.Leave();
  std::thread([&] {
    other = cs.TryEnter();
    // The thread that entered has to leave before it ends, since a section belongs to its owner.
    if (other) cs.Leave();
  }).join();
  EXPECT_TRUE(other);
}

// Several threads at once, each entering twice: the section excludes the others until the
// owner's last Leave (the read and the write of the count lie on either side of the inner
// Leave), and no increment is lost while they wait for one another.
TEST(CriticalSection, ExcludesOtherThreadsUntilTheOwnersLastLeave) {
  ThvCriticalSection cs;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        cs.Enter();
        cs.Enter();
        // If the inner Leave opened the section, two threads could read the same count here and
        // one increment would be lost. The counter is a plain integer, so nothing but the section
        // protects it.
        const int64_t seen = counter;
        cs.Leave();
        counter = seen + 1;
        cs.Leave();
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(MemoryStream, GrowsInPagesAndReadsBack) {
  ThvMemoryStream s;
  EXPECT_EQ(s.Capacity(), 0);
  const uint8_t one = 7;
  EXPECT_EQ(s.Write(&one, 1), 1);
  EXPECT_EQ(s.Capacity(), 4096);
  std::vector<uint8_t> block(4096, 0xAB);
  s.Write(block.data(), 4096);
  // Capacity grows in steps of 4096: 1 + 4096 = 4097 bytes need a second page.
  EXPECT_EQ(s.Capacity(), 8192);
  EXPECT_EQ(s.GetSize(), 4097);
  uint8_t buf[8];
  EXPECT_EQ(s.Read(buf, 8), 0); // at the end
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4095);
  EXPECT_EQ(s.Read(buf, 8), 2);
  s.SetPosition(0);
  EXPECT_EQ(s.Read(buf, 2), 2);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1], 0xAB);
  s.SetCapacity(100); // never shrinks
  EXPECT_EQ(s.Capacity(), 8192);
  s.SetSize(10);
  EXPECT_EQ(s.Position(), 2);
  s.SetPosition(50);
  // Position 50 was allowed although the size was 10. Setting the size pulls a position beyond it
  // back to the new end, 20, but leaves one inside it alone.
  s.SetSize(20);
  EXPECT_EQ(s.Position(), 20);
  // The block now belongs to the caller and the stream is empty.
  ThvMemoryBlock taken = s.DetachMemory();
  EXPECT_EQ(taken[0], 7);
  EXPECT_EQ(s.Memory(), nullptr);
  EXPECT_EQ(s.GetSize(), 0);
}

TEST(MemoryStream, WriteBeyondTheSizeStaysInsideTheBufferAndZeroFills) {
  ThvMemoryStream s;
  s.Write("ab", 2);
  s.SetPosition(10000); // far beyond the size and the capacity
  s.Write("z", 1);
  EXPECT_EQ(s.GetSize(), 10001);
  EXPECT_GE(s.Capacity(), 10001);
  // The gap between the two written bytes and place 10000 must read as zeros, not as old heap
  // contents.
  EXPECT_EQ(s.Memory()[5000], 0);
  EXPECT_EQ(s.Memory()[10000], 'z');
  // At a negative position both writing and reading transfer nothing and raise no error.
  s.SetPosition(-5);
  EXPECT_EQ(s.Write("x", 1), 0);
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
}

TEST(MemoryStream, AdoptsABlock) {
  ThvMemoryBlock block(static_cast<uint8_t*>(std::malloc(3)));
  std::memcpy(block.get(), "xyz", 3);
  ThvMemoryStream s(std::move(block), 3);
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_EQ(s.Capacity(), 3);
  s.Seek(0, TSeekOrigin::soEnd);
  // The adopted block is full at 3 bytes, so one more byte makes the stream grow to a whole page.
  s.Write("!", 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()), 4), "xyz!");
  EXPECT_EQ(s.Capacity(), 4096);
}

TEST(StreamRoutines, ByteLayoutOfPrefixedStrings) {
  ThvMemoryStream s;
  StreamWriteWPStr(s, u"Ab");
  StreamWriteFixedWPStr(s, u"c", 3);
  StreamWriteLPStr(s, u"\u0151");
  StreamWriteByte(s, 0x11);
  StreamWriteWord(s, 0x2233);
  StreamWriteInt32(s, -2);
  // Numbers are little-endian. A WP string has a two-byte count and an LP string a four-byte one,
  // both followed by UTF-16 characters. The fixed form takes 2 + 3 * 2 = 8 bytes whatever its
  // text, so the strings end at 6, 14 and 20.
  const std::vector<uint8_t> expected = {2,    0,    'A',  0,    'b',  0, // WP
                                         1,    0,    'c',  0,    0,    0,    0,
                                         0,                                  // fixed WP, 3 chars
                                         1,    0,    0,    0,    0x51, 0x01, // LP
                                         0x11, 0x33, 0x22, 0xFE, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(s.GetSize(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(std::vector<uint8_t>(s.Memory(), s.Memory() + expected.size()), expected);

  s.SetPosition(0);
  EXPECT_EQ(StreamReadWPStr(s), u"Ab");
  EXPECT_EQ(StreamReadFixedWPStr(s, 3), u"c");
  EXPECT_EQ(StreamReadLPStr(s), u"\u0151");
  EXPECT_EQ(s.Position(), 20);
  s.SetPosition(21);
  EXPECT_EQ(StreamReadWord(s), 0x2233);
  // The stream is 27 bytes long, so one byte, 0xFF, is left for a word that needs two.
  s.SetPosition(26);
  EXPECT_EQ(StreamReadWord(s), 0x00FF); // short read: no error, missing byte is zero
}

TEST(StreamRoutines, DamagedCountsRaiseReadErrors) {
  ThvMemoryStream s;
  StreamWriteWord(s, 5); // claims five characters, holds one
  StreamWriteWord(s, 'x');
  s.SetPosition(0);
  EXPECT_THROW(StreamReadWPStr(s), EReadError);
  ThvMemoryStream huge;
  // The count has to be checked against the data rather than trusted, as this one asks for over
  // two thousand million characters. A negative count reads as empty text instead.
  StreamWriteInt32(huge, 0x7FFFFFFF);
  huge.SetPosition(0);
  EXPECT_THROW(StreamReadLPStr(huge), EReadError);
  ThvMemoryStream negative;
  StreamWriteInt32(negative, -4);
  negative.SetPosition(0);
  EXPECT_EQ(StreamReadLPStr(negative), u"");
}

TEST(Guids, CompareOrderAndLimits) {
  TGUID a, b;
  EXPECT_EQ(CompareGuids(a, b), 0);
  // Byte 15 outweighs bytes 10 to 14 together: a single 1 there beats five times 255.
  for (int i = 2; i <= 6; ++i)
    a.D4[i] = 255; // bytes 10..14
  b.D4[7] = 1;     // byte 15
  EXPECT_EQ(CompareGuids(b, a), 1);
  EXPECT_EQ(CompareGuids(a, b), -1);
  TGUID c, d;
  // Read as a pair, c holds 0x00FF and d holds 0x0100, so d is greater although its first byte is
  // smaller.
  c.D4[0] = 0xFF; // byte 8 is the low byte of the 8-9 pair
  d.D4[1] = 0x01;
  EXPECT_EQ(CompareGuids(c, d), -1);
  TGUID e;
  e.D1 = 0x80000000u; // unsigned comparison
  EXPECT_EQ(CompareGuids(e, c), 1);
  TGUID max;
  SetMaxGuid(max);
  EXPECT_EQ(CompareGuids(max, e), 1);
  ClearGuid(max);
  EXPECT_EQ(CompareGuids(max, TGUID{}), 0);
}

TEST(Floats, SameFloatDigits) {
  // The values differ by about 0.001, which two digits do not show but four do.
  EXPECT_TRUE(SameFloatDigits(2, 1.001, 1.0));
  EXPECT_FALSE(SameFloatDigits(4, 1.001, 1.0));
  EXPECT_TRUE(SameFloatDigits(3, 0, 0));
  EXPECT_FALSE(SameFloatDigits(3, 1, -1));
}

TEST(Preconditions, RaiseOnlyWhenChecked) {
  EXPECT_THROW(Precondition(false, "broken"), EhvPreconditionFailed);
  EXPECT_NO_THROW(Precondition(true, "fine"));
  // Unlike Precondition, this call lets a false condition pass without raising.
  EXPECT_NO_THROW(CheckPrecondition(false, "ignored"));
}
