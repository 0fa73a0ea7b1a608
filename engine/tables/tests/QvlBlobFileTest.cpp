#include "QvlBlobFile.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "TablesTestSupport.h"
#include "TestDir.h"
#include "hvCrypt.h"

#include <cstring>
#include <fstream>
#include <functional>

namespace {

struct BlobFiles : TTableFilesFixture, ::testing::Test {
  std::unique_ptr<TQvlBlobFile> NewBlob(int32_t blockSize = 512,
                                        const std::string& name = "t.qvlb") {
    auto f = std::make_unique<TQvlBlobFile>(Storage(name));
    f->SetBlockSize(blockSize);
    EXPECT_EQ(f->NewFile(), 0);
    return f;
  }
  std::unique_ptr<TQvlMemoFile> NewMemo(int16_t version = 6) {
    auto f = std::make_unique<TQvlMemoFile>(Storage("t.qvlm"));
    f->SetVersion(version);
    EXPECT_EQ(f->NewFile(), 0);
    return f;
  }
  template <class T> std::unique_ptr<T> Reopen(std::unique_ptr<T>& f, const std::string& name) {
    EXPECT_EQ(f->Flush(), 0);
    f->Close();
    auto g = std::make_unique<T>(Storage(name));
    EXPECT_EQ(g->Open(false, false), 0);
    return g;
  }
};

TEST_F(BlobFiles, HeaderAndChainsArePinnedBytes) {
  auto f = NewBlob(512);
  const std::string one(504, 'x'), two(505, 'y');
  EXPECT_EQ(f->WriteData(0, one.data(), 504), 1); // block size - 8 fits one block
  EXPECT_EQ(f->WriteData(0, two.data(), 505), 2); // one byte more takes two
  EXPECT_EQ(f->Flush(), 0);
  auto& b = Bytes("t.qvlb");
  EXPECT_EQ(I32(b, 0), 4);   // NextBlock: nothing free
  EXPECT_EQ(I32(b, 4), 3);   // LastBlock
  EXPECT_EQ(I32(b, 8), 512); // BlockSize
  EXPECT_EQ(I32(b, 512), -1);
  EXPECT_EQ(I32(b, 516), 504);
  EXPECT_EQ(b[520], 'x');
  EXPECT_EQ(I32(b, 1024), 3); // chain 2 -> 3 -> end
  EXPECT_EQ(I32(b, 1028), 505);
  EXPECT_EQ(I32(b, 1536), -1);
  EXPECT_EQ(b[1540], 'y');
  EXPECT_EQ(b[1541], 0);
  EXPECT_EQ(f->CalcBlobLength(2), 505);
  AnsiString s;
  EXPECT_EQ(f->ReadString(2, s), 0);
  EXPECT_EQ(s, two);
}

TEST_F(BlobFiles, MemoStoresLineBreaksAsCrAndReadsThemBack) {
  auto f = NewMemo();
  EXPECT_EQ(f->WriteString(0, "a\nb"), 1);
  EXPECT_EQ(f->WriteString(0, "c\r\nd"), 2);
  EXPECT_EQ(f->Flush(), 0);
  auto& b = Bytes("t.qvlm");
  EXPECT_EQ(I32(b, 256), -1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[260]), 4), std::string("a\rb\0", 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[516]), 4), std::string("c\rd\0", 4));
  AnsiString s;
  EXPECT_EQ(f->ReadString(1, s), 0);
  EXPECT_EQ(s, "a\r\nb");
  EXPECT_EQ(f->ReadMemo(1, s, -1, true), 0);
  EXPECT_EQ(s, "a b");
  EXPECT_EQ(f->CalcMemoLength(1), 4);
  // A limit that would split the last CR LF leaves the pair out.
  EXPECT_EQ(f->ReadMemo(1, s, 2, false), 0);
  EXPECT_EQ(s, "a");
}

TEST_F(BlobFiles, MemoOfExactlyOneBlockOfTextTakesASecondForTheTerminator) {
  auto f = NewMemo();
  const std::string text(252, 'm');
  EXPECT_EQ(f->WriteString(0, text), 1);
  EXPECT_EQ(f->LastBlock(), 2);
  EXPECT_EQ(f->Flush(), 0);
  auto& b = Bytes("t.qvlm");
  EXPECT_EQ(I32(b, 256), 2);
  EXPECT_EQ(I32(b, 512), -1);
  EXPECT_EQ(b[516], 0);
  AnsiString s;
  EXPECT_EQ(f->ReadString(1, s), 0);
  EXPECT_EQ(s, text);
}

// A memo of 700 characters in blocks 1 to 3 (252 text bytes each, the terminator in the
// third). A link turned back into the chain is damage (-112): the walk stops early (a
// circle that never meets a terminator) or at the terminator (blocks read twice), never
// reads the text twice or runs through every block of the file.
TEST_F(BlobFiles, AMemoChainThatComesRoundIsDamage) {
  const std::string text(700, 'm');
  {
    auto f = NewMemo();
    ASSERT_EQ(f->WriteString(0, text), 1);
    // Many free blocks after it: a walk bounded only by the file's blocks would read them.
    ASSERT_EQ(f->WriteString(0, std::string(252 * 400, 'f')), 4);
    ASSERT_EQ(f->WriteString(4, ""), 0);
    EXPECT_EQ(f->Flush(), 0);
    f->Close();
  }
  auto& b = Bytes("t.qvlm");
  const auto good = b;
  auto put = [&](size_t at, int32_t value) { std::memcpy(&b[at], &value, 4); };
  struct Case {
    const char* what;
    std::function<void()> damage;
    int32_t read;
  };
  const Case cases[] = {
      {"sound", [] {}, 0},
      {"second block links back to the first", [&] { put(2 * 256, 1); }, -112},
      {"second block links to itself", [&] { put(2 * 256, 2); }, -112},
      {"first block links to itself", [&] { put(256, 1); }, -112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = good;
    c.damage();
    TQvlMemoFile f(Storage("t.qvlm"));
    ASSERT_EQ(f.Open(false, false), 0);
    AnsiString s;
    EXPECT_EQ(f.ReadString(1, s), c.read);
    if (c.read == 0) {
      EXPECT_EQ(s, text);
    } else {
      EXPECT_LE(s.size(), 4 * 252u);
      EXPECT_TRUE(f.Damaged());
    }
  }
}

TEST_F(BlobFiles, NewValueIsWrittenBeforeTheOldChainIsFreed) {
  auto f = NewBlob(512);
  const std::string a(600, 'a'), b(600, 'b'), c(100, 'c');
  ASSERT_EQ(f->WriteData(0, a.data(), 600), 1); // blocks 1, 2
  // The replacement does not reuse the blocks of the value it replaces.
  EXPECT_EQ(f->WriteData(1, b.data(), 600), 3); // blocks 3, 4
  EXPECT_EQ(f->NextBlock(), 1);                 // 1 -> 2 -> 5 are free
  // The free chain is reused last in, first out.
  EXPECT_EQ(f->WriteData(0, c.data(), 100), 1);
  EXPECT_EQ(f->NextBlock(), 2);
  EXPECT_EQ(f->WriteData(0, c.data(), 100), 2);
  EXPECT_EQ(f->NextBlock(), 5);
  AnsiString s;
  EXPECT_EQ(f->ReadString(3, s), 0);
  EXPECT_EQ(s, b);
  // An empty value frees the chain and answers 0.
  EXPECT_EQ(f->WriteData(3, nullptr, 0), 0);
  EXPECT_EQ(f->NextBlock(), 3);
}

TEST_F(BlobFiles, EncipheredBlocksReadBackAndHeaderStaysPlain) {
  TQvlFastEncryption cipher(12345);
  auto f = NewBlob(512);
  f->SetEncryption(&cipher);
  const std::string v = "secret value";
  ASSERT_EQ(f->WriteString(0, v), 1);
  EXPECT_EQ(f->Flush(), 0);
  auto& b = Bytes("t.qvlb");
  EXPECT_EQ(I32(b, 8), 512);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[520]), v.size()).find("secret"),
            std::string::npos);
  AnsiString s;
  EXPECT_EQ(f->ReadString(1, s), 0);
  EXPECT_EQ(s, v);
  EXPECT_EQ(f->ReadBlobType(1), int16_t('s' | ('e' << 8)));
}

TEST_F(BlobFiles, DamagedFilesGiveErrorsNotCrashes) {
  {
    auto f = NewBlob(512);
    std::string v(2000, 'v');
    ASSERT_EQ(f->WriteData(0, v.data(), 2000), 1);
    ASSERT_EQ(f->WriteData(0, "z", 1), 5);
    ASSERT_EQ(f->WriteData(5, nullptr, 0), 0); // block 5 free
    EXPECT_EQ(f->Flush(), 0);
    f->Close();
  }
  auto& b = Bytes("t.qvlb");
  const auto good = b;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    bool readFails; // ReadString of the damaged value
  };
  const Case cases[] = {
      {"free link past LastBlock + 1", 5 * 512, 99, false},
      {"chain runs in a circle", 512, 1, true}, // a block met twice
      {"chain link outside the file", 512, 77, true},
      {"blob size beyond what the blocks hold", 516, 0x7FFFFFF0, true},
      {"free chain head is the header", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = good;
    std::memcpy(&b[c.at], &c.value, 4);
    TQvlBlobFile f(Storage("t.qvlb"));
    ASSERT_EQ(f.Open(false, false), 0);
    AnsiString s;
    EXPECT_EQ(f.ReadString(1, s) < 0, c.readFails);
    // Replacing the value meets the damage (in the free chain or the old chain); from
    // then on writes are refused.
    f.WriteData(1, "new", 3);
    EXPECT_TRUE(f.Damaged());
    EXPECT_EQ(f.WriteData(0, "more", 4), -113);
    f.Close();
  }
  // A header whose block size is 0 reads as 4096; one the pages cannot hold is refused.
  b = good;
  b.resize(8192);
  std::memset(&b[8], 0, 4);
  {
    TQvlBlobFile f(Storage("t.qvlb"));
    ASSERT_EQ(f.Open(false, false), 0);
    EXPECT_EQ(f.BlockSize(), 4096);
  }
  for (int32_t size : {-5, 8, 1000, 70000}) {
    std::memcpy(&b[8], &size, 4);
    TQvlBlobFile f(Storage("t.qvlb"));
    EXPECT_EQ(f.Open(false, false), -2) << size;
  }
  b.clear();
  TQvlBlobFile empty(Storage("t.qvlb"));
  EXPECT_EQ(empty.Open(false, false), -2);
}

// A value of 2000 bytes in blocks 1 to 4 of 512 bytes (504 + 3 x 508 hold 2028). Its first
// block holds a length of at least one byte (an empty value has no chain) and, from version
// 5 on, a link to a block of the file, to the end of the free chain (a freed chain not
// reused yet) or -1; a chain that ends before the length does not hold the value. A read
// that finds otherwise answers the damage (-113), never a value cut short or read twice.
// Where the value ends, the chain may link on into the free chain only: a record may still
// name a chain freed by a flush. Below version 5 nothing ends a chain but the length.
TEST_F(BlobFiles, AChainThatDoesNotHoldItsLengthIsDamage) {
  const std::string v(2000, 'v');
  for (int16_t version : {int16_t(6), int16_t(4)}) {
    {
      auto f = NewBlob(512);
      f->SetVersion(version);
      ASSERT_EQ(f->WriteData(0, v.data(), 2000), 1);
      // A second value of blocks 5 and 6, freed: the free chain is 5 -> 6.
      ASSERT_EQ(f->WriteData(0, v.data(), 600), 5);
      ASSERT_EQ(f->WriteData(5, v.data(), 0), 0);
      EXPECT_EQ(f->Flush(), 0);
      f->Close();
    }
    auto& b = Bytes("t.qvlb");
    const auto good = b;
    auto put = [&](size_t at, int32_t value) { std::memcpy(&b[at], &value, 4); };
    struct Case {
      const char* what;
      std::function<void()> damage;
      int32_t newFormat; // ReadString's answer from version 5 on
      int32_t oldFormat; // and below, where only the length ends a chain
    };
    const Case cases[] = {
        {"sound", [] {}, 0, 0},
        {"first block zeroed", [&] { std::memset(&b[512], 0, 512); }, -113, -113},
        {"first block's link 0", [&] { put(512, 0); }, -113, -113},
        // A chain freed after its record was read: its end links into the free chain.
        {"last block links into the free chain", [&] { put(4 * 512, 5); }, 0, 0},
        {"last block links to the free chain's end", [&] { put(4 * 512, 7); }, 0, 0},
        {"last block links back into its chain", [&] { put(4 * 512, 2); }, -113, 0},
        {"length lowered by a block", [&] { put(516, 2000 - 508); }, -113, 0},
        {"a middle block links back (a circle)", [&] { put(2 * 512, 1); }, -113, -113},
        {"a middle block links to itself", [&] { put(2 * 512, 2); }, -113, -113},
        {"chain ends a block early", [&] { put(3 * 512, -1); }, -113, -113},
        {"length runs past the chain's end", [&] { put(516, 2100); }, -113, -113},
        {"a middle block links past the file", [&] { put(2 * 512, 40); }, -113, -113},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
      b = good;
      c.damage();
      TQvlBlobFile f(Storage("t.qvlb"));
      f.SetVersion(version);
      ASSERT_EQ(f.Open(false, false), 0);
      AnsiString s;
      const int32_t r = f.ReadString(1, s);
      EXPECT_EQ(r, version >= 5 ? c.newFormat : c.oldFormat);
      if (r < 0) {
        EXPECT_TRUE(s.empty());
      }
      if (std::string(c.what) == "sound") {
        EXPECT_EQ(s, v);
      }
      f.Close();
    }
  }
}

// A header that claims far more blocks than the file has: every walk and list stays
// within the file's blocks.
TEST_F(BlobFiles, HeaderClaimingHugeChainsStaysWithinTheFile) {
  {
    auto f = NewMemo();
    ASSERT_EQ(f->WriteString(0, std::string(600, 'm')), 1);
    EXPECT_EQ(f->Flush(), 0);
    f->Close();
  }
  auto& b = Bytes("t.qvlm");
  const int32_t huge = 0x7FFFFFFF, none = -1;
  std::memcpy(&b[0], &none, 4);
  std::memcpy(&b[4], &huge, 4);
  std::memcpy(&b[2 * 256], &huge, 4); // the second block links far away
  TQvlMemoFile f(Storage("t.qvlm"));
  ASSERT_EQ(f.Open(false, false), 0);
  EXPECT_TRUE(f.Damaged());
  std::vector<TBlobBlockListItem> list;
  int32_t count = 0, firstFree = 0;
  EXPECT_EQ(f.CreateBlockList(list, count, firstFree), 1);
  EXPECT_EQ(count, int32_t(b.size() / 256 - 1));
  AnsiString s;
  EXPECT_EQ(f.ReadString(1, s), -112);
  EXPECT_EQ(f.CalcMemoLength(1), -112);
}

TEST_F(BlobFiles, OldFormatChainsEndByTheirContent) {
  auto m = NewMemo(4);
  ASSERT_EQ(m->WriteString(0, std::string(300, 'o')), 1);
  ASSERT_EQ(m->WriteString(1, "p"), 3);
  EXPECT_EQ(m->NextBlock(), 1); // 1 -> 2 -> 4 (the old chain ends at its terminator)
  auto b = NewBlob(64, "old.blb");
  b->SetVersion(3);
  const std::string v(100, 'q');
  ASSERT_EQ(b->WriteData(0, v.data(), 100), 1); // 56 + 60 bytes: two blocks
  ASSERT_EQ(b->WriteData(1, "r", 1), 3);
  EXPECT_EQ(b->NextBlock(), 1);
  AnsiString s;
  EXPECT_EQ(b->ReadString(3, s), 0);
  EXPECT_EQ(s, "r");
}

TEST_F(BlobFiles, EmptyFreesEverythingAndCopyFromMovesAValue) {
  auto f = NewBlob(512);
  ASSERT_EQ(f->WriteString(0, "value"), 1);
  auto g = NewBlob(1024, "u.qvlb");
  EXPECT_EQ(g->CopyFrom(*f, 1), 1);
  AnsiString s;
  EXPECT_EQ(g->ReadString(1, s), 0);
  EXPECT_EQ(s, "value");
  EXPECT_EQ(f->Empty(), 0);
  EXPECT_EQ(f->LastBlock(), 0);
  EXPECT_EQ(f->WriteString(0, "again"), 1);
  std::vector<TBlobBlockListItem> list;
  int32_t count = 0, firstFree = 0;
  EXPECT_EQ(g->CreateBlockList(list, count, firstFree), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].BlobSize, 5);
  EXPECT_EQ(firstFree, 2);
}

// A failed flush loses the unflushed change only: Undo brings back the last flushed
// state, whose values read as they were.
TEST_F(BlobFiles, FailedFlushLeavesTheFlushedValues) {
  TFaultFileSystem faulty(FS);
  auto f = std::make_unique<TQvlBlobFile>(Storage("f.qvlb", &faulty));
  f->SetBlockSize(512);
  ASSERT_EQ(f->NewFile(), 0);
  const std::string v1(700, '1'), v2(900, '2');
  const int32_t b1 = f->WriteData(0, v1.data(), 700);
  ASSERT_EQ(f->Flush(), 0);
  faulty.FailFrom(faulty.Changes());
  const int32_t b2 = f->WriteData(b1, v2.data(), 900);
  ASSERT_GT(b2, 0);
  EXPECT_EQ(f->Flush(), -3);
  faulty.Heal();
  EXPECT_EQ(f->Undo(), 0);
  AnsiString s;
  EXPECT_EQ(f->ReadString(b1, s), 0);
  EXPECT_EQ(s, v1);
  EXPECT_FALSE(f->Damaged());
}

// Kills the writer at spread change numbers while values are replaced and flushed; the
// record pointers of the last completed step (kept beside the file) must read back.
class BlobFileKills : public OsTestDir {};

TEST_F(BlobFileKills, ReplacedValuesSurviveAKillAtAnyChange) {
  const int steps = 12;
  auto valueOf = [](int step) { return std::string(size_t(300 + 97 * step), char('A' + step)); };
  auto writeSlots = [&](const std::vector<int32_t>& slots, const std::vector<int>& ofStep) {
    std::ofstream out(Path("slots"), std::ios::trunc);
    for (size_t i = 0; i < slots.size(); ++i)
      out << slots[i] << ' ' << ofStep[i] << '\n';
  };
  auto workload = [&](ThvFileSystem& fs, const TKillLog* log) {
    TQvlPageManager pm;
    pm.RegisterClient(1, 40960);
    auto storage = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &fs);
    storage->SetName("k.qvlb");
    TQvlBlobFile f(std::move(storage));
    f.SetBlockSize(256);
    if (f.NewFile() != 0 || f.Flush() != 0) return 1;
    std::vector<int32_t> slots(3, 0);
    std::vector<int> ofStep(3, -1);
    writeSlots(slots, ofStep);
    if (log) log->Mark(0);
    for (int step = 1; step <= steps; ++step) {
      const size_t slot = size_t(step % 3);
      const std::string v = valueOf(step);
      const int32_t b = f.WriteData(slots[slot], v.data(), int32_t(v.size()));
      if (b <= 0 || f.Flush() != 0) return 2;
      slots[slot] = b;
      ofStep[slot] = step;
      writeSlots(slots, ofStep);
      if (log) log->Mark(step);
    }
    return 0;
  };
  ThvOSFileSystem os(Dir);
  KillAtSpreadChanges(os, Path("progress"), {"k.qvlb", "slots"}, 15, 100, workload,
                      [&](int64_t done) {
                        if (done < 0) return; // killed while the file was being created
                        TQvlPageManager pm;
                        pm.RegisterClient(1, 40960);
                        auto storage = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &os);
                        storage->SetName("k.qvlb");
                        TQvlBlobFile f(std::move(storage));
                        ASSERT_EQ(f.Open(false, false), 0);
                        std::ifstream in(Path("slots"));
                        int32_t block;
                        int step;
                        while (in >> block >> step) {
                          if (step < 0) continue;
                          AnsiString s;
                          EXPECT_EQ(f.ReadString(block, s), 0);
                          EXPECT_EQ(s, valueOf(step));
                        }
                      });
}

} // namespace
