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
#include "QvlTable.h"
#include "Schema.h"
#include "StatisticsForms.h"
#include "StockMovementChartForm.h"
#include "TestDir.h"
#include "UiForms.h"
#include "Unit1.h"
#include "Variants.h"

#include <QApplication>
#include <QTest>

#include <map>
#include <optional>
#include <set>
#include <string>

class ProgramInstancesTest : public GuiTest::Fixture {
protected:
  void TearDown() override {
    Forms::Clear();
    SetDataModule2(nullptr); // no later test's forms may find this one's data module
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
// check box, group title or grid title is cut, at the side or (an accented capital's
// accent) at the top, and no grid needs a sideways scroll bar for its columns.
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

// The window frame each form asks for: a form of fixed size (its minimum and maximum sizes
// equal, which the window system reads as a window that cannot be resized) asks for no
// maximise button; only a form that can be resized (the charts) has one. Every form keeps
// its title, system menu, minimise and close buttons, so the close box always closes it,
// but the rate fetch's progress window, which has no border icons so that no one closes it
// while the fetch runs.
TEST_F(ProgramInstancesTest, FixedSizeFormsOfferNoMaximiseButEveryFormACloseBox) {
  CreateInstances(ProgramCreators(Dir.Path(), DataModule));
  std::string report;
  int resizable = 0;
  for (const auto& [id, form] : Forms::All()) {
    const Qt::WindowFlags flags = form->windowFlags();
    if (id == "TForm360") {
      EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint));
      continue;
    }
    const bool fixed = form->minimumSize() == form->maximumSize();
    resizable += fixed ? 0 : 1;
    if (fixed == bool(flags & Qt::WindowMaximizeButtonHint))
      report += id + (fixed ? ": fixed size with a maximise button\n"
                            : ": resizable without a maximise button\n");
    for (const auto& [hint, name] : {std::pair{Qt::WindowTitleHint, "title"},
                                     {Qt::WindowSystemMenuHint, "system menu"},
                                     {Qt::WindowMinimizeButtonHint, "minimise button"},
                                     {Qt::WindowCloseButtonHint, "close button"}})
      if (!(flags & hint)) report += id + ": no " + name + "\n";
  }
  EXPECT_EQ(report, "");
  EXPECT_GE(resizable, 2) << "the stock movement and rate charts can be resized";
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
          column.Kind == Schema::TColumnKind::LargeInt ||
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

namespace {

// The control that has the focus, by the name the form gives it (a control's inner parts,
// such as a combo box's edit, stand for the control).
QString FocusedControl() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return w->objectName();
  return {};
}

// One window's Enter keys as its layout gives them: Enter in Walk[0] and in each control
// reached moves the focus along Walk; then, with the last control focused, Enter does
// what End says.
enum class TEnd {
  Stays,  // the window stays open (a memo: the key made a new line)
  Closes, // the window closes (the focused button, or the default one, was pressed)
};

// A message box the last Enter brings (the pressed button's handler refusing).
struct TBox {
  const char* Title;
  const char* Text;
};

struct TEnterWalk {
  const char* FormId;
  const char* Walk; // the controls' names, separated by blanks
  TEnd End;
  std::optional<int> Result = {}; // the window's modal result, where its Part gives one
  std::optional<TBox> Box = {};
};

// What the user sees: the focused control after each Enter, and whether the window is
// still open after the last one.
struct TSeen {
  std::string Walk;
  bool OpenAtEnd = true;
  int Result = 0;
};

TSeen EnterThrough(const TEnterWalk& row) {
  const QStringList walk = QString(row.Walk).split(' ');
  TSeen seen;
  GuiTest::OnModal<TOrmForm>([&](TOrmForm& form) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    FormDriver driver(form);
    driver.Focus(walk.front());
    seen.Walk = FocusedControl().toStdString();
    for (qsizetype i = 1; i < walk.size(); ++i) {
      driver.KeyToFocused(Qt::Key_Return);
      seen.Walk += " " + FocusedControl().toStdString();
    }
    if (row.Box) GuiTest::ExpectMessage(row.Box->Title, row.Box->Text, mrOk);
    driver.KeyToFocused(Qt::Key_Return);
    seen.OpenAtEnd = form.isVisible();
    if (seen.OpenAtEnd) form.Close();
  });
  seen.Result = Forms::ShowModal(row.FormId);
  return seen;
}

// The windows whose layouts say what Enter does: each single-line input moves the focus to
// the next control in the window's tab order, skipping what is no tab stop; the memo keeps
// Enter for its new line; Enter on a focused button presses it; the claim search windows'
// OK button is the default and takes Enter from the search text.
TEST_F(ProgramMenuTest, EnterFollowsEachWindowsKeys) {
  const TEnterWalk rows[] = {
      // Partner entry: the inputs in the order of the form, the memo last.
      {"TForm19",
       "Edit1 ComboBox1 DBLookupComboBox1 MaskEdit1 Edit2 MaskEdit2 Edit16 Edit4 Edit5 Edit6 Edit7 "
       "Edit8 Edit9 Edit10 Edit11 Edit12 Edit13 Edit14 Edit15 Memo1",
       TEnd::Stays},
      // Goods in and goods out: the tab orders their layouts give, from the document fields.
      {"TForm47",
       "Edit6 Edit9 Edit7 Edit12 Edit10 Edit11 MaskEdit1 MaskEdit2 MaskEdit3 Edit13 Edit14 Edit15 "
       "Edit16 Memo1",
       TEnd::Stays},
      {"TForm49",
       "Edit6 Edit9 Edit7 Edit12 Edit10 Edit11 MaskEdit1 Edit13 ComboBox1 Edit15 Edit16 Memo1",
       TEnd::Stays},
      // A range window of the statistics: the ten bounds, then round to "Befejezés", which
      // Enter presses.
      {"TForm269",
       "MaskEdit1 MaskEdit2 MaskEdit3 MaskEdit4 MaskEdit5 MaskEdit6 MaskEdit7 MaskEdit8 MaskEdit9 "
       "MaskEdit10 BitBtn1",
       TEnd::Closes},
      {"TForm222",
       "MaskEdit1 MaskEdit2 MaskEdit3 MaskEdit4 MaskEdit5 MaskEdit6 MaskEdit7 MaskEdit8 MaskEdit9 "
       "MaskEdit10 BitBtn1",
       TEnd::Closes},
      // The document registry's entry: past the antecedent's speed button, which takes no
      // focus, to the memo.
      {"TForm45",
       "Edit2 Edit3 ComboBox1 Edit4 ComboBox2 Edit5 ComboBox3 ComboBox4 DateTimePicker1 Edit6 "
       "ComboBox5 DateTimePicker2 Edit7 Edit8 Edit9 Memo1",
       TEnd::Stays},
      // The invoice entry: the totals come last in the tab order, so Enter goes round to the
      // top panel's "Tárol", and Enter there stores, which an empty head refuses.
      {"TForm25",
       "Edit1 Edit9 Edit10 BitBtn5",
       TEnd::Stays,
       {},
       TBox{"Számla adatok felvétele:", "Nincsenek megadva a számla szükséges adatai !!!"}},
      // The rate query's 35 edits, one after the other.
      {"TForm359", "Edit1 Edit2 Edit3 Edit4", TEnd::Stays},
      // The claim searches: Enter in the search text presses OK.
      {"TForm12", "Edit1", TEnd::Closes, mrOk},
      {"TForm36", "Edit1", TEnd::Closes, mrOk},
  };
  for (const TEnterWalk& row : rows) {
    SCOPED_TRACE(row.FormId);
    const TSeen seen = EnterThrough(row);
    EXPECT_EQ(seen.Walk, row.Walk);
    EXPECT_EQ(seen.OpenAtEnd, row.End == TEnd::Stays);
    if (row.Result) {
      EXPECT_EQ(seen.Result, *row.Result);
    }
  }
}

// Enter in the partner entry's memo makes a new line in it; the stored remarks keep both
// lines.
TEST_F(ProgramMenuTest, EnterInTheMemoMakesANewLineThatIsStored) {
  GuiTest::OnModal<TOrmForm>([&](TOrmForm& form) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    FormDriver driver(form);
    driver.Type("Edit1", "Kovács Kft");
    driver.Focus("Memo1");
    driver.TypeToFocused("Első sor");
    driver.KeyToFocused(Qt::Key_Return);
    driver.TypeToFocused("Második sor");
    EXPECT_EQ(driver.FocusedName(), "Memo1");
    // Enter on the focused "Tárol" stores the partner, as a click would.
    driver.Focus("BitBtn2");
    driver.KeyToFocused(Qt::Key_Return);
    EXPECT_EQ(driver.Label("Label2"), "1");
    form.Close();
  });
  Forms::ShowModal("TForm19");
  TQvlTable& partners = *DataModule->tbl_Partner;
  partners.Refresh();
  ASSERT_TRUE(partners.Locate("NEV", Variant("Kovács Kft"), 0));
  EXPECT_EQ(partners.FieldByName("MEGJ")->AsString(), "Első sor\r\nMásodik sor");
}

} // namespace
