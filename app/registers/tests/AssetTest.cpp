// The low-value asset forms: TForm182's checks, store and list growth; the editing rules
// of TForm183 and TForm338; cancelling in TForm337; the list windows; the order.
#include "FormTestKit.h"
#include "ListMaintenanceForm.h"
#include "MessageTitles.h"
#include "Unit182.h"
#include "Unit183.h"
#include "Unit345.h"

#include <QRadioButton>

namespace {

// Shown for both a move and a close while the row is in dsEdit; the same text answers either
// attempt.
const QString Editing =
    "Az adatrekord szerkesztés alatt áll, előbb fejezze be azt (Tátol vagy Elvet) !";
const QString Cancelled = "Az adatrekord sztornózva van, ezért nem módosítható !";
// A complete valid input that the cases start from. The blanks around L-1 and Raktár show up
// trimmed in the stored row, the zeros in 001234 must not change the number, and the two memo
// lines test the line ends. Type and retirement data are left out on purpose of the empty-field
// checks.
const TInputs Asset = {{"Edit2", " L-1 "},        {"Edit3", "Asztal"},
                       {"Edit4", "SZ-7"},         {"MaskEdit1", "2015.03.04"},
                       {"MaskEdit2", "001234"},   {"MaskEdit3", "2015.03.05"},
                       {"ComboBox2", " Raktár "}, {"Memo1", "első\nmásodik"}};

class AssetTest : public RegisterFormTest {
protected:
  TQvlTable& Assets() { return *DataModule->tbl_TE_Kisert; }
  // Row order and the STORNVA flags matter: rows 1 and 2 are open, row 3 is cancelled. A jump to
  // the last row therefore lands on a cancelled one, and the cancelling form counts 2, not 3.
  void SeedAssets() {
    Seed("TE_Kisert",
         {"SORSZ", "LELTSZ", "MEGNEV", "BESZBIZ", "BESZKELT", "BESZERT", "HVETKELT", "STORNVA"},
         {{1, "L-1", "Asztal", "SZ-1", "2015.01.01", 100.0, "2015.01.02", false},
          {2, "L-2", "Szék", "SZ-2", "2015.01.01", 50.0, "2015.01.02", false},
          {3, "L-3", "Polc", "SZ-3", "2015.01.01", 70.0, "2015.01.02", true}});
  }
  // Refreshes before reading, so the column is compared with what the table holds now. The values
  // come in the table's current order, which the callers' expected vectors rely on.
  std::vector<std::string> List(TQvlTable& table, const char* field) {
    table.Refresh();
    return ColumnOf(table, field);
  }
};

// Each case spoils one field of an otherwise valid asset, so the message can only come from that
// field's check.
TEST_F(AssetTest, RegistrationStopsAtTheFirstFailingCheckWithEverythingKept) {
  struct TCase {
    TInputs Change;
    QString Message;
  };
  // The first six leave a mandatory field empty, where a lone blank in the inventory number counts
  // as empty too. The last four are filled but malformed: a gap inside a date or between the
  // digits of an amount.
  const TCase cases[] = {
      {{{"Edit2", " "}}, "A leltári szám megadása kötelező !!!"},
      {{{"Edit3", ""}}, "A megnevezés megadása kötelező !!!"},
      {{{"Edit4", ""}}, "A beszerzési bizonylat szám megadása kötelező !!!"},
      {{{"MaskEdit1", ""}}, "A beszerzés keltének megadása kötelező !!!"},
      {{{"MaskEdit2", ""}}, "A beszerzési érték megadása kötelező !!!"},
      {{{"MaskEdit3", ""}}, "A használatba vétel keltének megadása kötelező !!!"},
      {{{"MaskEdit1", "2015.0 .01"}}, "Hibás a beszerzés kelte adat !!!"},
      {{{"MaskEdit3", "2015.03.0 "}}, "Hibás a használatba vétel kelte adat !!!"},
      {{{"MaskEdit2", "12 34"}}, "Hibás a beszerzési érték adat !!!"},
      {{{"MaskEdit5", "1 2"}}, "Hibás a kivezetéskori érték adat !!!"},
  };
  Open<TForm182>();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message.toStdString());
    Driver->Press("BitBtn3");
    Set(Asset);
    // Must follow the full set, since it overwrites one of the values just entered.
    Set(c.Change);
    // Read back from the widgets before the press, so the later comparison holds whatever the
    // masks made of a partial input such as "2015.0 .01".
    const QString date = Driver->Text("MaskEdit1"), value = Driver->Text("MaskEdit2");
    GuiTest::ExpectMessage(Attention, c.Message, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Rows(Assets()), 0);
    // A refused registration must not use up a number: the counter's table stays without a row.
    EXPECT_TRUE(DataModule->tbl_Config->IsEmpty());
    // Looking at the first change is enough because each case has exactly one; the name is
    // expected empty only where that case emptied it.
    EXPECT_EQ(Driver->Text("Edit3"), c.Change[0].first == "Edit3" ? "" : "Asztal");
    EXPECT_EQ(Driver->Text("MaskEdit1"), date);
    EXPECT_EQ(Driver->Text("MaskEdit2"), value);
  }
}

// A registration: the number from the counter, the trimmed texts, the value read from its
// digits, the empty retirement data, the lists grown once each.
TEST_F(AssetTest, ARegisteredAssetIsNumberedTrimmedAndItsListsGrow) {
  Seed("TE_Kisert_felhh", {"FELHH"}, {{"Iroda"}});
  Open<TForm182>();
  // The reference is kept across the store, so the same open window must offer the new place
  // without being reopened.
  auto& places = Driver->Find<QComboBox>("ComboBox2");
  EXPECT_EQ(places.count(), 1);
  Set(Asset);
  GuiTest::ExpectMessage("Eljárás", "Az adatok tárolása megtörtént !", mrOk);
  Driver->Press("BitBtn2");
  ASSERT_EQ(Rows(Assets()), 1);
  Assets().First();
  // Nothing was entered for type, retirement date and reason, so they are expected as empty texts.
  // In the memo text every line gets a CR LF, the last one included: "első\nmásodik" ends up with
  // two line ends, not one.
  const std::vector<std::pair<const char*, QString>> expected = {{"SORSZ", "1"},
                                                                 {"LELTSZ", "L-1"},
                                                                 {"MEGNEV", "Asztal"},
                                                                 {"TIP", ""},
                                                                 {"BESZBIZ", "SZ-7"},
                                                                 {"BESZKELT", "2015.03.04"},
                                                                 {"FELHH", "Raktár"},
                                                                 {"HVETKELT", "2015.03.05"},
                                                                 {"KIVEZDAT", ""},
                                                                 {"KIVOK", ""},
                                                                 {"EGYEB", "első\r\nmásodik\r\n"}};
  for (const auto& [field, value] : expected)
    EXPECT_EQ(Field(Assets(), field), value) << field;
  // Compared as a number: the digits 001234 give 1234.
  EXPECT_EQ(Assets().FieldByName("BESZERT")->AsFloat(), 1234);
  EXPECT_EQ(Assets().FieldByName("KIVERT")->AsFloat(), 0);
  EXPECT_FALSE(Assets().FieldByName("STORNVA")->AsBoolean());
  EXPECT_EQ(Driver->Label("Label2"), "1");
  EXPECT_EQ(Driver->Text("Edit1"), "");
  EXPECT_EQ(Driver->Text("ComboBox2"), "");
  EXPECT_NE(places.findText("Raktár"), -1) << "offered after the store";
  // An asset without a type still adds one row to the type list, with an empty text.
  EXPECT_EQ(List(*DataModule->tbl_TE_kisert_tip, "TIP"), std::vector<std::string>{""});

  // The same asset again, with the same inventory number, is accepted and gets number 2. The lists
  // must not grow: the empty type and Raktár are already in them.
  Set(Asset);
  GuiTest::ExpectMessage("Eljárás", "Az adatok tárolása megtörtént !", mrOk);
  Driver->Press("BitBtn2");
  Assets().Last();
  EXPECT_EQ(Field(Assets(), "SORSZ"), "2");
  EXPECT_EQ(List(*DataModule->tbl_TE_kisert_tip, "TIP"), std::vector<std::string>{""});
  EXPECT_EQ(List(*DataModule->tbl_TE_Kisert_felhh, "FELHH"),
            (std::vector<std::string>{"Iroda", "Raktár"}));
}

// The editing rules, in TForm183 and in TForm338.
TEST_F(AssetTest, EditingFormsHoldAPendingChangeAndRefuseACancelledRow) {
  SeedAssets();
  struct TCase {
    const char* Form;
    QString Writable;
  };
  // Each form is paired with a field that it lets the user change; the other fields may be
  // read-only there.
  for (const TCase& c : {TCase{"TForm183", "DBEdit3"}, TCase{"TForm338", "DBEdit10"}}) {
    SCOPED_TRACE(c.Form);
    Assets().First();
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses. The casts give both branches the common base type that the conditional needs.
    TOrmForm& form = c.Form == std::string("TForm183") ? static_cast<TOrmForm&>(Open<TForm183>())
                                                       : static_cast<TOrmForm&>(Open<TForm338>());
    EXPECT_EQ(Driver->Label("Label2"), "3");
    // A move or closing while a change is pending.
    Driver->Type(c.Writable, "x");
    // The expected message and its answer are set up before the click, because the message comes
    // up while the click is still being handled.
    GuiTest::ExpectMessage(Attention, Editing, mrOk);
    Navigator().Click(nbNext);
    EXPECT_EQ(Assets().State(), dsEdit);
    EXPECT_EQ(Field(Assets(), "SORSZ"), "1");
    GuiTest::ExpectMessage(Attention, Editing, mrOk);
    form.Close();
    EXPECT_TRUE(form.isVisible());
    // Drops the pending "x"; without this the jump to the last row would be refused like the move
    // above.
    Navigator().Click(nbCancel);
    // A cancelled row's change is dropped.
    Navigator().Click(nbLast);
    Driver->Type(c.Writable, "y");
    GuiTest::ExpectMessage(Attention, Cancelled, mrOk);
    Navigator().Click(nbPost);
    // Back in browse without a cancel by the user: the refused post itself gave up the change,
    // unlike the pending edit above, which was kept.
    EXPECT_EQ(Assets().State(), dsBrowse);
    Assets().Refresh();
    // Maps the edit to its column: DBEdit3 writes MEGNEV, DBEdit10 writes KIVOK.
    EXPECT_NE(Field(Assets(), c.Writable == "DBEdit3" ? "MEGNEV" : "KIVOK"), "y");
    Forms::Clear();
  }
}

TEST_F(AssetTest, ModificationChecksTheMandatoryFieldsAndTheValuesType) {
  SeedAssets();
  Open<TForm183>();
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit2").ReadOnly());
  auto& date = Driver->Find<TDBEdit>("DBEdit5");
  date.setFocus();
  date.selectAll();
  // Deleting the selected text goes through the widget as a user's key would, and this puts the
  // row into edit mode.
  QTest::keyClick(&date, Qt::Key_Delete);
  GuiTest::ExpectMessage(Attention, "A beszerzés keltének megadása kötelező !", mrOk);
  Navigator().Click(nbPost);
  EXPECT_EQ(Assets().State(), dsEdit);
  Navigator().Click(nbCancel);

  // Has to exist before the post, so that the conversion error for "abc" is collected here and can
  // be counted.
  GuiTest::CaptureExceptions caught;
  Driver->Type("DBEdit6", "abc");
  Navigator().Click(nbPost);
  ASSERT_EQ(caught.Caught().size(), 1u);
  EXPECT_TRUE(caught.Caught()[0].Text.contains("abc")) << caught.Caught()[0].Text.toStdString();
  // A failed post leaves the row in edit, so the cancel that follows is needed to end it.
  EXPECT_EQ(Assets().State(), dsEdit);
  Navigator().Click(nbCancel);
}

// The purchase value typed into the modification form as a user writes an amount (grouped,
// with a comma or a point) is the value stored; the form shows it grouped.
TEST_F(AssetTest, ModificationStoresATypedAmountAndShowsItGrouped) {
  SeedAssets();
  Assets().First();
  Open<TForm183>();
  EXPECT_EQ(Driver->Text("DBEdit6"), "100");
  // Blanks group the digits, and comma and point both mark decimals: "36225.25" is stored as
  // 36225.25 and shown as "36 225,25". A whole amount is shown without decimals.
  const struct {
    const char* Typed;
    double Stored;
    const char* Shown;
  } cases[] = {{"1 234 567,5", 1234567.5, "1 234 567,5"},
               {"36225.25", 36225.25, "36 225,25"},
               {"328251688", 328251688, "328 251 688"}};
  for (const auto& c : cases) {
    auto& value = Driver->Find<TDBEdit>("DBEdit6");
    value.setFocus();
    value.selectAll();
    Driver->TypeToFocused(c.Typed);
    Navigator().Click(nbPost);
    EXPECT_EQ(Assets().State(), dsBrowse) << c.Typed;
    // The focus leaves the amount before its text is read, so the display form is checked and not
    // the text being typed.
    Driver->Focus("DBEdit3");
    EXPECT_EQ(Driver->Text("DBEdit6"), c.Shown) << c.Typed;
    Assets().Refresh();
    // Exact comparison works here because .5 and .25 have exact binary forms.
    EXPECT_EQ(Assets().FieldByName("BESZERT")->AsFloat(), c.Stored) << c.Typed;
    EXPECT_EQ(Field(Assets(), "SORSZ"), "1");
  }
}

// Cancelling walks the open rows only; the last one leaves 0 and a disabled button, and
// closing puts back the filter set before (also none).
TEST_F(AssetTest, CancellingEmptiesTheViewAndRestoresTheEarlierFilter) {
  struct TCase {
    std::string Filter;
    bool Filtered;
  };
  // No filter, a filter text that is switched off, and a filter in force. The middle case is why
  // text and switch are checked separately after closing.
  for (const TCase& c : {TCase{"", false}, TCase{"SORSZ>1", false}, TCase{"SORSZ>0", true}}) {
    SCOPED_TRACE(c.Filter);
    Assets().SetFiltered(false);
    Assets().EmptyTable();
    SeedAssets();
    Assets().SetFilter(c.Filter);
    Assets().SetFiltered(c.Filtered);
    TForm337& form = Open<TForm337>();
    EXPECT_EQ(Driver->Label("Label1"), "Sztornózható eszközök száma");
    // Three rows less the cancelled one. The count is the same in each round, as the switched-off
    // SORSZ>1 must not hide row 1.
    EXPECT_EQ(Driver->Label("Label2"), "2");
    GuiTest::ExpectMessage(Attention, "Biztosan sztornózhatók az adatok ?", mrNo);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Driver->Label("Label2"), "2");
    // Once row 1 is cancelled it drops out of the view and row 2 becomes current, so the second
    // press names number 2. Row 3 never comes up.
    for (const char* number : {"1", "2"}) {
      GuiTest::ExpectMessage(Attention, "Biztosan sztornózhatók az adatok ?", mrYes);
      GuiTest::ExpectMessage(
          "Eljárás:", QString(number) + ". sorszámú eszköz adatainak sztornózása megtörtént !",
          mrOk);
      Driver->Press("BitBtn2");
    }
    EXPECT_EQ(Driver->Label("Label2"), "0");
    EXPECT_FALSE(Driver->Find<QPushButton>("BitBtn2").isEnabled());
    form.Close();
    EXPECT_EQ(Assets().Filter(), c.Filter);
    EXPECT_EQ(Assets().Filtered(), c.Filtered);
    Forms::Clear();
  }
}

// The list windows: the toolkit's confirmation, then the data module's; No to either keeps
// the row.
TEST_F(AssetTest, AListRowGoesOnlyAfterBothConfirmations) {
  Seed("TE_kisert_tip", {"TIP"}, {{"Bútor"}});
  Open<TForm184>();
  struct TStep {
    int Toolkit;
    int DataModule;
    size_t Left;
  };
  // The steps share one row, so only the last may remove it. A 0 means that the data module must
  // not ask at all, because the toolkit's No already ended the delete.
  for (const TStep& step : {TStep{mrNo, 0, 1}, TStep{mrYes, mrNo, 1}, TStep{mrYes, mrYes, 0}}) {
    GuiTest::ExpectMessage("Megerősítés:", "Törli a rekordot ?", step.Toolkit);
    if (step.DataModule) GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", step.DataModule);
    Navigator().Click(nbDelete);
    EXPECT_EQ(List(*DataModule->tbl_TE_kisert_tip, "TIP").size(), step.Left);
  }
}

// Closing a list window leaves no row in edit: a new value is stored, an edit without a
// change is dropped.
TEST_F(AssetTest, AListWindowClosedWithAPendingRowStoresItAndHoldsNone) {
  Seed("TE_kisert_tip", {"TIP"}, {{"Bútor"}});
  TQvlTable& list = *DataModule->tbl_TE_kisert_tip;
  TForm184& form = Open<TForm184>();
  Navigator().Click(nbInsert);
  // Written to the table's field directly; closing then finds an inserted row that nobody has
  // posted.
  list.FieldByName("TIP")->SetAsString("Szék");
  form.Close(); // the window's close box: the list windows have no button of their own
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(list.State(), dsBrowse);
  list.Refresh();
  EXPECT_EQ(List(list, "TIP"), (std::vector<std::string>{"Bútor", "Szék"}));

  // Shows the same window again after its close, so the second part runs on the list as the first
  // left it.
  Driver->Show();
  Navigator().Click(nbEdit);
  ASSERT_EQ(list.State(), dsEdit);
  form.Close();
  EXPECT_EQ(list.State(), dsBrowse);
  EXPECT_EQ(List(list, "TIP"), (std::vector<std::string>{"Bútor", "Szék"}));
}

TEST_F(AssetTest, TheOrderFollowsTheChosenIndex) {
  SeedAssets();
  TForm345& form = Open<TForm345>();
  EXPECT_EQ(form.windowTitle(), "Kisértékű tárgyi eszköz adatok rendezettségének beállítása:");
  EXPECT_TRUE(Driver->Find<QRadioButton>("RadioButton1").isChecked());
  EXPECT_EQ(Driver->Label("Label2"), "Sorszám");
  Driver->Find<QRadioButton>("RadioButton4").setChecked(true);
  // Choosing a radio button is followed by this press before the index and the label are checked;
  // both must then name the new order.
  Driver->Press("BitBtn2");
  EXPECT_EQ(Assets().IndexName(), "MEGNEV");
  EXPECT_EQ(Driver->Label("Label2"), "Megnevezés");
}

} // namespace
