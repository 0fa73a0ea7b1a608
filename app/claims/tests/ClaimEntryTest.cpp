// The four claim entry forms: their store checks in order and the rows they write, the
// settlement items staged under a key, the derived settled fields, two users staging at
// once, and the opening pre-filled from an invoice.
#include "AppFormFixture.h"
#include "DbControls.h"
#include "DetailStaging.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "TableLookups.h"
#include "Unit14.h"
#include "Unit19.h"
#include "Unit3.h"
#include "Unit30.h"
#include "Unit34.h"
#include "Unit8.h"

#include "StagingUser.h"

#include <QCheckBox>

namespace {

// Runs claim entry forms as a user would, through their widgets, then reads the database tables
// back to check what was written. A test opens a form first, because the helpers that type, choose
// a partner or add an item all work through the driver that opening creates. Items go into a
// staging table under the form's current key, and a successful store copies them into a settlement
// table beside the head row. The form and the test share the data module's tables, so moving a
// cursor or setting a filter in a test also affects the form.
class ClaimEntryTest : public AppFormFixture {
protected:
  void SetUp() override {
    AppFormFixture::SetUp();
    // The address parts are seeded separately because the forms join them: 1111, Budapest, Fő utca
    // and 1 must come back as "1111 Budapest, Fő utca 1". The supplier has no tax number, which
    // covers storing an empty one.
    Seed("Partner", {"NEV", "TIP", "IRSZAM", "TELEP", "UTCA", "HAZSZ", "ADOSZ"},
         {{"Vevő Kft", "Vevő", "1111", "Budapest", "Fő utca", "1", "12345676-1-23"},
          {"Szállító Bt", "Szállító", "7400", "Kaposvár", "Ady u.", "3", ""}});
  }
  // TForm must derive from TClaimEntryForm, or the assignment to Form does not compile. Opening
  // another form replaces the driver, so references obtained through the earlier one must not be
  // kept.
  template <typename TForm> FormDriver& Open() {
    Form = &Forms::Register<TForm>();
    Driver = std::make_unique<FormDriver>(*Form);
    Driver->Show();
    return *Driver;
  }
  void Mask(const char* name, const QString& text) { Driver->Find<TMaskEdit>(name).SetText(text); }
  // Chooses the partner in the lookup and leaves it, as a user does.
  void ChoosePartner(const QString& name) {
    auto& lookup = Driver->Find<TDBLookupComboBox>("DBLookupComboBox1");
    Driver->Focus("DBLookupComboBox1");
    // The name must match a listed item exactly, since indexOf answers -1 for a name the lookup
    // does not show.
    lookup.SelectItem(lookup.Items().indexOf(name));
    Driver->Focus("ComboBox2");
  }
  // Presses the add button without checking the outcome, so callers assert the count or sum
  // themselves. The date is a fixed, complete one, and the mode is set as edit text, so it may be
  // one of the user's own wording.
  void AddItem(const QString& amount, const QString& mode = "Készpénz") {
    Driver->Find<QComboBox>("ComboBox2").setEditText(mode);
    Mask("MaskEdit5", "2015.07.01");
    Mask("MaskEdit6", amount);
    Driver->Press("SpeedButton3");
  }
  // Counts the staging keys in use, by any user: an open form holds one row here and closing it
  // gives the row back. The refresh comes first so that rows added or removed by another process
  // are counted too.
  int AzRows() {
    DataModule->tbl_AZ_tmp->Refresh();
    return DataModule->tbl_AZ_tmp->RecordCount();
  }

  // Not owned here: it points at the form that Register returned, and a test that opens its form
  // by hand must set both this and Driver before using the helpers.
  TClaimEntryForm* Form = nullptr;
  std::unique_ptr<FormDriver> Driver;
};

// One refused store. Then runs after the refusal has been seen, so it prepares the message of the
// following step, and the last one leaves the form ready to store.
struct TStep {
  QString Message;            // the check that fails now
  std::function<void()> Then; // what the user mends (or half-mends) next
};

TEST_F(ClaimEntryTest, EachMemberChecksInOrderAndWritesItsRow) {
  // Returns a closure instead of typing at once, because the step tables are built before any form
  // is open. Name and text are captured by value for the same reason, and Driver is looked up only
  // when the step runs.
  auto set = [this](const char* name, QString text) {
    return [this, name, text] {
      if (qobject_cast<TMaskEdit*>(&Driver->Find<QWidget>(name)))
        Mask(name, text);
      else
        Driver->Find<QLineEdit>(name).setText(text);
    };
  };
  auto partner = [this](QString name) { return [this, name] { ChoosePartner(name); }; };
  // Head is the short name from which the settlement and staging table names are built, by adding
  // "_tet" and "_tet_tmp". Row values are compared as text and Flags as booleans.
  struct TMember {
    std::function<void()> Open;
    QString Caption, CountCaption;
    std::vector<TStep> Steps;
    const char* Head;
    std::vector<std::pair<const char*, std::string>> Row;
    std::vector<std::pair<const char*, bool>> Flags;
  };
  // Ten refusals shared by the two invoice forms. The six checks for missing input come before the
  // four for malformed input, which the half-mended values prove: "12 3" satisfies the fourth
  // check, yet is refused only at the ninth, after the partner has been chosen.
  auto invoiceSteps = [&](QString partnerMessage, QString name) {
    return std::vector<TStep>{
        {"Nincs megadva a számla száma !", set("Edit1", " 2015/7 ")},
        {"Nincs megadva a számla kelte !", set("MaskEdit1", "2015.05.")},
        {"Nincs megadva a fizetési határidő !", set("MaskEdit2", "2015.06.")},
        {"Nincs megadva a bruttó végösszeg !", set("MaskEdit3", "12 3")},
        {"Nincs megadva az ÁFA végösszeg !", set("MaskEdit4", "2 7")},
        {partnerMessage, partner(name)},
        {"Hibás a számla kelte adat !", set("MaskEdit1", "2015.13.45")},
        {"Hibás a fizetési határidő adat !", set("MaskEdit2", "2015.06.30")},
        {"Hibás a bruttó végösszeg adat !!!", set("MaskEdit3", "1000")},
        {"Hibás az ÁFA végösszeg adat !!!", set("MaskEdit4", "270")},
    };
  };
  // KIEGY is the single staged item of 400, and MEGFIZ is what remains of the gross sum: 1000 -
  // 400 = 600. The number keeps its surrounding blanks and the date is stored as typed. FIZMOD is
  // empty because no step fills it, which also shows that the store does not insist on it.
  const std::vector<std::pair<const char*, std::string>> invoiceRow = {
      {"SZLASZ", " 2015/7 "},  {"SZLAKELET", "2015.13.45"},
      {"FIZHI", "2015.06.30"}, {"FIZMOD", ""},
      {"SUMBR", "1000"},       {"SUMAFA", "270"},
      {"KIEGY", "400"},        {"MEGFIZ", "600"}};
  // The order of each Steps list is part of what is tested. The third form has no due date step,
  // and the fourth asks for a description before the partner and has no VAT step, so neither can
  // use the shared invoice steps.
  std::vector<TMember> members = {
      {[this] { Open<TForm8>(); },
       "Vevőkkel szembeni követelés felvétele:",
       "Tárolt követelések száma",
       invoiceSteps("Nincs megadva a vevő !", "Vevő Kft"),
       "Vev_sz_k",
       invoiceRow,
       {{"SUMKIEGY", false}, {"ERT", true}}},
      {[this] { Open<TForm14>(); },
       "Szállítókkal szembeni tartozás felvétele:",
       "Tárolt tartozások száma",
       invoiceSteps("Nincs megadva a szállító !", "Szállító Bt"),
       "Szall_sz_t",
       invoiceRow,
       {{"SUMKIEGY", false}, {"ERT", true}}},
      {[this] { Open<TForm30>(); },
       "Alvállalkozói teljesítmények felvétele:",
       "Tárolt teljesítmények száma",
       {{"Nincs megadva a számla száma !", set("Edit1", " 2015/7 ")},
        {"Nincs megadva a számla kelte !", set("MaskEdit1", "2015.05.")},
        {"Nincs megadva a bruttó végösszeg !", set("MaskEdit3", "12 3")},
        {"Nincs megadva az ÁFA végösszeg !", set("MaskEdit4", "2 7")},
        {"Nincs megadva a partner !", partner("Vevő Kft")},
        {"Hibás a számla kelte adat !", set("MaskEdit1", "2015.13.45")},
        {"Hibás a bruttó végösszeg adat !!!", set("MaskEdit3", "1000")},
        {"Hibás az ÁFA végösszeg adat !!!", set("MaskEdit4", "270")}},
       "Alv_telj",
       {{"SZLASZ", " 2015/7 "},
        {"SZERZSZAM", ""},
        {"PARTNER", "Vevő Kft"},
        {"PARTNER_CIM", "1111 Budapest, Fő utca 1"},
        {"PARTNER_ADOSZ", "12345676-1-23"},
        {"SZLAKELET", "2015.13.45"},
        {"SUMBR", "1000"},
        {"KIEGY", "400"},
        {"MEGFIZ", "600"}},
       {{"SUMKIEGY", false}}},
      {[this] { Open<TForm34>(); },
       "Egyéb követelés - kötelezettség adatok felvétele:",
       "Tárolt követelések - kötelezettségek száma",
       {{"Nincs megadva a bizonylat száma !", set("Edit1", " B-1 ")},
        {"Nincs megadva a bizonylat kelte !", set("MaskEdit1", "2015.05.")},
        {"Nincs megadva az érték !", set("MaskEdit3", "12 3")},
        {"Nincs megadva a megnevezés !", set("Edit5", "Bérleti díj")},
        {"Nincs megadva a címzett / kedvezményezett !", partner("Szállító Bt")},
        {"Hibás a bizonylat kelte adat !", set("MaskEdit1", "2015.13.45")},
        {"Hibás az érték adat !!!", set("MaskEdit3", "1000")}},
       "Egy_Kov_Kot",
       {{"BIZONYLAT", " B-1 "},
        {"KELT", "2015.13.45"},
        {"MEGNEV", "Bérleti díj"},
        {"ERTEK", "1000"},
        {"CIMZ_KEDV_NEV", "Szállító Bt"},
        {"CIMZ_KEDV_CIM", "7400 Kaposvár, Ady u. 3"},
        {"CIMZ_KEDV_ADOSZ", ""},
        {"KIEGY", "400"},
        {"MEGFIZ", "600"}},
       {{"SUMKIEGY", false}, {"KOVKOT", true}}},
  };
  for (TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.Caption.toStdString());
    EXPECT_EQ(Form->windowTitle(), member.Caption);
    EXPECT_EQ(Driver->Label("Label1"), member.CountCaption);
    EXPECT_EQ(Driver->Label("Label2"), "0");
    EXPECT_EQ(Driver->Text("Edit2"), "0");
    // Each form writes to a head table of its own, so the count starts at 0 for each member
    // although the rows of earlier members remain.
    TQvlTable& head = *DataModule->TableByShortName(member.Head);
    for (const TStep& step : member.Steps) {
      // The expectation is set before the press because the message comes up during it. The table
      // is then read again and must still be empty, so a refused store may not leave even a
      // partial row behind.
      GuiTest::ExpectMessage(Attention, step.Message, mrOk);
      Driver->Press("BitBtn2");
      head.Refresh();
      EXPECT_TRUE(head.IsEmpty()) << step.Message.toStdString();
      step.Then();
    }
    // Read before the store, which clears Edit1. The settlement row must carry this same text,
    // blanks included, or it would no longer match its head row.
    const QString typedKey = Driver->Text("Edit1");
    if (auto* check = Form->findChild<QCheckBox*>("CheckBox1")) check->setChecked(true);
    AddItem("400", "Saját mód");
    // Taken before the store, since a successful store moves the form on to a new key.
    const int oldKey = Form->Staging().Key();
    GuiTest::ExpectMessage("Eljárás:", "Adatok tárolása megtörtént !!!", mrOk);
    Driver->Press("BitBtn2");

    EXPECT_EQ(Driver->Label("Label2"), "1");
    head.Refresh();
    // Stops the test here if the row is missing, because the field reads below need a current
    // record.
    ASSERT_EQ(head.RecordCount(), 1);
    head.First();
    for (const auto& [field, value] : member.Row)
      EXPECT_EQ(head.FieldByName(field)->AsString(), value) << field;
    for (const auto& [field, value] : member.Flags)
      EXPECT_EQ(head.FieldByName(field)->AsBoolean(), value) << field;
    TQvlTable& settlement = *DataModule->TableByShortName(std::string(member.Head) + "_tet");
    settlement.Refresh();
    // The fourth register names its key column BIZONYLAT, the other three SZLASZ, in the head
    // table and the settlement table alike.
    const char* key = std::string(member.Head) == "Egy_Kov_Kot" ? "BIZONYLAT" : "SZLASZ";
    // Comparing the whole column with a one-element list checks the number of rows as well as the
    // value, so an item stored twice would fail here.
    EXPECT_EQ(ColumnOf(settlement, key), std::vector<std::string>{typedKey.toStdString()});
    EXPECT_EQ(ColumnOf(settlement, "FIZMOD"), std::vector<std::string>{"Saját mód"});
    EXPECT_EQ(ColumnOf(settlement, "OSSZEG"), std::vector<std::string>{"400"});

    // A new key, the old one's rows gone, the inputs cleared.
    EXPECT_NE(Form->Staging().Key(), oldKey);
    EXPECT_EQ(AzRows(), 1);
    EXPECT_FALSE(DataModule->tbl_AZ_tmp->Locate("AZ", Variant(oldKey), 0));
    // Counts the rows of all keys and not just those the form shows, so rows left under the old
    // key cannot hide behind the new one.
    EXPECT_EQ(AllStagedRows(*DataModule->TableByShortName(std::string(member.Head) + "_tet_tmp")),
              0);
    EXPECT_EQ(Driver->Label("Label18"), "0");
    EXPECT_EQ(Driver->Text("Edit1"), "");
    EXPECT_EQ(Driver->Text("Edit2"), "0");
    EXPECT_EQ(Driver->Text("Edit3"), "");
    EXPECT_EQ(Driver->Find<TDBLookupComboBox>("DBLookupComboBox1").Text(), "");
    if (auto* check = Form->findChild<QCheckBox*>("CheckBox1")) {
      EXPECT_FALSE(check->isChecked());
    }
    EXPECT_TRUE(Form->isVisible());
    // Closing must give back the fresh key as well, so that the next member starts with no key in
    // use and its count of 1 holds.
    Driver->Press("BitBtn1");
    EXPECT_EQ(AzRows(), 0);
  }
}

// Two suppliers' invoices may carry one number, but a register keeps one claim per key:
// a second claim of a stored key is refused with the key named, nothing is written and the
// inputs and staged items stay; another key then stores.
TEST_F(ClaimEntryTest, ASecondClaimOfAStoredKeyIsRefusedInEveryRegister) {
  const std::vector<std::string> invoiceFields = {"SZLASZ", "SZLAKELET", "SUMBR", "SUMAFA"};
  // Differs from the entered claim in date and amounts (500 against 1000), so the refusal can rest
  // on the key alone.
  const std::vector<Variant> invoiceRow = {"2026/1", "2026.01.05", 500.0, 135.0};
  // Fields and Stored run in parallel, column by column. Inputs must begin with the key field
  // Edit1, because the test takes Inputs[0] as the key when it tries other spellings.
  struct TMember {
    std::function<void()> Open;
    const char *Head, *Key, *Partner;
    std::vector<std::string> Fields;
    std::vector<Variant> Stored;
    std::vector<std::pair<const char*, QString>> Inputs;
    QString Refusal;
  };
  const std::vector<std::pair<const char*, QString>> invoiceInputs = {{"Edit1", "2026/1"},
                                                                      {"MaskEdit1", "2026.01.10"},
                                                                      {"MaskEdit2", "2026.02.10"},
                                                                      {"MaskEdit3", "1000"},
                                                                      {"MaskEdit4", "270"}};
  const TMember members[] = {
      {[this] { Open<TForm8>(); }, "Vev_sz_k", "SZLASZ", "Vevő Kft", invoiceFields, invoiceRow,
       invoiceInputs,
       "Már szerepel ilyen számú számla a vevőkkel szembeni követelések között: \"2026/1\" !!!"},
      {[this] { Open<TForm14>(); }, "Szall_sz_t", "SZLASZ", "Szállító Bt", invoiceFields,
       invoiceRow, invoiceInputs,
       "Már szerepel ilyen számú számla a szállítókkal szembeni tartozások között: \"2026/1\" "
       "!!!"},
      {[this] { Open<TForm30>(); },
       "Alv_telj",
       "SZLASZ",
       "Vevő Kft",
       invoiceFields,
       invoiceRow,
       {{"Edit1", "2026/1"},
        {"MaskEdit1", "2026.01.10"},
        {"MaskEdit3", "1000"},
        {"MaskEdit4", "270"}},
       "Már szerepel ilyen számú számla az alvállalkozói teljesítmények között: \"2026/1\" !!!"},
      {[this] { Open<TForm34>(); },
       "Egy_Kov_Kot",
       "BIZONYLAT",
       "Szállító Bt",
       {"BIZONYLAT", "KELT", "ERTEK"},
       {"B-7", "2026.01.05", 500.0},
       {{"Edit1", "B-7"}, {"MaskEdit1", "2026.01.10"}, {"MaskEdit3", "1000"}, {"Edit5", "Bérlet"}},
       "Már szerepel ilyen számú bizonylat az egyéb követelések - kötelezettségek között: "
       "\"B-7\" !!!"},
  };
  for (const TMember& member : members) {
    SCOPED_TRACE(member.Head);
    // The stored claim is in place before the form opens, and each member seeds its own register.
    Seed(member.Head, member.Fields, {member.Stored});
    member.Open();
    for (const auto& [name, text] : member.Inputs) {
      if (auto* mask = qobject_cast<TMaskEdit*>(&Driver->Find<QWidget>(name)))
        mask->SetText(text);
      else
        Driver->Find<QLineEdit>(name).setText(text);
    }
    ChoosePartner(member.Partner);
    AddItem("400");
    TQvlTable& head = *DataModule->TableByShortName(member.Head);
    TQvlTable& settlement = *DataModule->TableByShortName(std::string(member.Head) + "_tet");
    GuiTest::ExpectMessage(Attention, member.Refusal, mrOk);
    Driver->Press("BitBtn2");
    head.Refresh();
    settlement.Refresh();
    EXPECT_EQ(head.RecordCount(), 1);
    // The head table must be back in browse state: a refusal may not leave an insert or edit open.
    EXPECT_EQ(head.State(), dsBrowse);
    EXPECT_TRUE(settlement.IsEmpty());
    EXPECT_EQ(Driver->Text("Edit1"), member.Inputs[0].second);
    EXPECT_EQ(Driver->Label("Label18"), "1");
    EXPECT_EQ(Driver->Text("Edit2"), "400");
    // The same key with blanks around it is the same key, as the lists show it.
    for (const QString& spelling :
         {member.Inputs[0].second + " ", "  " + member.Inputs[0].second + "   "}) {
      // Blanks are ignored when keys are compared, and the refusal still names the key without
      // them: "2026/1 " is answered with "2026/1".
      Driver->Find<QLineEdit>("Edit1").setText(spelling);
      GuiTest::ExpectMessage(Attention, member.Refusal, mrOk);
      Driver->Press("BitBtn2");
      head.Refresh();
      EXPECT_EQ(head.RecordCount(), 1) << spelling.toStdString();
    }

    // One added letter makes a different key. The item staged before the refusals is stored under
    // it, and exactly once, although the store button has already been pressed three times in
    // vain.
    Driver->Find<QLineEdit>("Edit1").setText(member.Inputs[0].second + "a");
    GuiTest::ExpectMessage("Eljárás:", "Adatok tárolása megtörtént !!!", mrOk);
    Driver->Press("BitBtn2");
    head.Refresh();
    settlement.Refresh();
    EXPECT_EQ(head.RecordCount(), 2);
    EXPECT_EQ(ColumnOf(settlement, member.Key),
              std::vector<std::string>{(member.Inputs[0].second + "a").toStdString()});
    Driver->Press("BitBtn1");
  }
}

TEST_F(ClaimEntryTest, ItemsAreCheckedStagedCountedAndRemoved) {
  Open<TForm8>();
  // Here the preparation runs before its press, unlike the steps of the store test, so the first
  // entry does nothing and meets the empty inputs. "2015.05." and "12 3" count as given and are
  // refused as malformed only once mode, date and amount are all present.
  const std::pair<std::function<void()>, QString> checks[] = {
      {[] {}, "Nincs megadva a kiegyenlítés módja !"},
      {[this] { Driver->Find<QComboBox>("ComboBox2").setEditText("Csekk"); },
       "Nincs megadva a kiegyenlítés dátuma !"},
      {[this] { Mask("MaskEdit5", "2015.05."); }, "Nincs megadva a kiegyenlítés összege !"},
      {[this] { Mask("MaskEdit6", "12 3"); }, "Hibás a dátum adat !"},
      {[this] { Mask("MaskEdit5", "2015.05.31"); }, "Hibás az összeg adat !!!"},
  };
  for (const auto& [prepare, message] : checks) {
    prepare();
    GuiTest::ExpectMessage(Attention, message, mrOk);
    Driver->Press("SpeedButton3");
    EXPECT_EQ(Driver->Label("Label18"), "0");
  }
  EXPECT_EQ(Driver->Text("ComboBox2"), "Csekk"); // kept after a refusal

  for (const char* amount : {"100", "200", "300"})
    AddItem(amount);
  EXPECT_EQ(Driver->Label("Label18"), "3");
  // The field shows the running sum of the staged items: 100 + 200 + 300 = 600.
  EXPECT_EQ(Driver->Text("Edit2"), "600");
  EXPECT_EQ(Driver->Text("ComboBox2"), "");
  // An empty amount reads as nine blanks, the width of the mask, and not as an empty string.
  EXPECT_EQ(Driver->Text("MaskEdit6"), "         ");

  QAction* remove = Form->findChild<QAction*>("rls1");
  ASSERT_NE(remove, nullptr);
  TQvlTable& staging = *DataModule->tbl_Vev_sz_k_tet_tmp;
  // Removal acts on the table's current row, so the cursor is moved to the second item, 200, and
  // the sum falls from 600 to 400. Two more removals empty the list, and the next one has only a
  // message to give.
  staging.First();
  staging.Next();
  remove->trigger();
  EXPECT_EQ(Driver->Label("Label18"), "2");
  EXPECT_EQ(Driver->Text("Edit2"), "400");
  remove->trigger();
  remove->trigger();
  EXPECT_EQ(Driver->Label("Label18"), "0");
  EXPECT_EQ(Driver->Text("Edit2"), "0");
  GuiTest::ExpectMessage(Attention, "Nincs rögzített fizetési tétel !", mrOk);
  remove->trigger();

  // "Elvet" empties the staged list under a new key; closing leaves nothing behind.
  AddItem("100");
  const int key = Form->Staging().Key();
  Driver->Find<QLineEdit>("Edit1").setText("x");
  Driver->Press("BitBtn3");
  EXPECT_NE(Form->Staging().Key(), key);
  EXPECT_EQ(Driver->Label("Label18"), "0");
  EXPECT_EQ(Driver->Text("Edit2"), "0");
  EXPECT_EQ(Driver->Text("Edit1"), "");
  // Leaves three items staged on purpose: closing has to remove them with their key and lift the
  // filter that limited the table to that key.
  for (const char* amount : {"1", "2", "3"})
    AddItem(amount);
  Driver->Press("BitBtn1");
  EXPECT_EQ(AzRows(), 0);
  EXPECT_EQ(AllStagedRows(staging), 0);
  EXPECT_FALSE(staging.Filtered());
}

TEST_F(ClaimEntryTest, TheSettledFieldsFollowTheItems) {
  // Settled is the sum of the items, Remains is the value less that sum, and Finished holds only
  // when Remains is exactly 0. A value of 0 without items is therefore finished, while 1000 with
  // an item of 1200 leaves -200 and is not.
  struct TCase {
    bool Other; // TForm34, computed from ERTEK
    QString Value;
    std::vector<QString> Items;
    std::string Settled, Remains;
    bool Finished;
  };
  const TCase cases[] = {
      {false, "1000", {}, "0", "1000", false},
      {false, "0", {}, "0", "0", true},
      {false, "1000", {"400", "600"}, "1000", "0", true},
      {false, "1000", {"1200"}, "1200", "-200", false}, // only an exact balance is settled
      {false, "1000", {"999"}, "999", "1", false},
      {true, "500", {"600"}, "600", "-100", false},
      {true, "500", {"200", "300"}, "500", "0", true},
      {true, "500", {"200"}, "200", "300", false},
  };
  int stored = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value.toStdString() + " " + std::to_string(c.Items.size()));
    // The cases are grouped by form, so this branch runs for the first case and again for the
    // sixth, where the first form is closed before the other opens. Cases in between reuse the
    // open form, which also shows that nothing carries over from one store to the next.
    if (c.Other ? !Forms::IsRegistered("TForm34") : !Forms::IsRegistered("TForm8")) {
      if (Driver) Driver->Press("BitBtn1");
      stored = 0;
      if (c.Other)
        Open<TForm34>();
      else
        Open<TForm8>();
    }
    // A stored key would be refused, so the claims are numbered K1, K2 and so on. Numbering
    // restarts with the second form because it writes to another register.
    Driver->Find<QLineEdit>("Edit1").setText("K" + QString::number(++stored));
    Mask("MaskEdit1", "2015.05.01");
    Mask("MaskEdit3", c.Value);
    if (c.Other)
      Driver->Find<QLineEdit>("Edit5").setText("Díj");
    else {
      Mask("MaskEdit2", "2015.06.01");
      Mask("MaskEdit4", "0");
    }
    ChoosePartner("Vevő Kft");
    for (const QString& item : c.Items)
      AddItem(item);
    GuiTest::ExpectMessage("Eljárás:", "Adatok tárolása megtörtént !!!", mrOk);
    Driver->Press("BitBtn2");
    TQvlTable& head = c.Other ? *DataModule->tbl_Egy_Kov_Kot : *DataModule->tbl_Vev_sz_k;
    // The register holds several claims by now, so the right one has to be found before its fields
    // are read.
    ASSERT_TRUE(
        head.Locate(c.Other ? "BIZONYLAT" : "SZLASZ", Variant("K" + std::to_string(stored)), 0));
    EXPECT_EQ(head.FieldByName("KIEGY")->AsString(), c.Settled);
    EXPECT_EQ(head.FieldByName("MEGFIZ")->AsString(), c.Remains);
    EXPECT_EQ(head.FieldByName("SUMKIEGY")->AsBoolean(), c.Finished);
  }
}

TEST_F(ClaimEntryTest, TwoUsersStagingAtOnceSeeOnlyTheirOwnRows) {
  // The other user's deferred unlock may hold a table a moment: retry as a user would
  // (each retry waits for the lock as the program does); a lock refused 2000 times fails.
  int retries = 0;
  // Answers yes to retry questions only up to the limit, and any message that is not such a
  // question fails the test.
  SetMessageHook([&retries](const TMessageRequest& request) {
    EXPECT_TRUE(request.Text.endsWith("Megpróbáljuk újra ?")) << request.Text.toStdString();
    if (++retries <= 2000) return int(mrYes);
    ADD_FAILURE() << "a lock stays refused";
    return int(mrNo);
  });
  Open<TForm8>();
  AddItem("100");
  // The second user works from the same data directory and has staged two items under a key of its
  // own by the time the constructor returns.
  TStagingUser other(DataDir, 2);
  ASSERT_TRUE(other.Started);
  EXPECT_EQ(other.Count, 2);
  EXPECT_NE(other.Key, Form->Staging().Key());
  TQvlTable& staging = *DataModule->tbl_Vev_sz_k_tet_tmp;
  staging.Refresh();
  // The table now holds three rows, but the view stays limited to this form's key and shows one.
  EXPECT_EQ(ViewCount(staging), 1);
  AddItem("200");
  EXPECT_EQ(Driver->Label("Label18"), "2");
  EXPECT_EQ(ColumnOf(staging, "OSSZEG"), (std::vector<std::string>{"100", "200"}));
  // Two items of this form and two of the other user. After the release only this form's two
  // remain, with one key in use.
  EXPECT_EQ(AllStagedRows(staging), 4);
  ASSERT_TRUE(other.Release());
  EXPECT_EQ(AllStagedRows(staging), 2);
  EXPECT_EQ(AzRows(), 1);

  // A key abandoned by a crashed program keeps its rows, which no new key shows.
  TStagingUser crashed(DataDir, 3);
  ASSERT_TRUE(crashed.Started);
  ASSERT_TRUE(crashed.Abandon());
  // Discarding drops this form's two items and takes a new key. The three rows left are the
  // abandoned ones, and the two keys in use are theirs and the new one. Had the abandoned key been
  // handed out again, its rows would appear in this form.
  Driver->Press("BitBtn3");
  EXPECT_EQ(Driver->Label("Label18"), "0");
  staging.Refresh();
  EXPECT_EQ(ViewCount(staging), 0);
  EXPECT_EQ(AllStagedRows(staging), 3);
  EXPECT_EQ(AzRows(), 2);
  // The message hook set above refers to the local retry counter, so it must not stay in place
  // once this test returns.
  GuiTest::Install();
}

TEST_F(ClaimEntryTest, ThePartnerButtonsOpenPartnerEntryAndTheTypeFilter) {
  Forms::Register<TForm19>();
  Forms::Register<TForm3>();
  Open<TForm30>();
  // The handler is set before the press and has to close the form itself, because the press does
  // not return while a modal form is open.
  GuiTest::OnModal<TForm19>([](TForm19& entry) {
    FormDriver driver(entry);
    driver.Find<QLineEdit>("Edit1").setText("Új Partner");
    driver.Press("BitBtn2");
    driver.Press("BitBtn1");
  });
  Driver->Press("SpeedButton1");
  // The lookup must offer the new partner as soon as the entry form closes, without the claim form
  // being reopened.
  EXPECT_TRUE(Driver->Find<TDBLookupComboBox>("DBLookupComboBox1").Items().contains("Új Partner"));
  GuiTest::OnModal<TForm3>([](TForm3& filter) { FormDriver(filter).Press("BitBtn1"); });
  Driver->Press("SpeedButton2");
}

// Stands in for the payable's hand-over forms (the invoice picker and the invoice forms).
class TStandInForm15 : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TForm15";
  TStandInForm15() : TOrmForm("Számla keresése tartozás felvételhez:") {}
};

TEST_F(ClaimEntryTest, AFormFilledFromAnInvoiceStoresOneClaimAndMarksTheInvoice) {
  // FELD starts as false, so finding it true later shows that the store has marked the invoice.
  Seed("In_Szamla", {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", "SZALL", "FELD"},
       {{"B/1", "2015.05.01", "2015.06.01", "Átutalás", 1000.0, 270.0, "Szállító Bt", false}});
  TQvlTable& invoice = *DataModule->tbl_In_Szamla;
  TStandInForm15& picker = Forms::Register<TStandInForm15>();
  picker.show();
  auto& form = Forms::Register<TForm14>();
  invoice.Edit(); // as the picker leaves it
  // The form is filled before it is shown, and "SZALL" names the invoice column that holds the
  // partner.
  form.FillFromInvoice(InvoiceHandOverOf(invoice, "SZALL"));
  Form = &form;
  Driver = std::make_unique<FormDriver>(form);
  Driver->Show();
  // Most values come straight from the invoice row, but the address in Edit3 is looked up from the
  // partner. Amounts are padded to the nine places of their mask.
  const std::pair<const char*, QString> shown[] = {{"Edit1", "B/1"},
                                                   {"MaskEdit1", "2015.05.01"},
                                                   {"MaskEdit2", "2015.06.01"},
                                                   {"ComboBox1", "Átutalás"},
                                                   {"MaskEdit3", "1000     "},
                                                   {"MaskEdit4", "270      "},
                                                   {"Edit2", "0"},
                                                   {"Edit3", "7400 Kaposvár, Ady u. 3"}};
  for (const auto& [name, text] : shown)
    EXPECT_EQ(Driver->Text(name), text) << name;
  EXPECT_TRUE(Driver->Find<QCheckBox>("CheckBox1").isChecked());
  EXPECT_EQ(Driver->Label("Label18"), "0");

  Driver->Find<QLineEdit>("Edit1").setText("más");
  Driver->Find<QCheckBox>("CheckBox1").setChecked(false);
  // On a form filled from an invoice, discarding brings back the invoice's values, whereas a form
  // opened empty is cleared.
  Driver->Press("BitBtn3");
  EXPECT_EQ(Driver->Text("Edit1"), "B/1");
  EXPECT_TRUE(Driver->Find<QCheckBox>("CheckBox1").isChecked());

  GuiTest::ExpectMessage("Eljárás:", "Adatok tárolása megtörtént !!!", mrOk);
  Driver->Press("BitBtn2");
  // A form filled from an invoice hides after its one store, while a form opened empty stays
  // visible for the next claim.
  EXPECT_FALSE(form.isVisible());
  invoice.Refresh();
  EXPECT_TRUE(invoice.FieldByName("FELD")->AsBoolean());
  DataModule->tbl_Szall_sz_t->Refresh();
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Szall_sz_t, "SZALL"),
            std::vector<std::string>{"Szállító Bt"});

  // Closed without a store: the invoice's pending edit is cancelled.
  invoice.Edit();
  // The value written here contradicts the stored one, so reading true after the close proves that
  // the edit was dropped and not posted.
  invoice.FieldByName("FELD")->SetAsBoolean(false);
  Driver->Show();
  Driver->Press("BitBtn1");
  EXPECT_EQ(invoice.State(), dsBrowse);
  EXPECT_TRUE(invoice.FieldByName("FELD")->AsBoolean());

  // A partner the type filter hides leaves the lookup empty, and the store stops there.
  DataModule->tbl_Partner->SetFilter("TIP = 'Vevő'");
  DataModule->tbl_Partner->SetFiltered(true);
  form.FillFromInvoice(InvoiceHandOverOf(invoice, "SZALL"));
  Driver->Show();
  EXPECT_EQ(Driver->Find<TDBLookupComboBox>("DBLookupComboBox1").Text(), "");
  EXPECT_EQ(Driver->Text("Edit3"), "");
  GuiTest::ExpectMessage(Attention, "Nincs megadva a szállító !", mrOk);
  Driver->Press("BitBtn2");
  Driver->Press("BitBtn1");
  picker.hide();
}

} // namespace
