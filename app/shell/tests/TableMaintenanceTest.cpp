#include "AppFormFixture.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "ProgramInstances.h"
#include "QvlTable.h"
#include "TableMaintenanceForm.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace {

class TableMaintenanceTest : public AppFormFixture {
protected:
  // Shows the form, presses "Indul" and answers the memo's lines.
  template <typename TForm> QStringList Run(TForm& form) {
    FormDriver driver(form);
    driver.Show();
    driver.Press("BitBtn2");
    return driver.Find<QPlainTextEdit>("Memo1").toPlainText().split('\n');
  }
};

// The expected lines of a run in which the steps of failedSteps (indexes) fail.
QStringList Expected(const TTableMaintenanceForm& form, const char* verb,
                     const std::set<size_t>& failedSteps) {
  QStringList lines;
  for (size_t i = 0; i < form.Steps().size(); ++i) {
    const QString subject = QString::fromUtf8(form.Steps()[i].Subject);
    lines << subject + " " + verb + "...";
    if (failedSteps.count(i))
      lines << "Hiba történt " + QString::fromUtf8(form.Steps()[i].ErrorSubject) + " " + verb +
                   " közben !";
    else
      lines << subject + " " + verb + " rendben megtörtént.";
  }
  lines << ""
        << ""
        << "Fellépett hibák száma: " + QString::number(failedSteps.size());
  return lines;
}

TEST_F(TableMaintenanceTest, ReindexRebuildsEveryIndexAndReportsEachStep) {
  Seed("Partner", {"NEV"}, {{"Zoltán Kft."}, {"Ádám Bt."}});
  TForm302& form = Forms::Register<TForm302>();
  ASSERT_EQ(form.Steps().size(), 37u);
  const QStringList lines = Run(form);
  EXPECT_EQ(lines, Expected(form, "újraindexelése", {}));
  EXPECT_EQ(lines.first(), "Konfigurációs adatok újraindexelése...");
  EXPECT_EQ(lines[1], "Konfigurációs adatok újraindexelése rendben megtörtént.");
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 0");
  EXPECT_EQ(FormDriver(form).Label("Label2"), "37");

  // Every index of the tables that have them is rebuilt, KSZO last of Iktatas.
  size_t indexes = 0;
  for (const TMaintenanceStep& step : form.Steps()) {
    const Schema::TTable* table = Schema::FindTable(step.Table);
    ASSERT_NE(table, nullptr) << step.Table;
    EXPECT_EQ(step.Indexes.size(), table->Indexes.size()) << step.Table;
    indexes += step.Indexes.size();
  }
  EXPECT_EQ(indexes, 86u);
  EXPECT_STREQ(form.Steps()[26].Indexes.back(), "KSZO");

  // The rebuilt index still finds the seeded rows.
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV"),
            (std::vector<std::string>{"Ádám Bt.", "Zoltán Kft."}));
}

TEST_F(TableMaintenanceTest, AFailedIndexEndsItsStepAndIsCounted) {
  TForm302& form = Forms::Register<TForm302>();
  std::vector<std::string> rebuilt;
  form.SetOperation([&](TQvlTable& table, const std::string& index) {
    if (table.TableName() == "Irsz" && index == "TELEP")
      throw std::runtime_error("Updating index TELEP");
    rebuilt.push_back(table.TableName() + "." + index);
  });
  const QStringList lines = Run(form);
  EXPECT_EQ(lines, Expected(form, "újraindexelése", {3}));
  EXPECT_TRUE(lines.contains("Hiba történt az irányítószám adatok újraindexelése közben !"));
  EXPECT_FALSE(lines.contains("Irányítószám adatok újraindexelése rendben megtörtént."));
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 1");
  EXPECT_NE(std::find(rebuilt.begin(), rebuilt.end(), "Irsz.IRSZ"), rebuilt.end());
  EXPECT_EQ(rebuilt.size(), 85u);
}

TEST_F(TableMaintenanceTest, RepairRunsEveryTableAndCountsEveryFailure) {
  TForm303& form = Forms::Register<TForm303>();
  ASSERT_EQ(form.Steps().size(), 45u);
  std::set<std::string> tables;
  for (const TMaintenanceStep& step : form.Steps())
    tables.insert(step.Table);
  EXPECT_EQ(tables.size(), 45u);

  form.SetOperation([](TQvlTable&, const std::string&) { throw std::runtime_error("refused"); });
  std::set<size_t> all;
  for (size_t i = 0; i < 45; ++i)
    all.insert(i);
  const QStringList lines = Run(form);
  EXPECT_EQ(lines, Expected(form, "helyreállítása", all));
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 45");
  EXPECT_EQ(lines[12], "Kimenő számla tétel adattábla helyreállítása...");
  EXPECT_TRUE(lines.contains("Hiba történt az alvállalkozói teljesítmények adattábla "
                             "helyreállítása közben !"));
  EXPECT_TRUE(lines.contains("Hiba történt az 5. segéd adattábla helyreállítása közben !"));
  EXPECT_EQ(FormDriver(form).Find<QPushButton>("BitBtn2").toolTip(),
            "Helyreállítási eljárás elindítása !");
}

TEST_F(TableMaintenanceTest, RepairOnRealTablesKeepsTheirRows) {
  Seed("Partner", {"NEV", "TELEP"}, {{"Kovács Kft.", "Pécs"}});
  TForm303& form = Forms::Register<TForm303>();
  EXPECT_EQ(Run(form), Expected(form, "helyreállítása", {}));
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV"), std::vector<std::string>{"Kovács Kft."});
}

TEST_F(TableMaintenanceTest, StepsRefreshTheirTableAndStartOncePerShowing) {
  TForm302& form = Forms::Register<TForm302>();
  std::vector<std::string> refreshed;
  for (TQvlTable* table : DataModule->Tables())
    table->AfterRefresh = [&refreshed](TDataSet& dataSet) {
      refreshed.push_back(static_cast<TQvlTable&>(dataSet).TableName());
    };
  form.SetOperation([](TQvlTable&, const std::string&) {});
  FormDriver driver(form);
  driver.Show();
  driver.Press("BitBtn2");
  ASSERT_GE(refreshed.size(), 3u);
  EXPECT_EQ(refreshed[0], "Config");
  EXPECT_EQ(refreshed[2], "T_Ctip");
  EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isEnabled());
  form.Close();
  driver.Show();
  EXPECT_TRUE(driver.Find<QPushButton>("BitBtn2").isEnabled());
  EXPECT_TRUE(driver.Find<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
}

TEST_F(TableMaintenanceTest, TheProgramRegistersTheMaintenanceForms) {
  std::unique_ptr<TDataModule2> unused;
  const TCreators creators = ProgramCreators(DataDir, unused);
  for (std::string_view id : {"TForm302", "TForm303", "TForm333", "TForm334", "TForm335"}) {
    const auto creator = creators.find(id);
    ASSERT_NE(creator, creators.end()) << id;
    creator->second();
    EXPECT_TRUE(Forms::IsRegistered(id)) << id;
  }
}

} // namespace
