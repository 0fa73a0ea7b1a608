// The table lock file and the record-move log: the bytes of the file, table locks, edit
// locks and moves between two sessions (in two processes and in one process), dead
// sessions, damaged files, deadlines, and open/close churn while the other side writes.
#include "LockFileTestSupport.h"

#include "KillHarness.h"

#include <algorithm>
#include <filesystem>

namespace {

// Default locking timeout for sessions and peers in milliseconds, so 20 seconds: long enough that
// a test expecting a lock to be granted does not fail on a slow machine. Tests about refusal or
// expiry pass their own short timeout instead.
constexpr int32_t LongWait = 20000;

// Fixture for tests that inspect the lock file while real sessions use it. Sessions run on FS,
// while Raw, Files and PutBytes go straight to the test directory, so the bytes on disk are judged
// independently of the class under test.
class LockFileTest : public OsTestDir {
protected:
  // Returns a session that is already logged in. The id must be set before LogIn, which refuses a
  // session without one. Destroying the returned object ends the session, so the order in which
  // tests reset or drop these pointers decides who is still logged in.
  std::unique_ptr<TQvlLockFile> Session(int64_t id, const std::string& name = "Tab",
                                        int32_t timeout = LongWait) {
    auto lock = std::make_unique<TQvlLockFile>(FS);
    lock->SetSessionId(id);
    lock->SetSessionName("Main" + std::to_string(id));
    lock->SetLockingTimeout(timeout);
    lock->LogIn(Path(name), 6, false);
    return lock;
  }
  // Asks the peer to log in and returns its reply. The number after "ok" is the zero-based slot
  // the peer got: beside one existing session it is "ok 1", alone in a new file "ok 0".
  std::string Login(TPeer& peer, int64_t id, const std::string& name = "Tab",
                    int32_t timeout = LongWait) {
    return peer.Call("login " + std::to_string(id) + " " + std::to_string(timeout) + " " +
                     Path(name));
  }
  // Reads tab.qvll in lower case even though the default table name is "Tab", because the lock
  // file's name is lowered. A test that uses another table name cannot use this helper.
  TRawLockFile Raw() const { return TRawLockFile::Read(Path("tab.qvll")); }
  // Directory iteration has no defined order, so the names are sorted to let tests compare the
  // entire directory content with a fixed list. A leftover file of any name then makes the
  // comparison fail.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The string is built from an iterator range, so zero bytes inside the image are kept rather
  // than ending it.
  void PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    Put(name, std::string(bytes.begin(), bytes.end()));
  }

  ThvOSFileSystem FS;
};

// Builds the 30-byte file header in memory. The counts are taken as given and not derived from
// slots, so a caller can produce a header that contradicts what follows it. Bytes not set here,
// such as the index count at 14 and the waiter counts at 22 and 24, stay zero.
std::vector<uint8_t> Header(int16_t itemCount, int16_t sessions, int16_t reads = 0,
                            int16_t upgrades = 0, int16_t writes = 0, int64_t changes = 0) {
  std::vector<uint8_t> b(30, 0);
  // Copies as many bytes as the argument's type has, so the type of each value passed is part of
  // the file format: int16_t fills two bytes, the int64_t change count fills 6 to 13. A plain int
  // literal would overwrite the neighbouring field.
  auto put = [&](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
  put(0, uint32_t(0x834BCF55));
  put(4, int16_t(7));
  put(6, changes);
  put(16, reads);
  put(18, upgrades);
  put(20, writes);
  put(26, itemCount);
  put(28, sessions);
  return b;
}

// Appends one 56-byte slot without touching the header's counts. The last byte gets the vital sign
// value 255 but nobody locks it, so a login takes the session for dead unless the test locks that
// byte itself.
void AddSlot(std::vector<uint8_t>& b, int64_t id, uint8_t tableLock = 0, int32_t editRecNo = 0,
             uint8_t desired = 0) {
  // Field offsets are relative to the old end of the buffer. For the first slot after a header
  // that is 30, which puts the table lock at 79, the edit record at 81 to 84 and the vital sign at
  // 85.
  const size_t at = b.size();
  b.resize(at + 56, 0);
  std::memcpy(b.data() + at, &id, 8);
  // The name is stored as a length byte followed by the characters without a terminator. The name
  // field ends at offset 48, so it holds at most 40 characters.
  b[at + 8] = 4;
  std::memcpy(b.data() + at + 9, "Gone", 4);
  b[at + 49] = tableLock;
  b[at + 50] = desired;
  std::memcpy(b.data() + at + 51, &editRecNo, 4);
  b[at + 55] = 255;
}

// ---- one session ----

TEST_F(LockFileTest, LoginWritesHeaderAndSlotAndLocksTheVitalSign) {
  // An id with eight different bytes shows the byte order in the file. Session also puts the id in
  // decimal into the name: "Main" plus the 19 digits of 1234605616436508552 gives the length byte
  // 23 expected below.
  auto lock = Session(0x1122334455667788, "Tab");
  const TRawLockFile raw = Raw();
  const std::vector<uint8_t> expected = {0x55, 0xCF, 0x4B, 0x83, 7, 0,       // tag, version
                                         0, 0, 0, 0, 0, 0, 0, 0,             // change count
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // index count, locks,
                                                                             // waiters
                                         1, 0, 1, 0, // one slot, one session
                                         0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // id
                                         23, 'M', 'a', 'i', 'n', '1', '2', '3', '4', '6', '0', '5',
                                         '6', '1', '6', '4', '3', '6', '5', '0', '8', '5', '5',
                                         '2'};
  ASSERT_EQ(raw.Bytes.size(), 86u);
  // The expected bytes cover the file up to the end of the name: 30 for the header, 8 for the id,
  // 1 for the length and 23 characters make 62. The rest, from 62 to 85, is checked separately
  // below.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), raw.Bytes.begin()));
  EXPECT_TRUE(std::all_of(raw.Bytes.begin() + 62, raw.Bytes.begin() + 85, [](uint8_t b) {
    return b == 0;
  })) << "name padding, table lock, desired lock, edit record";
  EXPECT_EQ(raw.Bytes[85], 255) << "vital sign";
  EXPECT_TRUE(ByteLocked(Path("tab.qvll"), 85));
  EXPECT_FALSE(ByteLocked(Path("tab.qvll"), 0)) << "the header lock is not held between calls";
  EXPECT_EQ(Files(), (std::vector<std::string>{"tab.qvll", "tab.qvlv"}));
  EXPECT_EQ(lock->SessionCount(), 1);
  EXPECT_EQ(lock->TableLock(), tltNone);

  lock->LogOut();
  EXPECT_TRUE(Files().empty()) << "the last session deletes both files";
  lock->LogIn(Path("Tab"), 6, false);
  EXPECT_EQ(Raw().Bytes.size(), 86u) << "the next login creates them afresh";
}

// The link flag changes the names at level 2 but not between the level 6 and 7 rows, where both
// settings give the same pair. Each pass logs out before the next, since files left by one case
// would show up in the next directory listing.
TEST_F(LockFileTest, FileNamesFollowLevelAndLinkFlag) {
  struct {
    int16_t Level;
    bool Rel;
    const char* Lock;
    const char* Move;
  } cases[] = {{6, false, "t.qvll", "t.qvlv"},
               {7, true, "t.qvll", "t.qvlv"},
               {2, true, "t.rmv", "t.rnt"},
               {2, false, "t.mov", "t.net"},
               {0, false, "t.mov", "t.net"}}; // in name order
  for (const auto& c : cases) {
    TQvlLockFile lock(FS);
    lock.SetSessionId(1);
    lock.LogIn(Path("T"), c.Level, c.Rel);
    EXPECT_EQ(Files(), (std::vector<std::string>{c.Lock, c.Move})) << c.Level;
    lock.LogOut();
  }
}

TEST_F(LockFileTest, LoginWithoutSessionIdIsRefused) {
  TQvlLockFile lock(FS);
  // The refusal has to come before any file is created, otherwise a login that never happened
  // would leave files that no logout removes.
  EXPECT_EQ(EngineErrorOf([&] { lock.LogIn(Path("Tab"), 6, false); }), 107);
  EXPECT_TRUE(Files().empty());
}

// ---- damaged lock files ----

TEST_F(LockFileTest, ForeignOrDamagedFilesAreRefusedOrRepaired) {
  std::vector<uint8_t> badTag = Header(0, 0);
  // The tag is stored low byte first, so byte 0 holds 0x55 and changing it to 0x54 spoils the tag
  // alone. The other image has a correct tag and differs just in the version, 6 instead of 7, so
  // the two checks are tested apart.
  badTag[0] = 0x54;
  std::vector<uint8_t> badVersion = Header(0, 0);
  badVersion[4] = 6;
  for (const auto& bytes : {badTag, badVersion}) {
    PutBytes("tab.qvll", bytes);
    TQvlLockFile lock(FS);
    lock.SetSessionId(1);
    std::string message;
    EXPECT_EQ(EngineErrorOf([&] { lock.LogIn(Path("tab"), 6, false); }, &message), 185);
    EXPECT_NE(message.find("tab.qvll"), std::string::npos);
    EXPECT_FALSE(lock.LoggedIn());
    EXPECT_EQ(Raw().Bytes, bytes) << "a foreign file is left as it is";
  }

  // A creator killed before it wrote the header left an empty or short file.
  for (size_t size : {0, 12}) {
    PutBytes("tab.qvll", std::vector<uint8_t>(size, 0xEE));
    auto lock = Session(1);
    Raw().ExpectConsistent();
    EXPECT_EQ(Raw().SessionCount, 1);
  }
}

TEST_F(LockFileTest, SlotsAndCountsReadFromTheFileAreCheckedBeforeUse) {
  // Counts beyond reason, an item count beyond the file, dead sessions holding locks and
  // a record, a long name length, and half a slot at the end.
  std::vector<uint8_t> bytes = Header(30000, 5, -3, 9, 1, 41);
  AddSlot(bytes, 77, tltWrite, 4);
  AddSlot(bytes, 78, tltNone, 0, tltWrite);
  // This is the name length byte of the first slot. 200 is far beyond the 40-byte name field, so a
  // reader that trusted it would run into the following slots.
  bytes[30 + 8] = 200;
  // The file is now 30 + 2 * 56 + 20 = 162 bytes, which holds two entire slots. That is why the
  // item count of 30000 must come out as 2 below, with the partial slot ignored.
  bytes.resize(bytes.size() + 20, 0xAB);
  PutBytes("tab.qvll", bytes);

  bool hijacked = false;
  TQvlLockFile lock(FS);
  lock.SetSessionId(5);
  lock.OnHijack = [&] { hijacked = true; };
  lock.LogIn(Path("tab"), 6, false);
  EXPECT_TRUE(hijacked);
  const TRawLockFile raw = Raw();
  raw.ExpectConsistent();
  EXPECT_EQ(raw.ItemCount, 2);
  EXPECT_EQ(raw.Slots[0].Id, 5) << "the first freed slot is taken";
  EXPECT_EQ(raw.Slots[1].Id, 0);
  EXPECT_GT(raw.ChangeCount, 41) << "a dead writer's changes count as a change";
  // The write lock of session 77, and below it record 4, can be taken because the login cleared
  // the dead slots and recounted the header. Had the stale counts survived, this request would be
  // refused.
  EXPECT_TRUE(lock.LockTable(tltNone, tltWrite, true));
  EXPECT_TRUE(lock.LockRecord(4));

  TQvlTableUsage usage;
  lock.GetLockInfo(usage);
  EXPECT_EQ(usage.ItemCount, 2);
  EXPECT_EQ(usage.UserCount, 1);
  EXPECT_EQ(usage.WriteCount, 1);
  ASSERT_EQ(usage.UserInfo.size(), 2u);
  // The usage report shows a held write lock as -1. It lists freed slots too, so UserInfo has two
  // entries while UserCount is 1, and InUse tells them apart.
  EXPECT_EQ(usage.UserInfo[0].Lock, -1);
  EXPECT_EQ(usage.UserInfo[0].EditRecNo, 4);
  EXPECT_TRUE(usage.UserInfo[0].InUse);
  EXPECT_FALSE(usage.UserInfo[1].InUse);
}

TEST_F(LockFileTest, AnImpossibleMixOfLiveLocksIsANetworkError) {
  // The counts agree with the slots here, one reader and one writer in two sessions, so what gets
  // refused is the combination itself and not a miscounted header.
  std::vector<uint8_t> bytes = Header(2, 2, 1, 0, 1);
  AddSlot(bytes, 77, tltWrite);
  AddSlot(bytes, 78, tltRead);
  PutBytes("tab.qvll", bytes);
  // Both sessions are alive: something holds their vital signs.
  const int32_t holder = OsFileOpen(Path("tab.qvll"), fmOpenReadWrite | fmShareDenyNone);
  // With the vital bytes locked (offsets 85 and 141) the login cannot treat the two sessions as
  // dead and clear them, which is how it resolves the damaged file in the previous test. It has to
  // report the conflict instead.
  ASSERT_EQ(OsLockRange(holder, uint64_t(VitalByte(0)), 1), 1);
  ASSERT_EQ(OsLockRange(holder, uint64_t(VitalByte(1)), 1), 1);
  TQvlLockFile lock(FS);
  lock.SetSessionId(5);
  EXPECT_EQ(EngineErrorOf([&] { lock.LogIn(Path("tab"), 6, false); }), 109);
  EXPECT_FALSE(ByteLocked(Path("tab.qvll"), 0)) << "the header lock is given back";
  OsFileClose(holder);
}

// ---- record-move log ----

TEST_F(LockFileTest, MoveLogEntriesAreReadOnceAndCheckedBeforeUse) {
  auto a = Session(1);
  auto b = Session(2);
  a->AddRecordMove(10, 3);
  a->AddRecordMove(7, 2);
  const std::string log = Get("tab.qvlv");
  ASSERT_EQ(log.size(), 16u);
  // An entry is two 32-bit numbers with the target first, the reverse of the argument order of
  // AddRecordMove. The length is passed to the string constructor because the entry contains zero
  // bytes.
  EXPECT_EQ(log.substr(0, 8), std::string("\x03\0\0\0\x0A\0\0\0", 8)) << "ToRecNo, FromRecNo";
  int32_t from = 0, to = 0;
  EXPECT_FALSE(a->ReadRecordMove(from, to)) << "own entries are not read back";
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(10, 3));
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(7, 2));
  EXPECT_FALSE(b->ReadRecordMove(from, to));
  auto late = Session(3);
  EXPECT_FALSE(late->ReadRecordMove(from, to)) << "moves before the login are not read";

  // Half an entry left by a writer that died is not read and is overwritten.
  std::ofstream(Path("tab.qvlv"), std::ios::app | std::ios::binary).write("\x05\0\0", 3);
  EXPECT_FALSE(b->ReadRecordMove(from, to));
  a->AddRecordMove(9, 4);
  EXPECT_EQ(Get("tab.qvlv").size(), 24u);
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(9, 4));

  // A record number below 1 is a damaged log.
  std::ofstream(Path("tab.qvlv"), std::ios::app | std::ios::binary).write("\0\0\0\0\x02\0\0\0", 8);
  EXPECT_EQ(EngineErrorOf([&] { b->ReadRecordMove(from, to); }), 52);
  EXPECT_FALSE(b->ReadRecordMove(from, to)) << "the damaged entry is passed";
}

// A writer alone logs its moves at the end it wrote last; a session that logs in meanwhile
// reads what follows its login, and another writer's entries in between are never
// overwritten. The writer's own edit record moves in memory and reaches the file when its
// write lock ends.
TEST_F(LockFileTest, AWriterAloneLogsItsMovesAndItsEditRecordWithoutLosingAnother) {
  auto a = Session(1);
  ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
  ASSERT_TRUE(a->LockRecord(10));
  a->AddRecordMove(10, 3);
  a->SwitchRecordLock(10, 3);
  a->AddRecordMove(7, 2);
  // The log holds two entries at this point, so b starts reading at byte 16. Of a's three moves it
  // sees just the last one, 9 to 4.
  auto b = Session(2); // logs in while a writes
  a->AddRecordMove(9, 4);
  EXPECT_EQ(a->GetLockedRecord(), 3);
  a->UnlockTable(tltWrite, tltNone);
  EXPECT_EQ(Get("tab.qvll").substr(30 + 51, 4), std::string("\x03\0\0\0", 4))
      << "the moved edit record is written with the release";
  int32_t from = 0, to = 0;
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(9, 4));
  EXPECT_FALSE(b->ReadRecordMove(from, to));

  ASSERT_TRUE(b->LockTable(tltNone, tltWrite, true));
  b->AddRecordMove(8, 5);
  b->UnlockTable(tltWrite, tltNone);
  b.reset(); // a is alone again at its next write lock
  // The log end a knows from its own last write is byte 24, but b has since added an entry up to
  // 32. Being alone again does not make the remembered end valid: writing at 24 would destroy b's
  // move of record 8.
  ASSERT_TRUE(a->LockTable(tltNone, tltWrite, true));
  a->AddRecordMove(6, 1);
  a->UnlockTable(tltWrite, tltNone);
  const std::string log = Get("tab.qvlv");
  ASSERT_EQ(log.size(), 40u) << "five entries, none overwritten";
  EXPECT_EQ(log.substr(24), std::string("\x05\0\0\0\x08\0\0\0\x01\0\0\0\x06\0\0\0", 16));
}

// ---- waits are deadlines ----

TEST_F(LockFileTest, AWaitLastsTheLockingTimeoutOnTheInjectedClock) {
  auto holder = Session(1);
  ASSERT_TRUE(holder->LockTable(tltNone, tltWrite, true));
  for (int32_t timeout : {0, 10, 50}) {
    auto waiter = Session(2, "Tab", timeout);
    uint32_t clock = 1000;
    std::vector<uint32_t> sleeps;
    // Time passes only through the waiter's own sleeps, so the length of the wait is exact and the
    // test takes no real time.
    waiter->TickCount = [&] { return clock; };
    waiter->Sleep = [&](uint32_t ms) {
      sleeps.push_back(ms);
      clock += ms;
    };
    // Returning the highest value allowed makes each pause its longest, 6 ms. A timeout of 0 then
    // gives no sleep, 10 gives two sleeps (12 ms) and 50 gives nine (54 ms), so a wait overshoots
    // by less than one pause.
    waiter->Random = [](int32_t range) { return range - 1; };
    EXPECT_FALSE(waiter->LockTable(tltNone, tltWrite, false));
    EXPECT_GE(clock - 1000, uint32_t(timeout));
    EXPECT_LT(clock - 1000, uint32_t(timeout) + 6);
    EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](uint32_t ms) { return ms == 6; }));
    EXPECT_EQ(waiter->TableLock(), tltNone);
    const TRawLockFile raw = Raw();
    raw.ExpectConsistent();
    // A waiter that gives up has to withdraw its request. A write waiter left in the counts would
    // go on keeping new readers out.
    EXPECT_EQ(raw.LockWaiters, 0);
    EXPECT_EQ(raw.WriteWaiters, 0);
  }
}

// A busy machine may stop a process for longer than the time-out between two steps of a
// login: a login that did not have to wait is never refused for it.
TEST_F(LockFileTest, ALoginThatNeedsNoWaitIsNotRefusedByTheClock) {
  TQvlLockFile first(FS), second(FS); // the first creates the files, the second finds them
  int64_t id = 0;
  for (TQvlLockFile* lock : {&first, &second}) {
    lock->SetSessionId(++id);
    lock->SetLockingTimeout(0);
    uint32_t clock = 0;
    // The lambda keeps its own copy of the clock and moves it on by 1000 ms at every call, so with
    // a timeout of 0 any deadline has passed by the second look at the clock. The login must
    // succeed before it consults the deadline.
    lock->TickCount = [clock]() mutable { return clock += 1000; };
    lock->LogIn(Path("Tab"), 6, false);
    EXPECT_TRUE(lock->LoggedIn()) << id;
  }
  EXPECT_EQ(second.SessionCount(), 2);
}

// ---- two sessions: in two processes and in one process ----

class LockFilePeerTest : public LockFileTest, public ::testing::WithParamInterface<TPeer::TKind> {};

// Runs each peer test twice. With a thread as peer both sessions live in one process, so locks
// must also exclude sessions that share a process and not just separate processes.
INSTANTIATE_TEST_SUITE_P(Sessions, LockFilePeerTest,
                         ::testing::Values(TPeer::Process, TPeer::Thread), PeerKindName);

TEST_P(LockFilePeerTest, EachSessionHasASlotAndALockedVitalSign) {
  auto main = Session(1);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  TRawLockFile raw = Raw();
  raw.ExpectConsistent();
  EXPECT_EQ(raw.Bytes.size(), 30u + 2 * 56);
  EXPECT_EQ(raw.SessionCount, 2);
  EXPECT_EQ(raw.Slots[1].Id, 2);
  EXPECT_EQ(raw.Slots[1].Name, "Peer2");
  EXPECT_TRUE(ByteLocked(Path("tab.qvll"), VitalByte(0)));
  EXPECT_TRUE(ByteLocked(Path("tab.qvll"), VitalByte(1)));

  ASSERT_EQ(peer.Call("logout"), "ok");
  raw = Raw();
  raw.ExpectConsistent();
  EXPECT_EQ(raw.SessionCount, 1);
  EXPECT_EQ(raw.ItemCount, 2) << "a freed slot stays in the file";
  EXPECT_FALSE(ByteLocked(Path("tab.qvll"), VitalByte(1)));
  ASSERT_EQ(Login(peer, 3), "ok 1") << "and is taken by the next login";

  ASSERT_EQ(peer.Call("logout"), "ok");
  main->LogOut();
  EXPECT_TRUE(Files().empty());
}

TEST_P(LockFilePeerTest, TableLocksAreGrantedAndRefusedAcrossSessions) {
  struct {
    TQvlTableLockType PeerHolds;
    TQvlTableLockType From, To;
    bool Granted;
  } cases[] = {
      {tltNone, tltNone, tltWrite, true},       {tltRead, tltNone, tltRead, true},
      {tltRead, tltNone, tltUpgrade, true},     {tltRead, tltNone, tltWrite, false},
      {tltRead, tltRead, tltUpgrade, true},     {tltRead, tltRead, tltWrite, false},
      {tltUpgrade, tltNone, tltRead, true},     {tltUpgrade, tltNone, tltUpgrade, false},
      {tltUpgrade, tltRead, tltUpgrade, false}, {tltUpgrade, tltNone, tltWrite, false},
      {tltWrite, tltNone, tltRead, false},      {tltWrite, tltNone, tltUpgrade, false},
      {tltWrite, tltNone, tltWrite, false},
  };
  auto main = Session(1);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.PeerHolds) << ": " << int(c.From) << "->" << int(c.To));
    if (c.PeerHolds != tltNone) {
      // Peer commands carry the lock types as numbers, from 0 for tltNone to 3 for tltWrite, so
      // "lock 0 3 1" asks for the write lock. The peer locks first, then main takes its starting
      // lock, and the step from From to To is what the case judges.
      ASSERT_EQ(peer.Call("lock 0 " + std::to_string(c.PeerHolds) + " 1"), "ok 1");
    }
    if (c.From != tltNone) {
      ASSERT_TRUE(main->LockTable(tltNone, c.From, true));
    }
    EXPECT_EQ(main->LockTable(c.From, c.To, true), c.Granted);
    Raw().ExpectConsistent();
    // A refused change leaves the session with the lock it had before: a reader denied the write
    // lock is still a reader and has to release that lock itself.
    EXPECT_EQ(main->TableLock(), c.Granted ? c.To : c.From);
    if (main->TableLock() != tltNone) main->UnlockTable(main->TableLock(), tltNone);
    if (c.PeerHolds != tltNone) {
      ASSERT_EQ(peer.Call("unlock " + std::to_string(c.PeerHolds) + " 0"), "ok");
    }
    const TRawLockFile raw = Raw();
    raw.ExpectConsistent();
    EXPECT_EQ(raw.ReadLocks + raw.UpgradeLocks + raw.WriteLocks, 0);
  }
}

TEST_P(LockFilePeerTest, AWaitingWriterKeepsNewReadersOutAndGetsTheLock) {
  auto reader = Session(1);
  auto late = Session(3);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 2");
  ASSERT_TRUE(reader->LockTable(tltNone, tltRead, true));

  // Send and Receive are used apart because this command answers twice, "waiting" once the request
  // is queued and "ok 1" after the grant. Waiting for the first reply ensures the file already
  // shows the waiter when it is read.
  peer.Send("lockw 0 3");
  ASSERT_EQ(peer.Receive(), "waiting");
  TRawLockFile raw = Raw();
  raw.ExpectConsistent();
  EXPECT_EQ(raw.LockWaiters, 1);
  EXPECT_EQ(raw.WriteWaiters, 1);
  EXPECT_EQ(raw.Slots[2].DesiredLock, tltWrite);
  EXPECT_FALSE(late->LockTable(tltNone, tltRead, true)) << "a write waiter keeps readers out";
  EXPECT_TRUE(late->LockTable(tltNone, tltUpgrade, true)) << "but not an upgrade";
  late->UnlockTable(tltUpgrade, tltNone);
  EXPECT_EQ(reader->ReadLockWaiters(), 1);
  // Gives the lock up because someone is waiting for it, and returns true to say so. Without a
  // waiter it returns false, as the last line of this test shows.
  EXPECT_TRUE(reader->UnlockTableIfRequired(tltRead, tltNone));

  EXPECT_EQ(peer.Receive(), "ok 1");
  raw = Raw();
  raw.ExpectConsistent();
  EXPECT_EQ(raw.WriteLocks, 1);
  EXPECT_EQ(raw.LockWaiters, 0);
  EXPECT_FALSE(reader->UnlockTableIfRequired(tltNone, tltNone)) << "nobody waits now";
}

TEST_P(LockFilePeerTest, ReleasedWriteLocksCountAsChangesOfTheOtherSessions) {
  auto main = Session(1);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  // The file's change count is still 0, so this baseline means main has seen everything.
  // CheckUpdate compares against it, and main must adopt the new count below before the peer's
  // change stops being reported.
  main->SetSessionChangeCount(0);
  EXPECT_FALSE(main->CheckUpdate());
  ASSERT_EQ(peer.Call("lock 0 3 1"), "ok 1");
  ASSERT_EQ(peer.Call("indexcount 4"), "ok");
  ASSERT_EQ(peer.Call("unlock 3 0"), "ok");
  EXPECT_TRUE(main->CheckUpdate());
  EXPECT_EQ(main->TableIndexCount(), 4);
  main->SetSessionChangeCount(main->TableChangeCount());
  EXPECT_FALSE(main->CheckUpdate());
  ASSERT_TRUE(main->LockTable(tltNone, tltUpgrade, true));
  ASSERT_TRUE(main->LockTable(tltUpgrade, tltWrite, true));
  main->UnlockTable(tltWrite, tltNone);
  EXPECT_FALSE(main->CheckUpdate()) << "own changes are not foreign";
  EXPECT_EQ(peer.Call("update"), "ok 1");
}

TEST_P(LockFilePeerTest, ExclusiveLockNeedsTheOnlySessionAndKeepsLoginsOut) {
  auto main = Session(1);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  EXPECT_FALSE(main->LockExclusive()) << "another session is logged in";
  // A failed attempt must give back the header lock, or the peer could not log out in the next
  // step.
  EXPECT_FALSE(ByteLocked(Path("tab.qvll"), 0));
  ASSERT_EQ(peer.Call("logout"), "ok");

  ASSERT_TRUE(main->LockExclusive());
  EXPECT_TRUE(ByteLocked(Path("tab.qvll"), 0)) << "the header lock is held";
  EXPECT_TRUE(main->LockTable(tltNone, tltWrite, true)) << "the holder works on";
  main->UnlockTable(tltWrite, tltNone);
  EXPECT_EQ(Login(peer, 2, "Tab", 0), "err 103") << "a login is refused, not kept waiting";
  main->UnlockExclusive();
  EXPECT_FALSE(ByteLocked(Path("tab.qvll"), 0));
  EXPECT_EQ(Login(peer, 2), "ok 1");
}

TEST_P(LockFilePeerTest, RecordEditLocksExcludeAndMoveWithTheirRecord) {
  auto main = Session(1);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  ASSERT_TRUE(main->LockRecord(5));
  EXPECT_EQ(Raw().Slots[0].EditRecNo, 5);
  EXPECT_EQ(peer.Call("rec 5"), "ok 0");
  EXPECT_EQ(peer.Call("rec 6"), "ok 1");
  // A session holds one edit record at a time: main still has 5, so 6 is refused to it. The peer
  // holding 6 has no part in that rule, but it does mean the peer must release 6 further down
  // before it can take 3.
  EXPECT_FALSE(main->LockRecord(6));
  EXPECT_FALSE(main->LockRecord(0)) << "0 stands for no record";

  // The peer deleted a record and moved record 5 into its place.
  ASSERT_EQ(peer.Call("switch 5 3"), "ok");
  EXPECT_EQ(main->GetLockedRecord(), 3);
  EXPECT_EQ(peer.Call("rec 3"), "ok 0");
  main->UnlockRecord(3);
  EXPECT_EQ(Raw().Slots[0].EditRecNo, 0);
  ASSERT_EQ(peer.Call("unrec"), "ok");
  EXPECT_EQ(peer.Call("rec 3"), "ok 1");
  ASSERT_EQ(peer.Call("unrec"), "ok");

  ASSERT_EQ(peer.Call("lock 0 3 1"), "ok 1");
  EXPECT_FALSE(main->LockRecord(8)) << "another session's write lock keeps edits out";
  EXPECT_EQ(peer.Call("rec 8"), "ok 1") << "the writer itself may edit";
}

// A writer that saw no other session keeps its edit record to itself until its write
// lock goes: nobody can take a record lock meanwhile, and the release writes the record.
TEST_P(LockFilePeerTest, ALoneWritersEditRecordReachesTheFileWithTheWriteLocksRelease) {
  auto main = Session(1);
  ASSERT_TRUE(main->LockTable(tltNone, tltWrite, true));
  ASSERT_TRUE(main->LockRecord(5));
  // Taken and released while main is the sole session, so record 5 stays in memory. If a trace of
  // it reached the file, the peer could not lock 5 after the release below.
  main->UnlockRecord(5);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  ASSERT_TRUE(main->LockRecord(7)) << "a session logged in meanwhile holds no edit record";
  EXPECT_EQ(main->GetLockedRecord(), 7);
  EXPECT_EQ(peer.Call("rec 9"), "ok 0") << "the writer keeps every edit out";
  TQvlTableUsage usage;
  main->GetLockInfo(usage);
  ASSERT_EQ(usage.UserInfo.size(), 2u);
  // Main took its write lock before the peer logged in and so still keeps record 7 to itself. The
  // report must use the value in memory for the own slot, as the slot in the file is not up to
  // date until the release.
  EXPECT_EQ(usage.UserInfo[0].EditRecNo, 7) << "the own record as this session holds it";

  main->UnlockTable(tltWrite, tltNone);
  Raw().ExpectConsistent();
  EXPECT_EQ(Raw().Slots[0].EditRecNo, 7) << "the release wrote the record being edited";
  EXPECT_EQ(peer.Call("rec 7"), "ok 0");
  EXPECT_EQ(peer.Call("rec 5"), "ok 1") << "the posted record is free";
  ASSERT_EQ(peer.Call("unrec"), "ok");
  main->UnlockRecord(7);
  EXPECT_EQ(Raw().Slots[0].EditRecNo, 0) << "without the write lock the slot is written at once";
  EXPECT_EQ(peer.Call("rec 7"), "ok 1");

  ASSERT_EQ(peer.Call("unrec"), "ok");
  // This time the peer is logged in when the write lock is taken, so main does not count as alone
  // and record 4 goes to the file at once.
  ASSERT_TRUE(main->LockTable(tltNone, tltWrite, true));
  ASSERT_TRUE(main->LockRecord(4));
  EXPECT_EQ(Raw().Slots[0].EditRecNo, 4) << "a writer that is not alone writes its record";
  main->UnlockRecord(4);
  EXPECT_EQ(Raw().Slots[0].EditRecNo, 0);
}

TEST_P(LockFilePeerTest, ARecordMoveOfOneSessionReachesTheOther) {
  auto main = Session(1);
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2), "ok 1");
  ASSERT_EQ(peer.Call("lock 0 3 1"), "ok 1");
  ASSERT_EQ(peer.Call("move 10 3"), "ok");
  ASSERT_EQ(peer.Call("unlock 3 0"), "ok");
  int32_t from = 0, to = 0;
  ASSERT_TRUE(main->ReadRecordMove(from, to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(10, 3));
  EXPECT_FALSE(main->ReadRecordMove(from, to));
  EXPECT_EQ(peer.Call("readmove"), "ok none");
  main->AddRecordMove(4, 1);
  EXPECT_EQ(peer.Call("readmove"), "ok 4 1");
}

TEST_P(LockFilePeerTest, TableNamesInOtherLetterCaseShareTheLockFile) {
  auto main = Session(1, "Partner");
  TPeer peer(GetParam());
  ASSERT_EQ(Login(peer, 2, "PARTNER"), "ok 1");
  EXPECT_EQ(Files(), (std::vector<std::string>{"partner.qvll", "partner.qvlv"}));
  ASSERT_TRUE(main->LockTable(tltNone, tltWrite, true));
  // The refusal proves that both spellings lead to one lock domain. With two separate files the
  // peer would have been granted the write lock as well.
  EXPECT_EQ(peer.Call("lock 0 3 1"), "ok 0");
  main->UnlockTable(tltWrite, tltNone);
  EXPECT_EQ(peer.Call("lock 0 3 1"), "ok 1");
  EXPECT_EQ(peer.Call("logout"), "ok");
  main->LogOut();
  EXPECT_TRUE(Files().empty());
}

// Both sides log in and out over and over while the other takes the write lock and
// counts under it: a lock file deleted by one while the other was joining it would split
// the two into separate lock domains and lose counts.
TEST_P(LockFilePeerTest, OpenCloseChurnWhileTheOtherWritesLosesNothing) {
  const int rounds = LongTestsWanted() ? 5000 : 300;
  const std::string counter = Path("counter");
  TPeer peer(GetParam());
  // Send returns without waiting for the result, so the peer's rounds overlap with those run here.
  // Using Call instead would run the two sides one after the other and test nothing. A tab
  // separates the table path from the counter path.
  peer.Send("churn " + std::to_string(rounds) + " " + Path("Tab") + "\t" + counter);
  const int refused = ChurnRounds(Path("TAB"), counter, 1, rounds);
  EXPECT_EQ(peer.Receive(), "ok 0");
  EXPECT_EQ(refused, 0);
  // Each side adds one per round under the write lock, so 300 rounds give 600. A smaller total
  // means that two sessions held the write lock at the same time.
  EXPECT_EQ(ReadCounter(counter), 2 * rounds);
  EXPECT_EQ(Files(), std::vector<std::string>{"counter"});
}

// The stress run: four processes, each logging in, writing and logging out 10,000 times.
TEST_F(LockFileTest, FourProcessesChurnWithoutLosingAWrite) {
  if (!LongTestsWanted()) GTEST_SKIP() << "long run (ORMIDAL_LONG_TESTS=1)";
  const int rounds = 10000;
  const std::string counter = Path("counter");
  std::vector<std::unique_ptr<TPeer>> peers;
  // Three peers plus the rounds run in this process make the four writers, each with its own
  // spelling of the same table name. The counter must therefore end at 40,000.
  for (const char* name : {"Tab", "TAB", "tab"}) {
    peers.push_back(std::make_unique<TPeer>(TPeer::Process));
    peers.back()->Send("churn " + std::to_string(rounds) + " " + Path(name) + "\t" + counter);
  }
  EXPECT_EQ(ChurnRounds(Path("tAB"), counter, 1, rounds), 0);
  for (auto& peer : peers)
    EXPECT_EQ(peer->Receive(), "ok 0");
  EXPECT_EQ(ReadCounter(counter), 4 * rounds);
  EXPECT_EQ(Files(), std::vector<std::string>{"counter"});
}

// ---- dead sessions ----

using LockFileDeadSessionTest = LockFileTest;

TEST_F(LockFileDeadSessionTest, AKilledWritersSlotIsClearedAndItsLockTakenOver) {
  auto main = Session(1, "Tab", 0);
  int hijacks = 0;
  // Called once per operation that finds dead sessions, not once per session: two are killed
  // below, yet the count is 1.
  main->OnHijack = [&] {
    ++hijacks;
    // The callback may use the lock file: the operation that found the dead is over.
    EXPECT_EQ(main->TableLock(), tltWrite);
    EXPECT_TRUE(main->LockRecord(4));
  };
  {
    TPeer peer(TPeer::Process);
    ASSERT_EQ(Login(peer, 2), "ok 1");
    ASSERT_EQ(peer.Call("lock 0 3 1"), "ok 1");
    ASSERT_EQ(peer.Call("rec 4"), "ok 1");
    // A second victim dies while waiting, so the takeover has to clear a desired lock as well as a
    // held one. Both need to be processes, because a killed process gives up its byte locks
    // without running any logout.
    TPeer waiter(TPeer::Process);
    ASSERT_EQ(Login(waiter, 3), "ok 2");
    waiter.Send("lockw 0 3");
    ASSERT_EQ(waiter.Receive(), "waiting");
    peer.Kill();
    waiter.Kill();
  }
  TRawLockFile raw = Raw();
  EXPECT_EQ(raw.WriteLocks, 1);
  EXPECT_EQ(raw.WriteWaiters, 1);
  const int64_t changes = raw.ChangeCount;

  // Main's timeout is 0, so one call must do it all: meet the dead writer's lock, find its vital
  // sign unlocked, clear both slots and grant the lock.
  EXPECT_TRUE(main->LockTable(tltNone, tltWrite, false));
  EXPECT_EQ(hijacks, 1);
  raw = Raw();
  raw.ExpectConsistent();
  EXPECT_EQ(raw.SessionCount, 1);
  EXPECT_EQ(raw.Slots[1].Id, 0);
  EXPECT_EQ(raw.Slots[2].Id, 0);
  EXPECT_GT(raw.ChangeCount, changes);
  EXPECT_EQ(main->GetLockedRecord(), 4);
  // The killed writer may have changed the table before it died, so clearing it raises the change
  // count and main is told to reread.
  EXPECT_TRUE(main->CheckUpdate());
  main->LogOut();
  EXPECT_TRUE(Files().empty());
}

TEST_F(LockFileDeadSessionTest, TheLastSessionDyingLeavesFilesTheNextLoginTakesOver) {
  {
    TPeer peer(TPeer::Process);
    ASSERT_EQ(Login(peer, 2), "ok 0");
    ASSERT_EQ(peer.Call("lock 0 2 1"), "ok 1");
    peer.Kill();
  }
  bool hijacked = false;
  TQvlLockFile lock(FS);
  lock.SetSessionId(1);
  lock.OnHijack = [&] { hijacked = true; };
  lock.LogIn(Path("tab"), 6, false);
  EXPECT_TRUE(hijacked);
  // Exclusivity needs a single session, so this succeeds only if the dead one no longer counts.
  // The logout after it must likewise see itself as the last and delete the files.
  EXPECT_TRUE(lock.LockExclusive());
  lock.UnlockExclusive();
  lock.LogOut();
  EXPECT_TRUE(Files().empty());
}

} // namespace
