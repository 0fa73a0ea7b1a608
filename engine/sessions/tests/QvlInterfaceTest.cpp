#include "QvlInterface.h"
#include "FieldSpecs.h"

#include "AnsiCodePage.h"
#include "QplCompiler.h"
#include "QplConditions.h"
#include "QplSystem.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFulltextIndex.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "TestDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

std::string ErrorMessage(int32_t code, int16_t maxLen = 255) {
  char16_t buffer[256];
  std::fill(std::begin(buffer), std::end(buffer), char16_t(0x7777));
  EXPECT_EQ(QvlGetErrorMessage(code, buffer, maxLen), 0);
  return WideToUtf8(buffer);
}

std::string LastError(int16_t sess, int16_t* code = nullptr) {
  char16_t buffer[512] = {};
  int16_t c = 0;
  EXPECT_EQ(QvlSessGetLastError(sess, &c, buffer, 511), 0);
  if (code) *code = c;
  return WideToUtf8(buffer);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TQvlFieldSpec Col(const std::string& name, int16_t type, int32_t param, uint8_t options = 0,
                  const std::string& selectOrLink = "", const std::string& formula = "") {
  return MakeFieldSpec(name, type, param, options, selectOrLink, formula);
}

// A local session with a directory database open in a fresh directory.
class InterfaceTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Location = U(Dir);
    Sess = QvlCreateSession(Location.c_str());
    ASSERT_GE(Sess, 1);
  }
  void TearDown() override {
    if (Sess > 0) QvlSessDelete(Sess);
    OsTestDir::TearDown();
  }
  void OpenDb(uint16_t flags = 0) {
    ASSERT_EQ(QvlSessOpenDb(Sess, Location.c_str(), u"", u"", 0, flags), 0) << LastError(Sess);
  }
  // A level-6 table with a name and an amount column, opened: its relation handle.
  int16_t MakeTable(const std::string& name, int16_t keys = 0, int16_t checks = 0) {
    TQvlFieldSpec fields[] = {Col("Name", 1, 20), Col("Amount", 3, 2, 32)};
    TQvlTableInfo info{};
    FillSpecText(info.FileName, name);
    info.Level = 6;
    info.Capacity = 100;
    TQvlKeySpec key{};
    key.IsPrimaryKey = true;
    FillSpecText(key.Name, "K");
    FillSpecText(key.Fields, "Name");
    TQvlCheckSpec check{};
    FillSpecText(check.Name, "C");
    FillSpecText(check.SearchCondition, "Amount >= 0");
    EXPECT_EQ(
        QvlSessCreateTable(Sess, &info, u"", 2, fields, keys, &key, checks, &check, 0, nullptr), 0)
        << LastError(Sess);
    return QvlSessOpenTable(Sess, U(name).c_str(), u"", 15, true, false);
  }

  std::u16string Location;
  int16_t Sess = 0;
};

TEST(InterfaceFixedRoutines, VersionLevelAndResultTexts) {
  EXPECT_EQ(QvlGetEngineVersion(), 8102);
  EXPECT_EQ(QvlGetTableLevel(), 6);
  EXPECT_EQ(ErrorMessage(0), "No error");
  EXPECT_EQ(ErrorMessage(-101), "The table handle is invalid");
  EXPECT_EQ(ErrorMessage(-59), "The SQL command has an error at row %d, column %d");
  // Codes without a row give the text of code 1.
  EXPECT_EQ(ErrorMessage(-4), "Unknown error");
  EXPECT_EQ(ErrorMessage(12345), "Unknown error");
  // Only the low 16 bits of a code count.
  EXPECT_EQ(ErrorMessage(0x1FF9B), "The table handle is invalid"); // 0xFF9B is -101
  EXPECT_EQ(ErrorMessage(65536), "No error");
  // At most MaxLen characters, then a zero.
  EXPECT_EQ(ErrorMessage(-101, 5), "The t");
  EXPECT_EQ(ErrorMessage(-101, 0), "");
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), char16_t('#'));
  EXPECT_EQ(QvlGetErrorMessage(-101, buffer, 5), 0);
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(buffer[6], u'#'); // nothing written past MaxLen + 1
  EXPECT_EQ(QvlGetErrorMessage(-101, nullptr, 5), 0);
}

TEST(InterfaceFixedRoutines, SessionHandleLimitAndReuse) {
  std::vector<int16_t> handles;
  for (int i = 0; i < 100; ++i) {
    const int16_t h = QvlCreateSession(u"");
    ASSERT_EQ(h, i + 1);
    handles.push_back(h);
  }
  EXPECT_EQ(QvlCreateSession(u""), QVL_ERR_CREATE_SESSION);
  EXPECT_EQ(QvlSessDelete(37), 0);
  EXPECT_EQ(QvlSessDelete(37), QVL_ERR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(QvlCreateSession(u""), 37); // the released handle comes back first
  EXPECT_EQ(QvlCreateSession(u""), QVL_ERR_CREATE_SESSION);
  for (int16_t h : handles)
    EXPECT_EQ(QvlSessDelete(h), 0);
  // A location on a server that cannot be reached makes no session.
  EXPECT_EQ(QvlCreateSession(u"/data/firm@noserver"), QVL_ERR_TIMEOUT);
  for (int16_t h : handles)
    EXPECT_FALSE(SessionExists(h));
}

TEST_F(InterfaceTest, DefaultNetParams) {
  TQvlNetParams p;
  std::memset(&p, 0x5A, sizeof p);
  ASSERT_EQ(QvlSessGetDefaultNetParams(Sess, &p), 0);
  EXPECT_EQ(QvlFieldText(p.NetDirs), "AUTO");
  EXPECT_EQ(QvlFieldText(p.StationName), "Undefined");
  EXPECT_EQ(QvlFieldText(p.PrivateDir), "");
  EXPECT_EQ(QvlFieldText(p.ReadOnlyDirs), "");
  EXPECT_EQ(p.ServerTimeout, 20000);
  EXPECT_LE(p.StationNo, 2147483646u);
  // The whole record is written: no byte of the caller's stays. (Filled with two patterns:
  // a written byte, such as one of the random station number's, may equal one of them.)
  TQvlNetParams q;
  std::memset(&q, 0xA5, sizeof q);
  ASSERT_EQ(QvlSessGetDefaultNetParams(Sess, &q), 0);
  const auto* first = reinterpret_cast<const uint8_t*>(&p);
  const auto* second = reinterpret_cast<const uint8_t*>(&q);
  for (size_t i = 0; i < sizeof p; ++i)
    EXPECT_FALSE(first[i] == 0x5A && second[i] == 0xA5) << "byte " << i << " not written";

  // The parameters reach the session's services.
  FillSpecText(p.StationName, "Desk 7");
  FillSpecText(p.PrivateDir, Dir + "/private/me");
  p.StationNo = 4711;
  ASSERT_EQ(QvlSessSetNetParams(Sess, &p), 0);
  TQvlServices* services = LocalSessionOfHandle(Sess)->Services();
  EXPECT_EQ(services->StationName, "Desk 7");
  EXPECT_EQ(services->StationId, 4711u);
  EXPECT_EQ(services->NetDrv, "AUTO");
  EXPECT_TRUE(fs::is_directory(Dir + "/private/me"));
}

TEST_F(InterfaceTest, DirectoryDatabaseControlFileBytes) {
  OpenDb();
  const std::string folder = fs::path(Dir).filename().string();
  const std::string control = Dir + "/" + folder + ".qvld";
  EXPECT_EQ(FileBytes(control), "Quorvel database control file for directory-based database");
  EXPECT_EQ(QvlSessIsSingleFile(Sess), 0);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  EXPECT_EQ(QvlSessIsSingleFile(Sess), QVL_ERR_INVALID_SESSION_HANDLE); // closed
  // Opening again leaves the file as it is.
  const auto written = fs::last_write_time(control);
  OpenDb();
  EXPECT_EQ(fs::last_write_time(control), written);
  // A location naming an ordinary file opens that file's directory.
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  Put("notes.txt", "x");
  ASSERT_EQ(QvlSessOpenDb(Sess, U(Path("notes.txt")).c_str(), u"", u"", 0, 0), 0);
  EXPECT_EQ(QvlSessIsSingleFile(Sess), 0);
}

TEST_F(InterfaceTest, OpenDbFailuresAndSingleFileDatabases) {
  // A missing file with an extension, and a name without one whose ".qvld" is missing.
  EXPECT_EQ(QvlSessOpenDb(Sess, U(Path("none.abc")).c_str(), u"", u"", 0, 0),
            QVL_ERR_DATABASE_NOT_FOUND);
  int16_t code = 0;
  EXPECT_NE(LastError(Sess, &code).find("none.abc"), std::string::npos);
  EXPECT_EQ(code, -37);
  EXPECT_EQ(QvlSessOpenDb(Sess, U(Path("firm")).c_str(), u"", u"", 0, 0),
            QVL_ERR_DATABASE_NOT_FOUND);
  EXPECT_EQ(QvlSessIsSingleFile(Sess), QVL_ERR_INVALID_SESSION_HANDLE);

  // A single-file database: created once, refused a second time, left untouched.
  ASSERT_EQ(QvlSessCreateDatabase(Sess, dbtSingleFile, U(Path("firm")).c_str(), tmlUnmanaged,
                                  temDefault, u""),
            0);
  const std::string container = FileBytes(Path("firm.qvld"));
  EXPECT_FALSE(container.empty());
  EXPECT_EQ(QvlSessCreateDatabase(Sess, dbtSingleFile, U(Path("firm.qvld")).c_str(), tmlUnmanaged,
                                  temDefault, u""),
            QVL_ERR_FILE_ACCESS);
  EXPECT_EQ(FileBytes(Path("firm.qvld")), container);

  ASSERT_EQ(QvlSessOpenDb(Sess, U(Path("firm")).c_str(), u"", u"", 0, 0), 0) << LastError(Sess);
  EXPECT_EQ(QvlSessIsSingleFile(Sess), 1);
  // A container has no exclusive files: exclusive use of a table is refused when the
  // database is shared.
  MakeTable("orders");
  EXPECT_EQ(QvlSessOpenTable(Sess, u"orders", u"", 271, true, false), QVL_ERR_ENGINE);
  const std::string message = LastError(Sess, &code);
  EXPECT_EQ(code, -117);
  EXPECT_NE(message.find("orders"), std::string::npos);
  EXPECT_NE(message.find("Exlusive"), std::string::npos);

  // Creating a database on an open session is refused, and no exception leaves the call.
  EXPECT_EQ(QvlSessCreateDatabase(Sess, dbtDbDirectory, U(Path("other")).c_str(), tmlUnmanaged,
                                  temDefault, u""),
            QVL_ERR_EXCEPTION);
  EXPECT_EQ(LastError(Sess, &code),
            "Exception: Session must not be open to create a new database.");
  EXPECT_EQ(code, -123);

  // A second session of the process may not take the container exclusively.
  const int16_t other = QvlCreateSession(u"");
  EXPECT_EQ(QvlSessOpenDb(other, U(Path("firm")).c_str(), u"", u"", 0, QVL_OPEN_EXCLUSIVE),
            QVL_ERR_CREATE_SESSION);
  EXPECT_EQ(QvlSessOpenDb(other, U(Path("firm")).c_str(), u"", u"", 0, 0), 0);
  EXPECT_EQ(QvlSessDelete(other), 0);
}

TEST_F(InterfaceTest, TablesThroughTheSessionRoutines) {
  OpenDb();
  const int16_t orders = MakeTable("orders", 1, 1);
  ASSERT_GT(orders, 0);
  EXPECT_EQ(orders, (Sess - 1) * 256 + 1);
  EXPECT_EQ(MakeTable("parts"), (Sess - 1) * 256 + 2);
  EXPECT_EQ(QvlSessExistsTable(Sess, u"parts"), 1);
  EXPECT_EQ(QvlSessExistsTable(Sess, u"nothing"), 0);

  // Table names: the length of the whole list, copied only when asked for.
  char16_t names[64];
  std::fill(std::begin(names), std::end(names), char16_t('#'));
  EXPECT_EQ(QvlSessGetTableNames(Sess, names, 0), 12);
  EXPECT_EQ(names[0], u'#');
  EXPECT_EQ(QvlSessGetTableNames(Sess, names, 63), 12);
  const std::string list = WideToUtf8(names);
  EXPECT_TRUE(list == "orders;parts" || list == "parts;orders") << list;
  EXPECT_EQ(QvlSessGetTableNames(Sess, names, 4), 12);
  EXPECT_EQ(WideToUtf8(names).size(), 4u);

  // Opening a table twice, a missing table, a wrong key.
  EXPECT_EQ(QvlSessOpenTable(Sess, u"orders", u"", 15, true, false), QVL_ERR_CANNOT_OPEN_TABLE);
  EXPECT_EQ(QvlSessAddTable(Sess, u"nothing"), QVL_ERR_CANNOT_OPEN_TABLE);
  EXPECT_EQ(QvlSessFindRltnHdl(Sess, u"ORDERS"), orders);
  EXPECT_EQ(QvlSessFindRltnHdl(Sess, u"nothing"), 0);

  // Relation routines on it.
  EXPECT_EQ(QvlRltnRecordCount(orders), 0);
  EXPECT_EQ(QvlRltnGetCheckCount(orders), 1);
  TQvlCheckSpec check{};
  EXPECT_EQ(QvlRltnGetCheckSpec(orders, 1, &check), QVL_ERR_NO_INDEX);
  EXPECT_EQ(QvlRltnGetCheckSpec(orders, -1, &check), QVL_ERR_NO_INDEX);
  ASSERT_EQ(QvlRltnGetCheckSpec(orders, 0, &check), 0);
  EXPECT_EQ(QvlFieldText(check.SearchCondition), "Amount >= 0");
  TQvlIntegrityRuleSpec rule{};
  EXPECT_EQ(QvlRltnGetIntegrityRuleSpec(orders, 0, &rule), QVL_ERR_UNKNOWN_COLUMN);
  char16_t desc[128];
  EXPECT_EQ(QvlRltnCreateIndex(orders, u"ByName", u"Name", true, 100, nullptr), 0)
      << LastError(Sess);
  EXPECT_EQ(QvlRltnGetIndexDesc(orders, u"ByName", desc, 127, true, false), 1);
  EXPECT_EQ(WideToUtf8(desc), "Name");
  EXPECT_EQ(QvlRltnGetIndexDesc(orders, u"ByName", desc, 2, true, false), 1);
  EXPECT_EQ(WideToUtf8(desc), "Na"); // cut at the caller's length
  char16_t indexNames[256] = {};
  EXPECT_EQ(QvlRltnGetIndexNames(orders, indexNames, 255), 0);
  EXPECT_EQ(WideToUtf8(indexNames), "K,ByName"); // the key's index, then the new one
  EXPECT_EQ(QvlRltnCreateIndex(orders, u"Bad", u"NoColumn", false, 100, nullptr),
            QVL_ERR_INVALID_INDEX_DEF);
  EXPECT_EQ(QvlRltnDeleteIndex(orders, u"NoSuchIndex"), QVL_ERR_NO_INDEX);
  EXPECT_EQ(QvlRltnDeleteIndex(orders, u"ByName"), 0);

  // Restructuring to level 3 with a key is refused before anything changes.
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "orders");
  info.Level = 3;
  TQvlKeySpec key{};
  EXPECT_EQ(
      QvlRltnRestructure(orders, &info, u"", 0, nullptr, 1, &key, 0, nullptr, 0, nullptr, nullptr),
      QVL_ERR_RESTRUCTURE);
  int16_t code = 0;
  const std::string message = LastError(Sess, &code);
  EXPECT_EQ(code, -117);
  EXPECT_NE(message.find("orders"), std::string::npos);
  EXPECT_NE(message.find("Checks"), std::string::npos);

  // Renaming, removing and deleting tables.
  EXPECT_EQ(QvlRltnClose(orders), 0);
  EXPECT_EQ(QvlRltnRecordCount(orders), QVL_ERR_INVALID_TABLE_HANDLE);
  EXPECT_EQ(QvlSessRenameTable(Sess, u"parts", u"pieces", u""), 0) << LastError(Sess);
  EXPECT_EQ(QvlSessExistsTable(Sess, u"pieces"), 1);
  EXPECT_EQ(QvlSessRemoveTable(Sess, u"pieces"), 0);
  EXPECT_EQ(QvlSessDeleteTable(Sess, u"pieces", u""), 0);
  EXPECT_EQ(QvlSessExistsTable(Sess, u"pieces"), 0);
  EXPECT_EQ(QvlSessDeleteTable(Sess, u"pieces", u""), QVL_ERR_DELETE_TABLE);
}

TEST_F(InterfaceTest, ManagedDatabaseAndDeletingDatabases) {
  const std::u16string firm = U(Path("firm"));
  ASSERT_EQ(QvlSessCreateDatabase(Sess, dbtDbDirectory, firm.c_str(), tmlManaged, temDefault, u""),
            0)
      << LastError(Sess);
  EXPECT_TRUE(fs::exists(Path("firm/sys_UserTables.qvlt")));
  EXPECT_TRUE(fs::exists(Path("firm/sys_UserColumns.qvlt")));
  EXPECT_EQ(QvlSessIsSingleFile(Sess), QVL_ERR_INVALID_SESSION_HANDLE); // closed again
  ASSERT_EQ(QvlSessOpenDb(Sess, firm.c_str(), u"", u"", 0, 0), 0) << LastError(Sess);
  TQvlDatabaseInfo info{-1, -1};
  ASSERT_EQ(QvlSessGetDbInfo(Sess, &info), 0);
  EXPECT_EQ(info.ManagementLevel, tmlManaged);
  EXPECT_EQ(info.EncryptionMethod, temNone);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);

  // Deleting the database removes its tables and its control file; other files stay.
  fs::create_directories(Path("firm/sub"));
  Put("firm/sub/keep.txt", "k");
  Put("firm/notes.txt", "n");
  ASSERT_EQ(QvlSessDeleteDatabase(Sess, firm.c_str(), u""), 0) << LastError(Sess);
  EXPECT_FALSE(fs::exists(Path("firm/sys_UserTables.qvlt")));
  EXPECT_FALSE(fs::exists(ControlFilePath(Path("firm"))));
  EXPECT_TRUE(fs::exists(Path("firm/sub/keep.txt"))); // subdirectories stay
  EXPECT_EQ(Get("firm/notes.txt"), "n");

  // A folder that was no database is refused and left as it was (no control file made).
  fs::create_directories(Path("plain"));
  Put("plain/letter.txt", "dear");
  EXPECT_EQ(QvlSessDeleteDatabase(Sess, U(Path("plain")).c_str(), u""), QVL_ERR_DELETE_TABLE);
  EXPECT_EQ(Get("plain/letter.txt"), "dear");
  EXPECT_FALSE(fs::exists(ControlFilePath(Path("plain"))));
}

// The managed database's system tables follow its tables: a table made through the session
// is listed with its columns and its key masked, a rename renames its rows, a delete removes
// them.
TEST_F(InterfaceTest, ManagedSystemTablesFollowTheTables) {
  const std::u16string firm = U(Path("firm"));
  ASSERT_EQ(QvlSessCreateDatabase(Sess, dbtDbDirectory, firm.c_str(), tmlManaged, temDefault, u""),
            0)
      << LastError(Sess);
  ASSERT_EQ(QvlSessOpenDb(Sess, firm.c_str(), u"", u"", 0, 0), 0) << LastError(Sess);
  TQvlCatalog& catalog = *LocalSessionOfHandle(Sess)->Catalog();
  auto rows = [&](TQvlRltnIdx system, std::vector<int16_t> columns) {
    std::vector<std::string> seen;
    TQvlAccessor* a = catalog.GetAccessor(system);
    a->SetAccess(QvlRecordNoAccess, false);
    for (int16_t s = a->First(); s == 0; s = a->Next()) {
      std::string row;
      for (int16_t c : columns) {
        AnsiString text;
        a->GetAsString(c, text);
        row += (row.empty() ? "" : "|") + AnsiToUtf8(text);
      }
      seen.push_back(row);
    }
    return seen;
  };
  TQvlFieldSpec fields[] = {Col("Name", 1, 20), Col("N", 2, 0)};
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "orders");
  info.Level = 6;
  info.Capacity = 100;
  info.EncryptionMethod = temBlowfish;
  ASSERT_EQ(
      QvlSessCreateTable(Sess, &info, u"s3cret", 2, fields, 0, nullptr, 0, nullptr, 0, nullptr), 0)
      << LastError(Sess);
  EXPECT_EQ(rows(1, {1, 3}), (std::vector<std::string>{"orders|********"}));
  EXPECT_EQ(rows(2, {1, 2, 3}), (std::vector<std::string>{"orders|Name|1", "orders|N|2"}));
  ASSERT_EQ(catalog.RenameTable("orders", "sales", "s3cret"), 0) << LastError(Sess);
  EXPECT_EQ(rows(1, {1, 3}), (std::vector<std::string>{"sales|********"}));
  EXPECT_EQ(rows(2, {1, 2}), (std::vector<std::string>{"sales|Name", "sales|N"}));
  ASSERT_EQ(catalog.DeleteTable("sales", "s3cret", rfmAll, {}), 0) << LastError(Sess);
  EXPECT_TRUE(rows(1, {1}).empty());
  EXPECT_TRUE(rows(2, {1}).empty());
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
}

TEST_F(InterfaceTest, PasswordCallbackAndSettings) {
  OpenDb();
  TQvlFieldSpec fields[] = {Col("Name", 1, 20)};
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "secret");
  info.Level = 6;
  info.Capacity = 100;
  info.EncryptionMethod = temBlowfish;
  ASSERT_EQ(
      QvlSessCreateTable(Sess, &info, u"right", 1, fields, 0, nullptr, 0, nullptr, 0, nullptr), 0)
      << LastError(Sess);
  EXPECT_EQ(QvlSessOpenTable(Sess, u"secret", u"wrong", 15, true, false), QVL_ERR_WRONG_PASSWORD);
  const int16_t rltn = QvlSessOpenTable(Sess, u"secret", u"right", 15, true, false);
  ASSERT_GT(rltn, 0) << LastError(Sess);
  ASSERT_EQ(QvlRltnGetTableInfo(rltn, &info), 0);
  EXPECT_EQ(info.EncryptionMethod, temBlowfish);

  // The catalog's retries ask the callback; its key reaches the table.
  ASSERT_EQ(QvlRltnClose(rltn), 0);
  static int asked;
  asked = 0;
  ASSERT_EQ(QvlSessSetPasswordCallback(Sess,
                                       [](int16_t, const char16_t* table, char16_t* key) {
                                         ++asked;
                                         EXPECT_EQ(WideToUtf8(table), "secret");
                                         std::u16string right = u"right";
                                         std::copy(right.begin(), right.end() + 1, key);
                                         return int16_t(0);
                                       }),
            0);
  EXPECT_GT(LocalSessionOfHandle(Sess)->Catalog()->TryOpenTable("secret", "wrong", 15, true, false),
            0);
  EXPECT_EQ(asked, 1);

  ASSERT_EQ(QvlSessSetSettings(Sess, true, false, false, 1234), 0);
  TQvlServices* services = LocalSessionOfHandle(Sess)->Services();
  EXPECT_TRUE(services->CaseSensitive);
  EXPECT_FALSE(services->AutoCreateIndexes);
  EXPECT_EQ(services->LockingTimeout, 1234);
  ASSERT_EQ(QvlSessSetSystemSettings(Sess, 8192, 1024), 0);
  EXPECT_EQ(services->DefIndPageSize, 8192);
  EXPECT_EQ(QvlSessGetIsolationLevel(Sess), tilNone);
}

// Every routine answers an invalid handle with its kind's code and changes nothing: the
// handle 0, a released session, a relation of a closed session.
TEST(InterfaceHandles, EveryRoutineRefusesInvalidHandles) {
  TTestDir dir;
  const std::u16string location = U(dir.Path());
  const int16_t open = QvlCreateSession(location.c_str());
  ASSERT_EQ(QvlSessOpenDb(open, location.c_str(), u"", u"", 0, 0), 0);
  const int16_t released = QvlCreateSession(u"");
  ASSERT_EQ(QvlSessDelete(released), 0);
  const int16_t closedRelation = (open - 1) * 256 + 1; // nothing registered under it

  char16_t text[64];
  int16_t code = 0;
  TQvlNetParams net{};
  TQvlDatabaseInfo dbInfo{};
  TQvlTableInfo tableInfo{};
  TQvlCheckSpec checkSpec{};
  TQvlIntegrityRuleSpec ruleSpec{};
  TQvlFullTextIndexSpec ftSpec{};
  TQvlFullTextDefinition ftDef{};
  uint8_t tokens[16];
  const std::vector<std::pair<const char*, std::function<int32_t(int16_t)>>> sessionRoutines = {
      {"OpenDb", [&](int16_t h) { return QvlSessOpenDb(h, location.c_str(), u"", u"", 0, 0); }},
      {"OpenTable", [&](int16_t h) { return QvlSessOpenTable(h, u"t", u"", 15, true, false); }},
      {"AddTable", [&](int16_t h) { return QvlSessAddTable(h, u"t"); }},
      {"CloseUnneededTables", [&](int16_t h) { return QvlSessCloseUnneededTables(h); }},
      {"CheckTable", [&](int16_t h) { return QvlSessCheckTable(h, 1, nullptr); }},
      {"CompressDatabase", [&](int16_t h) { return QvlSessCompressDatabase(h); }},
      {"BackupDatabase", [&](int16_t h) { return QvlSessBackupDatabase(h, 0, u"b"); }},
      {"BeginTransaction", [&](int16_t h) { return QvlSessBeginTransaction(h); }},
      {"CancelTransaction", [&](int16_t h) { return QvlSessCancelTransaction(h); }},
      {"EndTransaction", [&](int16_t h) { return QvlSessEndTransaction(h); }},
      {"CloseDb", [&](int16_t h) { return QvlSessCloseDb(h); }},
      {"CreateDatabase", [&](int16_t h) { return QvlSessCreateDatabase(h, 0, u"x", 0, 0, u""); }},
      {"CreateStatement", [&](int16_t h) { return QvlSessCreateStatement(h); }},
      {"CreateTable",
       [&](int16_t h) {
         return QvlSessCreateTable(h, &tableInfo, u"", 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                   nullptr);
       }},
      {"Delete", [&](int16_t h) { return QvlSessDelete(h); }},
      {"DeleteDatabase", [&](int16_t h) { return QvlSessDeleteDatabase(h, u"x", u""); }},
      {"DeleteTable", [&](int16_t h) { return QvlSessDeleteTable(h, u"t", u""); }},
      {"ExistsTable", [&](int16_t h) { return QvlSessExistsTable(h, u"t"); }},
      {"GetDbInfo", [&](int16_t h) { return QvlSessGetDbInfo(h, &dbInfo); }},
      {"GetLastError", [&](int16_t h) { return QvlSessGetLastError(h, &code, text, 63); }},
      {"GetLastErrorPos", [&](int16_t h) { return QvlSessGetLastErrorPos(h, text, 63); }},
      {"GetIsolationLevel", [&](int16_t h) { return QvlSessGetIsolationLevel(h); }},
      {"FindRltnHdl", [&](int16_t h) { return QvlSessFindRltnHdl(h, u"t"); }},
      {"GetTableNames", [&](int16_t h) { return QvlSessGetTableNames(h, text, 63); }},
      {"IsSingleFile", [&](int16_t h) { return QvlSessIsSingleFile(h); }},
      {"RegisterModifications", [&](int16_t h) { return QvlSessRegisterModifications(h); }},
      {"RemoveTable", [&](int16_t h) { return QvlSessRemoveTable(h, u"t"); }},
      {"RenameTable", [&](int16_t h) { return QvlSessRenameTable(h, u"t", u"u", u""); }},
      {"SetSystemSettings", [&](int16_t h) { return QvlSessSetSystemSettings(h, 4096, 512); }},
      {"SetLogLevel", [&](int16_t h) { return QvlSessSetLogLevel(h, 0); }},
      {"SetNetParams", [&](int16_t h) { return QvlSessSetNetParams(h, &net); }},
      {"GetDefaultNetParams", [&](int16_t h) { return QvlSessGetDefaultNetParams(h, &net); }},
      {"SetPasswordCallback", [&](int16_t h) { return QvlSessSetPasswordCallback(h, nullptr); }},
      {"SetSettings", [&](int16_t h) { return QvlSessSetSettings(h, false, false, true, 0); }},
      {"Tokenize", [&](int16_t h) { return QvlSessTokenize(h, 0, nullptr, 0, tokens, u"1", 16); }},
      {"TokenizeSelection",
       [&](int16_t h) { return QvlSessTokenizeSelection(h, nullptr, 0, 0, tokens, u"", 16); }},
  };
  for (const auto& [name, routine] : sessionRoutines) {
    SCOPED_TRACE(name);
    EXPECT_EQ(routine(0), QVL_ERR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(routine(-1), QVL_ERR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(routine(released), QVL_ERR_INVALID_SESSION_HANDLE);
  }

  struct TRelationCase {
    const char* Name;
    int32_t Invalid;
    std::function<int32_t(int16_t)> Call;
  };
  const std::vector<TRelationCase> relationRoutines = {
      {"Restructure", -17,
       [&](int16_t h) {
         return QvlRltnRestructure(h, &tableInfo, u"", 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                   nullptr, nullptr);
       }},
      {"CreateFullTextIndex", -17,
       [&](int16_t h) { return QvlRltnCreateFullTextIndex(h, &ftDef, nullptr); }},
      {"GetParentRltn", -17,
       [&](int16_t h) { return QvlRltnGetParentRltn(h, text, text, 63, 63); }},
      {"GetMasterLink", -105,
       [&](int16_t h) { return QvlRltnGetMasterLink(h, 1, text, text, 63, 63); }},
      {"ActivateEditLocks", -105, [&](int16_t h) { return QvlRltnActivateEditLocks(h, true); }},
      {"DeleteFulltextIndex", -105, [&](int16_t h) { return QvlRltnDeleteFulltextIndex(h, u"f"); }},
      {"GetCheckCount", -17, [&](int16_t h) { return QvlRltnGetCheckCount(h); }},
      {"GetCheckSpec", -17, [&](int16_t h) { return QvlRltnGetCheckSpec(h, 0, &checkSpec); }},
      {"GetFullTextIndexCount", -17, [&](int16_t h) { return QvlRltnGetFullTextIndexCount(h); }},
      {"GetFulltextIndexSpec", -17,
       [&](int16_t h) { return QvlRltnGetFulltextIndexSpec(h, 1, &ftSpec); }},
      {"GetIntegrityRuleCount", -17, [&](int16_t h) { return QvlRltnGetIntegrityRuleCount(h); }},
      {"GetIntegrityRuleSpec", -17,
       [&](int16_t h) { return QvlRltnGetIntegrityRuleSpec(h, 1, &ruleSpec); }},
      {"GetRealIndexName", -17,
       [&](int16_t h) { return QvlRltnGetRealIndexName(h, u"i", text, 63); }},
      {"GetRelationTableName", -17,
       [&](int16_t h) { return QvlRltnGetRelationTableName(h, u"f", text, 63); }},
      {"GetTableInfo", -17, [&](int16_t h) { return QvlRltnGetTableInfo(h, &tableInfo); }},
      {"Close", -17, [&](int16_t h) { return QvlRltnClose(h); }},
      {"GetIndexNames", -17, [&](int16_t h) { return QvlRltnGetIndexNames(h, text, 63); }},
      {"GetIndexDesc", -17,
       [&](int16_t h) { return QvlRltnGetIndexDesc(h, u"i", text, 63, true, false); }},
      {"CreateIndex", -17,
       [&](int16_t h) { return QvlRltnCreateIndex(h, u"i", u"Name", false, 10, nullptr); }},
      {"DeleteIndex", -17, [&](int16_t h) { return QvlRltnDeleteIndex(h, u"i"); }},
      {"RecalcAutoInc", -17, [&](int16_t h) { return QvlRltnRecalcAutoInc(h); }},
      {"RefreshIndex", -17, [&](int16_t h) { return QvlRltnRefreshIndex(h, nullptr, nullptr); }},
      {"GetName", -17, [&](int16_t h) { return QvlRltnGetName(h, text, 63, true); }},
      {"CreateFullTextIndex2", -17,
       [&](int16_t h) {
         return QvlRltnCreateFullTextIndex2(h, u"f", u"Name", u"", u" ", nullptr, nullptr);
       }},
      {"RecordCount", -101, [&](int16_t h) { return QvlRltnRecordCount(h); }},
      {"RefreshFullTextIndex", -17,
       [&](int16_t h) { return QvlRltnRefreshFullTextIndex(h, u"f", nullptr, nullptr); }},
      {"FullTextIndexGetIndexNames", -17,
       [&](int16_t h) { return QvlRltnFullTextIndexGetIndexNames(h, text, 63); }},
      {"FullTextIndexGetRelationNames", -17,
       [&](int16_t h) { return QvlRltnFullTextIndexGetRelationNames(h, 1, text, 63); }},
  };
  for (const TRelationCase& c : relationRoutines) {
    SCOPED_TRACE(c.Name);
    for (int16_t h : {int16_t(0), int16_t(-1), int16_t(1 + (released - 1) * 256), closedRelation,
                      int16_t(32767)})
      EXPECT_EQ(c.Call(h), c.Invalid) << h;
  }
  EXPECT_EQ(QvlSessDelete(open), 0);
}

// A session that is neither local nor on a server has no way to answer: every routine
// answers "not supported" (the session on a server has its own tests).
TEST(InterfaceHandles, RemoteKindGoesToTheRemotePath) {
  struct TServerSession : TQvlSession {
    bool GetIsOpen() override { return true; }
    int16_t Initialize(int16_t) override { return 0; }
    void Uninitialize() override {}
  };
  const int16_t sess = SessionList().AddSession(std::make_unique<TServerSession>());
  ASSERT_GE(sess, 1);
  EXPECT_EQ(SessionHandleKind(sess), 2);
  EXPECT_EQ(QvlSessOpenDb(sess, u"/db", u"u", u"p", 0, 0), QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlSessRegisterModifications(sess), QVL_ERR_NOT_SUPPORTED);
  const int16_t rltn = (sess - 1) * 256 + 7;
  EXPECT_EQ(RelationHandleKind(rltn), 2);
  EXPECT_EQ(QvlRltnGetCheckCount(rltn), QVL_ERR_NOT_SUPPORTED);
  char16_t name[16];
  EXPECT_EQ(QvlRltnGetRealIndexName(rltn, u"i", name, 15), QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlSessDelete(sess), QVL_ERR_NOT_SUPPORTED);
  SessionList().DeleteSession(sess);
}

// When every relation index is taken and none can be closed, opening a table answers -2.
TEST_F(InterfaceTest, OpenTableWithEveryRelationIndexInUse) {
  OpenDb();
  ASSERT_EQ(MakeTable("base"), (Sess - 1) * 256 + 1);
  ASSERT_GT(MakeTable("extra"), 0);
  ASSERT_EQ(QvlSessRemoveTable(Sess, u"extra"), 0);
  TQvlCatalog& catalog = *LocalSessionOfHandle(Sess)->Catalog();
  std::vector<std::unique_ptr<TQvlAccessor>> users; // keep every slot in use
  for (int i = 2; i <= QvlMaxRltnIdx; ++i) {
    ASSERT_EQ(catalog.OpenVirtualRelation("v" + std::to_string(i), 1), i);
    users.push_back(std::make_unique<TQvlAccessor>(catalog.GetRelation(TQvlRltnIdx(i)), "user"));
  }
  EXPECT_EQ(QvlSessOpenTable(Sess, u"extra", u"", 15, true, false), QVL_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(QvlSessAddTable(Sess, u"extra"), QVL_ERR_OUT_OF_MEMORY);
  users.clear();
  EXPECT_GT(QvlSessOpenTable(Sess, u"extra", u"", 15, true, false), 0);
}

// A relation handle whose session's database is closed is invalid.
TEST_F(InterfaceTest, RelationOfAClosedSessionIsInvalid) {
  OpenDb();
  const int16_t rltn = MakeTable("orders");
  ASSERT_GT(rltn, 0);
  EXPECT_EQ(QvlRltnGetCheckCount(rltn), 0);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  EXPECT_EQ(QvlRltnGetCheckCount(rltn), QVL_ERR_INVALID_RELATION_HANDLE);
  EXPECT_EQ(QvlRltnClose(rltn), QVL_ERR_INVALID_RELATION_HANDLE);
}

// A field spec becomes a column definition and reads back the same, field by field.
TEST_F(InterfaceTest, FieldSpecsRoundTrip) {
  OpenDb();
  TQvlServices& services = *LocalSessionOfHandle(Sess)->Services();
  // The conversion itself.
  auto text = FieldSpecToColumnDef(Col("Name", 1, 20, 32), 6, "HUNGARIAN_CI", services);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->Nullable());
  EXPECT_EQ(static_cast<TQvlTextColumnDef*>(text.get())->MaxLen(), 20);
  EXPECT_EQ(text->Collation(), "HUNGARIAN_CI");
  auto kinds = FieldSpecToColumnDef(Col("Kind", 8, 0, 0, "a,b,c"), 6, "", services);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(static_cast<TQvlEnumColumnDef*>(kinds.get())->CalcEnumValueList(','), "a,b,c");
  for (int16_t none : {0, 14, 15, 22, -3})
    EXPECT_FALSE(FieldSpecToColumnDef(Col("X", none, 0), 6, "", services)) << none;

  // Through a table: every type the interface names.
  std::vector<TQvlFieldSpec> fields = {
      Col("Id", 9, 1, 0, "Name"),
      Col("Name", 1, 30, 32),
      Col("Wide", 18, 12),
      Col("Price", 3, 2, 32),
      Col("Count", 2, 0),
      Col("Kind", 8, 0, 0, "firm,person,office"),
      Col("Born", 6, 0, 32),
      Col("At", 13, 3),
      Col("Notes", 7, 0),
      Col("Picture", 11, 0),
      Col("Big", 20, 0),
      Col("Key", 21, 0),
      Col("Stamp", 17, 0),
      Col("Flag", 5, 0),
      Col("Total", 3, 2, 0, "", "Price * 2"),
  };
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i].No = int16_t(i + 1);
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "things");
  info.Level = 6;
  info.Capacity = 100;
  // A table may hold no records at all: no such table is made.
  info.Capacity = 0;
  EXPECT_EQ(QvlSessCreateTable(Sess, &info, u"", int16_t(fields.size()), fields.data(), 0, nullptr,
                               0, nullptr, 0, nullptr),
            QVL_ERR_CREATE_TABLE);
  EXPECT_FALSE(fs::exists(Path("things.qvlt")));
  info.Capacity = 100;
  ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", int16_t(fields.size()), fields.data(), 0, nullptr,
                               0, nullptr, 0, nullptr),
            0)
      << LastError(Sess);
  const int16_t rltn = QvlSessOpenTable(Sess, u"things", u"", 15, true, false);
  ASSERT_GT(rltn, 0) << LastError(Sess);
  TQvlRelation* relation = RelationList().GetRelation(rltn);
  ASSERT_EQ(relation->ColumnCount(), int16_t(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    const TQvlFieldSpec& given = fields[i];
    SCOPED_TRACE(QvlFieldText(given.Name));
    TQvlFieldSpec back;
    ColumnDefToFieldSpec(*relation, int16_t(i + 1), back);
    EXPECT_EQ(back.No, given.No);
    EXPECT_EQ(QvlFieldText(back.Name), QvlFieldText(given.Name));
    EXPECT_EQ(back.FldType, given.FldType);
    EXPECT_EQ(back.Options & 32, given.Options & 32);
    EXPECT_EQ(back.Param, given.Param);
    EXPECT_EQ(QvlFieldText(back.SelectOrLink), QvlFieldText(given.SelectOrLink));
    EXPECT_EQ(QvlFieldText(back.RangeOrFormula), QvlFieldText(given.RangeOrFormula));
    EXPECT_GT(back.InternalSize, 0);
  }
}

// A calculated column whose formula does not compile, or whose result the column cannot
// take, makes no table: the creation fails with the compiler's error and leaves no file.
TEST_F(InterfaceTest, AFormulaThatDoesNotCompileMakesNoTable) {
  OpenDb();
  const std::vector<std::string> before = DirectoryNames(Dir);
  const struct {
    const char* Formula;
    int16_t Code;
    const char* Error;
  } cases[] = {
      {"Scan('aa';'aaaa')", -25, "\",\" expected but \";\" found"},
      {"Nope * 2", -50, "Unknown identifier \"Nope\""},
      {"'abc' + Name", -44, "Type mismatch: "},
  };
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "Calc");
  info.Level = 6;
  info.Capacity = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Formula);
    TQvlFieldSpec fields[] = {Col("Name", 1, 20, 32), Col("Result", 16, 0, 32 | 1, "", c.Formula)};
    EXPECT_EQ(QvlSessCreateTable(Sess, &info, u"", 2, fields, 0, nullptr, 0, nullptr, 0, nullptr),
              QVL_ERR_CREATE_TABLE);
    int16_t code = 0;
    EXPECT_NE(LastError(Sess, &code).find(c.Error), std::string::npos) << LastError(Sess);
    EXPECT_EQ(code, c.Code);
    EXPECT_EQ(DirectoryNames(Dir), before);
  }
  // The formula written right makes the table.
  TQvlFieldSpec fields[] = {Col("Name", 1, 20, 32),
                            Col("Result", 16, 0, 32 | 1, "", "Scan('aa','aaaa')")};
  ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", 2, fields, 0, nullptr, 0, nullptr, 0, nullptr), 0)
      << LastError(Sess);
  EXPECT_TRUE(fs::exists(Path("Calc.qvlt")));
}

// The program written in C: a database and two tables from the interface records, read
// back and compared.
TEST(InterfaceProgramInC, CreatesAndReadsBackTables) {
  TTestDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(ORMIDAL_INTERFACE_PROGRAM, ORMIDAL_INTERFACE_PROGRAM, dir.Path().c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(dir / "Partners.qvlt"));
  EXPECT_TRUE(fs::exists(dir / "Invoices.qvlt"));
}

// The program written in C returns from main with its session, table and table handle
// open: it ends normally, and every insert it was told was done is in the table, memo and
// all, which checks clean.
TEST(InterfaceProgramInC, EndsWithoutClosingAndKeepsItsWrites) {
  TTestDir dir;
  constexpr int Rows = 40;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string rows = std::to_string(Rows);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(ORMIDAL_INTERFACE_PROGRAM, ORMIDAL_INTERFACE_PROGRAM, dir.Path().c_str(), "leave-open",
          rows.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char chunk[512];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
    said.append(chunk, size_t(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string expected;
  for (int k = 1; k <= Rows; ++k)
    expected += "ok " + std::to_string(k) + "\n";
  ASSERT_EQ(said, expected);

  const std::u16string location = Utf8ToWide(dir.Path());
  const int16_t sess = QvlCreateSession(location.c_str());
  ASSERT_GE(sess, 1);
  ASSERT_EQ(QvlSessOpenDb(sess, location.c_str(), u"", u"", 0, 0), 0) << LastError(sess);
  const int16_t rltn = QvlSessOpenTable(sess, u"T", u"", QVL_RIGHTS_ALL, true, false);
  ASSERT_GT(rltn, 0) << LastError(sess);
  TQvlRelation& table = *RelationOfHandle(rltn);
  ASSERT_EQ(table.RecordCount(), Rows);
  std::vector<uint8_t> record(size_t(table.RecordSize()));
  std::set<int> seen;
  for (int32_t n = table.GetFirstRecordNo(); n >= 1; n = table.GetNextRecordNo(n)) {
    ASSERT_GE(table.ReadRecord(n, record.data()), 0);
    AnsiString key, memo;
    table.GetAsStringA(record.data(), 1, key);
    ASSERT_GE(table.ReadMemoStringOf(record.data(), 2, memo, 100000, false), 0) << LastError(sess);
    const int k = std::stoi(AnsiToUtf8(key));
    seen.insert(k);
    EXPECT_EQ(AnsiToUtf8(memo), std::string(2000, char('a' + k % 26))) << "row " << k;
  }
  EXPECT_EQ(seen.size(), size_t(Rows));
  const int16_t check = QvlSessCheckTable(sess, rltn, nullptr);
  ASSERT_GT(check, 0) << LastError(sess);
  EXPECT_EQ(QvlTableGetRowCount(check), 0);
  EXPECT_EQ(QvlTableDelete(check), 0);
  EXPECT_EQ(QvlSessDelete(sess), 0);
}

} // namespace

// ---- the database services behind the session and relation routines ----

namespace {

// The relation's default accessor in the session's catalog.
TQvlAccessor& AccessorOf(int16_t sess, int16_t rltnHdl) {
  TQvlRelation* relation = RelationOfHandle(rltnHdl);
  return *LocalSessionOfHandle(sess)->Catalog()->GetAccessor(relation->RltnIdx());
}

void AppendName(int16_t sess, int16_t rltnHdl, const std::string& name) {
  TQvlAccessor& a = AccessorOf(sess, rltnHdl);
  ASSERT_EQ(a.Append(), 0);
  ASSERT_GE(a.SetAsStringA(1, name, false), 0);
  ASSERT_EQ(a.Post(), 0) << LastError(sess);
}

} // namespace

TEST_F(InterfaceTest, TransactionsBackupAndCompressionOverTheDatabase) {
  OpenDb();
  const int16_t orders = MakeTable("orders");
  ASSERT_GT(orders, 0);
  AppendName(Sess, orders, "kept");
  int16_t code = 0;
  ASSERT_EQ(QvlSessBeginTransaction(Sess), 0) << LastError(Sess);
  EXPECT_EQ(QvlSessBeginTransaction(Sess), QVL_ERR_TRANSACTION); // one at a time
  LastError(Sess, &code);
  EXPECT_EQ(code, -183);
  AppendName(Sess, orders, "rolled back");
  ASSERT_EQ(QvlSessCancelTransaction(Sess), 0) << LastError(Sess);
  EXPECT_EQ(QvlRltnRecordCount(orders), 1);
  ASSERT_EQ(QvlSessBeginTransaction(Sess), 0);
  AppendName(Sess, orders, "committed");
  ASSERT_EQ(QvlSessEndTransaction(Sess), 0) << LastError(Sess);
  EXPECT_EQ(QvlRltnRecordCount(orders), 2);

  EXPECT_EQ(QvlSessCompressDatabase(Sess), 0);
  const std::u16string backup = U(Path("backup"));
  ASSERT_EQ(QvlSessBackupDatabase(Sess, dbtDbDirectory, backup.c_str()), 0) << LastError(Sess);
  EXPECT_FALSE(fs::is_empty(Path("backup")));
  // A target that exists is refused, as is an unknown kind of database.
  EXPECT_EQ(QvlSessBackupDatabase(Sess, dbtDbDirectory, backup.c_str()), QVL_ERR_ENGINE);
  LastError(Sess, &code);
  EXPECT_EQ(code, -72);
  EXPECT_EQ(QvlSessBackupDatabase(Sess, 7, U(Path("other")).c_str()), QVL_ERR_ENGINE);
  EXPECT_FALSE(fs::exists(Path("other")));

  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  EXPECT_EQ(QvlSessBeginTransaction(Sess), QVL_ERR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(QvlSessCancelTransaction(Sess), QVL_ERR_INVALID_SESSION_HANDLE);
}

TEST_F(InterfaceTest, CompressingASingleFileDatabaseDropsTheFreedTilesAndKeepsTheTables) {
  ASSERT_EQ(QvlSessCreateDatabase(Sess, dbtSingleFile, U(Path("firm")).c_str(), tmlUnmanaged,
                                  temDefault, u""),
            0);
  const std::u16string firm = U(Path("firm"));
  ASSERT_EQ(QvlSessOpenDb(Sess, firm.c_str(), u"", u"", 0, 0), 0) << LastError(Sess);
  const int16_t kept = MakeTable("kept");
  const int16_t dropped = MakeTable("dropped");
  ASSERT_GT(kept, 0);
  ASSERT_GT(dropped, 0);
  for (int i = 0; i < 90; ++i) {
    AppendName(Sess, kept, "kept " + std::to_string(i));
    AppendName(Sess, dropped, "dropped " + std::to_string(i));
  }
  ASSERT_EQ(QvlRltnClose(dropped), 0);
  ASSERT_EQ(QvlSessDeleteTable(Sess, u"dropped", u""), 0) << LastError(Sess);

  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  const auto before = fs::file_size(Path("firm.qvld"));
  ASSERT_EQ(QvlSessOpenDb(Sess, firm.c_str(), u"", u"", 0, 0), 0) << LastError(Sess);

  // A table in use keeps its file open: the compaction is refused.
  const int16_t inUse = QvlSessOpenTable(Sess, u"kept", u"", 15, true, false);
  ASSERT_GT(inUse, 0) << LastError(Sess);
  const int16_t cursor = QvlTableCreate(inUse, u"");
  ASSERT_GT(cursor, 0);
  EXPECT_EQ(QvlSessCompressDatabase(Sess), -100);
  int16_t code = 0;
  LastError(Sess, &code);
  EXPECT_EQ(code, -3);
  ASSERT_EQ(QvlTableDelete(cursor), 0);

  // Unused tables are closed, the container is rewritten without its free tiles.
  ASSERT_EQ(QvlSessCompressDatabase(Sess), 0) << LastError(Sess);
  EXPECT_LT(fs::file_size(Path("firm.qvld")), before);
  EXPECT_EQ(QvlSessExistsTable(Sess, u"dropped"), 0);
  const int16_t reopened = QvlSessOpenTable(Sess, u"kept", u"", 15, true, false);
  ASSERT_GT(reopened, 0) << LastError(Sess);
  EXPECT_EQ(QvlRltnRecordCount(reopened), 90);
  AppendName(Sess, reopened, "after");
  EXPECT_EQ(QvlRltnRecordCount(reopened), 91);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  ASSERT_EQ(QvlSessOpenDb(Sess, firm.c_str(), u"", u"", 0, 0), 0) << LastError(Sess);
  const int16_t again = QvlSessOpenTable(Sess, u"kept", u"", 15, true, false);
  ASSERT_GT(again, 0) << LastError(Sess);
  EXPECT_EQ(QvlRltnRecordCount(again), 91);
}

// Database names relative to the working directory: a directory and a container, each
// created, opened, written in transactions, backed up and compressed.
TEST_F(InterfaceTest, RelativeDatabaseNamesServeEveryRoutine) {
  const fs::path previous = fs::current_path();
  fs::current_path(Dir);
  struct TBack {
    fs::path Path;
    ~TBack() { fs::current_path(Path); }
  } back{previous};
  for (const auto& [type, name] :
       {std::pair{dbtDbDirectory, "reldb"}, {dbtSingleFile, "relfirm"}}) {
    SCOPED_TRACE(name);
    const std::u16string location = U(name);
    ASSERT_EQ(QvlSessCreateDatabase(Sess, type, location.c_str(), tmlUnmanaged, temDefault, u""),
              0);
    ASSERT_EQ(QvlSessOpenDb(Sess, location.c_str(), u"", u"", 0, 0), 0) << LastError(Sess);
    const int16_t orders = MakeTable("orders");
    ASSERT_GT(orders, 0);
    AppendName(Sess, orders, "kept");
    ASSERT_EQ(QvlSessBeginTransaction(Sess), 0) << LastError(Sess);
    AppendName(Sess, orders, "rolled back");
    ASSERT_EQ(QvlSessCancelTransaction(Sess), 0) << LastError(Sess);
    ASSERT_EQ(QvlSessBeginTransaction(Sess), 0) << LastError(Sess);
    AppendName(Sess, orders, "committed");
    ASSERT_EQ(QvlSessEndTransaction(Sess), 0) << LastError(Sess);
    EXPECT_EQ(QvlRltnRecordCount(orders), 2);
    ASSERT_EQ(QvlSessBackupDatabase(Sess, dbtDbDirectory, U(std::string(name) + "-copy").c_str()),
              0)
        << LastError(Sess);
    EXPECT_EQ(QvlSessCompressDatabase(Sess), 0) << LastError(Sess);
    ASSERT_EQ(QvlSessCloseDb(Sess), 0);
    EXPECT_FALSE(fs::exists(Dir + "/reldb/reldb"));
    // A directory database is deleted by name (a container is deleted as a file).
    if (type == dbtDbDirectory) {
      EXPECT_EQ(QvlSessDeleteDatabase(Sess, location.c_str(), u""), 0) << LastError(Sess);
      EXPECT_FALSE(fs::exists(Dir + "/reldb/orders.qvlt"));
    }
  }
}

TEST_F(InterfaceTest, RestructureMovesTheRecordsByTheFieldMap) {
  OpenDb();
  const int16_t orders = MakeTable("orders");
  ASSERT_GT(orders, 0);
  for (const char* name : {"anna", "bela"})
    AppendName(Sess, orders, name);
  // Name stays first, a new Note column comes second, Amount goes last.
  TQvlFieldSpec fields[] = {Col("Name", 1, 20), Col("Note", 1, 10), Col("Amount", 3, 2, 32)};
  fields[0].No = 1;
  fields[2].No = 2;
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "orders");
  info.Level = 6;
  info.Capacity = 100;
  int32_t calls = 0;
  static int32_t* progressCalls = nullptr;
  progressCalls = &calls;
  const TQvlProgressFunc progress = [](int32_t, int32_t) -> int16_t {
    ++*progressCalls;
    return 0;
  };
  ASSERT_EQ(QvlRltnRestructure(orders, &info, u"", 3, fields, 0, nullptr, 0, nullptr, 0, nullptr,
                               progress),
            0)
      << LastError(Sess);
  TQvlRelation* table = RelationOfHandle(orders);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FindColumn("Note", false), 2);
  TQvlAccessor& a = AccessorOf(Sess, orders);
  a.SetAccess(QvlRecordNoAccess, false);
  std::vector<std::string> names;
  for (int16_t s = a.First(); s == 0; s = a.Next()) {
    AnsiString name;
    a.GetAsString(1, name);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"anna", "bela"}));

  // Refused before anything changes: keys below level 4, no capacity, bad lists.
  TQvlKeySpec key{};
  FillSpecText(key.Name, "K");
  FillSpecText(key.Fields, "Name");
  info.Level = 3;
  EXPECT_EQ(
      QvlRltnRestructure(orders, &info, u"", 3, fields, 1, &key, 0, nullptr, 0, nullptr, nullptr),
      QVL_ERR_RESTRUCTURE);
  info.Level = 6;
  info.Capacity = 0;
  EXPECT_EQ(QvlRltnRestructure(orders, &info, u"", 3, fields, 0, nullptr, 0, nullptr, 0, nullptr,
                               nullptr),
            QVL_ERR_RESTRUCTURE);
  info.Capacity = 100;
  EXPECT_EQ(QvlRltnRestructure(orders, &info, u"", 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                               nullptr),
            QVL_ERR_RESTRUCTURE);
  EXPECT_EQ(RelationOfHandle(orders)->ColumnCount(), table->ColumnCount());
  EXPECT_EQ(QvlRltnRecordCount(orders), 2);
}

TEST_F(InterfaceTest, FullTextIndexRoutines) {
  OpenDb();
  const int16_t orders = MakeTable("orders");
  ASSERT_GT(orders, 0);
  AppendName(Sess, orders, "red apple");
  // The dictionary: a word column with an index, and a record id.
  TQvlFieldSpec words[] = {Col("WORD", qctString, 40), Col("ID", qctRecordId, 1)};
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "orders_dict");
  info.Level = 6;
  info.Capacity = 1000;
  ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", 2, words, 0, nullptr, 0, nullptr, 0, nullptr), 0)
      << LastError(Sess);
  const int16_t dict = QvlSessOpenTable(Sess, u"orders_dict", u"", 15, true, false);
  ASSERT_GT(dict, 0);
  ASSERT_EQ(QvlRltnCreateIndex(dict, u"byword", u"WORD", false, 0, nullptr), 0) << LastError(Sess);
  ASSERT_EQ(
      QvlRltnCreateFullTextIndex2(orders, u"words", u"Name", u"orders_dict", u"", nullptr, nullptr),
      0)
      << LastError(Sess);
  EXPECT_EQ(QvlRltnGetFullTextIndexCount(orders), 1);
  TQvlFullTextIndexSpec spec;
  ASSERT_EQ(QvlRltnGetFulltextIndexSpec(orders, 1, &spec), 0) << LastError(Sess);
  EXPECT_EQ(QvlFieldText(spec.Name), "words");
  EXPECT_EQ(QvlFieldText(spec.Fields), "Name");
  EXPECT_EQ(QvlFieldText(spec.Dictionary), "orders_dict");
  EXPECT_FALSE(QvlFieldText(spec.Separators).empty());
  EXPECT_EQ(QvlRltnGetFulltextIndexSpec(orders, 2, &spec), QVL_ERR_NO_INDEX);

  static int32_t reports = 0;
  int32_t param = 5;
  const TQvlProgressFunc2 progress = [](int32_t, int32_t, void* p) -> int16_t {
    reports += *static_cast<int32_t*>(p) == 5 ? 1 : 1000;
    return 0;
  };
  EXPECT_EQ(QvlRltnRefreshFullTextIndex(orders, u"words", progress, &param), 0) << LastError(Sess);
  EXPECT_LT(reports, 1000); // every report carried the caller's parameter
  EXPECT_EQ(QvlRltnRefreshFullTextIndex(orders, u"nope", nullptr, nullptr), QVL_ERR_NO_INDEX);
  EXPECT_EQ(QvlRltnDeleteFulltextIndex(orders, u"words"), 0) << LastError(Sess);
  EXPECT_EQ(QvlRltnGetFullTextIndexCount(orders), 0);
  EXPECT_EQ(QvlRltnDeleteFulltextIndex(orders, u"words"), QVL_ERR_NO_INDEX);
}

// A classic full-text index (level 3) through the definition record: the word table, the
// Relation column's link table, the flag word and the counts written back.
TEST_F(InterfaceTest, ClassicFullTextIndexThroughTheDefinitionRecord) {
  OpenDb();
  auto make = [&](const std::string& name, std::vector<TQvlFieldSpec> fields) {
    TQvlTableInfo info{};
    FillSpecText(info.FileName, name);
    info.Level = 3;
    info.Capacity = 100;
    ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", int16_t(fields.size()), fields.data(), 0,
                                 nullptr, 0, nullptr, 0, nullptr),
              0)
        << name << ": " << LastError(Sess);
  };
  make("keywords", {Col("WORD", qctString, 30), Col("CNT", qctInt16, 0),
                    Col("ID", qctRecordId, 1, 0, "WORD,ID")});
  // The Relation column's link table "WORDS.rel" is made with docs.
  make("docs", {Col("ID", qctRecordId, 1, 0, "ID"), Col("TITLE", qctString, 40),
                Col("WORDS", qctRelation, 0, 0, "keywords")});
  const int16_t words = QvlSessOpenTable(Sess, u"keywords", u"", 15, true, false);
  const int16_t docs = QvlSessOpenTable(Sess, u"docs", u"", 15, true, false);
  ASSERT_GT(words, 0) << LastError(Sess);
  ASSERT_GT(docs, 0) << LastError(Sess);
  TQvlAccessor& a = AccessorOf(Sess, docs);
  for (const char* title : {"red apple", "green apple", "Őrült <b>red</b>"}) {
    ASSERT_EQ(a.Append(), 0);
    ASSERT_GE(a.SetAsStringA(2, Utf8ToAnsi(title), false), 0);
    ASSERT_EQ(a.Post(), 0) << LastError(Sess);
  }
  std::ofstream(std::filesystem::path(Dir) / "stop.txt") << "apple\n";
  TQvlFullTextDefinition d{};
  FillSpecText(d.IndexTable, "keywords");
  FillSpecText(d.Relation, "WORDS");
  const std::u16string fieldList = u"$TITLE";
  std::copy(fieldList.begin(), fieldList.end(), d.FieldList); // then two zeros
  FillSpecText(d.ExtendedCharSet, "_0123456789");
  FillSpecText(d.ContraIndex, "stop.txt");
  d.IncludeNewWords = true;
  d.ScanHtml = true;
  ASSERT_EQ(QvlRltnCreateFullTextIndex(docs, &d, nullptr), 0) << LastError(Sess);
  EXPECT_EQ(d.RecordsRead, 3);
  EXPECT_EQ(d.SizeOfIndexTable, 3); // red, green, Őrült: no stop word, no tag
  EXPECT_EQ(d.SizeOfRelTable, 4);
  TQvlBaseTable& table = dynamic_cast<TQvlBaseTable&>(*RelationOfHandle(docs));
  TQvlFulltextResult result(0);
  ASSERT_EQ(table.SearchFullText({}, "red", result), 0) << LastError(Sess);
  EXPECT_EQ(result.Hits(), (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(table.SearchFullText({}, "őrült,-b", result), 0);
  EXPECT_EQ(result.Hits(), (std::vector<int32_t>{3}));
  // Opening another table binds the links of every open table again: the search still
  // reads the word table.
  make("other", {Col("NAME", qctString, 10)});
  ASSERT_GT(QvlSessOpenTable(Sess, u"other", u"", 15, true, false), 0) << LastError(Sess);
  ASSERT_EQ(table.SearchFullText({}, "red", result), 0) << LastError(Sess);
  EXPECT_EQ(result.Hits(), (std::vector<int32_t>{1, 3}));
  // Built again: table handles on the word table start again at its first record, those
  // on other tables stay where they are.
  const int16_t onWords = QvlTableCreate(words, u"Words");
  const int16_t onDocs = QvlTableCreate(docs, u"Docs");
  ASSERT_GT(onWords, 0);
  ASSERT_GT(onDocs, 0);
  ASSERT_GT(QvlTableLast(onWords), 0);
  ASSERT_GT(QvlTableLast(onDocs), 0);
  ASSERT_EQ(QvlTableGetRecNo(onWords), 3);
  ASSERT_EQ(QvlRltnCreateFullTextIndex(docs, &d, nullptr), 0) << LastError(Sess);
  EXPECT_EQ(QvlTableGetRecNo(onWords), 1);
  EXPECT_EQ(QvlTableGetRecNo(onDocs), 3);
  EXPECT_EQ(QvlTableDelete(onWords), 0);
  EXPECT_EQ(QvlTableDelete(onDocs), 0);
  // A mask column that is no column of the table.
  FillSpecText(d.MaskField, "NOPE");
  EXPECT_EQ(QvlRltnCreateFullTextIndex(docs, &d, nullptr), QVL_ERR_UNKNOWN_COLUMN);
  FillSpecText(d.MaskField, "");
  // A column that is no Relation column, no index table, a stop list outside the database.
  FillSpecText(d.Relation, "TITLE");
  EXPECT_EQ(QvlRltnCreateFullTextIndex(docs, &d, nullptr), QVL_ERR_UNKNOWN_COLUMN);
  FillSpecText(d.Relation, "WORDS");
  FillSpecText(d.IndexTable, "nope");
  EXPECT_EQ(QvlRltnCreateFullTextIndex(docs, &d, nullptr), QVL_ERR_INVALID_RELATION_HANDLE);
  FillSpecText(d.IndexTable, "keywords");
  FillSpecText(d.ContraIndex, "../stop.txt");
  EXPECT_EQ(QvlRltnCreateFullTextIndex(docs, &d, nullptr), QVL_ERR_ENGINE);
}

// Compiled p-code of the host evaluated into the caller's buffer, never past its size.
TEST_F(InterfaceTest, EvaluateExpressionWritesOnlyWhatTheBufferHolds) {
  TQplContext context(&QplSystemLibrary(), nullptr);
  TQplScopeEnvironment environment(&QplSystemLibrary(), &context);
  TQplCompiler compiler(&environment);
  std::string code;
  TQvlRltnIdxSet used;
  compiler.CompileScalarExpression(0, "Length('abc') * 2", &environment, nullptr, code, used);
  // A 32-bit byte count, then the p-code.
  auto prefixed = [](const std::string& bytes, int32_t count) {
    std::vector<uint8_t> tokens(sizeof count + bytes.size());
    std::memcpy(tokens.data(), &count, sizeof count);
    std::memcpy(tokens.data() + sizeof count, bytes.data(), bytes.size());
    return tokens;
  };
  const std::vector<uint8_t> tokens = prefixed(code, int32_t(code.size()));
  uint8_t buffer[16] = {};
  int32_t size = 9;
  EXPECT_EQ(QvlSessEvaluateExpression(Sess, 0, nullptr, qctInt64, tokens.data(), buffer, &size),
            qctInt64)
      << LastError(Sess);
  EXPECT_EQ(buffer[1], 6);
  uint8_t small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  size = 4;
  EXPECT_EQ(QvlSessEvaluateExpression(Sess, 0, nullptr, qctInt64, tokens.data(), small, &size),
            QVL_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(small[0], 0xAA);
  EXPECT_EQ(QvlSessEvaluateExpression(Sess, 0, nullptr, qctInt64, tokens.data(), buffer, nullptr),
            QVL_ERR_BUFFER_TOO_SMALL);
  // Damaged p-code and a negative count are engine error 7 (answered negated).
  size = 16;
  int16_t code7 = 0;
  for (const std::vector<uint8_t>& bad :
       {prefixed(std::string("\x01\x00\x14", 3), 3), prefixed("", -1)}) {
    EXPECT_EQ(QvlSessEvaluateExpression(Sess, 0, nullptr, qctInt64, bad.data(), buffer, &size),
              QVL_ERR_INVALID_EXPRESSION);
    LastError(Sess, &code7);
    EXPECT_EQ(code7, -7);
  }
  EXPECT_EQ(QvlSessEvaluateExpression(999, 0, nullptr, qctInt64, tokens.data(), buffer, &size),
            QVL_ERR_INVALID_SESSION_HANDLE);
}

// Runs one SQL statement on the session: the rows it affected.
int32_t ExecSql(int16_t sess, const std::u16string& sql) {
  const int16_t stmt = QvlSessCreateStatement(sess);
  EXPECT_GT(stmt, 0);
  EXPECT_EQ(QvlStmtSetSqlText(stmt, sql.c_str()), 0);
  EXPECT_EQ(QvlStmtPrepare(stmt, 0), 0) << LastError(sess);
  const int32_t rows = QvlStmtExecute(stmt);
  QvlStmtDelete(stmt);
  return rows;
}

// The text of a column of a session's table, record recNo.
std::string ColumnText(int16_t sess, const std::string& table, int32_t recNo, int16_t column) {
  TQvlCatalog& catalog = *LocalSessionOfHandle(sess)->Catalog();
  TQvlRelation* relation = catalog.GetRelation(catalog.FindRltnIdx(table));
  if (!relation) return "<no table>";
  std::vector<uint8_t> record(size_t(relation->RecordSize()));
  if (relation->ReadRecord(recNo, record.data()) < 0) return "<no record>";
  WideString value;
  if (relation->GetAsStringW(record.data(), column, value) <= 0) return "<null>";
  return WideToUtf8(value);
}

// A program compiled into the session runs from the database component's path: the program's
// file in the database directory, its module selected, a procedure run by name; its table
// statements reach the session's open tables. The handle checks come first; the condition
// routine is not supported.
// A database opened with the read-only flag: every routine that would make, change,
// rename or delete a table file is refused with error 34 (no permission), and after the
// session closes every file of the directory holds its bytes (the lock files are gone).
TEST_F(InterfaceTest, AReadOnlyOpenChangesNoFile) {
  OpenDb();
  const int16_t made = MakeTable("orders", 1);
  ASSERT_GT(made, 0);
  ASSERT_EQ(QvlRltnCreateIndex(made, u"ByAmount", u"Amount", false, 100, nullptr), 0)
      << LastError(Sess);
  ASSERT_EQ(ExecSql(Sess, u"INSERT INTO orders VALUES ('a', 1)"), 1) << LastError(Sess);
  ASSERT_EQ(ExecSql(Sess, u"INSERT INTO orders VALUES ('b', 2)"), 1) << LastError(Sess);
  ASSERT_GT(MakeTable("parts"), 0);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  // Every file with its bytes and its last change: a file written with the bytes it had
  // is changed too.
  auto files = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::directory_iterator(Dir))
      bytes[entry.path().filename().string()] =
          FileBytes(entry.path().string()) + "@" +
          std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    return bytes;
  };
  const auto before = files();

  OpenDb(QVL_OPEN_READ_ONLY);
  const int16_t orders = QvlSessOpenTable(Sess, u"orders", u"", 15, true, false);
  ASSERT_GT(orders, 0) << LastError(Sess);
  TQvlFieldSpec fields[] = {Col("Name", 1, 20)};
  TQvlTableInfo info{};
  FillSpecText(info.FileName, "fresh");
  info.Level = 6;
  info.Capacity = 100;
  const std::vector<std::pair<std::string, std::function<int32_t()>>> refused = {
      {"create table",
       [&] {
         return QvlSessCreateTable(Sess, &info, u"", 1, fields, 0, nullptr, 0, nullptr, 0, nullptr);
       }},
      {"delete table", [&] { return QvlSessDeleteTable(Sess, u"parts", u""); }},
      {"rename table", [&] { return QvlSessRenameTable(Sess, u"parts", u"pieces", u""); }},
      {"delete index", [&] { return QvlRltnDeleteIndex(orders, u"ByAmount"); }},
      {"rebuild index", [&] { return QvlRltnRefreshIndex(orders, u"ByAmount", nullptr); }},
      {"SQL create table", [&] { return ExecSql(Sess, u"CREATE TABLE Q (A INTEGER)"); }},
      {"SQL drop table", [&] { return ExecSql(Sess, u"DROP TABLE parts"); }},
      {"SQL drop index", [&] { return ExecSql(Sess, u"DROP INDEX orders.ByAmount"); }},
  };
  for (const auto& [what, call] : refused) {
    EXPECT_LT(call(), 0) << what;
    int16_t code = 0;
    EXPECT_EQ(LastError(Sess, &code), "Permission to perform this operation not granted") << what;
    EXPECT_EQ(code, -34) << what;
  }
  EXPECT_EQ(QvlRltnRecordCount(orders), 2);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  EXPECT_TRUE(files() == before) << "files made, changed or deleted";

  // The primary key's index missing, or cut inside its first page: a read-only open
  // neither builds it anew nor makes or changes any file. The row is found without the
  // index, or the error names the index's file.
  std::string key;
  for (const auto& [name, bytes] : before)
    if (name.rfind("orders!", 0) == 0 && name.find("ByAmount") == std::string::npos) key = name;
  ASSERT_FALSE(key.empty());
  const std::string sound = FileBytes((fs::path(Dir) / key).string());
  ASSERT_GE(sound.size(), 4096u); // pages of 4,096 bytes
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "cut");
    fs::remove(fs::path(Dir) / key);
    if (!missing)
      std::ofstream(fs::path(Dir) / key, std::ios::binary) << sound.substr(0, 1000);
    const auto damaged = files();
    OpenDb(QVL_OPEN_READ_ONLY);
    const int16_t stmt = QvlSessCreateStatement(Sess);
    ASSERT_GT(stmt, 0);
    ASSERT_EQ(QvlStmtSetSqlText(stmt, u"SELECT Name FROM orders WHERE Name = 'b'"), 0);
    const int16_t prepared = QvlStmtPrepare(stmt, 0);
    const int32_t found = prepared < 0 ? prepared : QvlStmtExecute(stmt);
    QvlStmtDelete(stmt);
    if (found < 0)
      EXPECT_NE(LastError(Sess).find(key), std::string::npos) << LastError(Sess);
    else
      EXPECT_EQ(found, 1);
    ASSERT_EQ(QvlSessCloseDb(Sess), 0);
    EXPECT_TRUE(files() == damaged) << "files made, changed or deleted";
  }
}

TEST_F(InterfaceTest, ALoadedProgramsProceduresRunOnTheSessionsTables) {
  const TQvlTableHdlList tables[1] = {0};
  // No database open: nothing to compile against.
  EXPECT_EQ(QvlSessLoadProgram(Sess, u"StoredProcs.qpl"), QVL_ERR_INVALID_SESSION_HANDLE);
  OpenDb();
  ASSERT_GT(MakeTable("T"), 0);
  ASSERT_EQ(ExecSql(Sess, u"INSERT INTO T VALUES ('a', 1)"), 1);
  std::ofstream(fs::path(Dir) / "StoredProcs.qpl") << "vardef calls: integer;\r\n"
                                                      "procedure Bump;\r\n"
                                                      "  calls := calls + 1;\r\n"
                                                      "  update T set Amount = Amount + 10;\r\n"
                                                      "endproc;\r\n";
  // Before a module is selected the procedure is looked for in no unit.
  EXPECT_EQ(QvlSessLoadProgram(Sess, u"StoredProcs.qpl"), 0) << LastError(Sess);
  EXPECT_LT(QvlSessExecuteProcedure(Sess, 0, tables, u"", u"Bump", 0), 0);
  EXPECT_EQ(QvlSessUseModule(Sess, u"StoredProcs"), 0);
  EXPECT_EQ(QvlSessExecuteProcedure(Sess, 0, tables, u"", u"Bump", 0), 0) << LastError(Sess);
  EXPECT_EQ(QvlSessExecuteProcedure(Sess, 0, tables, u"StoredProcs", u"Bump", 0), 0);
  EXPECT_EQ(ColumnText(Sess, "T", 1, 2), "21");

  // A missing procedure or unit is an error recorded as the last error.
  EXPECT_LT(QvlSessExecuteProcedure(Sess, 0, tables, u"", u"Nothing", 0), 0);
  EXPECT_NE(LastError(Sess).find("Nothing"), std::string::npos) << LastError(Sess);
  EXPECT_LT(QvlSessExecuteProcedure(Sess, 0, tables, u"Other", u"Bump", 0), 0);
  EXPECT_NE(LastError(Sess).find("Other"), std::string::npos) << LastError(Sess);
  EXPECT_EQ(QvlSessExecuteProcedure(999, 0, tables, u"", u"Bump", 0),
            QVL_ERR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(QvlSessExecuteProcedure(Sess, 0, nullptr, u"", u"Bump", 0),
            QVL_ERR_INVALID_TABLE_HANDLE);
  EXPECT_EQ(QvlSessEvaluateCondition(Sess, 0, tables, nullptr), -187);
}

// A running program breaks on the session's CtrlU, or on a Ctrl+U the host reports through
// its probe (which consumes the key press: it breaks once).
TEST_F(InterfaceTest, UserBreakFollowsCtrlUAndTheHostsKeyProbe) {
  TQvlLocalSession& session = *LocalSessionOfHandle(Sess);
  EXPECT_FALSE(session.UserBreak());
  session.CtrlU = true;
  EXPECT_TRUE(session.UserBreak());
  session.CtrlU = false;
  int pending = 1;
  TQvlLocalSession::SetUserBreakKeyProbe([&] { return pending-- > 0; });
  EXPECT_TRUE(session.UserBreak());
  EXPECT_FALSE(session.UserBreak());
  TQvlLocalSession::SetUserBreakKeyProbe(nullptr);
  EXPECT_FALSE(session.UserBreak());
}

// A program that does not compile, a file that is not there and an empty name are errors with
// the compiler's message; the program compiled before stays usable only until a new
// compilation clears it.
TEST_F(InterfaceTest, ProgramsThatDoNotCompileAreCompilerErrors) {
  const TQvlTableHdlList tables[1] = {0};
  OpenDb();
  ASSERT_GT(MakeTable("T"), 0);
  std::ofstream(fs::path(Dir) / "Bad.qpl") << "procedure Broken;\r\n  update Nowhere set A = 1;\r\n"
                                              "endproc;\r\n";
  int16_t code = 0;
  EXPECT_EQ(QvlSessLoadProgram(Sess, u"Bad.qpl"), QVL_ERR_COMPILER);
  LastError(Sess, &code);
  EXPECT_LT(code, 0);
  EXPECT_EQ(QvlSessLoadProgram(Sess, u"Missing.qpl"), QVL_ERR_COMPILER);
  EXPECT_EQ(QvlSessLoadProgram(Sess, u""), QVL_ERR_CANNOT_OPEN_MODULE);
  EXPECT_EQ(QvlSessLoadProgram(Sess, u";"), QVL_ERR_CANNOT_OPEN_MODULE);

  // Units given with their source: two modules, the second calling into the first's table.
  TQplUnitRecord units[2] = {};
  FillSpecText(units[0].FilePath, "First.qpl");
  FillSpecText(units[1].FilePath, "Report.job");
  const std::u16string first = u"procedure Zero;\r\n  update T set Amount = 0;\r\nendproc;\r\n";
  units[0].Source = first.c_str();
  units[1].Source = u"";
  // The job has no source text and no file: nothing is compiled.
  EXPECT_EQ(QvlSessCompileProgram(Sess, units, 2, u""), QVL_ERR_COMPILER);
  EXPECT_EQ(QvlSessCompileProgram(Sess, units, 1, u""), 0) << LastError(Sess);
  EXPECT_FALSE(units[0].IsJob);
  EXPECT_EQ(QvlSessExecuteProcedure(Sess, 0, tables, u"First", u"Zero", 0), 0) << LastError(Sess);
  EXPECT_EQ(QvlSessCompileProgram(Sess, units, -1, u""), QVL_ERR_CANNOT_OPEN_MODULE);
  EXPECT_EQ(QvlSessCompileProgram(Sess, nullptr, 1, u""), QVL_ERR_CANNOT_OPEN_MODULE);
  // Closing the database empties the program: its code named the closed tables.
  EXPECT_EQ(QvlSessCompileProgram(Sess, units, 1, u""), 0);
  EXPECT_EQ(QvlSessCloseDb(Sess), 0);
  OpenDb();
  EXPECT_LT(QvlSessExecuteProcedure(Sess, 0, tables, u"First", u"Zero", 0), 0);
}
