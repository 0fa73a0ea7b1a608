// The stock movement charts over a product's seeded movements: what each member draws and
// lists, the period's bounds, a product name with an apostrophe, the wrong choices, and the
// movement table's view given back on closing.
#include "AppDates.h"
#include "AppFormFixture.h"
#include "ChartView.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "StatTestKit.h"
#include "StockMovementChartForm.h"

#include <QDateEdit>

namespace {

// Drives the stock movement chart windows through their own controls and checks what they leave in
// the chart, the grid and the movement table. SetUp pins the clock, registers the windows and
// seeds the rows. Draw picks a product and a period and presses the button, and the tests read the
// outcome back through SeriesPoints, ColumnTitles and the table's filter. The windows work on one
// shared movement table and replace its filter while open, so a window is closed before the next
// one is driven.
class StockChartTest : public AppFormFixture {
protected:
  // The fixed date decides the period a window opens with: at 2015.06.15 the date boxes read
  // 2015.01.01 to 2015.06.15.
  void SetUp() override {
    AppFormFixture::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 6, 15), QTime(10, 0)); });
    for (const TStatisticsForm& form : StockMovementChartForms())
      form.Register();
    Seed("Termek", {"MEGNEV"}, {{"Anya"}, {"Csavar"}, {"Kovács' csavar"}});
    // Csavar: in 5, out 3, in 2 and out 1 in one movement, a count that moved nothing.
    Seed("Rakt_mozg", {"TTSZ", "MEGNEV", "DAT", "BEVET", "KIVET", "KESZLE", "KESZL"},
         {{1, "Csavar", "2015.03.01", 5.0, 0.0, 0.0, 5.0},
          {1, "Anya", "2015.03.02", 7.0, 0.0, 0.0, 7.0},
          {2, "Csavar", "2015.03.02", 0.0, 3.0, 5.0, 2.0},
          {3, "Csavar", "2015.03.03", 2.0, 1.0, 2.0, 3.0},
          {4, "Csavar", "2015.03.04", 0.0, 0.0, 3.0, 3.0},
          {1, "Kovács' csavar", "2015.03.05", 4.0, 0.0, 0.0, 4.0},
          {5, "Csavar", "2015.04.01", 6.0, 0.0, 3.0, 9.0}});
  }
  // The clock is set through a static call and outlives the fixture object, so it is emptied here;
  // left alone, the 2015 time would carry over into later tests of the same process.
  void TearDown() override {
    AppClock::SetNow({});
    AppFormFixture::TearDown();
  }

  // The cast is to a reference, so an id of another window class throws std::bad_cast.
  static TStockMovementChartForm& Form(const char* id) {
    return dynamic_cast<TStockMovementChartForm&>(Forms::ById(id));
  }

  // Chooses the product from the list, sets the period and presses "Beállít".
  static void Draw(FormDriver& driver, const QString& product, QDate start, QDate end) {
    // The product is picked by its position in the list. indexOf gives -1 for a name that is not
    // listed, so the text must match the seeded one exactly, accents included.
    auto& lookup = driver.Find<TDBLookupComboBox>("DBLookupComboBox2");
    lookup.SelectItem(int(lookup.Items().indexOf(product)));
    driver.Find<QDateEdit>("DateTimePicker1").setDate(start);
    driver.Find<QDateEdit>("DateTimePicker2").setDate(end);
    driver.Press("BitBtn2");
  }

  // A series' points as "label=value".
  static QStringList SeriesPoints(TStockMovementChartForm& form, int series) {
    // Values are rounded to whole numbers, so a wrong fraction would not show. The points keep
    // their order in the series, which makes a comparison check the drawing order too.
    QStringList points;
    for (const TChartPoint& point : form.Chart1().Model().Series(series).Points())
      points << point.Label + "=" + QString::number(point.Value, 'f', 0);
    return points;
  }

  static QStringList ColumnTitles(TDBGrid& grid) {
    QStringList titles;
    for (int i = 0; i < grid.ColumnCount(); ++i)
      titles << grid.Column(i).Title;
    return titles;
  }
};

} // namespace

TEST_F(StockChartTest, EachMemberDrawsAndListsItsMovementsOfTheProduct) {
  // Csavar's March rows give the lists. TForm293 draws BEVET (5, 2), TForm294 KIVET (3, 1) and
  // TForm296 the stock in KESZL (5, 2, 3, 3), the row that moved nothing included. TForm295 puts
  // the 2015.03.03 row, in 2 and out 1, into its first series alone, so the second holds just the
  // 3. Filters are compared as text, blanks included.
  struct {
    const char* Form;
    const char* Caption;
    const char* Title;
    const char* Filter;
    const char* Message;
    QStringList Columns;
    QStringList Series1, Series2;
  } members[] = {
      {"TForm293",
       "Raktári bevételezési grafikon:",
       "Bevételezési Grafikon",
       "MEGNEV = 'Csavar' and \"DAT\" >= '2015.03.01' and \"DAT\" <= '2015.03.31' and BEVET > 0",
       "Nem találhatók bevételezési mozgásai a terméknek !!!",
       {"Megnevezés", "Tétel szám", "Dátum", "Bevételezett menny.", "Készl. műv. előtt",
        "Készl. műv. után"},
       {"15.03.01=5", "15.03.03=2"},
       {}},
      {"TForm294",
       "Raktári kivételezési grafikon:",
       "Kivételezési Grafikon",
       "MEGNEV = 'Csavar' and \"DAT\" >= '2015.03.01' and \"DAT\" <= '2015.03.31' and KIVET > 0",
       "Nem találhatók kivételezési mozgásai a terméknek !!!",
       {"Megnevezés", "Tétel szám", "Dátum", "Kivételezett menny.", "Készl. műv. előtt",
        "Készl. műv. után"},
       {"15.03.02=3", "15.03.03=1"},
       {}},
      {"TForm295",
       "Raktári be és kivételezési grafikon:",
       "Be és kivételezési Grafikon",
       "MEGNEV='Csavar' and \"DAT\">='2015.03.01' and \"DAT\"<='2015.03.31' and (BEVET > 0 or "
       "KIVET > 0)",
       "Nem találhatók be / kivételezési mozgásai a terméknek !!!",
       {"Megnevezés", "Tétel szám", "Dátum", "Kivét", "Bevét", "Készl. m. előtt", "Készl. m. után"},
       {"15.03.01=5", "15.03.03=2"},
       {"15.03.02=3"}},
      {"TForm296",
       "Raktári készlet grafikon:",
       "Készlet Grafikon",
       "MEGNEV = 'Csavar' and \"DAT\" >= '2015.03.01' and \"DAT\" <= '2015.03.31'",
       "Nem találhatók raktári mozgásai a terméknek !!!",
       {"Megnevezés", "Tétel szám", "Dátum", "Kivételezett menny.", "Bevételezett menny.",
        "Készl. műv. után"},
       {"15.03.01=5", "15.03.02=2", "15.03.03=3", "15.03.04=3"},
       {}},
  };
  TQvlTable& movements = *DataModule->tbl_Rakt_mozg;
  for (const auto& member : members) {
    SCOPED_TRACE(member.Form);
    TStockMovementChartForm& form = Form(member.Form);
    // The string_view makes this a comparison of characters; two const char* would be compared by
    // address.
    const bool both = std::string_view(member.Form) == "TForm295";
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(Title(form.Chart1()), Q(member.Title));
    EXPECT_EQ(driver.Label("Label5"), both ? Q("Termek") : Q("Termék"));
    EXPECT_EQ(driver.Find<TDBLookupComboBox>("DBLookupComboBox2").Text(), "");
    EXPECT_EQ(driver.Find<QDateEdit>("DateTimePicker1").date(), QDate(2015, 1, 1));
    EXPECT_EQ(driver.Find<QDateEdit>("DateTimePicker2").date(), QDate(2015, 6, 15));
    // The grid gets its source with the first drawing, so no movements are listed before a product
    // is chosen.
    EXPECT_EQ(form.DBGrid1().DataSource(), nullptr);
    EXPECT_EQ(ColumnTitles(form.DBGrid1()), member.Columns);

    Draw(driver, "Csavar", QDate(2015, 3, 1), QDate(2015, 3, 31));
    EXPECT_EQ(Title(form.Chart1()), Q(member.Title) + " - Csavar");
    EXPECT_EQ(movements.Filter(), member.Filter);
    EXPECT_TRUE(movements.Filtered());
    EXPECT_EQ(form.DBGrid1().DataSource(), DataModule->dsr_Rakt_mozg);
    EXPECT_EQ(SeriesPoints(form, 0), member.Series1);
    // Read again through this reference after the second drawing, so the chart must keep the same
    // model object.
    const TChartModel& model = form.Chart1().Model();
    // Fatal on a wrong count, because Series(1) is read below for TForm295.
    ASSERT_EQ(model.SeriesCount(), both ? 2 : 1);
    EXPECT_EQ(model.LegendVisible(), both);
    EXPECT_EQ(model.Series(0).Color(), clRed);
    for (const TChartPoint& point : model.Series(0).Points())
      EXPECT_EQ(point.Color, clRed);
    if (both) {
      EXPECT_EQ(SeriesPoints(form, 1), member.Series2);
      EXPECT_EQ(model.Series(1).Points().front().Color, clBlue);
      EXPECT_EQ(model.Series(0).PointerStyle(), TPointerStyle::Square);
      EXPECT_EQ(model.Series(1).PointerStyle(), TPointerStyle::Circle);
      EXPECT_EQ(model.LegendEntries(),
                (std::vector<TLegendEntry>{{Q("Bevét"), clRed}, {Q("Kivét"), clBlue}}));
    } else {
      EXPECT_EQ(model.Series(0).PointerStyle(), TPointerStyle::Circle);
    }

    // A start after the end: the member's message, the grid on the empty view, no point.
    GuiTest::ExpectMessage("Figyelem", Q(member.Message), mrOk);
    // No date is both from 2015.03.05 on and up to 2015.03.04, so the filter leaves no record.
    Draw(driver, "Csavar", QDate(2015, 3, 5), QDate(2015, 3, 4));
    EXPECT_EQ(movements.RecordCount(), 0);
    EXPECT_EQ(form.DBGrid1().DataSource(), DataModule->dsr_Rakt_mozg);
    for (int i = 0; i < model.SeriesCount(); ++i)
      EXPECT_TRUE(model.Series(i).Points().empty()) << i;
    // Closing hands the movement table back before the next member sets its own filter on it.
    driver.Press("BitBtn1");
  }
}

TEST_F(StockChartTest, ThePeriodsBoundsAndAQuotedProductName) {
  TStockMovementChartForm& stock = Form("TForm296");
  FormDriver driver(stock);
  driver.Show();
  // Start and end on one day select that day's movements only.
  Draw(driver, "Csavar", QDate(2015, 3, 2), QDate(2015, 3, 2));
  EXPECT_EQ(SeriesPoints(stock, 0), QStringList{"15.03.02=2"});
  Draw(driver, "Csavar", QDate(2015, 3, 4), QDate(2015, 4, 1));
  // Both bounds are days with a movement and both belong to the period: the stock is 3 on the
  // first and 3 + 6 = 9 on the last.
  EXPECT_EQ(SeriesPoints(stock, 0), (QStringList{"15.03.04=3", "15.04.01=9"}));

  // An apostrophe in the name is doubled in the filter and the movements are found.
  Draw(driver, Q("Kovács' csavar"), QDate(2015, 1, 1), QDate(2015, 6, 15));
  // Undoubled, the apostrophe would end the quoted text after Kovács and leave the rest outside
  // it.
  EXPECT_EQ(DataModule->tbl_Rakt_mozg->Filter(),
            "MEGNEV = 'Kovács'' csavar' and \"DAT\" >= '2015.01.01' and \"DAT\" <= '2015.06.15'");
  EXPECT_EQ(SeriesPoints(stock, 0), QStringList{"15.03.05=4"});
  EXPECT_EQ(Title(stock.Chart1()), Q("Készlet Grafikon - Kovács' csavar"));
  driver.Press("BitBtn1");
}

TEST_F(StockChartTest, AMissingOrVanishedProductIsNamedAndTheMovementFilterStays) {
  TStockMovementChartForm& form = Form("TForm295");
  FormDriver driver(form);
  driver.Show();
  // The message comes up during the press, so it has to be announced first. With no product chosen
  // the title stays without a name.
  GuiTest::ExpectMessage("Figyelem:", "A termék kiválasztása kötelező !!!", mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(Title(form.Chart1()), Q("Be és kivételezési Grafikon"));

  Draw(driver, "Csavar", QDate(2015, 3, 1), QDate(2015, 3, 31));
  // A copy, so that it still holds Csavar's filter whatever the table's filter becomes.
  const std::string drawn = DataModule->tbl_Rakt_mozg->Filter();
  // The product chosen, then deleted by another window before "Beállít".
  auto& lookup = driver.Find<TDBLookupComboBox>("DBLookupComboBox2");
  lookup.SelectItem(int(lookup.Items().indexOf("Anya")));
  TQvlTable& products = *DataModule->tbl_Termek;
  // Fatal, because Delete works on the current record and a failed search would remove some other
  // product.
  ASSERT_TRUE(products.Locate("MEGNEV", Variant(std::string("Anya")), 0));
  GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrYes);
  products.Delete();
  GuiTest::ExpectMessage("Figyelem", "Nem találhatók a termék adatai !!!", mrOk);
  driver.Press("BitBtn2");
  // The title names Anya although her record is gone, and the points left from Csavar (5 and 2,
  // and 3) are cleared, while the table keeps Csavar's filter.
  EXPECT_EQ(Title(form.Chart1()), Q("Be és kivételezési Grafikon - Anya"));
  EXPECT_TRUE(form.Chart1().Model().Series(0).Points().empty());
  EXPECT_TRUE(form.Chart1().Model().Series(1).Points().empty());
  EXPECT_EQ(DataModule->tbl_Rakt_mozg->Filter(), drawn);
  driver.Press("BitBtn1");
}

TEST_F(StockChartTest, ClosingGivesTheMovementTableItsViewBack) {
  // A later movement of an earlier day: date order is not serial order.
  Seed("Rakt_mozg", {"TTSZ", "MEGNEV", "DAT", "BEVET", "KIVET", "KESZLE", "KESZL"},
       {{6, "Csavar", "2015.02.15", 8.0, 0.0, 9.0, 17.0}});
  TQvlTable& movements = *DataModule->tbl_Rakt_mozg;
  // The view to be given back is the index, the filter text and the filtered switch. BEVET > 4
  // would hide the 2015.03.03 row with its intake of 2, yet the chart must show it, so the
  // window's filter replaces this one and is not added to it.
  movements.SetIndexName("DAT");
  movements.SetFilter("BEVET > 4");
  movements.SetFiltered(true);
  // The second window starts from the view the first one gave back. One is left by its button and
  // the other by the close box, and both ways must restore the table.
  for (const char* id : {"TForm293", "TForm295"}) {
    SCOPED_TRACE(id);
    TStockMovementChartForm& form = Form(id);
    FormDriver driver(form);
    driver.Show();
    Draw(driver, "Csavar", QDate(2015, 1, 1), QDate(2015, 6, 15));
    // Walked in the order the table had: by date.
    EXPECT_EQ(SeriesPoints(form, 0),
              (QStringList{"15.02.15=8", "15.03.01=5", "15.03.03=2", "15.04.01=6"}));
    if (std::string_view(id) == "TForm295")
      form.close(); // the window's close box
    else
      driver.Press("BitBtn1");
    EXPECT_EQ(movements.Filter(), "BEVET > 4");
    EXPECT_TRUE(movements.Filtered());
    EXPECT_EQ(movements.IndexName(), "DAT");
    // The rows of any product with an intake above 4: 8, 5, Anya's 7 and 6. The 4 of 2015.03.05
    // stays out.
    EXPECT_EQ(ColumnOf(movements, "DAT"),
              (std::vector<std::string>{"2015.02.15", "2015.03.01", "2015.03.02", "2015.04.01"}));
  }
}
