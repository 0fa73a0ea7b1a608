// The retry questions, with a second real process holding a record or a table: one
// table of QvlDatabase1 and one of the partner and invoice connection.
#include "AppFixture.h"
#include "QvlDatabase.h"

#include "LockHolder.h"

#include <algorithm>
#include <chrono>

namespace {

const QString PostQuestion = QStringLiteral(
    "Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");
const QString EditQuestion = QStringLiteral(
    "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");
const QString DeleteQuestion =
    QStringLiteral("Adatrekord nem törölhető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");

struct TLockCase {
  const char* ShortName;
  const char* Column; // a text column, the table's first
};

class LockRetryTest : public AppFixture, public ::testing::WithParamInterface<TLockCase> {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    Seed(GetParam().ShortName, {GetParam().Column}, {{"első"}, {"második"}});
    Table = DataModule->TableByShortName(GetParam().ShortName);
  }
  // The next question is answered Yes once the other user has let go.
  void AnswerYesAfterFreeing(TOtherUser& other, const QString& question) {
    SetMessageHook([&other, question](const TMessageRequest& request) {
      EXPECT_EQ(request.Title, "Figyelem:");
      EXPECT_EQ(request.Text, question);
      EXPECT_TRUE(other.Free());
      GuiTest::Install(); // any further box is unscripted
      return int(mrYes);
    });
  }
  std::string First() { return Table->FieldByName(GetParam().Column)->AsString(); }
  static void ExpectAbort(const std::function<void()>& action) { EXPECT_THROW(action(), EAbort); }
  TQvlTable* Table = nullptr;
};

} // namespace

// A lock another user holds is given up after the connection's 10 ms, not the engine's
// usual 20 s: the question comes long before 20 s could pass, on both connections (the
// setting counts only when made before the connection opens).
TEST_P(LockRetryTest, BothConnectionsGiveUpALockAtOnce) {
  EXPECT_EQ(Table->Database()->Location(), DataDir);
  TOtherUser other(DataDir, Table->TableName(), "lock");
  ASSERT_TRUE(other.Held);
  Table->Edit();
  Table->FieldByName(GetParam().Column)->SetAsString("új");
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration asked{};
  SetMessageHook([&](const TMessageRequest& request) {
    asked = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(request.Text, PostQuestion);
    return int(mrNo);
  });
  ExpectAbort([&] { Table->Post(); });
  GuiTest::Install();
  EXPECT_GT(asked.count(), 0) << "no question came";
  EXPECT_LT(asked, std::chrono::seconds(10));
  Table->Cancel();
  EXPECT_TRUE(other.Free());
}

TEST_P(LockRetryTest, APostAsksAndRetriesOrStaysInEditMode) {
  TOtherUser other(DataDir, Table->TableName(), "lock");
  ASSERT_TRUE(other.Held);
  Table->Edit();
  Table->FieldByName(GetParam().Column)->SetAsString("új");
  GuiTest::ExpectMessage("Figyelem:", PostQuestion, mrNo);
  ExpectAbort([&] { Table->Post(); });
  EXPECT_EQ(Table->State(), dsEdit);
  EXPECT_EQ(First(), "új");

  AnswerYesAfterFreeing(other, PostQuestion);
  Table->Post();
  EXPECT_EQ(Table->State(), dsBrowse);
  Table->Refresh();
  std::vector<std::string> values = ColumnOf(*Table, GetParam().Column);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"második", "új"}));
}

TEST_P(LockRetryTest, AnEditAsksAndRetriesOrStaysInBrowseMode) {
  TOtherUser other(DataDir, Table->TableName(), "edit");
  ASSERT_TRUE(other.Held);
  GuiTest::ExpectMessage("Figyelem:", EditQuestion, mrNo);
  ExpectAbort([&] { Table->Edit(); });
  EXPECT_EQ(Table->State(), dsBrowse);

  AnswerYesAfterFreeing(other, EditQuestion);
  Table->Edit();
  EXPECT_EQ(Table->State(), dsEdit);
  Table->Cancel();
}

TEST_P(LockRetryTest, ADeleteAsksAndRetriesOrKeepsTheRecord) {
  TOtherUser other(DataDir, Table->TableName(), "lock");
  ASSERT_TRUE(other.Held);
  GuiTest::ExpectMessage("Figyelem:", DeleteQuestion, mrNo);
  ExpectAbort([&] { Table->Delete(); });
  EXPECT_EQ(Table->RecordCount(), 2);

  AnswerYesAfterFreeing(other, DeleteQuestion);
  Table->Delete();
  Table->Refresh();
  EXPECT_EQ(ColumnOf(*Table, GetParam().Column), (std::vector<std::string>{"második"}));
}

// Another user's post keeps the table locked a few milliseconds longer, for the engine's
// deferred unlock, than this user's 10 ms time-out: an edit and a post of another record
// right after it are no conflict, and go through without a question, round after round.
TEST_P(LockRetryTest, AnotherUsersPostJustBeforeAsksNothing) {
  TOtherUser other(DataDir, Table->TableName(), "posts");
  ASSERT_TRUE(other.Held);
  for (Table->First(); !Table->Eof() && First() != "második"; Table->Next()) {
  }
  ASSERT_EQ(First(), "második");
  for (int round = 1; round <= 20; ++round) {
    ASSERT_TRUE(other.Post());
    Table->Edit();
    Table->FieldByName(GetParam().Column)->SetAsString("mine " + std::to_string(round));
    ASSERT_TRUE(other.Post());
    Table->Post();
  }
  EXPECT_TRUE(other.Free());
  Table->Refresh();
  std::vector<std::string> values = ColumnOf(*Table, GetParam().Column);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"mine 20", "posted 40"}));
}

// A failure that is no lock shows the engine's own message once and ends the operation;
// nobody is asked to wait for another user.
TEST_P(LockRetryTest, AFailureOfAnotherKindShowsItsOwnMessage) {
  TQvlTable other;
  other.SetDatabaseName(Table->DatabaseName());
  other.SetTableName(Table->TableName());
  other.Open();
  other.First();
  other.Delete(); // the record Table stands on is gone
  std::vector<QString> shown;
  SetMessageHook([&](const TMessageRequest& request) {
    shown.push_back(request.Title + " " + request.Text);
    return int(mrOk);
  });
  ExpectAbort([&] { Table->Edit(); });
  GuiTest::Install();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].startsWith("Hiba történt: ")) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("Megpróbáljuk újra")) << shown[0].toStdString();
  EXPECT_EQ(Table->State(), dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(Connections, LockRetryTest,
                         ::testing::Values(TLockCase{"T_I_irany", "IRANY"},
                                           TLockCase{"Out_Szamla", "VEVO"}),
                         [](const auto& info) { return std::string(info.param.ShortName); });
