#include "ProgramInstances.h"
#include "DataModule2.h"
#include "GuiTestKit.h"
#include "ListReports.h"
#include "MainMenu.h"
#include "TestDir.h"
#include "Unit1.h"

#include <set>

class ProgramInstancesTest : public GuiTest::Fixture {
protected:
  void TearDown() override {
    Forms::Clear();
    DataModule.reset();
    GuiTest::Fixture::TearDown();
  }
  TTestDir Dir;
  std::unique_ptr<TDataModule2> DataModule;
};

// The search, sort-order and finder windows are made at start-up, so their menu items
// ("Keresés", "Beállítások > Rendezettség", "Címtár > Irányító számok, Országok") work; so
// are the list reports of "Listázás" (the overdue lists are previewed by their windows).
TEST_F(ProgramInstancesTest, TheSearchSortAndFinderItemsAreEnabled) {
  CreateInstances(ProgramCreators(Dir.Path(), DataModule));
  TForm1& form = Forms::Get<TForm1>();
  form.UpdateMenuStates();
  std::set<std::string> built;
  for (int n = 59; n <= 94; ++n)
    built.insert("TForm" + std::to_string(n));
  for (int n : {140, 141, 142, 143, 144, 145, 152, 153, 154, 155, 196, 197})
    built.insert("TForm" + std::to_string(n));
  for (int n : {11, 13, 16, 18, 31, 33, 35, 37}) // the claim modification and deletion forms
    built.insert("TForm" + std::to_string(n));
  for (std::string_view id : ListReportIds())
    if (id != "TQuickReport330" && id != "TQuickReport332") built.emplace(id);
  for (int n : {176, 180}) // the deadline diary's maintenance and search
    built.insert("TForm" + std::to_string(n));
  for (int n : {41, 42, 44}) // the product entry, modification and deletion
    built.insert("TForm" + std::to_string(n));
  std::set<std::string> enabled;
  for (const TMenuEntry& entry : MainMenuEntries()) {
    if (!built.count(entry.Target)) continue;
    QString name = entry.Handler;
    name.chop(5);
    const QAction* item = form.MenuItem(name);
    ASSERT_NE(item, nullptr) << entry.Handler;
    EXPECT_TRUE(item->isEnabled()) << entry.Caption;
    enabled.insert(entry.Target);
  }
  EXPECT_EQ(enabled, built) << "every window has its enabled item";
  EXPECT_FALSE(form.MenuItem("Kisrtktrgyieszkzk1")->isEnabled()) << "TForm345 comes later";
}
