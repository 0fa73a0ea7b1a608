#include "AppDates.h"
#include "AppFormFixture.h"
#include "ChartView.h"
#include "FormDriver.h"
#include "Unit363.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLegend>
#include <QLegendMarker>

class RateChartTest : public AppFormFixture {
protected:
  void SetUp() override {
    AppFormFixture::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 8, 31), QTime(9, 0)); });
    Seed("MNB_Arf", {"DAT", "EUR", "USD", "JPY"},
         {{"2015.07.31", 310.0, 280.0, 2.2517},
          {"2015.08.03", 310.5, 281.0, 0.0345},
          {"2015.08.04", 311.0, Variant(), 2.26},
          {"2015.09.01", 312.0, 282.0, 2.27}});
    Form = &Forms::Register<TForm363>();
    Driver = std::make_unique<FormDriver>(*Form);
  }
  void TearDown() override {
    Driver.reset();
    AppClock::SetNow({});
    AppFormFixture::TearDown();
  }

  // Shows the chart over the period with the codes typed in the combo boxes 1 ... 5.
  void Draw(const std::vector<QString>& codes, QDate from, QDate to) {
    if (!Form->isVisible()) Driver->Show();
    for (size_t k = 0; k < codes.size(); ++k)
      Driver->Find<QComboBox>(QString("ComboBox%1").arg(k + 1)).setCurrentText(codes[k]);
    Driver->Find<QDateEdit>("DateTimePicker1").setDate(from);
    Driver->Find<QDateEdit>("DateTimePicker2").setDate(to);
    Driver->Press("BitBtn2");
  }
  std::vector<double> Values(int series) {
    std::vector<double> values;
    for (const TChartPoint& point : Form->Chart1().Model().Series(series).Points())
      values.push_back(point.Value);
    return values;
  }
  std::vector<QString> Legend() {
    std::vector<QString> texts;
    for (const TLegendEntry& entry : Form->Chart1().Model().LegendEntries())
      texts.push_back(entry.Text);
    return texts;
  }

  TForm363* Form = nullptr;
  std::unique_ptr<FormDriver> Driver;
};

TEST_F(RateChartTest, EachChosenComboDrawsItsOwnSeriesOverThePeriodInWholeNumbers) {
  Draw({"", "EUR"}, QDate(2015, 8, 1), QDate(2015, 8, 31));
  EXPECT_EQ(Values(1), (std::vector<double>{310, 311}));
  for (int k : {0, 2, 3, 4})
    EXPECT_TRUE(Values(k).empty()) << k;
  EXPECT_EQ(Legend(), (std::vector<QString>{"EUR"}));
  int listed = 0;
  for (const QLegendMarker* marker : Form->Chart1().Chart().legend()->markers())
    listed += marker->isVisible();
  EXPECT_EQ(listed, 1) << "the drawn legend lists only the chosen series";
  EXPECT_EQ(Form->Chart1().Model().Series(1).Color(), TColor(0xFF0000));

  // The same code twice: two lines; rates below one draw as 0 or 1 (whole numbers); a day
  // without the rate draws at 0; the third series labels its points with the day.
  Driver->Find<QComboBox>("ComboBox2").setCurrentText("");
  Draw({"EUR", "", "JPY", "USD", "EUR"}, QDate(2015, 7, 1), QDate(2015, 8, 31));
  EXPECT_EQ(Values(0), (std::vector<double>{310, 310, 311}));
  EXPECT_EQ(Values(4), Values(0));
  EXPECT_EQ(Values(2), (std::vector<double>{2, 0, 2}));
  EXPECT_EQ(Values(3), (std::vector<double>{280, 281, 0}));
  EXPECT_EQ(Form->Chart1().Model().Series(2).Points()[1].Label, "2015.08.03");
  EXPECT_EQ(Form->Chart1().Model().Series(0).Points()[1].Label, "");
  EXPECT_EQ(Legend(), (std::vector<QString>{"EUR", "JPY", "USD", "EUR"}));
  Driver->Press("CheckBox1");
  EXPECT_TRUE(Form->Chart1().DepthLook());
  EXPECT_EQ(Values(2).size(), 3u) << "the drawing stays";
  Form->Close();
}

// A month of rates is read by its ups and downs: the axis spans the rates, not 0 to them;
// the "3D" switch in the chart's corner covers neither the title nor the plot.
TEST_F(RateChartTest, TheAxisSpansTheRatesAndTheSwitchStaysOffThePlot) {
  Draw({"EUR"}, QDate(2015, 7, 1), QDate(2015, 8, 31));
  QChart& chart = Form->Chart1().Chart();
  const auto axes = chart.axes(Qt::Vertical);
  ASSERT_EQ(axes.size(), 1);
  const auto* axis = qobject_cast<const QCategoryAxis*>(axes[0]);
  ASSERT_NE(axis, nullptr);
  EXPECT_GT(axis->min(), 300.0) << "the rates 310 ... 311 fill the height";
  EXPECT_LT(axis->max(), 320.0);
  QApplication::processEvents();
  const QRect box = Driver->Find<QCheckBox>("CheckBox1").geometry();
  const QRectF plot = chart.plotArea();
  EXPECT_GT(plot.top(), box.bottom()) << "the plot starts below the switch";
  Form->Close();
}

TEST_F(RateChartTest, WrongChoicesAreNamedAndAnEmptyPeriodDrawsNothing) {
  GuiTest::ExpectMessage("Figyelem:", "Nincs kiválasztva pénznem !!!", mrOk);
  Draw({" ", ""}, QDate(2015, 8, 1), QDate(2015, 8, 31));

  GuiTest::ExpectMessage("Figyelem:", "Hibás az 2. pénznem !!!", mrOk);
  Draw({"EUR", "eur"}, QDate(2015, 8, 1), QDate(2015, 8, 31));
  EXPECT_EQ(Values(0), (std::vector<double>{310})); // drawn up to the wrong code
  EXPECT_TRUE(Values(1).empty());

  // No stored day in the period: nothing drawn, the codes are not even checked.
  Draw({"EUR", "xyz"}, QDate(2015, 8, 10), QDate(2015, 8, 20));
  for (int k = 0; k < 5; ++k)
    EXPECT_TRUE(Values(k).empty()) << k;
  EXPECT_TRUE(Legend().empty());
  Form->Close();
}

TEST_F(RateChartTest, ShowingDefaultsThePeriodAndClosingRestoresTheTablesFilter) {
  TQvlTable& table = *DataModule->tbl_MNB_Arf;
  table.SetFilter("\"DAT\"<'2015.08.01'");
  table.SetFiltered(true);
  Driver->Show();
  EXPECT_EQ(Driver->Find<QDateEdit>("DateTimePicker1").date(), QDate(2015, 1, 1));
  EXPECT_EQ(Driver->Find<QDateEdit>("DateTimePicker2").date(), QDate(2015, 8, 31));
  EXPECT_EQ(Form->Chart1().Model().Title(), QStringList{QString::fromUtf8("Árfolyam Grafikon")});
  Draw({"EUR"}, QDate(2015, 8, 1), QDate(2015, 9, 30));
  EXPECT_EQ(Values(0).size(), 3u);
  EXPECT_EQ(table.Filter(), "\"DAT\">='2015.08.01' and \"DAT\"<='2015.09.30'");
  Driver->Press("BitBtn1");
  EXPECT_EQ(table.Filter(), "\"DAT\"<'2015.08.01'");
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(table.RecordCount(), 1);
}

// A rate is drawn as the nearest whole number, a half going to the even neighbour.
TEST_F(RateChartTest, RatesAreDrawnAsWholeNumbersAHalfToTheEvenNeighbour) {
  Seed("MNB_Arf", {"DAT", "EUR", "USD"},
       {{"2015.06.01", 308.5, 0.5},
        {"2015.06.02", 309.5, 1.5},
        {"2015.06.03", 310.49, 0.51},
        {"2015.06.04", 310.51, 2.5}});
  Draw({"EUR", "USD"}, QDate(2015, 6, 1), QDate(2015, 6, 30));
  EXPECT_EQ(Values(0), (std::vector<double>{308, 310, 310, 311}));
  EXPECT_EQ(Values(1), (std::vector<double>{0, 2, 1, 2}));
  Form->Close();
}

// A filter text kept switched off that the table would refuse (stored so before the
// filter builder tried such texts) does not keep the window open: the close puts it
// back as it was, and no box comes.
TEST_F(RateChartTest, ClosingPutsBackASwitchedOffTextTheTableWouldRefuse) {
  TQvlTable& table = *DataModule->tbl_MNB_Arf;
  table.SetFiltered(false);
  table.SetFilter("EUR > 5 And");
  Draw({"EUR"}, QDate(2015, 8, 1), QDate(2015, 8, 31));
  EXPECT_EQ(Values(0).size(), 2u);
  Driver->Press("BitBtn1");
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(table.Filter(), "EUR > 5 And");
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(table.RecordCount(), 4);
}
