// The record and grid overviews as a user sees them: the six pairs' windows, counts,
// navigators, columns and switches; the counts under a builder's filter; the claim views'
// settlement count and partner address; the prints by key filter and by labels with what
// their reports show; the partner's links and the supplier jump.
#include "FormDriver.h"
#include "OverviewFixture.h"
#include "OverviewReports.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "SysExceptions.h"
#include "UiShell.h"
#include "Unit105.h"
#include "Unit108.h"
#include "Unit110.h"
#include "Unit114.h"
#include "Unit115.h"
#include "Unit119.h"
#include "Unit120.h"
#include "Unit123.h"
#include "Unit146.h"
#include "Unit148.h"
#include "Unit164.h"
#include "Unit95.h"
#include "Unit97.h"

#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// ---- the six pairs ----------------------------------------------------------------------

struct TPairCase {
  // Takes the running test as an argument, so a case can be listed before the tables are seeded
  // and filtered. No window exists until the loop calls this.
  std::function<TOverviewForm&(OverviewTest&)> Open;
  const char* Caption;
  // The labels differ by view: the record views and TForm148 use Label1 for the caption and Label2
  // for the number, the other grid views use Label2 and Label3.
  const char* CountCaptionName;
  const char* CountCaption;
  const char* CountName;
  // An empty list skips the title check, as for TForm95. The claim record views are listed with
  // the settlement titles because their DBGrid1 shows the settlements, not the claims.
  QStringList Columns; // DBGrid1's titles
  QStringList Items;   // the first grid's switch items ("-" separators); empty: none
  // Class name of the view that a double click on the first grid opens, with its leading "TForm",
  // which the test cuts off to get the number. Empty means that no dialog is awaited.
  std::string_view DoubleClick;
};

// Exists to give the case table access to Open, which is protected in OverviewTest. C++ lets a
// derived class call a protected member only through an object of its own type, so the opener
// casts the test to this class first.
class OverviewPairTest : public OverviewTest {
public:
  // Wraps Open for one form type so that forms of different classes fit in one table. The cast is
  // unchecked and holds only when the test passed in belongs to this fixture, so use these openers
  // from TEST_F(OverviewPairTest, ...) alone.
  template <typename TForm> static std::function<TOverviewForm&(OverviewTest&)> Opener() {
    return [](OverviewTest& test) -> TOverviewForm& {
      return static_cast<OverviewPairTest&>(test).Open<TForm>();
    };
  }
};

// Runs twelve views through the same checks. The tables hold three records and are filtered to
// two, so a count taken without the filter would read 3 and fail. The case table comes first, then
// seeding and filtering, and only then are the windows opened one after another.
TEST_F(OverviewPairTest, WindowsCountsNavigatorsColumnsAndSwitches) {
  const QStringList settlement = {"Kiegyenlítés módja", "Dátum", "Összeg", "Megjegyzés"};
  // The grid titles are shortened while the menu items below carry the longer wording, for example
  // "Fiz.-i határidő" against "Fizetési határidő". The two lists must therefore be kept apart,
  // though they run in the same order.
  const QStringList receivable = {
      "Számla szám",  "Számla kelte", "Fiz.-i határidő", "Fizetési mód",  "Bruttó össz.",
      "ÁFA összesen", "Vevő",         "Kiegyenlítve",    "Még fizetendő", "Fizetve"};
  const QStringList receivableItems = {
      "Számla szám",   "Számla kelte", "Fizetési határidő", "Fizetési mód",  "Bruttó végösszeg",
      "ÁFA végösszeg", "Vevő",         "Kiegyenlítve",      "Még fizetendő", "Fizetve"};
  // The payable case reuses the receivable lists with "Vevő" replaced by "Szállító".
  // replaceInStrings changes the list it is called on, so each call works on a temporary copy and
  // the shared lists stay as they are for the receivable case.
  const TPairCase cases[] = {
      {Opener<TForm95>(),
       "Partner adatok áttekintése:",
       "Label1",
       "Tárolt rekordok száma",
       "Label2",
       {},
       {},
       ""},
      {Opener<TForm97>(),
       "Partner adatok áttekintése - Táblázatos:",
       "Label2",
       "Tárolt partnerek száma",
       "Label3",
       {"Név", "Típus", "Ország", "Adószám", "EU Adószám", "Bankszámla szám", "Külföldi cím",
        "Irányító szám", "Település", "Utca", "Ház szám", "Telefon", "Fax", "E-mail",
        "Internet cím", "Ügyintéző", "Egyéb - A", "Egyéb - B", "Egyéb - C"},
       {"Név", "Típus", "Ország", "Adószám", "EU Adószám", "Bankszámla szám", "Külföldi cím",
        "Irányító szám", "Település", "Utca", "Ház szám", "Telefon", "Fax", "E-mail",
        "Internet cím", "Ügyintéző", "Egyéb - A", "Egyéb - B", "Egyéb - C"},
       "TForm95"},
      {Opener<TForm146>(),
       "Bejövő számla adatok áttekintése:",
       "Label1",
       "Tárolt számla adatok száma",
       "Label2",
       {"Tétel szám", "Cikkszám", "Megnevezés", "Mennyiség", "Egység ár", "Nettó ár", "ÁFA %",
        "ÁFA", "Bruttó ár", "Megjegyzés"},
       {},
       ""},
      {Opener<TForm148>(),
       "Bejövő számla adatok áttekintése /táblázatos/:",
       "Label1",
       "Tárolt számla adatok száma",
       "Label2",
       {"Szállító", "Adószám", "Bankszámla szám", "Ir. sz.", "Település", "Utca", "Ház szám",
        "Számla száma", "Számla kelte", "Teljesítés kelte", "Fizetési határidő", "Fizetés módja",
        "Rendelés szám", "Szállítólevél szám", "Kereskedő azonosító", "Nettó összesen",
        "ÁFA összesen", "Bruttó összesen"},
       {"Szállító",
        "-",
        "Adószám",
        "Bankszámla szám",
        "-",
        "Irányító szám",
        "Település",
        "Utca",
        "Ház szám",
        "-",
        "Számla szám",
        "-",
        "Számla kelte",
        "Teljesítés kelte",
        "Fizetési határidő",
        "-",
        "Fizetés módja",
        "-",
        "Rendelés szám",
        "Szállítólevél szám",
        "Kereskedő azonosító",
        "-",
        "Nettó összesen",
        "ÁFA összesen",
        "Bruttó összesen"},
       ""},
      {Opener<TForm105>(),
       "Vevőkkel szembeni követelések áttekintése:",
       "Label1",
       "Tárolt követelések száma",
       "Label2",
       settlement,
       {},
       ""},
      {Opener<TForm108>(), "Vevőkkel szembeni követelések áttekintése - Táblázatos:", "Label2",
       "Tárolt követelések száma", "Label3", receivable, receivableItems, "TForm105"},
      {Opener<TForm110>(),
       "Szállítókkal szembeni tartozások áttekintése:",
       "Label1",
       "Tárolt tartozások száma",
       "Label2",
       settlement,
       {},
       ""},
      {Opener<TForm114>(), "Szállítókkal szembeni tartozások áttekintése - Táblázatos:", "Label2",
       "Tárolt tartozások száma", "Label3",
       QStringList(receivable).replaceInStrings("Vevő", "Szállító"),
       QStringList(receivableItems).replaceInStrings("Vevő", "Szállító"), "TForm110"},
      {Opener<TForm115>(),
       "Alvállalkozói teljesítmények áttekintése:",
       "Label1",
       "Tárolt teljesítmények száma",
       "Label2",
       settlement,
       {},
       ""},
      {Opener<TForm119>(),
       "Alvállalkozói teljesítmények áttekintése - Táblázatos:",
       "Label2",
       "Tárolt teljesítmények száma",
       "Label3",
       {"Számla szám", "Számla kelte", "Szerződés szám", "Partner", "Bruttó össz.", "ÁFA összesen",
        "Kiegyenlítve", "Még fizetendő", "Fizetve"},
       {"Számla szám", "Számla kelte", "Szerződés szám", "Partner", "Bruttó végösszeg",
        "ÁFA végösszeg", "Kiegyenlítve", "Még fizetendő", "Fizetve"},
       "TForm115"},
      {Opener<TForm120>(),
       "Egyéb követelés - kötelezettség adatok áttekintése:",
       "Label1",
       "Tárolt követelések - kötelezettségek száma",
       "Label2",
       settlement,
       {},
       ""},
      {Opener<TForm123>(),
       "Egyéb követelések - kötelezettségek áttekintése - Táblázatos:",
       "Label2",
       "Tárolt követelések - kötelezettségek száma",
       "Label3",
       {"Bizonylat szám", "Kelt", "Megnevezés", "Érték", "Köv. / Köt.", "Címzett / kedvezményezett",
        "Kiegyenlítve", "Még fizetendő", "Fizetve"},
       {"Bizonylat szám", "Kelt", "Megnevezés", "Érték", "Követelés / Kötelezettség",
        "Címzett / Kedvezményezett", "Kiegyenlítve", "Még fizetendő", "Fizetve"},
       "TForm120"},
  };
  SeedPartners();
  SeedClaims();
  // Supplier "X" is not among the seeded partners. Its invoice I3 is the one the filter below
  // removes, which leaves I1 and I2.
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"I1", "Alfa Kft."}, {"I2", "Béta Bt."}, {"I3", "X"}});
  // Every head filtered to two of its three records: the counts are the filtered ones.
  for (const char* table : {"Partner", "In_Szamla", "Vev_sz_k", "Szall_sz_t", "Alv_telj"}) {
    TQvlTable& head = *DataModule->TableByShortName(table);
    // Partner loses "Alfa Kft." and keeps two, In_Szamla loses I3, and the three claim tables that
    // are keyed by SZLASZ lose C3.
    head.SetFilter(std::string(table) == "Partner"     ? "NEV <> 'Alfa Kft.'"
                   : std::string(table) == "In_Szamla" ? "SZLASZ <> 'I3'"
                                                       : "SZLASZ <> 'C3'");
    head.SetFiltered(true);
  }
  // This table is handled outside the loop because its key column is BIZONYLAT; a filter on SZLASZ
  // would not fit it. It too keeps A'1 and B2 of three.
  DataModule->tbl_Egy_Kov_Kot->SetFilter("BIZONYLAT <> 'C3'");
  DataModule->tbl_Egy_Kov_Kot->SetFiltered(true);

  // The caption goes into the trace, so a failure inside the shared checks tells which of the
  // views caused it.
  for (const TPairCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TOverviewForm& form = c.Open(*this);
    FormDriver driver(form);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(driver.Label(c.CountCaptionName), QString::fromUtf8(c.CountCaption));
    EXPECT_EQ(driver.Label(c.CountName), "2");
    // Walks the whole button enumeration, so an extra visible button fails as well as a missing
    // one. Visible are the buttons up to nbLast and, further on in the enumeration, nbRefresh.
    for (int button = 0; button < NavigateButtonCount; ++button)
      EXPECT_EQ(form.Navigator().IsVisible(TNavigateBtn(button)),
                button <= nbLast || button == nbRefresh)
          << button;
    // Nothing can be edited here.
    for (TFieldBinding* control : form.findChildren<TDBEdit*>())
      EXPECT_TRUE(control->ReadOnly());
    for (TDBGrid* grid : form.findChildren<TDBGrid*>())
      EXPECT_TRUE(grid->ReadOnly());
    // Find is reached only when titles are expected, so a view listed without columns, such as
    // TForm95, is not asked for a DBGrid1.
    if (!c.Columns.isEmpty()) {
      EXPECT_EQ(Titles(driver.Find<TDBGrid>("DBGrid1")), c.Columns);
    }
    // The cast yields null for a record view, which has no column menu, so the menu and
    // double-click checks run for the grid views alone.
    if (auto* grids = dynamic_cast<TGridViewForm*>(&form)) {
      QStringList items;
      for (QAction* item : grids->Popup(0).actions())
        items.push_back(item->isSeparator() ? "-" : item->text());
      EXPECT_EQ(items, c.Items);
      // The handler has to be in place before the double click below, because a modal dialog holds
      // that call until it is closed. An expected "TForm95" becomes "95" by substr(5) and is
      // compared as "Form95", the object name without the class prefix T.
      if (!c.DoubleClick.empty())
        GuiTest::OnModal<QDialog>([&](QDialog& shown) {
          EXPECT_EQ(shown.objectName().toStdString(),
                    "Form" + std::string(c.DoubleClick.substr(5)));
          shown.done(mrCancel);
        });
      emit grids->Grid(0).DblClick(); // TForm148: nothing opens
    }
    form.Close();
  }
}

// A filter set in the builder: the showing views' counts follow at once; the invoice grid
// view recounts before every navigator button, the record view only before Refresh.
TEST_F(OverviewTest, CountsFollowTheBuilderAndTheNavigators) {
  // Three invoices make the steps tell apart: 3 unfiltered, 2 after the builder's filter, 1 after
  // the filter that is set directly on the table.
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"I1", "Alfa Kft."}, {"I2", "Béta Bt."}, {"I3", "X"}});
  // Both views are opened before the builder, since the point is that windows already showing are
  // updated without a navigator click.
  TForm146& record = Open<TForm146>();
  TForm148& grid = Open<TForm148>();
  TForm164& builder = Forms::Register<TForm164>();
  FormDriver(builder).Show();
  // The filter text and the radio button are set before BitBtn2 is pressed, because the press is
  // what applies them. "SZLASZ <> 'I3'" leaves I1 and I2, so both labels must read 2 with nothing
  // else done in the views.
  builder.findChild<QPlainTextEdit*>("Memo1")->setPlainText("SZLASZ <> 'I3'");
  builder.findChild<QRadioButton*>("RadioButton1")->setChecked(true);
  FormDriver(builder).Press("BitBtn2");
  EXPECT_EQ(FormDriver(record).Label("Label2"), "2");
  EXPECT_EQ(FormDriver(grid).Label("Label2"), "2");

  TQvlTable& invoices = *DataModule->tbl_In_Szamla;
  // The builder left the filter active, so the new text narrows the table to I1 at once while both
  // labels still show 2. That gap between table and label is what the next clicks measure.
  invoices.SetFilter("SZLASZ = 'I1'"); // changed behind the views' backs
  // A plain move is enough for the grid view, whose label drops to 1. The same kind of move in the
  // record view leaves its label at the outdated 2 until Refresh is clicked, so the order of the
  // clicks and checks below matters.
  grid.Navigator().Click(nbLast);
  record.Navigator().Click(nbFirst);
  EXPECT_EQ(FormDriver(grid).Label("Label2"), "1");
  EXPECT_EQ(FormDriver(record).Label("Label2"), "2");
  record.Navigator().Click(nbRefresh);
  EXPECT_EQ(FormDriver(record).Label("Label2"), "1");
}

// Menu items and columns are numbered differently, because separators count as items. Item 0
// switches column 0, item 1 is a separator, and item 2 switches column 1.
TEST_F(OverviewTest, ColumnSwitchesHideAndShowColumnsForTheRun) {
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"I1", "Alfa Kft."}});
  TForm148& form = Open<TForm148>();
  TDBGrid& heads = form.Grid(0);
  TColumnPopup& popup = form.Popup(0);
  popup.Item(0)->trigger(); // "Szállító"
  EXPECT_FALSE(heads.ColumnVisible(0));
  EXPECT_TRUE(heads.ColumnVisible(1));
  // An assertion that stops the test, because the remaining steps would switch some other column
  // if item 2 were not "Adószám".
  ASSERT_EQ(popup.Item(2)->text(), "Adószám"); // after a separator
  popup.Item(2)->trigger();
  EXPECT_FALSE(heads.ColumnVisible(1));
  EXPECT_TRUE(heads.ColumnVisible(2));
  // Triggering the same item again brings column 0 back while column 1 stays hidden, so the
  // switches work independently of one another. The check mark of item 2 must agree with its
  // hidden column.
  popup.Item(0)->trigger();
  EXPECT_TRUE(heads.ColumnVisible(0));
  EXPECT_FALSE(popup.Item(2)->isChecked());

  form.Close();
  // Open returns the form already registered instead of building a new one, so the references
  // taken above still point at the showing grid and menu. Column 1 is still hidden, which shows
  // that closing the window does not reset the switches.
  Open<TForm148>();
  EXPECT_TRUE(heads.ColumnVisible(0));
  EXPECT_FALSE(heads.ColumnVisible(1));
  // The second menu drives the second grid. Here too a separator stands at index 1, so item 2
  // belongs to column 1.
  form.Popup(1).Item(2)->trigger(); // "Cikkszám" of the items, after a separator
  EXPECT_FALSE(form.Grid(1).ColumnVisible(1));
}

// Label18 is the current claim's settlement count on show, refresh and every move; the
// receivable and payable views' Edit3 follows the claim's partner and keeps its text when
// the partner is not stored.
TEST_F(OverviewTest, ClaimRecordViewsFollowTheCurrentClaim) {
  SeedPartners();
  SeedClaims();
  // The openers take no argument here: the lambdas are written inside the test body, capture the
  // test and may call the protected Open directly. Address tells whether the view has its Edit3
  // checked, which is so for the receivable and payable views.
  const struct {
    std::function<TOverviewForm&()> Open;
    const char* Table;
    bool Address;
  } cases[] = {
      {[this]() -> TOverviewForm& { return Open<TForm105>(); }, "Vev_sz_k", true},
      {[this]() -> TOverviewForm& { return Open<TForm110>(); }, "Szall_sz_t", true},
      {[this]() -> TOverviewForm& { return Open<TForm115>(); }, "Alv_telj", false},
      {[this]() -> TOverviewForm& { return Open<TForm120>(); }, "Egy_Kov_Kot", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    TQvlTable& head = *DataModule->TableByShortName(c.Table);
    // The claim is made current before the window opens, so the first checks cover what the view
    // fills in on show. A'1 has one settlement, hence "1".
    head.First(); // A'1 of O'Brien Ltd.
    // Partner is put on its first record, which is not the claim's partner. Edit3 can then show
    // O'Brien's address only if the view looked that partner up. The text is put together from the
    // fields: "9021" and "Győr", a comma, then "Baross út" and "1".
    DataModule->tbl_Partner->First();
    TOverviewForm& form = c.Open();
    FormDriver driver(form);
    EXPECT_EQ(driver.Label("Label18"), "1");
    if (c.Address) {
      EXPECT_EQ(driver.Text("Edit3"), "9021 Győr, Baross út 1");
    }
    // B2 has two settlement rows, 1500 and 1000, so the label goes from 1 to 2, and the address
    // changes to that of Béta Bt.
    form.Navigator().Click(nbNext); // B2 of Béta Bt.
    EXPECT_EQ(driver.Label("Label18"), "2");
    if (c.Address) {
      EXPECT_EQ(driver.Text("Edit3"), "6720 Szeged, Kárász u. 5");
    }
    // C3 has no settlement rows, so the count must fall to 0 instead of keeping the 2 of the claim
    // before. Edit3 behaves the other way: with no partner found it still shows the address of
    // Béta Bt.
    form.Navigator().Click(nbNext); // C3: no such partner
    EXPECT_EQ(driver.Label("Label18"), "0");
    if (c.Address) {
      EXPECT_EQ(driver.Text("Edit3"), "6720 Szeged, Kárász u. 5");
    }
    // Refresh keeps C3 current, so its count is 0 again, while Label2 counts the claims, which are
    // unfiltered here and therefore 3.
    form.Navigator().Click(nbRefresh);
    EXPECT_EQ(driver.Label("Label18"), "0");
    EXPECT_EQ(driver.Label("Label2"), "3");
    form.Close();

    // Hidden, the view's partner box still moves Partner to the claim's partner; a name
    // that no partner has leaves Partner where it was.
    DataModule->tbl_Partner->First();
    head.First();
    EXPECT_EQ(DataModule->tbl_Partner->FieldByName("NEV")->AsString(), "O'Brien Ltd.");
    head.Next();
    EXPECT_EQ(DataModule->tbl_Partner->FieldByName("NEV")->AsString(), "Béta Bt.");
    head.Next();
    EXPECT_EQ(DataModule->tbl_Partner->FieldByName("NEV")->AsString(), "Béta Bt.");
  }
  // The lookups by name leave Partner ordered by NEV. Code that runs after these views and needs
  // another order has to set it itself.
  EXPECT_EQ(DataModule->tbl_Partner->IndexName(), "NEV");
}

// Refresh in a claim grid view refreshes the claims and then their settlements before the
// navigator refreshes the claims itself; the incoming-invoice record view scrolls like the
// outgoing one.
TEST_F(OverviewTest, ClaimGridViewsRefreshTheSettlementsTooAndTheInvoiceViewScrolls) {
  SeedPartners();
  SeedClaims();
  const struct {
    std::function<TOverviewForm&()> Open;
    const char* Head;
    const char* Settlements;
  } cases[] = {
      {[this]() -> TOverviewForm& { return Open<TForm108>(); }, "Vev_sz_k", "Vev_sz_k_tet"},
      {[this]() -> TOverviewForm& { return Open<TForm114>(); }, "Szall_sz_t", "Szall_sz_t_tet"},
      {[this]() -> TOverviewForm& { return Open<TForm119>(); }, "Alv_telj", "Alv_telj_tet"},
      {[this]() -> TOverviewForm& { return Open<TForm123>(); }, "Egy_Kov_Kot", "Egy_Kov_Kot_tet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Head);
    TOverviewForm& form = c.Open();
    // Collects table names in the order in which the refresh events arrive. The handlers hold a
    // reference to this vector, while the name is copied into each handler because the loop
    // variable changes.
    std::vector<std::string> refreshed;
    for (const char* name : {c.Head, c.Settlements})
      DataModule->TableByShortName(name)->AfterRefresh = [&refreshed, name](TDataSet&) {
        refreshed.push_back(name);
      };
    form.Navigator().Click(nbRefresh);
    // The order is part of the expectation, not just the number of refreshes: claims, settlements,
    // claims again. The second entry of the claim table comes from the navigator's own refresh.
    EXPECT_EQ(refreshed, (std::vector<std::string>{c.Head, c.Settlements, c.Head}));
    // The tables outlive this loop pass but the vector does not, so the handlers must be removed
    // before the pass ends. A later refresh would otherwise write to a destroyed vector.
    for (const char* name : {c.Head, c.Settlements})
      DataModule->TableByShortName(name)->AfterRefresh = nullptr;
    form.Close();
  }

  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"I1", "Alfa Kft."}});
  EXPECT_NE(Open<TForm146>().findChild<QScrollArea*>("ScrollBox1"), nullptr);
}

// The settlement count of a claim among more than 10 000 settlement rows is exact.
TEST_F(OverviewTest, SettlementCountAmongManyRowsIsExact) {
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"}, {{"A1", "Alfa Kft."}, {"B2", "Béta Bt."}});
  std::vector<std::vector<Variant>> rows;
  // Rows 0 to 10002 go to B2, which makes 10003, and rows 10003 to 10009 go to A1, which makes 7.
  // The few rows of A1 stand behind more than 10 000 others, so a count that stopped early or was
  // estimated would be wrong for both claims.
  for (int i = 0; i < 10010; ++i)
    rows.push_back({i < 10003 ? "B2" : "A1", double(i)});
  Seed("Vev_sz_k_tet", {"SZLASZ", "OSSZEG"}, rows);
  TForm105& form = Open<TForm105>();
  EXPECT_EQ(FormDriver(form).Label("Label18"), "7");
  form.Navigator().Click(nbNext);
  EXPECT_EQ(FormDriver(form).Label("Label18"), "10003");
}

// ---- prints --------------------------------------------------------------------------------

// The print of the current claim or partner: during the preview the head shows that record
// alone under the doubled-quote key filter; the address label comes from where each view
// takes it; afterwards the builder's filter, its flag and the record are as before.
TEST_F(OverviewTest, PrintByKeyFilterRestoresTheTable) {
  SeedPartners();
  SeedClaims();
  // Views that share a report may take the address from different places. TForm115 and TForm119
  // both print TQuickReport116, but the first shows the address stored in the claim and the second
  // that of the partner record.
  const struct {
    std::function<TOverviewForm&()> Open;
    const char* Table;
    const char* Key;
    const char* Button;
    const char* Report;
    QString Address; // QRLabel4's text; empty: none
  } cases[] = {
      {[this]() -> TOverviewForm& { return Open<TForm105>(); }, "Vev_sz_k", "SZLASZ",
       "SpeedButton4", "TQuickReport106", "9021 Győr, Baross út 1"},
      {[this]() -> TOverviewForm& { return Open<TForm108>(); }, "Vev_sz_k", "SZLASZ",
       "SpeedButton4", "TQuickReport106", "9021 Győr, Baross út 1"},
      {[this]() -> TOverviewForm& { return Open<TForm114>(); }, "Szall_sz_t", "SZLASZ",
       "SpeedButton4", "TQuickReport111", "9021 Győr, Baross út 1"},
      {[this]() -> TOverviewForm& { return Open<TForm115>(); }, "Alv_telj", "SZLASZ",
       "SpeedButton4", "TQuickReport116", "Tárolt cím A'1"},
      {[this]() -> TOverviewForm& { return Open<TForm119>(); }, "Alv_telj", "SZLASZ",
       "SpeedButton4", "TQuickReport116", "9021 Győr, Baross út 1"},
      {[this]() -> TOverviewForm& { return Open<TForm123>(); }, "Egy_Kov_Kot", "BIZONYLAT",
       "SpeedButton4", "TQuickReport124", "Tárolt cím A'1"},
      {[this]() -> TOverviewForm& { return Open<TForm97>(); }, "Partner", "NEV", "SpeedButton1",
       "TQuickReport96", ""},
  };
  for (const auto& c : cases) {
    // Each view prints twice, once normally and once with an exception thrown during the preview,
    // since the table has to be restored on both ways out.
    for (bool raises : {false, true}) {
      SCOPED_TRACE(std::string(c.Report) + (raises ? " raising" : ""));
      TQvlTable& head = *DataModule->TableByShortName(c.Table);
      // The earlier filter lets the printed record through, so the record can be current again
      // once the filter is back. For claims it leaves A'1 and C3, for partners Béta Bt. and
      // O'Brien Ltd.
      const std::string filter =
          std::string(c.Key) + (std::string(c.Table) == "Partner" ? " <> 'Alfa Kft.'" : " <> 'B2'");
      head.SetFiltered(false);
      head.SetFilter(filter);
      head.SetFiltered(true);
      TOverviewForm& form = c.Open();
      // Both keys contain a quote on purpose. Put undoubled into a filter text, the quote would
      // end the literal too early.
      const std::string key = std::string(c.Table) == "Partner" ? "O'Brien Ltd." : "A'1";
      ASSERT_TRUE(head.Locate(c.Key, Variant(key), 0));
      // The grid views' address is the row's own partner's: Partner is elsewhere.
      if (&head != DataModule->tbl_Partner) DataModule->tbl_Partner->First();

      std::string filterInPreview;
      std::vector<std::string> records;
      Previews.clear();
      // Runs inside the preview, the only time when the key filter is in force. It notes the
      // filter text and the keys that are visible, then makes the printed record current again.
      // The exception comes last, so both notes are taken in the raising pass too.
      OnPreview = [&] {
        filterInPreview = head.Filter();
        records = ColumnOf(head, c.Key);
        head.Locate(c.Key, Variant(key), 0);
        if (raises) throw Exception("preview failed");
      };
      {
        // Catches what the button press lets out, one exception in the raising pass and none in
        // the other. The block ends the capture before the checks that follow.
        GuiTest::CaptureExceptions caught;
        FormDriver(form).Press(c.Button);
        EXPECT_EQ(caught.Caught().size(), raises ? 1u : 0u);
      }
      // The callback refers to local variables of this pass and is cleared as soon as the print is
      // over.
      OnPreview = nullptr;
      // The expected text for claim A'1 in a table keyed by SZLASZ is SZLASZ = 'A''1', and for the
      // partner it is NEV = 'O''Brien Ltd.'.
      EXPECT_EQ(filterInPreview,
                std::string(c.Key) + " = '" +
                    (std::string(c.Table) == "Partner" ? "O''Brien Ltd." : "A''1") + "'");
      EXPECT_EQ(records, std::vector<std::string>{key});
      // This holds in the raising pass as well, because the fixture's hook stores the preview
      // before it calls OnPreview.
      ASSERT_EQ(Previews.size(), 1u);
      EXPECT_EQ(Previews[0].Report, c.Report);
      if (!c.Address.isEmpty()) {
        EXPECT_TRUE(Previews[0].Texts.contains(c.Address));
      }
      // Filter text, flag and current record are checked separately, since putting the text back
      // does not by itself bring back the other two.
      EXPECT_EQ(head.Filter(), filter);
      EXPECT_TRUE(head.Filtered());
      EXPECT_EQ(head.FieldByName(c.Key)->AsString(), key);
      form.Close();
    }
  }
}

// I1 has two items and I2 one, so the texts show whether the report keeps to the items of the
// current invoice.
TEST_F(OverviewTest, InvoicePrintFillsTheLabelsAndListsTheItems) {
  Seed("In_Szamla",
       {"SZLASZ", "SZALL", "ADOSZ", "BANKSZLA", "IRSZ", "TELEP", "UTCA", "HAZSZ", "SZLAKELET",
        "FIZMOD", "KERESKAZ", "SUMNETT", "SUMAFA", "SUMBR"},
       {{"I1", "Alfa Kft.", "12345678-2-41", "11111111-22222222", "1111", "Budapest", "Fő utca",
         "2", "2026.03.01", "Átutalás", "HU-123", 1000.0, 270.0, 1270.0},
        {"I2", "Béta Bt.", "", "", "6720", "Szeged", "Kárász u.", "5", "", "", "", 0.0, 0.0, 0.0}});
  Seed("In_Szamla_Tet", {"SZLASZ", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY"},
       {{"I1", 1, "C-1", "Csavar", 10}, {"I1", 2, "C-2", "Anya", 20}, {"I2", 1, "X", "Más", 1}});
  TQvlTable& invoices = *DataModule->tbl_In_Szamla;
  // The filter excludes nothing, as there is no I9. It serves as a mark that must still be there,
  // and still active, after the print.
  invoices.SetFilter("SZLASZ <> 'I9'");
  invoices.SetFiltered(true);
  TForm148& form = Open<TForm148>();
  invoices.First();
  FormDriver(form).Press("SpeedButton2");
  ASSERT_EQ(Previews.size(), 1u);
  const QStringList& texts = Previews[0].Texts;
  // QStringList::contains compares whole texts, so the address must be printed as one piece:
  // postcode, town, street and number joined by blanks, without the comma that the claim views put
  // after the town.
  for (const char* expected : {"Tárolt Bejövő Számla Adatai", "Alfa Kft.", "12345678-2-41",
                               "11111111-22222222", "1111 Budapest Fő utca 2", "I1", "2026.03.01",
                               "Átutalás", "HU-123", "1270", "Csavar", "Anya"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  EXPECT_FALSE(texts.contains("Más"));
  EXPECT_EQ(invoices.Filter(), "SZLASZ <> 'I9'");
  EXPECT_TRUE(invoices.Filtered());
  EXPECT_EQ(invoices.FieldByName("SZLASZ")->AsString(), "I1");
}

// ---- reports ---------------------------------------------------------------------------------

TEST_F(OverviewTest, ClaimReportsPrintHeadingsAndTheResultBlock) {
  SeedPartners();
  SeedClaims();
  // The reports are made directly, without a view, so the test has to set the key filter itself
  // before the preview.
  const struct {
    const char* Report;
    const char* Table;
    const char* Key;
    QStringList Expected;
    QStringList Absent;
  } cases[] = {
      // C3 has no settlement: headings and result block all the same.
      {"TQuickReport106",
       "Vev_sz_k",
       "C3",
       {"Tárolt Vevőkkel Szembeni Követelés Adatai", "Vevő:", "Fizetési tételek", "Fizetési mód",
        "Dátum", "Összeg", "Megjegyzés", "Eredmény",
        "Kiegyenlítve:", "Még fizetendő:", "Megtérült:", "Nem", "10", "1. oldal", "Ormidal"},
       {"Átutalás"}},
      {"TQuickReport111",
       "Szall_sz_t",
       "B2",
       {"Tárolt Szállítókkal Szembeni Tartozás Adatai", "Szállító:", "Megtérítve:", "Igen",
        "Átutalás", "Készpénz", "1 500", "2 500"},
       {"Megtérült:"}},
      {"TQuickReport116",
       "Alv_telj",
       "A'1",
       {"Tárolt Alvállalkozói Teljesítmény Adatai", "Partner:", "O'Brien Ltd.",
        "Megtérült:", "400"},
       {"Készpénz"}},
      {"TQuickReport124",
       "Egy_Kov_Kot",
       "A'1",
       {"Tárolt Egyéb Követelés - Kötelezettség Adatai",
        "Címzett / Kedvezményezett:", "Bizonylat száma"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Report);
    TQvlTable& head = *DataModule->TableByShortName(c.Table);
    // The filter is built in two steps, the opening part and then the key with its closing quote.
    // For A'1 the quote is doubled, which gives SZLASZ = 'A''1' or, for the fourth table,
    // BIZONYLAT = 'A''1'.
    head.SetFilter(std::string(c.Table) == "Egy_Kov_Kot" ? "BIZONYLAT = '" : "SZLASZ = '");
    head.SetFilter(head.Filter() + (std::string(c.Key) == "A'1" ? "A''1" : c.Key) + "'");
    head.SetFiltered(true);
    Previews.clear();
    MakeOverviewReport(c.Report)->PreviewModal();
    // The filter is switched off right after the preview, before an assertion can end the test.
    head.SetFiltered(false);
    ASSERT_EQ(Previews.size(), 1u);
    // The texts are matched whole. B2 is settled in full, so it prints "Igen" and "2 500", with a
    // blank between the thousands; C3 still owes 10 and prints "Nem" and "10".
    for (const QString& text : c.Expected)
      EXPECT_TRUE(Previews[0].Texts.contains(text)) << text.toStdString();
    for (const QString& text : c.Absent)
      EXPECT_FALSE(Previews[0].Texts.contains(text)) << text.toStdString();
  }
}

TEST_F(OverviewTest, PartnerReportAsPdf) {
  SeedPartners();
  // The note is written into the current record, the first partner, because that is the one the
  // view prints below.
  DataModule->tbl_Partner->Edit();
  DataModule->tbl_Partner->FieldByName("MEGJ")->SetAsString("Megbízható partner.");
  DataModule->tbl_Partner->Post();
  QTemporaryDir dir;
  // Replaces the recording hook from SetUp, so this test finds its result in the folder and not in
  // Previews. The file is named after the report, and the folder must exist until the text has
  // been read.
  SetQRPreviewHook(QRPreviewToPdfHook(dir.path()));
  TForm95& form = Open<TForm95>();
  FormDriver(form).Press("SpeedButton1");
  QProcess text;
  // Needs the pdftotext program on the machine; the final "-" sends the text to standard output.
  // If it cannot be started or takes longer than a minute, waitForFinished returns false and the
  // test stops there.
  text.start("pdftotext", {"-layout", dir.path() + "/TQuickReport96.pdf", "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* expected :
       {"Tárolt Partner Adat", "Alfa Kft.", "1. oldal", "Megbízható partner.", "Ormidal"})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
  EXPECT_FALSE(pdf.contains("Béta Bt."));
}

// ---- links and the supplier jump ---------------------------------------------------------

TEST_F(OverviewTest, PartnerLinksOpenOnlyMailAndWebAddresses) {
  SeedPartners();
  QStringList opened;
  // Stands in for the real opener, so no mail program or browser is started. It records the
  // address and reports success. TearDown removes it, which matters because it refers to a local
  // list.
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString(QUrl::FullyEncoded));
    return true;
  });
  TForm95& form = Open<TForm95>();
  const struct {
    const char* Partner;
    const char* Edit;
    QString Opened;
    QString Message;
  } cases[] = {
      {"Alfa Kft.", "DBEdit12", "", "Nincs megadva az e-mail cím !"},
      {"Béta Bt.", "DBEdit12", "mailto:info@pelda.hu", ""},
      {"Alfa Kft.", "DBEdit13", "", "Nincs megadva az Internet cím !"},
      {"Béta Bt.", "DBEdit13", "http://www.pelda.hu", ""},
      {"O'Brien Ltd.", "DBEdit13", "", "Hibás az Internet cím !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Partner) + " " + c.Edit);
    opened.clear();
    ASSERT_TRUE(DataModule->tbl_Partner->Locate("NEV", Variant(c.Partner), 0));
    // The expected message is announced before the click, because the message box is modal and the
    // click would not return until it is answered.
    if (!c.Message.isEmpty()) GuiTest::ExpectMessage(Attention, c.Message, mrOk);
    QTest::mouseClick(form.findChild<QWidget*>(c.Edit), Qt::LeftButton);
    // An empty Opened stands for an empty list, meaning that the opener was not called. Without
    // the distinction the test would wait for one empty address.
    EXPECT_EQ(opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
  }
}

TEST_F(OverviewTest, SupplierClickShowsThePartnerOrSaysThereIsNone) {
  SeedPartners();
  // The first invoice names a stored partner, the second one that is missing, so one move of the
  // navigator leads from the successful jump to the failing one.
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"I1", "Béta Bt."}, {"I2", "Nincs Ilyen Kft."}});
  // The partner view is registered beforehand, so that the click has a form to show; it is not
  // opened here.
  Forms::Register<TForm95>();
  TForm146& form = Open<TForm146>();
  // Clears the index, so that the check at the end proves the lookup itself switched Partner to
  // NEV, even when no partner was found.
  DataModule->tbl_Partner->SetIndexName("");
  QString shown;
  // Reads the name from the modal partner view while it is open and closes it, which lets the
  // click below return.
  GuiTest::OnModal<TForm95>([&](TForm95& partner) {
    shown = FormDriver(partner).Text("DBEdit1");
    partner.Close();
  });
  QTest::mouseClick(form.findChild<QWidget*>("DBEdit1"), Qt::LeftButton);
  EXPECT_EQ(shown, "Béta Bt.");

  form.Navigator().Click(nbNext);
  GuiTest::ExpectMessage(PartnerSearch, "Nincs ilyen partner az adatbázisban !!!", mrOk);
  QTest::mouseClick(form.findChild<QWidget*>("DBEdit1"), Qt::LeftButton);
  EXPECT_EQ(DataModule->tbl_Partner->IndexName(), "NEV");
}

} // namespace
