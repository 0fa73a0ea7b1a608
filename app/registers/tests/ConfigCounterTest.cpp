// The Config counters: the numbers' texts, a draw with and without the counter's row, a
// failing lookup, a lock held by another user, two users drawing at once, and a draw cut
// short by a kill.
#include "ConfigCounter.h"
#include "AppFormFixture.h"
#include "ChildProcess.h"
#include "CounterUser.h"
#include "KillHarness.h"
#include "LockHolder.h"

#include <QCoreApplication>

#include <set>

namespace {

const QString Serial = "SZSZNYSORSZ";
const QString SearchTitle = "Config keresés:";
const QString EditQuestion =
    "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?";

TEST(ConfigCounterTextTest, NumbersHaveTheirRegistersShape) {
  struct TCase {
    long long Value;
    const char* Warehouse;
  };
  for (const TCase& c : {TCase{1, "T-0000001/2015"}, TCase{42, "T-0000042/2015"},
                         TCase{1234567, "T-1234567/2015"}, TCase{12345678, "T-12345678/2015"}})
    EXPECT_EQ(FormatWarehouseNumber(c.Value, 2015), c.Warehouse);
  EXPECT_EQ(FormatRegistryNumber(41, "2015"), "41/2015");
  EXPECT_EQ(FormatRegistryNumber(42, "2016"), "42/2016");
  EXPECT_EQ(CounterText(12), "12");
}

class ConfigCounterTest : public AppFormFixture {
protected:
  TQvlTable& Config() { return *DataModule->tbl_Config; }
  // The (key, value) of every Config row.
  std::vector<std::pair<std::string, double>> Rows() {
    std::vector<std::pair<std::string, double>> rows;
    Config().Refresh();
    for (Config().First(); !Config().Eof(); Config().Next())
      rows.emplace_back(Config().FieldByName("A")->AsString(),
                        Config().FieldByName("C")->AsFloat());
    return rows;
  }
  std::optional<double> Draw(TCounterForm form, std::vector<double>* shown = nullptr,
                             const QString& key = Serial) {
    TCounterStep step;
    step.Form = form;
    if (shown) step.Show = [shown](double value) { shown->push_back(value); };
    return NextConfigCounter(key, SearchTitle, step);
  }
};

// Each form of the step: the value drawn, what it showed on the way, the row left behind.
TEST_F(ConfigCounterTest, ADrawAdvancesTheRowOrCreatesIt) {
  struct TCase {
    const char* Name;
    std::optional<double> Stored; // none: no row for the key
    TCounterForm Form;
    double Value;
    std::vector<double> Shown;
  };
  const TCase cases[] = {
      {"first serial", std::nullopt, TCounterForm::Serial, 1, {1}},
      {"serial", 41, TCounterForm::Serial, 42, {42}},
      {"registry", 41, TCounterForm::Registry, 42, {}},
      {"first warehouse", std::nullopt, TCounterForm::Warehouse, 1, {1}},
      {"warehouse", 1234566, TCounterForm::Warehouse, 1234567, {1234567}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Config().EmptyTable();
    if (c.Stored) Seed("Config", {"A", "C"}, {{"OTHER", 7.0}, {Serial.toStdString(), *c.Stored}});
    std::vector<double> shown;
    EXPECT_EQ(Draw(c.Form, &shown), c.Value);
    EXPECT_EQ(shown, c.Shown);
    auto rows = Rows();
    std::erase_if(rows, [](const auto& row) { return row.first == "OTHER"; });
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, double>>{{Serial.toStdString(), c.Value}}));
  }
  EXPECT_EQ(PeekConfigCounter(Serial, SearchTitle), 1234568) << "a forecast writes nothing";
  EXPECT_EQ(Draw(TCounterForm::Serial), 1234568);
}

// A failing lookup shows its message under the key's title; without a row the key gets
// one with 1, and a row that is there is still the one advanced (no number twice).
TEST_F(ConfigCounterTest, AFailingLookupIsReportedAndNeverRepeatsANumber) {
  Config().SetIndexName("");
  Config().DeleteIndex("A");
  TCounterStep warehouse;
  warehouse.Form = TCounterForm::Warehouse;
  GuiTest::ExpectMessage("Config állomány:", "Hiba történt !!!", mrOk);
  EXPECT_EQ(NextConfigCounter("TERMTTSZ", "Config állomány:", warehouse), 1);
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, double>>{{"TERMTTSZ", 1}}));
  Seed("Config", {"A", "C"}, {{Serial.toStdString(), 41.0}});
  GuiTest::ExpectMessage(SearchTitle, "Hiba történt !!!", mrOk);
  EXPECT_EQ(Draw(TCounterForm::Serial), 42);
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, double>>{{"TERMTTSZ", 1},
                                                                 {Serial.toStdString(), 42}}));
}

// Another user edits the counter's row: No to the retry question stops the draw with the
// counter unchanged, after the forecast was shown; Yes after the other let go draws.
TEST_F(ConfigCounterTest, ALockedCounterStopsOnNoAndDrawsOnceFree) {
  Config().EmptyTable();
  Seed("Config", {"A", "C"}, {{Serial.toStdString(), 41.0}});
  TOtherUser other(DataDir, "Config", "edit");
  ASSERT_TRUE(other.Held);
  std::vector<double> shown;
  GuiTest::ExpectMessage("Figyelem:", EditQuestion, mrNo);
  EXPECT_EQ(Draw(TCounterForm::Serial, &shown), std::nullopt);
  EXPECT_EQ(shown, std::vector<double>{42});
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, double>>{{Serial.toStdString(), 41}}));
  ASSERT_TRUE(other.Free());
  SettleLocks(Config());
  EXPECT_EQ(Draw(TCounterForm::Serial), 42);
}

// Two users draw 200 numbers each at the same moments (each of this user's draws starts
// with one of the other's): 400 different numbers, and the counter ends at 400.
TEST_F(ConfigCounterTest, TwoUsersDrawingAtOnceNeverGetTheSameNumber) {
  constexpr int Each = 200;
  Config().EmptyTable();
  SettleLocks(Config());
  SetMessageHook([](const TMessageRequest& request) {
    EXPECT_TRUE(IsRetryQuestion(request.Text)) << request.Text.toStdString();
    return int(mrYes);
  });
  TChildProcess other(
      {"--draw", QString::fromStdString(DataDir), QString::number(Each), "0", "turns"});
  ASSERT_EQ(other.ReadLine(), "ready");
  std::multiset<long long> values, own, others;
  for (int i = 0; i < Each; ++i) {
    other.WriteLine("go");
    const std::optional<double> value = Draw(TCounterForm::Serial);
    ASSERT_TRUE(value);
    values.insert(static_cast<long long>(*value));
    own.insert(static_cast<long long>(*value));
    const QString line = other.ReadLine();
    ASSERT_FALSE(line.isEmpty()) << "the other user stopped at " << i;
    values.insert(line.toLongLong());
    others.insert(line.toLongLong());
  }
  EXPECT_EQ(other.ReadLine(), "done");
  // Each round drew one number of each user: the two users' numbers interleave.
  EXPECT_LT(*others.begin(), *own.rbegin());
  EXPECT_LT(*own.begin(), *others.rbegin());
  EXPECT_TRUE(other.EndedWell());
  EXPECT_EQ(std::set<long long>(values.begin(), values.end()).size(), values.size());
  EXPECT_EQ(values.size(), size_t(2 * Each));
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, double>>{{Serial.toStdString(), 400}}));
}

// A user killed inside a draw, after the counter's row was written and before the draw
// ended, leaves the counter at its last finished draw; the next draw goes on from there.
TEST_F(ConfigCounterTest, ADrawCutShortByAKillLeavesTheLastFinishedValue) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  DataModule->CloseAll();
  double finished = 0; // the counter after the draws finished so far
  for (int killAt : {1, 2, 5}) {
    SCOPED_TRACE(killAt);
    const std::string kill = std::to_string(killAt);
    const TKillOutcome outcome = RunUntilKilled([&] {
      const char* arguments[] = {program.c_str(), "--draw", DataDir.c_str(), "10",
                                 kill.c_str(),    nullptr};
      ::execv(program.c_str(), const_cast<char* const*>(arguments));
      return 97;
    });
    ASSERT_TRUE(outcome.Killed) << outcome.ExitCode;
    DataModule->OpenAll();
    finished += killAt - 1;
    auto rows = Rows();
    std::erase_if(rows, [](const auto& row) { return row.first != Serial.toStdString(); });
    if (finished == 0)
      EXPECT_TRUE(rows.empty());
    else
      EXPECT_EQ(rows,
                (std::vector<std::pair<std::string, double>>{{Serial.toStdString(), finished}}));
    DataModule->CloseAll();
  }
  DataModule->OpenAll();
  EXPECT_EQ(Draw(TCounterForm::Serial), finished + 1);
}

} // namespace
