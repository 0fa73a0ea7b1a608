// The pickers that record a stored invoice as a receivable (TForm10) or a payable
// (TForm15) with the real claim entry forms: the search, the refusals, the locked row, a
// claim stored and one given up, and the head table's index put back.
#include "AppFormFixture.h"
#include "ClaimEntryForm.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "LockHolder.h"
#include "MessageTitles.h"
#include "TableLookups.h"
#include "Unit10.h"
#include "Unit14.h"
#include "Unit15.h"
#include "Unit8.h"

#include <functional>

namespace {

// Gives each test the same two partners and both claim entry forms. The tests never show a claim
// form themselves; they meet it through GuiTest::OnModal once a picker has opened it.
class InvoicePickerTest : public AppFormFixture {
protected:
  void SetUp() override {
    AppFormFixture::SetUp();
    // One customer and one supplier: the first test uses each with its own register, the second
    // also uses each as the other partner of the opposite register.
    Seed("Partner", {"NEV", "TIP", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
         {{"Vevő Kft", "Vevő", "1111", "Budapest", "Fő utca", "2"},
          {"Szállító Bt", "Szállító", "7400", "Kaposvár", "Ady u.", "3"}});
    Forms::Register<TForm8>();
    Forms::Register<TForm14>();
  }
  // The invoice table's current number.
  std::string Current(TQvlTable& table) { return table.FieldByName("SZLASZ")->AsString(); }
};

// What differs between the two pickers: how the form is registered, the table and partner field it
// reads, the texts expected on it, and the claim table. One test body runs over both.
struct TMember {
  std::function<TInvoicePickerForm&()> Register;
  const char* Table;
  const char* PartnerField;
  QString Partner, Caption, Button, ButtonHint, GridHint, PartnerTitle, Recorded;
  // A pointer to member, so the table list needs no data module; it is resolved against DataModule
  // when the claims are read.
  TQvlTable* TDataModule2::*Claims;
};

TEST_F(InvoicePickerTest, EachPickerRecordsAnInvoiceOnceAsItsClaim) {
  const TMember members[] = {
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm10>(); }, "Out_Szamla", "VEVO",
       "Vevő Kft", " Számla keresése követelés felvételhez:", "Követelés",
       "Vevőkkel szembeni követelés felvétele a számlából !",
       "Dupla click: vevőkkel szembeni követelés felvétele a számlából ! ", "Vevő",
       "Ez a számla már lett rögzítve a vevőkkel szembeni követelések közé !",
       &TDataModule2::tbl_Vev_sz_k},
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm15>(); }, "In_Szamla", "SZALL",
       "Szállító Bt", " Számla keresése tartozás felvételhez:", "Tartozás",
       "Szállítókkal szembeni tartozás felvétele a számlából !",
       "Dupla click: szállítókkal szembeni tartozás felvétele a számlából ! ", "Szállító",
       "Ez a számla már lett rögzítve a szállítókkal szembeni tartozások közé !",
       &TDataModule2::tbl_Szall_sz_t},
  };
  for (const TMember& member : members) {
    SCOPED_TRACE(member.Table);
    TInvoicePickerForm& picker = member.Register();
    TQvlTable& invoices = *DataModule->TableByShortName(member.Table);
    // An index other than the picker's own is chosen before the first showing. Otherwise neither
    // the switch to SZLASZ nor the return to RENDSZAM at closing could be told from no change.
    invoices.SetIndexName("RENDSZAM");
    FormDriver driver(picker);
    driver.Show();
    EXPECT_EQ(picker.windowTitle(), member.Caption);
    auto& button = driver.Find<QPushButton>("BitBtn2");
    EXPECT_EQ(button.text(), member.Button);
    EXPECT_EQ(button.statusTip(), member.ButtonHint);
    auto& grid = driver.Find<TDBGrid>("DBGrid1");
    EXPECT_EQ(grid.statusTip(), member.GridHint);
    QStringList titles;
    for (int i = 0; i < grid.ColumnCount(); ++i)
      titles << grid.Column(i).Title;
    EXPECT_EQ(titles, QStringList({"Számla szám", member.PartnerTitle, "Számla kelte",
                                   "Teljesítés kelte", "Fizetési határidő", "Fizetési mód",
                                   "Rendelés szám", "Szállító levél szám", "Kereskedő azonosító",
                                   "Nettó ár összesen", "ÁFA összesen:", "Bruttó ár összesen"}));
    EXPECT_EQ(invoices.IndexName(), "SZLASZ");

    // The answer has to be set up before the press, because the message appears while the press is
    // still running. No invoice is seeded yet for this table, so the empty-table refusal must be
    // tested here.
    GuiTest::ExpectMessage(Attention, "Üres a számla adatbázis !!!", mrOk);
    driver.Press("BitBtn2");

    // The first row in the table's own order is the one the other user locks below.
    const std::string partner = member.Partner.toStdString();
    // By number the rows sort as 2014/9, 2015/1, 2015/2, 2015/3, unlike the order they are seeded
    // in. Only 2015/2 starts with FELD set, as an invoice already recorded.
    Seed(member.Table,
         {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", member.PartnerField, "FELD"},
         {{"2015/3", "2015.05.03", "2015.06.03", "Átutalás", 4572.0, 972.0, partner, false},
          {"2015/1", "2015.05.01", "2015.06.01", "Készpénz", 1270.0, 270.0, partner, false},
          {"2014/9", "2014.12.01", "2015.01.01", "Átutalás", 100.0, 0.0, partner, false},
          {"2015/2", "2015.05.02", "2015.06.02", "Átutalás", 200.0, 0.0, partner, true}});
    // The prefix "2015/" skips 2014/9 and must stop at 2015/1, the lowest match by number,
    // although 2015/3 was seeded before it.
    driver.Type("Edit1", "2015/");
    EXPECT_EQ(Current(invoices), "2015/1");

    // Already recorded: refused, no claim form.
    driver.Find<QLineEdit>("Edit1").setText("2015/2");
    // No OnModal handler is set up here: the message is the only window this press should bring.
    GuiTest::ExpectMessage(Attention, member.Recorded, mrOk);
    driver.Press("BitBtn2");

    // Taken and stored as a claim: FELD set, and taking it again is refused.
    driver.Find<QLineEdit>("Edit1").setText("2015/1");
    bool shown = false;
    // The handler runs while the picker waits for the claim form, so the pre-filled inputs are
    // checked and the store is pressed from inside it.
    GuiTest::OnModal<TClaimEntryForm>([&](TClaimEntryForm& claim) {
      shown = true;
      FormDriver form(claim);
      EXPECT_EQ(form.Text("Edit1"), "2015/1");
      // The gross of 1270.0 is expected as four digits and five blanks: the text keeps the
      // unfilled places, nine in all.
      EXPECT_EQ(form.Text("MaskEdit3"), "1270     ");
      EXPECT_EQ(form.Find<TDBLookupComboBox>("DBLookupComboBox1").Text(), member.Partner);
      GuiTest::ExpectMessage("Eljárás:", "Adatok tárolása megtörtént !!!", mrOk);
      form.Press("BitBtn2");
    });
    // The grid's double click is the second way to take an invoice; the other steps use the
    // button. The signal is emitted directly and returns after the claim form has closed.
    emit grid.DblClick();
    // Without this check a claim form that never opened would pass unnoticed, since the
    // expectations inside the handler would simply not run.
    EXPECT_TRUE(shown);
    // The row is read again before FELD is checked, and the picker must still stand on the invoice
    // it took.
    invoices.Refresh();
    EXPECT_EQ(Current(invoices), "2015/1");
    EXPECT_TRUE(invoices.FieldByName("FELD")->AsBoolean());
    TQvlTable& claims = *(DataModule.get()->*member.Claims);
    claims.Refresh();
    EXPECT_EQ(ColumnOf(claims, "SZLASZ"), std::vector<std::string>{"2015/1"});
    GuiTest::ExpectMessage(Attention, member.Recorded, mrOk);
    driver.Press("BitBtn2");

    // The claim form closed without a store: the invoice stays as it was, and takable.
    driver.Find<QLineEdit>("Edit1").setText("2015/3");
    // The second round shows that giving up the first left the invoice free to be taken again.
    for (int round = 0; round < 2; ++round) {
      GuiTest::OnModal<TClaimEntryForm>(
          [](TClaimEntryForm& claim) { FormDriver(claim).Press("BitBtn1"); });
      driver.Press("BitBtn2");
      // Browse state shows that no edit of the invoice row is left open after the claim form
      // closes.
      EXPECT_EQ(invoices.State(), dsBrowse);
      EXPECT_EQ(Current(invoices), "2015/3");
      EXPECT_FALSE(invoices.FieldByName("FELD")->AsBoolean());
    }
    // This program's own locks must be given back before the other user asks for one, or that user
    // could be refused by a deferred unlock.
    SettleLocks(invoices);

    // Held by another user: the edit question answered No opens nothing.
    {
      // The picker still stands on 2015/3, the row seeded first, so the held row is the one the
      // press wants to edit.
      TOtherUser other(DataDir, member.Table, "edit");
      ASSERT_TRUE(other.Held);
      // The No ends the retries; a Yes would ask again for as long as the other user holds the
      // row.
      GuiTest::ExpectMessage(
          Attention,
          "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?", mrNo);
      driver.Press("BitBtn2");
      EXPECT_EQ(invoices.State(), dsBrowse);
      ASSERT_TRUE(other.Free());
    }

    picker.close();
    EXPECT_EQ(invoices.IndexName(), "RENDSZAM");
    // Only the claim for 2015/1 exists: the refusals, the two closed forms and the locked row
    // added none.
    EXPECT_EQ(ViewCount(claims), 1);
    // The search text stays for the next showing.
    driver.Show();
    EXPECT_EQ(driver.Text("Edit1"), "2015/3");
    picker.close();
  }
}

// Another partner's invoice with the number of a stored claim: the pre-filled claim form
// refuses the store naming the number and stays open, the invoice is not marked and can
// be taken again.
TEST_F(InvoicePickerTest, AnInvoiceWhoseNumberIsAStoredClaimIsNotRecordedAgain) {
  // Partner owns the new invoice and Other the stored claim, so the two records share nothing but
  // their number.
  const struct {
    std::function<TInvoicePickerForm&()> Register;
    const char *Table, *PartnerField, *Claims, *Partner, *Other;
    QString Refusal;
  } members[] = {
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm10>(); }, "Out_Szamla", "VEVO",
       "Vev_sz_k", "Vevő Kft", "Szállító Bt",
       "Már szerepel ilyen számú számla a vevőkkel szembeni követelések között: \"2026/1\" !!!"},
      {[]() -> TInvoicePickerForm& { return Forms::Register<TForm15>(); }, "In_Szamla", "SZALL",
       "Szall_sz_t", "Szállító Bt", "Vevő Kft",
       "Már szerepel ilyen számú számla a szállítókkal szembeni tartozások között: \"2026/1\" "
       "!!!"},
  };
  for (const auto& member : members) {
    SCOPED_TRACE(member.Table);
    // The claim is stored first, under the other partner, so a refusal here can only go by the
    // number 2026/1.
    Seed(member.Claims, {"SZLASZ", "SZLAKELET", "FIZHI", "SUMBR", member.PartnerField},
         {{"2026/1", "2026.01.02", "2026.02.02", 300.0, member.Other}});
    Seed(
        member.Table,
        {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", member.PartnerField, "FELD"},
        {{"2026/1", "2026.01.05", "2026.02.05", "Átutalás", 1270.0, 270.0, member.Partner, false}});
    TInvoicePickerForm& picker = member.Register();
    FormDriver driver(picker);
    driver.Show();
    TQvlTable& invoices = *DataModule->TableByShortName(member.Table);
    bool refused = false;
    GuiTest::OnModal<TClaimEntryForm>([&](TClaimEntryForm& claim) {
      FormDriver form(claim);
      EXPECT_EQ(form.Text("Edit1"), "2026/1");
      GuiTest::ExpectMessage(Attention, member.Refusal, mrOk);
      form.Press("BitBtn2");
      // Visibility is read between the refused store and the closing button; read later, it would
      // be false in either case.
      refused = claim.isVisible();
      form.Press("BitBtn1");
    });
    driver.Press("BitBtn2");
    EXPECT_TRUE(refused);
    invoices.Refresh();
    EXPECT_EQ(invoices.State(), dsBrowse);
    EXPECT_FALSE(invoices.FieldByName("FELD")->AsBoolean());
    TQvlTable& claims = *DataModule->TableByShortName(member.Claims);
    claims.Refresh();
    // One entry, still with the other partner, shows that the stored claim was neither doubled nor
    // overwritten.
    EXPECT_EQ(ColumnOf(claims, member.PartnerField), std::vector<std::string>{member.Other});
    picker.close();
  }
}

} // namespace
