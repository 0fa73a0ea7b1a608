#include "ProgramInstances.h"
#include "AppFixture.h"
#include "BalanceListForm.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "GuiTestKit.h"
#include "LayoutCheck.h"
#include "ListReports.h"
#include "MainMenu.h"
#include "ProgramData.h"
#include "Schema.h"
#include "StatisticsForms.h"
#include "StockMovementChartForm.h"
#include "TestDir.h"
#include "Unit1.h"

#include <map>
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
  for (int n : {10, 15}) // the claims from invoices
    built.insert("TForm" + std::to_string(n));
  for (int n : {28, 7}) // the invoice deletion pickers
    built.insert("TForm" + std::to_string(n));
  for (std::string_view id : ListReportIds())
    if (id != "TQuickReport330" && id != "TQuickReport332") built.emplace(id);
  for (int n : {176, 180}) // the deadline diary's maintenance and search
    built.insert("TForm" + std::to_string(n));
  for (int n : {38, 39, 40, 182, 183, 337, 338, 345}) // strict-accounting forms, assets
    built.insert("TForm" + std::to_string(n));
  for (int n : {357, 361, 363}) // the exchange rates' maintenance, overview and chart
    built.insert("TForm" + std::to_string(n));
  for (const TStatisticsForm& form : DistributionForms()) // "Statisztika > … > Megoszlás"
    built.emplace(form.FormId);
  for (const TStatisticsForm& form : SummaryForms()) // "Statisztika > … > Összesítő"
    built.emplace(form.FormId);
  for (const TStatisticsForm& form : StockMovementChartForms()) // "Raktár kezelés > … grafikon"
    built.emplace(form.FormId);
  for (int n : {45, 57, 58}) // the document registry's entry, modification and cancelling
    built.insert("TForm" + std::to_string(n));
  for (int n : {185, 187, 189, 192, 194, 195}) // the address book's maintenance, views, search
    built.insert("TForm" + std::to_string(n));
  built.insert("TQuickReport190"); // the address book's list
  for (int n : {41, 42, 44}) // the product entry, modification and deletion
    built.insert("TForm" + std::to_string(n));

  for (const TStatisticsForm& form : BalanceListForms()) // "Statisztika > … > … egyenleg"
    built.emplace(form.FormId);
  for (int n : {47, 49, 51}) // goods in and out, the picker of a movement to cancel
    built.insert("TForm" + std::to_string(n));
  // the stock views and lists
  for (int n : {165, 134, 135})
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
}

// Every window the program makes holds its texts in the program's font: no label, button,
// check box, group title or grid title is cut, and no grid needs a sideways scroll bar for
// its columns.
TEST_F(ProgramInstancesTest, EveryFormHoldsItsTexts) {
  // Grids of whole records list more columns than their windows are wide and scroll
  // sideways by design: the search windows (640 x 399) and pickers over every field of a
  // register, the registers' grid views, the stock and rate tables (36 columns of 70 px).
  std::map<std::string, QStringList> scrolling;
  for (int n = 59; n <= 94; ++n)
    scrolling["TForm" + std::to_string(n)] = {"DBGrid1"};
  for (int n : {5,   7,   10,  15,  26,  28,  46,  97,  108, 114, 119,
                123, 128, 133, 151, 165, 194, 195, 344, 357, 361})
    scrolling["TForm" + std::to_string(n)] = {"DBGrid1"};
  for (int n : {100, 146}) // the invoice views' items, in a window that scrolls
    scrolling["TForm" + std::to_string(n)] = {"DBGrid1"};
  for (int n : {102, 148})
    scrolling["TForm" + std::to_string(n)] = {"DBGrid1", "DBGrid2"};
  scrolling["TForm51"] = {"DBGrid2"};
  CreateInstances(ProgramCreators(Dir.Path(), DataModule));
  size_t checked = 0;
  std::string report;
  for (const auto& [id, form] : Forms::All()) {
    const auto grids = scrolling.find(id);
    for (const std::string& fault :
         LayoutCheck::Faults(*form, grids == scrolling.end() ? QStringList() : grids->second))
      report += id + ": " + fault + "\n";
    ++checked;
  }
  EXPECT_GT(checked, 300u) << "the program's forms are made";
  EXPECT_EQ(report, "");
}

// The program as it starts: every form made in its place, some before the data module,
// which then opens its tables on a database with rows.
class ProgramMenuTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    DataModule.reset();
    CreateInstances(ProgramCreators(DataDir, DataModule));
    DataModule->OpenAll();
    Forms::Get<TForm1>().UpdateMenuStates();
  }
  void TearDown() override {
    Forms::Clear();
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }
  // Triggers the main form's item and runs check on the form it shows, then closes it.
  void Open(const QString& item, std::string_view formId,
            const std::function<void(FormDriver&)>& check) {
    bool shown = false;
    GuiTest::OnModal<TOrmForm>([&](TOrmForm& form) {
      shown = true;
      EXPECT_EQ(&form, &Forms::ById(formId)) << item.toStdString();
      FormDriver driver(form);
      check(driver);
      form.Close();
    });
    QAction* action = Forms::Get<TForm1>().MenuItem(item);
    ASSERT_NE(action, nullptr) << item.toStdString();
    action->trigger();
    EXPECT_TRUE(shown) << item.toStdString();
  }
};

// Every data-aware control of every window shows the amounts of the stored rows grouped
// ("1 234 567") and every other number plain: each table holds a row whose numbers are
// all 1234567.
TEST_F(ProgramMenuTest, EveryFormShowsAmountsGroupedAndOtherNumbersPlain) {
  std::set<std::string> amounts = {"SUMNETT", "SUMAFA", "SUMBR",   "KIEGY",  "MEGFIZ", "OSSZEG",
                                   "ERTEK",   "BAR",    "KERT",    "EGYSAR", "NETTAR", "AFA",
                                   "BRAR",    "AR",     "BESZERT", "KIVERT", "ERT"};
  for (const std::string& rate : Schema::CurrencyCodes())
    amounts.insert(rate); // forints per unit of a currency
  std::set<const TDataSet*> tables;
  for (const Schema::TTable& table : Schema::Tables()) {
    std::vector<std::string> columns;
    std::vector<Variant> row;
    for (const Schema::TColumn& column : table.Columns)
      if (column.Kind == Schema::TColumnKind::Integer ||
          column.Kind == Schema::TColumnKind::Float) {
        columns.push_back(column.Name);
        row.emplace_back(1234567);
      }
    if (!columns.empty()) Seed(table.ShortName, columns, {row});
    tables.insert(DataModule->TableByShortName(table.ShortName));
  }
  const auto expected = [&](const TField& field) {
    return QString(amounts.count(field.FieldName()) ? "1 234 567" : "1234567");
  };
  const auto stored = [&](TDataSource* source, const TField* field) {
    return source && tables.count(source->DataSet()) && field &&
           dynamic_cast<const TNumericField*>(field) && field->AsInteger() == 1234567;
  };
  size_t edits = 0, grouped = 0;
  std::string report;
  for (const auto& [id, form] : Forms::All()) {
    // A form binds its controls when it is first shown.
    const bool dataAware =
        !form->findChildren<TDBEdit*>().isEmpty() || !form->findChildren<TDBText*>().isEmpty();
    if (dataAware && form != &Forms::Get<TForm1>()) {
      FormDriver(*form).Show();
      form->hide();
    }
    for (const TDBEdit* edit : form->findChildren<TDBEdit*>()) {
      if (!stored(edit->DataSource(), edit->Field())) continue;
      ++edits;
      if (edit->text() != expected(*edit->Field()))
        report += id + " " + edit->objectName().toStdString() + " " + edit->DataField() +
                  " shows \"" + edit->text().toStdString() + "\"\n";
    }
    for (const TDBText* text : form->findChildren<TDBText*>()) {
      if (!stored(text->DataSource(), text->Field())) continue;
      if (text->text() != expected(*text->Field()))
        report += id + " " + text->objectName().toStdString() + " " + text->DataField() +
                  " shows \"" + text->text().toStdString() + "\"\n";
    }
    // A grid shows an amount grouped; it may group the whole numbers of a right-aligned
    // column (quantities) as well.
    for (const TDBGrid* grid : form->findChildren<TDBGrid*>()) {
      const TDataSetModel& model = grid->Model();
      for (int column = 0; column < grid->ColumnCount(); ++column) {
        const TField* field = model.FieldOf(column);
        if (!stored(grid->DataSource(), field) || !amounts.count(field->FieldName())) continue;
        if (model.rowCount() == 0) continue;
        ++grouped;
        const QString shown = model.index(0, column).data().toString();
        if (shown != "1 234 567")
          report += id + " " + grid->objectName().toStdString() + " " + field->FieldName() +
                    " shows \"" + shown.toStdString() + "\"\n";
      }
    }
  }
  EXPECT_GT(edits, 0u) << "the register forms' edits show the stored row";
  EXPECT_GT(grouped, 0u) << "the grids show the stored row";
  EXPECT_EQ(report, "");
}

// The strict-accounting and asset forms meet the data module at their first showing: each
// opens from its menu item showing the stored rows, and so do the list windows from the
// asset form's speed buttons.
TEST_F(ProgramMenuTest, TheStrictAccountingAndAssetFormsShowTheirRows) {
  Seed("Szig_sz_ny", {"SORSZ", "NY_NEV", "STORNVA"}, {{5, "Számlatömb", true}});
  Seed("TE_Kisert", {"SORSZ", "LELTSZ", "MEGNEV", "TIP", "FELHH", "STORNVA"},
       {{7, "L-7", "Íróasztal", "Bútor", "Iroda", false}});
  Seed("TE_kisert_tip", {"TIP"}, {{"Bútor"}});
  Seed("TE_Kisert_felhh", {"FELHH"}, {{"Iroda"}});
  const auto text = [](const char* control, const char* expected) {
    return [control, expected](FormDriver& driver) {
      EXPECT_EQ(driver.Text(control), expected) << control;
    };
  };
  const auto red = [](FormDriver& driver) {
    EXPECT_EQ(driver.Find<TDBText>("DBText1").FontColor(), Colors::Red);
  };
  const auto gridRow = [](const char* expected) {
    return [expected](FormDriver& driver) {
      const TDataSetModel& grid = driver.Find<TDBGrid>("DBGrid1").Model();
      EXPECT_EQ(grid.data(grid.index(0, 0), Qt::DisplayRole).toString(), expected);
    };
  };
  Open("Felvtel8", "TForm38", text("Edit1", "1"));
  Open("Mdosts8", "TForm39", text("DBEdit2", "Számlatömb"));
  Open("Sztornzs1", "TForm40", red);
  Open("Nyilvntartsbavtel1", "TForm182", [](FormDriver& driver) {
    EXPECT_EQ(driver.Find<QComboBox>("ComboBox1").itemText(0), "Bútor");
  });
  Open("Mdosts9", "TForm183", [&](FormDriver& driver) {
    text("DBEdit3", "Íróasztal")(driver);
    GuiTest::OnModal<TOrmForm>([&](TOrmForm& list) {
      FormDriver listDriver(list);
      gridRow("Bútor")(listDriver);
      list.Close();
    });
    driver.Press("SpeedButton1");
    GuiTest::OnModal<TOrmForm>([&](TOrmForm& list) {
      FormDriver listDriver(list);
      gridRow("Iroda")(listDriver);
      list.Close();
    });
    driver.Press("SpeedButton2");
  });
  Open("Sztornzs2", "TForm337", text("DBEdit2", "L-7"));
  Open("Kivezets1", "TForm338", text("DBEdit3", "Íróasztal"));
  Open("Kisrtktrgyieszkzk1", "TForm345",
       [](FormDriver& driver) { EXPECT_EQ(driver.Label("Label2"), "Sorszám"); });
}

// The stock views open from "Listázás > Raktár kezelés" only when there is a product.
TEST_F(ProgramMenuTest, TheStockViewsNeedAProduct) {
  for (const char* item : {"ttekints1", "Listzs2", "Leltr1"}) {
    GuiTest::ExpectMessage("Figyelem:", "Üres a termék adattábla !!!", mrOk);
    Forms::Get<TForm1>().MenuItem(item)->trigger();
  }
  Seed("Termek", {"MEGNEV", "AKTK"}, {{"Csavar", 3}});
  Seed("Rakt_mozg", {"TTSZ", "MEGNEV", "BEVBIZ"}, {{1, "Csavar", "T-0000001/2015"}});
  Open("ttekints1", "TForm165", [](FormDriver& driver) {
    EXPECT_EQ(driver.Text("DBEdit1"), "Csavar");
    EXPECT_EQ(driver.Label("Label5"), "1");
  });
  Open("Listzs2", "TForm134", [](FormDriver&) {});
  Open("Leltr1", "TForm135", [](FormDriver& driver) { EXPECT_EQ(driver.Label("Label2"), "1"); });
}
