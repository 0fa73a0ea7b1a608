#include "ProgramInstances.h"
#include "DataModule2.h"
#include "GuiTestKit.h"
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
  // The targets among built whose menu items the main form shows enabled.
  static std::set<std::string> EnabledItems(const std::set<std::string>& built) {
    TForm1& form = Forms::Get<TForm1>();
    form.UpdateMenuStates();
    std::set<std::string> enabled;
    for (const TMenuEntry& entry : MainMenuEntries()) {
      if (!built.count(entry.Target)) continue;
      QString name = entry.Handler;
      name.chop(5);
      const QAction* item = form.MenuItem(name);
      EXPECT_NE(item, nullptr) << entry.Handler;
      if (item && item->isEnabled()) enabled.insert(entry.Target);
    }
    return enabled;
  }
  TTestDir Dir;
  std::unique_ptr<TDataModule2> DataModule;
};

// The search, sort-order and finder windows are made at start-up, so their menu items
// ("Keresés", "Beállítások > Rendezettség", "Címtár > Irányító számok, Országok") work.
TEST_F(ProgramInstancesTest, TheSearchSortAndFinderItemsAreEnabled) {
  CreateInstances(ProgramCreators(Dir.Path(), DataModule));
  std::set<std::string> built;
  for (int n = 59; n <= 94; ++n)
    built.insert("TForm" + std::to_string(n));
  for (int n : {140, 141, 142, 143, 144, 145, 152, 153, 154, 155, 196, 197})
    built.insert("TForm" + std::to_string(n));
  const std::set<std::string> enabled = EnabledItems(built);
  EXPECT_EQ(enabled, built) << "every window has its enabled item";
}

// The strict-accounting and low-value asset windows have their menu items.
TEST_F(ProgramInstancesTest, TheStrictAccountingAndAssetItemsAreEnabled) {
  CreateInstances(ProgramCreators(Dir.Path(), DataModule));
  const std::set<std::string> built = {"TForm38",  "TForm39",  "TForm40",  "TForm182",
                                       "TForm183", "TForm337", "TForm338", "TForm345"};
  const std::set<std::string> enabled = EnabledItems(built);
  EXPECT_EQ(enabled, built);
}
