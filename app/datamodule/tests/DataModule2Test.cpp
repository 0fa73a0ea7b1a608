// The data module: its components, opening and closing, and the dataset events shared by
// all forms, with stand-ins for the forms it serves.
#include "AppFixture.h"
#include "DataSource.h"
#include "LockHolder.h"
#include "QvlDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// A stand-in for one of the program's forms, registered under its id, with the controls
// the data module writes: the key edit DBEdit1, the address edit Edit3, the count label
// (Label18, Label5 or Label2) and the colour of DBText1.
template <const char* Id> class TFormDouble : public TOrmForm {
public:
  static constexpr std::string_view FormId = Id;
  TFormDouble() : TOrmForm(Id) {
    DBEdit1 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Label = new QLabel(this);
  }
  void Bind(TDataModule2& dataModule, TViewEvent event) {
    dataModule.RegisterView(event, Id, [this](const TViewUpdate& update) {
      ++Calls;
      if (update.PartnerAddress) Edit3->setText(*update.PartnerAddress);
      if (update.Count) Label->setText(*update.Count);
      if (update.Cancelled) Cancelled = update.Cancelled;
    });
  }
  QLineEdit* DBEdit1;
  QLineEdit* Edit3;
  QLabel* Label;
  std::optional<bool> Cancelled;
  int Calls = 0;
};

constexpr char Form11Id[] = "TForm11";
constexpr char Form13Id[] = "TForm13";
constexpr char Form20Id[] = "TForm20";
constexpr char Form40Id[] = "TForm40";
constexpr char Form57Id[] = "TForm57";
constexpr char Form58Id[] = "TForm58";
constexpr char Form105Id[] = "TForm105";
constexpr char Form136Id[] = "TForm136";
constexpr char Form357Id[] = "TForm357";
using TForm11 = TFormDouble<Form11Id>;
using TForm13 = TFormDouble<Form13Id>;
using TForm20 = TFormDouble<Form20Id>;
using TForm40 = TFormDouble<Form40Id>;
using TForm57 = TFormDouble<Form57Id>;
using TForm58 = TFormDouble<Form58Id>;
using TForm105 = TFormDouble<Form105Id>;
using TForm136 = TFormDouble<Form136Id>;
using TForm357 = TFormDouble<Form357Id>;

const QString Attention = "Figyelem:";
const QString SureToDelete = "Biztosan töröljük ?";

class DataModule2Test : public AppFixture {
protected:
  static void ExpectAbort(const std::function<void()>& action) { EXPECT_THROW(action(), EAbort); }

  // A receivable SZ-1 with three settlements and another, SZ-9, with one; TForm11 shows
  // with "SZ-2" in its key edit and serves the cascade.
  TForm11& ReceivableWithSettlements() {
    Seed("Vev_sz_k", {"SZLASZ", "VEVO"}, {{"SZ-1", "Fő Kft."}, {"SZ-9", "Fő Kft."}});
    Seed("Vev_sz_k_tet", {"SZLASZ", "OSSZEG"},
         {{"SZ-1", 100.0}, {"SZ-1", 200.0}, {"SZ-9", 50.0}, {"SZ-1", 300.0}});
    TForm11& form = Forms::Register<TForm11>();
    form.DBEdit1->setText("SZ-2");
    DataModule->RegisterKeySource(TClaimHead::VevSzk, {[&form] { return form.Showing(); },
                                                       [&form] { return form.DBEdit1->text(); }});
    form.show();
    DataModule->tbl_Vev_sz_k->SetIndexName("SZLASZ");
    EXPECT_TRUE(DataModule->tbl_Vev_sz_k->FindKey({Variant("SZ-1")}));
    return form;
  }
  // The settlement keys of the whole table, in order of amount.
  std::vector<std::string> SettlementKeys() {
    TQvlTable all;
    all.SetDatabaseName("QvlDatabase1");
    all.SetTableName("Vev_sz_k_tet");
    all.Open();
    std::vector<std::pair<double, std::string>> rows;
    for (all.First(); !all.Eof(); all.Next())
      rows.emplace_back(all.FieldByName("OSSZEG")->AsFloat(),
                        all.FieldByName("SZLASZ")->AsString());
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> keys;
    for (const auto& row : rows)
      keys.push_back(row.second);
    return keys;
  }
  void ChangeHeadKey(const std::string& key) {
    DataModule->tbl_Vev_sz_k->Edit();
    DataModule->tbl_Vev_sz_k->FieldByName("SZLASZ")->SetAsString(key);
  }
};

} // namespace

TEST_F(DataModule2Test, TheComponentsFollowTheSchemaAndOpenAndCloseInOrder) {
  const std::vector<Schema::TTable>& schema = Schema::Tables();
  ASSERT_EQ(DataModule->Tables().size(), schema.size());
  for (size_t i = 0; i < schema.size(); ++i) {
    TQvlTable& table = *DataModule->Tables()[i];
    EXPECT_EQ(table.Name(), "tbl_" + schema[i].ShortName);
    EXPECT_EQ(table.TableName(), schema[i].Name);
    EXPECT_EQ(table.DatabaseName(), schema[i].DatabaseName());
    EXPECT_EQ(table.IndexName(), schema[i].DesignIndex);
    EXPECT_TRUE(table.Active()) << schema[i].Name;
    if (schema[i].Master.empty()) {
      EXPECT_EQ(table.MasterSource(), nullptr);
    } else {
      ASSERT_NE(table.MasterSource(), nullptr);
      EXPECT_EQ(static_cast<TQvlTable*>(table.MasterSource()->DataSet())->TableName(),
                schema[i].Master);
      EXPECT_EQ(table.MasterFields(), schema[i].MasterField);
    }
  }
  EXPECT_EQ(DataModule->dsr_MNB_Arf->DataSet(), DataModule->tbl_MNB_Arf);
  EXPECT_EQ(DataModule->dsr_MNB_Arf->Name(), "dsr_MNB_Arf");
  EXPECT_EQ(DataModule->TableByShortName("Nevnap"), DataModule->tbl_Nevnap);
  // What is stored survives a power cut: both connections flush durably.
  EXPECT_TRUE(DataModule->QvlDatabase1->DurableFlush);
  EXPECT_TRUE(DataModule->QvlDatabase2->DurableFlush);

  std::vector<std::string> closed;
  for (TQvlTable* table : DataModule->Tables())
    table->AfterClose = [&closed](TDataSet& dataSet) { closed.push_back(dataSet.Name()); };
  DataModule->CloseAll();
  for (TQvlTable* table : DataModule->Tables())
    table->AfterClose = nullptr;
  ASSERT_EQ(closed.size(), 45u);
  EXPECT_EQ(closed[16], "tbl_T_Ctip");
  EXPECT_EQ(closed[17], "tbl_M_naplo");
  EXPECT_EQ(closed[18], "tbl_Vev_sz_k");
  EXPECT_EQ(closed.back(), "tbl_MNB_Arf");
  EXPECT_FALSE(DataModule->QvlDatabase1->Connected());
  EXPECT_FALSE(DataModule->QvlDatabase2->Connected());
  DataModule->OpenAll();
  EXPECT_TRUE(DataModule->tbl_MNB_Arf->Active());
}

// Both connections keep their control file in the data directory, none in the root.
// A start while another user holds a table alone for a moment (as another user's start
// does with Stat_tmp) waits for it, the program's events going on meanwhile; a table held
// longer than the wait fails the start with the engine's message.
TEST_F(DataModule2Test, AStartWaitsForATableAnotherUserHoldsAloneForAMoment) {
  DataModule->CloseAll();
  {
    TOtherUser other(DataDir, "Stat_tmp", "alone");
    ASSERT_TRUE(other.Held);
    bool freed = false;
    QTimer::singleShot(300, [&] { freed = other.Free(); });
    DataModule->OpenAll();
    EXPECT_TRUE(freed);
    EXPECT_TRUE(DataModule->tbl_Stat_tmp->Active());
  }
  DataModule->CloseAll();
  TOtherUser other(DataDir, "Stat_tmp", "alone");
  ASSERT_TRUE(other.Held);
  const auto began = std::chrono::steady_clock::now();
  try {
    DataModule->OpenAll();
    ADD_FAILURE() << "Stat_tmp opened while another user held it alone";
  } catch (const EDatabaseError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("Opening table \"Stat_tmp\""), std::string::npos) << text;
    EXPECT_NE(text.find("is still in use by this or another application"), std::string::npos)
        << text;
  }
  EXPECT_GE(std::chrono::steady_clock::now() - began, TLockWait::Limit);
  EXPECT_TRUE(other.Free());
  DataModule->OpenAll();
}

// Another user stops while holding Stat_tmp's lock file (its header lock, here taken
// through a handle of the test's own): closing the data module still closes every table
// and both connections, so that this user holds no lock of that file, and only then
// reports the failure, the stopped user's "Timeout".
TEST_F(DataModule2Test, ClosingBesideAStoppedUserLeavesNothingLockedBeforeItsMessage) {
  const std::string lockFile = DataDir + "/stat_tmp.qvll";
  const int stopped = ::open(lockFile.c_str(), O_RDWR);
  ASSERT_GE(stopped, 0) << lockFile;
  const auto rangeLock = [stopped](short type, off_t start, off_t length, int command) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    EXPECT_EQ(::fcntl(stopped, command, &range), 0);
    return range.l_type;
  };
  rangeLock(F_WRLCK, 0, 4, F_OFD_SETLK); // the lock file's header
  try {
    DataModule->CloseAll();
    ADD_FAILURE() << "closed without a word beside a stopped user";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("Timeout"), std::string::npos) << error.what();
  }
  for (TQvlTable* table : DataModule->Tables())
    EXPECT_FALSE(table->Active()) << table->TableName();
  EXPECT_FALSE(DataModule->QvlDatabase1->Connected());
  EXPECT_FALSE(DataModule->QvlDatabase2->Connected());
  // No byte of the lock file past the header is locked by anyone (a slot's vital sign, a
  // table lock's sign).
  EXPECT_EQ(rangeLock(F_WRLCK, 4, 0, F_OFD_GETLK), F_UNLCK);
  ::close(stopped);
  DataModule->OpenAll();
}

TEST_F(DataModule2Test, TheControlFilesLieInTheDataDirectory) {
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(DataDir + "/data.qvld"));
  for (const auto& entry : fs::directory_iterator("/"))
    EXPECT_NE(entry.path().extension(), ".qvld") << entry.path();
}

TEST_F(DataModule2Test, SevenTablesConfirmADelete) {
  const std::vector<std::pair<std::string, std::string>> confirming = {
      {"Partner", "NEV"}, {"TE_Kisert_felhh", "FELHH"}, {"TE_kisert_tip", "TIP"},
      {"Cimtar", "NEV"},  {"T_Ctip", "CIMTTIP"},        {"Termek", "MEGNEV"},
      {"MNB_Arf", "DAT"}};
  for (const auto& [shortName, column] : confirming) {
    SCOPED_TRACE(shortName);
    Seed(shortName, {column}, {{"egy"}, {"kettő"}});
    TQvlTable& table = *DataModule->TableByShortName(shortName);
    GuiTest::ExpectMessage(Attention, SureToDelete, mrNo);
    ExpectAbort([&] { table.Delete(); });
    EXPECT_EQ(table.RecordCount(), 2);
    GuiTest::ExpectMessage(Attention, SureToDelete, mrYes);
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 1);
  }
  // Other tables delete without a question.
  Seed("T_I_tip", {"TIP"}, {{"levél"}});
  DataModule->tbl_T_I_tip->Delete();
  EXPECT_EQ(DataModule->tbl_T_I_tip->RecordCount(), 0);
}

// TForm20's and TForm357's counts are written whether or not they show; TForm44's only
// while it shows.
TEST_F(DataModule2Test, CountsAfterADeleteOrAPost) {
  TForm20& partners = Forms::Register<TForm20>();
  partners.Bind(*DataModule, TViewEvent::PartnerDelete);
  TForm357& rates = Forms::Register<TForm357>();
  rates.Bind(*DataModule, TViewEvent::MnbArfChange);
  Seed("Partner", {"NEV"}, {{"A Kft."}, {"B Bt."}, {"C Zrt."}});
  GuiTest::ExpectMessage(Attention, SureToDelete, mrYes);
  DataModule->tbl_Partner->Delete();
  EXPECT_FALSE(partners.Showing());
  EXPECT_EQ(partners.Label->text(), "2");
  Seed("MNB_Arf", {"DAT", "EUR"}, {{"2015.08.09", 310.5}});
  EXPECT_EQ(rates.Label->text(), "1");
  EXPECT_EQ(rates.Calls, 1);
}

TEST_F(DataModule2Test, EditingSavesTheKeysOfSixTables) {
  const struct {
    const char* ShortName;
    const char* Column;
    QString TDataModule2::*Field;
  } cases[] = {{"Vev_sz_k", "SZLASZ", &TDataModule2::v_vvszkszlasz},
               {"Szall_sz_t", "SZLASZ", &TDataModule2::v_szsztszlasz},
               {"Alv_telj", "SZLASZ", &TDataModule2::v_alvtszlasz},
               {"Egy_Kov_Kot", "BIZONYLAT", &TDataModule2::v_ekkbizsz},
               {"Termek", "MEGNEV", &TDataModule2::v_termnev},
               {"Iktatas", "ISZ", &TDataModule2::v_isz}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ShortName);
    Seed(c.ShortName, {c.Column}, {{"Kulcs-1"}});
    TQvlTable& table = *DataModule->TableByShortName(c.ShortName);
    table.Edit();
    EXPECT_EQ((*DataModule).*(c.Field), "Kulcs-1");
    table.FieldByName(c.Column)->SetAsString("Kulcs-2");
    table.Post();
    EXPECT_EQ((*DataModule).*(c.Field), "Kulcs-1"); // kept until the next edit
  }
}

TEST_F(DataModule2Test, ACancelledRegistryEntryCannotBeEdited) {
  Seed("Iktatas", {"ISZ", "CIM", "STORNO"}, {{"12/2015", "Levél", true}});
  GuiTest::ExpectMessage(Attention, "Ez az iktatás sztornózva van, ezért nem módosítható !", mrOk);
  ExpectAbort([&] { DataModule->tbl_Iktatas->Edit(); });
  EXPECT_EQ(DataModule->tbl_Iktatas->State(), dsBrowse);
  EXPECT_EQ(DataModule->v_isz, "12/2015");
}

TEST_F(DataModule2Test, ARegistryEntryNeedsATitleWhileItsModificationFormShows) {
  Seed("Iktatas", {"ISZ", "CIM", "STORNO"}, {{"13/2015", "Levél", false}});
  TQvlTable& registry = *DataModule->tbl_Iktatas;
  registry.Edit();
  registry.FieldByName("CIM")->SetAsString("");
  registry.Post(); // the form does not show: no check
  TForm57& form = Forms::Register<TForm57>();
  form.show();
  registry.Edit();
  GuiTest::ExpectMessage(Attention, "Cím megadása kötelező !!!", mrOk);
  ExpectAbort([&] { registry.Post(); });
  EXPECT_EQ(registry.State(), dsEdit);
  registry.FieldByName("CIM")->SetAsString("Válasz");
  registry.Post();
  EXPECT_EQ(registry.FieldByName("CIM")->AsString(), "Válasz");
}

TEST_F(DataModule2Test, AChangedClaimKeyFollowsIntoEverySettlementRow) {
  ReceivableWithSettlements();
  EXPECT_EQ(DataModule->tbl_Vev_sz_k_tet->RecordCount(), 3);
  ChangeHeadKey("SZ-2");
  DataModule->tbl_Vev_sz_k->Post();
  EXPECT_FALSE(DataModule->QvlDatabase1->InTransaction());
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Vev_sz_k_tet, "SZLASZ"),
            (std::vector<std::string>{"SZ-2", "SZ-2", "SZ-2"}));
  EXPECT_EQ(SettlementKeys(), (std::vector<std::string>{"SZ-9", "SZ-2", "SZ-2", "SZ-2"}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DataModule2Test, NoSettlementRowIsTouchedWithoutAShowingFormOrAChangedKey) {
  TForm11& form = ReceivableWithSettlements();
  form.DBEdit1->setText("SZ-1"); // the key unchanged
  ChangeHeadKey("SZ-1");
  DataModule->tbl_Vev_sz_k->Post();
  form.DBEdit1->setText("SZ-2");
  form.hide();
  ChangeHeadKey("SZ-2");
  DataModule->tbl_Vev_sz_k->Post();
  EXPECT_EQ(SettlementKeys(), (std::vector<std::string>{"SZ-9", "SZ-1", "SZ-1", "SZ-1"}));
}

// Another user holds the second settlement row: No to its question gives the head's post
// up and leaves all three rows under the old key.
TEST_F(DataModule2Test, ARefusedSettlementRowTakesTheWholeCascadeBack) {
  ReceivableWithSettlements();
  DataModule->tbl_Vev_sz_k_tet->Close(); // the other user finds the rows as stored
  TOtherUser other(DataDir, "Vev_sz_k_tet", "edit2");
  ASSERT_TRUE(other.Held);
  DataModule->tbl_Vev_sz_k_tet->Open();
  ChangeHeadKey("SZ-2");
  GuiTest::ExpectMessage(
      Attention, "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?",
      mrNo);
  ExpectAbort([&] { DataModule->tbl_Vev_sz_k->Post(); });
  EXPECT_EQ(DataModule->tbl_Vev_sz_k->State(), dsEdit);
  EXPECT_FALSE(DataModule->QvlDatabase1->InTransaction());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(other.Free());
  EXPECT_EQ(SettlementKeys(), (std::vector<std::string>{"SZ-9", "SZ-1", "SZ-1", "SZ-1"}));
  DataModule->tbl_Vev_sz_k->Cancel();
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Vev_sz_k_tet, "SZLASZ"),
            (std::vector<std::string>{"SZ-1", "SZ-1", "SZ-1"}));
}

TEST_F(DataModule2Test, ScrollingReceivablesShowsThePartnerAndTheSettlementCount) {
  Seed("Partner", {"NEV", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
       {{"Fő Kft.", "1011", "Budapest", "Fő utca", "1"}});
  TForm105& overview = Forms::Register<TForm105>();
  overview.Bind(*DataModule, TViewEvent::VevSzkScroll);
  TForm13& hidden = Forms::Register<TForm13>();
  hidden.Bind(*DataModule, TViewEvent::VevSzkScroll);
  overview.show();
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"}, {{"SZ-1", "Fő Kft."}, {"SZ-2", "Nincs Kft."}});
  Seed("Vev_sz_k_tet", {"SZLASZ", "OSSZEG"}, {{"SZ-1", 1.0}, {"SZ-1", 2.0}, {"SZ-1", 3.0}});
  TQvlTable& heads = *DataModule->tbl_Vev_sz_k;
  heads.First();
  heads.Next();
  heads.First();
  EXPECT_EQ(overview.Edit3->text(), "1011 Budapest, Fő utca 1");
  EXPECT_EQ(overview.Label->text(), "3");
  heads.Next(); // a partner Partner does not know
  EXPECT_EQ(overview.Edit3->text(), "1011 Budapest, Fő utca 1");
  EXPECT_EQ(overview.Label->text(), "0");
  EXPECT_EQ(hidden.Calls, 0);
  EXPECT_EQ(DataModule->tbl_Partner->IndexName(), "NEV");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The partner's address reaches TForm11 when the partner lookup moves Partner.
TEST_F(DataModule2Test, APartnerScrollWritesTheAddressOfShowingForms) {
  TForm11& form = Forms::Register<TForm11>();
  form.Bind(*DataModule, TViewEvent::PartnerScroll);
  form.show();
  Seed("Partner", {"NEV", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
       {{"Fő Kft.", "1011", "Budapest", "Fő utca", "1"},
        {"Kis Bt.", "6720", "Szeged", "Kárász utca", "5/a"}});
  DataModule->tbl_Partner->Last();
  EXPECT_EQ(form.Edit3->text(), "6720 Szeged, Kárász utca 5/a");
  EXPECT_EQ(DataModule->FormatPartnerAddress(), "6720 Szeged, Kárász utca 5/a");
}

TEST_F(DataModule2Test, CancelledEntriesShowRed) {
  TForm40& register_ = Forms::Register<TForm40>();
  register_.Bind(*DataModule, TViewEvent::SzigSzNyScroll);
  register_.show();
  Seed("Szig_sz_ny", {"SORSZ", "STORNVA"}, {{1, true}, {2, false}});
  EXPECT_EQ(register_.Cancelled, true);
  DataModule->tbl_Szig_sz_ny->Next();
  EXPECT_EQ(register_.Cancelled, false);

  // Of the registry's forms only the first that shows is served.
  TForm58& entry = Forms::Register<TForm58>();
  TForm57& modification = Forms::Register<TForm57>();
  TForm136& overview = Forms::Register<TForm136>();
  entry.Bind(*DataModule, TViewEvent::IktatasScroll);
  modification.Bind(*DataModule, TViewEvent::IktatasScroll);
  overview.Bind(*DataModule, TViewEvent::IktatasScroll);
  modification.show();
  overview.show();
  Seed("Iktatas", {"ISZ", "CIM", "STORNO"}, {{"1/2015", "a", true}});
  EXPECT_EQ(entry.Calls, 0);
  EXPECT_EQ(modification.Cancelled, true);
  EXPECT_EQ(overview.Calls, 0);
}

// A database error in the partner lookup is reported once per showing form and counts as
// not found; the count is written all the same.
TEST_F(DataModule2Test, AFailedPartnerLookupIsReportedAndTheCountStillWritten) {
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"}, {{"SZ-1", "Fő Kft."}, {"SZ-2", "Fő Kft."}});
  TForm105& overview = Forms::Register<TForm105>();
  overview.Bind(*DataModule, TViewEvent::VevSzkScroll);
  overview.show();
  overview.Edit3->setText("előző");
  DataModule->tbl_Partner->Close();
  GuiTest::ExpectMessage("Partner keresés:", "Hiba történt !!!", mrOk);
  DataModule->tbl_Vev_sz_k->Next();
  EXPECT_EQ(overview.Edit3->text(), "előző");
  EXPECT_EQ(overview.Label->text(), "0");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
