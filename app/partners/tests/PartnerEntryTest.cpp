// Partner entry (TForm19): the store's checks in their order, the row written, the
// postcode lookups, the retry question of a locked table, Enter and the count label.
#include "AppFormFixture.h"
#include "DbControls.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "Unit19.h"

#include "LockHolder.h"

#include <QPlainTextEdit>

namespace {

const QString ErrorTitle = "Hiba történt:";

// Gives each test a shown entry form over one known partner and three known postcodes, driven
// through its controls by name.
class PartnerEntryTest : public AppFormFixture {
protected:
  void SetUp() override {
    // The base comes first because the seeding needs its DataModule. The rows are in place before
    // the form is shown, so its count label starts at 1.
    AppFormFixture::SetUp();
    DataModule->tbl_Irsz->EmptyTable();
    Seed("Irsz", {"IRSZ", "TELEP", "TELK"},
         {{"1111", "Budapest", "1"}, {"7400", "Kaposvár", "82"}, {"2000", "Üresfalu", ""}});
    Seed("Partner", {"NEV", "TIP"}, {{"Meglévő Bt", "Vevő"}});
    Form = &Forms::Register<TForm19>();
    Driver = std::make_unique<FormDriver>(*Form);
    Driver->Show();
  }
  TQvlTable& Partner() { return *DataModule->tbl_Partner; }
  // Refreshes before counting, so the number comes from the table as it now stands.
  int PartnerRows() {
    Partner().Refresh();
    return Partner().RecordCount();
  }
  QString Memo() { return Driver->Find<QPlainTextEdit>("Memo1").toPlainText(); }
  // Types a value into every input the case names.
  void Fill(const std::vector<std::pair<QString, QString>>& inputs) {
    for (const auto& [name, text] : inputs)
      Driver->Type(name, text);
  }

  TForm19* Form = nullptr;
  std::unique_ptr<FormDriver> Driver;
};

TEST_F(PartnerEntryTest, TheStoreStopsAtTheFirstFailingCheckWithEverythingKept) {
  struct TCase {
    QString Name, Tax, Account, Title, Message;
  };
  // Each case passes the checks ahead of the one it aims at. The first also has a wrong tax
  // number, which proves that the name is checked earlier. 12345675123 differs from the accepted
  // 12345676123 in the eighth digit alone, 123456761 leaves the last group blank, and the 20-digit
  // account fills only half of its third group.
  const TCase cases[] = {
      {"   ", "12345675123", "", Attention, "Szállító nevének megadása kötelező !!!"},
      {"Új Kft", "12345675123", "1177301612345676", ErrorTitle, "Hibás az adószám !!!"},
      {"Új Kft", "123456761", "", ErrorTitle, "Hibás az adószám !!!"},
      {"Új Kft", "12345676123", "1177301612345678", ErrorTitle, "Hibás a bankszámla szám !!!"},
      {"Új Kft", "", "11773016123456761234", ErrorTitle, "Hibás a bankszámla szám !!!"},
      {"Meglévő Bt", "12345676123", "", ErrorTitle,
       "Már szerepel ilyen nevű partner az adatbázisban !!!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message.toStdString());
    // A refused store keeps the inputs, so each case first discards what the previous one left.
    Driver->Press("BitBtn3");
    Fill({{"Edit1", c.Name}, {"MaskEdit1", c.Tax}, {"MaskEdit2", c.Account}, {"Edit6", "Fő u."}});
    Driver->Type("Memo1", "sor");
    // Read back after typing, because the mask adds hyphens and the text no longer equals the
    // digits typed.
    const QString tax = Driver->Text("MaskEdit1"), account = Driver->Text("MaskEdit2");
    // The expected message and its answer are set up before the press that brings the message up.
    GuiTest::ExpectMessage(c.Title, c.Message, mrOk);
    Driver->Press("BitBtn2");
    // The single row is the seeded "Meglévő Bt"; nothing was added.
    EXPECT_EQ(PartnerRows(), 1);
    EXPECT_EQ(Driver->Label("Label2"), "1");
    EXPECT_EQ(Driver->Text("Edit1"), c.Name);
    EXPECT_EQ(Driver->Text("MaskEdit1"), tax);
    EXPECT_EQ(Driver->Text("MaskEdit2"), account);
    EXPECT_EQ(Driver->Text("Edit6"), "Fő u.");
    EXPECT_EQ(Memo(), "sor");
  }
}

TEST_F(PartnerEntryTest, AStoredPartnerIsWrittenAsTypedAndTheFormIsReadyForTheNext) {
  EXPECT_EQ(Driver->Label("Label2"), "1");
  Fill({{"Edit1", " Kovács Kft "},
        {"MaskEdit2", "1177301612345676"},
        {"Edit2", "HU12345676"},
        {"Edit16", "Wien, Ring 1"},
        {"Edit6", "Fő utca"},
        {"Edit7", "12/B"},
        {"Edit10", "info@kovacs.hu"},
        {"Edit11", "www.kovacs.hu"},
        {"Edit12", "Kovács Éva"},
        {"Edit13", "a"},
        {"Edit14", "b"},
        {"Edit15", "c"}});
  Driver->Choose("ComboBox1", "Alvállalkozó");
  auto& country = Driver->Find<TDBLookupComboBox>("DBLookupComboBox1");
  // Picks the country by its place in the list, so the lookup list must already be filled from the
  // country table.
  country.SelectItem(country.Items().indexOf("Magyarország"));
  Driver->Type("Memo1", "első sor");
  Driver->Key("Memo1", Qt::Key_Return);
  Driver->TypeToFocused("második sor");
  Driver->Press("BitBtn2");

  EXPECT_EQ(Driver->Label("Label2"), "2");
  // The name is found with its outer spaces: the check trims only to see whether it is blank, and
  // the store writes it as typed.
  ASSERT_TRUE(Partner().FindKey({Variant(" Kovács Kft ")}));
  // The untouched tax number arrives as an empty string, while the 16-digit account keeps its
  // second hyphen and eight blanks. The memo's line break is stored as \r\n.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"NEV", " Kovács Kft "},
      {"TIP", "Alvállalkozó"},
      {"ORSZ", "Magyarország"},
      {"ADOSZ", ""},
      {"BSZLA", "11773016-12345676-        "},
      {"EUADOSZ", "HU12345676"},
      {"KCIM", "Wien, Ring 1"},
      {"UTCA", "Fő utca"},
      {"HAZSZ", "12/B"},
      {"EMAIL", "info@kovacs.hu"},
      {"WWW", "www.kovacs.hu"},
      {"UINT", "Kovács Éva"},
      {"EA", "a"},
      {"EB", "b"},
      {"EC", "c"},
      {"MEGJ", "első sor\r\nmásodik sor"},
  };
  for (const auto& [field, value] : expected)
    EXPECT_EQ(Partner().FieldByName(field)->AsString(), value) << field;

  for (const char* name : {"Edit1", "Edit2", "Edit4", "Edit5", "Edit6", "Edit12", "Edit16"})
    EXPECT_EQ(Driver->Text(name), "") << name;
  EXPECT_EQ(Driver->Text("ComboBox1"), "");
  EXPECT_EQ(country.Text(), "");
  // A cleared mask still shows its hyphens, so empty here means blanks around them.
  EXPECT_EQ(Driver->Text("MaskEdit1"), "        - -  ");
  EXPECT_EQ(Driver->Find<TMaskEdit>("MaskEdit2").EditText(), "        -        -        ");
  EXPECT_EQ(Memo(), "");
  EXPECT_TRUE(Form->isVisible());

  // A typed type stops at 5 characters (one the list does not complete); one chosen from
  // the list is stored whole. The tax number is checked and stored as typed.
  Fill({{"Edit1", "Szabó és Társa"}, {"ComboBox1", "Kereskedő"}, {"MaskEdit1", "12345676123"}});
  // Nine letters typed, five kept. Choosing from the list afterwards puts in all twelve letters of
  // "Alvállalkozó", past the typing limit.
  EXPECT_EQ(Driver->Text("ComboBox1"), "Keres");
  Driver->Choose("ComboBox1", "Alvállalkozó");
  Driver->Press("BitBtn2");
  EXPECT_EQ(Driver->Label("Label2"), "3");
  ASSERT_TRUE(Partner().FindKey({Variant("Szabó és Társa")}));
  EXPECT_EQ(Partner().FieldByName("TIP")->AsString(), "Alvállalkozó");
  EXPECT_EQ(Partner().FieldByName("ADOSZ")->AsString(), "12345676-1-23");
  // An empty note shows that the first partner's memo did not carry over into the second row.
  EXPECT_EQ(Partner().FieldByName("MEGJ")->AsString(), "");
}

TEST_F(PartnerEntryTest, LeavingThePostcodeOrTheSettlementFillsTheAddress) {
  struct TCase {
    const char* Input;
    QString Typed;
    QString Postcode, Settlement, Phone;
  };
  // Both directions are covered: 1111 brings the settlement, "Kaposvár" brings 7400. When the area
  // code is known, it replaces phone and fax alike, as 82 becomes "(82) - ".
  const TCase cases[] = {
      {"Edit4", "1111", "1111", "Budapest", "(1) - "},
      {"Edit5", "Kaposvár", "7400", "Kaposvár", "(82) - "},
      {"Edit4", "9998", "9998", "régi", "06 30 111"},     // unknown: nothing changes
      {"Edit4", "2000", "2000", "Üresfalu", "06 30 111"}, // no area code: phones kept
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    Driver->Press("BitBtn3");
    // "régi" is in none of the seeded rows, so a settlement lookup on it finds nothing and these
    // values stand until the case's own input.
    Fill({{"Edit5", "régi"}, {"Edit8", "06 30 111"}, {"Edit9", "06 30 111"}});
    Driver->Type(c.Input, c.Typed);
    // Moving the focus away is what starts the lookup.
    Driver->Focus("Edit6");
    EXPECT_EQ(Driver->Text("Edit4"), c.Postcode);
    EXPECT_EQ(Driver->Text("Edit5"), c.Settlement);
    EXPECT_EQ(Driver->Text("Edit8"), c.Phone);
    EXPECT_EQ(Driver->Text("Edit9"), c.Phone);
  }

  // Postcode, then settlement: both run, the second overwriting the first.
  Driver->Press("BitBtn3");
  Driver->Type("Edit4", "1111");
  Driver->KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(Driver->FocusedName(), "Edit5");
  EXPECT_EQ(Driver->Text("Edit5"), "Budapest");
  // Selects the "Budapest" that the first lookup filled in, so that typing replaces it.
  Driver->Find<QLineEdit>("Edit5").selectAll();
  Driver->TypeToFocused("Kaposvár");
  Driver->KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(Driver->Text("Edit4"), "7400");
  EXPECT_EQ(Driver->Text("Edit8"), "(82) - ");
}

TEST_F(PartnerEntryTest, ADatabaseErrorOfTheLookupIsShownAndChangesNothing) {
  // A postcode table without its indexes answers the search with an engine error.
  TQvlTable* irsz = DataModule->tbl_Irsz;
  // The exit handler reads tbl_Irsz when it runs, not when the form is built, so swapping the
  // pointer now is enough to reach it.
  DataModule->tbl_Irsz = DataModule->tbl_AZ_tmp;
  Driver->Find<QLineEdit>("Edit5").setText("régi");
  Driver->Type("Edit4", "1111");
  GuiTest::ExpectMessage("Irányítószám keresés:", "Hiba történt !!!", mrOk);
  Driver->Focus("Edit6");
  // Put back before the checks, so the data module has its own table again when the test ends.
  DataModule->tbl_Irsz = irsz;
  EXPECT_EQ(Driver->Text("Edit5"), "régi");
  EXPECT_EQ(Driver->Text("Edit8"), "");
}

TEST_F(PartnerEntryTest, APostRefusedByAnotherUsersLockAsksAndNoKeepsTheInputs) {
  TOtherUser other(DataDir, "Partner", "lock");
  // Without the lock the post would succeed and the expected question would never come.
  ASSERT_TRUE(other.Held);
  Fill({{"Edit1", "Zárolt Kft"}, {"Edit6", "Fő utca"}});
  GuiTest::ExpectMessage(
      Attention,
      "Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?",
      mrNo);
  Driver->Press("BitBtn2");
  EXPECT_EQ(Driver->Text("Edit1"), "Zárolt Kft");
  EXPECT_EQ(Driver->Text("Edit6"), "Fő utca");
  EXPECT_EQ(Driver->Label("Label2"), "1");
  // The other user's lock is released first, so a row still waiting to be written would have its
  // chance at the refresh below.
  ASSERT_TRUE(other.Free());
  // The row given up is not written by a later refresh either.
  EXPECT_EQ(PartnerRows(), 1);
}

TEST_F(PartnerEntryTest, EnterMovesToTheNextInputAndMakesANewLineInTheMemo) {
  // The pairs follow the order of the inputs on the form, not their numbers: Edit16 leads to
  // Edit4, and Edit15 to the memo.
  const std::pair<const char*, const char*> moves[] = {
      {"Edit1", "ComboBox1"}, {"MaskEdit1", "Edit2"}, {"Edit16", "Edit4"}, {"Edit15", "Memo1"}};
  for (const auto& [from, to] : moves) {
    Driver->Focus(from);
    Driver->KeyToFocused(Qt::Key_Return);
    // Climbs from an unnamed inner widget to the nearest named parent; with no focus at all the
    // name compared is empty and the test fails.
    QWidget* focused = Driver->Focused();
    while (focused && focused->objectName().isEmpty())
      focused = focused->parentWidget(); // a combo's line edit
    EXPECT_EQ(focused ? focused->objectName() : QString(), to) << from;
  }
  Driver->Type("Edit1", "Név");
  Driver->Key("Edit1", Qt::Key_Return); // never presses "Tárol"
  EXPECT_EQ(PartnerRows(), 1);
  Driver->Type("Memo1", "a");
  Driver->KeyToFocused(Qt::Key_Return);
  Driver->TypeToFocused("b");
  EXPECT_EQ(Memo(), "a\nb");
  EXPECT_EQ(Driver->FocusedName(), "Memo1");
}

// Two of the three seeded partners are "Szállító", so the filter leaves 2.
TEST_F(PartnerEntryTest, TheCountShowsThePartnersThatATypeFilterLetsThrough) {
  Seed("Partner", {"NEV", "TIP"}, {{"Második", "Szállító"}, {"Harmadik", "Szállító"}});
  Partner().SetFilter("TIP = 'Szállító'");
  Partner().SetFiltered(true);
  // Hiding and showing again makes the form count anew under the filter set meanwhile.
  Form->hide();
  Driver->Show();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  Fill({{"Edit1", "Negyedik"}, {"ComboBox1", "Szállító"}});
  Driver->Press("BitBtn2");
  // Reaching 3 requires the type to be stored in full, since a row with "Száll" would not pass the
  // filter.
  EXPECT_EQ(Driver->Label("Label2"), "3");
}

} // namespace
