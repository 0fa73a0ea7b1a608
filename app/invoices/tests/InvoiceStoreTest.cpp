// Storing an invoice: the head checks that write nothing, the totals compared with the
// staged items, the head and items written together (and not at all when a post is given
// up), and the hand-over of an invoice due after today to the real claim entry forms.
#include "AppDates.h"
#include "InvoiceFixture.h"
#include "LockHolder.h"
#include "MessageTitles.h"
#include "Unit14.h"
#include "Unit25.h"
#include "Unit4.h"
#include "Unit8.h"

#include <QCheckBox>

namespace {

const QString Stored = "Számla adatok tárolása megtörtént !!!";

// Runs on a clock pinned to 10 June 2015, since storing compares the due date with today. Head(),
// Items() and the counts built on them go through Form, so a form must be open before they are
// called.
class InvoiceStoreTest : public InvoiceFixture {
protected:
  void SetUp() override {
    InvoiceFixture::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 6, 10), QTime(9, 0)); });
  }
  void TearDown() override {
    // The clock is static state that outlives the fixture, so the pinned time is taken off again.
    AppClock::SetNow({});
    InvoiceFixture::TearDown();
  }
  TQvlTable& Head() { return *(DataModule.get()->*Form->Direction().Head); }
  TQvlTable& Items() { return *(DataModule.get()->*Form->Direction().Items); }
  int HeadRows() {
    Head().Refresh();
    // The base class is named because the fixture's own AllStagedRows() without an argument hides
    // the one that takes a table.
    return AppFixture::AllStagedRows(Head());
  }
  // AllItemRows lifts the master link to count the items whatever head they belong to, then
  // restores it. The head is set on its first record afterwards, so item columns read after this
  // call are those of that invoice.
  int ItemRows() {
    const int rows = AllItemRows(Items());
    Head().Refresh();
    Head().First();
    return rows;
  }
  void Type(const char* name, const QString& text) { Driver->Find<QLineEdit>(name).setText(text); }
  // A head ready to store with the totals of the example and no items.
  void FillTotals(const QString& net, const QString& vat, const QString& gross) {
    Type("Edit1", net);
    Type("Edit9", vat);
    Type("Edit10", gross);
  }
  void Store() { Driver->Press("BitBtn5"); }
};

TEST_F(InvoiceStoreTest, AHeadThatFailsACheckWritesNothing) {
  Open<TForm25>();
  struct TCase {
    const char* Name;
    std::function<void()> Spoil;
    QString Message;
  };
  // Each case spoils one input of a head that could otherwise be stored. A date must be complete
  // and exist in the calendar, so month 13 fails; a total must be plain digits, so a blank, a sign
  // or an empty input is refused.
  const TCase cases[] = {
      {"no number", [&] { Type("Edit8", " "); }, "Nincsenek megadva a számla szükséges adatai !!!"},
      {"no payment mode", [&] { Driver->Find<QComboBox>("ComboBox1").setEditText(""); },
       "Nincsenek megadva a számla szükséges adatai !!!"},
      {"invoice date cut short", [&] { Mask("MaskEdit1", "2015.05.1"); },
       "Hibás a számla kelte !!!"},
      {"performance date cut short", [&] { Mask("MaskEdit2", "2015.0"); },
       "Hibás a teljesítés kelte !!!"},
      {"due date with a letter", [&] { Mask("MaskEdit3", "2015.0x.01"); },
       "Hibás a fizetési határidő !!!"},
      {"due date in month 13", [&] { Mask("MaskEdit3", "2015.13.01"); },
       "Hibás a fizetési határidő !!!"},
      {"net with a blank", [&] { Type("Edit1", "1 000"); }, "Hibás a nettó végösszeg adat !!!"},
      {"net with a sign", [&] { Type("Edit1", "-5"); }, "Hibás a nettó végösszeg adat !!!"},
      {"VAT empty", [&] { Type("Edit9", ""); }, "Hibás az ÁFA végösszeg adat !!!"},
      {"gross beyond the field", [&] { Type("Edit10", "99999999999"); },
       "Hibás a bruttó végösszeg adat !!!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A refused store keeps the inputs, the spoiled one included, so the head, totals and dates
    // are set anew. Empty dates pass the check, which leaves the spoiled input as the one cause of
    // the message.
    FillHead();
    FillTotals("0", "0", "0");
    for (const char* date : {"MaskEdit1", "MaskEdit2", "MaskEdit3"})
      Mask(date, "");
    c.Spoil();
    GuiTest::ExpectMessage(Title, c.Message, mrOk);
    Store();
    EXPECT_EQ(HeadRows(), 0);
    EXPECT_EQ(Driver->Text("Edit2"), "12345676-1-23"); // the inputs stay
  }

  // Wholly empty dates pass and are stored empty; the totals "0" with no item ask nothing.
  FillTotals("0", "0", "0");
  GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
  Store();
  ASSERT_EQ(HeadRows(), 1);
  Head().First();
  for (const char* field : {"SZLAKELET", "TKELET", "FIZHI"})
    EXPECT_EQ(Head().FieldByName(field)->AsString(), "") << field;
  EXPECT_EQ(Head().FieldByName("SUMBR")->AsInteger(), 0);

  // The same number again: refused for the partner, taken for another one.
  FillHead();
  GuiTest::ExpectMessage(Title, "Már szerepel ilyen számla szám ennél a partnernél !!!", mrOk);
  Store();
  EXPECT_EQ(HeadRows(), 1);
  // The refusal left the inputs as they were, so a change of partner alone makes the same invoice
  // acceptable.
  ChoosePartner("Vevő Bt");
  GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
  Store();
  EXPECT_EQ(HeadRows(), 2);
}

TEST_F(InvoiceStoreTest, HeadAndItemsAreWrittenTogetherAfterTheTotalsAreAgreed) {
  struct TMember {
    std::function<void()> Open;
    const char* PartnerField;
    QString Partner;
  };
  const TMember members[] = {{[this] { Open<TForm25>(); }, "SZALL", "Kovács Kft"},
                             {[this] { Open<TForm4>(); }, "VEVO", "Vevő Bt"}};
  // The two forms write to separate head tables, which is why the second round counts from zero
  // again.
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.PartnerField);
    FillHead(member.Partner);
    Mask("MaskEdit1", "2015.05.01");
    Mask("MaskEdit2", "2015.05.02");
    Mask("MaskEdit3", "2015.06.10"); // today: no claim offered
    Type("Edit11", "R-7");
    Type("Edit12", "SZL-8");
    Type("Edit13", "K-9");
    // 10 x 50 and 5 x 100 both give net 500, VAT 135 and gross 635, so the totals stand at 1000,
    // 270 and 1270.
    StageItem({"Csavar", "10", "50", "27"});
    StageItem({"Anya", "5", "100", "27"});
    Settle();
    EXPECT_EQ(Driver->Text("Edit1"), "1000");
    // One off in the net is enough to bring the question, although VAT and gross still agree with
    // the items.
    Type("Edit1", "999");
    const QString question = "A számla végösszege nem egyezik meg a tételek alapján számolt "
                             "végösszeggel !  Biztosan tároljuk a számla adatait ?";
    // No returns to the form with nothing written; the typed 999 and both staged items remain for
    // the second attempt.
    GuiTest::ExpectMessage(Attention, question, mrNo);
    Store();
    EXPECT_EQ(HeadRows(), 0);
    EXPECT_EQ(Driver->Text("Edit1"), "999");
    EXPECT_EQ(Driver->Label("Label36"), "2");
    const int oldKey = Form->Staging().Key();

    GuiTest::ExpectMessage(Attention, question, mrYes);
    GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
    Store();
    ASSERT_EQ(HeadRows(), 1);
    TQvlTable& head = Head();
    head.First();
    // After Yes the typed totals are stored, so the net is 999 and not the 1000 of the items. FELD
    // is False because no claim was recorded.
    const std::pair<const char*, std::string> fields[] = {
        {member.PartnerField, member.Partner.toStdString()},
        {"ADOSZ", member.Partner == "Vevő Bt" ? "87654321-2-42" : "12345676-1-23"},
        {"BANKSZLA", member.Partner == "Vevő Bt" ? "" : "11773016-11111018"},
        {"IRSZ", member.Partner == "Vevő Bt" ? "7400" : "1111"},
        {"SZLASZ", "SZ-2015/1"},
        {"SZLAKELET", "2015.05.01"},
        {"TKELET", "2015.05.02"},
        {"FIZHI", "2015.06.10"},
        {"FIZMOD", "Átutalás -   8 nap"},
        {"RENDSZAM", "R-7"},
        {"SZLEVSZ", "SZL-8"},
        {"KERESKAZ", "K-9"},
        {"SUMNETT", "999"},
        {"SUMAFA", "270"},
        {"SUMBR", "1270"},
        {"FELD", "False"}};
    for (const auto& [field, value] : fields)
      EXPECT_EQ(head.FieldByName(field)->AsString(), value) << field;
    // ItemRows has to come first: it leaves the head on the record whose items the next checks
    // read.
    EXPECT_EQ(ItemRows(), 2);
    EXPECT_EQ(ColumnOf(Items(), "TETSZ"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ColumnOf(Items(), "MEGNEV"), (std::vector<std::string>{"Csavar", "Anya"}));
    EXPECT_EQ(ColumnOf(Items(), "NETTAR"), (std::vector<std::string>{"500", "500"}));
    EXPECT_EQ(ColumnOf(Items(), member.PartnerField),
              std::vector<std::string>(2, member.Partner.toStdString()));
    EXPECT_EQ(ColumnOf(Items(), "SZLASZ"), std::vector<std::string>(2, "SZ-2015/1"));

    // The form is empty again under a new key, with the count risen.
    EXPECT_NE(Form->Staging().Key(), oldKey);
    EXPECT_EQ(Driver->Label("Label34"), "1");
    EXPECT_EQ(Driver->Label("Label36"), "0");
    EXPECT_EQ(Driver->Label("Label26"), "1");
    EXPECT_EQ(Totals(), QStringList({"0", "0", "0"}));
    EXPECT_EQ(Driver->Text("Edit8"), "");
    EXPECT_EQ(AllStagedRows(), 0);
    Form->close();
  }
}

TEST_F(InvoiceStoreTest, ThreeHundredStagedItemsAreAllStored) {
  Open<TForm25>();
  FillHead();
  TQvlTable& staging = Staging();
  // The rows are appended straight to the staging table, so the loop itself supplies the partner,
  // the running number and the amounts that staging through the form would write.
  for (int i = 1; i <= 300; ++i) {
    staging.Append();
    staging.FieldByName("SZALL")->SetAsString("Kovács Kft");
    staging.FieldByName("TETSZ")->SetAsInteger(i);
    staging.FieldByName("MEGNEV")->SetAsString("Tétel " + std::to_string(i));
    // VAT is left unset and adds nothing: 300 rows of 1 make net 300 and gross 300, which agree
    // with the totals typed below, so no question comes up.
    for (const char* amount : {"MENNY", "EGYSAR", "NETTAR", "BRAR"})
      staging.FieldByName(amount)->SetAsInteger(1);
    // The key ties the rows to the open form, whose store picks up its staged items by it.
    staging.FieldByName("AZ")->SetAsInteger(Form->Staging().Key());
    staging.Post();
  }
  Settle();
  // The engine gives back the locks of 300 posts late; the staging's clean-up after the
  // store waits for them as a user answering the retry question would.
  DataModule->QvlDatabase1->LockingTimeout = 5000;
  DataModule->QvlDatabase2->LockingTimeout = 5000;
  FillTotals("300", "0", "300");
  GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
  Store();
  ASSERT_EQ(ItemRows(), 300);
  std::vector<std::string> numbers = ColumnOf(Items(), "TETSZ");
  // The column is read as text, where "10" sorts before "2" and "99" would end the list. Compared
  // as numbers, 300 comes last.
  std::sort(numbers.begin(), numbers.end(),
            [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
  EXPECT_EQ(numbers.front(), "1");
  EXPECT_EQ(numbers.back(), "300");
  // 300 rows without a repeat, running from 1 to 300, mean that no number is missing.
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
}

TEST_F(InvoiceStoreTest, AnItemPostGivenUpLeavesNeitherHeadNorItems) {
  Open<TForm25>();
  FillHead();
  StageItem({"Csavar", "10", "50", "27"});
  Settle();
  // The lock is on the item table, so it is the item post that fails. The empty head table checked
  // afterwards shows that a head is not kept without its items.
  TOtherUser other(DataDir, "In_Szamla_Tet", "lock");
  ASSERT_TRUE(other.Held);
  GuiTest::ExpectMessage(
      Attention,
      "Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?",
      mrNo);
  Store();
  // The lock must be gone before the tables are counted and before the second attempt.
  ASSERT_TRUE(other.Free());
  EXPECT_EQ(HeadRows(), 0);
  EXPECT_EQ(ItemRows(), 0);
  // The inputs and the staged item survive, so the second store needs no typing. No due date was
  // given, hence no claim is offered, and the totals 500, 135 and 635 come from the item itself.
  EXPECT_EQ(Driver->Text("Edit8"), "SZ-2015/1");
  EXPECT_EQ(Driver->Label("Label36"), "1");

  // Once the lock is gone the same invoice is stored whole.
  GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
  Store();
  EXPECT_EQ(HeadRows(), 1);
  EXPECT_EQ(ItemRows(), 1);
}

TEST_F(InvoiceStoreTest, AnInvoiceDueAfterTodayIsHandedOverToItsClaimForm) {
  // The store opens the claim form by itself, so both are registered beforehand: TForm14 for
  // supplier invoices, TForm8 for customer invoices.
  Forms::Register<TForm14>();
  Forms::Register<TForm8>();
  struct TMember {
    std::function<void()> Open;
    QString Partner, Address, Claims;
    TQvlTable* TDataModule2::*ClaimTable;
    bool StoreClaim;
  };
  const TMember members[] = {
      {[this] { Open<TForm25>(); }, "Kovács Kft", "1111 Budapest, Fő utca 1",
       "szállítókkal szembeni tartozások", &TDataModule2::tbl_Szall_sz_t, true},
      {[this] { Open<TForm4>(); }, "Vevő Bt", "7400 Kaposvár, Ady u. 3",
       "vevőkkel szembeni követelések", &TDataModule2::tbl_Vev_sz_k, false},
  };
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.Partner.toStdString());
    FillHead(member.Partner);
    Mask("MaskEdit1", "2015.05.01");
    Mask("MaskEdit3", "2015.06.11");
    // No item is staged, and these totals then bring no question of their own; the one about the
    // claim comes first.
    FillTotals("3600", "972", "4572");
    GuiTest::ExpectMessage(Attention,
                           "A fizetési határidő nagyobb, mint a mai nap !  Bejegyezzük a számla "
                           "adatait a " +
                               member.Claims + " közé ?",
                           mrYes);
    // Store() does not return until the claim form is closed, so the checks on that form run
    // inside the handler. The flag proves that the handler ran; without it they could be skipped
    // unnoticed.
    bool shown = false;
    GuiTest::OnModal<TClaimEntryForm>([&](TClaimEntryForm& claim) {
      shown = true;
      FormDriver form(claim);
      // The texts are compared untrimmed: 4572 and 972 are padded to nine characters and an empty
      // date keeps its dots.
      const std::pair<const char*, QString> filled[] = {
          {"Edit1", "SZ-2015/1"},      {"MaskEdit1", "2015.05.01"},
          {"MaskEdit2", "2015.06.11"}, {"ComboBox1", "Átutalás -   8 nap"},
          {"MaskEdit3", "4572     "},  {"MaskEdit4", "972      "},
          {"Edit3", member.Address},   {"Edit2", "0"},
          {"ComboBox2", ""},           {"MaskEdit5", "    .  .  "},
          {"MaskEdit6", "         "},  {"Edit4", ""}};
      for (const auto& [name, text] : filled)
        EXPECT_EQ(form.Text(name), text) << name;
      EXPECT_EQ(form.Find<TDBLookupComboBox>("DBLookupComboBox1").Text(), member.Partner);
      EXPECT_TRUE(form.Find<QCheckBox>("CheckBox1").isChecked());
      // The invoice reports its own store after the claim form has closed, so that message is
      // expected on both paths. Storing the claim puts another message before it.
      if (member.StoreClaim) {
        GuiTest::ExpectMessage("Eljárás:", "Adatok tárolása megtörtént !!!", mrOk);
        GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
        form.Press("BitBtn2");
      } else {
        GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
        form.Press("BitBtn1");
      }
    });
    Store();
    EXPECT_TRUE(shown);
    ASSERT_EQ(HeadRows(), 1);
    Head().First();
    // The mark follows the claim: True when it was stored, False when the form was left without
    // storing. The invoice is written either way.
    EXPECT_EQ(Head().FieldByName("FELD")->AsBoolean(), member.StoreClaim);
    TQvlTable& claims = *(DataModule.get()->*member.ClaimTable);
    claims.Refresh();
    EXPECT_EQ(AppFixture::AllStagedRows(claims), member.StoreClaim ? 1 : 0);
    EXPECT_EQ(Driver->Text("Edit8"), "");
    EXPECT_EQ(Driver->Label("Label34"), "1");

    // Due today: stored without a question.
    FillHead(member.Partner);
    // FillHead enters SZ-2015/1, which this partner has by now, so another number replaces it.
    Type("Edit8", "SZ-2015/2");
    Mask("MaskEdit3", "2015.06.10");
    GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
    Store();
    EXPECT_EQ(HeadRows(), 2);
    Form->close();
  }
}

// Another supplier's payable of the same number: the claim form handed the invoice refuses
// to store a second claim under it; the invoice is stored, not marked as recorded.
TEST_F(InvoiceStoreTest, AHandedOverInvoiceWhoseNumberIsAStoredClaimIsNotRecorded) {
  Forms::Register<TForm14>();
  // The seeded claim shares the number but not the supplier, so the refusal below goes by the
  // number alone.
  Seed("Szall_sz_t", {"SZLASZ", "SZLAKELET", "FIZHI", "SUMBR", "SZALL"},
       {{"SZ-2015/1", "2015.04.01", "2015.05.01", 100.0, "Másik Kft"}});
  Open<TForm25>();
  FillHead("Kovács Kft");
  Mask("MaskEdit1", "2015.05.01");
  Mask("MaskEdit3", "2015.06.11");
  FillTotals("3600", "972", "4572");
  GuiTest::ExpectMessage(Attention,
                         "A fizetési határidő nagyobb, mint a mai nap !  Bejegyezzük a számla "
                         "adatait a szállítókkal szembeni tartozások közé ?",
                         mrYes);
  bool refused = false;
  GuiTest::OnModal<TClaimEntryForm>([&](TClaimEntryForm& claim) {
    FormDriver form(claim);
    GuiTest::ExpectMessage(Attention,
                           "Már szerepel ilyen számú számla a szállítókkal szembeni tartozások "
                           "között: \"SZ-2015/1\" !!!",
                           mrOk);
    form.Press("BitBtn2");
    // Read straight after the press: a refused store leaves the claim form open, while an accepted
    // one closes it.
    refused = claim.isVisible();
    GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
    form.Press("BitBtn1");
  });
  Store();
  EXPECT_TRUE(refused);
  ASSERT_EQ(HeadRows(), 1);
  Head().First();
  EXPECT_FALSE(Head().FieldByName("FELD")->AsBoolean());
  TQvlTable& claims = *DataModule->tbl_Szall_sz_t;
  claims.Refresh();
  // The seeded supplier alone in the column shows that no claim was added or overwritten.
  EXPECT_EQ(ColumnOf(claims, "SZALL"), std::vector<std::string>{"Másik Kft"});
}

// The register's sort order that the user chose ("Rendezettség": by supplier) stays after a
// store: the look-up for an invoice of the same number uses the number's index only for
// itself.
TEST_F(InvoiceStoreTest, StoringKeepsTheSortOrderTheUserChose) {
  // The seeds run in opposite orders by number and by supplier. With SZ-2015/1 added, the number's
  // index would give Zeta, Kovács, Alfa and the supplier's index the reverse, so the last check
  // tells which one is in use.
  Seed("In_Szamla", {"SZALL", "SZLASZ"}, {{"Zeta Kft", "A-1"}, {"Alfa Bt", "Z-9"}});
  Open<TForm25>();
  // Set after Open, since Head() needs the form, and before the store whose look-up uses another
  // index.
  Head().SetIndexName("SZALL");
  FillHead();
  Mask("MaskEdit1", "2015.05.01");
  Mask("MaskEdit3", "2015.06.10"); // today: no claim offered
  FillTotals("0", "0", "0");
  GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
  Store();
  EXPECT_EQ(Head().IndexName(), "SZALL");
  Head().Refresh();
  EXPECT_EQ(ColumnOf(Head(), "SZALL"),
            (std::vector<std::string>{"Alfa Bt", "Kovács Kft", "Zeta Kft"}));
  Form->close();
}

} // namespace
