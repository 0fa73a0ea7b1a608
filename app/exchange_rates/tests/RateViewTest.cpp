/*
 * Drives the two rate windows, TForm357 and TForm361, through their real widgets over the MNB_Arf
 * table. Each test registers the forms it will open, shows the window through a FormDriver, and
 * then compares labels, grid and table cursor. Rows must be seeded before the window is shown,
 * because the count in Label2 is checked right after showing. The last test brings in a second
 * process that writes to the same data directory.
 */
#include "AppFormFixture.h"
#include "ChildProcess.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "RateAnswer.h"
#include "RateViewForm.h"
#include "Unit358.h"
#include "Unit362.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

class RateViewTest : public AppFormFixture {
protected:
  // Two days in July and two in August, with a gap before 2015.08.03: a search for a month's
  // beginning must land on a day that does not equal the text, and a filter from August on leaves
  // two of the four.
  void SeedDays() {
    Seed("MNB_Arf", {"DAT", "EUR"},
         {{"2015.07.30", 309.5},
          {"2015.07.31", 310.0},
          {"2015.08.03", 310.5},
          {"2015.08.04", 311.0}});
  }
  // Reads the day under the table's own cursor, which is how the tests see where a search has
  // moved.
  std::string CurrentDay() { return DataModule->tbl_MNB_Arf->FieldByName("DAT")->AsString(); }
};

TEST_F(RateViewTest, BothWindowsShowDayAndRatesAndTheirOwnButtons) {
  // Registered first because the info button of both windows opens this form.
  Forms::Register<TForm358>();
  struct Case {
    TRateViewForm* form;
    bool readOnly;
    int visibleButtons;
    const char* infoButton;
  };
  const Case cases[] = {{&Forms::Register<TForm357>(), false, 10, "SpeedButton1"},
                        {&Forms::Register<TForm361>(), true, 5, "SpeedButton2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form->windowTitle().toStdString());
    const TDBGrid& grid = *c.form->Grid();
    // One date column and one for each currency: 36 columns, so 35 currencies, which is also the
    // sum of the two code lists below, 18 and 17. The ASSERT guards the column indexes used after
    // it.
    ASSERT_EQ(grid.ColumnCount(), 36);
    EXPECT_EQ(grid.Column(0).FieldName, "DAT");
    EXPECT_EQ(grid.Column(0).Title, QString::fromUtf8("Dátum"));
    EXPECT_EQ(grid.Column(0).Width, 90);
    for (int i = 0; i < RateCurrencyCount; ++i) {
      // Column 0 is the date, so currency i stands in column i + 1.
      EXPECT_EQ(grid.Column(i + 1).FieldName, RateCurrencies[i]);
      EXPECT_EQ(grid.Column(i + 1).Width, 70);
    }
    EXPECT_EQ(grid.ReadOnly(), c.readOnly);
    int visible = 0;
    for (int b = 0; b < NavigateButtonCount; ++b)
      visible += c.form->Navigator()->IsVisible(TNavigateBtn(b));
    EXPECT_EQ(visible, c.visibleButtons);
    FormDriver driver(*c.form);
    driver.Show();
    // No day was seeded in this test, so the count is zero.
    EXPECT_EQ(driver.Label("Label2"), "0");
    // The handler must be in place before the button is pressed, since the press opens the modal
    // form that the handler checks and closes.
    GuiTest::OnModal<TForm358>([](TForm358& codes) {
      FormDriver list(codes);
      EXPECT_EQ(list.Find<QListWidget>("ListBox1").count(), 18);
      EXPECT_EQ(list.Find<QListWidget>("ListBox1").item(5)->text(),
                QString::fromUtf8("CNY - KÍNAI JÜAN (Renminbi)"));
      EXPECT_EQ(list.Find<QListWidget>("ListBox2").count(), 17);
      EXPECT_EQ(list.Find<QListWidget>("ListBox2").item(16)->text(),
                QString::fromUtf8("ZAR - DÉLAFRIKAI RAND"));
      codes.Close();
    });
    driver.Press(c.infoButton);
    c.form->Close();
  }
}

TEST_F(RateViewTest, OverviewSearchFindsTheFirstDayAtOrAfterTheTextAndCountsTheFilteredDays) {
  SeedDays();
  Forms::Register<TForm362>();
  TForm361& form = Forms::Register<TForm361>();
  FormDriver driver(form);
  driver.Find<QLineEdit>("Edit1").setText("2015.08.04"); // left from an earlier showing
  driver.Show();
  EXPECT_EQ(driver.Text("Edit1"), "");
  EXPECT_EQ(CurrentDay(), "2015.07.30");
  EXPECT_EQ(driver.Label("Label2"), "4");
  EXPECT_EQ(driver.Find<QLineEdit>("Edit1").maxLength(), 10);

  // No day equals "2015.08"; the first one not before it is 2015.08.03, past the two July days.
  driver.Type("Edit1", "2015.08");
  EXPECT_EQ(CurrentDay(), "2015.08.03");
  driver.Find<QLineEdit>("Edit1").clear();
  // Later than every stored day, so the cursor ends on the last one, 2015.08.04.
  driver.Type("Edit1", "2016.01.01");
  EXPECT_EQ(CurrentDay(), "2015.08.04");
  EXPECT_EQ(DataModule->tbl_MNB_Arf->IndexName(), "DAT");

  GuiTest::OnModal<TForm362>([](TForm362& builder) {
    FormDriver filter(builder);
    filter.Find<QPlainTextEdit>("Memo1").setPlainText("\"DAT\" >= '2015.08.01'");
    filter.Find<QRadioButton>("RadioButton1").click();
    filter.Press("BitBtn2");
    builder.Close();
  });
  driver.Press("SpeedButton1");
  // Of the four days, 2015.08.03 and 2015.08.04 pass the filter.
  EXPECT_EQ(driver.Label("Label2"), "2");
  form.Close();
}

// Another user stores a day; the navigator's refresh reads the table again and counts it.
TEST_F(RateViewTest, MaintenanceRefreshCountsADayAnotherUserStored) {
  SeedDays();
  TForm357& form = Forms::Register<TForm357>();
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), "4");
  TChildProcess other({"--store-day", QString::fromStdString(DataDir), "2015.08.05", "312,5"});
  // Waiting for this word orders the two processes: the child writes it after its row is stored
  // and its tables are closed, so the refresh below cannot come too early.
  ASSERT_EQ(other.ReadLine(), "stored");
  ASSERT_TRUE(other.EndedWell());
  // The count does not follow the other process by itself; it changes with the refresh.
  EXPECT_EQ(driver.Label("Label2"), "4");
  form.Navigator()->Click(nbRefresh);
  EXPECT_EQ(driver.Label("Label2"), "5");
  form.Close();
}
