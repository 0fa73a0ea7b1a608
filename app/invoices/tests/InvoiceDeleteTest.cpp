// The invoice pickers of modification and deletion, the modification forms and the delete
// forms: the search, the locked row, the index each member leaves, a modification that
// replaces exactly the invoice shown, and a deletion that takes the head with its partner's
// items only.
#include "AppDates.h"
#include "ClaimEntryForm.h"
#include "DbGrid.h"
#include "InvoiceDeleteForm.h"
#include "InvoiceFixture.h"
#include "InvoiceModifyForm.h"
#include "LockHolder.h"
#include "MessageTitles.h"
#include "Unit14.h"
#include "Unit26.h"
#include "Unit27.h"
#include "Unit28.h"
#include "Unit29.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"

#include <QGroupBox>
#include <QPushButton>

#include <set>

namespace {

// Title of the delete pickers' empty-table message and of the delete form's success message. The
// delete form's window title has a leading space, so it is spelled out where it is checked.
const QString DeleteTitle = "Számla adatok törlése:";

// One picker with the texts expected of it. Register is a function so that the picker is
// registered when the loop reaches its row, not while the table is built; Incoming selects the
// tables.
struct TMember {
  std::function<TInvoicePickerForm&()> Register;
  bool Incoming;
  QString Caption, Button, ButtonHint, GridHint, EmptyTitle;
  bool Modify; // a modify picker: its target is a modification form, the index put back
};

// Runs the same checks on both directions: the helpers take an incoming flag that selects the In_
// or Out_ tables and the partner field, SZALL or VEVO.
class InvoicePickDeleteTest : public InvoiceFixture {
protected:
  // The target forms are registered here because a picker's spec names its target by id alone. The
  // pickers themselves are registered by the tests or by Modify.
  void SetUp() override {
    InvoiceFixture::SetUp();
    Forms::Register<TForm27>();
    Forms::Register<TForm6>();
    Forms::Register<TForm29>();
    Forms::Register<TForm9>();
  }
  TQvlTable& Head(bool incoming) {
    return incoming ? *DataModule->tbl_In_Szamla : *DataModule->tbl_Out_Szamla;
  }
  TQvlTable& Items(bool incoming) {
    return incoming ? *DataModule->tbl_In_Szamla_Tet : *DataModule->tbl_Out_Szamla_Tet;
  }
  // Two invoices "2015/1" of two partners and "2015/2" of the first, with their items; the
  // first row in the table's order is "2015/2".
  void SeedInvoices(bool incoming) {
    const std::string partnerField = incoming ? "SZALL" : "VEVO";
    // The items get no amounts, so their sums are 0 while the heads store totals such as 1270.
    // Storing a modification unchanged therefore raises the question about differing totals. FELD
    // is true on one head only, "2015/1" of "Kovács Kft", which lets a test see the flag carried
    // over.
    Seed(incoming ? "In_Szamla" : "Out_Szamla",
         {"SZLASZ", partnerField, "ADOSZ", "SZLAKELET", "FIZMOD", "KERESKAZ", "SUMNETT", "SUMAFA",
          "SUMBR", "FELD"},
         {{"2015/2", "Kovács Kft", "12345676-1-23", "2015.05.02", "Készpénz", "K-2", 50.0, 0.0,
           50.0, false},
          {"2015/1", "Kovács Kft", "12345676-1-23", "2015.05.01", "Átutalás", "K-1", 1000.0, 270.0,
           1270.0, true},
          {"2015/1", "Vevő Bt", "87654321-2-42", "2015.05.03", "Átutalás", "K-3", 10.0, 0.0, 10.0,
           false}});
    // The items are mixed on purpose: number "2015/1" has three, "Csavar" and "Anya" of one
    // partner and "Más" of the other. Code that matched by number alone would take "Más" along.
    Seed(incoming ? "In_Szamla_Tet" : "Out_Szamla_Tet", {"SZLASZ", partnerField, "TETSZ", "MEGNEV"},
         {{"2015/1", "Kovács Kft", 1, "Csavar"},
          {"2015/2", "Kovács Kft", 1, "Szeg"},
          {"2015/1", "Vevő Bt", 1, "Más"},
          {"2015/1", "Kovács Kft", 2, "Anya"}});
  }
  // The partner and item names of every stored item.
  std::multiset<std::string> ItemNames(bool incoming) {
    TQvlTable& items = Items(incoming);
    // The master link limits the table to the items of the head's current row, so it is lifted for
    // the walk. It is saved first and put back afterwards because the item table may be in use by
    // an open form when this is called.
    TDataSource* master = items.MasterSource();
    const std::string fields = items.MasterFields();
    items.SetMasterFields(std::string());
    items.SetMasterSource(nullptr);
    items.Refresh();
    // A multiset makes the comparison independent of the row order and still shows an item stored
    // twice.
    std::multiset<std::string> names;
    const char* partner = incoming ? "SZALL" : "VEVO";
    for (items.First(); !items.Eof(); items.Next())
      names.insert(items.FieldByName(partner)->AsString() + ":" +
                   items.FieldByName("MEGNEV")->AsString());
    items.SetMasterSource(master);
    items.SetMasterFields(fields);
    return names;
  }
  // Positions the head on partner's invoice number and opens it through the direction's
  // modify picker; script runs on the modification form.
  void Modify(bool incoming, const char* partner, const char* number,
              std::function<void(TInvoiceModifyForm&, FormDriver&)> script) {
    const std::string_view id = incoming ? TForm26::FormId : TForm5::FormId;
    // A test may come here several times with the same picker, as the claim test does for its
    // three cases, so the picker is registered on the first call and reused later.
    if (!Forms::IsRegistered(id)) {
      if (incoming)
        Forms::Register<TForm26>();
      else
        Forms::Register<TForm5>();
    }
    auto& picker = static_cast<TInvoicePickerForm&>(Forms::ById(id));
    FormDriver driver(picker);
    driver.Show();
    TQvlTable& head = Head(incoming);
    const std::string keys = incoming ? "SZALL;SZLASZ" : "VEVO;SZLASZ";
    // Both key fields are needed: "2015/1" belongs to two partners, and the number alone could put
    // the head on the wrong one.
    ASSERT_TRUE(head.Locate(keys, Variant::FromArray({Variant(partner), Variant(number)}), {}));
    // The handler must be in place before the button is pressed, since the press returns only
    // after the modal form has closed. The flag tells a script that ran from a form that did not
    // open, in which case none of the script's checks would have been made.
    bool shown = false;
    GuiTest::OnModal<TInvoiceModifyForm>([&](TInvoiceModifyForm& form) {
      shown = true;
      FormDriver modify(form);
      // The focus moves as on a screen once the form's window is the active one.
      QApplication::setActiveWindow(&form);
      EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
      script(form, modify);
      // A script may end with the form still open, as after a refused store; closing it here lets
      // the modal call return.
      if (form.isVisible()) form.Close();
    });
    driver.Press("BitBtn2");
    EXPECT_TRUE(shown);
    picker.close();
    // Leaving the modification form and the picker must also end the edit mode that the picker put
    // the row into.
    EXPECT_EQ(head.State(), dsBrowse);
    SettleLocks(head);
    SettleLocks(Items(incoming));
  }
  // The head of partner's invoice number, refreshed; an empty optional when none is stored.
  bool FindHead(bool incoming, const char* partner, const char* number) {
    // The result is a plain bool. On true the head stands on the row found, and callers read its
    // fields straight after; the refresh makes them see what is stored.
    TQvlTable& head = Head(incoming);
    head.Refresh();
    const std::string keys = incoming ? "SZALL;SZLASZ" : "VEVO;SZLASZ";
    return head.Locate(keys, Variant::FromArray({Variant(partner), Variant(number)}), {});
  }
};

// Takes the four pickers through the same course: texts, empty table, search, opening by double
// click, a row locked by someone else, and the index left after closing.
TEST_F(InvoicePickDeleteTest, EachPickerFindsLocksAndOpensItsForm) {
  const QString modifyHint = "Dupla click: kiválasztott számla módosítása !";
  const QString deleteHint = "Dupla click: kiválasztott számla törlése !";
  // The order of the rows matters: within a direction the modify picker comes first and meets the
  // empty table, then the delete picker works on the invoices seeded for it.
  const TMember members[] = {
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm26>(); }, true,
       " Számla keresése módosításhoz:", "Módosítás", "Kiválasztott számla módosítása !",
       modifyHint, "Számla módosítás:", true},
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm28>(); }, true,
       " Számla keresése törléshez:", "Törlés", "Kiválasztott számla törlése !", deleteHint,
       DeleteTitle, false},
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm5>(); }, false,
       " Számla keresése módosításhoz:", "Módosítás", "Kiválasztott számla módosítása !",
       modifyHint, "Számla módosítás:", true},
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm7>(); }, false,
       " Számla keresése törléshez:", "Törlés", "Kiválasztott számla törlése !", deleteHint,
       DeleteTitle, false},
  };
  for (const TMember& member : members) {
    TInvoicePickerForm& picker = member.Register();
    SCOPED_TRACE(picker.objectName().toStdString());
    TQvlTable& head = Head(member.Incoming);
    // A known index other than SZLASZ is set before the picker opens, so that the last check can
    // tell an index put back from one left as the picker had it.
    head.SetIndexName("RENDSZAM");
    FormDriver driver(picker);
    driver.Show();
    EXPECT_EQ(picker.windowTitle(), member.Caption);
    auto& button = driver.Find<QPushButton>("BitBtn2");
    EXPECT_EQ(button.text(), member.Button);
    EXPECT_EQ(button.statusTip(), member.ButtonHint);
    auto& grid = driver.Find<TDBGrid>("DBGrid1");
    EXPECT_EQ(grid.statusTip(), member.GridHint);
    EXPECT_EQ(grid.Column(1).Title, member.Incoming ? "Szállító" : "Vevő");
    EXPECT_EQ(grid.Column(11).Title, "Bruttó ár összesen");

    // Holds for the first picker of a direction, TForm26 or TForm5. The same message of the delete
    // pickers is checked at the end of the deletion test, once the last invoice is gone.
    if (head.IsEmpty()) {
      GuiTest::ExpectMessage(member.EmptyTitle, "Üres a számla adatbázis !!!", mrOk);
      driver.Press("BitBtn2");
      SeedInvoices(member.Incoming);
    }
    // The part "2015/" fits all three invoices; the search must land on the lowest number,
    // "2015/1", although "2015/2" was seeded first.
    driver.Type("Edit1", "2015/");
    EXPECT_EQ(head.FieldByName("SZLASZ")->AsString(), "2015/1");
    driver.Find<QLineEdit>("Edit1").setText("2015/2");

    bool shown = false;
    // Closes the target form at once, since what counts here is that the row is in edit mode while
    // the form is open. Taking the common base TOrmForm lets one handler serve both kinds of
    // target.
    auto leave = [&](TOrmForm& form) {
      shown = true;
      EXPECT_EQ(head.State(), dsEdit);
      form.Close();
    };
    if (member.Modify)
      GuiTest::OnModal<TInvoiceModifyForm>(leave);
    else
      GuiTest::OnModal<TInvoiceDeleteForm>(leave);
    emit grid.DblClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(head.State(), dsBrowse);
    SettleLocks(head);

    {
      // With the row held elsewhere the picker asks whether to try again, and No gives up. Held is
      // asserted because without the lock the expected message would not come, and Free because
      // the next picker works on the same tables.
      TOtherUser other(DataDir, member.Incoming ? "In_Szamla" : "Out_Szamla", "edit");
      ASSERT_TRUE(other.Held);
      GuiTest::ExpectMessage(
          Attention,
          "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?", mrNo);
      driver.Press("BitBtn2");
      ASSERT_TRUE(other.Free());
    }
    picker.close();
    // A modify picker restores "RENDSZAM", set before it was shown; a delete picker leaves
    // "SZLASZ", the index it searched by.
    EXPECT_EQ(head.IndexName(), member.Modify ? "RENDSZAM" : "SZLASZ");
  }
}

// Deletes the invoice whose number another partner also uses, then the rest, and checks after each
// stage which heads and items remain.
TEST_F(InvoicePickDeleteTest, DeletingTakesTheHeadWithItsPartnersItemsOnly) {
  struct TDirection {
    std::function<TInvoicePickerForm&()> Register;
    bool Incoming;
    QString Group, Label;
  };
  const TDirection directions[] = {
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm28>(); }, true,
       " Szállító adatok ", "Szállító"},
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm7>(); }, false, " Vevő adatok ",
       "Vevő"},
  };
  for (const TDirection& direction : directions) {
    const bool incoming = direction.Incoming;
    SCOPED_TRACE(incoming);
    SeedInvoices(incoming);
    TInvoicePickerForm& picker = direction.Register();
    FormDriver driver(picker);
    driver.Show();
    TQvlTable& head = Head(incoming);
    const std::string keys = incoming ? "SZALL;SZLASZ" : "VEVO;SZLASZ";
    ASSERT_TRUE(
        head.Locate(keys, Variant::FromArray({Variant("Kovács Kft"), Variant("2015/1")}), {}));

    // "Törlés" asks nothing: it deletes the invoice shown and closes.
    GuiTest::OnModal<TInvoiceDeleteForm>([&](TInvoiceDeleteForm& form) {
      FormDriver shown(form);
      EXPECT_EQ(form.windowTitle(), " Számla adatok törlése:");
      EXPECT_EQ(shown.Find<QGroupBox>("GroupBox1").title(), direction.Group);
      EXPECT_EQ(shown.Label("Label3"), direction.Label);
      // The values come from the seeded head, so a form that had loaded the other partner's
      // "2015/1" would fail on the name, tax number, date and "K-1".
      const std::pair<const char*, QString> edits[] = {
          {"Edit1", "Kovács Kft"}, {"Edit2", "12345676-1-23"}, {"Edit8", "2015/1"},
          {"Edit9", "2015.05.01"}, {"Edit12", "Átutalás"},     {"Edit15", "K-1"}};
      for (const auto& [name, text] : edits)
        EXPECT_EQ(shown.Text(name), text) << name;
      EXPECT_EQ(shown.Find<QLineEdit>("Edit5").isReadOnly(), true);
      // The delete form shows its totals as labels with grouped thousands, 1000.0 as "1 000"; the
      // modification form has the same amount as "1000" in an input.
      EXPECT_EQ(QStringList({shown.Label("Label18"), shown.Label("Label19"), shown.Label("Label20"),
                             shown.Label("Label2")}),
                QStringList({"1 000", "270", "1 270", "3"}));
      // The linked item grid shows the number's items.
      EXPECT_EQ(shown.Find<TDBGrid>("DBGrid1").Column(2).Title, "Megnevezés");
      // An invoice no longer found is told, and nothing is deleted.
      shown.Find<QLineEdit>("Edit8").setText("2015/9");
      GuiTest::ExpectMessage(Attention, "Nem találhatók a számla adatai !!!", mrOk);
      shown.Press("BitBtn2");
      EXPECT_TRUE(form.isVisible());
      // All four seeded items are still there, so the failed search has removed nothing, and the
      // form stays open for another try.
      EXPECT_EQ(ItemNames(incoming).size(), 4u);
      shown.Find<QLineEdit>("Edit8").setText("2015/1");
      GuiTest::ExpectMessage(DeleteTitle, "A számla adatainak törlése megtörtént !!!", mrOk);
      shown.Press("BitBtn2");
      EXPECT_FALSE(form.isVisible());
    });
    driver.Press("BitBtn2");
    head.Refresh();
    // Three heads were seeded and one deleted.
    EXPECT_EQ(ViewCount(head), 2);
    EXPECT_FALSE(
        head.Locate(keys, Variant::FromArray({Variant("Kovács Kft"), Variant("2015/1")}), {}));
    EXPECT_TRUE(head.Locate(keys, Variant::FromArray({Variant("Vevő Bt"), Variant("2015/1")}), {}));
    // "Csavar" and "Anya" went with their head. "Más" has the same number but another partner, and
    // "Szeg" the same partner but another number, so both stay.
    EXPECT_EQ(ItemNames(incoming), (std::multiset<std::string>{"Kovács Kft:Szeg", "Vevő Bt:Más"}));

    // The last invoices go the same way; then the picker finds the table empty.
    for (int left = 2; left > 0; --left) {
      // The head is set on the first remaining row in each round, because the row it stood on has
      // just been deleted. Which of the two goes first makes no difference.
      head.First();
      GuiTest::OnModal<TInvoiceDeleteForm>([&](TInvoiceDeleteForm& form) {
        GuiTest::ExpectMessage(DeleteTitle, "A számla adatainak törlése megtörtént !!!", mrOk);
        FormDriver(form).Press("BitBtn2");
      });
      driver.Press("BitBtn2");
      SettleLocks(head);
      SettleLocks(Items(incoming));
    }
    EXPECT_TRUE(ItemNames(incoming).empty());
    // With no row left the picker reports the empty table instead of opening the delete form, so
    // no modal handler is set for this press.
    GuiTest::ExpectMessage(DeleteTitle, "Üres a számla adatbázis !!!", mrOk);
    driver.Press("BitBtn2");
    picker.close();
  }
}

// Title of the modification form's own messages. The modify picker's empty-table message has a
// different one, "Számla módosítás:".
const QString ModifyTitle = "Számla adatok módosítása:";

// Follows one modification from the loaded inputs through the refused stores to the successful
// one, then compares heads and items with the seed to see that nothing but the invoice shown has
// changed.
TEST_F(InvoicePickDeleteTest, ModificationShowsChecksAndReplacesOnlyTheInvoiceShown) {
  for (const bool incoming : {true, false}) {
    SCOPED_TRACE(incoming);
    SeedInvoices(incoming);
    Modify(incoming, "Kovács Kft", "2015/1", [&](TInvoiceModifyForm& form, FormDriver& shown) {
      EXPECT_EQ(form.windowTitle(), " Számla adatok módosítása:");
      EXPECT_EQ(shown.Find<QGroupBox>("GroupBox1").title(),
                incoming ? " Szállító adatok " : " Vevő adatok ");
      // "Edit3" is empty because the seeded head has no address; it is filled further down, when
      // the combo is entered.
      const std::pair<const char*, QString> inputs[] = {{"DBLookupComboBox1", "Kovács Kft"},
                                                        {"Edit1", "12345676-1-23"},
                                                        {"Edit3", ""},
                                                        {"Edit7", "2015/1"},
                                                        {"MaskEdit1", "2015.05.01"},
                                                        {"ComboBox1", "Átutalás"},
                                                        {"Edit10", "K-1"},
                                                        {"Edit14", "1000"},
                                                        {"Edit15", "270"},
                                                        {"Edit16", "1270"}};
      for (const auto& [name, text] : inputs)
        EXPECT_EQ(shown.Text(name), text) << name;
      // Label30 counts the staged items: "Csavar" and "Anya" make 2, without the other partner's
      // "Más".
      EXPECT_EQ(shown.Label("Label30"), "2");
      EXPECT_EQ(shown.Label("Label28"), "0");
      EXPECT_EQ(shown.Label("Label2"), "3");
      // Only the head's partner's items are staged.
      TQvlTable& staging = *(DataModule.get()->*form.Direction().Staging);
      EXPECT_EQ(ColumnOf(staging, "MEGNEV"), (std::vector<std::string>{"Csavar", "Anya"}));
      // Entering the combo replaces the stored tax number, bank account and address with
      // the partner's current data.
      shown.Focus("DBLookupComboBox1");
      const std::pair<const char*, QString> partnerData[] = {
          {"Edit1", "12345676-1-23"}, {"Edit2", "11773016-11111018"}, {"Edit3", "1111"},
          {"Edit4", "Budapest"},      {"Edit5", "Fő utca"},           {"Edit6", "1"}};
      for (const auto& [name, text] : partnerData)
        EXPECT_EQ(shown.Text(name), text) << name;
      shown.Focus("Edit7");

      // Each refused store leaves every table as it was.
      struct TRefusal {
        const char* Input;
        QString Text, Message;
      };
      // A number of blanks counts as missing, a date fails on a missing day or month as well as on
      // month 13, and an amount fails on a leading or inner space or when empty. "2015/2" is
      // refused because the same partner has it already; the invoice's own number is not, as the
      // later store shows.
      const TRefusal refusals[] = {
          {"Edit7", " ", "Nincsenek megadva a számla szükséges adatai !!!"},
          {"MaskEdit1", "2015.05.  ", "Hibás a számla kelte !!!"},
          {"MaskEdit2", "2015.  .01", "Hibás a teljesítés kelte !!!"},
          {"MaskEdit3", "2015.13.01", "Hibás a fizetési határidő !!!"},
          {"Edit14", " 100", "Hibás a nettó végösszeg adat !!!"},
          {"Edit15", "2 7", "Hibás az ÁFA végösszeg adat !!!"},
          {"Edit16", "", "Hibás a bruttó végösszeg adat !!!"},
          {"Edit7", "2015/2", "Már szerepel ilyen számla szám ennél a partnernél !!!"},
      };
      for (const TRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Input);
        // The old text is put back after each refusal, so that every round has a single wrong
        // input and the message can come from that one alone.
        const QString before = shown.Text(refusal.Input);
        // The cast yields null for a plain line edit and so chooses the setter: masked inputs are
        // set through TMaskEdit::SetText, the others through setText.
        if (auto* mask = qobject_cast<TMaskEdit*>(&shown.Find(refusal.Input)))
          mask->SetText(refusal.Text);
        else
          shown.Find<QLineEdit>(refusal.Input).setText(refusal.Text);
        GuiTest::ExpectMessage(ModifyTitle, refusal.Message, mrOk);
        shown.Press("BitBtn2");
        // The invoice shown stays locked.
        EXPECT_EQ(Head(incoming).State(), dsEdit);
        if (auto* mask = qobject_cast<TMaskEdit*>(&shown.Find(refusal.Input)))
          mask->SetText(before);
        else
          shown.Find<QLineEdit>(refusal.Input).setText(before);
      }
      // Stored totals differ from the items' sums: No stores nothing.
      GuiTest::ExpectMessage("Figyelem:",
                             "A számla végösszege nem egyezik meg a tételek alapján számolt "
                             "végösszeggel !  Biztosan tároljuk a számla adatait ?",
                             mrNo);
      shown.Press("BitBtn2");
      EXPECT_EQ(ItemNames(incoming).size(), 4u);
      EXPECT_TRUE(form.isVisible());

      // A new item, the totals follow the items, a changed delivery note.
      shown.Find<QLineEdit>("Edit12").setText("Szeg2");
      // 2 times 100 gives 200 net, 27 percent of that is 54, and together they are 254. The two
      // stored items have no amounts and add 0, so these are the totals of the whole invoice.
      const std::pair<const char*, QString> amounts[] = {
          {"MaskEdit4", "2"}, {"MaskEdit5", "100"}, {"MaskEdit7", "27"}};
      for (const auto& [name, text] : amounts) {
        shown.Focus(name);
        shown.Find<TMaskEdit>(name).SetText(text);
      }
      // Moving on to "Edit13" makes the last amount field lose the focus before the button is
      // pressed, as it would when a user tabs through the inputs.
      shown.Focus("Edit13");
      shown.Press("BitBtn4");
      EXPECT_EQ(QStringList({shown.Text("Edit14"), shown.Text("Edit15"), shown.Text("Edit16")}),
                QStringList({"200", "54", "254"}));
      shown.Find<QLineEdit>("Edit9").setText("SZL-9");
      GuiTest::ExpectMessage(ModifyTitle, "A számla adatainak módosítása megtörtént !!!", mrOk);
      shown.Press("BitBtn2");
      EXPECT_FALSE(form.isVisible());
    });
    // Besides finding the invoice this puts the head on it for the field checks below.
    ASSERT_TRUE(FindHead(incoming, "Kovács Kft", "2015/1"));
    TQvlTable& head = Head(incoming);
    EXPECT_EQ(head.FieldByName("SZLEVSZ")->AsString(), "SZL-9");
    EXPECT_EQ(head.FieldByName("SUMBR")->AsInteger(), 254);
    EXPECT_EQ(head.FieldByName("KERESKAZ")->AsString(), "K-1");
    // No input was set for the flag: it is true because the new head took it over from the one it
    // replaced.
    EXPECT_TRUE(head.FieldByName("FELD")->AsBoolean());
    // Still three heads: the old one was replaced, neither kept beside the new one nor lost
    // without it.
    EXPECT_EQ(ViewCount(head), 3);
    EXPECT_TRUE(FindHead(incoming, "Vevő Bt", "2015/1"));
    EXPECT_EQ(ItemNames(incoming),
              (std::multiset<std::string>{"Kovács Kft:Csavar", "Kovács Kft:Anya",
                                          "Kovács Kft:Szeg2", "Kovács Kft:Szeg", "Vevő Bt:Más"}));
    // The count is 1 while a modification is open, as the reset test shows, and must be 0 again
    // after the form has closed.
    EXPECT_EQ(AzRows(), 0);
  }
}

// Stores the same invoice three times with different due dates and claims, and checks when the
// claim entry form is offered.
TEST_F(InvoicePickDeleteTest, ModificationOffersTheClaimOnlyForAnUnclaimedInvoiceDueLater) {
  for (const bool incoming : {true, false}) {
    SCOPED_TRACE(incoming);
    SeedInvoices(incoming);
    // The claim form of the direction has to be registered before a store can hand the invoice
    // over to it.
    if (incoming)
      Forms::Register<TForm14>();
    else
      Forms::Register<TForm8>();
    // Both dates come from AppClock, the application's clock, so the cases hold whatever day the
    // test runs on.
    const QString later = AppClock::Now().date().addDays(10).toString("yyyy.MM.dd");
    const QString today = AppClock::Now().date().toString("yyyy.MM.dd");
    const QString question = incoming
                                 ? "A fizetési határidő nagyobb, mint a mai nap !  Bejegyezzük a "
                                   "számla adatait a szállítókkal szembeni tartozások közé ?"
                                 : "A fizetési határidő nagyobb, mint a mai nap !  Bejegyezzük a "
                                   "számla adatait a vevőkkel szembeni követelések közé ?";
    struct TCase {
      QString Due;
      bool Claimed, Asked;
    };
    // A due date ten days ahead is offered, today's is not because it must lie after today, and a
    // later one is not when a claim exists. The claimed case stands last, as its seeded claim
    // stays in the table and would silence the question in any case after it.
    for (const TCase& c :
         {TCase{later, false, true}, TCase{today, false, false}, TCase{later, true, false}}) {
      SCOPED_TRACE(c.Due.toStdString());
      // The claim has a number and no partner, so the number alone is enough to hold back the
      // offer.
      if (c.Claimed) Seed(incoming ? "Szall_sz_t" : "Vev_sz_k", {"SZLASZ"}, {{"2015/2"}});
      bool handedOver = false;
      Modify(incoming, "Kovács Kft", "2015/2", [&](TInvoiceModifyForm&, FormDriver& shown) {
        shown.Find<TMaskEdit>("MaskEdit3").SetText(c.Due);
        // The totals of the items, so that only the hand-over may ask.
        for (const char* total : {"Edit14", "Edit15", "Edit16"})
          shown.Find<QLineEdit>(total).setText("0");
        if (c.Asked) {
          GuiTest::ExpectMessage("Figyelem:", question, mrYes);
          GuiTest::OnModal<TClaimEntryForm>([&](TClaimEntryForm& claim) {
            handedOver = true;
            FormDriver form(claim);
            EXPECT_EQ(form.Text("Edit1"), "2015/2");
            EXPECT_EQ(form.Text("MaskEdit2"), c.Due);
            form.Press("BitBtn1");
          });
        }
        GuiTest::ExpectMessage(ModifyTitle, "A számla adatainak módosítása megtörtént !!!", mrOk);
        shown.Press("BitBtn2");
      });
      // Also catches a claim form that did not open although the question was answered with Yes.
      EXPECT_EQ(handedOver, c.Asked);
      ASSERT_TRUE(FindHead(incoming, "Kovács Kft", "2015/2"));
      // The due date is stored in all three cases, whether or not a claim was offered.
      EXPECT_EQ(Head(incoming).FieldByName("FIZHI")->AsString(), c.Due.toStdString());
    }
  }
}

// Changes an input and leaves by "BitBtn1", then looks for anything left behind: staged items, the
// partner table's filter, the head's fields and the row lock.
TEST_F(InvoicePickDeleteTest, ModificationClosedWithoutStoringLeavesNoTraceAndReleasesTheRow) {
  for (const bool incoming : {true, false}) {
    SCOPED_TRACE(incoming);
    SeedInvoices(incoming);
    TQvlTable& partner = *DataModule->tbl_Partner;
    // The filter is set beforehand so that the checks below can see both its text and its on state
    // restored after the form has used the partner table.
    partner.SetFilter("TIP = 'Vevő'");
    partner.SetFiltered(true);
    Modify(incoming, "Kovács Kft", "2015/1", [&](TInvoiceModifyForm& form, FormDriver& shown) {
      shown.Find<QLineEdit>("Edit9").setText("SZL-X");
      EXPECT_EQ(form.Staging().Key() >= 0, true);
      shown.Press("BitBtn1");
    });
    EXPECT_EQ(AzRows(), 0);
    // Counts the staged rows of the whole table, not just those of one form's key, so leftovers
    // under another key would show too.
    EXPECT_EQ(AppFixture::AllStagedRows(incoming ? *DataModule->tbl_In_Szamla_Tet_Tmp
                                                 : *DataModule->tbl_Out_Szamla_Tet_Tmp),
              0);
    EXPECT_EQ(partner.Filter(), "TIP = 'Vevő'");
    EXPECT_TRUE(partner.Filtered());
    partner.SetFiltered(false);
    ASSERT_TRUE(FindHead(incoming, "Kovács Kft", "2015/1"));
    EXPECT_EQ(Head(incoming).FieldByName("SZLEVSZ")->AsString(), "");
    // Another user can take the edit lock only if the form has released it, which the head's
    // browse state alone would not prove.
    TOtherUser other(DataDir, incoming ? "In_Szamla" : "Out_Szamla", "edit");
    EXPECT_TRUE(other.Held);
    EXPECT_TRUE(other.Free());
  }
}

// Stops a store between two item deletions and checks that the transaction takes back the part
// already done.
TEST_F(InvoicePickDeleteTest, ModificationRefusedHalfwayLeavesTheOldInvoiceAsItWas) {
  for (const bool incoming : {true, false}) {
    SCOPED_TRACE(incoming);
    SeedInvoices(incoming);
    // "2015/2" gets an item numbered before its stored one, which stands second in the
    // table: the rewrite deletes the new item, then meets the held one.
    Seed(incoming ? "In_Szamla_Tet" : "Out_Szamla_Tet",
         {"SZLASZ", incoming ? "SZALL" : "VEVO", "TETSZ", "MEGNEV"},
         {{"2015/2", "Kovács Kft", 0, "Szeg0"}});
    Modify(incoming, "Kovács Kft", "2015/2", [&](TInvoiceModifyForm& form, FormDriver& shown) {
      // The items add up to 0 and the head stores 50; with the totals at 0 the question about
      // differing totals does not come before the lock message.
      for (const char* total : {"Edit14", "Edit15", "Edit16"})
        shown.Find<QLineEdit>(total).setText("0");
      shown.Find<QLineEdit>("Edit9").setText("SZL-9");
      // Another user holds an item of the invoice while it is rewritten; No gives up.
      TOtherUser other(DataDir, incoming ? "In_Szamla_Tet" : "Out_Szamla_Tet", "edit2");
      // The lock is on "Szeg", the second row of the item table. "Szeg0" has number 0 and is
      // deleted first, so the refusal comes when one item is already gone.
      ASSERT_TRUE(other.Held);
      GuiTest::ExpectMessage(
          Attention, "Adatrekord nem törölhető (másik felhasználó zárolta) ! Megpróbáljuk újra ?",
          mrNo);
      shown.Press("BitBtn2");
      EXPECT_TRUE(form.isVisible());
      // The lock is given back while the form is still open; Modify then closes the form and
      // settles the tables.
      ASSERT_TRUE(other.Free());
    });
    ASSERT_TRUE(FindHead(incoming, "Kovács Kft", "2015/2"));
    EXPECT_EQ(Head(incoming).FieldByName("SZLEVSZ")->AsString(), "");
    // 50 is the old total; the 0 typed into the form has not reached the table.
    EXPECT_EQ(Head(incoming).FieldByName("SUMBR")->AsInteger(), 50);
    EXPECT_EQ(ViewCount(Head(incoming)), 3);
    // "Szeg0" is the item deleted before the refusal, so its presence shows the rollback; the
    // other four were not touched.
    EXPECT_EQ(ItemNames(incoming),
              (std::multiset<std::string>{"Kovács Kft:Csavar", "Kovács Kft:Anya", "Kovács Kft:Szeg",
                                          "Kovács Kft:Szeg0", "Vevő Bt:Más"}));
  }
}

// Spoils the staged items and an input, starts an item change, then resets and checks what is
// restored and what is left alone.
TEST_F(InvoicePickDeleteTest, ModificationResetStagesTheStoredInvoiceAgainKeepingTheItemInputs) {
  for (const bool incoming : {true, false}) {
    SCOPED_TRACE(incoming);
    SeedInvoices(incoming);
    Modify(incoming, "Kovács Kft", "2015/1", [&](TInvoiceModifyForm& form, FormDriver& shown) {
      TQvlTable& staging = *(DataModule.get()->*form.Direction().Staging);
      // The first staged row is "Csavar", item number 1, which the question names. With it gone
      // "Anya" is the remaining row and the one ChangeItem loads into the item inputs.
      staging.First();
      GuiTest::ExpectMessage(ModifyTitle, "Biztosan törli a kijelölt tételt (tétel szám: 1) ?",
                             mrYes);
      form.DeleteItem();
      EXPECT_EQ(shown.Label("Label30"), "1");
      shown.Find<QLineEdit>("Edit9").setText("SZL-X");
      form.ChangeItem();
      EXPECT_EQ(shown.Text("Edit12"), "Anya");
      // The grid is disabled while an item is being changed; the reset has to enable it again
      // along with ending the change.
      EXPECT_FALSE(shown.Find("DBGrid1").isEnabled());

      GuiTest::ExpectMessage("Adatok elvetése:",
                             "A számla eddig módosított minden adata elfog veszni (a rögzített "
                             "tételek is). Biztosan folytatja ?",
                             mrYes);
      shown.Press("BitBtn3");
      // "Csavar" is back because the reset stages from the stored items, which the deletion in the
      // form had not touched.
      EXPECT_EQ(ColumnOf(staging, "MEGNEV"), (std::vector<std::string>{"Csavar", "Anya"}));
      EXPECT_EQ(shown.Label("Label30"), "2");
      EXPECT_EQ(shown.Text("Edit9"), "");
      // The reset covers the head and the staged items; the item inputs keep what ChangeItem put
      // there.
      EXPECT_EQ(shown.Text("Edit12"), "Anya");
      EXPECT_TRUE(shown.Find("DBGrid1").isEnabled());
      EXPECT_FALSE(form.ItemChange());
      // After a reset the totals are the staged items' sums.
      EXPECT_EQ(QStringList({shown.Text("Edit14"), shown.Text("Edit15"), shown.Text("Edit16")}),
                QStringList({"0", "0", "0"}));
      // Staging a second time must not add a second row, and closing the form takes the one row
      // away.
      EXPECT_EQ(AzRows(), 1);
      shown.Press("BitBtn1");
    });
    EXPECT_EQ(AzRows(), 0);
  }
}

} // namespace
