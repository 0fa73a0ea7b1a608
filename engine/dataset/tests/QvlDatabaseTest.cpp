/*
 * Checks the database component, mostly against the real engine in a test directory: how it
 * connects and falls back, how it is named and found, how datasets join and leave it, and what its
 * table, transaction, backup and loading calls do. A scripted subclass answers the open itself
 * where a given result is needed. Tables are prepared through a bare engine session that is
 * deleted before the component connects. Engine failures are checked by code and reason or by the
 * start of the message.
 */
#include "QvlDatabase.h"
#include "DatasetTestSupport.h"
#include "QvlCatalog.h"
#include "QvlDbErrors.h"
#include "QvlServices.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "StubDataSet.h"

namespace {

// A database component whose database open is answered by a script (the flags it was
// asked with are kept), or passed to the engine when the script is empty.
class TScriptedDatabase : public TQvlDatabase {
public:
  // Used up from the front, one for each open: 0 for success, a negative code for a failure. An
  // open beyond the last answer goes to the engine.
  std::vector<int16_t> Answers;
  std::vector<uint16_t> Flags;

protected:
  int16_t OpenDb(const std::string& location, uint16_t flags) override {
    // Recorded before the answer is chosen, so refused attempts show up in Flags too and its size
    // tells how often an open was tried.
    Flags.push_back(flags);
    if (Answers.empty()) return TQvlDatabase::OpenDb(location, flags);
    const int16_t answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  }
};

class DatabaseTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    ASSERT_TRUE(CreateDirectoryDatabase(Dir));
  }
};

// Runs with the process's current directory set to dir.
class TCurrentDirectory {
public:
  // The old directory is saved in the initialiser, before the change, for the destructor to
  // restore. The setting belongs to the whole process, so leaving it changed would affect later
  // code that uses relative paths.
  explicit TCurrentDirectory(const std::string& dir) : FOld(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~TCurrentDirectory() { std::filesystem::current_path(FOld); }

private:
  std::filesystem::path FOld;
};

} // namespace

TEST_F(DatabaseTest, ConnectsReadsTheEngineSettingsAndDisconnects) {
  TQvlDatabase database;
  database.SetLocation(Dir);
  database.ConnectionName = std::string(50, 'S');
  std::vector<std::string> events;
  database.BeforeConnect = [&](TCustomConnection&) { events.push_back("before"); };
  database.AfterConnect = [&](TCustomConnection&) { events.push_back("after"); };
  database.AfterDisconnect = [&](TCustomConnection&) { events.push_back("disconnected"); };
  EXPECT_EQ(database.ServerTimeout, 0);
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  EXPECT_GT(database.Handle(), 0);
  EXPECT_EQ(database.ServerTimeout, 20000); // the engine's default read back
  EXPECT_EQ(database.DatabaseType(), dbtDbDirectory);
  EXPECT_EQ(database.ManagementLevel, tmlUnmanaged);
  EXPECT_FALSE(database.InTransaction());
  database.SetConnected(false);
  EXPECT_EQ(database.Handle(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "disconnected"}));
}

TEST_F(DatabaseTest, OpenFlagsFollowTheSettings) {
  struct TCase {
    bool ReadOnly, Exclusive, SharedReadOnly;
    TQvlFlushMode Flush;
    uint16_t Flags;
  };
  // Each setting adds one bit: read-only 1, exclusive 2, secure flush 4, shared read-only 8.
  // Default and fast flush add none, so shared read-only with fast flush stays at 8. The last row
  // has all four: 1 + 2 + 4 + 8 = 15.
  const TCase cases[] = {{false, false, false, tfmDefault, 0}, {true, false, false, tfmDefault, 1},
                         {false, true, false, tfmDefault, 2},  {false, false, false, tfmSecure, 4},
                         {false, false, true, tfmFast, 8},     {true, true, true, tfmSecure, 15}};
  for (const TCase& c : cases) {
    TScriptedDatabase database;
    database.SetLocation(Dir);
    database.SetReadOnly(c.ReadOnly);
    database.SetExclusive(c.Exclusive);
    database.SetSharedReadOnly(c.SharedReadOnly);
    database.FlushMode = c.Flush;
    database.Answers = {0};
    database.SetConnected(true);
    ASSERT_EQ(database.Flags.size(), 1u);
    EXPECT_EQ(database.Flags[0], c.Flags);
  }
}

TEST_F(DatabaseTest, TableOpenFlags) {
  TQvlDatabase database;
  database.FlushMode = tfmSecure;
  // The expected values here are 0xF8F0 plus three parts: the access rights in the lowest four
  // bits, 0x0100 for exclusive and 0x0200 for secure flush. Exclusive comes from the first
  // argument or from the component. tfmDefault takes the component's flush mode, and another mode
  // overrides it. So this call gives 0xF8F0 + 0x0200 + 0x000F = 0xFAFF.
  EXPECT_EQ(database.TableOpenFlags(false, QvlAllAccessRights, tfmDefault), 0xFAFF);
  EXPECT_EQ(database.TableOpenFlags(false, QvlAllAccessRights, tfmFast), 0xF8FF);
  EXPECT_EQ(database.TableOpenFlags(true, QvlAccessRight(tarEdit), tfmFast), 0xF9F2);
  database.FlushMode = tfmFast;
  database.SetExclusive(true);
  // Exclusive now comes from the component although the argument is false, and no rights leave the
  // low bits at 0: 0xF8F0 + 0x0100 = 0xF9F0. The next call adds 0x0200 for secure flush and 8 for
  // the index right, giving 0xFBF8.
  EXPECT_EQ(database.TableOpenFlags(false, 0, tfmDefault), 0xF9F0);
  EXPECT_EQ(database.TableOpenFlags(false, QvlAccessRight(tarIndex), tfmSecure), 0xFBF8);
}

TEST_F(DatabaseTest, NotFoundFallsBackToReadOnlyExclusiveOnce) {
  {
    TScriptedDatabase database;
    database.SetLocation(Dir);
    // -58 is the engine's code for a database not found. The first open uses flags 0, the second
    // read-only plus exclusive, 1 + 2 = 3; as that one succeeds, the component keeps both
    // settings.
    database.Answers = {-58, 0};
    database.SetConnected(true);
    EXPECT_EQ(database.Flags, (std::vector<uint16_t>{0, 3}));
    EXPECT_TRUE(database.ReadOnly());
    EXPECT_TRUE(database.Exclusive());
  }
  {
    // Read-only already: no second attempt, the open fails and the session goes.
    TScriptedDatabase database;
    database.SetLocation(Dir);
    database.SetReadOnly(true);
    // The spare 0 would let a second attempt succeed, so the expected failure shows that none was
    // made.
    database.Answers = {-58, 0};
    EXPECT_EQ(ErrorOf([&] { database.SetConnected(true); }),
              "Opening database \"" + Dir + "\": Database not found");
    EXPECT_EQ(database.Flags, std::vector<uint16_t>{1});
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(database.Handle(), 0);
  }
  {
    // The fallback that fails too: the error of the second attempt.
    TScriptedDatabase database;
    database.SetLocation(Dir);
    database.Answers = {-58, -58};
    EXPECT_THROW(database.SetConnected(true), EQuorvelError);
    EXPECT_EQ(database.Flags, (std::vector<uint16_t>{0, 3}));
    // A fallback that failed does not leave read-only switched on, so a later connect does not
    // inherit it.
    EXPECT_FALSE(database.ReadOnly());
  }
}

// A refused password is not a missing database and must not start the fallback. The code alone
// cannot decide this: the same -58 that leads to a second attempt in the test above must not do so
// when the reason is -38.
TEST(DatabaseFallback, RefusedKeyIsNeverTriedAgain) {
  TTestDir dir;
  ASSERT_TRUE(CreateDirectoryDatabase(dir.Path(), "titok", true));
  {
    TScriptedDatabase database; // every open goes to the engine
    database.SetLocation(dir.Path());
    database.Password = "rossz";
    try {
      database.SetConnected(true);
      FAIL();
    } catch (const EQuorvelError& e) {
      EXPECT_EQ(e.Reason, -38) << e.Message();
    }
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(database.Flags, std::vector<uint16_t>{0});
    database.Password = "titok";
    database.SetConnected(true);
    EXPECT_TRUE(database.Connected());
  }
  // A refusal answered as "not found" (as a server answers it), with the refused key as
  // the last error: no read-only exclusive attempt.
  class TRefusedAsNotFound : public TScriptedDatabase {
  protected:
    int16_t OpenDb(const std::string& location, uint16_t flags) override {
      // The base runs first, so that the flags are recorded and the engine sets its own last
      // error; only then is a negative result replaced. The exception below therefore carries -58
      // as its code and -38 as its reason.
      const int16_t result = TScriptedDatabase::OpenDb(location, flags);
      return result < 0 ? int16_t(QVL_ERR_DATABASE_NOT_FOUND) : result;
    }
  } database;
  database.SetLocation(dir.Path());
  database.Password = "rossz";
  try {
    database.SetConnected(true);
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.QvlError, -58);
    EXPECT_EQ(e.Reason, -38);
  }
  EXPECT_EQ(database.Flags, std::vector<uint16_t>{0});
  EXPECT_FALSE(database.ReadOnly());
  EXPECT_FALSE(database.Exclusive());
}

TEST_F(DatabaseTest, DuplicateNamesAreCaseSensitiveAtConnect) {
  TQvlDatabase first, second, third;
  for (TQvlDatabase* d : {&first, &second, &third})
    d->SetLocation(Dir);
  first.SetName("Elso");
  first.SetDatabaseName("DB");
  // The duplicate check runs at connect, not when the name is set, and compares exactly, so DB and
  // db may be connected together. The lookup by a dataset is looser: a later test finds Ceg by
  // CEG.
  second.SetDatabaseName("db");
  third.SetName("Harmadik");
  third.SetDatabaseName("DB");
  first.SetConnected(true);
  second.SetConnected(true); // differs in letter case only
  EXPECT_EQ(ErrorOf([&] { third.SetConnected(true); }),
            "Duplicate database name: \"Harmadik\""); // the component's name
  EXPECT_FALSE(third.Connected());
}

TEST_F(DatabaseTest, DisconnectedOperationsAndConnectedSettingsAreRefused) {
  TQvlDatabase database;
  database.SetLocation(Dir);
  const std::string closed = "Cannot perform this action on a disconnected database";
  EXPECT_EQ(ErrorOf([&] { database.StartTransaction(); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.Commit(); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.Rollback(); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.Compress(); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.CloseCachedTables(); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.RefreshDataSets(); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.SetTableProperties("Partner", true); }), closed);
  EXPECT_EQ(ErrorOf([&] { database.OpenTable("Partner", "", false, 15, tfmDefault); }), closed);
  EXPECT_FALSE(database.InTransaction());

  database.SetConnected(true);
  EXPECT_EQ(ErrorOf([&] { database.SetDatabaseName("Mas"); }),
            "Cannot change the database name when connected");
  EXPECT_EQ(ErrorOf([&] { database.SetLocation("/mas"); }),
            "Cannot change location while database is open");
  EXPECT_EQ(ErrorOf([&] { database.SetPrivateDir("/mas"); }),
            "Cannot change private directory while database is open");
  EXPECT_EQ(ErrorOf([&] { database.SetAutoDatabaseName(true); }),
            "Cannot change the database name when connected");
  EXPECT_EQ(ErrorOf([&] { database.CreateDatabase(); }),
            "Cannot change the database name when connected");
  // Exclusive, read-only and shared read-only changes disconnect first.
  database.SetExclusive(false);
  EXPECT_TRUE(database.Connected());
  // Setting exclusive to the value it already had kept the connection, while setting read-only
  // drops it even though the value stays false.
  database.SetReadOnly(false);
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseTest, SessionCannotBeCreatedOrDatabaseNotOpened) {
  TQvlDatabase database;
  database.SetLocation(Path("nincs/sehol.dat"));
  try {
    database.SetConnected(true);
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.QvlError, -58);
    // The reason adds further text behind the fixed part of the message, so only the beginning is
    // compared: rfind with position 0 gives 0 just when the message starts with that text.
    EXPECT_NE(e.Reason, 0);
    EXPECT_EQ(e.Message().rfind("Opening database \"" + Path("nincs/sehol.dat") +
                                    "\": Database not found. ",
                                0),
              0u);
  }
  EXPECT_EQ(database.Handle(), 0);
}

TEST_F(DatabaseTest, AutomaticComponentIsCreatedOnDemandAndFreedWithItsLastDataSet) {
  const int before = DatabaseList().Count();
  TStubQvlDataSet first, second;
  first.Name = second.Name = Dir;
  first.Open();
  // This pointer dangles once the second dataset has closed, so the checks after that go through
  // the list and the name lookup.
  TQvlDatabase* automatic = first.Database;
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->Automatic());
  EXPECT_TRUE(automatic->Connected());
  EXPECT_EQ(automatic->DatabaseName(), Dir);
  EXPECT_EQ(automatic->Location(), Dir);
  EXPECT_EQ(DatabaseList().Count(), before + 1);
  second.Open();
  EXPECT_EQ(second.Database, automatic); // found by name
  first.Close();
  EXPECT_EQ(DatabaseList().Count(), before + 1);
  second.Close(); // the last dataset leaves: the component goes
  EXPECT_EQ(DatabaseList().Count(), before);
  EXPECT_EQ(FindDatabase(Dir), nullptr);
}

TEST_F(DatabaseTest, NamedComponentIsFoundAndKeptAfterItsDataSetsLeave) {
  TQvlDatabase database;
  database.SetDatabaseName("Ceg");
  database.SetLocation(Dir);
  TStubQvlDataSet dataSet;
  dataSet.Name = "CEG";
  dataSet.Open();
  EXPECT_EQ(dataSet.Database, &database);
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(database.DataSetCount(), 1);
  dataSet.Close();
  EXPECT_EQ(database.DataSetCount(), 0);
  EXPECT_TRUE(database.Connected());
  // Disconnecting closes the datasets, the last registered first.
  TStubQvlDataSet a, b;
  a.Name = b.Name = "Ceg";
  a.Open();
  b.Open();
  std::vector<std::string> closed;
  a.AfterClose = [&](TDataSet&) { closed.push_back("a"); };
  b.AfterClose = [&](TDataSet&) { closed.push_back("b"); };
  database.SetConnected(false);
  EXPECT_EQ(closed, (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(a.Active());
}

TEST_F(DatabaseTest, AutomaticComponentKeepsItsControlFileInTheDatabaseDirectory) {
  // Noted beforehand because a file of this name may already be there: the test only demands that
  // it neither appears nor vanishes.
  const bool rootHadOne = std::filesystem::exists("/.qvld");
  // An empty name and location mean the current directory, so the control file has to land in Dir
  // under the folder's own name, such as x/x.qvld for a folder x. The dataset lives in an inner
  // block and is gone before the old directory is restored.
  TCurrentDirectory current(Dir);
  {
    TStubQvlDataSet dataSet; // empty DatabaseName: the shared automatic component
    dataSet.Open();
    ASSERT_NE(dataSet.Database, nullptr);
    EXPECT_EQ(dataSet.Database->DatabaseName(), "");
    EXPECT_EQ(dataSet.Database->Location(), "");
    dataSet.Close();
  }
  const std::string folder = std::filesystem::path(Dir).filename().string();
  EXPECT_TRUE(std::filesystem::exists(Path(folder + ".qvld")));
  EXPECT_EQ(std::filesystem::exists("/.qvld"), rootHadOne);
}

TEST_F(DatabaseTest, AutomaticComponentThatCannotConnectIsNotKept) {
  // The component is created on demand and only then fails to connect, so the failure has to take
  // it off the list again.
  const int before = DatabaseList().Count();
  TStubQvlDataSet dataSet;
  dataSet.Name = Path("nincs/sehol.dat");
  EXPECT_THROW(dataSet.Open(), EQuorvelError);
  EXPECT_EQ(DatabaseList().Count(), before);
}

TEST_F(DatabaseTest, TransactionsCommitAndRollBack) {
  TQvlDatabase database;
  database.SetLocation(Dir);
  database.SetConnected(true);
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  try {
    // A nested start is refused with -63 and leaves the first transaction running, which the
    // Commit below then ends.
    database.StartTransaction();
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.QvlError, -63);
    EXPECT_EQ(e.Message().rfind("Starting transaction: Cannot begin or end the transaction", 0),
              0u);
  }
  database.Commit();
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  database.Rollback();
  EXPECT_FALSE(database.InTransaction());
}

TEST_F(DatabaseTest, TablesTableNamesAndTableDefinitions) {
  {
    const int16_t sess = QvlCreateSession(U(Dir).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, U(Dir).c_str(), u"", u"", 0, 0), 0);
    ASSERT_TRUE(CreateSimpleTable(sess, "Partner"));
    ASSERT_TRUE(CreateSimpleTable(sess, "Szamla"));
    QvlSessDelete(sess);
  }
  TQvlDatabase database;
  database.SetLocation(Dir);
  TStringList names;
  // This line must not survive the next call, which clears the list even when it reads no names:
  // with true as the second argument a closed component is not connected and the list comes back
  // empty.
  names.Add("marad");
  database.GetTableNames(names, true);
  EXPECT_EQ(names.Count(), 0);
  database.GetTableNames(names, false); // connects for the call only
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(names.Count(), 2);
  EXPECT_GE(names.IndexOf("Partner"), 0);
  EXPECT_GE(names.IndexOf("Szamla"), 0);

  database.TableDefs().AddTableDef("Partner")->SetUseEditLocks(false);
  database.SetConnected(true); // opens the tables of TableDefs
  EXPECT_GT(QvlSessFindRltnHdl(database.Handle(), u"Partner"), 0);
  database.TableDefs().Items(0)->SetUseEditLocks(true); // applied at once
  const int16_t relation = database.OpenTable("Szamla", "", false, QvlAllAccessRights, tfmDefault);
  EXPECT_GT(relation, 0);
  EXPECT_EQ(database.OpenTable("Szamla", "", false, QvlAllAccessRights, tfmDefault), relation);
  try {
    database.OpenTable("Nincs", "", false, QvlAllAccessRights, tfmDefault);
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.Message().rfind("Opening table \"Nincs\": ", 0), 0u);
  }
  database.CloseCachedTables();
  EXPECT_EQ(database.CreateTableNameList()->Count(), 2);
}

TEST_F(DatabaseTest, WrongTablePasswordAsksOnPasswordUntilItDeclines) {
  {
    const int16_t sess = QvlCreateSession(U(Dir).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, U(Dir).c_str(), u"", u"", 0, 0), 0);
    TQvlFieldSpec fields[] = {MakeField("Name", 1, 20)};
    TQvlTableInfo info{};
    FillSpecText(info.FileName, "Titkos");
    info.Level = 6;
    info.Capacity = 10;
    info.EncryptionMethod = 5;
    ASSERT_EQ(QvlSessCreateTable(sess, &info, u"jelszo", 1, fields, 0, nullptr, 0, nullptr, 0,
                                 nullptr),
              0);
    QvlSessDelete(sess);
  }
  TQvlDatabase database;
  database.SetLocation(Dir);
  database.SetConnected(true);
  std::vector<std::string> tries;
  database.OnPassword = [&](TQvlDatabase&, const std::string& table, std::string& key,
                            bool& retry) {
    tries.push_back(table);
    // The first question gets a wrong key and the second the right one. Retry is true at both, as
    // 1 and 2 are below 3, so the open succeeds after exactly two questions.
    key = tries.size() < 2 ? "rossz" : "jelszo";
    retry = tries.size() < 3;
  };
  const uint16_t flags = database.TableOpenFlags(false, QvlAllAccessRights, tfmDefault);
  EXPECT_GT(database.OpenRelation("Titkos", "", flags, false), 0);
  EXPECT_EQ(tries.size(), 2u);

  // A separate component with its own session: the key that opened the table for the first one
  // does not carry over.
  TQvlDatabase other;
  other.SetDatabaseName("Masik");
  other.SetLocation(Dir);
  other.SetConnected(true);
  int asked = 0;
  other.OnPassword = [&](TQvlDatabase&, const std::string&, std::string& key, bool& retry) {
    key = "rossz";
    // True at questions 1 and 2 and false at 3, which ends the asking; the open then returns -12
    // instead of raising.
    retry = ++asked < 3;
  };
  EXPECT_EQ(other.OpenRelation("Titkos", "", flags, false), -12);
  EXPECT_EQ(asked, 3);
}

TEST_F(DatabaseTest, RefreshReachesActiveDataSetsInBrowseOnly) {
  TQvlDatabase database;
  database.SetDatabaseName("Ceg");
  database.SetLocation(Dir);
  TStubQvlDataSet open, closed;
  open.Name = closed.Name = "Ceg";
  open.Open();
  // Registered by hand without being opened, so it is a client that is not active; it has to be
  // taken off by hand as well.
  database.RegisterClient(&closed);
  database.RefreshDataSets();
  EXPECT_EQ(open.Refreshes, 1);
  EXPECT_EQ(closed.Refreshes, 0);
  database.UnRegisterClient(&closed);
}

TEST_F(DatabaseTest, NamesFromTheComponentNameAndAutoDatabaseName) {
  TQvlDatabase named;
  named.SetName("QvlDatabase1");
  EXPECT_EQ(named.DatabaseName(), "QvlDatabase1");
  named.SetName("Atnevezve");
  EXPECT_EQ(named.DatabaseName(), "QvlDatabase1"); // taken only while empty

  TComponent form;
  TQvlDatabase other1, other3;
  TQvlDatabase main(&form);
  // Session numbers in use: 0 and 3 (the others switched on one after the other).
  other1.SetAutoDatabaseName(true); // numbered above every component in the process
  other3.SetAutoDatabaseName(true);
  EXPECT_GT(other3.SessionNumber(), other1.SessionNumber());
  main.SetDatabaseName("Main");
  // Owned by the same form as main but named differently, so it follows main's new name by
  // ownership and not by a matching name.
  TStubQvlDataSet dataSet(&form);
  dataSet.Name = "valami";
  main.SetAutoDatabaseName(true);
  // The next number is one above the highest in use. If other3 has 4, main gets 5 and becomes
  // Main_5; setting X later replaces the base name and keeps the number, giving X_5.
  const int expected = other3.SessionNumber() + 1;
  EXPECT_EQ(main.SessionNumber(), expected);
  EXPECT_EQ(main.DatabaseName(), "Main_" + std::to_string(expected));
  EXPECT_EQ(dataSet.Name, main.DatabaseName()); // the owner's datasets follow
  main.SetDatabaseName("X");
  EXPECT_EQ(main.DatabaseName(), "X_" + std::to_string(expected));

  TQvlDatabase second(&form);
  // The form now owns three database components, which is why the switch is refused. It worked for
  // main because main was the form's only one then; other1 and other3 have no owner and do not
  // count.
  TQvlDatabase third(&form);
  EXPECT_EQ(ErrorOf([&] { second.SetAutoDatabaseName(true); }),
            "Cannot enable AutoSessionName property with more than one session on a form or "
            "data-module");
}

TEST_F(DatabaseTest, CreatesAndDeletesADatabase) {
  const std::string location = Path("uj");
  TQvlDatabase database;
  database.SetLocation(location);
  database.CreateDatabase(); // a directory database: the directory
  EXPECT_EQ(database.Handle(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(location));
  database.SetConnected(true); // the first open writes the control file
  database.SetConnected(false);
  EXPECT_TRUE(std::filesystem::exists(location + "/uj.qvld"));
  database.DeleteDatabase();
  EXPECT_FALSE(std::filesystem::exists(location + "/uj.qvld"));
  EXPECT_EQ(database.Handle(), 0);
  // A plain folder is no database: refused, nothing touched, no session left.
  try {
    database.DeleteDatabase();
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.Message().rfind("Deleting database \"" + location + "\": ", 0), 0u);
  }
  EXPECT_EQ(database.Handle(), 0);
}

TEST_F(DatabaseTest, PropertyDescriptions) {
  TQvlDatabase database;
  database.GetPropertyDescriptions(nullptr);
  TStringList lines;
  lines.Add("elotte");
  database.GetPropertyDescriptions(&lines);
  ASSERT_EQ(lines.Count(), 17);
  EXPECT_EQ(lines[1], "TQvlDataBase.AutoDatabaseName=X");
  EXPECT_EQ(lines[3], "TQvlDataBase.DatabaseName=Name der Datenbank");
  EXPECT_EQ(lines[16], "TQvlDataBase.OnPassword=X");
}

TEST_F(DatabaseTest, CompressBackupAndTables) {
  {
    const int16_t sess = QvlCreateSession(U(Dir).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, U(Dir).c_str(), u"", u"", 0, 0), 0);
    ASSERT_TRUE(CreateSimpleTable(sess, "Partner"));
    QvlSessDelete(sess);
  }
  TQvlDatabase database;
  database.SetLocation(Dir);
  database.SetConnected(true);
  database.Compress();
  database.Backup(Path("mentes"), dbtDbDirectory);
  EXPECT_FALSE(std::filesystem::is_empty(Path("mentes")));
  try {
    database.Backup(Path("mentes"), dbtDbDirectory); // the target exists
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.QvlError, -100);
    EXPECT_EQ(e.Message().rfind("Backing up database " + Dir + ": ", 0), 0u);
    // This code has its own text, so the general engine wording must not show up in the message.
    EXPECT_EQ(e.Message().find("Error in Quorvel Engine"), std::string::npos);
  }
  database.OpenTable("Partner", "", false, QvlAllAccessRights, tfmDefault);
  // Takes the relation out of the session only; the stored table remains, as AddTable can open it
  // again below.
  database.RemoveTable("Partner");
  EXPECT_LE(QvlSessFindRltnHdl(database.Handle(), u"Partner"), 0);
  database.AddTable("Partner");
  EXPECT_GT(QvlSessFindRltnHdl(database.Handle(), u"Partner"), 0);
  EXPECT_EQ(ErrorOf([&] { database.AddTable("Nincs"); }).rfind("Adding table: ", 0), 0u);
}

TEST_F(DatabaseTest, OpenRelationOpensTheTablesThatLinkColumnsName) {
  // The tables lie in a database below the component's own location, so Partner is found only if
  // the lookup uses the directory of Szamla.
  std::filesystem::create_directories(Path("adat"));
  ASSERT_TRUE(CreateDirectoryDatabase(Path("adat")));
  {
    const int16_t sess = QvlCreateSession(U(Path("adat")).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, U(Path("adat")).c_str(), u"", u"", 0, 0), 0);
    ASSERT_TRUE(CreateSimpleTable(sess, "Partner"));
    ASSERT_TRUE(CreateSimpleTable(sess, "Szamla"));
    QvlSessDelete(sess);
  }
  TQvlDatabase database;
  database.SetLocation(Dir);
  database.SetConnected(true);
  // The columns of every relation opened: Szamla has a link column naming Partner.
  std::vector<int16_t> asked;
  TQvlDatabase::SetColumnSpecReader([&](int16_t relation) {
    asked.push_back(relation);
    std::vector<TQvlFieldSpec> specs{MakeField("Nev", 1, 20)};
    // The first call describes Szamla with a link to Partner, which makes the component open
    // Partner and ask again. Partner gets no link column, so the chain ends after two calls.
    if (asked.size() == 1) // Szamla
      specs.push_back(MakeField("Vevo", 10, 0, 32, "Partner"));
    return specs;
  });
  const uint16_t flags = database.TableOpenFlags(false, QvlAllAccessRights, tfmDefault);
  const int16_t szamla = database.OpenRelation(Path("adat/Szamla"), "", flags, false);
  // The reader is set for the class, not for this component, and refers to the local vector asked.
  // It is cleared before the assertion, which could leave the test early and keep a dangling
  // reference.
  TQvlDatabase::SetColumnSpecReader(nullptr);
  ASSERT_GT(szamla, 0);
  // Partner was looked up in the directory of the opened table.
  EXPECT_GT(QvlSessFindRltnHdl(database.Handle(), U(Path("adat/Partner")).c_str()), 0);
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(DatabaseTest, LoadedConnectsAndNamesTheOwnersDataSets) {
  TComponent form;
  TQvlDatabase database(&form);
  TStubQvlDataSet dataSet(&form);
  dataSet.Name = "Regi";
  database.BeginLoading();
  database.SetDatabaseName("Ceg");
  database.SetLocation(Dir);
  // Held back until EndLoading, which is what lets the automatic name be switched on afterwards;
  // on a connected component that is refused.
  database.SetConnected(true); // stored while loading
  EXPECT_FALSE(database.Connected());
  database.SetAutoDatabaseName(true);
  database.EndLoading();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(dataSet.Name, database.DatabaseName());
  EXPECT_EQ(database.DatabaseName().rfind("Ceg_", 0), 0u);
}
