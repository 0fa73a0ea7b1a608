/*
 * Drives the diary windows as a user would and checks both what they show and what the HINaplo
 * table then holds. Each test runs on a clock set to 2015.08.09 09:00 and, where it needs entries,
 * seeds them first. A window is shown modally, so its script is handed to GuiTest::OnModal
 * beforehand and runs while the show call waits; a form opened from another form nests a second
 * script the same way. Expected messages are likewise queued before the button press that raises
 * them. The diary table is shared with the forms, so its filter, index, cursor and state are part
 * of what is tested.
 */
#include "AppDates.h"
#include "AppFormFixture.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "LockHolder.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "MonthCalendar.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "Unit173.h"
#include "Unit174.h"
#include "Unit175.h"
#include "Unit176.h"
#include "Unit177.h"
#include "Unit178.h"
#include "Unit179.h"
#include "Unit180.h"
#include "Variants.h"

#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
const QString Done = "Eljárás:";
const QString NoEntry = "Eljárás nem hajtható végre (nincs bejegyzés az aktuális napra) !!!";
const QString EditRefused =
    "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?";
} // namespace

class DiaryTest : public AppFormFixture {
protected:
  // The base set-up comes first. The clock decides which day the maintenance window opens on, so
  // 2015.08.09 here has to match the dates in SeedDays. All forms are registered because some of
  // them open others by themselves.
  void SetUp() override {
    AppFormFixture::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 8, 9), QTime(9, 0)); });
    Forms::Register<TForm176>();
    Forms::Register<TForm177>();
    Forms::Register<TForm178>();
    Forms::Register<TForm179>();
    Forms::Register<TForm173>();
    Forms::Register<TForm174>();
    Forms::Register<TForm180>();
  }
  // Takes the set time away before the base tears down, so that it does not reach a later test.
  void TearDown() override {
    AppClock::SetNow({});
    AppFormFixture::TearDown();
  }

  TQvlTable& Diary() { return *DataModule->tbl_HINaplo; }
  TQvlTable& NameDays() { return *DataModule->tbl_Nevnap; }
  // Reads SZOV through the table as it stands, so the result follows the filter and order the open
  // form has set: after a day is chosen only that day's entries come back.
  std::vector<std::string> Texts() { return ColumnOf(Diary(), "SZOV"); }

  // Entries of three days; the one of 08.09 first in the table's natural order.
  void SeedDays() {
    // The day of the clock gets one open and one done entry, its neighbours one open entry each.
    // The first LEIR holds a CR LF pair, which the memo is expected to show as a single line feed.
    Seed("HINaplo", {"DAT", "TIME", "SZOV", "LEIR", "OK"},
         {{"2015.08.09", "08:15", "Bank", "Kivonat\r\nkérése", false},
          {"2015.08.08", "10:00", "Tegnapi", "", false},
          {"2015.08.09", "09:30", "Szállító hívása", "", true},
          {"2015.08.10", "11:00", "Holnapi", "", false}});
  }

  // Shows the maintenance window and runs script inside it.
  void Maintain(const std::function<void(TForm176&, FormDriver&)>& script) {
    // The script must be in place before ShowModal, which returns only when the form is closed.
    // Closing after the script is what ends the wait, so a script leaves this window open and
    // finishes every form it opened itself.
    GuiTest::OnModal<TForm176>([&](TForm176& form) {
      FormDriver driver(form);
      script(form, driver);
      form.Close();
    });
    Forms::ShowModal("TForm176");
  }

  // Moves the calendar and then emits its click signal by hand with the same day, since the form
  // is to react as it does to a user's click.
  static void ChooseDay(FormDriver& driver, const QDate& day) {
    auto& calendar = driver.Find<TMonthCalendar>("MonthCalendar1");
    calendar.SetDate(day);
    emit calendar.clicked(day);
  }
};

TEST_F(DiaryTest, TheChosenDayShowsItsEntriesAndItsNameDay) {
  SeedDays();
  Maintain([&](TForm176&, FormDriver& driver) {
    EXPECT_EQ(driver.Label("Label2"), "2015.08.09");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Bank", "Szállító hívása"}));
    EXPECT_EQ(driver.Label("Label5"), "Emőd");
    EXPECT_EQ(driver.Label("Label7"), "") << "the shipped names carry no meaning";
    EXPECT_EQ(driver.Find<TDBMemo>("DBMemo1").toPlainText(), "Kivonat\nkérése");

    // A day with no name-day row and no entries.
    ChooseDay(driver, QDate(2016, 2, 29));
    EXPECT_EQ(driver.Label("Label2"), "2016.02.29");
    EXPECT_EQ(driver.Label("Label5"), "Nem ismert");
    EXPECT_EQ(driver.Label("Label7"), "Nem ismert");
    EXPECT_TRUE(Texts().empty());

    ChooseDay(driver, QDate(2015, 8, 10));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Holnapi"}));
    EXPECT_EQ(driver.Label("Label5"), "Lőrinc");

    // A name-day table that cannot be searched by the key answers with an engine error.
    TQvlTable* nameDays = DataModule->tbl_Nevnap;
    // The lookup goes through the module's pointer, so pointing it at another table makes the
    // search fail. The real table is put back before the window closes, because closing restores
    // the name-day table's filter.
    DataModule->tbl_Nevnap = DataModule->tbl_AZ_tmp;
    GuiTest::ExpectMessage("Névnap keresés:", "Hiba történt !!!", mrOk);
    ChooseDay(driver, QDate(2015, 8, 8));
    DataModule->tbl_Nevnap = nameDays;
    EXPECT_EQ(driver.Label("Label5"), "Nem ismert");
    // A failed name-day search does not stop the day's entries from being listed.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Tegnapi"}));
  });
}

TEST_F(DiaryTest, ClosingGivesBothTablesTheirFiltersBack) {
  SeedDays();
  struct TCase {
    const char* DiaryFilter;
    bool DiaryFiltered;
    const char* NameFilter;
    bool NameFiltered;
  };
  // Filter text and filter flag are separate settings, so the third case has texts with both flags
  // off. In the second case the active NEV='Ábel' would hide Emőd if the form searched without
  // lifting it.
  const TCase cases[] = {{"", false, "", false},
                         {"OK<>'true'", true, "NEV='Ábel'", true},
                         {"SZOV='x'", false, "NEV='Ábel'", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DiaryFilter);
    Diary().SetFilter(c.DiaryFilter);
    Diary().SetFiltered(c.DiaryFiltered);
    NameDays().SetFilter(c.NameFilter);
    NameDays().SetFiltered(c.NameFiltered);
    // Set in every round, because the window leaves the name days on DAT: unlike the filters, this
    // index is not given back.
    NameDays().SetIndexName("NEV");
    Maintain([&](TForm176&, FormDriver& driver) {
      EXPECT_EQ(driver.Label("Label5"), "Emőd") << "the name days are searched unfiltered";
    });
    EXPECT_EQ(Diary().Filter(), c.DiaryFilter);
    EXPECT_EQ(Diary().Filtered(), c.DiaryFiltered);
    EXPECT_EQ(NameDays().Filter(), c.NameFilter);
    EXPECT_EQ(NameDays().Filtered(), c.NameFiltered);
    EXPECT_EQ(NameDays().IndexName(), "DAT");
  }
}

TEST_F(DiaryTest, AnEmptyDayRefusesTheEntryButtonsAndAnEntryIsTickedOffOnce) {
  SeedDays();
  Maintain([&](TForm176&, FormDriver& driver) {
    ChooseDay(driver, QDate(2015, 8, 11));
    // Change, delete and tick-off all need a current entry; on a day without entries each one
    // answers with the same message and opens no form.
    for (const char* button : {"BitBtn2", "BitBtn3", "BitBtn4"}) {
      SCOPED_TRACE(button);
      GuiTest::ExpectMessage(Attention, NoEntry, mrOk);
      driver.Press(button);
    }
    ChooseDay(driver, QDate(2015, 8, 10));
    GuiTest::ExpectMessage(Done, "Kiválasztott bejegyzés elintézettként megjelölve !", mrOk);
    driver.Press("BitBtn4");
    GuiTest::ExpectMessage(Attention,
                           "A kiválasztott bejegyzés már meg van jelölve elintézettként !!!", mrOk);
    driver.Press("BitBtn4");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Holnapi"})) << "still listed";
    EXPECT_TRUE(Diary().FieldByName("OK")->AsBoolean());
    // Column 2 is the third grid column, the OK flag; its display text is read through the model,
    // as the grid would paint it.
    const TDataSetModel& grid = driver.Find<TDBGrid>("DBGrid1").Model();
    EXPECT_EQ(grid.data(grid.index(0, 2), Qt::DisplayRole).toString(), "Igen")
        << "the grid shows the flag as the program's own word";
  });
  // The window has given the table its unfiltered state back, so the entry of 08.10 can be found
  // again although the clock stands at 08.09. Refreshing first makes the check look at stored
  // data.
  Diary().Refresh();
  ASSERT_TRUE(Diary().Locate("SZOV", Variant(std::string("Holnapi")), 0));
  EXPECT_TRUE(Diary().FieldByName("OK")->AsBoolean()) << "stored";
}

TEST_F(DiaryTest, ANewEntryNeedsAWholeTimeAndAText) {
  struct TCase {
    const char* Time; // put into the mask as a paste does
    const char* Text;
    const char* Message; // nullptr: stored
  };
  // The rows follow the order of the checks: time given, time complete, text given. Only the shape
  // of the time is judged: "9 :30" and "10:3" have a gap, while "25:99" fills all four places and
  // passes on to the text check. A text of three spaces counts as empty.
  const TCase cases[] = {
      {"", "Teszt", "Az időpont megadása kötelező !!!"},
      {"9 :30", "Teszt", "Hibás az időpont formátuma (helyes formátum: oo:pp) !!!"},
      {"10:3", "Teszt", "Hibás az időpont formátuma (helyes formátum: oo:pp) !!!"},
      {"25:99", "   ", "A bejegyzéshez szöveg megadása kötelező !!!"},
      {"25:99", "Éjfél után", nullptr},
  };
  Maintain([&](TForm176&, FormDriver& maintenance) {
    ChooseDay(maintenance, QDate(2015, 8, 12));
    // This script waits until BitBtn1 of the maintenance window opens the form. The form stays
    // open through all the cases, so each one sets all three inputs anew.
    GuiTest::OnModal<TForm177>([&](TForm177& form) {
      FormDriver driver(form);
      EXPECT_EQ(driver.Text("Edit1"), "2015.08.12");
      for (const TCase& c : cases) {
        SCOPED_TRACE(c.Time);
        auto& mask = driver.Find<TMaskEdit>("MaskEdit1");
        mask.SetText(c.Time);
        driver.Find<QLineEdit>("Edit3").setText(c.Text);
        driver.Find<QPlainTextEdit>("Memo1").setPlainText("első sor\nmásodik sor");
        if (c.Message) GuiTest::ExpectMessage(Attention, c.Message, mrOk);
        driver.Press("BitBtn2");
        if (c.Message) {
          EXPECT_EQ(driver.Text("Edit3"), c.Text) << "the inputs stay";
          continue;
        }
        // An empty mask reads as two blanks, the colon and two blanks, not as an empty string. The
        // date is kept, so further entries go to the same day.
        EXPECT_EQ(driver.Text("MaskEdit1"), "  :  ") << "ready for the next entry";
        EXPECT_EQ(driver.Text("Edit3"), "");
        EXPECT_EQ(driver.Find<QPlainTextEdit>("Memo1").toPlainText(), "");
        EXPECT_EQ(driver.Text("Edit1"), "2015.08.12");
      }
      form.Close();
    });
    maintenance.Press("BitBtn1");
    // Of the five attempts only the last was stored.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Éjfél után"}));
  });
  Diary().First();
  EXPECT_EQ(Diary().FieldByName("DAT")->AsString(), "2015.08.12");
  EXPECT_EQ(Diary().FieldByName("TIME")->AsString(), "25:99");
  // The memo's line feed is stored as CR LF, the reverse of what the display does with the seeded
  // text.
  EXPECT_EQ(Diary().FieldByName("LEIR")->AsString(), "első sor\r\nmásodik sor");
  EXPECT_FALSE(Diary().FieldByName("OK")->AsBoolean());
}

TEST_F(DiaryTest, AChangeIsStoredAndAnAbandonedOneGivesTheEntryBack) {
  SeedDays();
  Maintain([&](TForm176&, FormDriver& maintenance) {
    // Closed without storing: nothing changes and the lock goes.
    GuiTest::OnModal<TForm178>([&](TForm178& form) {
      FormDriver driver(form);
      // The table's edit state is what holds the entry against other users, so it has to begin
      // before the form shows.
      EXPECT_EQ(Diary().State(), dsEdit) << "the entry is held while the form shows";
      EXPECT_EQ(driver.Text("MaskEdit1"), "08:15");
      EXPECT_EQ(driver.Find<QPlainTextEdit>("Memo1").toPlainText(), "Kivonat\nkérése");
      driver.Find<QLineEdit>("Edit3").setText("Elvetett");
      driver.Press("BitBtn1");
    });
    maintenance.Press("BitBtn2");
    EXPECT_EQ(Diary().State(), dsBrowse);
    {
      // A second user can take the edit lock only if the abandoned change let go of it. That user
      // frees it again before the next change starts.
      TOtherUser other(DataDir, "Hinapl", "edit");
      EXPECT_TRUE(other.Held) << "no lock left behind";
      EXPECT_TRUE(other.Free());
    }
    Diary().Refresh();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Bank", "Szállító hívása"}));

    // Stored: the form stays open and shows the stored entry; the done flag is untouched.
    Diary().Last();
    // The cursor now stands on "Szállító hívása", the entry already done, so the check of OK at
    // the end proves that storing a change leaves the flag alone.
    GuiTest::OnModal<TForm178>([&](TForm178& form) {
      FormDriver driver(form);
      driver.Find<TMaskEdit>("MaskEdit1").SetText("1 :00");
      GuiTest::ExpectMessage(Attention, "Hibás az időpont formátuma (helyes formátum: oo:pp) !!!",
                             mrOk);
      // The refused time keeps the form open with the edit still going, so the corrected values
      // can be stored by the next press.
      driver.Press("BitBtn2");
      driver.Find<TMaskEdit>("MaskEdit1").SetText("14:00");
      driver.Find<QLineEdit>("Edit3").setText("Szállító visszahívása");
      GuiTest::ExpectMessage(Attention, "Adatok módosítása rendben megtörtént !!!", mrOk);
      driver.Press("BitBtn2");
      EXPECT_EQ(driver.Text("Edit3"), "Szállító visszahívása");
      EXPECT_TRUE(form.isVisible());
      driver.Press("BitBtn1");
    });
    maintenance.Press("BitBtn2");
  });
  Diary().Refresh();
  ASSERT_TRUE(Diary().Locate("SZOV", Variant(std::string("Szállító visszahívása")), 0));
  EXPECT_EQ(Diary().FieldByName("TIME")->AsString(), "14:00");
  EXPECT_TRUE(Diary().FieldByName("OK")->AsBoolean());
}

TEST_F(DiaryTest, AnEntryAnotherUserHoldsIsNotOpened) {
  SeedDays();
  Maintain([&](TForm176&, FormDriver& maintenance) {
    // The lock must be held before the buttons are pressed and is freed only after both, so each
    // press meets it.
    TOtherUser other(DataDir, "Hinapl", "edit");
    ASSERT_TRUE(other.Held);
    for (const char* button : {"BitBtn2", "BitBtn3"}) {
      SCOPED_TRACE(button);
      // The question offers another try; No ends it and the table stays in browse state.
      GuiTest::ExpectMessage(Attention, EditRefused, mrNo);
      maintenance.Press(button); // no entry form is scripted: none may show
      EXPECT_EQ(Diary().State(), dsBrowse);
    }
    EXPECT_TRUE(other.Free());
  });
}

TEST_F(DiaryTest, DeletingRemovesTheEntryAndClosesTheForm) {
  SeedDays();
  Maintain([&](TForm176&, FormDriver& maintenance) {
    GuiTest::OnModal<TForm179>([&](TForm179& form) {
      FormDriver driver(form);
      EXPECT_EQ(driver.Text("Edit3"), "Bank");
      EXPECT_TRUE(driver.Find<QLineEdit>("Edit3").isReadOnly());
      // isVisibleTo tells whether the button itself is hidden, whether or not the form is on
      // screen.
      EXPECT_FALSE(driver.Find<QPushButton>("BitBtn3").isVisibleTo(&form));
      GuiTest::ExpectMessage(Done, "A napló bejegyzés törlése megtörtént !", mrOk);
      driver.Press("BitBtn2");
      // Deleting closes the form by itself, so this script has no Close of its own.
      EXPECT_FALSE(form.isVisible());
    });
    maintenance.Press("BitBtn3");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Szállító hívása"}));
  });
  Diary().Refresh();
  EXPECT_FALSE(Diary().Locate("SZOV", Variant(std::string("Bank")), 0));
}

TEST_F(DiaryTest, TheSearchMovesByTextAndGivesIndexAndFlagBack) {
  SeedDays();
  // Both entries whose text begins with "Szá" are done, so the active filter OK<>'true' would hide
  // them; finding them shows that the search lifts it.
  Seed("HINaplo", {"DAT", "TIME", "SZOV", "OK"},
       {{"2015.09.01", "07:00", "Számla kiküldése", true}});
  Diary().SetIndexName("DAT");
  Diary().SetFilter("OK<>'true'");
  Diary().SetFiltered(true);
  GuiTest::OnModal<TForm180>([&](TForm180& form) {
    FormDriver driver(form);
    EXPECT_EQ(form.windowTitle(), "Naplóbejegyzés keresés (szöveg szerint):");
    EXPECT_FALSE(Diary().Filtered()) << "done entries are found too";
    // Only the flag is switched off; the filter text stays in place, ready for closing.
    EXPECT_EQ(Diary().Filter(), "OK<>'true'");
    const TDBGrid& grid = driver.Find<TDBGrid>("DBGrid1");
    ASSERT_EQ(grid.ColumnCount(), 4);
    EXPECT_EQ(grid.Column(0).Title, "Szöveg");
    EXPECT_EQ(grid.Column(0).Width, 367);
    EXPECT_EQ(grid.Column(3).Title, "OK");
    const TDBNavigator& navigator = driver.Find<TDBNavigator>("DBNavigator1");
    EXPECT_FALSE(navigator.IsVisible(nbFirst));
    driver.Type("Edit1", "Szám");
    EXPECT_EQ(Diary().FieldByName("SZOV")->AsString(), "Számla kiküldése");
    // Typing adds to what is there, so the input is emptied first. "Szá" then stops at the first
    // match in text order, "Szállító hívása", which comes before "Számla kiküldése".
    driver.Find<QLineEdit>("Edit1").clear();
    driver.Type("Edit1", "Szá");
    EXPECT_EQ(Diary().FieldByName("SZOV")->AsString(), "Szállító hívása");
    GuiTest::OnModal<TForm174>([&](TForm174& view) {
      EXPECT_EQ(FormDriver(view).Text("DBEdit4"), "Szállító hívása");
      view.Close();
    });
    driver.Press("BitBtn3");
    driver.Press("BitBtn1");
  });
  Forms::ShowModal("TForm180");
  EXPECT_EQ(Diary().IndexName(), "DAT");
  EXPECT_TRUE(Diary().Filtered());
  EXPECT_EQ(Diary().Filter(), "OK<>'true'");
}

TEST_F(DiaryTest, TheTaskListCountsItsRowsAndShowsAnEntryOnDoubleClick) {
  SeedDays();
  // The caller sets the filter; the list shows what it lets through. Dates written year first
  // compare correctly as text. Of the four entries "Szállító hívása" is done and "Holnapi" is
  // later, which leaves two.
  Diary().SetFilter("\"DAT\"<='2015.08.09' and OK<>'true'");
  Diary().SetFiltered(true);
  GuiTest::OnModal<TForm173>([&](TForm173& form) {
    FormDriver driver(form);
    EXPECT_EQ(driver.Label("Label2"), "2");
    // "Tegnapi" comes first although "Bank" was seeded before it: the list is in date order.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Tegnapi", "Bank"}));
    GuiTest::OnModal<TForm174>([&](TForm174& view) {
      FormDriver record(view);
      EXPECT_EQ(record.Label("Label7"), "2");
      EXPECT_EQ(record.Text("DBEdit1"), "2015.08.08");
      const TDBNavigator& navigator = record.Find<TDBNavigator>("DBNavigator1");
      EXPECT_TRUE(navigator.IsVisible(nbLast));
      EXPECT_FALSE(navigator.IsVisible(nbRefresh));
      EXPECT_FALSE(record.Find<QWidget>("SpeedButton2").isVisibleTo(&view)) << "no filter";
      view.Close();
    });
    emit driver.Find<TDBGrid>("DBGrid1").DblClick();
    form.Close();
  });
  Forms::ShowModal("TForm173");
}

TEST_F(DiaryTest, TheEntryPrintsItsValuesBesideTheirCaptions) {
  SeedDays();
  ASSERT_TRUE(Diary().Locate("SZOV", Variant(std::string("Bank")), 0));
  std::vector<QString> texts;
  // The hook receives the finished document and copies out the texts of its first page. It refers
  // to a local variable, so it is removed once the form has closed.
  SetQRPreviewHook(
      [&](const TQuickReport&, const TQRDocument& document) { texts = document.PageTexts(0); });
  GuiTest::OnModal<TForm174>([&](TForm174& view) {
    FormDriver(view).Press("SpeedButton1");
    view.Close();
  });
  Forms::ShowModal("TForm174");
  SetQRPreviewHook({});
  const std::vector<QString> expected = {"Tárolt határidő napló bejegyzés",
                                         "Dátum:",
                                         "2015.08.09",
                                         "Időpont:",
                                         "08:15",
                                         "OK:",
                                         "Nem",
                                         "Szöveg:",
                                         "Bank",
                                         "Leírás:",
                                         "Kivonat",
                                         "kérése"};
  auto at = texts.begin();
  // Each search starts at the last match, so other texts may stand between but the order must
  // hold. The two lines of the description are printed as separate texts.
  for (const QString& text : expected) {
    at = std::find(at, texts.end(), text);
    ASSERT_NE(at, texts.end()) << text.toStdString() << " in order";
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1. oldal"), texts.end());

  QTemporaryDir dir;
  // The report is also built without a form or table, from five values: date, time, flag word,
  // text, description.
  auto report = MakeQuickReport175();
  FillQuickReport175(*report, {"2015.08.09", "08:15", "Igen", "Bank", "Kivonat"});
  ASSERT_TRUE(report->SaveToPdf(dir.path() + "/diary.pdf"));
  QProcess text;
  // Needs the pdftotext program; the final "-" sends its text to standard output. If it cannot
  // start, the wait below returns false and the test stops there.
  text.start("pdftotext", {"-layout", dir.path() + "/diary.pdf", "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* wanted : {"Tárolt határidő napló bejegyzés", "1. oldal", "Igen", "Kivonat"})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(wanted))) << wanted;
}
