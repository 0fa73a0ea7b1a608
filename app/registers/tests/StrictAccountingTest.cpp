// The strict-accounting forms: TForm38's checks and store with its numbers, TForm39 on a
// cancelled row, TForm40's colours and cancelling.
#include "FormTestKit.h"
#include "LockHolder.h"
#include "MessageTitles.h"
#include "Unit38.h"
#include "Unit39.h"

namespace {

// A complete entry that the cases below start from. The spaces round the name show that nothing is
// trimmed. The date 2015.13.45 passes because all its digits are there, though no calendar has a
// month 13 or a day 45. Edit1, MaskEdit3 and MaskEdit4 are not set here, so they keep whatever the
// form shows.
const TInputs Batch = {
    {"Edit2", " Számla "},       {"Edit3", "AB"},  {"Edit4", "0001"},          {"Edit5", "0050"},
    {"MaskEdit1", "2015.01.02"}, {"Edit6", "B-1"}, {"MaskEdit2", "2015.13.45"}};

class StrictAccountingTest : public RegisterFormTest {
protected:
  // This is the data module's own table, not a copy, so First and Refresh in a test act on its one
  // cursor.
  TQvlTable& Batches() { return *DataModule->tbl_Szig_sz_ny; }
};

TEST_F(StrictAccountingTest, TheEntryStopsAtTheFirstFailingCheckWithEverythingKept) {
  struct TCase {
    TInputs Change;
    QString Message;
  };
  // Each case spoils one field of a good entry, so the message names the check that fired. An
  // empty date and one with a digit missing give different messages for MaskEdit1.
  const TCase cases[] = {
      {{{"Edit1", "  "}}, "Nincs megadva a sorszám !"},
      {{{"Edit2", "  "}}, "Nincs megadva a nyomtatvány neve !"},
      {{{"Edit3", ""}}, "Nincs megadva a nyomtatvány számjele !"},
      {{{"Edit4", " "}}, "Nincs megadva a nyomtatvány kezdő sorszáma !"},
      {{{"Edit5", ""}}, "Nincs megadva a nyomtatvány záró sorszáma !"},
      {{{"Edit6", ""}}, "Nincs megadva a beszerzési bizonylat száma !"},
      {{{"MaskEdit1", ""}}, "Nincs megadva a beszerzés kelte !"},
      {{{"MaskEdit1", "2015.0 .01"}}, "Hibás a beszerzés kelte !"},
      {{{"MaskEdit2", "2015.01.0 "}}, "Hibás a használatba vétel kelte !"},
      {{{"MaskEdit3", "2015.01.0 "}}, "Hibás a felhasználás kelte !"},
      {{{"MaskEdit4", "    .01.01"}}, "Hibás a kiselejtezés kelte !"},
  };
  Open<TForm38>();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message.toStdString());
    // Batch leaves Edit1, MaskEdit3 and MaskEdit4 alone, so this press has to bring them back.
    // Otherwise the blank Edit1 of the first case would still be there to fail the later ones.
    Driver->Press("BitBtn3");
    Set(Batch);
    // Set after Batch, so that the spoiled value replaces the good one.
    Set(c.Change);
    TInputs before;
    // Read back from the controls rather than taken from the case, because a mask may show more
    // than was typed: an emptied date reads as blanks with its dots.
    for (const char* name : {"Edit1", "Edit2", "Edit5", "MaskEdit1", "MaskEdit2", "MaskEdit4"})
      before.emplace_back(name, Driver->Text(name));
    GuiTest::ExpectMessage(Attention, c.Message, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Rows(Batches()), 0);
    // No counter record has been made either, so a refused entry uses up no number.
    EXPECT_TRUE(DataModule->tbl_Config->IsEmpty());
    for (const auto& [name, text] : before)
      EXPECT_EQ(Driver->Text(name), text) << name.toStdString();
  }
}

// The first entry ever: the forecast 1, the row numbered 1 and stored as typed, then 2.
TEST_F(StrictAccountingTest, EntriesAreNumberedFromTheCounterAndStoredAsTyped) {
  Open<TForm38>();
  EXPECT_EQ(Driver->Text("Edit1"), "1");
  EXPECT_EQ(Driver->Label("Label2"), "0");
  Set(Batch);
  GuiTest::ExpectMessage("Eljárás:", "Az adatok tárolása megtörtént !", mrOk);
  Driver->Press("BitBtn2");
  ASSERT_EQ(Rows(Batches()), 1);
  Batches().First();
  // The two dates never typed are stored as the blank mask, four, two and two spaces with the dots
  // between, not as an empty text.
  const std::vector<std::pair<const char*, QString>> expected = {
      {"SORSZ", "1"},           {"NY_NEV", " Számla "},     {"NY_SZAMJEL", "AB"},
      {"NY_SORSZ_TOL", "0001"}, {"NY_SORSZ_IG", "0050"},    {"BESZKELT", "2015.01.02"},
      {"BESZBIZSZ", "B-1"},     {"HVETKELT", "2015.13.45"}, {"FELHKELT", "    .  .  "},
      {"KISKELT", "    .  .  "}};
  for (const auto& [field, value] : expected)
    EXPECT_EQ(Field(Batches(), field), value) << field;
  EXPECT_FALSE(Batches().FieldByName("STORNVA")->AsBoolean());
  EXPECT_EQ(Driver->Text("Edit1"), "2");
  EXPECT_EQ(Driver->Label("Label2"), "1");
  EXPECT_EQ(Driver->Text("Edit2"), "");
  EXPECT_EQ(Driver->Text("MaskEdit1"), "    .  .  ");

  // The store cleared the inputs, so they are set again. The same batch is accepted a second time:
  // only its number differs, 2 after 1, and the forecast moves on to 3.
  Set(Batch);
  GuiTest::ExpectMessage("Eljárás:", "Az adatok tárolása megtörtént !", mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(Driver->Text("Edit1"), "3");
  EXPECT_EQ(Driver->Label("Label2"), "2");
}

// Another user holds the counter: No to the retry question stores nothing and keeps the
// inputs, with the forecast number still shown.
TEST_F(StrictAccountingTest, ALockedCounterStoresNothingAndKeepsTheForecast) {
  Seed("Config", {"A", "C"}, {{"SZSZNYSORSZ", 41.0}});
  Open<TForm38>();
  EXPECT_EQ(Driver->Text("Edit1"), "42");
  Set(Batch);
  // Locked only after the form has opened and read the counter, 41, from which it forecasts 41 + 1
  // = 42.
  TOtherUser other(DataDir, "Config", "edit");
  ASSERT_TRUE(other.Held);
  GuiTest::ExpectMessage(
      Attention, "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?",
      mrNo);
  Driver->Press("BitBtn2");
  EXPECT_EQ(Rows(Batches()), 0);
  EXPECT_EQ(Driver->Text("Edit1"), "42");
  EXPECT_EQ(Driver->Text("Edit2"), " Számla ");
  ASSERT_TRUE(other.Free());
  // Read again from the file, so that the 41 is the stored value and not one left in the record
  // buffer.
  DataModule->tbl_Config->Refresh();
  EXPECT_EQ(DataModule->tbl_Config->FieldByName("C")->AsFloat(), 41);
}

// A cancelled batch may still be changed in TForm39; it stays cancelled.
TEST_F(StrictAccountingTest, ACancelledBatchCanStillBeChanged) {
  Seed("Szig_sz_ny", {"SORSZ", "NY_NEV", "STORNVA"}, {{1, "Régi", true}});
  Open<TForm39>();
  EXPECT_EQ(Driver->Label("Label2"), "1");
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit1").ReadOnly());
  Driver->Type("DBEdit2", "Új");
  // The typed name reaches the table only with this post, and the refresh after it makes the
  // checks read the stored row.
  Navigator().Click(nbPost);
  Batches().Refresh();
  EXPECT_EQ(Field(Batches(), "NY_NEV"), "Új");
  EXPECT_TRUE(Batches().FieldByName("STORNVA")->AsBoolean());
}

// TForm40: the flag's colour follows the row; a cancelled row is only told so; an open
// one is marked and turns red.
TEST_F(StrictAccountingTest, CancellingMarksTheRowOnceAndTheColourFollowsTheRow) {
  Seed("Szig_sz_ny", {"SORSZ", "NY_NEV", "STORNVA"}, {{1, "Első", false}, {2, "Második", true}});
  Open<TForm40>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  EXPECT_EQ(FlagColour(), Colors::Blue);
  Navigator().Click(nbNext);
  EXPECT_EQ(FlagColour(), Colors::Red);
  GuiTest::ExpectMessage(Attention, "A nyomtatvány már meg van jelölve sztornózottként !", mrOk);
  Driver->Press("BitBtn2");
  Navigator().Click(nbPrior);
  EXPECT_EQ(FlagColour(), Colors::Blue);
  GuiTest::ExpectMessage("Eljárás:", "Nyomtatvány sztornózottként megjelölve !", mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(FlagColour(), Colors::Red);
  // Marking changes the row in place: there are still two.
  EXPECT_EQ(Driver->Label("Label2"), "2");
  Batches().First();
  EXPECT_TRUE(Batches().FieldByName("STORNVA")->AsBoolean());
  // The row marked a moment ago now gets the same answer as the one that was cancelled from the
  // start.
  GuiTest::ExpectMessage(Attention, "A nyomtatvány már meg van jelölve sztornózottként !", mrOk);
  Driver->Press("BitBtn2");
}

} // namespace
