#include "DataSetFixture.h"

#include "QvlTable.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace {

// The messages and engine code of an EQuorvelError that action raises.
struct TRaised {
  std::string Message;
  int16_t Code = 0;
};
TRaised RaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQuorvelError& e) {
    return {e.Message(), e.QvlError};
  } catch (const EDatabaseError& e) {
    return {e.Message(), 0};
  }
  return {"(no error)", 0};
}

// A refusal because another session holds the table: locked by it, or in its use.
bool IsLockRefusal(const std::string& message) {
  return message.find("is locked by another session") != std::string::npos ||
         message.find("is still in use by this or another application") != std::string::npos;
}

} // namespace

// Tables made and filled through the table component: a partner table with a primary key,
// a unique index, a two-column index and a descending index.
class TableTest : public DataSetTest {
protected:
  std::unique_ptr<TQvlTable> NewTable(const std::string& tableName, const std::string& name = "") {
    auto table = std::make_unique<TQvlTable>();
    if (!name.empty()) table->SetName(name);
    table->SetDatabaseName("Test");
    table->SetTableName(tableName);
    return table;
  }

  std::unique_ptr<TQvlTable> Partners() {
    auto table = NewTable("Partner", "tbl_Partner");
    table->FieldDefsQvl().Add("KOD", dtInteger, 0, true);
    table->FieldDefsQvl().Add("NEV", dtString, 30, false);
    table->FieldDefsQvl().Add("VAROS", dtString, 20, false);
    table->IndexDefs().Add("PK", "KOD", ixPrimary);
    table->IndexDefs().Add("NEVIDX", "NEV", ixUnique);
    table->IndexDefs().Add("VAROSIDX", "VAROS;NEV", 0);
    table->IndexDefs().Add("DESCIDX", "KOD", ixDescending)->SetDescFields("KOD");
    table->CreateTable();
    table->Open();
    const std::vector<std::tuple<int, std::string, std::string>> rows = {
        {1, "Kovács", "Pécs"}, {2, "Nagy", "Győr"}, {3, "Szabó", "Pécs"}, {5, "Tóth", "Eger"}};
    for (const auto& [kod, nev, varos] : rows)
      table->AppendRecord({Variant(kod), Variant(nev), Variant(varos)});
    table->First();
    return table;
  }

  static std::vector<int> Kods(TDataSet& table) {
    std::vector<int> kods;
    for (const std::string& text : Column(table, "KOD"))
      kods.push_back(std::stoi(text));
    return kods;
  }
};

TEST_F(TableTest, OpensUnderItsCursorNameAndReadsTheTableProperties) {
  auto named = Partners();
  EXPECT_EQ(named->CursorName(), "VCLTable_tbl_Partner");
  EXPECT_EQ(NewTable("Partner")->CursorName(), "VCLTable_For_Partner");
  EXPECT_EQ(named->TableLevel(), 6);
  EXPECT_TRUE(named->Exists());
  EXPECT_EQ(named->ShortName(), "PARTNER");
  EXPECT_EQ(NewTable("Szamla.dat")->ShortName(), "SZAMLA");
  EXPECT_TRUE(named->CanModify());
  EXPECT_EQ(named->RecordCount(), 4);
  EXPECT_NE(named->TableFileName().find("Partner"), std::string::npos);
  auto closed = NewTable("Partner");
  EXPECT_EQ(closed->TableFileName(), Dir + "/Partner.qvlt");
  EXPECT_TRUE(closed->Exists());
  EXPECT_FALSE(NewTable("Nincs")->Exists());
  EXPECT_FALSE(NewTable("")->Exists());
  // A read-only table opens and refuses changes.
  auto readOnly = NewTable("Partner");
  readOnly->SetReadOnly(true);
  readOnly->Open();
  EXPECT_FALSE(readOnly->CanModify());
  EXPECT_EQ(ErrorOf([&] { readOnly->SetExclusive(true); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { NewTable("")->Open(); }), "No table name defined for \"\".");
  EXPECT_EQ(ErrorOf([&] { readOnly->SetTableLevel(7); }).find("7") != std::string::npos, true);
}

// IsConditionValid tokenizes the condition for the table and asks the engine to evaluate
// it on the active row; the local engine answers -187 (not supported), which raises with
// the condition named, as does a condition that does not tokenize. The row stays.
TEST_F(TableTest, IsConditionValidRaisesWhatTheEngineRefuses) {
  auto table = Partners();
  table->Next();
  const TRaised refused = RaisedBy([&] { table->IsConditionValid("KOD > 1"); });
  EXPECT_EQ(refused.Code, -187) << refused.Message;
  EXPECT_EQ(refused.Message.rfind("Evaluating condition 'KOD > 1'", 0), 0u) << refused.Message;
  const TRaised malformed = RaisedBy([&] { table->IsConditionValid("KOD >"); });
  EXPECT_LT(malformed.Code, 0) << malformed.Message;
  EXPECT_EQ(malformed.Message.rfind("Evaluating condition 'KOD >'", 0), 0u) << malformed.Message;
  EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), 2);
  table->Close();
  EXPECT_NE(RaisedBy([&] { table->IsConditionValid("KOD > 1"); }).Message, "(no error)");
}

TEST_F(TableTest, IndexNameAndIndexFieldNamesChooseTheOrder) {
  auto table = Partners();
  EXPECT_EQ(Kods(*table), (std::vector<int>{1, 2, 3, 5}));
  table->SetIndexName("NEVIDX.ind");
  EXPECT_EQ(table->IndexName(), "NEVIDX");
  EXPECT_EQ(Column(*table, "NEV"), (std::vector<std::string>{"Kovács", "Nagy", "Szabó", "Tóth"}));
  table->SetIndexName("DESCIDX");
  EXPECT_EQ(Kods(*table), (std::vector<int>{5, 3, 2, 1}));
  EXPECT_EQ(table->IndexField(0)->FieldName(), "KOD");
  table->SetIndexFieldNames("VAROS;KOD");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(Kods(*table), (std::vector<int>{5, 2, 1, 3}));
  EXPECT_EQ(table->IndexField(1)->FieldName(), "KOD");
  EXPECT_EQ(ErrorOf([&] { table->IndexField(2); }), "tbl_Partner: Active index has only 2 fields");
  EXPECT_EQ(RaisedBy([&] { table->SetIndexName("NINCS"); }).Message,
            "The index NINCS does not exist");
  // The current record stays current when the order changes.
  table->SetIndexName("PK");
  table->Locate("KOD", Variant(3), 0);
  table->SetIndexName("VAROSIDX");
  EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), 3);
  TStringList names;
  table->GetIndexNames(names);
  for (const char* name : {"NEVIDX", "VAROSIDX", "DESCIDX"})
    EXPECT_GE(names.IndexOf(name), 0) << name;
}

// FindKey and FindNearest on the primary key, a unique index, a two-column index (whole and
// partial keys), a descending index and an order by columns.
TEST_F(TableTest, FindKeyAndFindNearestOnEachIndexKind) {
  auto table = Partners();
  struct TCase {
    std::string Index;
    bool ByFields;
    std::vector<Variant> Key;
    bool Found;      // FindKey's answer
    int KodAfterKey; // the current record after FindKey (unchanged when not found)
    int KodAfterNearest;
  };
  const std::vector<TCase> cases = {
      {"PK", false, {Variant(3)}, true, 3, 3},
      {"PK", false, {Variant(4)}, false, 1, 5},
      {"PK", false, {Variant(9)}, false, 1, 5}, // past the last key: the last record
      {"NEVIDX", false, {Variant("Nagy")}, true, 2, 2},
      {"NEVIDX", false, {Variant("O")}, false, 1, 3},
      {"VAROSIDX", false, {Variant("Pécs"), Variant("Szabó")}, true, 3, 3},
      {"VAROSIDX", false, {Variant("Pécs")}, true, 1, 1},
      {"VAROSIDX", false, {Variant("F")}, false, 1, 2},
      {"DESCIDX", false, {Variant(2)}, true, 2, 2},
      {"DESCIDX", false, {Variant(4)}, false, 1, 3},
      {"DESCIDX", false, {Variant(0)}, false, 1, 1},
      {"VAROS", true, {Variant("Gy")}, false, 1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index + " " + c.Key[0].AsString());
    if (c.ByFields)
      table->SetIndexFieldNames(c.Index);
    else
      table->SetIndexName(c.Index);
    table->Locate("KOD", Variant(1), 0);
    if (c.ByFields) {
      EXPECT_EQ(ErrorOf([&] { table->FindKey(c.Key); }),
                "tbl_Partner: GotoKey needs an active index");
    } else {
      EXPECT_EQ(table->FindKey(c.Key), c.Found);
    }
    EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), c.KodAfterKey);
    table->FindNearest(c.Key);
    EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), c.KodAfterNearest);
  }
  // Key values entered field by field.
  table->SetIndexName("NEVIDX");
  table->SetKey();
  table->FieldByName("NEV")->SetAsString("Tóth");
  EXPECT_TRUE(table->GotoKey());
  EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), 5);
  EXPECT_EQ(table->State(), dsBrowse);
  // Without any index the key columns are unknown.
  table->SetIndexName("");
  EXPECT_EQ(ErrorOf([&] { table->FindKey({Variant(1)}); }),
            "tbl_Partner: This operation requires an active index.");
}

TEST_F(TableTest, RangesLimitTheRecordsToTheKeys) {
  auto table = Partners();
  table->SetIndexName("VAROSIDX");
  table->SetRange({Variant("Pécs")}, {Variant("Pécs")});
  EXPECT_EQ(Kods(*table), (std::vector<int>{1, 3}));
  table->SetRange({Variant("Pécs"), Variant("Szabó")}, {Variant("Pécs"), Variant("Szabó")});
  EXPECT_EQ(Kods(*table), (std::vector<int>{3}));
  // A range edited field by field starts from cleared key buffers: the earlier start's
  // name does not stay in the range start.
  table->SetRangeStart();
  table->FieldByName("VAROS")->SetAsString("Győr");
  table->SetRangeEnd();
  table->FieldByName("VAROS")->SetAsString("Pécs");
  table->FieldByName("NEV")->SetAsString("Zzz");
  table->ApplyRange();
  EXPECT_EQ(Kods(*table), (std::vector<int>{2, 1, 3}));
  table->EditRangeEnd();
  table->FieldByName("NEV")->SetAsString("L");
  table->ApplyRange();
  EXPECT_EQ(Kods(*table), (std::vector<int>{2, 1}));
  table->Last();
  table->CancelRange();
  EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), 1);
  EXPECT_EQ(Kods(*table), (std::vector<int>{5, 2, 1, 3}));
}

// A head table and its item table on one key column.
class MasterDetailTest : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    auto head = NewTable("In_Szamla");
    head->FieldDefsQvl().Add("SZLASZ", dtString, 10, true);
    head->FieldDefsQvl().Add("VEVO", dtString, 30, false);
    head->IndexDefs().Add("SZLASZ", "SZLASZ", ixPrimary);
    head->CreateTable();
    auto items = NewTable("In_Szamla_Tet");
    items->FieldDefsQvl().Add("SZLASZ", dtString, 10, false);
    items->FieldDefsQvl().Add("TETEL", dtString, 30, false);
    items->IndexDefs().Add("TETSZLA", "SZLASZ", 0);
    items->CreateTable();
    head->Open();
    head->AppendRecord({Variant("A1"), Variant("Kovács")});
    head->AppendRecord({Variant("A2"), Variant("Nagy")});
    head->AppendRecord({Variant("A3"), Variant("Szabó")});
    items->Open();
    for (const auto& [szla, tetel] : std::vector<std::pair<std::string, std::string>>{
             {"A1", "alma"}, {"A2", "körte"}, {"A1", "barack"}, {"A2", "szilva"}, {"A2", "dió"}})
      items->AppendRecord({Variant(szla), Variant(tetel)});
  }
};

TEST_F(MasterDetailTest, TheDetailFollowsTheMastersCurrentRecord) {
  auto head = NewTable("In_Szamla", "tblSzamla");
  head->SetIndexName("SZLASZ");
  head->Open();
  TDataSource source;
  source.SetDataSet(head.get());
  auto items = NewTable("In_Szamla_Tet", "tblTetel");
  items->SetMasterSource(&source);
  items->SetMasterFields("SZLASZ");
  EXPECT_EQ(items->BuildLinkSpec(*head), "$In_Szamla_Tet[$SZLASZ]=$In_Szamla[$SZLASZ]");
  items->Open();
  EXPECT_EQ(Column(*items, "TETEL"), (std::vector<std::string>{"alma", "barack"}));
  head->Next();
  EXPECT_EQ(Column(*items, "TETEL"), (std::vector<std::string>{"körte", "szilva", "dió"}));
  head->Next();
  EXPECT_TRUE(items->IsEmpty());
  // A new item belongs to the head it is entered under.
  items->Append();
  EXPECT_EQ(items->FieldByName("SZLASZ")->AsString(), "A3");
  items->FieldByName("TETEL")->SetAsString("szőlő");
  items->Post();
  head->First();
  head->Last();
  EXPECT_EQ(Column(*items, "TETEL"), (std::vector<std::string>{"szőlő"}));
  // Without an open master the detail shows every item; an empty master none.
  head->Close();
  EXPECT_EQ(items->RecordCount(), 6);
  head->Open();
  head->EmptyTable();
  EXPECT_TRUE(items->IsEmpty());
  // A master that shows this table is refused.
  TDataSource itemSource;
  itemSource.SetDataSet(items.get());
  EXPECT_EQ(ErrorOf([&] { items->SetMasterSource(&itemSource); }),
            "tblTetel: Circular datalinks are not allowed");
}

TEST_F(MasterDetailTest, DetailFieldsNameTheItemColumnsOfTheLink) {
  auto head = NewTable("In_Szamla");
  head->Open();
  TDataSource source;
  source.SetDataSet(head.get());
  auto items = NewTable("In_Szamla_Tet");
  items->SetMasterSource(&source);
  items->SetMasterFields("SZLASZ");
  items->SetDetailFields(" SZLASZ ");
  EXPECT_EQ(items->BuildLinkSpec(*head), "$In_Szamla_Tet[$SZLASZ]=$In_Szamla[$SZLASZ]");
  items->SetMasterFields("");
  items->SetDetailFields("");
  EXPECT_EQ(items->BuildLinkSpec(*head), "");
}

// --- Filters and bulk deletion -------------------------------------------------------------------

TEST_F(TableTest, DeleteAllDeletesExactlyTheFilteredRecords) {
  for (TQvlFilterMethod method : {tfeDefault, tfeIncremental}) {
    for (bool filtered : {false, true}) {
      SCOPED_TRACE(std::to_string(method) + (filtered ? " filtered" : " unfiltered"));
      auto table = Partners();
      table->SetFilterMethod(method);
      table->SetFiltered(filtered);
      // A filter text the cursor refuses raises before anything is deleted.
      EXPECT_EQ(RaisedBy([&] {
                  table->SetFilter("VAROS = = 'Pécs'");
                  table->DeleteAll();
                }).Code,
                QVL_ERR_INVALID_SEARCH_CONDITION);
      table->SetFiltered(false);
      EXPECT_EQ(table->RecordCount(), 4);
      table->SetFilter("VAROS = 'Pécs'");
      table->SetFiltered(filtered);
      table->DeleteAll();
      EXPECT_EQ(table->FilterMethod(), method);
      table->SetFiltered(false);
      // The last record moves into a freed record number: compare without the order.
      std::vector<int> left = Kods(*table);
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<int>{2, 5}));
      // Without a filter text every record goes.
      table->SetFilter("");
      table->DeleteAll();
      EXPECT_TRUE(table->IsEmpty());
      table->Close();
      table->DeleteTable();
    }
  }
}

TEST_F(TableTest, EmptyTableEmptiesAClosedTableAndLeavesItClosed) {
  auto table = Partners();
  table->Close();
  table->EmptyTable();
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
}

TEST_F(TableTest, TheWordFilterShowsTheRecordsOfItsWords) {
  auto table = Partners();
  // The dictionary of the index: its words with an index on them.
  auto words = NewTable("PartnerSzavak");
  words->FieldDefsQvl().Add("WORD", dtString, 40, false);
  words->FieldDefsQvl().Add("ID", dtAutoInc, 0, false);
  words->IndexDefs().Add("BYWORD", "WORD", 0);
  words->CreateTable();
  table->AddFulltextIndex2("FTNEV", "NEV;VAROS", "PartnerSzavak", "");
  table->FulltextIndexDefs().Update();
  ASSERT_EQ(table->FulltextIndexDefs().Count(), 1);
  EXPECT_EQ(table->FulltextIndexDefs().FulltextIndexDef(0)->Fields, "NEV;VAROS");
  table->SetFulltextIndexName("FTNEV");
  table->SetWordFilter("Pécs");
  table->SetFiltered(true);
  EXPECT_EQ(Kods(*table), (std::vector<int>{1, 3}));
  table->SetWordFilter("Nagy");
  EXPECT_EQ(Kods(*table), (std::vector<int>{2}));
  table->SetFiltered(false);
  EXPECT_EQ(Kods(*table), (std::vector<int>{1, 2, 3, 5}));
}

// A table below level 4 finds its words in a separate keyword table, which it must have.
TEST_F(TableTest, AnOldTableWithoutKeywordTableRefusesTheWordFilter) {
  auto table = NewTable("Regi", "tblRegi");
  table->SetTableLevel(3);
  table->FieldDefsQvl().Add("NEV", dtString, 30, false);
  table->CreateTable();
  table->Open();
  EXPECT_EQ(table->TableLevel(), 3);
  table->SetWordFilter("alma");
  EXPECT_EQ(ErrorOf([&] { table->SetFiltered(true); }),
            "tblRegi: Keyword table must be defined and active for keyword filtering");
  auto keywords = NewTable("Regi_Keywords");
  table->SetFullTextTable(keywords.get());
  EXPECT_EQ(ErrorOf([&] { table->SetFiltered(true); }),
            "tblRegi: Keyword table must be defined and active for keyword filtering");
  keywords.reset();
  EXPECT_EQ(table->FullTextTable(), nullptr);
}

// --- Locks ---------------------------------------------------------------------------------

TEST_F(TableTest, LockTableIsRefusedWhileAnotherProcessUsesTheTable) {
  if (IsChild()) {
    RunChild([&](int in, int out) {
      TQvlDatabase db;
      ConnectChildDatabase(db, 1000);
      TQvlTable table;
      table.SetDatabaseName("Child");
      table.SetTableName("Partner");
      table.Open();
      // Open here, then locked once the parent has the table open too.
      char c = 'o';
      if (write(out, &c, 1) != 1 || read(in, &c, 1) != 1) return 1;
      table.LockTable(tltWriteLock);
      if (write(out, &c, 1) != 1 || read(in, &c, 1) != 1) return 2;
      table.UnlockTable(tltWriteLock);
      table.Close();
      return write(out, &c, 1) == 1 ? 0 : 3;
    });
    return;
  }
  Partners()->Close();
  // A session keeps a table's lock a few milliseconds after its last use (a deferred
  // unlock): both processes wait that long for the other's, not for a held lock.
  Db.SetConnected(false);
  Db.LockingTimeout = 1000;
  Db.SetConnected(true);
  TPeerPipes child;
  const pid_t pid = StartChild(child);
  ASSERT_GT(pid, 0);
  // A child that fails ends the wait below.
  char c = 0;
  ASSERT_EQ(read(child.Read, &c, 1), 1);
  auto table = NewTable("Partner");
  table->Open();
  EXPECT_EQ(table->RecordCount(), 4);
  ASSERT_EQ(write(child.Write, &c, 1), 1);
  ASSERT_EQ(read(child.Read, &c, 1), 1);
  // The other process holds its write lock: this one cannot lock the table.
  const TRaised refused = RaisedBy([&] { table->LockTable(tltTotalLock); });
  EXPECT_EQ(refused.Code, QVL_ERR_TABLE_LOCKED);
  EXPECT_EQ(refused.Message.rfind("Locking table Partner", 0), 0u) << refused.Message;
  c = 'g';
  ASSERT_EQ(write(child.Write, &c, 1), 1);
  ASSERT_EQ(read(child.Read, &c, 1), 1);
  ExpectChildSucceeded(pid, child);
  // The other process let go: the lock is granted now, and the lock file shows it.
  table->LockTable(tltTotalLock);
  auto usage = std::make_unique<TQvlDbTableUsage>();
  table->GetUsage(*usage);
  EXPECT_EQ(usage->WriteCount, 1);
  table->UnlockTable(tltTotalLock);
}

// One process opens the table, sets its index, appends and closes, over and over, while
// another appends and deletes under its total lock (each write holding the table alone).
// With a short lock time-out an open may meet the other's lock: it is then refused as
// locked, never opened for reading only, and an open that succeeds is writable with all
// the table's indexes.
TEST_F(TableTest, AnOpenWhileAnotherProcessWritesIsWritableOrRefusedAsLocked) {
  const int rounds = std::getenv("ORMIDAL_LONG_TESTS") ? 2000 : 150;
  if (IsChild()) {
    RunChild([&](int in, int out) {
      TQvlDatabase db;
      ConnectChildDatabase(db, 5000);
      TQvlTable table;
      table.SetDatabaseName("Child");
      table.SetTableName("Partner");
      table.Open();
      char c = 'r';
      if (write(out, &c, 1) != 1 || read(in, &c, 1) != 1 || c != 'g') return 1;
      // Until the other process is through (its end of the pipe closed), with a bound of
      // its own.
      pollfd stop{in, POLLIN, 0};
      for (int i = 0; i < 20 * rounds && poll(&stop, 1, 0) == 0; ++i) {
        table.LockTable(tltTotalLock);
        table.AppendRecord(
            {Variant(1000 + i % 1000), Variant("Író " + std::to_string(i)), Variant("Pécs")});
        table.Delete();
        table.UnlockTable(tltTotalLock);
      }
      table.Close();
      return 0;
    });
    return;
  }
  Partners()->Close();
  // A writer that ended early is reported by its exit code, not by a broken pipe.
  std::signal(SIGPIPE, SIG_IGN);
  // This process's session starts afresh, with a lock time-out of a few milliseconds.
  Db.SetConnected(false);
  Db.LockingTimeout = 10;
  Db.SetConnected(true);
  TPeerPipes writer;
  const pid_t pid = StartChild(writer);
  ASSERT_GT(pid, 0);
  char c = 0;
  ASSERT_EQ(read(writer.Read, &c, 1), 1);
  ASSERT_EQ(c, 'r');
  int opened = 0, refused = 0;
  std::vector<int> kods = {1, 2, 3, 5};
  c = 'g';
  ASSERT_EQ(write(writer.Write, &c, 1), 1);
  for (int i = 0; i < rounds && !HasFailure(); ++i) {
    auto table = NewTable("Partner");
    const TRaised open = RaisedBy([&] { table->Open(); });
    if (open.Message != "(no error)") {
      // The only refusal: the other's lock, and the table stays closed.
      EXPECT_TRUE(IsLockRefusal(open.Message)) << open.Message;
      EXPECT_FALSE(table->Active());
      ++refused;
      continue;
    }
    // Its index is there; setting it may meet the other's lock too.
    const TRaised index = RaisedBy([&] { table->SetIndexName("VAROSIDX"); });
    if (index.Message != "(no error)") {
      EXPECT_TRUE(IsLockRefusal(index.Message)) << index.Message;
      table->Close();
      continue;
    }
    ++opened;
    EXPECT_TRUE(table->CanModify()) << "open " << i << " is read-only";
    EXPECT_EQ(table->IndexName(), "VAROSIDX");
    const TRaised write = RaisedBy([&] {
      table->AppendRecord(
          {Variant(5000 + i), Variant("Olvasó " + std::to_string(i)), Variant("Győr")});
    });
    if (write.Message == "(no error)")
      kods.push_back(5000 + i);
    else
      EXPECT_TRUE(IsLockRefusal(write.Message)) << write.Message;
    table->Close();
  }
  // The writer is still at work when told to stop (or ends on its own bound): the end of
  // its input stops it.
  ExpectChildSucceeded(pid, writer);
  EXPECT_GT(opened, 0) << refused << " opens refused";
  // The rows of the start and those appended here; the other's are deleted again.
  auto table = NewTable("Partner");
  table->Open();
  EXPECT_EQ(Kods(*table), kods);
}

// A master that is no table component: the detail's cursor gets the condition of the
// master's current values as its filter.
TEST_F(MasterDetailTest, ADatasetMasterLinksThroughAConditionOnItsValues) {
  auto head = OpenTable("In_Szamla");
  TDataSource source;
  source.SetDataSet(head.get());
  auto items = NewTable("In_Szamla_Tet", "tblTetel");
  items->SetMasterSource(&source);
  items->SetMasterFields("SZLASZ");
  items->Open();
  EXPECT_EQ(Column(*items, "TETEL"), (std::vector<std::string>{"alma", "barack"}));
  head->Next();
  EXPECT_EQ(Column(*items, "TETEL"), (std::vector<std::string>{"körte", "szilva", "dió"}));
  EXPECT_EQ(items->MasterFields(), "SZLASZ");
  items->Append();
  EXPECT_EQ(items->FieldByName("SZLASZ")->AsString(), "A2");
  items->Cancel();
  // A master value is a literal of the condition, never a part of its text.
  head->Edit();
  head->FieldByName("SZLASZ")->SetAsString("x'or'1'='1");
  head->Post();
  EXPECT_TRUE(items->IsEmpty());
  items->Close();
  items->SetMasterFields("");
  EXPECT_EQ(ErrorOf([&] { items->Open(); }),
            "tblTetel: You need to define a value for MasterFields");
}

TEST_F(TableTest, GotoCurrentAndTheKeyFieldsOfProviders) {
  auto table = Partners();
  auto other = NewTable("Partner", "tblOther");
  other->Open();
  other->Locate("KOD", Variant(3), 0);
  table->GotoCurrent(*other);
  EXPECT_EQ(table->FieldByName("NEV")->AsString(), "Szabó");
  auto elsewhere = NewTable("Masik", "tblMasik");
  elsewhere->FieldDefsQvl().Add("KOD", dtInteger, 0, false);
  elsewhere->CreateTable();
  elsewhere->Open();
  EXPECT_EQ(ErrorOf([&] { table->GotoCurrent(*elsewhere); }),
            "tbl_Partner: Source and destination tables are incompatible");
  // A copy of the component's settings opens the same table in the same order.
  table->SetIndexName("DESCIDX");
  TQvlTable copy;
  copy.Assign(*table);
  copy.Open();
  EXPECT_EQ(copy.IndexName(), "DESCIDX");
  EXPECT_EQ(Kods(copy), (std::vector<int>{5, 3, 2, 1}));
  // The first unique index whose columns are all fields of the dataset.
  EXPECT_EQ(table->PSGetKeyFields(), "KOD");
  // The next automatic number of a column is set through the cursor.
  EXPECT_EQ(ErrorOf([&] { NewTable("Partner")->SetNextAutoIncValue(1, 10); }),
            "Cannot perform this operation on a closed dataset");
}

// RecordCount under a filter or a master link is the true count, at any size: the
// program's count labels show it. 100,000 items, 10,000 of them under head "A".
TEST_F(TableTest, RecordCountUnderAFilterOrALinkIsTheTrueCount) {
  auto head = NewTable("Head");
  head->FieldDefsQvl().Add("NO", dtString, 10, true);
  head->IndexDefs().Add("NO", "NO", ixPrimary);
  head->CreateTable();
  auto items = NewTable("Item");
  items->FieldDefsQvl().Add("NO", dtString, 10, false);
  items->FieldDefsQvl().Add("QTY", dtInteger, 0, false);
  items->IndexDefs().Add("ITEMNO", "NO", 0);
  items->CreateTable();
  head->Open();
  for (const char* no : {"A", "B", "C"})
    head->AppendRecord({Variant(no)});
  items->Open();
  for (int i = 1; i <= 100000; ++i)
    items->AppendRecord({Variant(i <= 10000 ? "A" : "B"), Variant(i)});
  EXPECT_EQ(items->RecordCount(), 100000);
  struct TCase {
    const char* Filter;
    int Count;
  };
  for (const TCase& c : {TCase{"QTY <= 10000", 10000}, TCase{"QTY > 0", 100000},
                         TCase{"QTY > 99990", 10}, TCase{"QTY < 0", 0}}) {
    items->SetFilter(c.Filter);
    items->SetFiltered(true);
    EXPECT_EQ(items->RecordCount(), c.Count) << c.Filter;
    items->SetFiltered(false);
  }
  items->Close();
  head->SetIndexName("NO");
  TDataSource source;
  source.SetDataSet(head.get());
  items->SetMasterSource(&source);
  items->SetMasterFields("NO");
  items->Open();
  head->First();
  EXPECT_EQ(items->RecordCount(), 10000);
  head->Next();
  EXPECT_EQ(items->RecordCount(), 90000);
  items->SetFilter("QTY > 50000");
  items->SetFiltered(true);
  EXPECT_EQ(items->RecordCount(), 50000);
  head->Next();
  EXPECT_EQ(items->RecordCount(), 0);
}

// The table's usage is read while the unlock thread gives back the write lock of the last
// post: the two never use the lock file at once, so no release is lost, and the usage
// shows the lock given back within a few sweeps, post after post.
TEST_F(TableTest, UsageReadWhileTheUnlockThreadReleasesSeesTheLockGivenBack) {
  auto table = NewTable("Polled");
  table->FieldDefsQvl().Add("N", dtInteger, 0, false);
  table->CreateTable();
  table->Open();
  auto usage = std::make_unique<TQvlDbTableUsage>();
  const char* longRuns = std::getenv("ORMIDAL_LONG_TESTS");
  const int posts = longRuns && *longRuns && *longRuns != '0' ? 1000 : 40;
  int kept = 0, posted = 0;
  for (; posted < posts && kept == 0; ++posted) {
    table->AppendRecord({Variant(posted)});
    // Read without a pause, so that the reads meet the release as often as they can.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do
      table->GetUsage(*usage);
    while ((usage->WriteCount != 0 || usage->UpgradeCount != 0) &&
           std::chrono::steady_clock::now() < until);
    if (usage->WriteCount != 0 || usage->UpgradeCount != 0) ++kept;
  }
  EXPECT_EQ(kept, 0) << "after post " << posted;
  EXPECT_EQ(table->RecordCount(), posted);
}

// SetRecNo in an index order lands on the n-th record of that order, ascending and
// descending, after deletes too, and RecNo tells n: the index finds its n-th key itself.
TEST_F(TableTest, SetRecNoInAnIndexOrderLandsOnThatPosition) {
  auto table = NewTable("Many");
  table->FieldDefsQvl().Add("KOD", dtInteger, 0, true);
  table->FieldDefsQvl().Add("NEV", dtString, 20, false);
  table->IndexDefs().Add("NEVIDX", "NEV", 0);
  table->IndexDefs().Add("DESCIDX", "KOD", ixDescending)->SetDescFields("KOD");
  table->CreateTable();
  table->Open();
  constexpr int Rows = 3000;
  // Names in another order than the records: name i is "n" + (i * 7 mod Rows), zero-padded.
  auto name = [](int kod) {
    char text[16];
    std::snprintf(text, sizeof text, "n%05d", kod * 7 % Rows);
    return std::string(text);
  };
  for (int kod = 1; kod <= Rows; ++kod)
    table->AppendRecord({Variant(kod), Variant(name(kod))});
  std::vector<std::string> names;
  for (int kod = 1; kod <= Rows; ++kod)
    names.push_back(name(kod));
  std::sort(names.begin(), names.end());
  table->SetIndexName("NEVIDX");
  for (int n : {2, 65, 66, 700, 1500, 1501, 2934, 2999}) {
    table->SetRecNo(n);
    EXPECT_EQ(table->FieldByName("NEV")->AsString(), names[size_t(n - 1)]) << n;
    EXPECT_EQ(table->RecNo(), n);
  }
  table->SetRecNo(700);
  table->Next();
  EXPECT_EQ(table->FieldByName("NEV")->AsString(), names[700]);
  table->SetIndexName("DESCIDX");
  for (int n : {100, 1234, 2900}) {
    table->SetRecNo(n);
    EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), Rows + 1 - n) << n;
    EXPECT_EQ(table->RecNo(), n);
  }
  // Deleting the first thousand keys in that order moves every later one up.
  table->First();
  for (int i = 0; i < 1000; ++i)
    table->Delete();
  table->SetRecNo(1000);
  EXPECT_EQ(table->FieldByName("KOD")->AsInteger(), Rows - 1999);
}

// Ranges on a text key, on the first column of a two-column index and on an integer key,
// applied while the cursor stands on each stored record: the range shows exactly the keys
// within it, and one with none shows an empty table (EOF and BOF at once).
TEST_F(TableTest, RangesShowExactlyTheKeysWithinThemFromAnyPosition) {
  auto table = NewTable("Claims", "tbl_Claims");
  table->FieldDefsQvl().Add("KULCS", dtString, 10, "Hungarian_CS_AS", false);
  table->FieldDefsQvl().Add("SORSZ", dtInteger, 0, false);
  table->IndexDefs().Add("KULCSIDX", "KULCS", ixPrimary);
  table->IndexDefs().Add("KULCSSOR", "KULCS;SORSZ", 0);
  table->IndexDefs().Add("SORIDX", "SORSZ", 0);
  table->CreateTable();
  table->Open();
  for (const auto& [key, n] :
       std::vector<std::pair<std::string, int>>{{"K1", 10}, {"K2", 20}, {"K3", 30}})
    table->AppendRecord({Variant(key), Variant(n)});
  struct TCase {
    const char* Index;
    Variant From, To;
    std::vector<std::string> Keys;
  };
  const std::vector<TCase> cases = {
      {"KULCSIDX", Variant("K4"), Variant("K4"), {}},
      {"KULCSIDX", Variant("K4"), Variant("K9"), {}},
      {"KULCSIDX", Variant("K0"), Variant("K0"), {}},
      {"KULCSIDX", Variant("A"), Variant("K0"), {}},
      {"KULCSIDX", Variant("K15"), Variant("K19"), {}},
      {"KULCSIDX", Variant("K2"), Variant("K2"), {"K2"}},
      {"KULCSIDX", Variant("K3"), Variant("K3"), {"K3"}},
      {"KULCSIDX", Variant("K15"), Variant("K25"), {"K2"}},
      {"KULCSIDX", Variant("A"), Variant("K2"), {"K1", "K2"}},
      {"KULCSIDX", Variant("K2"), Variant("Z"), {"K2", "K3"}},
      {"KULCSSOR", Variant("K4"), Variant("K4"), {}},
      {"KULCSSOR", Variant("K0"), Variant("K0"), {}},
      {"KULCSSOR", Variant("K15"), Variant("K19"), {}},
      {"KULCSSOR", Variant("K3"), Variant("K3"), {"K3"}},
      {"KULCSSOR", Variant("K2"), Variant("Z"), {"K2", "K3"}},
      {"SORIDX", Variant(40), Variant(40), {}},
      {"SORIDX", Variant(0), Variant(5), {}},
      {"SORIDX", Variant(15), Variant(19), {}},
      {"SORIDX", Variant(20), Variant(20), {"K2"}},
      {"SORIDX", Variant(15), Variant(99), {"K2", "K3"}},
  };
  for (const TCase& c : cases) {
    table->SetIndexName(c.Index);
    for (const char* start : {"K1", "K2", "K3"}) {
      SCOPED_TRACE(std::string(c.Index) + " " + c.From.AsString() + ".." + c.To.AsString() +
                   " from " + start);
      table->CancelRange();
      ASSERT_TRUE(table->Locate("KULCS", Variant(start), 0));
      table->SetRange({c.From}, {c.To});
      EXPECT_EQ(table->Eof(), c.Keys.empty());
      EXPECT_TRUE(table->Bof());
      EXPECT_EQ(table->RecordCount(), int(c.Keys.size()));
      EXPECT_EQ(table->IsEmpty() ? std::string() : table->FieldByName("KULCS")->AsString(),
                c.Keys.empty() ? std::string() : c.Keys.front());
      EXPECT_EQ(Column(*table, "KULCS"), c.Keys);
      table->Last();
      EXPECT_EQ(table->Bof(), c.Keys.empty());
      EXPECT_EQ(table->IsEmpty() ? std::string() : table->FieldByName("KULCS")->AsString(),
                c.Keys.empty() ? std::string() : c.Keys.back());
    }
  }
  // The range's keys belong to its index: another index order shows every record, and
  // the range is back on its own index.
  table->SetIndexName("KULCSIDX");
  table->SetRange({Variant("K2")}, {Variant("K3")});
  table->SetIndexName("SORIDX");
  EXPECT_EQ(Column(*table, "KULCS"), (std::vector<std::string>{"K1", "K2", "K3"}));
  table->SetIndexName("KULCSIDX");
  EXPECT_EQ(Column(*table, "KULCS"), (std::vector<std::string>{"K2", "K3"}));
}
