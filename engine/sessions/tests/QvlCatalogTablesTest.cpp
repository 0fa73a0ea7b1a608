/*
 * Runs a catalog against real files and checks both the codes it returns and the files it leaves.
 * The first fixture makes temporary tables in a private directory with a scripted source of names,
 * so that clashes can be staged exactly. The later ones create, open, rename, clone, fill and
 * delete named tables, with indexes, keys, foreign keys and link tables. Column definitions are
 * built on a table object that is never created and then handed to the catalog. A negative result
 * is an error code; indexes of open tables are greater than 0, and each fixture closes the catalog
 * before its base is taken down.
 */
#include "AccessorTestSupport.h"

#include "FaultFileSystem.h"
#include "ScratchBudget.h"
#include "ScriptedLetters.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Column definitions as a table of the level would hold them (built through AddColumn).
class ColumnSet {
public:
  // The level is set before the first column is added, so that each definition is built for a
  // table of that level. A column that is refused marks the test as failed, but the remaining ones
  // are still added.
  ColumnSet(TQvlServices* services, int16_t level, const std::vector<TColumnSpec>& columns)
      : FTable(services) {
    FTable.SetLevel(level);
    for (const TColumnSpec& c : columns)
      EXPECT_EQ(FTable.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0)
          << c.Name;
  }
  // The reference points into FTable, so the ColumnSet must outlive every use of the definitions.
  TQvlColumnDefs& Defs() { return FTable.ColumnDefs(); }

private:
  TQvlBaseTable FTable;
};

// Temporary tables over a private directory of the test, with a scripted name source.
class TempTableTest : public CatalogTest {
protected:
  // The private directory is only named here, not made. Tests that plant files in it make it
  // themselves, and one puts a link in its place, which would fail if a directory stood there
  // already. The trailing slash matters because FileOf appends the file name directly.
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
  void ScriptNames(const std::vector<std::string>& names) {
    // Replaces the source of names for the tables created from now on. Drawn counts the names
    // handed out, which lets a test tell how many attempts a creation took.
    Catalog->RandomBytes = ScriptedLetters(names, Drawn);
  }
  // Fits only tables made with the base name "scratch": the letters "qwertyui" give
  // "scratch_qwertyui.qvlt" in the private directory.
  std::string FileOf(const std::string& letters, const char* ext = ".qvlt") const {
    return Private + "scratch_" + letters + ext;
  }
  // Sorted because a directory is listed in no particular order. The iterator throws when the
  // directory is missing, so a call also needs the catalog or the test to have made it.
  std::vector<std::string> PrivateFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Private))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Private;
  size_t Drawn = 0;
};

// Columns are numbered from 1, so the 2 in the calls below is NAME. The memo column is what gives
// the table a memo file (.qvlm) beside its data file.
std::vector<TColumnSpec> ScratchColumns() {
  return {{"ID", qctRecordId, 1, 0, "ID", ""},
          {"NAME", qctString, 20, qcoNullable, "", ""},
          {"NOTE", qctMemo, 0, 0, "", ""}};
}

// No scratch budget is set here, unlike in the next test, so a small table must leave the private
// directory empty although it holds a record.
TEST_F(TempTableTest, LivesInMemoryWhileSmall) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  const TQvlRltnIdx r = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  TQvlAccessor* a = Catalog->GetAccessor(r);
  ASSERT_EQ(a->Append(), 0);
  ASSERT_GE(a->SetAsStringA(2, "first", false), 0);
  ASSERT_EQ(a->Post(), 0) << Services->LastErrorMsg();
  // Flushed before the directory is looked at: a record that was merely waiting in a buffer would
  // reach a file now.
  ASSERT_EQ(Catalog->GetRelation(r)->Flush(0), 0) << Services->LastErrorMsg();
  EXPECT_TRUE(PrivateFiles().empty());
  EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
}

TEST_F(TempTableTest, LivesInThePrivateDirectoryUntilClosed) {
  // With a budget of 0 nothing may stay in memory, so the files are there as soon as the table is
  // created. The object has to live as long as the test needs this.
  const TScratchBudget onDisk(0);
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  ScriptNames({"qwertyui"});
  const TQvlRltnIdx r = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  TQvlRelation* table = Catalog->GetRelation(r);
  EXPECT_TRUE(table->Temporary);
  EXPECT_TRUE(table->GetExclusive());
  // The mask keeps the low four rights. Comparing for equality also shows that the other two of
  // them are not granted.
  EXPECT_EQ(table->Rights() & 15, tarAppend | tarIndex);
  // The index file comes first because '!' sorts before '.'.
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
  // The first table is still open under "qwertyui", so the second needs other letters; the same
  // ones would be a clash.
  const TQvlRltnIdx second = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(second, 0);
  EXPECT_NE(second, r);
  EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  EXPECT_EQ(Catalog->TryCloseRelation(second, true, true), 0);
  // Closing is what deletes a temporary table: no explicit delete is called, yet data, memo and
  // index files are gone.
  EXPECT_TRUE(PrivateFiles().empty());
  // The database directory never saw them.
  for (const auto& e : fs::directory_iterator(Dir.Path()))
    EXPECT_EQ(e.path().filename().string().find("scratch"), std::string::npos);
}

// The name source is drawn for every attempt; a name whose data or memo file is taken,
// as a file or as a link, is passed over without touching what is there.
TEST_F(TempTableTest, AClashDrawsAnotherNameAndNeverWritesThroughAPlantedFile) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  // Made by hand so that files can be planted before the first temporary table, with the
  // owner-only mode the catalog gives the directory when it makes it itself.
  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::owner_all, fs::perm_options::replace);
  const std::string target = Path("target.bin");
  std::ofstream(target) << "precious";
  fs::create_symlink(target, FileOf("aaaaaaaa"));          // a link at the data file
  std::ofstream(FileOf("bbbbbbbb")) << "planted";          // a file at the data file
  fs::create_symlink(target, FileOf("cccccccc", ".qvlm")); // a link at the memo file
  fs::create_symlink(Path("nowhere"), FileOf("dddddddd")); // a dangling link
  ScriptNames({"aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee"});
  // No budget of 0 is set, so the table may well stay in memory as in LivesInMemoryWhileSmall. Its
  // name is still checked against the files on disk.
  const TQvlRltnIdx r = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  // Four names are taken, each in another way, and the fifth is free: one draw for each attempt.
  EXPECT_EQ(Drawn, 5u);
  EXPECT_TRUE(Catalog->GetRelation(r)->IsSameTableName("scratch_eeeeeeee"));
  std::string content;
  std::ifstream(target) >> content;
  EXPECT_EQ(content, "precious");
  // The size shows that nothing was appended either; reading one word back would not notice bytes
  // after a space.
  EXPECT_EQ(fs::file_size(target), 8u);
  std::ifstream(FileOf("bbbbbbbb")) >> content;
  EXPECT_EQ(content, "planted");
  // Opening the dangling link for writing would have created its target. A plain existence test
  // follows links and reports such a link as absent, so it is not enough to find this clash.
  EXPECT_FALSE(fs::exists(Path("nowhere")));
  // is_symlink looks at the link itself, so these lines show that the links were neither removed
  // nor replaced by files.
  EXPECT_TRUE(fs::is_symlink(FileOf("aaaaaaaa")));
  EXPECT_TRUE(fs::is_symlink(FileOf("dddddddd")));
  EXPECT_TRUE(fs::is_symlink(FileOf("cccccccc", ".qvlm")));
  // No data file of a failed attempt stays behind.
  EXPECT_FALSE(fs::exists(FileOf("cccccccc")));
  EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  EXPECT_FALSE(fs::exists(FileOf("eeeeeeee")));
}

// The source has a single name and repeats it for ever, and that name is taken, so every attempt
// clashes and only the bound ends the loop.
TEST_F(TempTableTest, ClashesEndAtTheBoundWithAClearError) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(FileOf("zzzzzzzz")) << "planted";
  ScriptNames({"zzzzzzzz"});
  EXPECT_EQ(Catalog->CreateAndOpenTempTable("scratch", columns.Defs()), -72);
  EXPECT_EQ(Drawn, size_t(TQvlCatalog::TempTableAttempts));
  // The function returns the code negated, while the services keep it as a positive number.
  EXPECT_EQ(Services->LastErrorCode(), 72);
  EXPECT_NE(Services->LastErrorMsg().find("scratch_zzzzzzzz"), std::string::npos);
  EXPECT_EQ(PrivateFiles(), (std::vector<std::string>{"scratch_zzzzzzzz.qvlt"}));
  // A creation that gives up must not leave a slot of the catalog taken.
  EXPECT_EQ(Catalog->GetRelationCount(), 0);
}

// The link leads to an existing, empty directory, so it is refused for being a link and not for a
// missing target. The directory must still be empty afterwards.
TEST_F(TempTableTest, RefusesAPrivateDirectoryThatIsALinkAndNamesWithAPath) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  fs::create_directories(Path("elsewhere"));
  fs::create_symlink(Path("elsewhere"), Path("private"));
  EXPECT_EQ(Catalog->CreateAndOpenTempTable("scratch", columns.Defs()), -37);
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
  // The private directory is still the link at this point. Getting -58 and not -37 shows that the
  // name is judged before the directory.
  EXPECT_EQ(Catalog->CreateAndOpenTempTable("../scratch", columns.Defs()), -58);
}

// The private directory is checked by the first temporary table of a catalog; one that
// has gone since is made again (private) when the next table cannot be made in it.
TEST_F(TempTableTest, AVanishedPrivateDirectoryIsMadeAgain) {
  // On disk from the start, so that the second table really needs the directory that has been
  // removed.
  const TScratchBudget onDisk(0);
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  ScriptNames({"aaaaaaaa", "bbbbbbbb", "cccccccc"});
  const TQvlRltnIdx first = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(first, 0) << Services->LastErrorMsg();
  EXPECT_EQ(Catalog->TryCloseRelation(first, true, true), 0);
  fs::remove_all(Private);
  const TQvlRltnIdx second = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(second, 0) << Services->LastErrorMsg();
  // The letters tell the path taken: "aaaaaaaa" went to the first table, "bbbbbbbb" was spent on
  // the attempt that found no directory, and "cccccccc" was drawn after the directory had been
  // made again.
  EXPECT_TRUE(fs::exists(FileOf("cccccccc")));
  struct stat st {};
  ASSERT_EQ(::stat(Private.c_str(), &st), 0);
  // Only the permission bits are compared: full access for the owner, none for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Catalog->TryCloseRelation(second, true, true), 0);
  EXPECT_TRUE(PrivateFiles().empty());
}

// Temporary tables are never read after their process: a journal or flush mark that lies
// beside a freshly drawn name is neither replayed nor taken as a cut flush, and is left as
// it is.
TEST_F(TempTableTest, AJournalOrFlushMarkBesideTheNameIsIgnored) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  fs::create_directories(Private);
  fs::permissions(Private, fs::perms::owner_all, fs::perm_options::replace);
  // Long and without any sense as a journal, so a replay would either fail or spoil the table.
  const std::string torn(20000, 'Z');
  std::ofstream(FileOf("qwertyui", ".qvlt-journal")) << torn;
  std::ofstream(FileOf("qwertyui", ".qvlt-flush")) << "QVLFLUSH";
  ScriptNames({"qwertyui"});
  const TQvlRltnIdx r = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  TQvlAccessor* a = Catalog->GetAccessor(r);
  for (const char* name : {"first", "second"}) {
    ASSERT_EQ(a->Append(), 0);
    ASSERT_GE(a->SetAsStringA(2, name, false), 0);
    ASSERT_EQ(a->Post(), 0) << Services->LastErrorMsg();
  }
  ASSERT_EQ(Catalog->GetRelation(r)->Flush(0), 0) << Services->LastErrorMsg();
  // Reads in record-number order, which is the order in which the two records were appended.
  a->SetAccess(QvlRecordNoAccess, false);
  std::vector<std::string> names;
  for (int16_t s = a->First(); s == 0; s = a->Next()) {
    AnsiString name;
    ASSERT_GE(a->GetAsString(2, name), 0);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  // Both neighbours keep their full length, 20000 and 8 bytes, even after the close, which deletes
  // the table's own data file but not what it did not make.
  EXPECT_EQ(fs::file_size(FileOf("qwertyui", ".qvlt-journal")), torn.size());
  EXPECT_EQ(fs::file_size(FileOf("qwertyui", ".qvlt-flush")), 8u);
  EXPECT_FALSE(fs::exists(FileOf("qwertyui")));
}

// ScriptNames is not called, so the catalog's own source of random bytes is at work.
TEST_F(TempTableTest, NamesComeFromTheCryptographicSourceByDefault) {
  ColumnSet columns(Services.get(), 6, ScratchColumns());
  const TQvlRltnIdx a = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  const TQvlRltnIdx b = Catalog->CreateAndOpenTempTable("scratch", columns.Defs());
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const std::string name = Catalog->GetRelation(a)->StdName();
  ASSERT_EQ(name.size(), std::string("scratch_").size() + 8) << name;
  // "scratch_" has 8 characters, so this walks over the 8 drawn letters.
  for (char c : name.substr(8))
    EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
  // With evenly spread letters there are 26 to the power of 8, about 209 thousand million, names,
  // so two equal ones would point to a source that repeats itself.
  EXPECT_NE(name, Catalog->GetRelation(b)->StdName());
  struct stat st {};
  ASSERT_EQ(::stat(Private.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace

namespace {

// Base of the remaining fixtures. The catalog is opened before each test, so tests deal only with
// opening and closing tables.
class TableManagementTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Catalog->Open();
  }
  void TearDown() override {
    Catalog->Close();
    CatalogTest::TearDown();
  }
  // Creates a table with the order columns and a capacity of 1000 and returns the catalog's code,
  // 0 for success. The indexes stay with the caller, so one set of definitions can serve several
  // creations.
  int16_t CreateOrders(const std::string& path, int16_t level = 6, TQvlNamedDefs* indexes = nullptr,
                       const std::string& collation = "") {
    ColumnSet columns(Services.get(), level, OrderColumns(level));
    return Catalog->CreateTable(path, collation, temDefault, "", level, 1000, columns.Defs(),
                                nullptr, nullptr, nullptr, indexes, rfmNone, nullptr);
  }
  // N of every record of the relation in record-number order.
  std::vector<int32_t> Numbers(TQvlRltnIdx r) {
    // This is the relation's own accessor, not a copy: afterwards it is set to record order and
    // has run past the last record. The loop ends at the first result that is not 0, so an error
    // ends it just as the end of the table does.
    TQvlAccessor* a = Catalog->GetAccessor(r);
    a->SetAccess(QvlRecordNoAccess, false);
    std::vector<int32_t> seen;
    for (int16_t s = a->First(); s == 0; s = a->Next())
      seen.push_back(N(*a));
    return seen;
  }
};

// Creation and opening are separate steps: a table that was created takes no slot until it is
// opened by name.
TEST_F(TableManagementTest, CreateLeavesATableClosedWithItsIndexes) {
  TQvlNamedDefs indexes;
  indexes.Add(new TQvlSortDef("byname", "NAME", true, false));
  ASSERT_EQ(CreateOrders("orders", 6, &indexes), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Catalog->GetRelationCount(), 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"orders!byname.qvli", "orders!sys_Inr.qvli",
                                               "orders.qvlm", "orders.qvlt"}));
  const TQvlRltnIdx r = Open("orders");
  ASSERT_GT(r, 0);
  EXPECT_GE(Catalog->GetRelation(r)->GetIndexNo("byname"), 0);
  // At level 4 the data file has the extension .dat where level 6 uses .qvlt.
  ASSERT_EQ(CreateOrders("parts", 4), 0) << Services->LastErrorMsg();
  EXPECT_TRUE(fs::exists(Path("parts.dat")));
}

TEST_F(TableManagementTest, CreateRefusesBadDefinitionsAndLeavesNoFiles) {
  // A table without columns is refused with -117.
  ColumnSet none(Services.get(), 6, {});
  EXPECT_EQ(Catalog->CreateTable("empty", "", temDefault, "", 6, 1000, none.Defs(), nullptr,
                                 nullptr, nullptr, nullptr, rfmNone, nullptr),
            -117);
  ASSERT_EQ(CreateOrders("orders"), 0);
  ASSERT_GT(Open("orders"), 0);
  // Each row differs from a valid call in one thing. An extension must belong to the level, so
  // .dat fails at 6 and .qvlt at 4, and a path is refused, all with -58. A blank in the name gives
  // -173 at level 3, and an unknown collation -138. "orders" and "ORDERS.qvlt" both give -35, as
  // neither letter case nor a fitting extension makes a different table.
  const struct {
    std::string Path;
    int16_t Level;
    std::string Collation;
    int16_t Code;
  } cases[] = {
      {"orders.dat", 6, "", -58},  {"other.qvlt", 4, "", -58}, {"../out", 6, "", -58},
      {"bad name", 3, "", -173},   {"orders", 6, "", -35},     {"coll", 6, "Klingon", -138},
      {"ORDERS.qvlt", 6, "", -35},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CreateOrders(c.Path, c.Level, nullptr, c.Collation), c.Code) << c.Path;
  // An index that cannot be built fails the creation after the files were written: they
  // are removed again.
  TQvlNamedDefs indexes;
  indexes.Add(new TQvlSortDef("bad", "NOSUCHCOLUMN", false, false));
  EXPECT_LT(CreateOrders("broken", 6, &indexes), 0);
  for (const std::string& f : Files())
    EXPECT_EQ(f.find("broken"), std::string::npos) << f;
}

TEST_F(TableManagementTest, DeleteRemovesOnlyTheTablesFiles) {
  MakeTable("orders");
  MakeTable("keep");
  // Shares the base name with the table but is no file of it, so a deletion by name prefix alone
  // would take it along.
  std::ofstream(Path("orders.txt")) << "not a table file";
  // The first table opened in this catalog, so its index is 1, which the next statement relies on.
  ASSERT_GT(Open("orders"), 0);
  // In use by a second accessor: refused, nothing deleted.
  auto extra = std::make_unique<TQvlAccessor>(Catalog->GetRelation(1), "extra");
  EXPECT_EQ(Catalog->DeleteTable("orders", "", rfmAll, {}), -175);
  EXPECT_TRUE(fs::exists(Path("orders.qvlt")));
  extra.reset();
  EXPECT_EQ(Catalog->DeleteTable("orders", "", rfmAll, {}), 0) << Services->LastErrorMsg();
  // Deleting an open table also gives its slot back, so the name is no longer found.
  EXPECT_EQ(Catalog->FindRltnIdx("orders"), 0);
  for (const std::string& f : Files())
    EXPECT_TRUE(f.rfind("keep", 0) == 0 || f == "orders.txt") << f;
  // A table that is not open is opened for it; one that does not exist gives -37.
  EXPECT_EQ(Catalog->DeleteTable("keep", "", rfmAll, {}), 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"orders.txt"}));
  EXPECT_EQ(Catalog->DeleteTable("nothere", "", rfmAll, {}), -37);
}

TEST_F(TableManagementTest, RenameKeepsRecordsAndReopensAnOpenTable) {
  MakeTable("orders", 4);
  const TQvlRltnIdx r = Open("orders");
  ASSERT_GT(r, 0);
  MakeTable("taken");
  ASSERT_GT(Open("taken"), 0);
  // The target name belongs to an existing table, so the rename is refused with -35 and "orders"
  // stays usable for the next step.
  EXPECT_EQ(Catalog->RenameTable("orders", "taken", ""), -35);
  EXPECT_EQ(Catalog->RenameTable("orders", "sales", ""), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Catalog->FindRltnIdx("orders"), 0);
  // The index is looked up again by the new name because the table was closed and opened again; r
  // should not be used after the rename.
  const TQvlRltnIdx sales = Catalog->FindRltnIdx("sales");
  ASSERT_GT(sales, 0);
  EXPECT_EQ(Numbers(sales), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(fs::exists(Path("orders.qvlt")));
  // A closed table is renamed and left closed.
  ASSERT_EQ(Catalog->TryCloseRelation(sales, true, true), 0);
  EXPECT_EQ(Catalog->RenameTable("sales", "archive", ""), 0);
  EXPECT_EQ(Catalog->FindRltnIdx("archive"), 0);
  EXPECT_TRUE(fs::exists(Path("archive.qvlt")));
  // Two renames have been made by now, so this also shows that no index or memo file was left
  // under "orders" or "sales".
  for (const std::string& f : Files())
    EXPECT_TRUE(f.rfind("archive", 0) == 0 || f.rfind("taken", 0) == 0) << f;
}

TEST_F(TableManagementTest, CloneCopiesColumnsAndTransferCopiesRecords) {
  MakeTable("orders", 5);
  const TQvlRltnIdx from = Open("orders");
  ASSERT_GT(from, 0);
  // Only the structure is cloned; the copy gets its records from the transfer below.
  ASSERT_EQ(Catalog->CloneRelation(Catalog->GetRelation(from), "copy", false, 0), 0)
      << Services->LastErrorMsg();
  // A relation that is no base table (a virtual one) gives the copy the default collation.
  const TQvlRltnIdx view = Catalog->OpenVirtualRelation("view", from);
  ASSERT_GT(view, 0);
  ASSERT_EQ(Catalog->CloneRelation(Catalog->GetRelation(view), "viewcopy", false, 0), 0)
      << Services->LastErrorMsg();
  const TQvlRltnIdx to = Open("copy");
  ASSERT_GT(to, 0);
  EXPECT_EQ(Catalog->GetRelation(to)->ColumnCount(), Catalog->GetRelation(from)->ColumnCount());
  TQvlTransferVector vector;
  Catalog->GetTakeOver(from, to, vector, true);
  // The vector has one entry for each column of the target.
  EXPECT_EQ(vector.Size, Catalog->GetRelation(to)->ColumnCount());
  std::vector<std::pair<int32_t, int32_t>> progress;
  // The result is the number of records copied. The callback is told the count done and the total,
  // first (0, 5) and at the end (5, 5), and goes on as long as it returns 0.
  EXPECT_EQ(Catalog->TransferRelation(from, to, vector, nullptr, false,
                                      [&](int32_t done, int32_t total) {
                                        progress.emplace_back(done, total);
                                        return 0;
                                      }),
            5)
      << Services->LastErrorMsg();
  EXPECT_EQ(Numbers(to), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(progress.front(), std::make_pair(0, 5));
  EXPECT_EQ(progress.back(), std::make_pair(5, 5));
  // Locks given back: the target can be taken exclusively.
  EXPECT_EQ(Catalog->GetRelation(to)->CountWriteLocks(), 0);
  EXPECT_EQ(Catalog->GetRelation(from)->CountReadLocks(), 0);
  // With a filter and a stop after two records.
  const TQvlRltnIdx viewcopy = Open("viewcopy");
  ASSERT_GT(viewcopy, 0);
  Catalog->GetTakeOver(from, viewcopy, vector, false);
  auto filter = TestCondition("N > 2");
  // The condition reads its columns from this relation, so it must be the source before the filter
  // is used. "N > 2" lets 3, 4 and 5 through, which gives the result 3.
  testexpr::Relation() = Catalog->GetRelation(from);
  EXPECT_EQ(Catalog->TransferRelation(from, viewcopy, vector, filter.get(), false, nullptr), 3);
  // The callback stops the transfer once two records are done. The result is then 0 although
  // records 1 and 2 have been appended and stay, which is why they follow 3, 4 and 5 below.
  EXPECT_EQ(Catalog->TransferRelation(from, viewcopy, vector, nullptr, false,
                                      [](int32_t done, int32_t) { return done == 2 ? 1 : 0; }),
            0);
  EXPECT_EQ(Numbers(viewcopy), (std::vector<int32_t>{3, 4, 5, 1, 2}));
}

TEST_F(TableManagementTest, TransferIgnoringDuplicatesCountsOnlyAppendedRecords) {
  MakeTable("orders", 4);
  TQvlNamedDefs indexes;
  indexes.Add(new TQvlSortDef("byname", "NAME", true, false));
  ASSERT_EQ(CreateOrders("target", 6, &indexes), 0) << Services->LastErrorMsg();
  const TQvlRltnIdx from = Open("orders");
  const TQvlRltnIdx to = Open("target");
  ASSERT_GT(to, 0);
  TQvlTransferVector vector;
  Catalog->GetTakeOver(from, to, vector, false);
  EXPECT_EQ(Catalog->TransferRelation(from, to, vector, nullptr, false, nullptr), 4);
  // The same records again: the first NAME is already in the unique index, so the transfer ends
  // with -30. When duplicates are ignored, all four are passed over and the count is 0.
  EXPECT_EQ(Catalog->TransferRelation(from, to, vector, nullptr, false, nullptr), -30);
  EXPECT_EQ(Catalog->TransferRelation(from, to, vector, nullptr, true, nullptr), 0);
  EXPECT_EQ(Catalog->GetRelation(to)->GetRecordCount(), 4);
  // Also holds after the transfer that failed, so an error does not keep the target locked.
  EXPECT_EQ(Catalog->GetRelation(to)->CountWriteLocks(), 0);
}

// Relation columns get their link tables with the table; the tables move with a rename and
// go with a delete, but for the columns listed to be kept.
TEST_F(TableManagementTest, RelationColumnsGetLinkTablesThatFollowRenameAndDelete) {
  MakeTable("tags");
  // Two kinds of relation column are added: TAGS names another table, while "@" makes SEE relate
  // the table to itself.
  std::vector<TColumnSpec> columns = OrderColumns(6, false);
  columns.push_back({"TAGS", qctRelation, 0, 0, "tags", ""});
  columns.push_back({"SEE", qctRelation, 0, 0, "@", ""});
  ColumnSet set(Services.get(), 6, columns);
  ASSERT_EQ(Catalog->CreateTable("docs", "", temDefault, "", 6, 1000, set.Defs(), nullptr, nullptr,
                                 nullptr, nullptr, rfmAll, nullptr),
            0)
      << Services->LastErrorMsg();
  EXPECT_EQ(Catalog->GetRelationCount(), 0);
  // Opened with the table and bound: "O-" + the owner, "R-" + the related table ("@": the
  // owner).
  const TQvlRltnIdx docs = Open("docs");
  ASSERT_GT(docs, 0) << Services->LastErrorMsg();
  TQvlRelation* table = Catalog->GetRelation(docs);
  auto column = [&](const std::string& name) {
    // Only this kind of column definition carries the indexes of the link table and the related
    // table. The cast gives null for a column of another kind.
    return dynamic_cast<TQvlAdlColumnDef*>(table->GetColumnDef(table->FindColumn(name, false)));
  };
  struct TSide {
    std::string Owner, Related;
    TQvlRltnIdx RelatedIdx;
    bool operator==(const TSide&) const = default;
  };
  auto side = [&](const std::string& name) {
    TQvlRelation* link = Catalog->GetRelation(column(name)->LinkedRltnIdx);
    // Without an open link table the empty side is returned, so the comparison fails with a
    // readable difference and no null pointer is followed.
    if (!link) return TSide{};
    return TSide{link->GetFieldName(1), link->GetFieldName(2), column(name)->RelatedRltnIdx};
  };
  EXPECT_EQ(side("TAGS"), (TSide{"O-docs", "R-tags", Catalog->FindRltnIdx("tags")}));
  EXPECT_EQ(side("SEE"), (TSide{"O-docs", "R-docs", docs}));
  ASSERT_EQ(Catalog->TryCloseRelation(docs, true, true), 0);
  ASSERT_EQ(Catalog->RenameTable("docs", "papers", ""), 0) << Services->LastErrorMsg();
  for (const std::string& f : Files())
    EXPECT_EQ(f.rfind("docs", 0), std::string::npos) << f;
  const TQvlRltnIdx papers = Open("papers");
  ASSERT_GT(papers, 0) << Services->LastErrorMsg();
  // The column number is taken while the table is open, because the deletion below is given a
  // number and works on the closed table.
  const int16_t see = Catalog->GetRelation(papers)->FindColumn("SEE", false);
  ASSERT_EQ(Catalog->TryCloseRelation(papers, true, true), 0);
  // rfmList keeps the link tables of the listed columns: the one of SEE stays and the one of TAGS
  // goes. Their names begin with "papers", so both had followed the rename.
  ASSERT_EQ(Catalog->DeleteTable("papers", "", rfmList, {see}), 0) << Services->LastErrorMsg();
  EXPECT_FALSE(fs::exists(Path("papers!rel_TAGS.qvlt")));
  EXPECT_TRUE(fs::exists(Path("papers!rel_SEE.qvlt")));
  EXPECT_FALSE(fs::exists(Path("papers.qvlt")));
}

// The link rows of a record go with it, under the record id it gets in the target.
TEST_F(TableManagementTest, TransferCopiesTheLinkRowsOfRelationColumns) {
  // The related table has two records, so the links below can name the ids 1 and 2.
  MakeTable("tags", 2);
  std::vector<TColumnSpec> columns = OrderColumns(6, false);
  columns.push_back({"TAGS", qctRelation, 0, 0, "tags", ""});
  ColumnSet set(Services.get(), 6, columns);
  for (const std::string name : {"docs", "copy"})
    ASSERT_EQ(Catalog->CreateTable(name, "", temDefault, "", 6, 1000, set.Defs(), nullptr, nullptr,
                                   nullptr, nullptr, rfmAll, nullptr),
              0)
        << Services->LastErrorMsg();
  const TQvlRltnIdx docs = Open("docs"), copy = Open("copy");
  ASSERT_GT(copy, 0) << Services->LastErrorMsg();
  auto append = [&](TQvlRltnIdx r, int32_t n) {
    TQvlAccessor* a = Catalog->GetAccessor(r);
    ASSERT_GE(a->InitRecord(true), 0);
    ASSERT_GE(a->SetAsStringA(2, OrderName(n), false), 0);
    ASSERT_GE(a->SetAsStringA(4, std::to_string(n), false), 0);
    ASSERT_GE(a->AppendRecord(), 0) << Services->LastErrorMsg();
  };
  // Gives the accessor of the link table behind TAGS, which is opened together with its owner.
  auto links = [&](TQvlRltnIdx r) {
    TQvlRelation* table = Catalog->GetRelation(r);
    auto* c =
        dynamic_cast<TQvlAdlColumnDef*>(table->GetColumnDef(table->FindColumn("TAGS", false)));
    return Catalog->GetAccessor(c->LinkedRltnIdx);
  };
  append(docs, 1);
  append(docs, 2);
  append(copy, 9); // the copied records get the ids 2 and 3
  for (const auto& [owner, related] : {std::pair{1, 1}, {1, 2}, {2, 2}}) {
    TQvlAccessor* a = links(docs);
    ASSERT_GE(a->InitRecord(true), 0);
    // In a link table column 1 holds the id of the owning record and column 2 that of the related
    // one.
    a->WriteInt32(1, owner, false);
    a->WriteInt32(2, related, false);
    ASSERT_GE(a->AppendRecord(), 0) << Services->LastErrorMsg();
  }
  TQvlTransferVector v;
  Catalog->GetTakeOver(docs, copy, v, false);
  ASSERT_EQ(Catalog->TransferRelation(docs, copy, v, nullptr, false, nullptr), 2)
      << Services->LastErrorMsg();
  std::set<std::pair<int32_t, int32_t>> rows;
  TQvlAccessor* a = links(copy);
  a->SetAccess(QvlRecordNoAccess, false);
  for (int16_t s = a->First(); s == 0; s = a->Next()) {
    int32_t owner = 0, related = 0;
    EXPECT_TRUE(a->ReadInt32(1, owner) && a->ReadInt32(2, related));
    rows.emplace(owner, related);
  }
  // The owners 1 and 2 became 2 and 3 because the target already had a record. So (1, 1), (1, 2)
  // and (2, 2) turn into (2, 1), (2, 2) and (3, 2), while the related ids stay, as both tables
  // relate to the same tags.
  EXPECT_EQ(rows, (std::set<std::pair<int32_t, int32_t>>{{2, 1}, {2, 2}, {3, 2}}));
}

TEST_F(TableManagementTest, RelationColumnsNeedARecordIdAndAreAtMostTen) {
  std::vector<TColumnSpec> columns = OrderColumns(6, false);
  for (int i = 1; i <= 11; ++i)
    columns.push_back({"R" + std::to_string(i), qctRelation, 0, 0, "@", ""});
  ColumnSet eleven(Services.get(), 6, columns);
  EXPECT_EQ(Catalog->CreateTable("many", "", temDefault, "", 6, 1000, eleven.Defs(), nullptr,
                                 nullptr, nullptr, nullptr, rfmAll, nullptr),
            -73);
  // Ten are accepted. The name "many" is used again, so the refused creation must have left
  // nothing that would block it.
  columns.pop_back();
  ColumnSet ten(Services.get(), 6, columns);
  EXPECT_EQ(Catalog->CreateTable("many", "", temDefault, "", 6, 1000, ten.Defs(), nullptr, nullptr,
                                 nullptr, nullptr, rfmAll, nullptr),
            0)
      << Services->LastErrorMsg();
  // A link row names its owner by record id, so a table without a record id column cannot have
  // relation columns and is refused with -64.
  ColumnSet noId(Services.get(), 6,
                 {{"NAME", qctString, 20, 0, "", ""}, {"TAGS", qctRelation, 0, 0, "@", ""}});
  EXPECT_EQ(Catalog->CreateTable("plain", "", temDefault, "", 6, 1000, noId.Defs(), nullptr,
                                 nullptr, nullptr, nullptr, rfmAll, nullptr),
            -64);
  for (const std::string& f : Files())
    EXPECT_EQ(f.rfind("plain", 0), std::string::npos) << f;
}

// A creation whose writes fail at any point either succeeds with a sound table or fails
// without a slot left taken and without a table that opens half made.
TEST_F(TableManagementTest, CreateUnderFailingWritesIsWholeOrFails) {
  ThvOSFileSystem inner(Dir.Path());
  auto owned = std::make_unique<TFaultFileSystem>(inner);
  // The services take the file system over, so a plain pointer is kept for steering the faults.
  TFaultFileSystem* faulty = owned.get();
  Services->SetDataFileSystem(std::move(owned));
  TQvlNamedDefs indexes;
  indexes.Add(new TQvlSortDef("byname", "NAME", true, false));
  // A creation without faults, needed to count the changes; that count is the number of rounds
  // below.
  ASSERT_EQ(CreateOrders("dry", 6, &indexes), 0) << Services->LastErrorMsg();
  const int64_t changes = faulty->Changes();
  ASSERT_GT(changes, 4);
  for (int64_t n = 0; n < changes; ++n) {
    // A new name in each round, so that files left by one failed creation cannot affect the next.
    const std::string name = "t" + std::to_string(n);
    const int64_t start = faulty->Changes();
    // The counter keeps running across rounds, so the failing point is given from its present
    // value. Each round lets the creation get one change further than the one before.
    faulty->FailFrom(start + n);
    const int16_t r = CreateOrders(name, 6, &indexes);
    // Writes work again before the table is opened, so the open is judged by what is on disk and
    // not by the fault.
    faulty->Heal();
    EXPECT_EQ(Catalog->GetRelationCount(), 0) << n;
    const TQvlRltnIdx opened = Catalog->OpenTable(name, "", 15, true, false, false);
    // Success obliges the table to open with its index. After a failure it may or may not open,
    // but if it does it must be empty and close cleanly.
    if (r == 0) {
      ASSERT_GT(opened, 0) << n << ": " << Services->LastErrorMsg();
      EXPECT_GE(Catalog->GetRelation(opened)->GetIndexNo("byname"), 0) << n;
    }
    if (opened > 0) {
      EXPECT_EQ(Catalog->GetRelation(opened)->GetRecordCount(), 0) << n;
      EXPECT_EQ(Catalog->TryCloseRelation(opened, true, true), 0) << n;
    }
  }
}

} // namespace

namespace {

TEST_F(TableManagementTest, DeletingADatabaseNeedsItsControlFileAndDeletesOnlyItsOwnFiles) {
  MakeTable("orders");
  MakeTable("parts", 2, 4);
  std::ofstream(Path("notes.txt")) << "not ours";
  fs::create_directories(Path("sub"));
  // Named like a table of the database but in a subdirectory, so it shows that the deletion does
  // not go down into directories.
  std::ofstream(Path("sub/orders.qvlt")) << "not ours either";
  const auto all = Files();
  // No control file: no database, nothing deleted.
  EXPECT_EQ(Catalog->DeleteDatabase(), -37);
  EXPECT_EQ(Files(), all);
  const std::string control = ControlFilePath(Dir.Path());
  // Adding the control file is the only difference from the refused call, and it is enough for the
  // deletion to go ahead.
  ASSERT_TRUE(EnsureControlFile(OS, control));
  EXPECT_EQ(Catalog->DeleteDatabase(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Files(), (std::vector<std::string>{"notes.txt", "sub"}));
  EXPECT_TRUE(fs::exists(Path("sub/orders.qvlt")));
  EXPECT_EQ(Catalog->GetRelationCount(), 0);
}

} // namespace

namespace {

TEST_F(TableManagementTest, UnnamedChecksAndForeignKeysAreNumberedAndNamesMustDiffer) {
  MakeTable("parent");
  ASSERT_GT(Open("parent"), 0);
  // Every foreign key here ties N to the parent's N with no action on update or delete; only the
  // name and the parent vary.
  auto fk = [](const std::string& name, const std::string& parent) {
    auto* def = new TQvlForeignKeyDef(name, "N", parent, "N", traNone, traNone);
    return def;
  };
  TQvlNamedDefs checks;
  // Two empty names do not count as equal: each gets its number before it could clash with the
  // other.
  checks.Add(new TQvlCheckDef("", nullptr));
  checks.Add(new TQvlCheckDef("", nullptr));
  TQvlNamedDefs keys;
  keys.Add(fk("", "parent"));
  keys.Add(fk("", "parent"));
  ColumnSet columns(Services.get(), 6, OrderColumns(6));
  // The parent of a foreign key must be open.
  TQvlNamedDefs orphan;
  orphan.Add(fk("", "nowhere"));
  // The missing parent gives -88 before any file named "child0" is left behind.
  EXPECT_EQ(Catalog->CreateTable("child0", "", temDefault, "", 6, 1000, columns.Defs(), nullptr,
                                 nullptr, &orphan, nullptr, rfmNone, nullptr),
            -88);
  // Two checks of one name.
  TQvlNamedDefs twice;
  twice.Add(new TQvlCheckDef("c", nullptr));
  twice.Add(new TQvlCheckDef("C", nullptr));
  // "c" and "C" differ only in letter case and still count as the same name, hence -71.
  EXPECT_EQ(Catalog->CreateTable("child1", "", temDefault, "", 6, 1000, columns.Defs(), nullptr,
                                 &twice, nullptr, nullptr, rfmNone, nullptr),
            -71);
  for (const std::string& f : Files())
    EXPECT_EQ(f.find("child"), std::string::npos) << f;
  // The names given: Check1, Check2, FK1, FK2 (the definitions are named in place).
  Catalog->CreateTable("child", "", temDefault, "", 6, 1000, columns.Defs(), nullptr, &checks,
                       &keys, nullptr, rfmNone, nullptr);
  // Checks and foreign keys are numbered separately, each from 1.
  EXPECT_EQ(checks.GetItem(0)->Name(), "Check1");
  EXPECT_EQ(checks.GetItem(1)->Name(), "Check2");
  EXPECT_EQ(keys.GetItem(0)->Name(), "FK1");
  EXPECT_EQ(keys.GetItem(1)->Name(), "FK2");
}

} // namespace

namespace {

// Keys, unique indexes and foreign keys between tables made through the catalog.
class KeyedTablesTest : public TableManagementTest {
protected:
  // Tables find the parents of their foreign keys through the catalog, as in a session.
  void SetUp() override {
    TableManagementTest::SetUp();
    // The callbacks hold a plain pointer to the catalog, so they are valid only while it exists;
    // TearDown removes them before the base fixture is taken down.
    TQvlCatalog* catalog = Catalog.get();
    Services->OnFindRltnIdx = [catalog](const std::string& name) {
      return catalog->FindRltnIdx(name);
    };
    Services->OnCalcRltnHdl = [catalog](TQvlRltnIdx r) { return catalog->CalcRltnHdl(r); };
  }
  void TearDown() override {
    Services->OnFindRltnIdx = nullptr;
    Services->OnCalcRltnHdl = nullptr;
    TableManagementTest::TearDown();
  }
  // Like CreateOrders, but with keys, foreign keys and a capacity of choice, always at level 6. A
  // null list means none of that kind.
  int16_t CreateKeyed(const std::string& path, TQvlNamedDefs* keys, TQvlNamedDefs* foreignKeys,
                      TQvlNamedDefs* indexes = nullptr, int32_t capacity = 1000) {
    ColumnSet columns(Services.get(), 6, OrderColumns(6));
    return Catalog->CreateTable(path, "", temDefault, "", 6, capacity, columns.Defs(), keys,
                                nullptr, foreignKeys, indexes, rfmNone, nullptr);
  }
  // A child table whose N names the parent's N; true when it is made and opens.
  bool ChildOpens(const std::string& child, const std::string& parent) {
    // The parent must be open already, or the creation fails. On false the services' last error
    // tells which of the two steps went wrong.
    TQvlNamedDefs fks;
    fks.Add(new TQvlForeignKeyDef("toParent", "N", parent, "N", traNone, traNone));
    if (CreateKeyed(child, nullptr, &fks) < 0) return false;
    return Open(child) > 0;
  }
};

TEST_F(KeyedTablesTest, AKeyGivenAtCreationHasAnIndexFileAndServesAsParentIndex) {
  for (const std::string name : {"PK", ""}) {
    // The length of the name keeps the two rounds apart: "PK" gives parent2 and child2, the
    // unnamed key parent0 and child0.
    const std::string parent = "parent" + std::to_string(name.size());
    TQvlNamedDefs keys;
    keys.Add(new TQvlCandidateKeyDef(name, true, "N"));
    ASSERT_EQ(CreateKeyed(parent, &keys, nullptr), 0) << Services->LastErrorMsg();
    const TQvlRltnIdx r = Open(parent);
    ASSERT_GT(r, 0) << Services->LastErrorMsg();
    TQvlRelation* rel = Catalog->GetRelation(r);
    // A primary key given without a name is found under the index name "sys_Primary".
    const int16_t no = rel->GetIndexNo(name.empty() ? "sys_Primary" : name);
    ASSERT_GE(no, 0) << name;
    EXPECT_TRUE(rel->CheckIndexOpen(TQvlIndexNo(no), false)) << name << Services->LastErrorMsg();
    EXPECT_EQ(rel->GetIndexSpecification(TQvlIndexNo(no), true, false, 0, false), "N") << name;
    // The parent was given no index of its own, so the child can only rely on the one that came
    // with the key.
    EXPECT_TRUE(ChildOpens("child" + std::to_string(name.size()), parent))
        << name << Services->LastErrorMsg();
  }
}

// At level 6 the columns of a primary key take no null; those of another key keep theirs.
TEST_F(KeyedTablesTest, PrimaryKeyColumnsTakeNoNull) {
  TQvlNamedDefs keys;
  // The second argument marks the primary key: NAME belongs to it and loses its nulls, while D is
  // in a key that is not primary and stays nullable.
  keys.Add(new TQvlCandidateKeyDef("PK", true, "NAME"));
  keys.Add(new TQvlCandidateKeyDef("ByDay", false, "D"));
  ASSERT_EQ(CreateKeyed("people", &keys, nullptr), 0) << Services->LastErrorMsg();
  const TQvlRltnIdx r = Open("people");
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  TQvlRelation* table = Catalog->GetRelation(r);
  EXPECT_FALSE(table->GetColumnDef(table->FindColumn("NAME", false))->Nullable());
  EXPECT_TRUE(table->GetColumnDef(table->FindColumn("D", false))->Nullable());
}

TEST_F(KeyedTablesTest, AForeignKeyFindsAUniqueParentIndex) {
  // Both rounds expect the child to be made and to open, with a unique index on the parent's N as
  // well as with one that allows duplicates.
  for (const bool unique : {true, false}) {
    const std::string parent = unique ? "uparent" : "nparent";
    TQvlNamedDefs indexes;
    indexes.Add(new TQvlSortDef("byn", "N", unique, false));
    ASSERT_EQ(CreateKeyed(parent, nullptr, nullptr, &indexes), 0) << Services->LastErrorMsg();
    ASSERT_GT(Open(parent), 0);
    EXPECT_TRUE(ChildOpens(parent + "child", parent)) << unique << Services->LastErrorMsg();
  }
}

TEST_F(KeyedTablesTest, CreateRefusesACapacityOfNoRecords) {
  for (const int32_t capacity : {0, -1, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(CreateKeyed("empty", nullptr, nullptr, nullptr, capacity), -117) << capacity;
    // A table without columns gets the same code -117, so the message is checked to tell the two
    // causes apart.
    EXPECT_NE(Services->LastErrorMsg().find("Capacity"), std::string::npos);
    EXPECT_TRUE(Files().empty()) << capacity;
  }
  // 1 is the smallest capacity that is accepted, right beside the refused 0.
  EXPECT_EQ(CreateKeyed("one", nullptr, nullptr, nullptr, 1), 0);
  EXPECT_GT(Open("one"), 0) << Services->LastErrorMsg();
}

} // namespace
