// Crash safety of the container: writers killed at every kind of change (torn writes too),
// a recovery killed in turn, two writers killed at random moments, and writes that fail
// from some call on. After each, the container opens, checks clean, and holds exactly the
// files of the last completed flush or of the one in progress.
#include "CompoundTestSupport.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "hvCompoundFileParts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Random creates, writes, cuts, lengthenings, deletes and renames of a few files below
// root, a few per step, each step under one write bracket and ended by a flush. Every
// choice follows from the seed, the step and the files so far, so the files after each
// step are known without a container.
class TContainerWorkload {
public:
  TContainerWorkload(std::string root, uint32_t seed) : FRoot(std::move(root)), FSeed(seed) {}

  const std::string& Root() const { return FRoot; }

  void CreateDirs(ThvCompoundFileIntf& cf) const {
    if (!FRoot.empty()) Require(cf.CreateDir(FRoot), "create " + FRoot);
    Require(cf.CreateDir(FRoot + "\\Sub"), "create Sub");
  }

  // The files after 0, 1, ... steps.
  std::vector<TContainerFiles> Models(int steps) const {
    std::vector<TContainerFiles> models(1);
    for (int step = 0; step < steps; ++step) {
      models.push_back(models.back());
      Step(step, models.back(), nullptr);
    }
    return models;
  }

  void Step(int step, TContainerFiles& files, ThvCompoundFileIntf* cf) const {
    std::mt19937 rng(FSeed * 7919u + static_cast<uint32_t>(step));
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::vector<std::string> names = {FRoot + "\\a", FRoot + "\\b", FRoot + "\\c.dat",
                                            FRoot + "\\Sub\\d", FRoot + "\\Sub\\e"};
    if (cf)
      while (!cf->BeginWrite()) {
        // another writer holds the container: ask again
      }
    try {
      for (size_t ops = 1 + pick(4); ops > 0; --ops) {
        const std::string name = names[pick(names.size())];
        auto it = files.find(name);
        const bool exists = it != files.end();
        const size_t kind = pick(10);
        if (!exists || kind < 4) {
          const size_t size = exists ? it->second.size() : 0;
          const size_t pos = pick(size + 1);
          const auto data =
              Pattern(1 + pick(kind == 0 ? 30000 : 3000), static_cast<uint8_t>(rng()));
          auto& content = files[name];
          content.resize(std::max(size, pos + data.size()));
          std::copy(data.begin(), data.end(), content.begin() + pos);
          if (cf) {
            int32_t h = exists ? cf->OpenFile(name, 0) : cf->CreateFile(name);
            Require(h >= 0, "open " + name);
            Require(cf->FileWrite(h, pos, data.data(), static_cast<int32_t>(data.size())) ==
                        static_cast<int32_t>(data.size()),
                    "write " + name);
            cf->CloseFile(h);
          }
        } else if (kind < 6) {
          const size_t size = pick(it->second.size() + 20000);
          it->second.resize(size, 0);
          if (cf) {
            int32_t h = cf->OpenFile(name, 0);
            Require(h >= 0, "open " + name);
            cf->SetFileSize(h, static_cast<int64_t>(size));
            cf->CloseFile(h);
          }
        } else if (kind < 7) {
          it->second.clear();
          if (cf) {
            int32_t h = cf->CreateFile(name);
            Require(h >= 0, "create " + name);
            cf->CloseFile(h);
          }
        } else if (kind < 9) {
          files.erase(it);
          if (cf) Require(cf->DeleteFile(name), "delete " + name);
        } else {
          // A free name of the same directory.
          const std::string dir = name.substr(0, name.rfind('\\'));
          std::string target;
          for (const std::string& other : names)
            if (other.substr(0, other.rfind('\\')) == dir && !files.count(other)) target = other;
          if (target.empty()) continue;
          files[target] = std::move(it->second);
          files.erase(name);
          if (cf) Require(cf->RenameFile(name, target), "rename " + name);
        }
      }
    } catch (...) {
      if (cf) cf->EndWrite();
      throw;
    }
    if (cf) {
      cf->EndWrite();
      cf->Flush();
    }
  }

private:
  std::string FRoot;
  uint32_t FSeed;
};

class CompoundCrashTest : public CompoundFileTestBase {
protected:
  std::string Journal() const { return FName + hvCompoundJournalSuffix; }

  // A new container with the directories of the workloads.
  void Reset(const std::vector<const TContainerWorkload*>& works) {
    ThvCompoundFileImpl::NewFile(FName);
    auto cf = OpenContainer();
    for (const TContainerWorkload* work : works)
      work->CreateDirs(*cf);
    cf->Close();
  }

  std::unique_ptr<ThvCompoundFileIntf> OpenOn(ThvFileSystem& host, bool durable) {
    auto cf = std::make_unique<ThvCompoundFileIntf>(FName);
    cf->SetSharedAccess(false);
    cf->SetHostFileSystem(&host);
    cf->SetDurableFlush(durable);
    cf->Open();
    return cf;
  }

  // The changing calls of the whole workload.
  int64_t CountChanges(const TContainerWorkload& work, int steps, bool durable) {
    Reset({&work});
    ThvOSFileSystem os;
    TFaultFileSystem fault(os);
    auto cf = OpenOn(fault, durable);
    TContainerFiles files;
    for (int step = 0; step < steps; ++step)
      work.Step(step, files, cf.get());
    cf->Close();
    return fault.Changes();
  }

  // Runs the workload in a child that its file system kills at change number at; its
  // progress goes to log. An exception's text goes to a file, for the failure message.
  TKillOutcome RunKilled(const TContainerWorkload& work, int steps, bool durable, int64_t at,
                         int32_t torn, const TKillLog& log) {
    log.Reset();
    return RunUntilKilled([&] {
      try {
        ThvOSFileSystem os;
        TFaultFileSystem fault(os);
        fault.KillAt(at, torn);
        auto cf = OpenOn(fault, durable);
        TContainerFiles files;
        for (int step = 0; step < steps; ++step) {
          work.Step(step, files, cf.get());
          log.Mark(step + 1);
        }
        cf->Close();
        return 0;
      } catch (const std::exception& e) {
        PutFileBytes(FDir + "/child-error",
                     std::vector<uint8_t>(e.what(), e.what() + std::strlen(e.what())));
        return 97;
      }
    });
  }

  std::string ChildError() {
    auto bytes = FileBytes(FDir + "/child-error");
    return std::string(bytes.begin(), bytes.end());
  }

  // The files below root after a reopen with a healthy file system.
  TContainerFiles Reopened(const std::string& root) {
    auto cf = OpenContainer(false);
    TContainerFiles files;
    ReadContainerFiles(*cf, root, files);
    cf->Close();
    return files;
  }

  // The container opens, holds the files after `done` or `done + 1` steps below the
  // workload's root, leaves no journal and checks clean.
  void ExpectFlushedState(const TContainerWorkload& work,
                          const std::vector<TContainerFiles>& models, int64_t done,
                          const std::string& context) {
    const size_t k = done < 0 ? 0 : static_cast<size_t>(done);
    ASSERT_LT(k, models.size()) << context;
    TContainerFiles files;
    try {
      files = Reopened(work.Root());
    } catch (const std::exception& e) {
      ADD_FAILURE() << context << ": " << e.what();
      return;
    }
    const bool last = files == models[k];
    const bool next = k + 1 < models.size() && files == models[k + 1];
    EXPECT_TRUE(last || next) << context << ": neither the files after " << k << " steps nor after "
                              << k + 1;
    EXPECT_FALSE(std::filesystem::exists(Journal())) << context;
    std::vector<std::string> defects;
    EXPECT_EQ(Check(&defects), 0) << context << ": " << (defects.empty() ? "" : defects[0]);
  }
};

// Kills spread over every changing call of the workload (journal writes, writes in place,
// cuts, the journal's removal, flushes to the device), some of them tearing the write.
// Some recoveries are killed in turn before the check recovers for good.
TEST_F(CompoundCrashTest, AKilledWriterLeavesTheLastFlushOrTheOneInProgress) {
  const bool longRun = LongTestsWanted();
  const int steps = longRun ? 24 : 12;
  const int kills = longRun ? 240 : 16;
  // Four workloads, each with and without durability: its files after every step and the
  // number of its changing calls.
  std::vector<TContainerWorkload> works;
  std::vector<std::vector<TContainerFiles>> models;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    works.emplace_back("", seed);
    models.push_back(works.back().Models(steps));
  }
  std::map<std::pair<size_t, bool>, int64_t> totals;
  const int32_t tornBytes[] = {0, 100, 4096, 8191};
  const TKillLog log(FDir + "/progress");
  for (int i = 0; i < kills; ++i) {
    const size_t w = static_cast<size_t>(i) % works.size();
    const TContainerWorkload& work = works[w];
    const bool durable = i % 8 >= 4;
    auto [total, fresh] = totals.try_emplace({w, durable}, 0);
    if (fresh) total->second = CountChanges(work, steps, durable);
    const int64_t at = total->second * i / kills + i % 3;
    const int32_t torn = tornBytes[(i / 2) % 4];
    const std::string context = "kill " + std::to_string(i) + " at change " + std::to_string(at) +
                                " of " + std::to_string(total->second) +
                                (durable ? " (durable)" : "");
    Reset({&work});
    const TKillOutcome out = RunKilled(work, steps, durable, at, torn, log);
    ASSERT_TRUE(out.Killed || out.ExitCode == 0) << context << ": " << ChildError();
    if (i % 3 == 0 && std::filesystem::exists(Journal())) {
      // The first recovery dies too, part-way through the replay.
      const TKillOutcome again = RunUntilKilled([&] {
        ThvOSFileSystem os;
        TFaultFileSystem fault(os);
        fault.KillAt(i % 4, torn);
        OpenOn(fault, durable)->Close();
        return 0;
      });
      EXPECT_TRUE(again.Killed || again.ExitCode == 0) << context;
    }
    ExpectFlushedState(work, models[w], out.Killed ? log.Last() : steps, context);
  }
}

// Two processes write below their own directories of one container; both are killed at a
// random moment. Each one's files are its last completed flush or the one in progress.
TEST_F(CompoundCrashTest, TwoWritersKilledAtRandomMoments) {
  if (!LongTestsWanted()) GTEST_SKIP() << "long run (ORMIDAL_LONG_TESTS=1)";
  const int steps = 400;
  const TContainerWorkload works[2] = {{"\\A", 11}, {"\\B", 12}};
  const std::vector<TContainerFiles> models[2] = {works[0].Models(steps), works[1].Models(steps)};
  const TKillLog logs[2] = {TKillLog(FDir + "/progressA"), TKillLog(FDir + "/progressB")};
  std::mt19937 rng(2024);
  int64_t progress[2] = {0, 0};
  for (int round = 0; round < 60; ++round) {
    Reset({&works[0], &works[1]});
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
      logs[w].Reset();
      pids[w] = killharness_detail::Spawn([&, w] {
        auto cf = OpenContainer(false);
        TContainerFiles files;
        std::mt19937 pause(static_cast<uint32_t>(round * 2 + w));
        for (int step = 0; step < steps; ++step) {
          works[w].Step(step, files, cf.get());
          logs[w].Mark(step + 1);
          // Gives the write lock back now and then, so that the other writer gets a turn.
          while (!cf->Impl()->TryReleaseLocks()) {
          }
          std::this_thread::sleep_for(std::chrono::microseconds(pause() % 2000));
        }
        cf->Close();
        return 0;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 400));
    for (pid_t pid : pids)
      ::kill(pid, SIGKILL);
    for (pid_t pid : pids)
      killharness_detail::Reap(pid);
    for (int w = 0; w < 2; ++w) {
      ExpectFlushedState(works[w], models[w], logs[w].Last(),
                         "round " + std::to_string(round) + " writer " + std::to_string(w));
      progress[w] += std::max<int64_t>(0, logs[w].Last());
    }
  }
  // Both writers got their turns.
  EXPECT_GT(progress[0], 60);
  EXPECT_GT(progress[1], 60);
}

// Writes that fail from call N on (a full disk): the process sees the error, keeps its
// changes, and its next flush once the disk has room writes them; a process that gives up
// instead leaves a flushed state.
TEST_F(CompoundCrashTest, FailingWritesLeaveAFlushedStateAndKeepTheChanges) {
  const int steps = 12;
  const int runs = LongTestsWanted() ? 120 : 16;
  const TContainerWorkload work("", 5);
  const auto models = work.Models(steps);
  const int64_t total[2] = {CountChanges(work, steps, false), CountChanges(work, steps, true)};
  for (int i = 0; i < runs; ++i) {
    const bool durable = i % 4 >= 2;
    const bool heal = i % 2 == 0;
    const int64_t from = total[durable] * i / runs + i % 3;
    const std::string context = "failing from change " + std::to_string(from) +
                                (durable ? " (durable)" : "") + (heal ? ", healed" : "");
    Reset({&work});
    TCompoundLogCapture log;
    ThvOSFileSystem os;
    TFaultFileSystem fault(os);
    fault.FailFrom(from);
    auto cf = OpenOn(fault, durable);
    TContainerFiles files;
    int failedAt = -1;
    for (int step = 0; step < steps && failedAt < 0; ++step) {
      try {
        work.Step(step, files, cf.get());
      } catch (const EhvCompoundFileError&) {
        failedAt = step;
      }
    }
    if (failedAt < 0) {
      cf->Close();
      ExpectFlushedState(work, models, steps, context);
      continue;
    }
    EXPECT_GT(fault.Failures(), 0) << context;
    if (heal) {
      fault.Heal();
      cf->Flush();
      TContainerFiles kept;
      ReadContainerFiles(*cf, "", kept);
      EXPECT_EQ(kept, models[failedAt + 1]) << context;
      cf->Close();
      EXPECT_EQ(Reopened(""), models[failedAt + 1]) << context;
      ExpectFlushedState(work, models, failedAt + 1, context);
    } else {
      try {
        cf->Close();
      } catch (const EhvCompoundFileError&) {
        // the disk is still failing
      }
      ExpectFlushedState(work, models, failedAt, context);
    }
  }
}


// A container with a freed middle for compaction: the files it holds, and its bytes.
class CompoundCompressCrashTest : public CompoundCrashTest {
protected:
  void SetUp() override {
    CompoundCrashTest::SetUp();
    auto cf = OpenContainer(false);
    ASSERT_TRUE(cf->CreateDir("\\Data"));
    PutFile(*cf, "\\gone", Pattern(6 * 8192, 9));
    Files = {{"\\a", Pattern(3 * 8192 + 5, 1)},
             {"\\Data\\b", Pattern(100, 2)},
             {"\\Data\\c", Pattern(2 * 8192, 3)}};
    for (const auto& [name, data] : Files)
      PutFile(*cf, name, data);
    ASSERT_TRUE(cf->DeleteFile("\\gone"));
    cf->Close();
    Old = FileBytes(FName);
  }

  // Compresses the container through a fault file system set up by arm; the number of
  // changing calls the compaction made.
  int64_t CompressOn(const std::function<void(TFaultFileSystem&)>& arm, bool* failed = nullptr) {
    ThvOSFileSystem os;
    TFaultFileSystem fault(os);
    auto cf = OpenOn(fault, false);
    const int64_t opened = fault.Changes();
    arm(fault);
    std::string error;
    try {
      cf->Compress();
    } catch (const std::exception& e) {
      error = e.what();
      if (failed) *failed = true;
    }
    // Reopened in every case, unless the reopen itself fails on the failing disk (a journal
    // to replay): that failure is then what the caller hears.
    EXPECT_TRUE(cf->IsOpen() || !error.empty());
    const int64_t changes = fault.Changes() - opened;
    fault.Heal();
    cf->Close();
    return changes;
  }

  // The container's name holds the old container or a compacted one: it opens, holds every
  // file and checks clean.
  void ExpectWhole(const std::string& context) {
    ASSERT_TRUE(std::filesystem::exists(FName)) << context;
    // The old container (its change counter raised by the compaction's write lock) or the
    // compacted one.
    const size_t size = FileBytes(FName).size();
    EXPECT_TRUE(size == Old.size() || size == NewSize) << context << ": " << size;
    try {
      auto cf = OpenContainer(false);
      TContainerFiles files;
      ReadContainerFiles(*cf, "", files);
      cf->Close();
      EXPECT_EQ(files, Files) << context;
    } catch (const std::exception& e) {
      ADD_FAILURE() << context << ": " << e.what();
      return;
    }
    std::vector<std::string> defects;
    EXPECT_EQ(Check(&defects), 0) << context << ": " << (defects.empty() ? "" : defects[0]);
  }

  TContainerFiles Files;
  std::vector<uint8_t> Old;
  size_t NewSize = 0; // of the compacted container
};

// A compaction killed at each of its changing calls (the copy's writes and flushes, the
// backup's link, the swap of names, the directory's flush) leaves the old container or the
// compacted one under the container's name, whole; a later compaction succeeds.
TEST_F(CompoundCompressCrashTest, AKilledCompactionLeavesTheOldOrTheNewContainer) {
  const int64_t total = CompressOn([](TFaultFileSystem&) {});
  ASSERT_GT(total, 3);
  NewSize = FileBytes(FName).size();
  EXPECT_LT(NewSize, Old.size());
  EXPECT_EQ(FileBytes(FDir + "/db.bak.qvld").size(), Old.size());
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
  std::vector<int64_t> points;
  for (int64_t at = 0; at < total; at += stride)
    points.push_back(at);
  for (int64_t back = 3; back >= 1; --back) // the link, the swap and the directory's flush
    if (total - back > points.back()) points.push_back(total - back);
  bool sawNew = false, sawOld = false;
  for (const int64_t at : points) {
    const std::string context = "killed at change " + std::to_string(at) + " of " +
                                std::to_string(total);
    PutFileBytes(FName, Old);
    const TKillOutcome out = RunUntilKilled([&] {
      CompressOn([&](TFaultFileSystem& fault) { fault.KillAt(fault.Changes() + at); });
      return 0;
    });
    EXPECT_TRUE(out.Killed) << context;
    ExpectWhole(context);
    (FileBytes(FName).size() == Old.size() ? sawOld : sawNew) = true;
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
  CompressOn([](TFaultFileSystem&) {});
  ExpectWhole("compacted after the kills");
  EXPECT_FALSE(std::filesystem::exists(FDir + "/db.tmp.qvld"));
}

// Writes that fail from each changing call of a compaction on: the compaction reports the
// failure, the container stays open, and its name holds the old container or the new one.
TEST_F(CompoundCompressCrashTest, AFailingDiskLeavesTheOldOrTheNewContainer) {
  const int64_t total = CompressOn([](TFaultFileSystem&) {});
  NewSize = FileBytes(FName).size();
  for (int64_t from = 0; from < total; ++from) {
    const std::string context = "failing from change " + std::to_string(from);
    PutFileBytes(FName, Old);
    bool failed = false;
    CompressOn([&](TFaultFileSystem& fault) { fault.FailFrom(fault.Changes() + from); }, &failed);
    ExpectWhole(context);
    // Only the backup name's delete and the directory's flush may fail after the swap.
    if (!failed) {
      EXPECT_EQ(FileBytes(FName).size(), NewSize) << context;
    }
  }
}

} // namespace
