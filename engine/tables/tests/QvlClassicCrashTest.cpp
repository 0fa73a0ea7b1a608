// A classic full-text build killed at spread moments, or whose writes start failing: the
// three tables reopen sound (each index holds its records' keys, no flush mark is left),
// and the next build gives the same answers as a build that was never interrupted. The
// builds carry a mask column, so the masks written into the link index are cut short too.
#include "ClassicTablesTestSupport.h"

#include "CrashLoops.h"
#include "QvlIndexFile.h"

#include <filesystem>

namespace {

class ClassicCrashTest : public ClassicTablesTest {
protected:
  void SetUp() override {
    ClassicTablesTest::SetUp();
    CloseAll();
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
    MakeTables(true, true, "", true);
    OpenAll();
    const char* words[] = {"red", "green", "blue", "Müller", "őrült", "sky", "stone", "river"};
    for (int i = 0; i < 40; ++i)
      AddDoc(std::string(words[i % 8]) + " " + words[(i * 3) % 8],
             std::string(words[(i * 5 + 1) % 8]) + " x" + std::to_string(i % 7), int16_t(i % 4));
    ASSERT_EQ(Build(0, 0, 0, {}, MaskColumn), 0);
    Reference = Answers();
    CloseAll();
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::copy_file(e.path(), Saved / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  std::vector<std::vector<int32_t>> Answers() {
    std::vector<std::vector<int32_t>> answers;
    for (const char* q : {"red", "red,green", "blue+sky", "müller", "ŐRÜLT", "s*", "x3", "-red"})
      answers.push_back(Search(q));
    for (uint16_t filter : {1, 2})
      answers.push_back(Search("red+s*", nullptr, filter));
    return answers;
  }

  // The files as they were before the child's builds.
  void Restore() {
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      if (e.path().filename() != "progress") std::filesystem::remove(e.path());
    for (const auto& e : std::filesystem::directory_iterator(Saved.Path()))
      std::filesystem::copy_file(e.path(), Dir / e.path().filename());
  }

  // Two builds (the second keeping the words) over the tables in fs.
  int Workload(ThvFileSystem& fs, const TKillLog* log) {
    TQvlServices services(1);
    services.SetDataFileSystem(std::make_unique<TFaultFileSystem>(fs));
    services.SetOSFileSystem(&OS);
    services.StationId = 7;
    testexpr::RegisterFactories(services);
    std::unique_ptr<TQvlBaseTable> tables[3];
    const char* files[] = {"docs.dat", "words.dat", "docs.rel"};
    for (int i = 0; i < 3; ++i) {
      tables[i] = std::make_unique<TQvlBaseTable>(&services);
      tables[i]->SetFileName(files[i]);
      tables[i]->SetRights(15);
      tables[i]->SetRltnIdx(TQvlRltnIdx(i + 1));
      if (tables[i]->Open(false) < 0 || tables[i]->Setup(false) < 0) return 3;
      RelationList().SetRelation(TRelationList::CalcRltnHdl(1, TQvlRltnIdx(i + 1)),
                                 tables[i].get());
    }
    BindClassicRelationColumn(*tables[0], 4, *tables[2], *tables[1]);
    int32_t a, b, c;
    for (uint16_t mode : {uint16_t(0), cftKeepWords}) {
      if (CreateClassicFullTextIndex(1, DocsIdx, "WORDS", "TITLE,BODY", u"_0123456789", MaskColumn,
                                     {}, 0, mode, 64, nullptr, a, b, c) < 0)
        return 4;
      if (log) log->Mark(mode + 1);
    }
    for (auto& t : tables)
      if (t->Close() < 0) return 5;
    return 0;
  }

  void CheckTables() {
    OpenAll();
    for (const char* mark : {"docs.dat-flush", "words.dat-flush", "docs.rel-flush"})
      EXPECT_FALSE(std::filesystem::exists(Path(mark))) << mark;
    // Each index of the written tables holds exactly its records' keys.
    auto items = [](TQvlBaseTable& t, TQvlIndexNo no) {
      return t.CheckIndexOpen(no, false) ? t.GetIndexFile(no)->ItemCount() : -1;
    };
    EXPECT_EQ(items(*Rel, Rel->GetSysIndexNo(2)), Rel->RecordCount());
    EXPECT_EQ(items(*Rel, Rel->GetSysIndexNo(1)), Rel->RecordCount());
    EXPECT_EQ(items(*Words, Words->IdIndexNo()), Words->RecordCount());
    EXPECT_EQ(items(*Words, Words->InrIndexNo()), Words->RecordCount());
    ASSERT_EQ(Build(0, 0, 0, {}, MaskColumn), 0) << Services->LastErrorMsg();
    EXPECT_EQ(Answers(), Reference);
    CloseAll();
  }

  int64_t CountChanges() {
    ThvOSFileSystem os(Dir.Path());
    return CountCrashChanges(
        os, Path("progress"), [&] { Restore(); },
        [&](TFaultFileSystem& fs) { return Workload(fs, nullptr); });
  }

  static constexpr int16_t MaskColumn = 5;
  TTestDir Saved;
  std::vector<std::vector<int32_t>> Reference;
};

TEST_F(ClassicCrashTest, KilledBuildLeavesSoundTablesAndRebuildsTheSame) {
  const int64_t total = CountChanges();
  ASSERT_GT(total, 20);
  ThvOSFileSystem os(Dir.Path());
  KillAtSpreadChanges(
      os, total, 24, [](int64_t at) { return std::vector<int32_t>{at % 2 ? 700 : 0}; },
      [&] { Restore(); }, [&](TFaultFileSystem& fs) { return Workload(fs, nullptr); },
      [&] { CheckTables(); });
}

TEST_F(ClassicCrashTest, FailingWritesLeaveSoundTablesAndRebuildTheSame) {
  const int64_t total = CountChanges();
  ThvOSFileSystem os(Dir.Path());
  FailFromSpreadChanges(
      os, total, 12, [&] { Restore(); },
      [&](TFaultFileSystem& fs) { return Workload(fs, nullptr); }, [&] { CheckTables(); });
}

} // namespace
