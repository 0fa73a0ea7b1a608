// The overdue lists as the start-up shows them: the register's shared table under the
// overdue filter, the column switches, the claim's record view held on the chosen claim,
// the refresh after another user settled a claim, and the printed list.
#include "AppFixture.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "ListReports.h"
#include "OverdueListForm.h"
#include "ProgramData.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "StatisticsForms.h"
#include "Unit105.h"
#include "Unit110.h"

#include <QAction>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolButton>

namespace {

// The literals hold accented Hungarian letters as UTF-8 bytes, so they are decoded explicitly
// before being compared with widget texts.
QString Q(const char* text) {
  return QString::fromUtf8(text);
}

// One row describes one overdue list, so the tests can run the same steps on claims and on debts.
// Partner serves twice: as a column of the seeded register and as the field name expected in the
// grid. Report is both the id registered for printing and the name the preview hook must deliver.
struct TMember {
  const char* FormId;
  const char* Register;
  const char* Partner;
  const char* Caption;
  const char* CountCaption;
  const char* PartnerTitle;
  const char* RecordView;
  const char* Report;
  const char* ReportTitle;
};

// RefreshCountsWhatTheFilterSelectsAfterAnotherUserSettledAClaim takes the row at index 0, so the
// order matters there; the other tests loop over the rows.
const TMember Members[] = {
    {"TForm329", "Vev_sz_k", "VEVO",
     "Lejárt vevőkkel szembeni követelések:", "Tárolt - lejárt - követelések száma", "Vevő",
     "TForm105", "TQuickReport330", "Lejárt Vevőkkel Szembeni Követelés Adatok"},
    {"TForm331", "Szall_sz_t", "SZALL",
     "Lejárt szállítókkal szembeni tartozások:", "Tárolt - lejárt - tartozások száma", "Szállító",
     "TForm110", "TQuickReport332", "Lejárt Szállítókkal Szembeni Tartozás Adatok"},
};

// The start-up's filter on 2015.08.09.
const char* const Overdue = "\"FIZHI\"<='2015.08.09' and SUMKIEGY='false' and ERT='true'";

// Each test seeds a register through SeedOverdue, which leaves the shared table filtered, then
// fetches the list window through Form and shows it with a FormDriver. What is printed arrives in
// Previewed and Texts by way of the preview hook set in SetUp.
class OverdueListTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Set before the forms are registered, because they reach the tables through this global data
    // module.
    SetDataModule2(DataModule.get());
    for (const TStatisticsForm& form : OverdueListForms())
      form.Register();
    Forms::Register<TForm105>();
    Forms::Register<TForm110>();
    for (const TMember& member : Members)
      RegisterListReport(member.Report);
    // The hook receives the finished document, so the printed texts can be checked without a
    // preview window. Texts is emptied for each report and holds the latest one only, while
    // Previewed keeps growing until a test clears it.
    SetQRPreviewHook([this](const TQuickReport& report, const TQRDocument& document) {
      Previewed.push_back(report.Name());
      Texts.clear();
      for (int page = 0; page < document.PageCount; ++page)
        for (const QString& text : document.PageTexts(page))
          Texts << text;
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture does. The forms are then
    // cleared while the data module they use still exists.
    SetQRPreviewHook({});
    Reports::Clear();
    Forms::Clear();
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // Two overdue claims (C-1, C-2) between a settled one and one due later, under the
  // start-up's filter.
  TQvlTable& SeedOverdue(const TMember& member) {
    // C-2 falls due on 2015.08.09, the very day in the filter, and counts as overdue because the
    // comparison is <=. C-3, one day later, stays out, and C-0 is old enough but settled.
    Seed(member.Register, {"SZLASZ", member.Partner, "FIZHI", "FIZMOD", "SUMBR", "SUMKIEGY", "ERT"},
         {{"C-0", "Kovács Kft.", "2015.07.01", "Átutalás", 10.0, true, true},
          {"C-1", "Kovács Kft.", "2015.08.01", "Készpénz", 12500.0, false, true},
          {"C-2", "Szabó Bt.", "2015.08.09", "Átutalás", 3000.0, false, true},
          {"C-3", "Szabó Bt.", "2015.08.10", "Átutalás", 99.0, false, true}});
    TQvlTable& table = *DataModule->TableByShortName(member.Register);
    table.SetFilter(Overdue);
    table.SetFiltered(true);
    return table;
  }

  // The cast is to a reference, so a form of another type under this id throws instead of yielding
  // null.
  static TOverdueListForm& Form(const TMember& member) {
    return dynamic_cast<TOverdueListForm&>(Forms::ById(member.FormId));
  }

  std::vector<std::string> Previewed;
  QStringList Texts;
};

} // namespace

TEST_F(OverdueListTest, TheListShowsTheOverdueClaimsAndItsSwitchesHideAndShowTheirColumns) {
  for (const TMember& member : Members) {
    SCOPED_TRACE(member.FormId);
    TQvlTable& table = SeedOverdue(member);
    // Leaves the cursor on C-2, so finding C-1 current after the showing proves that the window
    // itself went to the first row.
    table.Last();
    TOverdueListForm& form = Form(member);
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(driver.Label("Label2"), Q(member.CountCaption));
    EXPECT_EQ(driver.Label("Label3"), "2");
    EXPECT_EQ(table.FieldByName("SZLASZ")->AsString(), "C-1"); // the first one listed

    TDBGrid& grid = form.DBGrid1();
    QStringList columns, items;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
      columns << QString::fromStdString(grid.Column(i).FieldName) + ":" + grid.Column(i).Title;
      QAction& item = form.ColumnItem(i);
      EXPECT_TRUE(item.isChecked());
      items << item.objectName() + ":" + item.text();
    }
    // The partner column is the one whose field and title differ between the two lists; the rest
    // of the expected text is shared.
    const QString partner = QString::fromUtf8(member.Partner) + ":" + Q(member.PartnerTitle);
    EXPECT_EQ(columns.join("|"),
              Q("SZLASZ:Számla szám|SZLAKELET:Számla kelte|FIZHI:Fiz.-i határidő|FIZMOD:Fizetési "
                "mód|SUMBR:Bruttó össz.|SUMAFA:ÁFA összesen|") +
                  partner + Q("|SUMKIEGY:Kiegyenlítve|MEGFIZ:Még fizetendő|KIEGY:Fizetve"));
    EXPECT_EQ(items.join("|"),
              Q("Szmlaszm1:Számla szám|Szmlakelte1:Számla kelte|Fizetsihatrid1:Fizetési "
                "határidő|Fizetsimd1:Fizetési mód|Bruttvgsszeg1:Bruttó végösszeg|FAvgsszeg1:ÁFA "
                "végösszeg|Vev1:") +
                  Q(member.PartnerTitle) +
                  Q("|Kiegyenltve1:Kiegyenlítve|Mgfizetend1:Még fizetendő|Fizetve1:Fizetve"));
    // The gross total reads as an amount: thousands grouped by a blank.
    EXPECT_EQ(grid.Model().data(grid.Model().index(0, 4), Qt::DisplayRole).toString(), "12 500");
    // The column's delegate is asked directly with the raw digits; the separator it must put in is
    // the no-break space U+00A0.
    EXPECT_EQ(static_cast<QStyledItemDelegate*>(grid.itemDelegateForColumn(4))
                  ->displayText("12500", QLocale()),
              QString("12") + QChar(0x00A0) + "500");

    // "Fizetési mód" hides column 3 only; again, and it is back in its place. The choice
    // lasts over a closing and a new showing.
    QAction& method = *form.PopupMenu1().findChild<QAction*>("Fizetsimd1");
    method.trigger();
    for (int i = 0; i < grid.ColumnCount(); ++i)
      EXPECT_EQ(grid.ColumnVisible(i), i != 3) << i;
    // The same form object is closed and shown again, so column 3 must still be hidden afterwards.
    form.Close();
    driver.Show();
    EXPECT_FALSE(grid.ColumnVisible(3));
    method.trigger();
    for (int i = 0; i < grid.ColumnCount(); ++i)
      EXPECT_TRUE(grid.ColumnVisible(i)) << i;
    // Hiding must not remove the column: had it been dropped and appended again, FIZMOD would no
    // longer be at index 3.
    EXPECT_EQ(grid.Column(3).FieldName, "FIZMOD");
    form.Close();
  }
}

TEST_F(OverdueListTest, ADoubleClickOpensTheChosenClaimInItsRecordViewHeldOnIt) {
  for (const TMember& member : Members) {
    SCOPED_TRACE(member.FormId);
    SeedOverdue(member);
    TOverdueListForm& form = Form(member);
    FormDriver driver(form);
    driver.Show();
    auto& view = dynamic_cast<TRecordViewForm&>(Forms::ById(member.RecordView));
    QWidget& filterButton = FormDriver(view).Find("SpeedButton5");
    // Counted outside the handler, since the checks inside it would pass unnoticed if no record
    // view ever opened.
    int shown = 0;
    // Installed before the double-click, because the modal view runs within that click. The
    // handler must close the view, or the click would not return.
    GuiTest::OnModal<TRecordViewForm>([&](TRecordViewForm& shownView) {
      ++shown;
      EXPECT_EQ(&shownView, &view);
      EXPECT_EQ(shownView.Head().FieldByName("SZLASZ")->AsString(), "C-2");
      EXPECT_FALSE(shownView.Navigator().isEnabled());
      EXPECT_FALSE(filterButton.isEnabled());
      shownView.Close();
    });
    TDBGrid& grid = form.DBGrid1();
    // Row 1 is the second listed claim, C-2, while the showing leaves C-1 current, so the view
    // must follow the clicked row. The event goes to the viewport, where Qt item views take their
    // mouse input.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.CellCenter(1, 0));
    EXPECT_EQ(shown, 1);
    // Enabled again, also for the record view's later uses from the menu.
    EXPECT_TRUE(view.Navigator().isEnabled());
    EXPECT_TRUE(filterButton.isEnabled());
    form.Close();
  }
}

TEST_F(OverdueListTest, RefreshCountsWhatTheFilterSelectsAfterAnotherUserSettledAClaim) {
  const TMember& member = Members[0];
  TQvlTable& table = SeedOverdue(member);
  TOverdueListForm& form = Form(member);
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label3"), "2");
  {
    // Another user's connection settles C-1.
    TQvlDatabase database;
    // A database name of its own on the same directory makes this a separate connection, so the
    // window's table learns of the change only by refreshing.
    database.SetDatabaseName("Other");
    database.SetLocation(DataDir);
    database.LockingTimeout = 10;
    database.SetConnected(true);
    TQvlTable other;
    other.SetDatabaseName("Other");
    other.SetTableName(member.Register);
    other.Open();
    // An assertion that stops the test, as editing after a failed search would settle some other
    // claim.
    ASSERT_TRUE(other.Locate("SZLASZ", Variant(std::string("C-1")), {}));
    other.Edit();
    other.FieldByName("SUMKIEGY")->SetAsBoolean(true);
    other.Post();
    other.Close();
    database.SetConnected(false);
  }
  SettleLocks(table);
  // With C-1 settled the filter drops it: the count goes from 2 to 1 and C-2 becomes the current
  // row.
  driver.Find<TDBNavigator>("DBNavigator1").Button(nbRefresh)->click();
  EXPECT_EQ(driver.Label("Label3"), "1");
  EXPECT_EQ(table.FieldByName("SZLASZ")->AsString(), "C-2");
  form.Close();
}

TEST_F(OverdueListTest, PrintingListsEveryOverdueClaimWhateverRowIsCurrent) {
  for (const TMember& member : Members) {
    SCOPED_TRACE(member.FormId);
    TQvlTable& table = SeedOverdue(member);
    TOverdueListForm& form = Form(member);
    FormDriver driver(form);
    driver.Show();
    // With the last row current, a report that started from the cursor would miss C-1.
    table.Last();
    driver.Press("SpeedButton4");
    ASSERT_EQ(Previewed.size(), 1u);
    EXPECT_EQ(Previewed[0], member.Report);
    EXPECT_TRUE(Texts.contains(Q(member.ReportTitle)));
    // The list is searched for a whole text, so the claim number must be printed as an item of its
    // own.
    EXPECT_TRUE(Texts.contains("C-1"));
    EXPECT_TRUE(Texts.contains("C-2"));
    EXPECT_FALSE(Texts.contains("C-0"));
    EXPECT_FALSE(Texts.contains("C-3"));
    // Printing walks through the rows, yet the user's current row must be the same afterwards.
    EXPECT_EQ(table.FieldByName("SZLASZ")->AsString(), "C-2");
    // Without this the second list would find two entries and fail the size check above.
    Previewed.clear();
    form.Close();
  }
}
