// A writer of a table killed at spread moments, or whose writes start failing: reopened,
// the table checks clean, every index holds exactly the records' keys, and the records
// are those of the last completed flush or of the flush in progress.
#include "BaseTableTestSupport.h"

#include "CrashLoops.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using TRow = TOrderRow;
using TState = std::vector<TRow>; // sorted

constexpr int Batches = 6;

std::string LongMemo(int b) {
  return "changed " + std::to_string(b) + " " + std::string(size_t(300 + 40 * b), char('a' + b));
}

// The changes of batch b on the table (or, without a table, on the model): five appends,
// a replace, a delete, and every second batch a new index; the caller flushes.
void Batch(int b, std::vector<TRow>& model, TQvlBaseTable* t) {
  std::vector<uint8_t> rec(t ? size_t(t->RecordSize()) : 0), orig(rec.size());
  for (int i = 0; i < 5; ++i) {
    TRow row{"r" + std::to_string(b) + "_" + std::to_string(i), b * 10 + i,
             "memo " + std::to_string(b) + "/" + std::to_string(i)};
    model.push_back(row);
    if (!t) continue;
    t->InitRecord(rec.data(), true);
    SetOrder(*t, rec.data(), row.Name, "c", row.N);
    t->AppendRecord(rec.data(), {{7, row.Memo, u""}});
  }
  const int32_t replaced = int32_t(1 + (b * 3) % model.size());
  model[size_t(replaced - 1)].Name += "x";
  model[size_t(replaced - 1)].Memo = LongMemo(b);
  if (t && t->ReadRecord(replaced, orig.data()) == 0) {
    rec = orig;
    const TRow& row = model[size_t(replaced - 1)];
    SetOrder(*t, rec.data(), row.Name, "c", row.N);
    t->ReplaceRecord(rec.data(), orig.data(), {{7, row.Memo, u""}}, replaced);
  }
  const int32_t deleted = int32_t(1 + (b * 7) % model.size());
  model[size_t(deleted - 1)] = model.back(); // the heap fills the gap with its last record
  model.pop_back();
  if (t && t->ReadRecord(deleted, rec.data()) == 0) t->DeleteRecord(rec.data(), deleted);
  if (t && b % 2 == 0)
    t->CreateIndex("by" + std::to_string(b), b % 4 == 0 ? "N" : "CITY, -NAME", false, 0, nullptr);
}

// The writer's session: its own services over fs (the failing or killing file system).
void SetUpWriter(TQvlServices& services, ThvFileSystem& fs, ThvOSFileSystem& os) {
  services.SetDataFileSystem(std::make_unique<TFaultFileSystem>(fs));
  services.SetOSFileSystem(&os);
  if (services.StationId == 0) services.StationId = 7;
  testexpr::RegisterFactories(services);
}

TState Sorted(std::vector<TRow> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// state[k]: the records after the k-th flush (k = 1: the new table).
std::vector<TState> States() {
  std::vector<TState> states{{}, {}};
  std::vector<TRow> model;
  for (int b = 1; b <= Batches; ++b) {
    Batch(b, model, nullptr);
    states.push_back(Sorted(model));
  }
  return states;
}

class CrashTest : public BaseTableTest, public ::testing::WithParamInterface<int16_t> {
protected:
  int16_t Level() const { return GetParam(); }

  // The writer: a session of its own over fs (the failing or killing file system).
  int Workload(ThvFileSystem& fs, const TKillLog* log) {
    TQvlServices services(1);
    SetUpWriter(services, fs, OS);
    auto t = std::make_unique<TQvlBaseTable>(&services);
    t->SetFileName(DataName("orders", Level()));
    t->SetLevel(Level());
    testexpr::Relation() = t.get();
    for (const TColumnSpec& c : OrderColumns(Level()))
      t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula);
    if (t->NewFile(nullptr) < 0 || t->Setup(false) < 0) return 3;
    if (t->CreateIndex("byname", "NAME", true, 0, nullptr) < 0 || t->Flush(0) < 0) return 4;
    if (log) log->Mark(1);
    std::vector<TRow> model;
    for (int b = 1; b <= Batches; ++b) {
      Batch(b, model, t.get());
      if (t->Flush(0) < 0) return 5;
      if (log) log->Mark(b + 1);
    }
    return t->Close() < 0 ? 6 : 0;
  }

  // Reopens with a healthy file system and checks the table against the states.
  void CheckTable(int64_t done) {
    SCOPED_TRACE("flushes done " + std::to_string(done));
    static const std::vector<TState> states = States();
    if (done < 1 && !std::filesystem::exists(Path(DataName("orders", Level())))) return;
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName(DataName("orders", Level()));
    t->SetRights(15);
    testexpr::Relation() = t.get();
    int16_t r = t->Open(false);
    if (done < 1 && r < 0) return; // killed while the table was made
    ASSERT_EQ(r, 0) << Services->LastErrorMsg();
    ASSERT_EQ(t->Setup(false), 0) << Services->LastErrorMsg();
    EXPECT_FALSE(std::filesystem::exists(Path(DataName("orders", Level()) + "-flush")));
    auto report = Create("report", 6, ReportColumns());
    testexpr::Relation() = t.get();
    ASSERT_EQ(t->Check(report.get(), nullptr), 0);
    const std::vector<std::string> findings = CheckFindings(*report);
    EXPECT_TRUE(findings.empty()) << findings.front();
    for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
      ExpectIndexMatchesRecords(*t, i);
    std::vector<TRow> rows;
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (int32_t n = t->GetFirstRecordNo(); n >= 1; n = t->GetNextRecordNo(n)) {
      ASSERT_EQ(t->ReadRecord(n, rec.data()), 0);
      AnsiString memo;
      ASSERT_EQ(t->ReadMemoStringOf(rec.data(), 7, memo, -1, false), 0);
      rows.push_back({FieldText(*t, rec.data(), 2), std::stoi(FieldText(*t, rec.data(), 4)),
                      AnsiToUtf8(memo)});
    }
    const TState found = Sorted(rows);
    const size_t last = size_t(std::max<int64_t>(done, 0));
    const bool lastFlush = last < states.size() && found == states[last];
    const bool inProgress = last + 1 < states.size() && found == states[last + 1];
    EXPECT_TRUE(lastFlush || inProgress) << found.size() << " records";
    ASSERT_EQ(t->Close(), 0);
    report.reset();
    for (const std::string& f : Files())
      std::filesystem::remove(Path(f));
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
      if (entry.path().filename() != "progress") names.push_back(entry.path().filename());
    return names;
  }
  void Clean() {
    for (const std::string& f : Files())
      std::filesystem::remove(Path(f));
  }

  // The changing calls of one whole run, counted in a child like the runs that follow
  // (the page manager of this process stays untouched).
  int64_t CountChanges() {
    ThvOSFileSystem os(Dir.Path());
    const int64_t total = CountCrashChanges(
        os, Path("progress"), [&] { Clean(); },
        [&](TFaultFileSystem& fs) { return Workload(fs, nullptr); });
    Clean();
    return total;
  }
};

TEST_P(CrashTest, KilledWriterLeavesTheLastFlushOrTheOneInProgress) {
  const int64_t total = CountChanges();
  ASSERT_GT(total, 50);
  ThvOSFileSystem os(Dir.Path());
  TKillLog log(Path("progress"));
  KillAtSpreadChanges(
      os, total, 24,
      [](int64_t) {
        return std::vector<int32_t>{0, 700};
      },
      [&] {
        Clean();
        log.Reset();
      },
      [&](TFaultFileSystem& fs) { return Workload(fs, &log); }, [&] { CheckTable(log.Last()); });
}

TEST_P(CrashTest, FailingWritesLeaveTheLastFlushOrTheOneInProgress) {
  const int64_t total = CountChanges();
  ThvOSFileSystem os(Dir.Path());
  TKillLog log(Path("progress"));
  FailFromSpreadChanges(
      os, total, 16,
      [&] {
        Clean();
        log.Reset();
      },
      [&](TFaultFileSystem& fs) { return Workload(fs, &log); }, [&] { CheckTable(log.Last()); });
}

INSTANTIATE_TEST_SUITE_P(Levels, CrashTest, ::testing::Values(5, 6),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// Rebuilding indexes from the records (a refresh, or all of them): a damaged index file is
// built anew, and a rebuild killed at any moment, or whose writes fail, leaves every index
// holding exactly the records' keys once the table is opened again.
class RebuildIndexTest : public BaseTableTest {
protected:
  static constexpr int Records = 600;

  // The table with its records and indexes of variable-size keys (a B+tree) and of
  // fixed-size keys (a B-tree).
  void Prepare() {
    auto t = Create("orders", 6, OrderColumns(6, false));
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (int i = 0; i < Records; ++i) {
      t->InitRecord(rec.data(), true);
      SetOrder(*t, rec.data(), "name" + std::to_string(i * 7919 % Records),
               "city" + std::to_string(i % 37), i);
      ASSERT_GE(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    ASSERT_GE(t->CreateIndex("byname", "NAME", true, 0, nullptr), 0);
    ASSERT_GE(t->CreateIndex("bycity", "CITY, -NAME", false, 0, nullptr), 0);
    ASSERT_GE(t->CreateIndex("bynum", "N", false, 0, nullptr), 0);
    ASSERT_EQ(t->Flush(0), 0);
    ASSERT_EQ(t->Close(), 0);
  }

  // The table opened by a writer of a session of its own over fs; null when it cannot be.
  std::unique_ptr<TQvlBaseTable> OpenWriter(TQvlServices& services, ThvFileSystem& fs) {
    SetUpWriter(services, fs, OS);
    auto t = std::make_unique<TQvlBaseTable>(&services);
    t->SetFileName(DataName("orders", 6));
    t->SetRights(15);
    testexpr::Relation() = t.get();
    if (t->Open(false) < 0 || t->Setup(false) < 0) return nullptr;
    return t;
  }

  int Workload(ThvFileSystem& fs) {
    TQvlServices services(1);
    auto t = OpenWriter(services, fs);
    if (!t) return 3;
    if (t->RebuildIndexes(t->GetIndexNo("bycity"), nullptr) < 0) return 4;
    if (t->RegenIndex(nullptr) < 0) return 5;
    return t->Close() < 0 ? 6 : 0;
  }

  void CheckTable() {
    auto t = OpenTable("orders", 6);
    EXPECT_FALSE(std::filesystem::exists(Path(DataName("orders", 6) + "-flush")));
    EXPECT_EQ(t->RecordCount(), Records);
    ASSERT_EQ(t->IndexCount() > 0, true);
    for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
      ExpectIndexMatchesRecords(*t, i);
    ASSERT_EQ(t->Close(), 0);
  }

  // The files laid down by a child, so that this process's page manager never saw them.
  void Fresh() {
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
      if (entry.path().filename() != "progress") std::filesystem::remove(entry.path());
    ASSERT_EQ(InChildProcess([&] {
                Prepare();
                return ::testing::Test::HasFailure() ? 1 : 0;
              }),
              0);
  }
};

TEST_F(RebuildIndexTest, ADamagedIndexIsBuiltAnewFromTheRecords) {
  Fresh();
  int damaged = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("bycity") == std::string::npos && name.find("bynum") == std::string::npos)
      continue;
    const auto size = std::filesystem::file_size(entry.path());
    ASSERT_GT(size, 4096u) << name;
    std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(size - 4096, '\xA5');
    file.seekp(4096);
    file.write(garbage.data(), std::streamsize(garbage.size()));
    ++damaged;
  }
  ASSERT_EQ(damaged, 2);
  auto t = OpenTable("orders", 6);
  for (const char* name : {"bycity", "bynum"})
    ASSERT_EQ(t->RebuildIndexes(t->GetIndexNo(name), nullptr), 0) << Services->LastErrorMsg();
  for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
    ExpectIndexMatchesRecords(*t, i);
  EXPECT_FALSE(std::filesystem::exists(Path(DataName("orders", 6) + "-flush")));
  ASSERT_EQ(t->Close(), 0);
  CheckTable();
}

TEST_F(RebuildIndexTest, KilledOrFailingRebuildLeavesSoundIndexes) {
  ThvOSFileSystem os(Dir.Path());
  const int64_t total = CountCrashChanges(
      os, Path("progress"), [&] { Fresh(); }, [&](TFaultFileSystem& fs) { return Workload(fs); });
  ASSERT_GT(total, 10);
  CheckTable();
  KillAtSpreadChanges(
      os, total, 16,
      [](int64_t) {
        return std::vector<int32_t>{0, 700};
      },
      [&] { Fresh(); }, [&](TFaultFileSystem& fs) { return Workload(fs); }, [&] { CheckTable(); });
  FailFromSpreadChanges(
      os, total, 8, [&] { Fresh(); }, [&](TFaultFileSystem& fs) { return Workload(fs); },
      [&] { CheckTable(); });
}

// Index files the table's header does not list, as a kill during an index's creation or
// removal leaves them: the next open by a writer deletes them (while no other session
// holds the write lock, as a creation in progress does), the check's repair too; a reader
// leaves them and the check names them.
class LeftoverIndexTest : public RebuildIndexTest {
protected:
  // Creates and drops indexes, each step written before the next.
  int IndexWorkload(ThvFileSystem& fs) {
    TQvlServices services(1);
    auto t = OpenWriter(services, fs);
    if (!t) return 3;
    if (t->CreateIndex("extra", "CITY", false, 0, nullptr) < 0) return 4;
    if (t->DeleteIndex(t->GetIndexNo("bynum")) < 0) return 5;
    if (t->CreateIndex("other", "N, CITY", false, 0, nullptr) < 0) return 6;
    if (t->DeleteIndex(t->GetIndexNo("extra")) < 0) return 7;
    return t->Close() < 0 ? 8 : 0;
  }

  // The indexes whose files lie beside the table, by the files' names.
  std::set<std::string> IndexFiles() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("orders!") && name.ends_with(".qvli"))
        names.insert(name.substr(7, name.size() - 12));
    }
    return names;
  }

  // The check's findings about unlisted index files.
  std::vector<std::string> Unlisted(TQvlBaseTable& t) {
    auto report = Create("report", 6, ReportColumns());
    EXPECT_EQ(t.Check(report.get(), nullptr), 0);
    std::vector<std::string> found;
    std::vector<uint8_t> rec(size_t(report->RecordSize()));
    for (int32_t n = report->GetFirstRecordNo(); n >= 1; n = report->GetNextRecordNo(n)) {
      report->ReadRecord(n, rec.data());
      if (FieldText(*report, rec.data(), 5) == "Index file is not listed in the table header")
        found.push_back(FieldText(*report, rec.data(), 3));
    }
    report->Close();
    report.reset();
    std::filesystem::remove(Path("report.qvlt"));
    return found;
  }

  // A writer's open leaves exactly the files of the listed indexes, each sound.
  void CheckWriterOpen(int* leftovers) {
    const std::set<std::string> before = IndexFiles();
    auto t = OpenTable("orders", 6);
    std::set<std::string> listed;
    for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i) {
      ExpectIndexMatchesRecords(*t, i);
      if (TQvlIndexFile* file = t->GetIndexFile(i)) listed.insert(file->Name());
    }
    for (const std::string& name : before)
      if (!listed.count(name)) ++*leftovers;
    EXPECT_EQ(IndexFiles(), listed);
    EXPECT_TRUE(Unlisted(*t).empty());
    ASSERT_EQ(t->Close(), 0);
  }
};

TEST_F(LeftoverIndexTest, AKillDuringAnIndexsCreationOrRemovalLeavesNoUnlistedFile) {
  ThvOSFileSystem os(Dir.Path());
  const int64_t total = CountCrashChanges(
      os, Path("progress"), [&] { Fresh(); },
      [&](TFaultFileSystem& fs) { return IndexWorkload(fs); });
  ASSERT_GT(total, 10);
  int leftovers = 0;
  KillAtSpreadChanges(
      os, total, LongTestsWanted() ? total : 24, [](int64_t) { return std::vector<int32_t>{0}; },
      [&] { Fresh(); }, [&](TFaultFileSystem& fs) { return IndexWorkload(fs); },
      [&] { CheckWriterOpen(&leftovers); });
  EXPECT_GT(leftovers, 0) << "no kill left an unlisted index file";
  RecordProperty("leftovers removed", leftovers);
}

TEST_F(LeftoverIndexTest, APlantedUnlistedIndexFileGoesAtAWritersOpenOrTheRepair) {
  Fresh();
  const std::vector<uint8_t> bytes = [&] {
    std::ifstream in(Path("orders!bynum.qvli"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  auto plant = [&] {
    std::ofstream(Path("orders!planted.qvli"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  plant();
  // A reader leaves it; the check names it.
  {
    auto t = OpenTable("orders", 6, 0);
    EXPECT_EQ(Unlisted(*t), std::vector<std::string>{"planted"});
    ASSERT_EQ(t->Close(), 0);
  }
  EXPECT_TRUE(IndexFiles().count("planted"));
  // A writer's open removes it.
  int leftovers = 0;
  CheckWriterOpen(&leftovers);
  EXPECT_EQ(leftovers, 1);
  // While another session may be about to write (it holds the upgrade lock, which a
  // creation takes on the way to the write lock), an open leaves it; that session's repair
  // removes it. The two sessions share the table through its lock file.
  Services->SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  auto holder = OpenTable("orders", 6);
  ASSERT_EQ(holder->BeginUpgrade(false), 0);
  plant();
  {
    TQvlServices services(1);
    ThvOSFileSystem data(Dir.Path());
    services.SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    services.StationId = 8;
    auto t = OpenWriter(services, data);
    ASSERT_TRUE(t) << services.LastErrorMsg();
    EXPECT_TRUE(IndexFiles().count("planted"));
    ASSERT_EQ(t->Close(), 0);
  }
  holder->EndUpgrade();
  testexpr::Relation() = holder.get();
  ASSERT_EQ(holder->RegenIndex(nullptr), 0) << Services->LastErrorMsg();
  EXPECT_FALSE(IndexFiles().count("planted"));
  ASSERT_EQ(holder->Close(), 0);
}

// Changes that reach one file only (a number column without an index, in a table without
// memos) are flushed without the flush mark: the data file's own journal keeps each flush
// whole, so a writer killed at any moment, or whose writes fail, leaves the records of the
// last flush or of the one in progress, never a mix.
class OneFileFlushTest : public BaseTableTest {
protected:
  static constexpr int Records = 40;
  static constexpr int Rounds = 6;

  // Round k (1 to Rounds) renumbers every record to k * 1000 + its place.
  int Workload(ThvFileSystem& fs, const TKillLog* log) {
    TQvlServices services(1);
    SetUpWriter(services, fs, OS);
    auto t = std::make_unique<TQvlBaseTable>(&services);
    t->SetFileName(DataName("orders", 6));
    t->SetLevel(6);
    testexpr::Relation() = t.get();
    for (const TColumnSpec& c : OrderColumns(6, false))
      t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula);
    if (t->NewFile(nullptr) < 0 || t->Setup(false) < 0) return 3;
    std::vector<uint8_t> rec(size_t(t->RecordSize())), orig(rec.size());
    for (int i = 0; i < Records; ++i) {
      t->InitRecord(rec.data(), true);
      SetOrder(*t, rec.data(), "r" + std::to_string(i), "c", i);
      if (t->AppendRecord(rec.data(), {}) < 0) return 4;
    }
    if (t->Flush(0) < 0) return 4;
    if (log) log->Mark(1);
    for (int k = 1; k <= Rounds; ++k) {
      for (int32_t n = 1; n <= Records; ++n) {
        if (t->ReadRecord(n, orig.data()) < 0) return 5;
        rec = orig;
        SetOrder(*t, rec.data(), "r" + std::to_string(n - 1), "c", k * 1000 + n - 1);
        if (t->ReplaceRecord(rec.data(), orig.data(), {}, n) < 0) return 5;
      }
      if (t->Flush(0) < 0) return 5;
      if (log) log->Mark(k + 1);
    }
    return t->Close() < 0 ? 6 : 0;
  }

  void CheckTable(int64_t done) {
    SCOPED_TRACE("flushes done " + std::to_string(done));
    if (done < 1) {
      Clean();
      return; // killed while the table was made and filled
    }
    {
      auto t = OpenTable("orders", 6);
      EXPECT_FALSE(std::filesystem::exists(Path(DataName("orders", 6) + "-flush")));
      auto report = Create("report", 6, ReportColumns());
      ASSERT_EQ(t->Check(report.get(), nullptr), 0);
      const std::vector<std::string> findings = CheckFindings(*report);
      EXPECT_TRUE(findings.empty()) << findings.front();
      std::set<int64_t> rounds;
      std::vector<uint8_t> rec(size_t(t->RecordSize()));
      int32_t count = 0;
      for (int32_t n = t->GetFirstRecordNo(); n >= 1; n = t->GetNextRecordNo(n), ++count) {
        ASSERT_EQ(t->ReadRecord(n, rec.data()), 0);
        const int32_t value = std::stoi(FieldText(*t, rec.data(), 4));
        EXPECT_EQ(value % 1000, n - 1);
        rounds.insert(value / 1000);
      }
      EXPECT_EQ(count, Records);
      ASSERT_EQ(rounds.size(), 1u) << "records of two flushes";
      const int64_t round = *rounds.begin();
      EXPECT_TRUE(round == done - 1 || round == done) << "round " << round;
      ASSERT_EQ(t->Close(), 0);
    }
    Clean();
  }

  void Clean() {
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
      if (entry.path().filename() != "progress") std::filesystem::remove(entry.path());
  }
};

TEST_F(OneFileFlushTest, KilledOrFailingWriterLeavesOneFlushWhole) {
  ThvOSFileSystem os(Dir.Path());
  const int64_t total = CountCrashChanges(
      os, Path("progress"), [&] { Clean(); },
      [&](TFaultFileSystem& fs) { return Workload(fs, nullptr); });
  Clean();
  ASSERT_GT(total, 20);
  TKillLog log(Path("progress"));
  auto reset = [&] {
    Clean();
    log.Reset();
  };
  auto workload = [&](TFaultFileSystem& fs) { return Workload(fs, &log); };
  auto check = [&] { CheckTable(log.Last()); };
  KillAtSpreadChanges(
      os, total, 24,
      [](int64_t) {
        return std::vector<int32_t>{0, 700};
      },
      reset, workload, check);
  FailFromSpreadChanges(os, total, 16, reset, workload, check);
}

} // namespace
