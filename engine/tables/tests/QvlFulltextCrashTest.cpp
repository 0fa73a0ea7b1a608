// A writer of a table with a full-text index killed at spread moments, or whose writes
// start failing: reopened, the full-text index answers every query exactly as a rebuild
// from the records does, and no flush mark is left.
#include "FulltextTestSupport.h"

#include "CrashLoops.h"

#include <filesystem>

namespace {

constexpr int FulltextBatches = 5;

class FulltextCrashTest : public BaseTableTest {
protected:
  // Writes two tables and five batches of changes through a file system that counts or fails
  // changes. It returns 0, or a code for the stage that failed: 3 dictionary, 4 documents and
  // index, 5 a batch's flush, 6 the close. The log may be null for a run that only counts.
  int Workload(ThvFileSystem& fs, const TKillLog* log) {
    TQvlServices services(1);
    services.SetDataFileSystem(std::make_unique<TFaultFileSystem>(fs));
    services.SetOSFileSystem(&OS);
    services.StationId = 7;
    testexpr::RegisterFactories(services);
    auto make = [&](const std::string& name, const std::vector<TColumnSpec>& columns) {
      auto t = std::make_unique<TQvlBaseTable>(&services);
      t->SetFileName(name);
      t->SetLevel(6);
      testexpr::Relation() = t.get();
      for (const TColumnSpec& c : columns)
        t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula);
      // A table that could not be made or set up comes back as null, which the callers test before
      // using it.
      if (t->NewFile(nullptr) < 0 || t->Setup(false) < 0) t.reset();
      return t;
    };
    auto words = make("words.qvlt", WordColumns());
    if (!words || words->CreateIndex("byword", "WORD", false, 0, nullptr) < 0 || words->Close() < 0)
      return 3;
    auto t = make("docs.qvlt", DocColumns());
    if (!t || t->CreateFullTextIndex("ft", "TITLE,BODY", "words", "", nullptr) < 0 ||
        t->Flush(0) < 0)
      return 4;
    // From mark 1 on, the table and its index are complete; CheckTable relies on this to tell a
    // half-made table from a broken one.
    if (log) log->Mark(1);
    // The fixed seed makes each run write the same texts, so that the changes counted beforehand
    // fit the later runs.
    std::mt19937 rng(11);
    // A batch appends four documents, replaces one and deletes one, a gain of three. Batch b ends
    // in mark b + 1, so a full run ends at mark 6.
    for (int b = 1; b <= FulltextBatches; ++b) {
      for (int i = 0; i < 4; ++i)
        AppendDoc(*t, RandomText(rng, 2), RandomText(rng, 3));
      const std::string body = RandomText(rng, 2);
      ReplaceDoc(*t, int32_t(1 + rng() % uint32_t(t->RecordCount())), RandomText(rng, 2), &body);
      DeleteDoc(*t, int32_t(1 + rng() % uint32_t(t->RecordCount())));
      if (t->Flush(0) < 0) return 5;
      if (log) log->Mark(b + 1);
    }
    return t->Close() < 0 ? 6 : 0;
  }

  void CheckTable(int64_t done) {
    SCOPED_TRACE("flushes done " + std::to_string(done));
    if (done < 1 && !std::filesystem::exists(Path("docs.qvlt"))) return;
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName("docs.qvlt");
    t->SetRights(15);
    testexpr::Relation() = t.get();
    int16_t r = t->Open(false);
    if (r == 0) r = t->Setup(false);
    // Before mark 1 a failure to open is acceptable, as is a missing file; after it, opening must
    // succeed.
    if (done < 1 && r < 0) return; // killed while the tables were made
    ASSERT_EQ(r, 0) << Services->LastErrorMsg();
    EXPECT_FALSE(std::filesystem::exists(Path("docs.qvlt-flush")));
    if (done >= 1) {
      ASSERT_EQ(t->GetFullTextIndexCount(), 1);
    }
    // The answers are taken before the rebuild, which would otherwise repair the very differences
    // looked for.
    const auto found = Answers(*t);
    if (t->GetFullTextIndexCount() == 1) {
      ASSERT_EQ(t->RefreshFullTextIndex(1, nullptr), 0) << Services->LastErrorMsg();
      EXPECT_EQ(Answers(*t), found);
    }
    ASSERT_EQ(t->Close(), 0);
  }

  // Keeps the progress log, which lies in the same directory as the tables and is reset
  // separately.
  void Clean() {
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
      if (entry.path().filename() != "progress") std::filesystem::remove(entry.path());
  }

  // Runs the workload once undisturbed to learn how many changes it makes, then clears the
  // directory so that the tests start from nothing.
  int64_t CountChanges() {
    ThvOSFileSystem os(Dir.Path());
    const int64_t total = CountCrashChanges(
        os, Path("progress"), [&] { Clean(); },
        [&](TFaultFileSystem& fs) { return Workload(fs, nullptr); });
    Clean();
    return total;
  }
};

TEST_F(FulltextCrashTest, KilledWriterLeavesAnIndexThatMatchesTheRecords) {
  const int64_t total = CountChanges();
  // Makes sure there are enough changes for the thirty kill moments to be spread over.
  ASSERT_GT(total, 50);
  ThvOSFileSystem os(Dir.Path());
  TKillLog log(Path("progress"));
  KillAtSpreadChanges(
      os, total, 30, [](int64_t at) { return std::vector<int32_t>{at % 2 ? 700 : 0}; },
      [&] {
        Clean();
        log.Reset();
      },
      [&](TFaultFileSystem& fs) { return Workload(fs, &log); }, [&] { CheckTable(log.Last()); });
}

// Unlike the kill test, the writer lives on after its first failed write, so it can still do more
// harm or good before it gives up. The same check applies, from the last mark it reached.
TEST_F(FulltextCrashTest, FailingWritesLeaveAnIndexThatMatchesTheRecords) {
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

} // namespace
