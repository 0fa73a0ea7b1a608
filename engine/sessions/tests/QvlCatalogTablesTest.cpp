#include "AccessorTestSupport.h"

#include "QvlCatalog.h"
#include "QvlColumnDefs.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Column definitions as a table of the level would hold them (built through AddColumn).
class ColumnSet {
public:
  ColumnSet(TQvlServices* services, int16_t level, const std::vector<TColumnSpec>& columns)
      : FTable(services) {
    FTable.SetLevel(level);
    for (const TColumnSpec& c : columns)
      EXPECT_EQ(FTable.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0)
          << c.Name;
  }
  TQvlColumnDefs& Defs() { return FTable.ColumnDefs(); }

private:
  TQvlBaseTable FTable;
};

// Temporary tables over a private directory of the test, with a scripted name source.
class TempTableTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Private = Path("private") + "/";
    Services->SetPrivateDir(Private);
    Catalog->Open();
  }
  void TearDown() override {
    Catalog->Close();
    CatalogTest::TearDown();
  }
  // The name source answers the given letter bytes in turn, then repeats the last.
  void ScriptNames(std::vector<std::string> names) {
    Names = std::move(names);
    Catalog->RandomBytes = [this](uint8_t* bytes, size_t count) {
      const std::string& name = Names[std::min(Drawn, Names.size() - 1)];
      ++Drawn;
      for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(name[i % name.size()] - 'a');
    };
  }
  std::string FileOf(const std::string& letters, const char* ext = ".qvlt") const {
    return Private + "scratch_" + letters + ext;
  }
  std::vector<std::string> PrivateFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Private))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Private;
  std::vector<std::string> Names;
  size_t Drawn = 0;
};

std::vector<TColumnSpec> ScratchColumns() {
  return {{"ID", qctRecordId, 1, 0, "ID", ""},
          {"NAME", qctString, 20, qcoNullable, "", ""},
          {"NOTE", qctMemo, 0, 0, "", ""}};
}

TEST_F(TempTableTest, LivesInThePrivateDirectoryUntilClosed) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  ScriptNames({"qwertyui"});
  const TQvlRltnIdx r = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  TQvlRelation* table = Catalog->GetRelation(r);
  EXPECT_TRUE(table->Temporary);
  EXPECT_TRUE(table->GetExclusive());
  EXPECT_EQ(table->Rights() & 15, tarAppend | tarIndex);
  EXPECT_EQ(PrivateFiles(),
            (std::vector<std::string>{"scratch_qwertyui!sys_Inr.qvli", "scratch_qwertyui.qvlm",
                                      "scratch_qwertyui.qvlt"}));
  // Records go in and come back.
  TQvlAccessor* a = Catalog->GetAccessor(r);
  ASSERT_EQ(a->Append(), 0);
  ASSERT_GE(a->SetAsStringA(2, "first", false), 0);
  ASSERT_EQ(a->Post(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(table->GetRecordCount(), 1);
  // A second one of the same base name is another table.
  ScriptNames({"asdfghjk"});
  const TQvlRltnIdx second = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(second, 0);
  EXPECT_NE(second, r);
  EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  EXPECT_EQ(Catalog->TryCloseRelation(second, true, true), 0);
  EXPECT_TRUE(PrivateFiles().empty());
  // The database directory never saw them.
  for (const auto& e : fs::directory_iterator(Dir.Path()))
    EXPECT_EQ(e.path().filename().string().find("scratch"), std::string::npos);
}

// The name source is drawn for every attempt; a name whose data or memo file is taken,
// as a file or as a link, is passed over without touching what is there.
TEST_F(TempTableTest, AClashDrawsAnotherNameAndNeverWritesThroughAPlantedFile) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::owner_all, fs::perm_options::replace);
  const std::string target = Path("target.bin");
  std::ofstream(target) << "precious";
  fs::create_symlink(target, FileOf("aaaaaaaa"));          // a link at the data file
  std::ofstream(FileOf("bbbbbbbb")) << "planted";          // a file at the data file
  fs::create_symlink(target, FileOf("cccccccc", ".qvlm")); // a link at the memo file
  fs::create_symlink(Path("nowhere"), FileOf("dddddddd")); // a dangling link
  ScriptNames({"aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee"});
  const TQvlRltnIdx r = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  EXPECT_EQ(Drawn, 5u);
  EXPECT_TRUE(Catalog->GetRelation(r)->IsSameTableName("scratch_eeeeeeee"));
  std::string content;
  std::ifstream(target) >> content;
  EXPECT_EQ(content, "precious");
  EXPECT_EQ(fs::file_size(target), 8u);
  std::ifstream(FileOf("bbbbbbbb")) >> content;
  EXPECT_EQ(content, "planted");
  EXPECT_FALSE(fs::exists(Path("nowhere")));
  EXPECT_TRUE(fs::is_symlink(FileOf("aaaaaaaa")));
  EXPECT_TRUE(fs::is_symlink(FileOf("dddddddd")));
  EXPECT_TRUE(fs::is_symlink(FileOf("cccccccc", ".qvlm")));
  // No data file of a failed attempt stays behind.
  EXPECT_FALSE(fs::exists(FileOf("cccccccc")));
  EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  EXPECT_FALSE(fs::exists(FileOf("eeeeeeee")));
}

TEST_F(TempTableTest, ClashesEndAtTheBoundWithAClearError) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(FileOf("zzzzzzzz")) << "planted";
  ScriptNames({"zzzzzzzz"});
  EXPECT_EQ(Catalog->CreateAndOpenTempTable("scratch", columns.Defs()), -72);
  EXPECT_EQ(Drawn, size_t(TQvlCatalog::TempTableAttempts));
  EXPECT_EQ(Services->LastErrorCode(), 72);
  EXPECT_NE(Services->LastErrorMsg().find("scratch_zzzzzzzz"), std::string::npos);
  EXPECT_EQ(PrivateFiles(), (std::vector<std::string>{"scratch_zzzzzzzz.qvlt"}));
  EXPECT_EQ(Catalog->GetRelationCount(), 0);
}

TEST_F(TempTableTest, RefusesAPrivateDirectoryThatIsALinkAndNamesWithAPath) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  fs::create_directories(Path("elsewhere"));
  fs::create_symlink(Path("elsewhere"), Path("private"));
  EXPECT_EQ(Catalog->CreateAndOpenTempTable("scratch", columns.Defs()), -37);
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
  EXPECT_EQ(Catalog->CreateAndOpenTempTable("../scratch", columns.Defs()), -58);
}

TEST_F(TempTableTest, NamesComeFromTheCryptographicSourceByDefault) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  const TQvlRltnIdx a = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  const TQvlRltnIdx b = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const std::string name = Catalog->GetRelation(a)->StdName();
  ASSERT_EQ(name.size(), std::string("scratch_").size() + 8) << name;
  for (char c : name.substr(8))
    EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
  EXPECT_NE(name, Catalog->GetRelation(b)->StdName());
  struct stat st {};
  ASSERT_EQ(::stat(Private.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
