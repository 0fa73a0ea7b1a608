// Lock-file tests: a second session that runs commands in a child process or on a thread
// of this process (two sessions of one process), driven through pipes, and a reader of the
// raw lock file that checks its header against its slots.
#pragma once

#include "ExecChild.h"
#include "OsFile.h"
#include "OsTime.h"
#include "QvlCommon.h"
#include "QvlLocks.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// ---- the raw file ----

struct TRawSlot {
  int64_t Id = 0;
  std::string Name;
  int TableLock = 0;
  int DesiredLock = 0;
  int32_t EditRecNo = 0;
  int VitalSign = 0;
};

struct TRawLockFile {
  std::vector<uint8_t> Bytes;
  uint32_t Tag = 0;
  int16_t Version = 0;
  int64_t ChangeCount = 0;
  int16_t IndexCount = 0, ReadLocks = 0, UpgradeLocks = 0, WriteLocks = 0, LockWaiters = 0,
          WriteWaiters = 0, ItemCount = 0, SessionCount = 0;
  std::vector<TRawSlot> Slots; // the whole slots of the file

  template <class T> T At(size_t pos) const {
    T v{};
    std::memcpy(&v, Bytes.data() + pos, sizeof v);
    return v;
  }

  static TRawLockFile Read(const std::string& path) {
    TRawLockFile f;
    std::ifstream in(path, std::ios::binary);
    f.Bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (f.Bytes.size() < 30) return f;
    f.Tag = f.At<uint32_t>(0);
    f.Version = f.At<int16_t>(4);
    f.ChangeCount = f.At<int64_t>(6);
    f.IndexCount = f.At<int16_t>(14);
    f.ReadLocks = f.At<int16_t>(16);
    f.UpgradeLocks = f.At<int16_t>(18);
    f.WriteLocks = f.At<int16_t>(20);
    f.LockWaiters = f.At<int16_t>(22);
    f.WriteWaiters = f.At<int16_t>(24);
    f.ItemCount = f.At<int16_t>(26);
    f.SessionCount = f.At<int16_t>(28);
    for (size_t p = 30; p + 56 <= f.Bytes.size(); p += 56) {
      TRawSlot s;
      s.Id = f.At<int64_t>(p);
      s.Name.assign(reinterpret_cast<const char*>(f.Bytes.data() + p + 9),
                    std::min<size_t>(f.Bytes[p + 8], 40));
      s.TableLock = f.Bytes[p + 49];
      s.DesiredLock = f.Bytes[p + 50];
      s.EditRecNo = f.At<int32_t>(p + 51);
      s.VitalSign = f.Bytes[p + 55];
      f.Slots.push_back(s);
    }
    return f;
  }

  // The header summarises the used slots exactly, and the file holds whole slots only.
  void ExpectConsistent() const {
    ASSERT_GE(Bytes.size(), 30u);
    EXPECT_EQ(Tag, 0x834BCF55u);
    EXPECT_EQ(Version, 7);
    EXPECT_EQ(Bytes.size(), 30u + 56u * size_t(ItemCount));
    int sessions = 0, waiters = 0, writeWaiters = 0, reads = 0, upgrades = 0, writes = 0;
    for (const TRawSlot& s : Slots) {
      if (s.Id == 0) continue;
      ++sessions;
      waiters += s.DesiredLock != 0;
      writeWaiters += s.DesiredLock == 3;
      reads += s.TableLock == 1;
      upgrades += s.TableLock == 2;
      writes += s.TableLock == 3;
    }
    EXPECT_EQ(SessionCount, sessions);
    EXPECT_EQ(LockWaiters, waiters);
    EXPECT_EQ(WriteWaiters, writeWaiters);
    EXPECT_EQ(ReadLocks, reads);
    EXPECT_EQ(UpgradeLocks, upgrades);
    EXPECT_EQ(WriteLocks, writes);
  }
};

// Whether some handle holds a lock on byte pos of the file (probed from a handle of our
// own, which holds none).
inline bool ByteLocked(const std::string& path, int64_t pos) {
  const int32_t h = OsFileOpen(path, fmOpenReadWrite | fmShareDenyNone);
  if (h < 0) return false;
  const bool locked = OsRangeLockedByOther(h, uint64_t(pos), 1) == 1;
  OsFileClose(h);
  return locked;
}

inline int64_t VitalByte(int32_t slot) {
  return 30 + 56 * int64_t(slot) + 55;
}

// The code of the engine error that action raises, 0 when it raises none.
inline int EngineErrorOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const EQvlEngine& e) {
    if (message) *message = e.what();
    return e.Code();
  }
  return 0;
}

// ---- a second session ----

// Reads newline-ended lines from a descriptor.
class TLineReader {
public:
  explicit TLineReader(int fd) : FFd(fd) {}
  bool Next(std::string& line) {
    for (;;) {
      const size_t nl = FBuffer.find('\n');
      if (nl != std::string::npos) {
        line = FBuffer.substr(0, nl);
        FBuffer.erase(0, nl + 1);
        return true;
      }
      char chunk[256];
      const ssize_t n = ::read(FFd, chunk, sizeof chunk);
      if (n <= 0) return false;
      FBuffer.append(chunk, size_t(n));
    }
  }

private:
  int FFd;
  std::string FBuffer;
};

inline void WriteLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
}

// Adds one to the number in a plain file (read, then write back): done by many sessions
// under the table's write lock, it counts exactly only when that lock excludes.
inline void IncrementCounter(const std::string& path) {
  int64_t value = 0;
  {
    std::ifstream in(path);
    in >> value;
  }
  std::ofstream(path, std::ios::trunc) << value + 1;
}

inline int64_t ReadCounter(const std::string& path) {
  int64_t value = 0;
  std::ifstream in(path);
  in >> value;
  return value;
}

// Logs in, takes the write lock, counts, gives it back and logs out, n times. Used by the
// churn tests on both sides. Returns the number of rounds that could not take the lock.
inline int ChurnRounds(const std::string& base, const std::string& counter, int64_t id, int n) {
  ThvOSFileSystem fs;
  int refused = 0;
  for (int i = 0; i < n; ++i) {
    TQvlLockFile lock(fs);
    lock.SetSessionId(id);
    lock.SetSessionName("Churn");
    lock.LogIn(base, 6, false);
    if (lock.LockTable(tltNone, tltWrite, false)) {
      IncrementCounter(counter);
      lock.UnlockTable(tltWrite, tltNone);
    } else {
      ++refused;
    }
    lock.LogOut();
  }
  return refused;
}

// Executes one command line on a session; the answer is "ok ..." or "err <code>". Paths
// come last and may hold spaces: a lone path is the rest of the line, two are parted by a
// tab.
//   login <id> <timeout> <base>   logout      lock <from> <to> <immediate>
//   lockw <from> <to>             (waiting; "waiting" is answered first when it sleeps)
//   unlock <from> <to>            excl        unexcl       rec <n>      unrec
//   switch <from> <to>            move <from> <to>         readmove     update
//   indexcount <n>                churn <n> <base>\t<counter>
inline std::string RunPeerCommand(TQvlLockFile& lock, const std::string& line, int resultFd) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  auto lockType = [&]() {
    int v = 0;
    in >> v;
    return TQvlTableLockType(v);
  };
  auto rest = [&]() {
    std::string text;
    in >> std::ws;
    std::getline(in, text);
    return text;
  };
  try {
    if (verb == "login") {
      int64_t id = 0;
      int32_t timeout = 0;
      in >> id >> timeout;
      const std::string base = rest();
      lock.SetSessionId(id);
      lock.SetSessionName("Peer" + std::to_string(id));
      lock.SetLockingTimeout(timeout);
      lock.LogIn(base, 6, false);
      return "ok " + std::to_string(lock.SessionSlot());
    }
    if (verb == "logout") return lock.LogOut(), "ok";
    if (verb == "lock" || verb == "lockw") {
      const TQvlTableLockType from = lockType(), to = lockType();
      int immediate = 0;
      if (verb == "lock") in >> immediate;
      bool signalled = verb == "lock";
      lock.Sleep = [&](uint32_t ms) {
        if (!signalled) WriteLine(resultFd, "waiting");
        signalled = true;
        OsSleep(ms);
      };
      const bool granted = lock.LockTable(from, to, immediate != 0);
      lock.Sleep = nullptr;
      return granted ? "ok 1" : "ok 0";
    }
    if (verb == "unlock") {
      const TQvlTableLockType from = lockType(), to = lockType();
      return lock.UnlockTable(from, to), "ok";
    }
    if (verb == "excl") return lock.LockExclusive() ? "ok 1" : "ok 0";
    if (verb == "unexcl") return lock.UnlockExclusive(), "ok";
    if (verb == "rec") {
      int32_t n = 0;
      in >> n;
      return lock.LockRecord(n) ? "ok 1" : "ok 0";
    }
    if (verb == "unrec") return lock.UnlockRecord(0), "ok";
    if (verb == "switch" || verb == "move") {
      int32_t a = 0, b = 0;
      in >> a >> b;
      if (verb == "switch")
        lock.SwitchRecordLock(a, b);
      else
        lock.AddRecordMove(a, b);
      return "ok";
    }
    if (verb == "readmove") {
      int32_t from = 0, to = 0;
      if (!lock.ReadRecordMove(from, to)) return "ok none";
      return "ok " + std::to_string(from) + " " + std::to_string(to);
    }
    if (verb == "update") return lock.CheckUpdate() ? "ok 1" : "ok 0";
    if (verb == "indexcount") {
      int16_t n = 0;
      in >> n;
      return lock.WriteIndexCount(n), "ok";
    }
    if (verb == "churn") {
      int n = 0;
      in >> n;
      const std::string paths = rest();
      const size_t tab = paths.find('\t');
      const std::string base = paths.substr(0, tab);
      const std::string counter = tab == std::string::npos ? "" : paths.substr(tab + 1);
      return "ok " + std::to_string(ChurnRounds(base, counter, 900 + ::getpid() % 50, n));
    }
    return "err unknown";
  } catch (const EQvlEngine& e) {
    return "err " + std::to_string(e.Code());
  } catch (const std::exception& e) {
    return std::string("err ") + e.what();
  }
}

// A session in a child process or on a thread of this process, answering commands. The
// process is this test program started afresh (StartTestProgram), which serves before any
// test runs (PeerEnvironment).
class TPeer {
public:
  enum TKind { Process, Thread };
  static constexpr const char* Variable = "ORMIDAL_LOCK_PEER";

  explicit TPeer(TKind kind) : FKind(kind) {
    if (::pipe2(FCommands, O_CLOEXEC) != 0 || ::pipe2(FResults, O_CLOEXEC) != 0)
      ADD_FAILURE() << "pipe";
    if (kind == Process) {
      FPid = StartTestProgram(Variable,
                              std::to_string(FCommands[0]) + " " + std::to_string(FResults[1]),
                              {FCommands[0], FResults[1]});
      ::close(FCommands[0]);
      ::close(FResults[1]);
      FCommands[0] = FResults[1] = -1;
    } else {
      FThread = std::thread([this] { Serve(FCommands[0], FResults[1]); });
    }
    FReader = TLineReader(FResults[0]);
  }
  ~TPeer() {
    if (FPid > 0 || FThread.joinable()) WriteLine(FCommands[1], "quit");
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
    if (FThread.joinable()) FThread.join();
    for (int fd : {FCommands[0], FCommands[1], FResults[0], FResults[1]})
      if (fd >= 0) ::close(fd);
  }
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  void Send(const std::string& command) { WriteLine(FCommands[1], command); }
  std::string Receive() {
    std::string line;
    if (!FReader.Next(line)) return "eof";
    return line;
  }
  std::string Call(const std::string& command) {
    Send(command);
    return Receive();
  }
  // A killed process leaves its slot and its locks' bytes behind (process peers only).
  void Kill() {
    ASSERT_EQ(FKind, Process);
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

  // The peer process's side: "<command fd> <result fd>" from Variable.
  static void Serve(const std::string& value) {
    std::istringstream in(value);
    int commandFd = -1, resultFd = -1;
    in >> commandFd >> resultFd;
    Serve(commandFd, resultFd);
  }

private:
  static void Serve(int commandFd, int resultFd) {
    ThvOSFileSystem fs;
    TQvlLockFile lock(fs);
    TLineReader reader(commandFd);
    std::string line;
    while (reader.Next(line) && line != "quit")
      WriteLine(resultFd, RunPeerCommand(lock, line, resultFd));
  }

  TKind FKind;
  int FCommands[2] = {-1, -1};
  int FResults[2] = {-1, -1};
  pid_t FPid = -1;
  std::thread FThread;
  TLineReader FReader{-1};
};

// In a peer's process the test program serves its parent before any test runs, and ends.
inline ::testing::Environment* const PeerEnvironment =
    ServeBeforeTests(TPeer::Variable, [](const std::string& value) { TPeer::Serve(value); });

inline std::string PeerKindName(const ::testing::TestParamInfo<TPeer::TKind>& info) {
  return info.param == TPeer::Process ? "TwoProcesses" : "OneProcess";
}
