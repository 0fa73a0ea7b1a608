/*
 * Drives the main window through its real menu against seeded tables: start-up reminders, closing,
 * the diary and claim lists, deleting whole registers, the about box and the update. MainFormTest
 * fixes the clock in Now and counts terminations instead of ending the process. A test usually
 * seeds its tables, queues the answers for the coming boxes and modal forms, shows the window with
 * ShowMainForm and then runs items with Trigger. Answers must be queued first, because a modal
 * form or message holds up the call that opened it. MainMenuTest and DeleteAllTest build on this
 * fixture with doubles for the menu's targets and with linked invoice tables.
 */
#include "AppDates.h"
#include "AppFixture.h"
#include "FormDriver.h"
#include "LockHolder.h"
#include "MainMenu.h"
#include "OverdueListForm.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "StatisticsForms.h"
#include "TableActions.h"
#include "UiShell.h"
#include "Unit1.h"
#include "Unit164.h"
#include "Unit173.h"
#include "Unit193.h"
#include "Unit198.h"
#include "Unit329.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <map>

namespace {
const QString Attention = "Figyelem:";
// These three texts answer the start-up reminders of a database with nothing due, in the order in
// which they appear: diary, receivables, payables.
const QString NoDiaryToday =
    "Mai napra nincs a határidő naplóba bejegyzett és el nem végzett feladat !!!";
const QString NoOverdueReceivable = "Nincs lejárt vevőkkel szembeni követelés !!!";
const QString NoOverduePayable = "Nincs lejárt szállítókkal szembeni tartozás !!!";

// A stand-in for a form the menu or a reminder shows.
class TDoubleForm : public TOrmForm {
public:
  // The tests find the children by object name, so the names must match those the program looks
  // up: Label1 receives the diary caption, and the two edits serve as senders of a refused amount.
  TDoubleForm() : TOrmForm("Double") {
    auto* label = new QLabel(this);
    label->setObjectName("Label1");
    auto* edit5 = new QLineEdit(this);
    edit5->setObjectName("DBEdit5");
    auto* edit9 = new QLineEdit(this);
    edit9->setObjectName("DBEdit9");
  }
};

// The reference is taken before the pointer is moved away and is good only while the form stays
// registered. Every double has the same type, so tests tell them apart by id or address.
TDoubleForm& RegisterDouble(std::string_view id) {
  auto form = std::make_unique<TDoubleForm>();
  TDoubleForm& result = *form;
  Forms::Detail::Add(id, typeid(TDoubleForm), std::move(form));
  return result;
}

// The hour has one digit on purpose: the panel must show "9:05:03" without a leading zero.
QDateTime At(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(9, 5, 3));
}
} // namespace

// Shared set-up for the main window tests. Now, Terminated and StartDirectory are the state a test
// may read or change; TearDown undoes the process-wide settings, so no test inherits them from the
// one before.
class MainFormTest : public AppFixture {
protected:
  // The base set-up comes first, since the data module it provides is then made the global one.
  void SetUp() override {
    AppFixture::SetUp();
    StartDirectory = QDir::currentPath();
    SetDataModule2(DataModule.get());
    Now = At(2015, 8, 9);
    // The clock reads Now through this at each call, so a test moves the date simply by assigning
    // to Now, even after the window is shown.
    AppClock::SetNow([this] { return Now; });
  }
  // Forms go first, while the data module they work on is still set. The clock function holds this
  // and must be taken out before the fixture object ends.
  void TearDown() override {
    Forms::Clear();
    Reports::Clear();
    AppClock::SetNow({});
    SetDataModule2(nullptr);
    // The help and update items move to the start directory, which a test may remove.
    QDir::setCurrent(StartDirectory);
    AppFixture::TearDown();
  }

  // The main window shown as at start: the tables closed first, so that its first show
  // opens them; the reminders of an empty database answered.
  TForm1& ShowMainForm(bool emptyReminders = true) {
    DataModule->CloseAll();
    // The reference stays usable until Forms::Clear, which TearDown calls.
    TForm1& form = Forms::Register<TForm1>();
    // Ending the program only raises a counter, so the test process lives on and can check how
    // often it was asked to end.
    form.SetTerminate([this] { ++Terminated; });
    // A test that seeds due entries passes false and queues its own answers, in the order diary,
    // receivables, payables.
    if (emptyReminders) {
      GuiTest::ExpectMessage(Attention, NoDiaryToday, mrOk);
      GuiTest::ExpectMessage(Attention, NoOverdueReceivable, mrOk);
      GuiTest::ExpectMessage(Attention, NoOverduePayable, mrOk);
    }
    form.show();
    // The reminders come once the window is on screen, over it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StartupRemindersDone(); }, 5000));
    return form;
  }

  // Runs a menu item as a user could: the states are refreshed first, because an item whose target
  // was registered later is still disabled, and trigger() on a disabled action does nothing. A
  // failed ASSERT here leaves only this function, not the calling test. The handler has finished
  // when Trigger returns.
  void Trigger(TForm1& form, const QString& item) {
    QAction* action = form.MenuItem(item);
    ASSERT_NE(action, nullptr) << item.toStdString();
    form.UpdateMenuStates();
    ASSERT_TRUE(action->isEnabled()) << item.toStdString();
    action->trigger();
  }

  // Read by the clock on every call; SetUp puts it on 9 August 2015, a Sunday.
  QDateTime Now;
  int Terminated = 0;
  QString StartDirectory;
};

TEST_F(MainFormTest, FirstShowOpensEveryTableAndRemindsOnce) {
  TForm1& form = ShowMainForm();
  for (TQvlTable* table : DataModule->Tables())
    EXPECT_TRUE(table->Active()) << table->TableName();
  EXPECT_EQ(form.v_prdir, QDir::currentPath());
  EXPECT_EQ(form.PanelText(1), "2015.08.09 9:05:03");
  EXPECT_EQ(form.windowTitle(), "Ormidal V1.1.0.0");
  Now = At(2016, 2, 29);
  // The panel does not follow the clock by itself; the timer's handler is called directly instead
  // of waiting for a tick.
  form.Timer1Timer();
  EXPECT_EQ(form.PanelText(1), "2016.02.29 9:05:03");
  // No answers are queued for the second show, so a repeated reminder would be an unexpected box
  // and fail the test.
  form.hide();
  form.show(); // no second start-up
}

TEST_F(MainFormTest, OverdueClaimsAreListedByTheirState) {
  // FIZHI today or earlier, unsettled, valid: overdue; settled, invalid or later: not.
  Seed("Vev_sz_k", {"SZLASZ", "FIZHI", "SUMKIEGY", "ERT"},
       {{"V-1", "2015.08.09", false, true},
        {"V-2", "2015.08.01", false, true},
        {"V-3", "2015.08.01", true, true},
        {"V-4", "2015.08.01", false, false},
        {"V-5", "2015.08.10", false, true}});
  // The only payable is settled, so this register yields the "nothing overdue" message queued
  // below.
  Seed("Szall_sz_t", {"SZLASZ", "FIZHI", "SUMKIEGY", "ERT"}, {{"S-1", "2015.08.09", true, true}});
  // One diary entry is both open and dated today, which is enough to bring up the diary list in
  // place of its message.
  Seed("HINaplo", {"DAT", "SZOV", "OK"},
       {{"2015.08.09", "kész", true},
        {"2015.08.09", "nyitott", false},
        {"2015.08.08", "tegnap", false}});
  TQvlTable& claims = *DataModule->tbl_Vev_sz_k;
  RegisterDouble("TForm173");
  // The real list forms are registered, not doubles, because the count in Label3 is computed by
  // the form itself.
  for (const TStatisticsForm& form : OverdueListForms())
    form.Register();
  GuiTest::OnModal<TDoubleForm>([](TDoubleForm& shownForm) {
    EXPECT_EQ(FormDriver(shownForm).Label("Label1"),
              "Mai napra szóló határidő napló bejegyzések száma");
    shownForm.Close();
  });
  int shown = 0;
  GuiTest::OnModal<TForm329>([&](TForm329& list) {
    ++shown;
    // V-1, due today, and V-2, due earlier, remain. V-3 is settled, V-4 is invalid and V-5 falls
    // due tomorrow.
    EXPECT_EQ(FormDriver(list).Label("Label3"), "2");
    // The dates compare correctly as text, since year, month and day stand in that order with
    // leading zeros.
    EXPECT_EQ(claims.Filter(), "\"FIZHI\"<='2015.08.09' and SUMKIEGY='false' and ERT='true'");
    EXPECT_TRUE(claims.Filtered());
    list.Close();
  });
  GuiTest::ExpectMessage(Attention, NoOverduePayable, mrOk);
  ShowMainForm(false);
  EXPECT_EQ(shown, 1);
  // The reminder's filter is gone once the list closes; left on, it would hide claims from every
  // later use of the table.
  EXPECT_FALSE(claims.Filtered());
}

TEST_F(MainFormTest, TheDiaryTaskListShowsWithItsLabelAndTheUsersFilterComesBack) {
  // Only the first entry is due today, but both lie between 9 and 31 August, so the month's list
  // below has two records.
  Seed("HINaplo", {"DAT", "SZOV", "OK"},
       {{"2015.08.09", "nyitott", false}, {"2015.08.20", "később", false}});
  TDoubleForm& taskList = RegisterDouble("TForm173");
  GuiTest::OnModal<TDoubleForm>([](TDoubleForm& shownForm) {
    EXPECT_EQ(FormDriver(shownForm).Label("Label1"),
              "Mai napra szóló határidő napló bejegyzések száma");
    shownForm.Close();
  });
  GuiTest::ExpectMessage(Attention, NoOverdueReceivable, mrOk);
  GuiTest::ExpectMessage(Attention, NoOverduePayable, mrOk);
  TForm1& form = ShowMainForm(false);
  TQvlTable& diary = *DataModule->tbl_HINaplo;
  // The user's filter is set but switched off. Text and switch are separate states, and both must
  // survive the task list, which puts its own filter on the same table.
  diary.SetFilter("SZOV='később'");
  diary.SetFiltered(false);
  int shown = 0;
  GuiTest::OnModal<TDoubleForm>([&](TDoubleForm& shownForm) {
    EXPECT_EQ(&shownForm, &taskList);
    EXPECT_EQ(FormDriver(shownForm).Label("Label1"),
              "Erre a hónapra szóló határidő napló bejegyzések száma");
    // Counted while the list is open, so the month's filter is in force: the user's filter alone
    // would leave one record.
    EXPECT_EQ(diary.RecordCount(), 2);
    ++shown;
    shownForm.Close();
  });
  Trigger(form, "Hnapban1");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(diary.Filter(), "SZOV='később'");
  EXPECT_FALSE(diary.Filtered());
  GuiTest::ExpectMessage(Attention,
                         "Nincs erre az évre bejegyzett, és a mai napig el nem végzett (lejárt) "
                         "határidő !!!",
                         mrOk);
  // On 1 January the overdue period is that single day. The 2015 entries are still open but belong
  // to the year before, so the message comes instead of the list.
  Now = At(2016, 1, 1);
  Trigger(form, "Lejrt1");
}

// Week, month and year run from today to the end of the period, so nothing earlier is listed.
// Lejart runs the other way, from 1 January to today. The cases sit on the edges: a Sunday closes
// its own week, a Monday reaches six days ahead to the 16th, and February 2016 ends on the 29th.
TEST(DiaryPeriodTest, EndsOnTheLastDayOfThePeriod) {
  struct TCase {
    QDate Today;
    TDiaryPeriod Period;
    const char* First;
    const char* Last;
  };
  const TCase cases[] = {
      {QDate(2015, 8, 9), TDiaryPeriod::Heten, "2015.08.09", "2015.08.09"}, // a Sunday
      {QDate(2015, 8, 10), TDiaryPeriod::Heten, "2015.08.10", "2015.08.16"},
      {QDate(2015, 12, 31), TDiaryPeriod::Honapban, "2015.12.31", "2015.12.31"},
      {QDate(2015, 12, 31), TDiaryPeriod::Evben, "2015.12.31", "2015.12.31"},
      {QDate(2016, 2, 1), TDiaryPeriod::Honapban, "2016.02.01", "2016.02.29"},
      {QDate(2016, 12, 31), TDiaryPeriod::Evben, "2016.12.31", "2016.12.31"},
      {QDate(2016, 3, 1), TDiaryPeriod::Evben, "2016.03.01", "2016.12.31"},
      {QDate(2015, 1, 1), TDiaryPeriod::Lejart, "2015.01.01", "2015.01.01"},
      {QDate(2015, 8, 9), TDiaryPeriod::Lejart, "2015.01.01", "2015.08.09"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DiaryPeriodFilter(c.Period, c.Today),
              QString("\"DAT\">='%1' and \"DAT\"<='%2' and OK<>'true'").arg(c.First, c.Last))
        << c.Today.toString().toStdString();
  // A single day is tested for equality, not as a range, so its filter has a form of its own.
  EXPECT_EQ(DiaryPeriodFilter(TDiaryPeriod::Ma, QDate(2015, 8, 9)),
            "\"DAT\"='2015.08.09' and OK<>'true'");
}

// The special message depends on form and edit together: TForm11 with DBEdit5 gets it, while the
// same edit on another form, or another edit on the same form, gets the exception's own text.
TEST_F(MainFormTest, AmountEditsOfClaimFormsGetTheirFieldMessage) {
  TDoubleForm& receivable = RegisterDouble("TForm11");
  TDoubleForm& other = RegisterDouble("TForm900");
  TForm1& form = ShowMainForm();
  // The framework's refusal of letters in an amount field, as the edit's write raises it.
  std::exception_ptr refused;
  // The table is open by now because the first show opened it. A real refused write supplies the
  // exception, so the test uses the type the program actually meets.
  DataModule->tbl_Vev_sz_k->Append();
  try {
    DataModule->tbl_Vev_sz_k->FieldByName("SUMBR")->SetAsString("abc");
  } catch (...) {
    refused = std::current_exception();
  }
  // The half-made record is dropped, so it can neither be posted nor block later work on the
  // table.
  DataModule->tbl_Vev_sz_k->Cancel();
  ASSERT_TRUE(refused);
  GuiTest::ExpectMessage("Hiba történt:", "Hibás a bruttó végösszeg !!!", mrOk);
  Application::HandleException(receivable.findChild<QLineEdit*>("DBEdit5"), refused);
  GuiTest::ExpectMessage(Application::Title(), Application::ExceptionText(refused), mrOk);
  Application::HandleException(other.findChild<QLineEdit*>("DBEdit5"), refused);
  GuiTest::ExpectMessage(Application::Title(), Application::ExceptionText(refused), mrOk);
  Application::HandleException(receivable.findChild<QLineEdit*>("DBEdit9"), refused);
  (void)form;
}

TEST_F(MainFormTest, ClosingAsksAndNoKeepsEverythingOpen) {
  TForm1& form = ShowMainForm();
  GuiTest::ExpectMessage(Attention, "Biztosan be kívánja fejezni a program használatát ?", mrNo);
  // A refused close must leave no trace: window visible, status panel blank and each table still
  // open.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.PanelText(0), "");
  for (TQvlTable* table : DataModule->Tables())
    EXPECT_TRUE(table->Active()) << table->TableName();
  GuiTest::ExpectMessage(Attention, "Biztosan be kívánja fejezni a program használatát ?", mrYes);
  // On Yes the tables are closed as part of closing the window, not left to the data module's end.
  EXPECT_TRUE(form.close());
  for (TQvlTable* table : DataModule->Tables())
    EXPECT_FALSE(table->Active()) << table->TableName();
}

// The menu item asks the same question as closing the window, but a Yes here is seen through the
// counter set with SetTerminate.
TEST_F(MainFormTest, BefejezesEndsOnlyOnYes) {
  TForm1& form = ShowMainForm();
  GuiTest::ExpectMessage(Attention, "Biztosan be kívánja fejezni a program használatát ?", mrNo);
  Trigger(form, "Befejezs1");
  EXPECT_EQ(Terminated, 0);
  EXPECT_EQ(form.PanelText(0), "");
  GuiTest::ExpectMessage(Attention, "Biztosan be kívánja fejezni a program használatát ?", mrYes);
  Trigger(form, "Befejezs1");
  EXPECT_EQ(Terminated, 1);
}

// The start-up reminders open over the main window: none before the window is on screen.
TEST_F(MainFormTest, TheRemindersOpenOverTheShownMainWindow) {
  DataModule->CloseAll();
  TForm1& form = Forms::Register<TForm1>();
  std::vector<bool> onScreen;
  // This hook takes the place of the queued answers, so each box can record whether the window was
  // exposed when it opened.
  SetMessageHook([&](const TMessageRequest&) {
    onScreen.push_back(form.isVisible() && form.windowHandle() && form.windowHandle()->isExposed());
    return int(mrOk);
  });
  form.show();
  // show() has returned but the event loop has not run since, so a reminder raised directly from
  // the show handler would already be listed here.
  EXPECT_TRUE(onScreen.empty()) << "a reminder came before the window was on screen";
  // An empty database gives exactly three reminders, one each for diary, receivables and payables.
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen.size() == 3; }, 5000));
  EXPECT_EQ(onScreen, std::vector<bool>(3, true));
  EXPECT_TRUE(form.StartupRemindersDone());
}

TEST_F(MainFormTest, WithoutTableFilesTheWindowShowsTheEnginesMessage) {
  // A directory beside the seeded one, so the fixture's own table files stay untouched.
  std::filesystem::path empty = std::filesystem::path(DataDir).parent_path() / "empty";
  std::filesystem::create_directories(empty);
  DataModule->CloseAll();
  auto bare = std::make_unique<TDataModule2>(empty.string());
  SetDataModule2(bare.get());
  TForm1& form = Forms::Register<TForm1>();
  std::vector<TMessageRequest> shown;
  SetMessageHook([&](const TMessageRequest& request) {
    shown.push_back(request);
    return int(mrOk);
  });
  form.show();
  // The program's message, the engine's text beneath it.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, "Hiba történt:");
  EXPECT_TRUE(shown[0].Text.startsWith("Az adatbázis nem nyitható meg !!!\n\n"))
      << shown[0].Text.toStdString();
  // The engine's wording is left open; the text only has to be longer than the program's part.
  EXPECT_GT(shown[0].Text.size(), QString("Az adatbázis nem nyitható meg !!!\n\n").size());
  EXPECT_TRUE(form.isVisible());
  // v_prdir stays empty when the tables fail to open, unlike after a normal start, where it holds
  // the current directory.
  EXPECT_TRUE(form.v_prdir.isEmpty());
  // The menu still works: the about box needs no table.
  Forms::Register<TForm198>();
  GuiTest::OnModal<TForm198>([](TForm198& about) { about.Close(); });
  Trigger(form, "Nvjegy1");
  // The local data module ends with this function, before TearDown runs, so the forms must go and
  // the global pointer must return to the fixture's module first.
  Forms::Clear();
  SetDataModule2(DataModule.get());
}

TEST_F(MainFormTest, AMissingGuideGivesTheHelpMessage) {
  TForm1& form = ShowMainForm();
  // Leaving the start directory shows that the help item itself goes back to v_prdir, even when it
  // finds no guide there.
  QDir::setCurrent("/");
  GuiTest::ExpectMessage("Hiba történt:",
                         "Leírás.pdf állomány nem található vagy nincs telepítve Acrobat PDF "
                         "olvasó program !!!",
                         mrOk);
  Trigger(form, "Segtsg1");
  EXPECT_EQ(QDir::currentPath(), form.v_prdir);
}

// No updater path is set here, so the item stays disabled and its status tip gives the reason in
// place of the usual hint.
TEST_F(MainFormTest, UpdateIsOfferedOnlyWithAnUpdater) {
  TForm1& form = ShowMainForm();
  form.UpdateMenuStates();
  QAction* update = form.MenuItem("Frissts1");
  ASSERT_NE(update, nullptr);
  EXPECT_FALSE(update->isEnabled());
  EXPECT_EQ(update->statusTip(), "Nincs telepítve frissítő program !");
}

class MainMenuTest : public MainFormTest {
protected:
  // Doubles for every form and report the menu shows; answers how many previews ran.
  void RegisterAllTargets() {
    for (const TMenuEntry& entry : MainMenuEntries()) {
      // An entry without a target opens nothing and needs no double.
      if (!*entry.Target) continue;
      if (entry.Family == TMenuFamily::PreviewIfNotEmpty)
        Reports::Register(entry.Target, [this](bool) { ++Previews; });
      else if (!Forms::IsRegistered(entry.Target))
        RegisterDouble(entry.Target);
    }
  }
  // Raised by each report double that runs, so zero proves that no preview got past the
  // empty-table check.
  int Previews = 0;
};

TEST_F(MainMenuTest, HoldsTheWholeMenuByKindAndFamily) {
  std::map<TMenuKind, int> kinds;
  std::map<TMenuFamily, int> families;
  for (const TMenuEntry& entry : MainMenuEntries()) {
    ++kinds[entry.Kind];
    if (entry.Kind == TMenuKind::Item) ++families[entry.Family];
    if (entry.Kind != TMenuKind::Separator && entry.Kind != TMenuKind::Menu) {
      EXPECT_NE(std::string(entry.Caption), "") << entry.Handler;
    }
  }
  // The counts pin the table as a whole: an entry added to or taken from the menu has to be
  // matched here.
  EXPECT_EQ(kinds[TMenuKind::Menu], 10);
  EXPECT_EQ(kinds[TMenuKind::Submenu], 87);
  EXPECT_EQ(kinds[TMenuKind::Separator], 40);
  EXPECT_EQ(kinds[TMenuKind::Item], 271);
  // These four families cover 263 of the 271 items; the other eight belong to families not counted
  // here.
  EXPECT_EQ(families[TMenuFamily::Show], 47);
  EXPECT_EQ(families[TMenuFamily::ShowIfNotEmpty], 185);
  EXPECT_EQ(families[TMenuFamily::PreviewIfNotEmpty], 22);
  EXPECT_EQ(families[TMenuFamily::DeleteAll], 9);

  TForm1& form = ShowMainForm();
  QStringList bar;
  for (QAction* action : form.menuBar()->actions())
    bar << action->text();
  EXPECT_EQ(bar, QStringList({"Adatbázis karbantartás", "Keresés", "Listázás", "Beállítások",
                              "Statisztika", "Határidő napló", "Címtár", "Archiválás", "Információ",
                              "Program vége"}));
  qsizetype menus = 0;
  // The search goes through all levels, so the 10 menus and 87 submenus add up to 97. Menus
  // without a title are left out.
  for (QMenu* menu : form.menuBar()->findChildren<QMenu*>())
    menus += !menu->title().isEmpty();
  EXPECT_EQ(menus, 97);
  // TForm19 is not registered yet, so the item is disabled and says so. Registering the form alone
  // changes nothing until UpdateMenuStates runs.
  EXPECT_EQ(form.MenuItem("Felvtel7")->statusTip(), "Ez a funkció még nem érhető el !");
  EXPECT_FALSE(form.MenuItem("Felvtel7")->isEnabled());
  RegisterDouble("TForm19");
  form.UpdateMenuStates();
  EXPECT_TRUE(form.MenuItem("Felvtel7")->isEnabled());
  EXPECT_EQ(form.MenuItem("Felvtel7")->statusTip(), "Partner adatok felvétele !");
  // Sends the tip as hovering over the item would, which is how the text reaches the first panel.
  form.MenuItem("Felvtel7")->showStatusText(&form);
  EXPECT_EQ(form.PanelText(0), "Partner adatok felvétele !");
}

TEST_F(MainMenuTest, AnEmptyTableGivesItsMessageAndNoForm) {
  // The menu's empty-table messages by table; the partner modification and deletion items
  // name the supplier table instead.
  const std::map<std::string_view, QString> messages{
      {"Partner", "Üres a partner adattábla !!!"},
      {"In_Szamla", "Üres a számla adattábla !!!"},
      {"Out_Szamla", "Üres a számla adattábla !!!"},
      {"Vev_sz_k", "Üres a vevőkkel szembeni követelés adattábla !!!"},
      {"Szall_sz_t", "Üres a szállítókkal szembeni tartozás adattábla !!!"},
      {"Alv_telj", "Üres az alvállalkozói teljesítmény adattábla !!!"},
      {"Egy_Kov_Kot", "Üres az egyéb követelés - kötelezettség adattábla !!!"},
      {"Szig_sz_ny", "Üres a szigorú számadású nyomtatványok adattábla !!!"},
      {"TE_Kisert", "Üres a kisértékű tárgyi eszköz adattábla !!!"},
      {"Termek", "Üres a termék adattábla !!!"},
      {"Iktatas", "Üres az iktatás adattábla !!!"},
      {"HINaplo", "Üres a határidő napló adattábla !!!"},
      {"Cimtar", "Üres a címtár adattábla !!!"},
      {"M_naplo", "Nem történt még archiválási esemény !!!"},
  };
  const std::map<QString, QString> ownMessages{
      {"Mdosts1", "Üres a szállító adattábla !!!"}, // "Partner adatok" > "Módosítás"
      {"Trls1", "Üres a szállító adattábla !!!"},   // "Partner adatok" > "Törlés"
  };
  TForm1& form = ShowMainForm();
  // Without its target an item would be disabled, and Trigger would fail before the empty-table
  // check is reached.
  RegisterAllTargets();
  int tested = 0;
  for (const TMenuEntry& entry : MainMenuEntries()) {
    if (entry.Family != TMenuFamily::ShowIfNotEmpty &&
        entry.Family != TMenuFamily::PreviewIfNotEmpty)
      continue;
    QString name = entry.Handler;
    // The item's name is its handler's name without the last five characters.
    name.chop(5);
    // A table missing from the map stops the test with its name, before at() below could throw.
    ASSERT_TRUE(messages.count(entry.Table)) << entry.Table;
    const auto own = ownMessages.find(name);
    // A message listed for the item itself wins over the one for its table.
    GuiTest::ExpectMessage(Attention, own != ownMessages.end() ? own->second : messages.at(entry.Table),
                           mrOk);
    Trigger(form, name);
    ++tested;
  }
  // 185 form items and 22 preview items make 207, so the loop has left none out.
  EXPECT_EQ(tested, 207);
  EXPECT_EQ(Previews, 0);
}

TEST_F(MainMenuTest, ATableWithRecordsShowsTheFormAndAFilterMatchingNothingCountsAsEmpty) {
  Seed("Partner", {"NEV"}, {{"A Kft."}});
  Seed("Out_Szamla", {"SZLASZ"}, {{"K-1"}});
  TForm1& form = ShowMainForm();
  RegisterAllTargets();
  int shown = 0;
  GuiTest::OnModal<TDoubleForm>([&](TDoubleForm& partnerSearch) {
    // All doubles share one type, so the address is what proves that the right form opened.
    EXPECT_EQ(&partnerSearch, &Forms::ById("TForm59"));
    ++shown;
    partnerSearch.Close();
  });
  Trigger(form, "Partneradatok1"); // "Keresés" > "Partner adatok"
  EXPECT_EQ(shown, 1);

  // The record is still there, but the active filter hides it. The check looks at what the filter
  // lets through, not at the stored rows.
  DataModule->tbl_Partner->SetFilter("NEV='senki'");
  DataModule->tbl_Partner->SetFiltered(true);
  GuiTest::ExpectMessage(Attention, "Üres a partner adattábla !!!", mrOk);
  Trigger(form, "Partneradatok1");

  // "Listázás" > "Számla" > "Kimenő" > "Listázás" > "Egyszerű" tests Out_Szamla.
  for (const TMenuEntry& entry : MainMenuEntries())
    if (std::string_view(entry.Target) == "TQuickReport103") {
      QString name = entry.Handler;
      name.chop(5);
      Trigger(form, name);
    }
  // One run also shows that a single entry leads to this report.
  EXPECT_EQ(Previews, 1);
}

namespace {
// The numbers belong to WithInvoices: 3 invoices with 2 + 1 + 4 = 7 items.
const QString InvoiceQuestion = "Számlák száma: 3. Számla tételek száma: 7.  Biztosan törli a "
                                "számla adatokat (a törlés nem visszaállítható) ?";
// Finds the item through the menu table instead of fixing its name here. A register without such
// an item gives an empty string.
QString DeleteAllItemOf(std::string_view head) {
  for (const TMenuEntry& entry : MainMenuEntries())
    if (entry.Family == TMenuFamily::DeleteAll && std::string_view(entry.Table) == head) {
      QString name = entry.Handler;
      name.chop(5);
      return name;
    }
  return {};
}
} // namespace

// Works on a master and detail pair, where the detail table shows only the rows of the current
// invoice while it is linked. Both helpers take the link off for a moment and must put it back,
// since the program relies on it.
class DeleteAllTest : public MainMenuTest {
protected:
  // Three incoming invoices with seven items in all; the second invoice is current.
  TForm1& WithInvoices() {
    Seed("In_Szamla", {"SZLASZ"}, {{"B-1"}, {"B-2"}, {"B-3"}});
    TDataSource* master = DataModule->tbl_In_Szamla_Tet->MasterSource();
    // The link is off while the items are written, so that rows of all three invoices can be added
    // whichever invoice is current.
    DataModule->tbl_In_Szamla_Tet->SetMasterSource(nullptr);
    Seed("In_Szamla_Tet", {"SZLASZ", "TETSZ"},
         {{"B-1", 1}, {"B-1", 2}, {"B-2", 1}, {"B-3", 1}, {"B-3", 2}, {"B-3", 3}, {"B-3", 4}});
    DataModule->tbl_In_Szamla_Tet->SetMasterSource(master);
    TForm1& form = ShowMainForm();
    // The second invoice has a single item, so a count taken through the link would give 1 and not
    // the 7 the question must name.
    DataModule->tbl_In_Szamla->Next();
    return form;
  }
  // Counts the whole table, not just the rows of the current master record, and then restores the
  // link as it was, including none at all.
  int Count(TQvlTable& table) {
    TDataSource* master = table.MasterSource();
    table.SetMasterSource(nullptr);
    const int count = table.RecordCount();
    table.SetMasterSource(master);
    return count;
  }
};

TEST_F(DeleteAllTest, AsksWithBothCountsAndNoChangesNothing) {
  TForm1& form = WithInvoices();
  ASSERT_NE(DataModule->tbl_In_Szamla_Tet->MasterSource(), nullptr);
  GuiTest::ExpectMessage("Számla adatok törlése:", InvoiceQuestion, mrNo);
  Trigger(form, DeleteAllItemOf("In_Szamla"));
  EXPECT_EQ(Count(*DataModule->tbl_In_Szamla), 3);
  EXPECT_EQ(Count(*DataModule->tbl_In_Szamla_Tet), 7);
  // Counting for the question has to undo its own changes even when the answer is No, so the link
  // must still be there.
  EXPECT_NE(DataModule->tbl_In_Szamla_Tet->MasterSource(), nullptr);

  GuiTest::ExpectMessage("Számla adatok törlése:", InvoiceQuestion, mrYes);
  GuiTest::ExpectMessage("Számla adatok törlése:", "Összes rekord törölve !!!", mrOk);
  Trigger(form, DeleteAllItemOf("In_Szamla"));
  EXPECT_EQ(Count(*DataModule->tbl_In_Szamla), 0);
  EXPECT_EQ(Count(*DataModule->tbl_In_Szamla_Tet), 0);
  // Both tables must be open again after being emptied, or the rest of the program would meet
  // closed tables.
  EXPECT_TRUE(DataModule->tbl_In_Szamla->Active());
  EXPECT_TRUE(DataModule->tbl_In_Szamla_Tet->Active());

  // With nothing left the item answers with the empty-table message and no longer asks.
  GuiTest::ExpectMessage(Attention, "Üres a számla adattábla !!!", mrOk);
  Trigger(form, DeleteAllItemOf("In_Szamla"));
}

TEST_F(DeleteAllTest, ADetailAnotherUserHoldsEmptiesNothing) {
  TForm1& form = WithInvoices();
  // Only the detail table is held. The invoices themselves are free, so they would be lost if they
  // were emptied before the lock on the items was noticed.
  TOtherUser other(DataDir, "In_Szamla_Tet", "lock");
  ASSERT_TRUE(other.Held);
  std::vector<TMessageRequest> shown;
  QAction* item = form.MenuItem(DeleteAllItemOf("In_Szamla"));
  form.UpdateMenuStates();
  SetMessageHook([&](const TMessageRequest& request) {
    shown.push_back(request);
    // The first box is the question and gets Yes; whatever follows is only acknowledged.
    return shown.size() == 1 ? int(mrYes) : int(mrOk);
  });
  item->trigger();
  GuiTest::Install();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Text, InvoiceQuestion);
  EXPECT_EQ(shown[1].Title, Application::Title()); // the engine's message
  // The other user lets go before the counts, so the tables can be read freely.
  EXPECT_TRUE(other.Free());
  EXPECT_EQ(Count(*DataModule->tbl_In_Szamla), 3);
  EXPECT_EQ(Count(*DataModule->tbl_In_Szamla_Tet), 7);
}

// The nine names match the nine DeleteAll entries of the menu, checked from both sides: the menu
// has an item for each, and the deleting code knows each as a register.
TEST_F(DeleteAllTest, EveryRegisterHasItsItem) {
  for (const char* head : {"Partner", "In_Szamla", "Out_Szamla", "Vev_sz_k", "Szall_sz_t",
                           "Alv_telj", "Egy_Kov_Kot", "Termek", "Cimtar"}) {
    EXPECT_FALSE(DeleteAllItemOf(head).isEmpty()) << head;
    EXPECT_TRUE(IsDeleteAllRegister(head)) << head;
  }
  TForm1& form = ShowMainForm();
  // The deleting item has its own wording for an empty claims table, shorter than the one the
  // other items use for it.
  GuiTest::ExpectMessage(Attention, "Üres a követelés adattábla !!!", mrOk);
  Trigger(form, DeleteAllItemOf("Vev_sz_k"));
}

TEST_F(MainFormTest, TheAboutBoxReadsTheKernelsFiles) {
  namespace fs = std::filesystem;
  // A small copy of the proc tree stands in for the machine's own, so the expected values do not
  // depend on where the test runs.
  const fs::path root = fs::path(DataDir).parent_path() / "root";
  fs::create_directories(root / "proc/sys/kernel");
  std::ofstream(root / "proc/sys/kernel/osrelease") << "6.1.0-13-amd64\n";
  std::ofstream(root / "proc/cpuinfo") << "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                          "model name\t: Intel(R) Core(TM) i7-9700 CPU\n"
                                          "stepping\t: 13\ncpu MHz\t\t: 2999.994\n\n"
                                          "processor\t: 1\ncpu MHz\t\t: 800.000\n";
  std::ofstream(root / "proc/meminfo")
      << "MemTotal:       16309852 kB\nMemFree:         1000000 kB\n"
         "MemAvailable:    9459714 kB\n";
  TForm198& about = Forms::Register<TForm198>();
  about.SetSystemRoot(root.string());
  GuiTest::OnModal<TForm198>([](TForm198& shown) {
    FormDriver driver(shown);
    EXPECT_EQ(shown.windowTitle(), " Bemutatkozás:");
    EXPECT_EQ(driver.Label("Label12"), "Linux  (6.1.0-13-amd64)");
    EXPECT_EQ(driver.Label("Label13"), "Intel(R) Core(TM) i7-9700 CPU  Rev. 13");
    // The first processor's speed counts, not the 800 MHz of the second, and 2999.994 is cut to
    // two decimals with a decimal comma.
    EXPECT_EQ(driver.Label("Label14"), "2999,99 MHz");
    EXPECT_EQ(driver.Label("Label15"), "16\u00A0309\u00A0852 KB");
    // Load is what is not available: (16309852 - 9459714) / 16309852 is 42 %. Reckoned from
    // MemFree it would be about 94 %.
    EXPECT_EQ(driver.Label("Label16"), "42 %");
    EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isVisible());
    driver.Press("BitBtn1");
  });
  EXPECT_EQ(about.ShowModal(), mrCancel);

  // Missing files leave the facts empty and raise no error.
  const TSystemFacts none = ReadSystemFacts((root / "nothing").string());
  EXPECT_TRUE(none.OperatingSystem.isEmpty());
  EXPECT_TRUE(none.ClockSpeed.isEmpty());
  EXPECT_TRUE(none.MemoryLoad.isEmpty());
}

TEST_F(MainFormTest, UpdateHandsOverToTheUpdaterAndEnds) {
  namespace fs = std::filesystem;
  const fs::path start = fs::path(DataDir).parent_path() / "start";
  fs::create_directories(start);
  const fs::path updater = fs::path(DataDir).parent_path() / "ormidal-update";
  const fs::path marker = fs::path(DataDir).parent_path() / "started";
  std::ofstream(updater) << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PWD\" \"$1\" > '" << marker.string()
                         << "'\n";
  // Without the execute permission the script could not be started.
  fs::permissions(updater, fs::perms::owner_all);
  TForm1& form = ShowMainForm();
  // Set after the window is shown, because start-up writes the current directory into v_prdir.
  form.v_prdir = QString::fromStdString(start.string());
  form.SetUpdaterPath(QString::fromStdString(updater.string()));
  // No question comes (an unexpected box fails the test), and the tables are not closed
  // in order first: their release at the end closes them.
  Trigger(form, "Frissts1");
  EXPECT_EQ(Terminated, 1);
  EXPECT_TRUE(fs::exists(start / "update.nfo"));
  for (TQvlTable* table : DataModule->Tables())
    EXPECT_TRUE(table->Active()) << table->TableName();
  // The updater's directory and argument, a line each (the directory may hold spaces).
  std::string started, argument;
  // The updater is a process of its own, so its note is polled for up to 2 seconds (200 times 10
  // ms). Waiting for the second line avoids reading a file that exists but is still empty.
  for (int i = 0; i < 200 && argument.empty(); ++i) {
    usleep(10000);
    std::ifstream note(marker);
    std::getline(note, started);
    std::getline(note, argument);
  }
  EXPECT_EQ(started, start.string());
  EXPECT_EQ(argument, "update.nfo");
}

// "update.nfo" cannot be written (a folder of that name stands there): the program's text
// with the system's beneath, no updater, and the program goes on.
TEST_F(MainFormTest, AnUpdateFileThatCannotBeWrittenIsReportedAndTheProgramGoesOn) {
  namespace fs = std::filesystem;
  const fs::path start = fs::path(DataDir).parent_path() / "start";
  // The folder has something in it, so it can neither be replaced by a file nor taken away by a
  // plain remove.
  fs::create_directories(start / "update.nfo" / "inside");
  const fs::path updater = fs::path(DataDir).parent_path() / "ormidal-update";
  const fs::path marker = fs::path(DataDir).parent_path() / "started";
  std::ofstream(updater) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
  fs::permissions(updater, fs::perms::owner_all);
  TForm1& form = ShowMainForm();
  form.v_prdir = QString::fromStdString(start.string());
  form.SetUpdaterPath(QString::fromStdString(updater.string()));
  std::vector<TMessageRequest> shown;
  SetMessageHook([&shown](const TMessageRequest& request) {
    shown.push_back(request);
    return int(mrOk);
  });
  Trigger(form, "Frissts1");
  // The hook refers to the local list, so the usual answers return before the list ends.
  SetMessageHook(&GuiTest::Detail::AnswerMessage);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, "Hiba történt:");
  EXPECT_TRUE(shown[0].Text.startsWith(
      "A frissítési állomány (update.nfo) nem írható ki, a frissítés nem indítható el !!!\n\n"))
      << shown[0].Text.toStdString();
  // The program's own text names the file once, in brackets. A quote or colon after the name, or a
  // second mention, shows that the system's text follows.
  EXPECT_TRUE(shown[0].Text.contains("update.nfo\"") || shown[0].Text.contains("update.nfo:") ||
              shown[0].Text.count("update.nfo") > 1)
      << shown[0].Text.toStdString();
  // The failure stops the whole hand-over: neither the end of the program nor the updater may
  // follow it.
  EXPECT_EQ(Terminated, 0);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(MainFormTest, TheLinkOpensTheMakersAddress) {
  TForm1& form = ShowMainForm();
  QUrl opened;
  // Takes the address instead of opening a browser. It refers to a local variable and is therefore
  // removed right after the click.
  SetUrlOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  QTest::mouseClick(form.findChild<QLabel*>("Label1"), Qt::LeftButton);
  SetUrlOpener({});
  EXPECT_EQ(opened, QUrl("https://www.ormidal.hu"));
}

// The filter items open their builders; "Címtár > Szűrés" only when Cimtar holds a record.
TEST_F(MainFormTest, FilterItemsOpenTheBuilders) {
  TForm1& form = ShowMainForm();
  Forms::Register<TForm164>();
  Forms::Register<TForm193>();
  GuiTest::OnModal<TForm164>([](TForm164& builder) { FormDriver(builder).Press("BitBtn1"); });
  // This builder opens although no table has been seeded; only the address filter below depends on
  // having a record.
  Trigger(form, "Bejv2");
  GuiTest::ExpectMessage(Attention, "Üres a címtár adattábla !!!", mrOk);
  Trigger(form, "Szrs1");
  Seed("Cimtar", {"NEV"}, {{"Kiss Anna"}});
  GuiTest::OnModal<TForm193>([](TForm193& builder) { FormDriver(builder).Press("BitBtn1"); });
  Trigger(form, "Szrs1");
}

// The week's list on a Monday: the open entries from today to Sunday, never a done one, and a
// count that equals the rows listed.
TEST_F(MainFormTest, TheWeeksListShowsTheOpenEntriesOfTheWeek) {
  // Set before the window is shown, since the start-up reminder already uses this date.
  Now = At(2015, 8, 10);
  // Of the five entries one is from yesterday, one is done and one falls on the next Monday. That
  // leaves the 10th and the 16th for the week, and the 10th alone for today.
  Seed("HINaplo", {"DAT", "TIME", "SZOV", "OK"},
       {{"2015.08.09", "08:00", "vasárnapi", false},
        {"2015.08.10", "09:00", "hétfői", false},
        {"2015.08.12", "10:00", "elintézett", true},
        {"2015.08.16", "11:00", "hétvégi", false},
        {"2015.08.17", "12:00", "jövő heti", false}});
  Forms::Register<TForm173>();
  TQvlTable& diary = *DataModule->tbl_HINaplo;
  // Caption, rows and count are read before the list closes, while its filter is still on the
  // table. The count is compared with the expected rows, so label and list cannot drift apart.
  auto listed = [&](TForm173& list, const char* caption, std::vector<std::string> texts) {
    FormDriver driver(list);
    EXPECT_EQ(driver.Label("Label1"), QString::fromUtf8(caption));
    EXPECT_EQ(ColumnOf(diary, "SZOV"), texts);
    EXPECT_EQ(driver.Label("Label2"), QString::number(texts.size()));
    list.Close();
  };
  // Queued for the start-up reminder, which finds the Monday entry and so shows the list for
  // today.
  GuiTest::OnModal<TForm173>([&](TForm173& list) {
    listed(list, "Mai napra szóló határidő napló bejegyzések száma", {"hétfői"});
  });
  GuiTest::ExpectMessage(Attention, NoOverdueReceivable, mrOk);
  GuiTest::ExpectMessage(Attention, NoOverduePayable, mrOk);
  TForm1& form = ShowMainForm(false);
  GuiTest::OnModal<TForm173>([&](TForm173& list) {
    listed(list, "Erre a hétre szóló határidő napló bejegyzések száma", {"hétfői", "hétvégi"});
  });
  Trigger(form, "Hten1");
  // Closing the week's list switches its filter off again.
  EXPECT_FALSE(diary.Filtered());
}
