// The share pies and the range bar charts, opened by the real result windows on rows of
// one run in Stat_tmp.
#include "AppFixture.h"
#include "ChartView.h"
#include "DataSource.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "RangeBarChartForm.h"
#include "RangeResultForm.h"
#include "ShareChartForm.h"
#include "StatRun.h"
#include "StatTestKit.h"
#include "StatisticsForms.h"
#include "Unit220.h"
#include "Unit224.h"
#include "Unit266.h"
#include "Unit271.h"

#include <QLabel>
#include <QPushButton>

#include <map>

namespace {

// The enabled buttons among Button1 ... Button4 of a window, as "1 3 4".
QString Enabled(QWidget& form) {
  QStringList numbers;
  for (int n = 1; n <= 4; ++n) {
    // A window may lack one of the four buttons. TForm220 has no Button2, so findChild yields null
    // there and the number is left out, just as for a disabled button.
    auto* button = form.findChild<QPushButton*>(QString("Button%1").arg(n));
    // isVisibleTo asks about visibility relative to the window itself, so the answer still holds
    // after the chart has closed. isVisible would then be false for its buttons, and the check on
    // the closed claims pie would read nothing.
    if (button && button->isVisibleTo(&form) && button->isEnabled()) numbers << QString::number(n);
  }
  return numbers.join(' ');
}

// One row of a run in the terms of the tests. AddRun writes Label to SZOV, Count to TAR, Net to
// BAR, Vat to AR and Gross to ERT.
struct TRunRow {
  const char* Label;
  int Count, Net, Vat, Gross;
};

// The tests follow one pattern: add a run, show a result window, set an OnModal callback, then
// open the chart from that window. The callback has to be set before the opening call, because it
// runs while that call is still in progress.
class ChartFormsTest : public AppFixture {
protected:
  // The base set-up comes first because DataModule is used right after it. Registering both lists
  // lets Forms find the result windows as well as the charts they open.
  void SetUp() override {
    AppFixture::SetUp();
    // Only the raw pointer is passed on; the fixture keeps the owning one, so the pointer must be
    // withdrawn again in TearDown.
    SetDataModule2(DataModule.get());
    for (const TStatisticsForm& form : RangeStatisticsForms())
      form.Register();
    for (const TStatisticsForm& form : StatisticsChartForms())
      form.Register();
  }
  // Works in the reverse order of SetUp: the global pointer is cleared while the module still
  // exists, and only then does the base take down its part.
  void TearDown() override {
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // The rows of one run, Stat_tmp filtered to it as a run leaves it.
  void AddRun(const std::vector<TRunRow>& rows) {
    TQvlTable& statTmp = *DataModule->tbl_Stat_tmp;
    // The filter number and the SZUR value written below must agree, or the posted rows would drop
    // out of the view. The filter stays on after the method ends, since the result windows and the
    // redraws of the charts read the run through it.
    statTmp.SetFilter(RunFilter(41));
    statTmp.SetFiltered(true);
    for (const TRunRow& row : rows) {
      statTmp.Insert();
      statTmp.FieldByName("SZOV")->SetAsString(row.Label);
      statTmp.FieldByName("TAR")->SetAsInteger(row.Count);
      statTmp.FieldByName("BAR")->SetAsInteger(row.Net);
      statTmp.FieldByName("AR")->SetAsInteger(row.Vat);
      statTmp.FieldByName("ERT")->SetAsInteger(row.Gross);
      statTmp.FieldByName("SZUR")->SetAsInteger(41);
      statTmp.Post();
    }
  }

  // Opens the result window of the given id over the rows added before and leaves it open. A test
  // that goes on to another window hides this one itself.
  TRangeResultForm& ShowResult(std::string_view formId) {
    // The cast to a reference throws std::bad_cast when the id belongs to another kind of window,
    // so a wrong id ends the test here instead of further on.
    auto& result = dynamic_cast<TRangeResultForm&>(Forms::ById(formId));
    FormDriver(result).Show();
    return result;
  }

  // Three ranges: 1 + 3 + 4 = 8 records.
  void AddThreeRanges() {
    // The wholes are 8 records, 8000 net, 1080 VAT and 9080 gross. For the first row this gives 1
    // of 8 = 12.5, shown as 12, 270 of 1080 = 25, and 1270 of 9080 = 13.99, shown as 14. The VAT
    // of 0 in the second row checks that an empty bar keeps its place.
    AddRun({{"2015.01.01 - 2015.06.30", 1, 1000, 270, 1270},
            {"2015.07.01 - 2015.12.31", 3, 3000, 0, 3000},
            {"2016.01.01 - 2016.12.31", 4, 4000, 810, 4810}});
  }
};

} // namespace

// ---- share pies ---------------------------------------------------------------------------

TEST_F(ChartFormsTest, AMeasuresShareDrawsItsTwoSlices) {
  // Fills the pie directly with a hand-over built here, without a result window, so that part and
  // whole can take values that would be awkward to seed as rows.
  auto& pie = Forms::Get<TForm266>();
  // The VAT is an amount: its whole and part read grouped by thousands.
  const struct {
    // Both are 64 bits wide because the last case has a whole of 6 000 000 000, which does not fit
    // in 32 bits.
    int64_t Part, Whole;
    // The rounded percentage as text. Exact halves go to the even neighbour: 12.5 becomes 12,
    // while 37.5 becomes 38.
    const char* Share;
    // The second slice is 100 less the rounded share, not a rounding of its own. For 1 of 8 that
    // is 100 - 12 = 88, so the two slices add up to 100.
    QStringList Slices;
    const char *WholeText, *PartText;
  } cases[] = {
      {1, 8, "12", {"Dátum kat.=12", "Egyéb=88"}, "8", "1"},
      {3, 8, "38", {"Dátum kat.=38", "Egyéb=62"}, "8", "3"},
      {1, 3, "33", {"Dátum kat.=33", "Egyéb=67"}, "3", "1"},
      {8, 8, "100", {"Dátum kat.=100", "Egyéb=0"}, "8", "8"},
      {0, 5, "0", {"Dátum kat.=0", "Egyéb=100"}, "5", "0"},
      {30000000, 90000000, "33", {"Dátum kat.=33", "Egyéb=67"}, "90 000 000", "30 000 000"},
      {0, 0, "0", {"Dátum kat.=0", "Egyéb=100"}, "0", "0"}, // a whole of 0: no share
      {2000000000,
       2100000000,
       "95",
       {"Dátum kat.=95", "Egyéb=5"},
       "2 100 000 000",
       "2 000 000 000"},
      // A year's VAT of a firm with billions of turnover: beyond 32 bits.
      {1500000000,
       6000000000,
       "25",
       {"Dátum kat.=25", "Egyéb=75"},
       "6 000 000 000",
       "1 500 000 000"},
  };
  // The same pie object is filled again for every case, so a value left over from the case before
  // would show up as a mismatch. Even where part and whole fit in 32 bits, 2000000000 times 100
  // does not, which is what the 95 percent case exercises.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Part) + " of " + std::to_string(c.Whole));
    TSharePie handOver;
    handOver.Opener = "TForm270";
    handOver.CategoryWord = "Dátum kat.";
    // The four places are count, net, VAT and gross, in the order of the measure constants. The
    // case goes into the VAT place, while the count stays at 1 of 8, so a pie that kept showing
    // the count would give 12 instead of the expected share.
    handOver.Totals = {8, 0, c.Whole, 0};
    handOver.Row = {1, 0, c.Part, 0};
    handOver.InvoiceWording = true;
    handOver.Titles[smVat] = "/Áfa összesen/";
    // The flag is false for the count, the measure a pie opens with, and true for VAT, whose
    // button the test presses next.
    handOver.Buttons[smCount] = TMeasureButton{false, {}, {}};
    handOver.Buttons[smVat] = TMeasureButton{true, {}, {}};
    pie.Fill(handOver);
    FormDriver driver(pie);
    driver.Press("Button3");
    // The title was handed over between slashes, but the label is expected to hold the bare words.
    EXPECT_EQ(driver.Label("Label7"), Q("Áfa összesen"));
    EXPECT_EQ(driver.Label("Label11"), c.WholeText);
    EXPECT_EQ(driver.Label("Label12"), c.PartText);
    EXPECT_EQ(driver.Label("Label13"), c.Share);
    EXPECT_EQ(Points(pie.Chart1()), c.Slices);
    // The chosen category is the first point and blue, the rest is the second and red. The order
    // matters, since the points are read by index.
    EXPECT_EQ(pie.Chart1().Model().Series(0).Points()[0].Color, clBlue);
    EXPECT_EQ(pie.Chart1().Model().Series(0).Points()[1].Color, clRed);
  }
}

// Follows one pie from the double click through two changes of measure to its closing, then looks
// at the same window again to see that nothing of the invoice wording is left.
TEST_F(ChartFormsTest, TheInvoicePieSwitchesMeasuresAndGivesBackItsNeutralWording) {
  AddThreeRanges();
  TRangeResultForm& result = ShowResult("TForm270");
  result.DBGrid1().setFocus();
  // The expectations inside the callback count for something only if it ran. Without this flag, a
  // double click that opened no pie could pass unnoticed.
  bool shown = false;
  GuiTest::OnModal<TForm266>([&](TForm266& pie) {
    shown = true;
    FormDriver driver(pie);
    EXPECT_EQ(pie.windowTitle(), Q(" Egészhez viszonyítás:"));
    EXPECT_EQ(driver.Label("Label1"), Q("Dátum kategória:"));
    EXPECT_EQ(driver.Label("Label4"), Q("2015.01.01 - 2015.06.30"));
    EXPECT_EQ(driver.Label("Label5"), "1");
    // The first row has 1 of 8 records, 12.5 percent, and the half goes to the even 12.
    EXPECT_EQ(driver.Label("Label6"), "12");
    EXPECT_EQ(driver.Label("Label7"), Q("Előfordulás"));
    EXPECT_EQ(Title(pie.Chart1()), Q("Dátum kategória szerinti megoszlás /Előfordulás/"));
    EXPECT_EQ(Points(pie.Chart1()), QStringList({Q("Dátum kat.=12"), Q("Egyéb=88")}));
    // The button of the measure on display is the disabled one. The pie opens on the count, so
    // Button1 is missing from the list.
    EXPECT_EQ(Enabled(pie), "2 3 4");
    EXPECT_EQ(driver.Find<QPushButton>("Button3").text(), Q("Áfa összesen"));
    // Set while an invoice window is the opener; after closing, the test expects it to be false
    // again.
    EXPECT_TRUE(pie.v_szamla);

    driver.Press("Button3"); // VAT: 270 of 1080
    EXPECT_EQ(driver.Label("Label7"), Q("Áfa összesen"));
    EXPECT_EQ(driver.Label("Label13"), "25");
    EXPECT_EQ(Title(pie.Chart1()), Q("Dátum kategória szerinti megoszlás /Áfa összesen/"));
    EXPECT_EQ(Enabled(pie), "1 2 4");
    EXPECT_EQ(driver.Label("Label5"), "1"); // the details keep the count

    // Going back has to restore the title, slices and buttons of the opening state exactly, so
    // these expectations repeat the ones made before the VAT was chosen.
    driver.Press("Button1");
    EXPECT_EQ(driver.Label("Label7"), Q("Előfordulás"));
    EXPECT_EQ(Title(pie.Chart1()), Q("Dátum kategória szerinti megoszlás /Előfordulás/"));
    EXPECT_EQ(Points(pie.Chart1()), QStringList({Q("Dátum kat.=12"), Q("Egyéb=88")}));
    EXPECT_EQ(Enabled(pie), "2 3 4");
    // Closes the pie. Each callback ends by closing its window, so that the call which opened it
    // can return to the test.
    driver.Press("BitBtn1");
  });
  result.DBGrid1DblClick();
  EXPECT_TRUE(shown);
  // The window outlives its closing and serves several openers. Texts left over from one of them
  // would appear under the next, so the neutral wording is checked on the closed form.
  auto& pie = Forms::Get<TForm266>();
  EXPECT_FALSE(pie.v_szamla);
  EXPECT_EQ(pie.Button(2)->text(), Q("Besz.-i Ár"));
  EXPECT_EQ(pie.Button(3)->text(), Q("Ár"));
  EXPECT_EQ(pie.Button(4)->text(), Q("Érték"));
  EXPECT_EQ(pie.Button(2)->toolTip(), Q("Diagram beszerzési ár szerint !"));
}

TEST_F(ChartFormsTest, TheClaimsPieKeepsTheVatMeasureFromSingleSumCallers) {
  // One run serves all the callers below, which is why the expected shares do not change from case
  // to case.
  AddThreeRanges();
  const struct {
    const char* Caller;
    // True for a window whose run has one sum beside the count. Its VAT button then stays disabled
    // as long as the pie is open.
    bool SingleSum;
    const char* GrossName; // Label7 after "Érték"
    const char* GrossShare;
  } cases[] = {
      {"TForm228", false, "Bruttó végössz.", "14"}, // 1270 of 9080
      {"TForm286", true, "Érték", "14"},
      {"TForm351", true, "Érték", "14"},
      {"TForm288", true, "Kiegyenlítve", "14"},
      {"TForm290", true, "Még fizetendő", "14"},
      {"TForm355", true, "Besz.-i érték", "14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caller);
    TRangeResultForm& result = ShowResult(c.Caller);
    // The buttons expected while the count is shown: gross alone for a single sum, VAT and gross
    // otherwise. It is used twice, for the opening state and for the return to the count.
    const QString counted = c.SingleSum ? "4" : "3 4";
    GuiTest::OnModal<TForm220>([&](TForm220& pie) {
      FormDriver driver(pie);
      EXPECT_EQ(pie.Button(2), nullptr);
      EXPECT_EQ(Enabled(pie), counted);
      EXPECT_EQ(driver.Find<QPushButton>("Button3").text(), Q("Áfa végössz."));
      driver.Press("Button4");
      EXPECT_EQ(driver.Label("Label7"), Q(c.GrossName));
      EXPECT_EQ(driver.Label("Label13"), c.GrossShare);
      // With gross on display its own button is off and the count comes back on. VAT joins it only
      // for the two-sum caller.
      EXPECT_EQ(Enabled(pie), c.SingleSum ? "1" : "1 3");
      // Returning to the count is the step where a single-sum pie could wrongly enable VAT along
      // with gross, so the button list is compared once more.
      driver.Press("Button1");
      EXPECT_EQ(Enabled(pie), counted);
      // Button3 can be used with a two-sum caller only. There it shows 270 of 1080, which is 25
      // percent.
      if (!c.SingleSum) {
        driver.Press("Button3");
        EXPECT_EQ(driver.Label("Label7"), Q("Áfa végössz."));
        EXPECT_EQ(driver.Label("Label13"), "25");
        EXPECT_EQ(Enabled(pie), "1 4");
      }
      driver.Press("BitBtn1");
    });
    result.DBGrid1DblClick();
    auto& pie = Forms::Get<TForm220>();
    EXPECT_FALSE(pie.v_szamla);
    EXPECT_EQ(pie.Button(3)->text(), Q("Ár"));
    EXPECT_EQ(pie.Button(4)->text(), Q("Érték"));
    // After a single-sum caller the closed pie must offer VAT again, or the next two-sum caller
    // would find it locked. Button1 stays off because the count was the last measure shown.
    if (c.SingleSum) {
      EXPECT_EQ(Enabled(pie), "3 4");
    }
    result.hide();
  }
}

TEST_F(ChartFormsTest, ASumOfZeroInTheWholeShowsNoShare) {
  // The rows do have counts, 1 and 2, so the window lists them and opens its pie, but the VAT adds
  // up to 0. Dividing by that whole must be avoided: the share is 0 and the rest takes the full
  // 100.
  AddRun({{"a", 1, 0, 0, 0}, {"b", 2, 0, 0, 0}});
  TRangeResultForm& result = ShowResult("TForm270");
  GuiTest::OnModal<TForm266>([&](TForm266& pie) {
    FormDriver driver(pie);
    driver.Press("Button3");
    EXPECT_EQ(driver.Label("Label11"), "0");
    EXPECT_EQ(driver.Label("Label13"), "0");
    EXPECT_EQ(Points(pie.Chart1()), QStringList({Q("Dátum kat.=0"), Q("Egyéb=100")}));
    EXPECT_EQ(Title(pie.Chart1()), Q("Dátum kategória szerinti megoszlás /Áfa összesen/"));
    driver.Press("BitBtn1");
  });
  result.DBGrid1DblClick();
}

// ---- range bar charts ---------------------------------------------------------------------

TEST_F(ChartFormsTest, TheInvoiceBarChartRedrawsInItsOwnWording) {
  AddThreeRanges();
  // Both openers lead to the same chart mode, so the expectations hold for either without a
  // change.
  for (const char* opener : {"TForm277", "TForm213"}) {
    SCOPED_TRACE(opener);
    TRangeResultForm& result = ShowResult(opener);
    GuiTest::OnModal<TForm271>([&](TForm271& chart) {
      FormDriver driver(chart);
      EXPECT_EQ(chart.windowTitle(),
                Q("Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:"));
      // The opening texts come with "összegkategória" and "összeg kat.", while the redraws below
      // use "kategória" and "össz. kat.". The two sets are separate and must not be merged.
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/"));
      EXPECT_EQ(Points(chart.Chart1()),
                QStringList({Q("1. összeg kat.=1"), Q("2. összeg kat.=3"), Q("3. összeg kat.=4")}));
      EXPECT_EQ(Enabled(chart), "2 3 4");
      // The buttons are not in the order of the pie: here Button2 is VAT and Button3 is net, while
      // in the invoice pie Button3 is VAT.
      EXPECT_EQ(driver.Find<QPushButton>("Button2").text(), Q("Áfa összesen"));

      driver.Press("Button2");
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Nettó végösszeg kategória szerinti megoszlás /Áfa végösszeg/"));
      // Three bars are expected although the second range has no VAT. Leaving out the zero would
      // renumber the third bar and attach 810 to the wrong range.
      EXPECT_EQ(Points(chart.Chart1()), QStringList({Q("1. össz. kat.=270"), Q("2. össz. kat.=0"),
                                                     Q("3. össz. kat.=810")}));
      EXPECT_EQ(Enabled(chart), "1 3 4");
      // The walk leaves the run's last row current.
      TDataSet& rows = *result.DBGrid1().DataSource()->DataSet();
      EXPECT_EQ(rows.FieldByName("SZOV")->AsString(), "2016.01.01 - 2016.12.31");

      driver.Press("Button3");
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Nettó végösszeg kategória szerinti megoszlás /Nettó végösszeg/"));
      EXPECT_EQ(Points(chart.Chart1())[2], Q("3. össz. kat.=4000"));
      driver.Press("Button1");
      // Back on the count, the values equal the opening ones but the title and bar names stay in
      // the redraw wording.
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Nettó végösszeg kategória szerinti megoszlás /Előfordulás/"));
      EXPECT_EQ(Points(chart.Chart1()),
                QStringList({Q("1. össz. kat.=1"), Q("2. össz. kat.=3"), Q("3. össz. kat.=4")}));
      EXPECT_EQ(Enabled(chart), "2 3 4");
      driver.Press("BitBtn1");
    });
    // Opens the chart from the result window. The callback set above runs during this press, and
    // the checks after it see the closed chart.
    FormDriver(result).Press("BitBtn2");
    auto& chart = Forms::Get<TForm271>();
    // The neutral texts follow the button order of this chart, so "Besz.-i Ár" is on Button3 and
    // "Ár" on Button2, the reverse of the invoice pie.
    EXPECT_EQ(chart.Button(3)->text(), Q("Besz.-i Ár"));
    EXPECT_EQ(chart.Button(2)->text(), Q("Ár"));
    EXPECT_EQ(chart.Button(4)->toolTip(), Q("Érték szerint !"));
    result.hide();
  }
}

TEST_F(ChartFormsTest, TheOutgoingDateRunsRedrawTheirOwnRows) {
  // TForm207 has the caption of TForm270; its redraw reads its own rows all the same.
  AddRun({{"2015.01.01 - 2015.12.31", 2, 10, 20, 30}});
  // The row holds 2, 10, 20 and 30, a different number in each column, so the 30 expected from
  // Button4 can come from the gross column alone.
  TRangeResultForm& result = ShowResult("TForm207");
  GuiTest::OnModal<TForm271>([&](TForm271& chart) {
    // The caption is trimmed because the comparison is about its words, not the blanks around
    // them.
    EXPECT_EQ(chart.windowTitle().trimmed(),
              Q("Számla adatok megoszlása /dátum kategóriák szerint/ - Diagram:"));
    FormDriver(chart).Press("Button4");
    EXPECT_EQ(Title(chart.Chart1()),
              Q("Számla kelte dátum kategória szerinti megoszlás /Bruttó végösszeg/"));
    EXPECT_EQ(Points(chart.Chart1()), QStringList({Q("1. dátum kat.=30")}));
    FormDriver(chart).Press("BitBtn1");
  });
  FormDriver(result).Press("BitBtn2");
}

// The payment-deadline chart opens in the result window's "határidő" and redraws its
// titles with "határido".
TEST_F(ChartFormsTest, ThePaymentDeadlineChartRedrawsWithItsOwnStem) {
  // VAT is 20 and 5, the counts are 2 and 1. No value repeats between the two measures, so bars
  // left over from the previous one would be noticed.
  AddRun({{"2015.01.01 - 2015.06.30", 2, 10, 20, 30}, {"2015.07.01 - 2015.12.31", 1, 4, 5, 9}});
  for (const char* opener : {"TForm275", "TForm211"}) {
    SCOPED_TRACE(opener);
    TRangeResultForm& result = ShowResult(opener);
    GuiTest::OnModal<TForm271>([&](TForm271& chart) {
      FormDriver driver(chart);
      EXPECT_EQ(chart.windowTitle().trimmed(),
                Q("Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:"));
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/"));
      driver.Press("Button2");
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Fizetési határido dátum kategória szerinti megoszlás /Áfa végösszeg/"));
      EXPECT_EQ(Points(chart.Chart1()), QStringList({Q("1. dátum kat.=20"), Q("2. dátum kat.=5")}));
      driver.Press("Button1");
      // The count keeps the spelling of the redraw when it is chosen again; the opening title does
      // not return until the chart is opened anew.
      EXPECT_EQ(Title(chart.Chart1()),
                Q("Fizetési határido dátum kategória szerinti megoszlás /Előfordulás/"));
      EXPECT_EQ(Points(chart.Chart1()), QStringList({Q("1. dátum kat.=2"), Q("2. dátum kat.=1")}));
      driver.Press("BitBtn1");
    });
    FormDriver(result).Press("BitBtn2");
    result.hide();
  }
}

TEST_F(ChartFormsTest, TheClaimsBarChartFollowsItsModes) {
  const struct {
    const char* Opener;
    // Pressed in this order on a freshly opened chart. The list must not be empty, since the trace
    // message reads its last element.
    std::vector<const char*> Presses;
    const char* Title;
    const char* FirstBar;
    // The buttons left enabled after the last press. In a single-sum mode that is one button: "1"
    // while the sum is shown and "4" while the count is.
    const char* Enabled;
  } cases[] = {
      {"TForm223",
       {"Button4"},
       "Számla kelte dátum kategória szerinti megoszlás /Bruttó végösszeg/",
       "1. dátum kat.=1270",
       "1 2"},
      {"TForm228",
       {"Button2"},
       "Bruttó végösszeg kategória szerinti megoszlás /Áfa végösszeg/",
       "1. össz. kat.=270",
       "1 4"},
      {"TForm286",
       {"Button4"},
       "Értékkategória szerinti megoszlás /Érték/",
       "1. érték kat.=1270",
       "1"},
      {"TForm286",
       {"Button4", "Button1"},
       "Értékkategória szerinti megoszlás /Előfordulás/",
       "1. érték kat.=1",
       "4"},
      {"TForm353",
       {"Button4"},
       "Kivezetés kelte kategória szerinti megoszlás /Beszerzési érték/",
       "1. dát. kat.=1270",
       "1"},
      {"TForm353",
       {"Button4", "Button1"},
       "Kivezetés kelte kategória szerinti megoszlás /Előfordulás/",
       "1. dátum kat.=1",
       "4"},
      {"TForm355",
       {"Button4"},
       "Beszerzési érték kategória szerinti megoszlás /Beszerzési érték/",
       "1. összeg. kat.=1270",
       "1"},
      {"TForm355",
       {"Button4", "Button1"},
       "Beszerzési érték kategória szerinti megoszlás /Előfordulás/",
       "1. összeg kat.=1",
       "4"},
      // A two-sum run never has two measures disabled, whatever the order.
      {"TForm259",
       {"Button2", "Button4", "Button1", "Button2"},
       "Kiegyenlítve összegkategória szerinti megoszlás /Áfa végösszeg/",
       "1. össz. kat.=270",
       "1 4"},
      {"TForm290",
       {"Button4"},
       "Még fizetendő kategória szerinti megoszlás /Fizetendő/",
       "1. összeg kat.=1270",
       "1"},
  };
  AddThreeRanges();
  for (const auto& c : cases) {
    // The opener alone would not identify a case, because some openers appear twice with different
    // presses.
    SCOPED_TRACE(std::string(c.Opener) + " " + c.Presses.back());
    TRangeResultForm& result = ShowResult(c.Opener);
    GuiTest::OnModal<TForm224>([&](TForm224& chart) {
      for (const char* button : c.Presses)
        FormDriver(chart).Press(button);
      EXPECT_EQ(Title(chart.Chart1()), Q(c.Title));
      // All three rows must be drawn after the redraw. It also guards the next line, which reads
      // the first point by index.
      ASSERT_EQ(chart.Chart1().Model().Series(0).Points().size(), 3u);
      EXPECT_EQ(Points(chart.Chart1())[0], Q(c.FirstBar));
      EXPECT_EQ(Enabled(chart), c.Enabled);
      FormDriver(chart).Press("BitBtn1");
    });
    FormDriver(result).Press("BitBtn2");
    // Closed, the chart reads "Ár" / "Érték", and offers "Ár" again after a single-sum run.
    auto& chart = Forms::Get<TForm224>();
    // The mode of the closed chart can still be read, and it tells which kind of run was shown
    // last.
    if (chart.Mode()->SingleSum) {
      EXPECT_TRUE(chart.Button(2)->isEnabled());
    }
    EXPECT_EQ(chart.Button(2)->text(), Q("Ár"));
    EXPECT_EQ(chart.Button(4)->text(), Q("Érték"));
    EXPECT_EQ(chart.Button(4)->toolTip(), Q("Érték szerint !"));
    // "Diagram" again: the opener's fresh count bars.
    GuiTest::OnModal<TForm224>([&](TForm224& chart) {
      EXPECT_EQ(Title(chart.Chart1()), result.Spec().BarTitle.data());
      // The first range has 1 record. Whatever measure the chart was left on, opening it again
      // starts from the count.
      EXPECT_EQ(chart.Chart1().Model().Series(0).Points()[0].Value, 1);
      FormDriver(chart).Press("BitBtn1");
    });
    FormDriver(result).Press("BitBtn2");
    result.hide();
  }
}

TEST_F(ChartFormsTest, ARunOfOneRangeDrawsOneBar) {
  // The columns hold 5, 0, 7 and 9, so the bar of 5 at the opening is the count and the bar of 9
  // after Button4 is the gross. With one row, the numbering must stop at 1.
  AddRun({{"1 - 10", 5, 0, 7, 9}});
  TRangeResultForm& result = ShowResult("TForm355");
  GuiTest::OnModal<TForm224>([&](TForm224& chart) {
    EXPECT_EQ(Points(chart.Chart1()), QStringList({Q("1. értékkat.=5")}));
    FormDriver(chart).Press("Button4");
    EXPECT_EQ(Points(chart.Chart1()), QStringList({Q("1. összeg. kat.=9")}));
    FormDriver(chart).Press("BitBtn1");
  });
  FormDriver(result).Press("BitBtn2");
}

// ---- every result window ------------------------------------------------------------------

// The bar chart's caption each result window writes, trimmed: the invoice windows' six
// modes and the claim and asset windows' mode texts.
const std::map<std::string_view, QString> BarChartModes = [] {
  // The invoice captions share these two beginnings; the suffix in each entry tells the modes
  // apart. The ids come in pairs because two windows lead to each mode.
  const QString invoiceDates = "Számla adatok megoszlása /dátum kategóriák szerint";
  const QString invoiceSums = "Számla adatok megoszlása /összeg kategóriák szerint";
  std::map<std::string_view, QString> modes{
      {"TForm270", invoiceDates + "/ - Diagram:"},
      {"TForm207", invoiceDates + "/ - Diagram:"},
      {"TForm273", invoiceDates + "-TK/ - Diagram:"},
      {"TForm209", invoiceDates + "-TK/ - Diagram:"},
      {"TForm275", invoiceDates + "-FHI/ - Diagram:"},
      {"TForm211", invoiceDates + "-FHI/ - Diagram:"},
      {"TForm277", invoiceSums + "-NVÖ/ - Diagram:"},
      {"TForm213", invoiceSums + "-NVÖ/ - Diagram:"},
      {"TForm279", invoiceSums + "-ÁVÖ/ - Diagram:"},
      {"TForm215", invoiceSums + "-ÁVÖ/ - Diagram:"},
      {"TForm281", invoiceSums + "-BVÖ/ - Diagram:"},
      {"TForm217", invoiceSums + "-BVÖ/ - Diagram:"},
  };
  const std::pair<std::string_view, const char*> registers[] = {
      {"TForm223", "Követelés"}, {"TForm239", "Tartozás"}, {"TForm253", "Teljesítmény"}};
  // Puts the noun in front of a common text: "TForm223" with "Követelés" gives "Követelés adatok
  // megoszlása /dátum kategóriák szerint/ - Diagram:".
  for (const auto& [form, noun] : registers)
    modes[form] = QString(noun) + " adatok megoszlása /dátum kategóriák szerint/ - Diagram:";
  const std::pair<std::string_view, const char*> claims[] = {
      {"TForm226", "Követelés adatok megoszlása /dátum kategóriák szerint - FHI/"},
      {"TForm228", "Követelés adatok megoszlása /összeg kategóriák szerint - BVÖ/"},
      {"TForm230", "Követelés adatok megoszlása /összeg kategóriák szerint - ÁVÖ/"},
      {"TForm232", "Követelés adatok megoszlása /összeg kategóriák szerint - KEÖ/"},
      {"TForm234", "Követelés adatok megoszlása /összeg kategóriák szerint - MFÖ/"},
      {"TForm241", "Tartozás adatok megoszlása /dátum kategóriák szerint - FHI/"},
      {"TForm243", "Tartozás adatok megoszlása /összeg kategóriák szerint - BVÖ/"},
      {"TForm245", "Tartozás adatok megoszlása /összeg kategóriák szerint - ÁVÖ/"},
      {"TForm247", "Tartozás adatok megoszlása /összeg kategóriák szerint - KEÖ/"},
      {"TForm249", "Tartozás adatok megoszlása /összeg kategóriák szerint - MFÖ/"},
      {"TForm255", "Teljesítmény adatok megoszlása /összeg kategóriák szerint - BVÖ/"},
      {"TForm257", "Teljesítmény adatok megoszlása /összeg kategóriák szerint - ÁVÖ/"},
      {"TForm259", "Teljesítmény adatok megoszlása /összeg kategóriák szerint - KEÖ/"},
      {"TForm261", "Teljesítmény adatok megoszlása /összeg kategóriák szerint - MFÖ/"},
      {"TForm284", "Köv. - Köt. adatok megoszlása /dátum kategóriák szerint/"},
      {"TForm286", "Köv. - Köt. adatok megoszlása /értékkategóriák szerint/"},
      {"TForm288", "Köv. - Köt. adatok megoszlása /kiegyenlítve kategóriák szerint/"},
      {"TForm290", "Köv. - Köt. adatok megoszlása /még fizetendő kategóriák szerint/"},
      {"TForm349", "Kisértékű tárgyi eszköz adatok megoszlása /dátum kategóriák szerint/"},
      {"TForm351",
       "Kisértékű tárgyi eszköz adatok megoszlása /haszn. vétel dátum kategóriák szerint/"},
      {"TForm353",
       "Kisértékű tárgyi eszköz adatok megoszlása /kivezetés kelte kategóriák szerint/"},
      {"TForm355",
       "Kisértékű tárgyi eszköz adatok megoszlása /beszerzési érték kategóriák szerint/"},
  };
  // These entries hold the mode text alone, so the common ending is added here. With 12 invoice
  // entries, 3 registers and 22 claims the map has 37 entries, the number of bar charts counted in
  // the test below.
  for (const auto& [form, mode] : claims)
    modes[form] = QString(mode) + " - Diagram:";
  return modes;
}();

TEST_F(ChartFormsTest, EveryResultWindowOpensItsChartsWithItsTexts) {
  // Counts of 1 and 7 make the first row 1 of 8, so every pie with this run opens with the slices
  // 12 and 88.
  AddRun({{"a", 1, 100, 27, 127}, {"b", 7, 700, 189, 889}});
  int pies = 0, barCharts = 0;
  for (const TStatisticsForm& form : RangeStatisticsForms()) {
    // The list may hold windows of another class. The pointer cast gives null for them and they
    // are passed over, which is why the totals at the end matter.
    auto* result = dynamic_cast<TRangeResultForm*>(&Forms::ById(form.FormId));
    if (!result) continue;
    SCOPED_TRACE(std::string(form.FormId));
    const TRangeResultSpec& spec = result->Spec();
    FormDriver(*result).Show();

    // The variant alone decides which pie is expected. Products windows have none, marked by the
    // empty text, and the variants not named here share the claims pie.
    const char* pieForm = spec.Variant == TResultVariant::Invoice    ? "TForm266"
                          : spec.Variant == TResultVariant::Registry ? "TForm298"
                          : spec.Variant == TResultVariant::Products ? ""
                                                                     : "TForm220";
    bool pieShown = false;
    if (*pieForm) {
      // Waiting for the common base class lets one callback serve the different pies; the FormId
      // check inside tells them apart.
      GuiTest::OnModal<TShareChartForm>([&](TShareChartForm& pie) {
        pieShown = true;
        EXPECT_EQ(pie.Spec().FormId, pieForm);
        EXPECT_EQ(pie.windowTitle(), Q(" Egészhez viszonyítás:"));
        EXPECT_EQ(Points(pie.Chart1()),
                  QStringList({QString::fromUtf8(spec.PieWord.data(), spec.PieWord.size()) + "=12",
                               Q("Egyéb=88")}));
        EXPECT_FALSE(Title(pie.Chart1()).isEmpty());
        if (std::string_view(pieForm) != "TForm298") { // the count-only pie names no measure
          ASSERT_NE(pie.Label(7), nullptr);
          EXPECT_EQ(pie.Label(7)->text(), Q("Előfordulás"));
        }
        pie.Close();
      });
      ++pies;
    }
    // Double-clicked for Products windows too, where no callback is set and no pie may appear.
    result->DBGrid1DblClick();
    EXPECT_EQ(pieShown, *pieForm != 0);

    bool barsShown = false;
    if (spec.Variant != TResultVariant::Products && spec.Variant != TResultVariant::Registry) {
      GuiTest::OnModal<TRangeBarChartForm>([&](TRangeBarChartForm& chart) {
        barsShown = true;
        EXPECT_EQ(chart.Spec().FormId,
                  spec.Variant == TResultVariant::Invoice ? "TForm271" : "TForm224");
        // Both assertions protect what follows: the mode is dereferenced below, and at() throws
        // for a window that has no entry.
        ASSERT_NE(chart.Mode(), nullptr) << "the chart knows no mode of this window";
        ASSERT_TRUE(BarChartModes.count(form.FormId)) << "a window without a known mode";
        EXPECT_EQ(chart.windowTitle().trimmed(), BarChartModes.at(form.FormId));
        EXPECT_EQ(chart.Mode()->SingleSum, spec.Variant == TResultVariant::SingleSum);
        EXPECT_EQ(Points(chart.Chart1()).size(), 2);
        FormDriver(chart).Press("Button1"); // the redraw finds its rows
        // The second row has 7 records. Finding them after Button1 shows that the redraw read this
        // window's rows again.
        EXPECT_EQ(chart.Chart1().Model().Series(0).Points()[1].Value, 7);
        chart.Close();
      });
      ++barCharts;
      FormDriver(*result).Press("BitBtn2");
    }
    EXPECT_EQ(barsShown,
              spec.Variant != TResultVariant::Products && spec.Variant != TResultVariant::Registry);
    result->hide();
  }
  // The loop passes over windows silently, so fixed totals are needed to notice one that was
  // dropped or changed its variant. The two extra pies belong to the Registry windows, which have
  // a pie but no bar chart.
  EXPECT_EQ(pies, 39);
  EXPECT_EQ(barCharts, 37);
}
