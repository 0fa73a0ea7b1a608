// The claim modification, deletion and key search forms of the four registers: their
// layouts and texts, the head checks, the settlement items with the derived totals, the
// key change with its question, the change guard against another user, the deletion with
// its transaction, and the key search.
#include "AppFormFixture.h"
#include "ChildProcess.h"
#include "DbControls.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "Schema.h"
#include "TableLookups.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit13.h"
#include "Unit16.h"
#include "Unit17.h"
#include "Unit18.h"
#include "Unit31.h"
#include "Unit32.h"
#include "Unit33.h"
#include "Unit35.h"
#include "Unit36.h"
#include "Unit37.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Each test seeds tables, opens a form with Open and then works through Driver as a user would.
// The helpers use Form and Driver, so they may be called only after Open. What was stored is read
// back through StoredItems or the data module's tables.
class ClaimEditTest : public AppFormFixture {
protected:
  // The two partners carry the addresses that later tests expect in Edit3: "1111 Budapest, Fő utca
  // 1" for Vevő Kft and "7400 Kaposvár, Ady u. 3" for Szállító Bt.
  void SetUp() override {
    AppFormFixture::SetUp();
    Seed("Partner", {"NEV", "TIP", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
         {{"Vevő Kft", "Vevő", "1111", "Budapest", "Fő utca", "1"},
          {"Szállító Bt", "Szállító", "7400", "Kaposvár", "Ady u.", "3"}});
  }
  // Receivables K1 (gross 1000, Vevő Kft) and K2 (gross 500, Szállító Bt), with amounts as
  // K1's settlement items.
  void SeedReceivables(const std::vector<double>& items = {}) {
    // The stored totals ignore the items passed in: with {300}, K1 still has KIEGY 0 and MEGFIZ
    // 1000. Tests rely on this to tell whether a write recalculated the head.
    Seed("Vev_sz_k",
         {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", "VEVO", "KIEGY", "MEGFIZ",
          "SUMKIEGY", "ERT"},
         {{"K1", "2015.05.01", "2015.06.01", "Átutalás", 1000.0, 270.0, "Vevő Kft", 0.0, 1000.0,
           false, true},
          {"K2", "2015.05.02", "2015.06.02", "Készpénz", 500.0, 135.0, "Szállító Bt", 0.0, 500.0,
           false, false}});
    std::vector<std::vector<Variant>> rows;
    // Each item goes to K1. A test that needs items on K2 seeds them itself.
    for (double amount : items)
      rows.push_back({"K1", "Készpénz", "2015.05.10", amount, ""});
    if (!rows.empty()) Seed("Vev_sz_k_tet", {"SZLASZ", "FIZMOD", "DAT", "OSSZEG", "MEGJ"}, rows);
  }
  // A form is registered at its first opening and reused afterwards, so a second Open in one test
  // meets the state the form kept. The driver is made anew each time and belongs to the form
  // opened last.
  template <typename TForm> FormDriver& Open() {
    Form = Forms::IsRegistered(TForm::FormId) ? &Forms::Get<TForm>() : &Forms::Register<TForm>();
    Driver = std::make_unique<FormDriver>(*Form);
    Driver->Show();
    return *Driver;
  }
  TDBNavigator& Navigator() { return Driver->Find<TDBNavigator>("DBNavigator1"); }
  // Fills in the inputs of a settlement item and presses the add button. It does not check the
  // outcome, so a test that expects a refusal must announce the message before the call.
  void AddItem(const QString& amount) {
    Driver->Find<QComboBox>("ComboBox2").setEditText("Átutalás");
    Driver->Find<TMaskEdit>("MaskEdit5").SetText("2015.07.01");
    Driver->Find<TMaskEdit>("MaskEdit6").SetText(amount);
    Driver->Press("SpeedButton3");
  }
  // Triggers the action itself, without opening a menu. It works on the item row that is current
  // in the form.
  void RemoveItem() { Form->findChild<QAction*>("rls1")->trigger(); }
  // A control's hint as it was set: "short|long", or one text for both.
  QString Hint(const char* name) const {
    QWidget& control = Driver->Find(name);
    if (control.toolTip() == control.statusTip()) return control.toolTip();
    return control.toolTip() + "|" + control.statusTip();
  }
  // Every settlement row of a register as "key:amount", read by a table of its own.
  static std::vector<std::string> StoredItems(const char* table, const char* key) {
    // A separate table object reads the stored rows, so the form's cursor is not moved and rows
    // that exist just in its view do not count.
    TQvlTable items;
    items.SetDatabaseName(Schema::MainDatabaseName);
    items.SetTableName(table);
    items.Open();
    std::vector<std::string> rows;
    for (items.First(); !items.Eof(); items.Next())
      rows.push_back(items.FieldByName(key)->AsString() + ":" +
                     items.FieldByName("OSSZEG")->AsString());
    items.Close();
    // Sorted as text, so expected lists do not depend on the storage order. Text order is not
    // number order: "K1:1000" would come before "K1:200".
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The settled amount, the rest to pay and the settled flag of one claim. The amounts are
  // compared as plain field text, such as "1000", not as the "1 000" that the form displays.
  struct TTotals {
    std::string Settled, Remains;
    bool Finished;
    bool operator==(const TTotals&) const = default;
  };
  // Reads the record the table stands on. Callers refresh the table first when they want the
  // stored values and not the buffered ones.
  TTotals Totals(TQvlTable& head) {
    return {head.FieldByName("KIEGY")->AsString(), head.FieldByName("MEGFIZ")->AsString(),
            head.FieldByName("SUMKIEGY")->AsBoolean()};
  }

  // Obtained from Forms and not deleted here. It changes with each Open, as does Driver.
  QWidget* Form = nullptr;
  std::unique_ptr<FormDriver> Driver;
};

// ---- the families ------------------------------------------------------------------------

TEST_F(ClaimEditTest, EachMemberShowsItsRegisterWithItsTexts) {
  // The receivables have two claims and one item on K1, while the other registers get one claim
  // without items. The counts expected in Label2 and Label18 follow from this.
  SeedReceivables({300});
  Seed("Szall_sz_t", {"SZLASZ", "SZALL", "SUMBR"}, {{"S1", "Szállító Bt", 100.0}});
  Seed("Alv_telj", {"SZLASZ", "PARTNER", "PARTNER_CIM", "SUMBR"},
       {{"A1", "Vevő Kft", "1111 Budapest, Fő utca 1", 100.0}});
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "CIMZ_KEDV_NEV", "ERTEK", "KOVKOT"},
       {{"B1", "Vevő Kft", 100.0, true}});
  // One row describes one form. An empty DeleteHint marks a modification form, and the loop
  // derives the read-only key, the delete button and the navigator buttons from it.
  struct TMember {
    std::function<void()> Open;
    QString Caption, Label1, SearchHint, FilterHint, DeleteHint;
    std::vector<std::pair<const char*, QString>> Labels; // label texts by control
    std::vector<const char*> Present, Absent;
    QString Key; // DBEdit1
  };
  // The common tail of the long search hints: "Tartozás" plus this gives "Tartozás keresése számla
  // szám alapján !". The other claims are searched by document number and spell out their own
  // text.
  const QString searchKey = " keresése számla szám alapján !";
  const std::vector<const char*> invoiceHead = {"DBEdit1", "DBEdit2", "DBEdit3",
                                                "DBEdit4", "DBEdit5", "DBEdit6",
                                                "DBEdit7", "Edit3",   "DBCheckBox1"};
  // The controls for entering and handling settlement items. They are listed as absent for the
  // deletion forms, which show the items but offer no change to them.
  const std::vector<const char*> items = {"ComboBox2",    "MaskEdit5",    "MaskEdit6",   "Edit4",
                                          "SpeedButton3", "SpeedButton1", "SpeedButton2"};
  const std::vector<TMember> members = {
      {[this] { Open<TForm11>(); },
       "Vevőkkel szembeni követelés módosítása:",
       "Tárolt követelések száma",
       "Követelés keresése|Követelés" + searchKey,
       "Követelés adatok szűrése|Követelés adatok szűrése !",
       "",
       {{"Label9", "Vevő"}},
       invoiceHead,
       {},
       "K1"},
      {[this] { Open<TForm18>(); },
       "Szállítókkal szembeni tartozás módosítása:",
       "Tárolt tartozások száma",
       "Tartozás keresése|Tartozás" + searchKey,
       "Tartozás adatok szűrése|Tartozás adatok szűrése !",
       "",
       {{"Label9", "Szállító"}},
       invoiceHead,
       {},
       "S1"},
      {[this] { Open<TForm31>(); },
       "Alvállalkozói teljesítmények módosítása:",
       "Tárolt teljesítmények száma",
       "Teljesítmény keresése|Teljesítmény" + searchKey,
       "Teljesítmény adatok szűrése|Teljesítmény adatok szűrése !",
       "",
       {{"Label5", "Szerződés szám"}, {"Label9", "Partner"}, {"Label6", "Adószám"}},
       {"DBEdit8", "DBEdit4"},
       {"Edit3", "DBCheckBox1"},
       "A1"},
      {[this] { Open<TForm35>(); },
       "Egyéb követelés - kötelezettség adatok módosítása:",
       "Tárolt követelések - kötelezettségek sz.",
       "Követelés - kötelezettség keresése|Követelés - kötelezettség keresése bizonylat szám "
       "alapján !",
       "Követelés - kötelezettség adatok szűrése|Követelés - kötelezettség adatok szűrése !",
       "",
       {{"Label4", "Kelt"}, {"Label9", "Címzett / Kedvezményezett"}},
       {"DBEdit8", "DBCheckBox1"},
       {"Edit3"},
       "B1"},
      {[this] { Open<TForm13>(); },
       "Vevőkkel szembeni követelés törlése:",
       "Tárolt követelések száma",
       "Követelés keresése|Követelés" + searchKey,
       "Követelés adatok szűrése|Követelés adatok szűrése !",
       "Követelés törlése !",
       {{"Label9", "Vevő"}},
       invoiceHead,
       items,
       "K1"},
      {[this] { Open<TForm16>(); },
       "Szállítókkal szembeni tartozás törlése:",
       "Tárolt tartozások száma",
       "Tartozás keresése|Tartozás" + searchKey,
       "Tartozás adatok szűrése|Tartozás adatok szűrése !",
       "Tartozás törlése !",
       {{"Label9", "Szállító"}},
       invoiceHead,
       items,
       "S1"},
      {[this] { Open<TForm33>(); },
       "Alvállalkozói teljesítmények törlése:",
       "Tárolt teljesítmények száma",
       "Teljesítmény keresése|Teljesítmény" + searchKey,
       "Teljesítmény adatok szűrése|Teljesítmény adatok szűrése !",
       "Követelés törlése !",
       {{"Label9", "Partner"}},
       {"DBEdit8"},
       items,
       "A1"},
      {[this] { Open<TForm37>(); },
       "Egyéb követelés - kötelezettség adatok törlése:",
       "Tárolt követelések - kötelezettségek sz.",
       "Követelés - kötelezettség keresése|Követelés - kötelezettség keresése bizonylat szám "
       "alapján !",
       "Követelés - kötelezettség adatok szűrése|Követelés - kötelezettség adatok szűrése !",
       "Követelés - kötelezettség törlése !",
       {{"Label4", "Kelte"}},
       {"DBCheckBox1"},
       items,
       "B1"},
  };
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.Caption.toStdString());
    // Both kinds of form run through the same expectations; this flag reverses those that differ.
    const bool deletes = !member.DeleteHint.isEmpty();
    EXPECT_EQ(Form->windowTitle(), member.Caption);
    EXPECT_EQ(Driver->Label("Label1"), member.Label1);
    // Just the receivables were seeded with two claims and an item, so the key "K1" selects the
    // counts 2 and 1; the others show 1 and 0.
    EXPECT_EQ(Driver->Label("Label2"), member.Key == "K1" ? "2" : "1");
    EXPECT_EQ(Driver->Label("Label18"), member.Key == "K1" ? "1" : "0");
    EXPECT_EQ(Driver->Text("DBEdit1"), member.Key);
    EXPECT_EQ(Driver->Find<TDBEdit>("DBEdit1").ReadOnly(), deletes);
    EXPECT_EQ(Hint("SpeedButton4"), member.SearchHint);
    EXPECT_EQ(Hint("SpeedButton5"), member.FilterHint);
    EXPECT_EQ(Driver->Find<QPushButton>("BitBtn2").isVisible(), deletes);
    if (deletes) {
      EXPECT_EQ(Hint("BitBtn2"), member.DeleteHint);
    }
    // A deletion form has nothing to store, so its navigator lacks the post button but still
    // offers refresh.
    EXPECT_EQ(Navigator().IsVisible(nbPost), !deletes);
    EXPECT_TRUE(Navigator().IsVisible(nbRefresh));
    for (const auto& [label, text] : member.Labels)
      EXPECT_EQ(Driver->Label(label), text) << label;
    for (const char* name : member.Present)
      EXPECT_TRUE(Driver->Find(name).isVisible()) << name;
    for (const char* name : member.Absent) {
      // findChild gives null for a control the layout does not have, so a missing control and a
      // hidden one both count as absent.
      QWidget* control = Form->findChild<QWidget*>(name);
      EXPECT_TRUE(!control || !control->isVisible()) << name;
    }
    if (!deletes) {
      // The key and the item amount are checked as samples of the highlighted inputs, on the
      // modification forms only.
      EXPECT_EQ(Driver->Find("DBEdit1").palette().color(QPalette::Base), Colors::InfoBk);
      EXPECT_EQ(Driver->Find("MaskEdit6").palette().color(QPalette::Base), Colors::InfoBk);
    }
    // Closes the form before the next member opens, so two forms are not working on the data
    // module's tables at once.
    Driver->Press("BitBtn1");
  }
  // The address line: the partner's for receivables, the stored one for subcontracts.
  Open<TForm11>();
  // Edit3 has no stored text behind it: K1 was seeded without an address, and the line is put
  // together from the Partner row of Vevő Kft.
  EXPECT_EQ(Driver->Text("Edit3"), "1111 Budapest, Fő utca 1");
  Open<TForm33>();
  EXPECT_EQ(Driver->Text("DBEdit8"), "1111 Budapest, Fő utca 1");
}

// ---- head checks -------------------------------------------------------------------------

TEST_F(ClaimEditTest, HeadChecksRunInOrderAndKeepTheNavigatorOnTheClaim) {
  // Each register gets two claims, so the navigator has a next claim to reach once the checks
  // pass. The claims have no items, which is why Label18 stays at "0".
  SeedReceivables();
  Seed(
      "Alv_telj", {"SZLASZ", "SZLAKELET", "PARTNER", "SUMBR", "SUMAFA"},
      {{"A1", "2015.01.01", "Vevő Kft", 100.0, 0.0}, {"A2", "2015.01.02", "Vevő Kft", 200.0, 0.0}});
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "KELT", "CIMZ_KEDV_NEV", "ERTEK"},
       {{"B1", "2015.01.01", "Vevő Kft", 100.0}, {"B2", "2015.01.02", "Vevő Kft", 200.0}});
  // Message is what the current contents must provoke. The control is then given Text, which may
  // itself be wrong in a way that a later check catches.
  struct TStep {
    QString Message;
    const char* Control; // what the user mends next
    QString Text;
  };
  // Start empties the inputs, and Steps mends them one at a time. BadDate is the message expected
  // later, when a stored date loses its last character.
  struct TMember {
    std::function<void()> Open;
    const char* Head;
    std::vector<std::pair<const char*, QString>> Start; // failing texts
    std::vector<TStep> Steps;
    QString BadDate;
  };
  // The mended texts are chosen to pass one check and fail a later one. "2015.01.0" is not blank
  // but has nine characters, so the length check stops it; "2015.0a.01" has ten and falls to the
  // character check. For TForm11 the lengths of both dates are checked before the characters of
  // either, so the two date messages alternate. "1 000", "1.5" and "-1" fail as amounts because
  // they hold more than digits. TForm35 also starts with DBEdit3 and DBEdit6 empty, and no step
  // mentions them: they are not checked.
  const std::vector<TMember> members = {
      {[this] { Open<TForm11>(); },
       "Vev_sz_k",
       {{"DBEdit1", ""},
        {"DBEdit2", ""},
        {"DBEdit3", ""},
        {"DBEdit5", ""},
        {"DBEdit6", ""},
        {"DBLookupComboBox1", ""}},
       {{"Nincs megadva a számla száma !", "DBEdit1", "K1"},
        {"Nincs megadva a számla kelte !", "DBEdit2", "2015.01.0"},
        {"Nincs megadva a fizetési határidő !", "DBEdit3", "2015.2.1"},
        {"Nincs megadva a bruttó végösszeg !", "DBEdit5", "1 000"},
        {"Nincs megadva az ÁFA végösszeg !", "DBEdit6", "27a"},
        {"Nincs megadva a vevő !", "DBLookupComboBox1", "Vevő Kft"},
        {"Hibás a számla kelte !", "DBEdit2", "2015.0a.01"},
        {"Hibás a fizetési határidő !", "DBEdit3", "2015.02.0x"},
        {"Hibás a számla kelte !", "DBEdit2", "2015.01.01"},
        {"Hibás a fizetési határidő !", "DBEdit3", "2015.02.01"},
        {"Hibás a bruttó végösszeg !!!", "DBEdit5", "1000"},
        {"Hibás az ÁFA végösszeg !!!", "DBEdit6", "270"}},
       "Hibás a számla kelte !"},
      {[this] { Open<TForm31>(); },
       "Alv_telj",
       {{"DBEdit1", ""},
        {"DBEdit2", ""},
        {"DBEdit5", ""},
        {"DBEdit6", ""},
        {"DBLookupComboBox1", ""}},
       {{"Nincs megadva a számla száma !", "DBEdit1", "A1"},
        {"Nincs megadva a számla kelte !", "DBEdit2", "2015.1.1"},
        {"Nincs megadva a bruttó végösszeg !", "DBEdit5", "1a"},
        {"Nincs megadva az ÁFA végösszeg !", "DBEdit6", "-1"},
        {"Nincs megadva a partner !", "DBLookupComboBox1", "Vevő Kft"},
        {"Hibás a számla kelte !", "DBEdit2", "2015,01,01"},
        {"Hibás a számla kelte !", "DBEdit2", "2015.01.01"},
        {"Hibás a bruttó végösszeg !!!", "DBEdit5", "100"},
        {"Hibás az ÁFA végösszeg !!!", "DBEdit6", "0"}},
       "Hibás a számla kelte !"},
      {[this] { Open<TForm35>(); },
       "Egy_Kov_Kot",
       {{"DBEdit1", " "},
        {"DBEdit2", ""},
        {"DBEdit5", ""},
        {"DBLookupComboBox1", ""},
        {"DBEdit3", ""},
        {"DBEdit6", ""}},
       {{"Nincs megadva a bizonylat száma !", "DBEdit1", "B1"},
        {"Nincs megadva a bizonylat kelte !", "DBEdit2", "2015.01"},
        {"Nincs megadva az érték !", "DBEdit5", "1.5"},
        {"Nincs megadva a címzett / kedvezményezett !", "DBLookupComboBox1", "Vevő Kft"},
        {"Hibás a bizonylat kelte !", "DBEdit2", "2015/01/01"},
        {"Hibás a bizonylat kelte !", "DBEdit2", "2015.01.01"},
        {"Hibás az érték !!!", "DBEdit5", "100"}},
       "Hibás a bizonylat kelte !"},
  };
  // A lookup takes a key value and not typed text, so it is tried first. Other names must belong
  // to line edits, because the cast is unchecked; a name the form does not have is skipped.
  auto set = [this](const char* name, const QString& text) {
    if (auto* lookup = Form->findChild<TDBLookupComboBox*>(name))
      lookup->SetKeyValue(Variant(text.toStdString()));
    else if (QWidget* control = Form->findChild<QWidget*>(name))
      static_cast<QLineEdit*>(control)->setText(text);
  };
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(Form->windowTitle().toStdString());
    const QString first = Driver->Text("DBEdit1");
    for (const auto& [name, text] : member.Start)
      set(name, text);
    for (const TStep& step : member.Steps) {
      // The message is modal, so the expected text and the answer have to be given before the
      // click that brings it up.
      GuiTest::ExpectMessage(Attention, step.Message, mrOk);
      Navigator().Click(nbNext);
      EXPECT_EQ(Driver->Label("Label18"), "0");
      set(step.Control, step.Text);
    }
    Navigator().Click(nbNext); // every check passes: the next claim
    // Both claims have the same partner and no items, so the key is what shows that the navigator
    // moved.
    EXPECT_NE(Driver->Text("DBEdit1"), first);
    // A claim being edited into a bad date stays put; "Elvet" needs no check.
    TQvlTable& head = *DataModule->TableByShortName(member.Head);
    // A real key press, unlike the setText calls above, so that the table enters edit state the
    // way a user causes it. Backspace cuts the ten-character date to nine, which the length check
    // refuses.
    Driver->Focus("DBEdit2");
    Driver->Find<QLineEdit>("DBEdit2").end(false);
    Driver->KeyToFocused(Qt::Key_Backspace);
    EXPECT_EQ(head.State(), dsEdit);
    const QString second = Driver->Text("DBEdit1");
    GuiTest::ExpectMessage(Attention, member.BadDate, mrOk);
    // Moving back is checked like moving forward: the same claim stays current and remains in edit
    // state.
    Navigator().Click(nbPrior);
    EXPECT_EQ(Driver->Text("DBEdit1"), second);
    EXPECT_EQ(head.State(), dsEdit);
    Navigator().Click(nbCancel);
    EXPECT_EQ(head.State(), dsBrowse);
    // Ten characters again, so cancelling restored the complete date.
    EXPECT_EQ(Driver->Text("DBEdit2").size(), 10);
    Driver->Press("BitBtn1");
  }
}

// ---- settlement items --------------------------------------------------------------------

TEST_F(ClaimEditTest, ItemsKeepTheSettledTotalTheRestAndTheFlagRight) {
  SeedReceivables();
  Open<TForm11>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  // With no item seeded, removal has nothing to work on and answers with a message instead of an
  // error.
  GuiTest::ExpectMessage(Attention, "Nincs rögzített fizetési tétel !", mrOk);
  RemoveItem();
  // A refused item writes nothing and keeps the inputs.
  Driver->Find<QComboBox>("ComboBox2").setEditText("Csekk");
  Driver->Find<TMaskEdit>("MaskEdit5").SetText("2015.07.01");
  // Two digits with a blank between them: the amount is filled in but is not a number, so the
  // format check refuses it.
  Driver->Find<TMaskEdit>("MaskEdit6").SetText("1 2");
  GuiTest::ExpectMessage(Attention, "Hibás az összeg adat !!!", mrOk);
  Driver->Press("SpeedButton3");
  EXPECT_EQ(Driver->Text("ComboBox2"), "Csekk");
  EXPECT_EQ(Driver->Label("Label18"), "0");

  // The steps build on each other: each one starts from the items and totals the previous one
  // left, so reordering them changes the expected numbers.
  struct TStep {
    std::function<void()> Act;
    QString Count;
    TTotals Totals;
    QString Shown; // the settled total as the form shows it
  };
  // KIEGY is the sum of the items and MEGFIZ is the gross 1000 less that sum: 300 + 200 + 499
  // leaves 1, and the next 1 brings the rest to 0 and sets the flag. A further 100 gives a rest of
  // -100, and the claim still counts as settled.
  const TStep steps[] = {
      {[this] { AddItem("300"); }, "1", {"300", "700", false}, "300"},
      {[this] { AddItem("200"); }, "2", {"500", "500", false}, "500"},
      {[this] { AddItem("499"); }, "3", {"999", "1", false}, "999"},
      {[this] { AddItem("1"); }, "4", {"1000", "0", true}, "1 000"},
      {[this] { AddItem("100"); }, "5", {"1100", "-100", true}, "1 100"}, // overpaid: settled
      {[this] { RemoveItem(); }, "4", {"1000", "0", true}, "1 000"},      // the first row: 100
      {[this] {
         // Four items make up the 1000 at this point, so four removals empty the list and clear
         // the flag again.
         for (int i = 0; i < 4; ++i)
           RemoveItem();
       },
       "0",
       {"0", "1000", false},
       "0"},
  };
  for (const TStep& step : steps) {
    step.Act();
    SCOPED_TRACE(step.Totals.Settled);
    // The head is posted together with the item; no edit is left open for the user to store.
    EXPECT_EQ(head.State(), dsBrowse);
    EXPECT_EQ(Driver->Label("Label18"), step.Count);
    EXPECT_EQ(Driver->Text("DBEdit7"), step.Shown);
    // Reads the record again, so the totals compared are the stored ones and not a leftover
    // buffer.
    head.Refresh();
    EXPECT_EQ(Totals(head), step.Totals);
    // The amount input is blank again after an accepted item. Its mask leaves spaces, so the text
    // is not empty.
    EXPECT_EQ(Driver->Text("MaskEdit6"), "         ");
  }
  // The removals deleted the stored rows as well, and the head did not move off K1 while its
  // totals were rewritten.
  EXPECT_EQ(StoredItems("Vev_sz_k_tet", "SZLASZ"), std::vector<std::string>{});
  EXPECT_EQ(head.FieldByName("SZLASZ")->AsString(), "K1");

  // Other claims settle against their value.
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "KELT", "CIMZ_KEDV_NEV", "ERTEK"},
       {{"B1", "2015.01.01", "Vevő Kft", 800.0}});
  Open<TForm35>();
  // The item's amount is taken from ERTEK here: 800 - 300 leaves 500. Only the new item is in the
  // table, filed under BIZONYLAT.
  AddItem("300");
  DataModule->tbl_Egy_Kov_Kot->Refresh();
  EXPECT_EQ(Totals(*DataModule->tbl_Egy_Kov_Kot), (TTotals{"300", "500", false}));
  EXPECT_EQ(StoredItems("Egy_Kov_Kot_tet", "BIZONYLAT"), std::vector<std::string>{"B1:300"});
}

// The settled flag cannot be derived from the rest alone: a rest of 0 means settled when items
// cover the amount, but not when there are no items.
TEST_F(ClaimEditTest, AClaimLeftWithoutItemsIsNotSettledEvenAtAZeroTotal) {
  // Gross 0 with one item of 100: overpaid, so it reads settled; with the item deleted
  // nothing is settled, nothing is to pay, and the claim is not settled.
  Seed("Vev_sz_k",
       {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", "VEVO", "KIEGY", "MEGFIZ",
        "SUMKIEGY", "ERT"},
       {{"K0", "2015.05.01", "2015.06.01", "Átutalás", 0.0, 0.0, "Vevő Kft", 100.0, -100.0, true,
         false}});
  Seed("Vev_sz_k_tet", {"SZLASZ", "FIZMOD", "DAT", "OSSZEG", "MEGJ"},
       {{"K0", "Készpénz", "2015.05.10", 100.0, ""}});
  Open<TForm11>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  EXPECT_EQ(Driver->Label("Label18"), "1");
  // Removing the 100 takes KIEGY to 0 and MEGFIZ from -100 to 0, the value that would read as
  // settled if items remained.
  RemoveItem();
  EXPECT_EQ(Driver->Label("Label18"), "0");
  head.Refresh();
  EXPECT_EQ(Totals(head), (TTotals{"0", "0", false}));
}

// An item and the head's totals are stored together or not at all. The head's store is made to
// fail after the item's, for adding and for removing, and both tables must look as before.
TEST_F(ClaimEditTest, AFailedWriteTakesTheItemBackAndKeepsTheTotals) {
  SeedReceivables({300});
  Open<TForm11>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  // The head's store fails once, after the item was written.
  bool fail = false;
  // The table already has a handler of its own, so it is kept, called from the replacement and put
  // back at the end. The replacement refers to local variables and must not outlive this test.
  auto rewrite = head.BeforePost;
  head.BeforePost = [&](TDataSet& dataSet) {
    // exchange reads the flag and clears it in one step, so just one store fails and later ones,
    // including any during recovery, go through.
    if (std::exchange(fail, false)) throw EDatabaseError("Write failed: disk full");
    rewrite(dataSet);
  };
  // Adding must lose the new 200 and removing must bring the 300 back, so both actions share the
  // same expectations: one item, K1:300.
  for (const std::function<void()>& act :
       std::vector<std::function<void()>>{[this] { AddItem("200"); }, [this] { RemoveItem(); }}) {
    fail = true;
    // Has to exist before the action runs, since it collects the exceptions raised while it is in
    // scope.
    GuiTest::CaptureExceptions caught;
    act();
    // ASSERT and not EXPECT, because the next line indexes the list.
    ASSERT_EQ(caught.Caught().size(), 1u);
    EXPECT_EQ(caught.Caught()[0].Text, "Write failed: disk full");
    EXPECT_EQ(head.State(), dsBrowse);
    EXPECT_EQ(Driver->Label("Label18"), "1");
    EXPECT_EQ(StoredItems("Vev_sz_k_tet", "SZLASZ"), std::vector<std::string>{"K1:300"});
    head.Refresh();
    // The seeded 0 and 1000 do not match the item of 300. Seeing them unchanged proves that no
    // recalculated totals were stored.
    EXPECT_EQ(Totals(head), (TTotals{"0", "1000", false})); // as seeded
  }
  // A head being edited keeps the user's change and its old totals.
  Driver->Focus("DBEdit4");
  // Now the head is in edit state with a typed change when the store fails. Undoing the item must
  // not cancel what the user typed.
  Driver->Find<QLineEdit>("DBEdit4").end(false);
  Driver->TypeToFocused("x");
  fail = true;
  {
    GuiTest::CaptureExceptions caught;
    AddItem("200");
  }
  // Still editing, and the settled total in the buffer is back at 0 and not left at 500.
  EXPECT_EQ(head.State(), dsEdit);
  EXPECT_EQ(head.FieldByName("KIEGY")->AsString(), "0");
  // The flag was cleared by the failure, so this attempt succeeds. It stores the typed "x" along
  // with the totals: 300 + 200 = 500, which leaves 500 of 1000.
  AddItem("200");
  head.Refresh();
  EXPECT_EQ(head.FieldByName("FIZMOD")->AsString(), "Átutalásx");
  EXPECT_EQ(Totals(head), (TTotals{"500", "500", false}));
  head.BeforePost = rewrite;
}

// ---- the key -----------------------------------------------------------------------------

TEST_F(ClaimEditTest, AChangedKeyIsAskedAboutAndTheItemsFollowIt) {
  // The key links a claim to its items, so storing a new key must rename the items too. The
  // receivables and the other claims are both tried because their key columns differ, SZLASZ and
  // BIZONYLAT.
  SeedReceivables({100, 200});
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "KELT", "CIMZ_KEDV_NEV", "ERTEK"},
       {{"B1", "2015.01.01", "Vevő Kft", 800.0}, {"B2", "2015.01.02", "Vevő Kft", 900.0}});
  Seed("Egy_Kov_Kot_tet", {"BIZONYLAT", "OSSZEG"}, {{"B1", 100.0}, {"B1", 200.0}});
  // Question is the text each register asks before a changed key is stored by the post button; Key
  // names the column that heads and items share.
  struct TMember {
    std::function<void()> Open;
    const char *Head, *Items, *Key;
    QString Question;
    std::string First; // the first claim's key
  };
  const TMember members[] = {
      {[this] { Open<TForm11>(); }, "Vev_sz_k", "Vev_sz_k_tet", "SZLASZ",
       "Megváltozott a számlaszám !  Biztosan tároljuk a módosításokat ?", "K1"},
      {[this] { Open<TForm35>(); }, "Egy_Kov_Kot", "Egy_Kov_Kot_tet", "BIZONYLAT",
       "Megváltozott a bizonylat szám !  Biztosan tároljuk a módosításokat ?", "B1"},
  };
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.First);
    TQvlTable& head = *DataModule->TableByShortName(member.Head);
    // Typing at the end turns K1 into K19. Focus and key presses are used so that the table enters
    // edit state.
    Driver->Focus("DBEdit1");
    Driver->Find<QLineEdit>("DBEdit1").end(false);
    Driver->TypeToFocused("9");
    // Answering no stores nothing and leaves the edit open, so the user can go on or cancel.
    GuiTest::ExpectMessage(Attention, member.Question, mrNo);
    Navigator().Click(nbPost);
    EXPECT_EQ(head.State(), dsEdit);
    // An open edit also holds the form: closing it brings this message and the form stays visible.
    GuiTest::ExpectMessage(
        Attention,
        "Az adatrekord szerkesztés alatt áll !  Előbb fejezze be azt (tárol vagy elvet) !", mrOk);
    Driver->Press("BitBtn1");
    EXPECT_TRUE(Form->isVisible());
    GuiTest::ExpectMessage(Attention, member.Question, mrYes);
    Navigator().Click(nbPost);
    EXPECT_EQ(head.State(), dsBrowse);
    // Both items must have moved to the new key. A row left under the old one would appear in this
    // list, as StoredItems reads the whole table.
    const std::string renamed = member.First + "9";
    EXPECT_EQ(StoredItems(member.Items, member.Key),
              (std::vector<std::string>{renamed + ":100", renamed + ":200"}));
    EXPECT_EQ(Driver->Label("Label18"), "2");
    // Moving on stores a change without the question; an item added meanwhile follows.
    Driver->Focus("DBEdit1");
    Driver->Find<QLineEdit>("DBEdit1").end(false);
    Driver->TypeToFocused("8");
    // Adding an item posts the head, and no question is expected here. K19 has become K198 by
    // then, and the new item is stored under K198 like the two renamed ones.
    AddItem("300");
    EXPECT_EQ(StoredItems(member.Items, member.Key),
              (std::vector<std::string>{renamed + "8:100", renamed + "8:200", renamed + "8:300"}));
    Driver->Focus("DBEdit1");
    Driver->Find<QLineEdit>("DBEdit1").end(false);
    Driver->TypeToFocused("7");
    Navigator().Click(nbNext);
    EXPECT_EQ(head.State(), dsBrowse);
    EXPECT_EQ(
        StoredItems(member.Items, member.Key),
        (std::vector<std::string>{renamed + "87:100", renamed + "87:200", renamed + "87:300"}));
    // The navigator has moved to the next claim, so the renamed one has to be found again before
    // its totals are read. They come to 100 + 200 + 300 = 600.
    ASSERT_TRUE(head.Locate(member.Key, Variant(renamed + "87"), 0));
    EXPECT_EQ(Totals(head).Settled, "600");
    Driver->Press("BitBtn1");
    EXPECT_FALSE(Form->isVisible());
  }
}

// A claim renumbered to another claim's key is refused before the key question, when an
// item is added and when the navigator moves on: the rows keep their keys, no item is
// written, and "Elvet" gives the number back.
TEST_F(ClaimEditTest, ANumberAnotherClaimHasIsRefusedWhateverStoresIt) {
  // The items on the first claim are what would be renamed or wrongly joined to the second claim
  // if the taken number were accepted.
  SeedReceivables({100});
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "KELT", "CIMZ_KEDV_NEV", "ERTEK"},
       {{"B1", "2015.01.01", "Vevő Kft", 800.0}, {"B2", "2015.01.02", "Vevő Kft", 900.0}});
  Seed("Egy_Kov_Kot_tet", {"BIZONYLAT", "OSSZEG"}, {{"B1", 100.0}});
  // Taken is the key of the second seeded claim. Refusal contains that number, so the text also
  // shows which claim is in the way.
  const struct {
    std::function<void()> Open;
    const char *Head, *Items, *Key;
    std::string Taken;
    QString Refusal;
  } members[] = {
      {[this] { Open<TForm11>(); }, "Vev_sz_k", "Vev_sz_k_tet", "SZLASZ", "K2",
       "Már szerepel ilyen számú számla a vevőkkel szembeni követelések között: \"K2\" !!!"},
      {[this] { Open<TForm35>(); }, "Egy_Kov_Kot", "Egy_Kov_Kot_tet", "BIZONYLAT", "B2",
       "Már szerepel ilyen számú bizonylat az egyéb követelések - kötelezettségek között: "
       "\"B2\" !!!"},
  };
  for (const auto& member : members) {
    SCOPED_TRACE(member.Head);
    member.Open();
    TQvlTable& head = *DataModule->TableByShortName(member.Head);
    // The key and the items are noted before the edit, to be compared after each of the three
    // attempts to store.
    const std::string first = head.FieldByName(member.Key)->AsString();
    const std::vector<std::string> items = StoredItems(member.Items, member.Key);
    Driver->Focus("DBEdit1");
    // With the text selected, typing replaces it, so K1 becomes K2 and not K1K2.
    Driver->Find<QLineEdit>("DBEdit1").selectAll();
    Driver->TypeToFocused(QString::fromStdString(member.Taken));
    // Only the refusal is announced here. The question about a changed key must not come up for a
    // number that cannot be stored.
    GuiTest::ExpectMessage(Attention, member.Refusal, mrOk);
    Navigator().Click(nbPost);
    EXPECT_EQ(head.State(), dsEdit);
    GuiTest::ExpectMessage(Attention, member.Refusal, mrOk);
    // The item is refused along with the head: the claim stays in edit state, the count stays 1
    // and the stored rows are the same.
    AddItem("50");
    EXPECT_EQ(head.State(), dsEdit);
    EXPECT_EQ(StoredItems(member.Items, member.Key), items);
    EXPECT_EQ(Driver->Label("Label18"), "1");
    GuiTest::ExpectMessage(Attention, member.Refusal, mrOk);
    Navigator().Click(nbNext);
    EXPECT_EQ(head.State(), dsEdit);
    Navigator().Click(nbCancel);
    EXPECT_EQ(head.State(), dsBrowse);
    EXPECT_EQ(Driver->Text("DBEdit1"), QString::fromStdString(first));
    head.Refresh();
    // Both claims still exist under their own keys, which rules out a renamed or overwritten
    // record.
    EXPECT_EQ(ColumnOf(head, member.Key), (std::vector<std::string>{first, member.Taken}));
    EXPECT_EQ(StoredItems(member.Items, member.Key), items);
    Driver->Press("BitBtn1");
  }
}

// Before an item is added or removed, the form checks that the claim it shows still exists under
// that number. Two cases cover this: a claim renumbered by another process and one deleted by it.
TEST_F(ClaimEditTest, AClaimAnotherUserRenumberedOrDeletedTakesNoItem) {
  SeedReceivables({300});
  Seed("Vev_sz_k_tet", {"SZLASZ", "OSSZEG"}, {{"K2", 50.0}});
  Open<TForm11>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  const QString guard =
      "Megváltozott a számla szám (másik felhasználó módosította vagy törölte a rekordot) !!!";
  // Shown is the claim on the form when the other process changes it; Act is what the user then
  // tries.
  struct TCase {
    const char* Shown;
    const char* Change; // the other user's: the new number, "-" to delete
    std::function<void()> Act;
  };
  const TCase cases[] = {
      {"K1", "K0", [this] { AddItem("100"); }},
      {"K2", "-", [this] { RemoveItem(); }},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(head.Locate("SZLASZ", Variant(c.Shown), 0));
    head.Refresh(); // shown before the other user's change, with its item
    AppFixture::SettleLocks(head);
    // A separate process working in the same data directory plays the other user, so the change
    // reaches this program through the stored tables and not through shared objects.
    TChildProcess other({"--claim", QString::fromStdString(DataDir), c.Shown, c.Change});
    // Waits until the change is made and the process has ended. Acting earlier could find the
    // claim still unchanged.
    ASSERT_EQ(other.ReadLine(), "done");
    ASSERT_TRUE(other.EndedWell());
    GuiTest::ExpectMessage(Attention, guard, mrOk);
    c.Act();
    EXPECT_EQ(head.State(), dsBrowse);
    // Same rows after both cases: nothing was added to K1 and nothing removed from K2. The other
    // process changes the head alone, so the item stays under K1 although the claim is now K0.
    EXPECT_EQ(StoredItems("Vev_sz_k_tet", "SZLASZ"), (std::vector<std::string>{"K1:300", "K2:50"}));
  }
}

// A bad amount is met twice: when the focus leaves the input, as an exception, and when the
// navigator is used, as an ordinary check message.
TEST_F(ClaimEditTest, AnAmountThatIsNoNumberReachesTheProgramHandlerFromItsEdit) {
  SeedReceivables();
  Open<TForm11>();
  auto& gross = Driver->Find<QLineEdit>("DBEdit5");
  Driver->Focus("DBEdit5");
  gross.selectAll();
  Driver->TypeToFocused("12a");
  {
    GuiTest::CaptureExceptions caught;
    // Leaving the input is what passes "12a" to the field and raises the error. The sender must be
    // the input left, DBEdit5, not the one receiving the focus.
    Driver->Focus("DBEdit6");
    ASSERT_EQ(caught.Caught().size(), 1u);
    EXPECT_EQ(caught.Caught()[0].SenderName, "DBEdit5");
  }
  // The navigator's check names it too, titled as a check.
  GuiTest::ExpectMessage(Attention, "Hibás a bruttó végösszeg !!!", mrOk);
  Navigator().Click(nbPost);
  Navigator().Click(nbCancel);
  // Cancelling brings back the stored 1000 in its display format.
  EXPECT_EQ(gross.text(), "1 000");
}

TEST_F(ClaimEditTest, TheAddressFollowsTheClaimsPartner) {
  SeedReceivables();
  // K3 names a partner that has no row in Partner, so no address can be looked up for it.
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"}, {{"K3", "Nincs Ilyen Kft"}});
  Open<TForm11>();
  EXPECT_EQ(Driver->Text("Edit3"), "1111 Budapest, Fő utca 1");
  Navigator().Click(nbNext);
  EXPECT_EQ(Driver->Text("DBEdit1"), "K2");
  EXPECT_EQ(Driver->Text("Edit3"), "7400 Kaposvár, Ady u. 3");
  Navigator().Click(nbNext);
  EXPECT_EQ(Driver->Text("DBEdit1"), "K3");
  // With no partner found, the line keeps the address shown for K2.
  EXPECT_EQ(Driver->Text("Edit3"), "7400 Kaposvár, Ady u. 3");
}

// ---- deletion ----------------------------------------------------------------------------

TEST_F(ClaimEditTest, DeletionRemovesTheClaimWithItsItemsAndTheInvoiceStaysRecorded) {
  // K1 has three items and K2 one, four rows in all. The extra row on K2 shows whether deletion
  // keeps to the items of its own claim.
  SeedReceivables({100, 200, 300});
  Seed("Vev_sz_k_tet", {"SZLASZ", "OSSZEG"}, {{"K2", 50.0}});
  // Two invoices share the number K1 and differ in the customer. Both are marked FELD, and both
  // marks must outlast the deletion.
  Seed("Out_Szamla", {"SZLASZ", "VEVO", "FELD"},
       {{"K1", "Vevő Kft", true}, {"K1", "Szállító Bt", true}});
  Open<TForm13>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  EXPECT_EQ(Driver->Label("Label18"), "3");
  // Answering no must leave all four item rows in place.
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük a követelés adatait ?", mrNo);
  Driver->Press("BitBtn2");
  EXPECT_EQ(StoredItems("Vev_sz_k_tet", "SZLASZ").size(), 4u);

  // Two messages follow one press: first the question, then the confirmation. They are announced
  // in the order in which they appear.
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük a követelés adatait ?", mrYes);
  GuiTest::ExpectMessage("Eljárás:", "A követelés törlése megtörtént !", mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(Driver->Label("Label2"), "1");
  // K2 becomes the current claim, and its item count and address line are brought up to date along
  // with it.
  EXPECT_EQ(Driver->Text("DBEdit1"), "K2");
  EXPECT_EQ(Driver->Label("Label18"), "1");
  EXPECT_EQ(Driver->Text("Edit3"), "7400 Kaposvár, Ady u. 3");
  EXPECT_EQ(StoredItems("Vev_sz_k_tet", "SZLASZ"), std::vector<std::string>{"K2:50"});
  TQvlTable& invoice = *DataModule->tbl_Out_Szamla;
  invoice.Refresh();
  // Found by customer, since the number K1 fits both invoices.
  ASSERT_TRUE(invoice.Locate("VEVO", Variant("Vevő Kft"), 0));
  EXPECT_TRUE(invoice.FieldByName("FELD")->AsBoolean()); // the claim's invoice
  ASSERT_TRUE(invoice.Locate("VEVO", Variant("Szállító Bt"), 0));
  EXPECT_TRUE(invoice.FieldByName("FELD")->AsBoolean());
  (void)head;
}

// Each register holds a single claim, so one deletion empties it and the second press meets the
// empty register.
TEST_F(ClaimEditTest, EachDeletionFormAsksDeletesAndStopsAtAnEmptyRegister) {
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"}, {{"K1", "Vevő Kft"}});
  Seed("Szall_sz_t", {"SZLASZ", "SZALL"}, {{"S1", "Szállító Bt"}});
  Seed("Alv_telj", {"SZLASZ", "PARTNER"}, {{"A1", "Vevő Kft"}});
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "CIMZ_KEDV_NEV"}, {{"B1", "Vevő Kft"}});
  // Noun is put into both messages: "tartozás" gives "Biztosan töröljük a tartozás adatait ?" and
  // "A tartozás törlése megtörtént !". Empty differs too much between registers to be built this
  // way.
  struct TMember {
    std::function<void()> Open;
    QString Noun, Empty;
  };
  const TMember members[] = {
      {[this] { Open<TForm13>(); }, "követelés", "Üres a követelés adattábla !"},
      {[this] { Open<TForm16>(); }, "tartozás", "Üres a tartozás adattábla !"},
      {[this] { Open<TForm33>(); }, "teljesítmény",
       "Üres az alvállalkozói teljesítmény adattábla !"},
      {[this] { Open<TForm37>(); }, "követelés - kötelezettség",
       "Üres az üres az egyéb követelés - kötelezettség adattábla !"},
  };
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.Noun.toStdString());
    GuiTest::ExpectMessage(Attention, "Biztosan töröljük a " + member.Noun + " adatait ?", mrYes);
    GuiTest::ExpectMessage("Eljárás:", "A " + member.Noun + " törlése megtörtént !", mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Driver->Label("Label2"), "0");
    // On an empty register the question is not asked. The message appears instead, and the button
    // is disabled afterwards.
    GuiTest::ExpectMessage(Attention, member.Empty, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_FALSE(Driver->Find<QPushButton>("BitBtn2").isEnabled());
    Driver->Press("BitBtn1");
    // Opening the form again enables the button even though the register is still empty, so the
    // disabled state lasts only until the form is closed.
    Driver->Show();
    EXPECT_TRUE(Driver->Find<QPushButton>("BitBtn2").isEnabled());
    Driver->Press("BitBtn1");
  }
}

// The claim and its items are deleted as one unit. When the head cannot be deleted, the items must
// still be there, and the form must show the same counts as before.
TEST_F(ClaimEditTest, AFailedDeletionLeavesTheClaimWhole) {
  SeedReceivables({100, 200, 300});
  Open<TForm13>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  // Throws on each attempt, unlike the one-time failure used for items, and is therefore removed
  // before the checks below.
  head.BeforeDelete = [](TDataSet&) { throw EDatabaseError("Write failed: disk full"); };
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük a követelés adatait ?", mrYes);
  {
    GuiTest::CaptureExceptions caught;
    Driver->Press("BitBtn2");
    // One exception and no confirmation message: the deletion did not report success.
    ASSERT_EQ(caught.Caught().size(), 1u);
  }
  head.BeforeDelete = nullptr;
  EXPECT_EQ(head.State(), dsBrowse);
  EXPECT_EQ(Driver->Label("Label2"), "2");
  EXPECT_EQ(Driver->Label("Label18"), "3");
  EXPECT_EQ(StoredItems("Vev_sz_k_tet", "SZLASZ"),
            (std::vector<std::string>{"K1:100", "K1:200", "K1:300"}));
}

// ---- key search --------------------------------------------------------------------------

TEST_F(ClaimEditTest, EachKeySearchFindsTheNearestKeyAndLeavesItsIndexSet) {
  // The keys leave gaps, so a typed text can fall before, between or after them.
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"},
       {{"05", "Vevő Kft"}, {"12", "Vevő Kft"}, {"20", "Vevő Kft"}});
  Seed("Szall_sz_t", {"SZLASZ", "SZALL"}, {{"05", "Szállító Bt"}, {"12", "x"}, {"20", "y"}});
  Seed("Alv_telj", {"SZLASZ", "PARTNER"}, {{"05", "a"}, {"12", "b"}, {"20", "c"}});
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "CIMZ_KEDV_NEV"}, {{"05", "a"}, {"12", "b"}, {"20", "c"}});
  // OtherIndex is an index name and need not equal a field name: for Egy_Kov_Kot it is NEV, while
  // the field is CIMZ_KEDV_NEV.
  struct TMember {
    std::function<void()> Open;
    const char *Head, *Key, *OtherIndex, *Caption, *Label;
    int Length;
  };
  const TMember members[] = {
      {[this] { Open<TForm12>(); }, "Vev_sz_k", "SZLASZ", "VEVO",
       "Követelés keresése:", "Számla szám", 20},
      {[this] { Open<TForm17>(); }, "Szall_sz_t", "SZLASZ", "SZALL",
       "Tartozás keresése:", "Számla szám", 20},
      {[this] { Open<TForm32>(); }, "Alv_telj", "SZLASZ", "PARTNER",
       "Teljesítmény keresése:", "Számla szám", 20},
      {[this] { Open<TForm36>(); }, "Egy_Kov_Kot", "BIZONYLAT", "NEV",
       "Köv. - Köt. keresése:", "Bizonylat szám", 30},
  };
  for (const TMember& member : members) {
    TQvlTable& head = *DataModule->TableByShortName(member.Head);
    // Starts on a different index and on the last record, so the dialog has to set the key order
    // and the position itself.
    head.SetIndexName(member.OtherIndex);
    head.Last();
    member.Open();
    SCOPED_TRACE(member.Caption);
    EXPECT_EQ(Form->windowTitle(), member.Caption);
    EXPECT_EQ(Driver->Label("Label1"), member.Label);
    EXPECT_EQ(Driver->Find<QLineEdit>("Edit1").maxLength(), member.Length);
    // Reads the shared table directly: the search moves the register's own cursor and hands back
    // no result.
    auto key = [&] { return head.FieldByName(member.Key)->AsString(); };
    // The match is the first key not less than the text: "1" finds "12" and "2" finds "20". Past
    // the end, "zzz" stays on the last key, and an empty text gives the first, "05". The exact
    // "12" comes last because the checks after closing expect it.
    const std::pair<QString, std::string> searches[] = {
        {"1", "12"}, {"zzz", "20"}, {"", "05"}, {"2", "20"}, {"12", "12"}};
    for (const auto& [text, found] : searches) {
      // Changing the text is enough to search; no button is pressed.
      Driver->Find<QLineEdit>("Edit1").setText(text);
      EXPECT_EQ(key(), found) << text.toStdString();
    }
    Driver->Press("BitBtn1");
    EXPECT_FALSE(Form->isVisible());
    // The key index and the found record remain after closing, which is how the calling form comes
    // to show the claim.
    EXPECT_EQ(head.IndexName(), member.Key);
    EXPECT_EQ(key(), "12");
    // Moved away from the found record, so that arriving at "05" can come only from the reopening.
    head.Last();
    Driver->Show(); // a search that ended with text: opening finds the first claim
    EXPECT_EQ(Driver->Text("Edit1"), "");
    EXPECT_EQ(key(), "05");
    Driver->Press("BitBtn1");
  }
}

TEST_F(ClaimEditTest, SearchingFromTheEditFormStoresItsChangeAndShowsTheFoundClaim) {
  SeedReceivables({100});
  // The edit form's search button opens TForm12, and Open registers just the form it is called
  // for, so this one is registered by hand.
  Forms::Register<TForm12>();
  Open<TForm11>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  Driver->Focus("DBEdit4");
  Driver->Find<QLineEdit>("DBEdit4").end(false);
  Driver->TypeToFocused("x");
  // Has to be set up before the button is pressed, because the press does not return until the
  // modal search is closed. The search form gets a driver of its own, as Driver belongs to the
  // edit form.
  GuiTest::OnModal<TForm12>([](TForm12& search) {
    FormDriver driver(search);
    driver.Find<QLineEdit>("Edit1").setText("K2");
    driver.Press("BitBtn1");
  });
  Driver->Press("SpeedButton4");
  // The open change was stored before the search moved the cursor, without a question, and the
  // edit form then shows the details of K2.
  EXPECT_EQ(head.State(), dsBrowse);
  EXPECT_EQ(Driver->Text("DBEdit1"), "K2");
  EXPECT_EQ(Driver->Label("Label18"), "0");
  EXPECT_EQ(Driver->Text("Edit3"), "7400 Kaposvár, Ady u. 3");
  // Goes back to K1 to see that the typed "x" was stored there.
  ASSERT_TRUE(head.Locate("SZLASZ", Variant("K1"), 0));
  EXPECT_EQ(head.FieldByName("FIZMOD")->AsString(), "Átutalásx");
}

// Escape takes a partner chosen in the lookup back, as it drops a typed change; the claim
// stays in edit state, so the next Escape meets the close refusal until "Elvet".
TEST_F(ClaimEditTest, EscapeTakesThePartnerChoiceBackAndTheEditStillHoldsTheForm) {
  SeedReceivables();
  Open<TForm11>();
  TQvlTable& head = *DataModule->tbl_Vev_sz_k;
  ASSERT_EQ(head.FieldByName("VEVO")->AsString(), "Vevő Kft");
  auto& partner = Driver->Find<TDBLookupComboBox>("DBLookupComboBox1");
  partner.Items();
  Driver->Focus("DBLookupComboBox1");
  Driver->Choose("DBLookupComboBox1", "Szállító Bt");
  // The choice is written to the field at once and puts the claim in edit state, so taking it back
  // means restoring the field and not only the text shown.
  EXPECT_EQ(head.FieldByName("VEVO")->AsString(), "Szállító Bt");
  // The first Escape is used up by the lookup: the old partner returns and the form stays open.
  Driver->KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(head.FieldByName("VEVO")->AsString(), "Vevő Kft");
  EXPECT_EQ(partner.Text(), "Vevő Kft");
  EXPECT_TRUE(Form->isVisible());
  GuiTest::ExpectMessage(
      Attention, "Az adatrekord szerkesztés alatt áll !  Előbb fejezze be azt (tárol vagy elvet) !",
      mrOk);
  // With no choice left to take back, Escape now means closing, which the open edit refuses.
  Driver->KeyToFocused(Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());
  Navigator().Click(nbCancel);
  Driver->Focus("DBLookupComboBox1");
  // After cancelling, the same key closes the form, so it was the edit state alone that held it.
  Driver->KeyToFocused(Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(head.State(), dsBrowse);
  head.Refresh();
  EXPECT_EQ(head.FieldByName("VEVO")->AsString(), "Vevő Kft");
}

} // namespace
