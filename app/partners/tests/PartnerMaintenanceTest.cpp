// Partner maintenance: the edit form's empty-table guards and editing, the rename and
// checked-field dialogs, the delete form and the partner-type filter.
#include "AppFormFixture.h"
#include "DbControls.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "QvlDatabase.h"
#include "Unit20.h"
#include "Unit21.h"
#include "Unit22.h"
#include "Unit23.h"
#include "Unit24.h"
#include "Unit3.h"

#include "LockHolder.h"

#include <QRadioButton>

namespace {

// Both the edit form and the delete form show this text when they find no partner.
const QString EmptyPartner = "Üres a partner adattábla !";

class PartnerMaintenanceTest : public AppFormFixture {
protected:
  // The tests read through the data module's own table, so they see the same cursor, state and
  // filter that the forms work with.
  TQvlTable& Partner() { return *DataModule->tbl_Partner; }
  std::string Field(const char* name) { return Partner().FieldByName(name)->AsString(); }
  void SeedPartners() {
    // Alfa Kft alone has a tax number, and two of the four rows are "Szállító", the number the
    // filter test counts on at its end.
    Seed("Partner", {"NEV", "TIP", "ADOSZ", "BSZLA"},
         {{"Alfa Kft", "Vevő", "12345676-1-23", ""},
          {"Béta Bt", "Szállító", "", ""},
          {"Gamma Zrt", "Szállító", "", ""},
          {"Delta Kft", "Alvállalkozó", "", ""}});
    // On the NEV index the rows come as Alfa, Béta, Delta, Gamma, so First lands on Alfa Kft, the
    // partner the tests expect in DBEdit1.
    Partner().SetIndexName("NEV");
    Partner().First();
  }
  // Shows form without a modal loop.
  template <typename TForm> FormDriver& Open() {
    // A second Open replaces the driver of the form opened before, so Driver stands for the last
    // opened form alone.
    Driver = std::make_unique<FormDriver>(Forms::Register<TForm>());
    Driver->Show();
    return *Driver;
  }
  TDBNavigator& Navigator() { return Driver->Find<TDBNavigator>("DBNavigator1"); }
  // Types a partner type into TForm3's combo over what it held, key by key.
  void TypeType(const QString& text) {
    // The old text is selected and deleted first, so an empty text leaves the combo empty instead
    // of holding the previous case's type.
    Driver->Key("ComboBox1", Qt::Key_A, Qt::ControlModifier);
    Driver->Key("ComboBox1", Qt::Key_Backspace);
    Driver->Type("ComboBox1", text);
  }

  std::unique_ptr<FormDriver> Driver;
};

TEST_F(PartnerMaintenanceTest, TheEditFormRefusesEveryActionOnAnEmptyTable) {
  Open<TForm21>();
  EXPECT_EQ(Driver->Label("Label2"), "0");
  GuiTest::ExpectMessage(Attention, EmptyPartner, mrOk);
  Navigator().Click(nbRefresh);
  EXPECT_EQ(Driver->Label("Label2"), "0");

  // A pending insert of another form is cancelled, not posted.
  Partner().Insert();
  Partner().FieldByName("NEV")->SetAsString("Félkész");
  // No recount would write "?", so the "0" read afterwards proves that the label was set anew and
  // is not left over from before.
  Driver->Find<QLabel>("Label2").setText("?");
  GuiTest::ExpectMessage(Attention, EmptyPartner, mrOk);
  Navigator().Click(nbPost);
  EXPECT_EQ(Partner().State(), dsBrowse);
  EXPECT_EQ(Driver->Label("Label2"), "0");
  // The reread would bring up the "Félkész" row if the insert had been posted after all.
  Partner().Refresh();
  EXPECT_TRUE(Partner().IsEmpty());

  for (const char* button : {"SpeedButton1", "SpeedButton2", "SpeedButton3"}) {
    Driver->Find<QLabel>("Label2").setText("?");
    GuiTest::ExpectMessage(Attention, "Üres a szállító adattábla !", mrOk);
    Driver->Press(button);
    EXPECT_EQ(Driver->Label("Label2"), "0") << button;
  }
}

TEST_F(PartnerMaintenanceTest, TheEditFormChangesTheFreeFieldsByTypingAndRecounts) {
  SeedPartners();
  Open<TForm21>();
  EXPECT_EQ(Driver->Label("Label2"), "4");
  EXPECT_EQ(Driver->Text("DBEdit1"), "Alfa Kft");
  // These three edits take no typing: a key neither changes their text nor moves the table out of
  // dsBrowse, while DBEdit5 below goes to dsEdit at once.
  for (const char* identity : {"DBEdit1", "DBEdit2", "DBEdit4"}) {
    Driver->Type(identity, "x");
    EXPECT_EQ(Partner().State(), dsBrowse) << identity;
  }
  EXPECT_EQ(Driver->Text("DBEdit1"), "Alfa Kft");
  Driver->Type("DBEdit5", "Wien");
  EXPECT_EQ(Partner().State(), dsEdit);
  Navigator().Click(nbPost);
  Partner().Refresh();
  EXPECT_EQ(Field("NEV"), "Alfa Kft");
  EXPECT_EQ(Field("KCIM"), "Wien");

  // The row is added behind the open form, and the click on nbRefresh makes it count again: 4 + 1
  // = 5.
  Seed("Partner", {"NEV"}, {{"Epszilon"}});
  Navigator().Click(nbRefresh);
  EXPECT_EQ(Driver->Label("Label2"), "5");
}

// A closed form leaves the partner neither in edit mode nor locked: a typed or chosen change
// is stored at the close, as the menu's next refresh would store it; one undone by Escape
// is dropped. Another program then edits the same partner at once.
TEST_F(PartnerMaintenanceTest, TheClosedEditFormStoresOrDropsThePendingChangeAndHoldsNoRow) {
  Seed("Orsz", {"MEGNEV"}, {{"Ausztria"}, {"Magyarország"}});
  SeedPartners();
  Open<TForm21>();
  auto& form = Forms::Get<TForm21>();
  // End puts the caret behind the stored text, so the Q is appended: "Vevő" becomes "VevőQ", and a
  // further round gives "VevőQQ".
  const auto typeIntoType = [&] {
    Driver->Focus("DBEdit18");
    Driver->KeyToFocused(Qt::Key_End);
    Driver->TypeToFocused("Q");
  };
  const auto choose = [&](const char* country) {
    // The step runs long after choose has returned, so it holds its own copy of the country
    // pointer; a reference to the parameter would dangle by then.
    return [this, country] {
      Driver->Find<TDBLookupComboBox>("DBLookupComboBox1").Items();
      Driver->Focus("DBLookupComboBox1");
      Driver->Choose("DBLookupComboBox1", country);
    };
  };
  const auto escape = [&] { Driver->KeyToFocused(Qt::Key_Escape); };
  const auto finish = [&] { Driver->Press("BitBtn1"); };
  struct TCase {
    const char* Name;
    std::vector<std::function<void()>> Steps;
    const char* Tip;
    const char* Orsz;
  };
  // The cases share one row and build on each other, so their order matters. The first stores
  // "VevőQ"; the next three drop their change and find it again; the fifth stores "Ausztria". In
  // the last, "VevőQQ" is already in the field and is stored at the close, while the choice of
  // "Magyarország" is dropped and "Ausztria" stays.
  const TCase cases[] = {
      {"typed, Befejezés", {typeIntoType, finish}, "VevőQ", ""},
      {"typed, Escape twice", {typeIntoType, escape, escape}, "VevőQ", ""},
      {"typed, Escape, Befejezés", {typeIntoType, escape, finish}, "VevőQ", ""},
      {"chosen, Escape twice", {choose("Ausztria"), escape, escape}, "VevőQ", ""},
      {"chosen, Befejezés", {choose("Ausztria"), finish}, "VevőQ", "Ausztria"},
      // The typed text went into the field when the focus left for the combo.
      {"typed, chosen, Escape twice",
       {typeIntoType, choose("Magyarország"), escape, escape},
       "VevőQQ",
       "Ausztria"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case ends with the form closed, so it is shown again for the next one; the first case
    // finds it still open from Open.
    if (!form.isVisible()) Driver->Show();
    EXPECT_EQ(Driver->Text("DBEdit1"), "Alfa Kft");
    for (const auto& step : c.Steps)
      step();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Partner().State(), dsBrowse);
    // The table lock of the close's post goes back a moment later, by the engine's unlock
    // thread; the record lock went with the post or cancel itself.
    SettleLocks(Partner());
    {
      TOtherUser other(DataDir, "Partner", "edit"); // Alfa Kft, the first row stored
      EXPECT_TRUE(other.Held);
      EXPECT_TRUE(other.Free());
    }
    // The values are compared after a reread, so they are the stored ones and not what the form's
    // edit left in the row buffer.
    Partner().Refresh();
    EXPECT_EQ(Field("NEV"), "Alfa Kft");
    EXPECT_EQ(Field("TIP"), c.Tip);
    EXPECT_EQ(Field("ORSZ"), c.Orsz);
  }
}

TEST_F(PartnerMaintenanceTest, RenamingKeepsNamesUniqueAndChangesOnlyThePartnerRow) {
  SeedPartners();
  // This invoice carries the partner's name; the last check expects the old name still in it,
  // since a rename changes the Partner row alone.
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"2015/1", "Alfa Kft"}});
  Open<TForm21>();
  Forms::Register<TForm22>();
  struct TCase {
    QString Typed;
    QString Title, Message; // empty: renamed
  };
  // The partner's own unchanged name counts as taken too, and three blanks count as no name. The
  // successful rename has to stay last, because each dialog is expected to open with "Alfa Kft".
  const TCase cases[] = {
      {"Alfa Kft", "Hiba történt:", "Már szerepel ilyen nevű partner az adatállományban !!!"},
      {"Béta Bt", "Hiba történt:", "Már szerepel ilyen nevű partner az adatállományban !!!"},
      {"   ", Attention, "Partner nevének megadása kötelező !!!"},
      {"Alfa és Társa Kft", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    // These steps are only handed over here and run while the press of SpeedButton1 below keeps
    // the dialog open, so they must be set before that press.
    GuiTest::OnModal<TForm22>([&](TForm22& dialog) {
      FormDriver rename(dialog);
      EXPECT_EQ(rename.Text("Edit1"), "Alfa Kft");
      rename.Find<QLineEdit>("Edit1").setText(c.Typed);
      if (!c.Message.isEmpty()) GuiTest::ExpectMessage(c.Title, c.Message, mrOk);
      rename.Press("BitBtn2");
      if (!c.Message.isEmpty()) {
        // A refused name leaves the dialog open, and BitBtn3 puts the stored name back into Edit1.
        rename.Press("BitBtn3");
        EXPECT_EQ(rename.Text("Edit1"), "Alfa Kft");
      }
      rename.Press("BitBtn1");
    });
    Driver->Press("SpeedButton1");
    EXPECT_EQ(Field("NEV"), c.Message.isEmpty() ? "Alfa és Társa Kft" : "Alfa Kft");
    EXPECT_EQ(Field("ADOSZ"), "12345676-1-23");
    // The next case starts from Alfa Kft again, the name its dialog must show.
    if (!c.Message.isEmpty()) Partner().FindKey({Variant("Alfa Kft")});
  }
  DataModule->tbl_In_Szamla->First();
  EXPECT_EQ(DataModule->tbl_In_Szamla->FieldByName("SZALL")->AsString(), "Alfa Kft");
}

TEST_F(PartnerMaintenanceTest, TheTaxNumberAndBankAccountDialogsCheckBeforeTheyWrite) {
  struct TCase {
    // The two dialogs are different types with the same steps, so each case brings a function that
    // registers its own form.
    std::function<TOrmForm&()> Register;
    const char* Field;
    const char* Control;
    QString Invalid, Message;
    QString Valid, Stored;
  };
  // Digits are typed without hyphens and stored with them: "00000000000" becomes "00000000-0-00".
  // The two bank numbers differ in the last digit alone, 8 refused and 6 accepted, and the 16
  // digits are stored with the third group left as blanks.
  const TCase cases[] = {
      {[]() -> TOrmForm& { return Forms::Register<TForm23>(); }, "ADOSZ", "MaskEdit1",
       "12345675123", "Hibás az adószám !!!", "00000000000", "00000000-0-00"},
      {[]() -> TOrmForm& { return Forms::Register<TForm24>(); }, "BSZLA", "MaskEdit2",
       "1177301612345678", "Hibás a bankszámla szám !!!", "1177301612345676",
       "11773016-12345676-        "},
  };
  Seed("Partner", {"NEV", "ADOSZ", "BSZLA"},
       {{"Alfa Kft", "12345676-1-23", "11773016-12345678-12345674"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    FormDriver dialog(c.Register());
    dialog.Show();
    auto& mask = dialog.Find<TMaskEdit>(c.Control);
    const std::string before = Field(c.Field);
    EXPECT_EQ(mask.Text().toStdString(), before);

    mask.Clear();
    mask.TypeText(c.Invalid);
    GuiTest::ExpectMessage("Hiba történt:", c.Message, mrOk);
    dialog.Press("BitBtn2");
    // The reread shows that the refused number never reached the table; BitBtn3 then brings the
    // stored one back into the mask.
    Partner().Refresh();
    EXPECT_EQ(Field(c.Field), before);
    dialog.Press("BitBtn3");
    EXPECT_EQ(mask.Text().toStdString(), before);

    mask.Clear();
    mask.TypeText(c.Valid);
    dialog.Press("BitBtn2");
    Partner().Refresh();
    EXPECT_EQ(Field(c.Field), c.Stored.toStdString());

    mask.Clear(); // empty: stored as an empty text, unchecked
    dialog.Press("BitBtn2");
    Partner().Refresh();
    EXPECT_EQ(Field(c.Field), "");

    {
      TOtherUser other(DataDir, "Partner", "edit");
      ASSERT_TRUE(other.Held);
      // The mask is still empty from the step before, so the number can be typed without clearing
      // it.
      mask.TypeText(c.Valid);
      GuiTest::ExpectMessage(
          Attention,
          "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?", mrNo);
      // Answering No to the retry question gives the store up: the table is back in dsBrowse, and
      // the field keeps the empty text stored above, which shows that nothing was written.
      dialog.Press("BitBtn2");
      EXPECT_EQ(Partner().State(), dsBrowse);
      ASSERT_TRUE(other.Free());
    }
    Partner().Refresh();
    EXPECT_EQ(Field(c.Field), "");
    dialog.Press("BitBtn1");
  }
}

TEST_F(PartnerMaintenanceTest, TheDeleteFormAsksThroughTheDataModuleAndRecounts) {
  Seed("Partner", {"NEV"}, {{"Alfa Kft"}, {"Béta Bt"}});
  Open<TForm20>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit5").ReadOnly());
  // No keeps both rows; each Yes below takes one, so the count goes 2, 1, 0, and with no row left
  // the delete button is disabled.
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", mrNo);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Driver->Label("Label2"), "2");
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", mrYes);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Driver->Label("Label2"), "1");
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", mrYes);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Driver->Label("Label2"), "0");
  EXPECT_FALSE(Navigator().IsEnabled(nbDelete));

  // A row still shown here that another user has deleted meanwhile.
  Seed("Partner", {"NEV"}, {{"Gamma Zrt"}});
  // The other user is a second database object with its own table, so the deletion does not pass
  // through the data module's cursor. First is enough to find the row, as Gamma Zrt is the only
  // one.
  TQvlDatabase otherDatabase;
  otherDatabase.SetDatabaseName("Other");
  otherDatabase.SetLocation(DataDir);
  otherDatabase.LockingTimeout = 5000;
  otherDatabase.SetConnected(true);
  TQvlTable other;
  other.SetDatabaseName("Other");
  other.SetTableName("Partner");
  other.Open();
  other.First();
  other.Delete();
  other.Close();
  // The click now brings the empty-table message in place of the delete question.
  GuiTest::ExpectMessage(Attention, EmptyPartner, mrOk);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Driver->Label("Label2"), "0");
}

TEST_F(PartnerMaintenanceTest, TheTypeFilterNarrowsEveryPartnerViewAndKeepsItsChoice) {
  SeedPartners();
  struct TCase {
    QString Typed;
    bool On;
    QString Message; // empty: accepted
    std::string Filter;
    bool Filtered;
  };
  // Cases build on each other: a refused one leaves Filter and Filtered as the case before set
  // them. Switched on, the text must be a whole type, though letter case is free: "szállító"
  // passes, "Száll" and " Vevő" do not. Switched off, an empty text keeps the old filter, and
  // "Vevő" replaces it without turning it on.
  const TCase cases[] = {
      {"szállító", true, "", "TIP = 'szállító'", true},
      {"Száll", true, "Hibás vagy nincs megadva a partner típus !", "TIP = 'szállító'", true},
      {"", true, "Hibás vagy nincs megadva a partner típus !", "TIP = 'szállító'", true},
      {"", false, "", "TIP = 'szállító'", false},
      {"Vevő", false, "", "TIP = 'Vevő'", false},
      {" Vevő", true, "Hibás vagy nincs megadva a partner típus !", "TIP = 'Vevő'", false},
      {"alvállalkozó", true, "", "TIP = 'alvállalkozó'", true},
  };
  Open<TForm3>();
  EXPECT_EQ(Driver->Label("Label2"), "Kikapcsolva");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    TypeType(c.Typed);
    // The combo must not complete the text: "Száll" filled up to "Szállító" would be accepted
    // where a refusal is expected.
    EXPECT_EQ(Driver->Text("ComboBox1"), c.Typed);
    Driver->Find<QRadioButton>(c.On ? "RadioButton1" : "RadioButton2").setChecked(true);
    if (!c.Message.isEmpty()) GuiTest::ExpectMessage(Attention, c.Message, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Partner().Filter(), c.Filter);
    EXPECT_EQ(Partner().Filtered(), c.Filtered);
    EXPECT_EQ(Driver->Label("Label2"), c.Filtered ? "Bekapcsolva" : "Kikapcsolva");
  }

  // RadioButton1 is still checked from the last case, so this press turns the filter on for
  // "Szállító".
  TypeType("Szállító");
  Driver->Press("BitBtn2");
  Driver->Press("BitBtn1");
  Driver->Show();
  EXPECT_EQ(Driver->Text("ComboBox1"), "Szállító");
  EXPECT_TRUE(Driver->Find<QRadioButton>("RadioButton1").isChecked());
  EXPECT_EQ(Driver->Label("Label2"), "Bekapcsolva");
  Driver->Press("BitBtn1");

  Open<TForm21>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  std::vector<QString> visited{Driver->Text("DBEdit1")};
  // Three moves over two rows: the first reaches Gamma Zrt and the others stay there. Alfa and
  // Delta, which are of other types, do not appear.
  for (int i = 0; i < 3; ++i) {
    Navigator().Click(nbNext);
    visited.push_back(Driver->Text("DBEdit1"));
  }
  EXPECT_EQ(visited, (std::vector<QString>{"Béta Bt", "Gamma Zrt", "Gamma Zrt", "Gamma Zrt"}));
}

} // namespace
