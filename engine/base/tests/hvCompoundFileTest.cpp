#include "hvCompoundFile.h"
#include "AnsiCodePage.h"
#include "CompoundTestSupport.h"
#include "ExecChild.h"
#include "FaultFileSystem.h"
#include "QvlPageMan.h"
#include "TestDir.h"
#include "hvCompoundFileParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits (briefly polling) until cond holds; the lock thread works every 50 ms.
template <class F> bool Eventually(F cond) {
  for (int i = 0; i < 400; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

class CompoundFileTest : public CompoundFileTestBase {};

TEST_F(CompoundFileTest, NewContainerIsByteExact) {
  std::vector<uint8_t> expected(8301, 0);
  const uint8_t header[] = {0x81, 0x75, 0xE4, 0x39, 1, 0, 0, 0, 0x00, 0x20, 0, 0, 2, 0,
                            0,    0,    109,  0,    0, 0, 0, 0, 0,    0x80, 0, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), expected.begin());
  std::fill(expected.begin() + 1024, expected.begin() + 1032, 0xFF); // successors of 0 and 1
  std::fill(expected.begin() + 8297, expected.end(), 0xFF);          // root entry: first tile -1
  EXPECT_EQ(FileBytes(FName), expected);

  auto cf = OpenContainer();
  EXPECT_EQ(cf->PageCount(), 2);
  EXPECT_EQ(cf->FreePagesCount(), 0);
  EXPECT_LT(cf->GetFreeListPage(), 0);
  EXPECT_EQ(cf->GetPageSize(), 8192);
  ThvFindFileRec rec;
  EXPECT_EQ(cf->FindFirstFile("\\*.*", 0, rec), 2);
  EXPECT_EQ(cf->FindFirstFile("\\", faDirectory, rec), 0);
  EXPECT_EQ(rec.Attr, faDirectory);
  EXPECT_EQ(rec.Size, 109);
  EXPECT_TRUE(ThvCompoundFileIntf::IsCompoundFile(FName));
  cf->Close();
  EXPECT_EQ(Check(), 0);
}

// The stored directory entries (name, attributes, size, two dates, first tile), a file's
// tile, the header fields that follow them and the change counter that tells other
// processes about a write.
TEST_F(CompoundFileTest, EntriesTilesAndCounterAreByteExact) {
  const double before = NowDateTime();
  {
    auto cf = OpenContainer();
    PutFile(*cf, "\\Partner.dat", Pattern(100, 4));
    ASSERT_TRUE(cf->CreateDir("\\Sub"));
    cf->Close();
  }
  auto bytes = FileBytes(FName);
  ASSERT_GE(bytes.size(), 3u * 8192);
  EXPECT_EQ(IntAt(bytes, 12), 3);       // tile count
  EXPECT_EQ(IntAt(bytes, 16), 2 * 109); // root directory size
  EXPECT_EQ(IntAt(bytes, 20), hvNoTile);
  const int32_t counter = IntAt(bytes, 24);
  EXPECT_GT(counter, 0);
  EXPECT_EQ(IntAt(bytes, 1024 + 4 * 2), -1); // the file's only tile ends its chain
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2 * 8192, bytes.begin() + 2 * 8192 + 100),
            Pattern(100, 4));

  struct {
    const char* name;
    uint8_t attr;
    int64_t size;
    int32_t firstTile;
  } entries[] = {{"Partner.dat", 0, 100, 2}, {"Sub", 1, 0, -1}};
  for (size_t i = 0; i < 2; ++i) {
    const uint8_t* e = bytes.data() + 8192 + i * 109;
    std::vector<uint8_t> name(80, 0);
    std::copy_n(entries[i].name, std::strlen(entries[i].name), name.begin());
    EXPECT_EQ(std::vector<uint8_t>(e, e + 80), name) << i;
    EXPECT_EQ(e[80], entries[i].attr) << i;
    EXPECT_EQ(static_cast<int64_t>(LoadLE<uint64_t>(e + 81)), entries[i].size) << i;
    const double created = std::bit_cast<double>(LoadLE<uint64_t>(e + 89));
    const double modified = std::bit_cast<double>(LoadLE<uint64_t>(e + 97));
    EXPECT_GE(created, before - 1.0 / 86400) << i; // days since 1899-12-30
    EXPECT_LE(modified, NowDateTime() + 1.0 / 86400) << i;
    EXPECT_LE(created, modified) << i;
    EXPECT_EQ(IntAt(bytes, 8192 + i * 109 + 105), entries[i].firstTile) << i;
  }

  // A freed entry: empty name, attributes 0, size 0, first tile -2147483648; the freed
  // tile was the last one and leaves the file.
  {
    auto cf = OpenContainer();
    ASSERT_TRUE(cf->DeleteFile("\\Partner.dat"));
    cf->Close();
  }
  bytes = FileBytes(FName);
  EXPECT_EQ(bytes.size(), 2u * 8192);
  EXPECT_EQ(IntAt(bytes, 12), 2);
  EXPECT_EQ(IntAt(bytes, 20), hvNoTile);
  EXPECT_GT(static_cast<uint32_t>(IntAt(bytes, 24)), static_cast<uint32_t>(counter));
  const uint8_t* freed = bytes.data() + 8192;
  EXPECT_EQ(std::vector<uint8_t>(freed, freed + 89), std::vector<uint8_t>(89, 0));
  EXPECT_EQ(IntAt(bytes, 8192 + 105), hvNoTile);
  EXPECT_EQ(IntAt(bytes, 16), 2 * 109); // the slot stays
}

TEST_F(CompoundFileTest, FilesKeepTheirBytesAcrossTilesAndReopening) {
  const auto data = Pattern(20000, 3);
  {
    auto cf = OpenContainer();
    ASSERT_TRUE(cf->CreateDir("\\Data"));
    int32_t h = cf->CreateFile("\\Data\\Partner.dat");
    ASSERT_GE(h, 32);
    // Written in uneven pieces that cross tile boundaries.
    for (int32_t pos = 0; pos < 20000; pos += 3001) {
      int32_t n = std::min(3001, 20000 - pos);
      ASSERT_EQ(cf->FileWrite(h, pos, data.data() + pos, n), n);
    }
    EXPECT_EQ(cf->GetFileSize(h), 20000);
    uint8_t byte = 0;
    EXPECT_EQ(cf->FileRead(h, 20000, &byte, 1), 0);  // at the end
    EXPECT_EQ(cf->FileWrite(h, 20001, &byte, 1), 0); // beyond the end
    EXPECT_TRUE(cf->EndOfFile(h, 20000));
    EXPECT_FALSE(cf->EndOfFile(h, 19999));
    std::vector<uint8_t> part(5000);
    ASSERT_EQ(cf->FileRead(h, 7000, part.data(), 5000), 5000);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin() + 7000));
    EXPECT_EQ(cf->FileRead(h, 19000, part.data(), 5000), 1000); // short at the end
    cf->CloseFile(h);
    EXPECT_EQ(cf->FileRead(h, 0, part.data(), 1), -1);
    EXPECT_EQ(cf->GetLastError(), 6);
    EXPECT_EQ(cf->GetLastError(), 0);
    cf->Close();
  }
  auto cf = OpenContainer();
  EXPECT_EQ(GetFile(*cf, "\\data\\PARTNER.DAT"), data);
  EXPECT_TRUE(cf->FileExists("\\Data\\Partner.dat"));
  EXPECT_FALSE(cf->FileExists("\\Data"));
  EXPECT_TRUE(cf->DirectoryExists("\\Data"));
  EXPECT_TRUE(cf->DirectoryExists("\\Data\\"));
  cf->Close();
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFileTest, ChainsGrowShrinkAndGiveTrailingTilesBack) {
  auto cf = OpenContainer();
  PutFile(*cf, "\\A", Pattern(3 * 8192, 1));
  PutFile(*cf, "\\B", Pattern(100, 2));
  EXPECT_EQ(cf->GetFirstPageNo("\\A"), 2);
  EXPECT_EQ(cf->GetSuccessorPage(2), 3);
  EXPECT_EQ(cf->GetSuccessorPage(3), 4);
  EXPECT_EQ(cf->GetSuccessorPage(4), -1);
  EXPECT_EQ(cf->GetFirstPageNo("\\B"), 5);
  EXPECT_EQ(cf->PageCount(), 6);

  int32_t h = cf->OpenFile("\\A", 0);
  cf->SetFileSize(h, 8000); // keeps one tile; 3 and 4 go to the free list
  EXPECT_EQ(cf->GetFileSize(h), 8000);
  EXPECT_EQ(cf->GetSuccessorPage(2), -1);
  EXPECT_EQ(cf->GetFreeListPage(), 3);
  EXPECT_EQ(cf->GetSuccessorPage(3), 4);
  EXPECT_EQ(cf->GetSuccessorPage(4), hvNoTile); // the empty list's head ends the free list
  EXPECT_EQ(cf->FreePagesCount(), 2);
  // Lengthening appends zeros, not the bytes the file had before.
  cf->SetFileSize(h, 9000);
  std::vector<uint8_t> tail(1000);
  ASSERT_EQ(cf->FileRead(h, 8000, tail.data(), 1000), 1000);
  EXPECT_EQ(tail, std::vector<uint8_t>(1000, 0));
  EXPECT_EQ(cf->GetFirstPageNo("\\A"), 2);
  cf->CloseFile(h);
  EXPECT_EQ(cf->GetSuccessorPage(2), 3); // the second tile came from the free list
  EXPECT_EQ(cf->GetSuccessorPage(3), -1);
  EXPECT_EQ(cf->GetFreeListPage(), 4);
  EXPECT_EQ(cf->GetSuccessorPage(4), hvNoTile);
  EXPECT_EQ(cf->FreePagesCount(), 1);

  // B's tile is the last one: deleting B gives every free tile at the end back.
  ASSERT_TRUE(cf->DeleteFile("\\B"));
  EXPECT_EQ(cf->PageCount(), 4);
  EXPECT_EQ(cf->FreePagesCount(), 0);
  EXPECT_EQ(cf->GetFreeListPage(), hvNoTile);
  cf->Close();
  EXPECT_EQ(std::filesystem::file_size(FName), 4u * 8192);
  EXPECT_EQ(Check(), 0);
  cf = OpenContainer();
  auto a = GetFile(*cf, "\\A");
  auto expected = Pattern(3 * 8192, 1);
  expected.resize(8000);
  expected.resize(9000, 0);
  EXPECT_EQ(a, expected);
}

TEST_F(CompoundFileTest, AllocationTableGrowsIntoItsOwnChain) {
  // Tiles 0 to 1791 have their successors in tile 0; the next data tile first makes the
  // allocation table take tile 1792.
  const auto data = Pattern(1791 * 8192, 5);
  {
    auto cf = OpenContainer();
    PutFile(*cf, "\\Big", data);
    EXPECT_EQ(cf->GetSuccessorPage(0), 1792);
    EXPECT_EQ(cf->GetSuccessorPage(1792), -1);
    EXPECT_EQ(cf->GetSuccessorPage(1791), 1793);
    EXPECT_EQ(cf->PageCount(), 1794);
  }
  EXPECT_EQ(Check(), 0);
  auto cf = OpenContainer();
  EXPECT_EQ(GetFile(*cf, "\\Big"), data);
  ASSERT_TRUE(cf->DeleteFile("\\Big"));
  EXPECT_EQ(cf->PageCount(), 1793); // the table's own tile stays
  EXPECT_EQ(cf->FreePagesCount(), 1790);
  cf->Close();
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFileTest, DirectoryOperationsReportOperatingSystemCodes) {
  auto cf = OpenContainer();
  ASSERT_TRUE(cf->CreateDir("\\D"));
  PutFile(*cf, "\\D\\f", Pattern(10, 0));
  PutFile(*cf, "\\g", Pattern(10, 0));
  int32_t open = cf->OpenFile("\\D\\f", 0);
  struct {
    const char* what;
    std::function<bool()> op;
    int32_t error;
  } cases[] = {
      {"directory exists", [&] { return cf->CreateDir("\\D"); }, 183},
      {"file of that name", [&] { return cf->CreateDir("\\g"); }, 183},
      {"missing parent", [&] { return cf->CreateFile("\\X\\y") >= 0; }, 3},
      {"directory not empty", [&] { return cf->RemoveDir("\\D"); }, 2},
      {"remove missing", [&] { return cf->RemoveDir("\\Nope"); }, 2},
      {"open missing", [&] { return cf->OpenFile("\\D\\nope", 0) >= 0; }, 2},
      {"open a directory", [&] { return cf->OpenFile("\\D", 0) >= 0; }, 2},
      {"rename across directories", [&] { return cf->RenameFile("\\D\\f", "\\f"); }, 1},
      {"rename missing", [&] { return cf->RenameFile("\\h", "\\i"); }, 2},
      {"rename onto existing", [&] { return cf->RenameFile("\\g", "\\d"); }, 183},
      {"delete open file", [&] { return cf->DeleteFile("\\D\\f"); }, 32},
      {"create over open file", [&] { return cf->CreateFile("\\D\\F") >= 0; }, 32},
      {"delete missing", [&] { return cf->DeleteFile("\\nope"); }, 2},
      {"name too long", [&] { return cf->CreateFile("\\" + std::string(80, 'n')) >= 0; }, 206},
      {"no byte for the character", [&] { return cf->CreateFile("\\\xE6\x97\xA5") >= 0; }, 123},
      {"wildcard in a name", [&] { return cf->CreateFile("\\a*b") >= 0; }, 123},
      {"dot dot", [&] { return cf->CreateFile("\\..") >= 0; }, 123},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(c.op()) << c.what;
    EXPECT_EQ(cf->GetLastError(), c.error) << c.what;
  }
  cf->CloseFile(open);
  EXPECT_THROW(cf->CreateFile("C:\\x"), EInOutError);

  // Names compare ignoring case, accented letters of the code page included, and the
  // longest name fits.
  const std::string name = "\\\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91"; // Árvíztűrő
  PutFile(*cf, name, Pattern(5, 9));
  EXPECT_EQ(GetFile(*cf, "\\\xC3\xA1RV\xC3\x8DZT\xC5\xB0R\xC5\x90"), Pattern(5, 9));
  PutFile(*cf, "\\" + std::string(79, 'n'), Pattern(1, 0));
  ASSERT_TRUE(cf->RenameFile("\\g", "\\G2"));
  ThvFindFileRec rec;
  std::vector<std::string> names;
  for (int32_t r = cf->FindFirstFile("\\*", 0, rec); r == 0; r = cf->FindNextFile(rec))
    names.push_back(rec.Name);
  cf->FindFileClose(rec);
  EXPECT_EQ(names, (std::vector<std::string>{"D", "G2", name.substr(1), std::string(79, 'n')}));
  EXPECT_EQ(cf->FindFirstFile("\\*.dat", 0, rec), 2);
  EXPECT_EQ(cf->FindFirstFile("\\Nope\\*", 0, rec), 3);

  // A freed entry keeps its slot, and the next new entry takes it.
  ASSERT_TRUE(cf->DeleteFile("\\D\\f"));
  ASSERT_TRUE(cf->RemoveDir("\\D"));
  ASSERT_TRUE(cf->CreateDir("\\E"));
  ASSERT_EQ(cf->FindFirstFile("\\E", faDirectory, rec), 0);
  EXPECT_EQ(rec.DirIndex, 0u);
  ASSERT_EQ(cf->FindFirstFile("\\", faDirectory, rec), 0);
  EXPECT_EQ(rec.Size, 4 * 109);
  cf->Close();
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFileTest, ReadOnlyAndClosedContainersRaise) {
  ThvCompoundFileIntf closed(FName);
  EXPECT_THROW(closed.CreateFile("\\x"), EInOutError);
  auto cf = std::make_unique<ThvCompoundFileIntf>(FName);
  cf->SetReadOnly(true);
  cf->Open();
  EXPECT_THROW(cf->CreateFile("\\x"), EInOutError);
  EXPECT_THROW(cf->SetSharedAccess(false), EInOutError);
  EXPECT_THROW(cf->EndRead(), EhvCompoundFileError);
  EXPECT_THROW(cf->PerformCheck(nullptr), EhvCompoundFileError);
  // A name without directory lies in the root, whether the container is open or not.
  EXPECT_EQ(closed.ExpandFileName("x"), "\\x");
  for (const char* name : {"x", "\\x", "/x", ""})
    EXPECT_EQ(closed.ExpandFileName(name), cf->ExpandFileName(name)) << name;
}

TEST_F(CompoundFileTest, ClientsOfOneProcessShareOneImplementation) {
  auto a = OpenContainer();
  auto b = OpenContainer();
  EXPECT_EQ(a->Impl(), b->Impl());
  ASSERT_TRUE(a->BeginWrite());
  EXPECT_FALSE(b->BeginRead());
  EXPECT_FALSE(b->BeginWrite());
  PutFile(*a, "\\x", Pattern(100, 1));
  a->EndWrite();
  ASSERT_TRUE(b->BeginRead());
  EXPECT_EQ(GetFile(*b, "\\x"), Pattern(100, 1));
  EXPECT_FALSE(a->BeginWrite());
  b->EndRead();
  EXPECT_THROW(b->EndRead(), EhvCompoundFileError);

  // A client closing while another holds the write lock keeps its changes.
  int32_t h = b->CreateFile("\\y");
  ASSERT_EQ(b->FileWrite(h, 0, "changed", 7), 7);
  ASSERT_TRUE(a->BeginWrite());
  b->Close();
  a->EndWrite();
  a->Close();
  auto c = OpenContainer();
  auto y = GetFile(*c, "\\y");
  EXPECT_EQ(std::string(y.begin(), y.end()), "changed");
}

TEST_F(CompoundFileTest, TwoHandlesInOneProcessExcludeEachOtherAndSeeChanges) {
  auto a = OpenContainer(false);
  auto b = OpenContainer(false);
  ASSERT_NE(a->Impl(), b->Impl());
  PutFile(*a, "\\x", Pattern(100, 1));
  EXPECT_EQ(GetFile(*b, "\\x"), Pattern(100, 1)); // b waits for a's write lock to go

  ASSERT_TRUE(a->BeginWrite());
  std::atomic<bool> released = false;
  std::atomic<bool> readBeforeRelease = false;
  std::vector<uint8_t> seen;
  std::thread reader([&] {
    ASSERT_TRUE(b->BeginRead());
    readBeforeRelease = !released;
    seen = GetFile(*b, "\\x");
    b->EndRead();
  });
  int32_t h = a->OpenFile("\\x", 0);
  ASSERT_EQ(a->FileWrite(h, 0, "new", 3), 3);
  a->CloseFile(h);
  released = true;
  a->EndWrite();
  reader.join();
  EXPECT_FALSE(readBeforeRelease);
  auto expected = Pattern(100, 1);
  std::copy_n("new", 3, expected.begin());
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(Eventually([&] {
    return a->Impl()->PhysicalLockType() == ThvPhysicalLockType::pltNone &&
           b->Impl()->PhysicalLockType() == ThvPhysicalLockType::pltNone;
  }));
}

TEST_F(CompoundFileTest, TwoProcessesSeeEachOthersFiles) {
  if (const auto side = TExecChild::Side()) {
    // The other process, on the first one's container.
    ThvCompoundFileIntf child(side->Text);
    child.SetSharedAccess(false);
    child.Open();
    ASSERT_EQ(GetFile(child, "\\parent.dat"), Pattern(9000, 1));
    PutFile(child, "\\child.dat", Pattern(20000, 2));
    int32_t h = child.OpenFile("\\parent.dat", 0);
    child.FileWrite(h, 8192, "child", 5);
    child.CloseFile(h);
    child.Close();
    return;
  }
  auto cf = OpenContainer();
  PutFile(*cf, "\\parent.dat", Pattern(9000, 1));
  EXPECT_EQ(GetFile(*cf, "\\parent.dat"), Pattern(9000, 1)); // cached here
  TExecChild child(FName);
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(GetFile(*cf, "\\child.dat"), Pattern(20000, 2));
  auto expected = Pattern(9000, 1);
  std::copy_n("child", 5, expected.begin() + 8192);
  EXPECT_EQ(GetFile(*cf, "\\parent.dat"), expected);
  cf->Close();
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFileTest, DamagedHeadersFailToOpen) {
  struct {
    int64_t pos;
    int32_t value;
    const char* message;
  } cases[] = {
      {0, 0x12345678, "is not a valid Halvorn Compound file."},
      {4, 2, "Do not support Halvorn Compound file version 2"},
      {12, 0x7FFFFFFF, "is not a valid Halvorn Compound file."},
      {12, 1, "is not a valid Halvorn Compound file."},
      {16, -5, "is not a valid Halvorn Compound file."},
      {20, 1, "is not a valid Halvorn Compound file."},
  };
  for (auto& c : cases) {
    ThvCompoundFileImpl::NewFile(FName);
    PokeInt(FName, c.pos, c.value);
    ThvCompoundFileIntf cf(FName);
    try {
      cf.Open();
      ADD_FAILURE() << c.message;
    } catch (const EhvCompoundFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(cf.IsOpen());
    EXPECT_THROW(cf.PerformCheck(nullptr), EhvCompoundFileError);
  }
  std::ofstream(FName, std::ios::binary) << "not a container";
  EXPECT_FALSE(ThvCompoundFileIntf::IsCompoundFile(FName));
  EXPECT_TRUE(ThvCompoundFileIntf::IsCompoundFile(FDir + "/missing.qvld"));
}

TEST_F(CompoundFileTest, BrokenChainsRaiseInsteadOfLooping) {
  {
    auto cf = OpenContainer();
    PutFile(*cf, "\\A", Pattern(3 * 8192, 1)); // tiles 2, 3, 4
  }
  PokeInt(FName, 1024 + 4 * 4, 2); // A's end points back to its head
  auto cf = OpenContainer();
  int32_t h = cf->OpenFile("\\A", 0);
  ASSERT_GE(h, 32);
  std::vector<uint8_t> buf(8192);
  EXPECT_EQ(cf->FileRead(h, 0, buf.data(), 8192), 8192);
  // Cutting the file walks its whole chain.
  EXPECT_THROW(cf->SetFileSize(h, 100), EhvCompoundFileError);
  cf->CloseFile(h);
  cf->Close();
  std::vector<std::string> messages;
  EXPECT_GE(Check(&messages), 1);
  EXPECT_FALSE(messages.empty());
}

// Sizes read from directory entries are checked against the tile chain before anything is
// allocated for them (a fuzzed entry claimed 7e18 bytes; 2e9 took 8 s and 1.9 GB).
TEST_F(CompoundFileTest, AbsurdEntrySizesFailBeforeAnyAllocation) {
  {
    auto cf = OpenContainer();
    ASSERT_TRUE(cf->CreateDir("\\Sub"));       // root entry 0; its first entry gives it tile 2
    PutFile(*cf, "\\Sub\\x", Pattern(100, 1)); // tile 3
    PutFile(*cf, "\\y", Pattern(100, 2));      // root entry 1, tile 4
  }
  const auto clean = FileBytes(FName);
  const int64_t subEntry = 8192, yEntry = 8192 + 109;
  const struct {
    const char* what;
    int64_t entry;
    int64_t size;
  } cases[] = {
      {"directory of 7e18 bytes", subEntry, 7000000000000000000},
      {"directory of 2e9 bytes", subEntry, 2000000000},
      {"directory longer than its one tile", subEntry, 3 * 8192},
      {"file of 7e18 bytes", yEntry, 7000000000000000000},
  };
  for (const auto& c : cases) {
    PutFileBytes(FName, clean);
    PokeInt64(FName, c.entry + 81, c.size);
    auto cf = OpenContainer();
    try {
      if (c.entry == subEntry) {
        ThvFindFileRec rec;
        cf->FindFirstFile("\\Sub\\*", 0, rec);
      } else {
        int32_t h = cf->OpenFile("\\y", 0);
        cf->GetFileSize(h);
      }
      ADD_FAILURE() << c.what;
    } catch (const EhvCompoundFileError& e) {
      EXPECT_NE(std::string(e.what()).find("larger than its tile chain"), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// A write failure (a full disk) must not keep the write lock until the container closes:
// the failed release gives it back, the container stays as it was before the bracket's
// changes, and the process keeps them for its next flush.
TEST_F(CompoundFileTest, FailedFlushGivesTheWriteLockBack) {
  {
    auto cf = OpenContainer();
    PutFile(*cf, "\\x", Pattern(100, 1));
  }
  TCompoundLogCapture log;
  ThvOSFileSystem os;
  TFaultFileSystem fault(os);
  auto a = std::make_unique<ThvCompoundFileIntf>(FName);
  a->SetSharedAccess(false);
  a->SetHostFileSystem(&fault);
  a->Open();
  int32_t h = a->OpenFile("\\x", 0);
  ASSERT_TRUE(a->BeginWrite());
  ASSERT_EQ(a->FileWrite(h, 0, "new", 3), 3);
  fault.FailFrom(fault.Changes());
  a->EndWrite();
  while (!a->Impl()->TryReleaseLocks())
    std::this_thread::yield(); // the lock thread may be doing the same step
  EXPECT_EQ(a->Impl()->PhysicalLockType(), ThvPhysicalLockType::pltNone);
  EXPECT_TRUE(log.Contains("1 Fatal compound file error"));
  EXPECT_GT(fault.Failures(), 0);

  auto b = OpenContainer(false); // a lock domain of its own, as another process
  ASSERT_TRUE(b->BeginRead());
  EXPECT_EQ(GetFile(*b, "\\x"), Pattern(100, 1));
  b->EndRead();
  b->Close();

  auto expected = Pattern(100, 1);
  std::copy_n("new", 3, expected.begin());
  EXPECT_EQ(GetFile(*a, "\\x"), expected);
  fault.Heal();
  a->Flush();
  a->CloseFile(h);
  a->Close();
  EXPECT_EQ(Check(), 0);
  auto c = OpenContainer();
  EXPECT_EQ(GetFile(*c, "\\x"), expected);
}

// Letter case does not tell files apart, so the expanded name, which the page manager
// matches storages by, is the stored spelling: two spellings gave two caches of one file,
// and flushing one cut the other's pages.
TEST_F(CompoundFileTest, ExpandedNamesTakeTheStoredSpelling) {
  auto cf = OpenContainer();
  ASSERT_TRUE(cf->CreateDir("\\Data"));
  PutFile(*cf, "\\Data\\idx.ind", Pattern(81920, 1));
  const struct {
    const char* given;
    const char* expanded;
  } cases[] = {
      {"\\DATA\\IDX.IND", "\\Data\\idx.ind"},
      {"data\\Idx.Ind", "\\Data\\idx.ind"},
      {"\\data\\New.ind", "\\Data\\New.ind"}, // a missing name stays as given
      {"\\nodir\\IDX.IND", "\\nodir\\IDX.IND"},
      {"\\Data\\..\\IDX.IND", "\\Data\\..\\IDX.IND"},
      {"\\DATA\\", "\\Data\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cf->ExpandFileName(c.given), c.expanded) << c.given;

  TQvlPageManager pageManager;
  TQvlStorageHdl a = pageManager.OpenStorage(cf.get(), "\\Data\\idx.ind", nullptr, false, false);
  TQvlStorageHdl b = pageManager.OpenStorage(cf.get(), "\\DATA\\IDX.IND", nullptr, false, false);
  EXPECT_EQ(a, b);
  pageManager.CloseStorage(0, b);
  pageManager.CloseStorage(0, a);
  EXPECT_EQ(GetFile(*cf, "\\data\\idx.ind"), Pattern(81920, 1));
}

// A file closed with changes no flush has written yet keeps them (its entry is stored by
// the flush): deleting or re-creating it before that flush works from those changes, never
// from the older entry, whose chain may already be free again.
TEST_F(CompoundFileTest, ClosedFilesKeepTheirUnwrittenChangesUntilTheFlush) {
  auto cf = OpenContainer();
  PutFile(*cf, "\\a", Pattern(3 * 8192, 1));
  PutFile(*cf, "\\b", Pattern(8192, 2));
  PutFile(*cf, "\\c", Pattern(100, 3));
  ASSERT_TRUE(cf->BeginWrite()); // nothing is flushed before EndWrite
  for (const char* name : {"\\a", "\\b"}) {
    int32_t h = cf->OpenFile(name, 0);
    cf->SetFileSize(h, 0);
    ASSERT_EQ(cf->FileWrite(h, 0, "new", 3), 3);
    cf->CloseFile(h);
  }
  ASSERT_TRUE(cf->DeleteFile("\\a"));
  PutFile(*cf, "\\b", Pattern(9000, 4));
  int32_t h = cf->OpenFile("\\c", 0);
  cf->SetFileSize(h, 0);
  cf->CloseFile(h);
  EXPECT_EQ(GetFile(*cf, "\\c"), std::vector<uint8_t>());
  cf->EndWrite();
  cf->Close();
  std::vector<std::string> messages;
  EXPECT_EQ(Check(&messages), 0) << (messages.empty() ? "" : messages[0]);
  cf = OpenContainer();
  TContainerFiles files;
  ReadContainerFiles(*cf, "", files);
  EXPECT_EQ(files, (TContainerFiles{{"\\b", Pattern(9000, 4)}, {"\\c", {}}}));
}

TEST_F(CompoundFileTest, CheckReportsInjectedDefects) {
  {
    auto cf = OpenContainer();
    PutFile(*cf, "\\A", Pattern(2 * 8192, 1)); // entry 0, tiles 2 and 3
    PutFile(*cf, "\\B", Pattern(100, 2));      // entry 1, tile 4
  }
  const int64_t entryA = 8192, entryB = 8192 + 109;
  const auto clean = FileBytes(FName);
  struct {
    const char* what;
    std::function<void()> inject;
    std::vector<std::string> messages;
  } cases[] = {
      {"clean", [] {}, {}},
      {"chain without entry",
       [&] {
         PokeInt(FName, entryA + 105, -1);
         PokeInt64(FName, entryA + 81, 0);
       },
       {"<UnassignedFile1>: Tile chain starting at tile no 2 has no corresponding directory "
        "entry."}},
      {"shared tile",
       [&] { PokeInt(FName, 1024 + 4 * 4, 3); },
       {"\\B: File shares tile 3 with file \\A."}},
      {"size differs",
       [&] { PokeInt64(FName, entryA + 81, 100000); },
       {"\\A: File size is different for directory (100000) and FAT (16384)."}},
      {"same start tile",
       [&] { PokeInt(FName, entryB + 105, 2); },
       {": Two directory entries use the same start page.",
        "<UnassignedFile1>: Tile chain starting at tile no 4 has no corresponding directory "
        "entry."}},
      {"starts within a file",
       [&] {
         PokeInt(FName, 1024 + 4 * 3, 4); // A: 2, 3, 4; B's tile is now inside A
         PokeInt64(FName, entryA + 81, 3 * 8192);
       },
       {"\\B: File starts within file \\A."}},
  };
  for (auto& c : cases) {
    {
      std::ofstream out(FName, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(clean.data()), clean.size());
    }
    c.inject();
    std::vector<std::string> messages;
    EXPECT_EQ(Check(&messages), static_cast<int32_t>(c.messages.size())) << c.what;
    EXPECT_EQ(messages, c.messages) << c.what;
  }
}

} // namespace

namespace {

TEST_F(CompoundFileTest, CompressKeepsEveryFileAndShrinks) {
  std::map<std::string, std::vector<uint8_t>> files = {
      {"\\a", Pattern(3 * 8192 + 5, 1)},
      {"\\Data\\b", Pattern(100, 2)},
      {"\\Data\\Sub\\c", Pattern(2 * 8192, 3)},
      {"\\empty", {}},
  };
  auto cf = OpenContainer();
  ASSERT_TRUE(cf->CreateDir("\\Data"));
  ASSERT_TRUE(cf->CreateDir("\\Data\\Sub"));
  PutFile(*cf, "\\gone", Pattern(10 * 8192, 4));
  for (auto& [name, data] : files)
    PutFile(*cf, name, data);
  ASSERT_TRUE(cf->DeleteFile("\\gone")); // ten free tiles in the middle
  int32_t h = cf->OpenFile("\\a", 0);
  EXPECT_THROW(cf->Compress(), EhvCompoundFileError);
  cf->CloseFile(h);
  cf->Close();
  auto before = std::filesystem::file_size(FName);

  cf = OpenContainer();
  cf->Compress();
  EXPECT_TRUE(cf->IsOpen());
  for (auto& [name, data] : files)
    EXPECT_EQ(GetFile(*cf, name), data) << name;
  EXPECT_EQ(cf->FreePagesCount(), 0);
  cf->Close();
  EXPECT_LT(std::filesystem::file_size(FName), before);
  EXPECT_EQ(std::filesystem::file_size(FDir + "/db.bak.qvld"), before);
  EXPECT_FALSE(std::filesystem::exists(FDir + "/db.tmp.qvld"));
  EXPECT_EQ(Check(), 0);
}

TEST_F(CompoundFileTest, ExportWritesFilesOutUnchanged) {
  auto cf = OpenContainer();
  ASSERT_TRUE(cf->CreateDir("\\Data"));
  PutFile(*cf, "\\Data\\one.dat", Pattern(9000, 1));
  PutFile(*cf, "\\Data\\two.idx", Pattern(8192, 2));
  PutFile(*cf, "\\top", Pattern(3, 3));
  std::string out = FDir + "/out";
  std::filesystem::create_directory(out);
  cf->ExportFiles("\\Data\\*", out, false);
  EXPECT_EQ(FileBytes(out + "/one.dat"), Pattern(9000, 1));
  EXPECT_EQ(FileBytes(out + "/two.idx"), Pattern(8192, 2));
  EXPECT_FALSE(std::filesystem::exists(out + "/top"));
  cf->ExportFile("top", out + "/top.bin");
  EXPECT_EQ(FileBytes(out + "/top.bin"), Pattern(3, 3));
  EXPECT_THROW(cf->ExportFile("\\missing", out + "/x"), EInOutError);
  EXPECT_THROW(cf->ExportFiles("\\Nope\\*", out, false), EInOutError);
}

} // namespace

TEST(CompoundFileDates, ModificationTimesPackAsDosFileDates) {
  const struct {
    double DateTime;
    uint32_t FileDate;
  } cases[] = {
      {45366 + (13 * 3600 + 45 * 60 + 31) / 86400.0, 1483697583u}, // 2024-03-15 13:45:31
      {29221.0, 2162688u},                                         // 1980-01-01 00:00
      {75971 + 86399 / 86400.0, 4288659325u},                      // 2107-12-31 23:59:59
      {29220.5, 0u},                                               // before 1980
      {75972.0, 0u},                                               // after 2107
      {-1.0, 0u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTimeToFileDate(c.DateTime), c.FileDate) << c.DateTime;
}

TEST(CompoundFileNames, EveryCharacterNeedsOneByteOfItsOwn) {
  std::string name;
  ASSERT_TRUE(EntryNameFromText("Árvíztűrő", name));
  EXPECT_EQ(name, "\xC1rv\xEDzt\xFBr\xF5");
  EXPECT_EQ(EntryNameToText(name), "Árvíztűrő");
  EXPECT_FALSE(EntryNameFromText("õ", name)); // not in 1250
  // A multi-byte code page: single-byte characters only, as names compare byte by byte.
  const uint16_t saved = GetAnsiCodePage();
  ASSERT_TRUE(SetAnsiCodePage(932));
  EXPECT_TRUE(EntryNameFromText("\xEF\xBD\xB1"
                                "a",
                                name)); // half-width katakana A
  EXPECT_EQ(name, "\xB1"
                  "a");
  EXPECT_FALSE(EntryNameFromText("\xE6\x97\xA5", name)); // a double-byte character
  SetAnsiCodePage(saved);
}
