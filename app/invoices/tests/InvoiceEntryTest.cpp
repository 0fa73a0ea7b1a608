// The invoice entry forms: the partner lookup, the line completion as the user leaves the
// item inputs, the staging guard, staged items changed, deleted and renumbered with their
// running totals, the reset and the close that leave nothing behind.
#include "DbGrid.h"
#include "InvoiceFixture.h"
#include "Unit25.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QGroupBox>
#include <QMenu>
#include <QRadioButton>

namespace {

using InvoiceEntryTest = InvoiceFixture;

// Both entry forms go through the same steps, with the texts that differ taken from the table.
// Presses with too little typed must be stopped by a message, then four items are staged and read
// back, and the close must leave the staging and key tables empty.
TEST_F(InvoiceEntryTest, EachMemberGuardsAndStagesItsItemsUnderItsKey) {
  struct TMember {
    std::function<void()> Open;
    QString Group, Label, Guard;
    const char* PartnerField;
    QString Partner;
  };
  // The opening step is a closure because Open takes the form type as a template argument, which a
  // table row cannot hold as a value.
  const TMember members[] = {
      {[this] { Open<TForm25>(); }, " Szállító adatok ", "Szállító",
       "A szállító, a számla szám és a fizetés módja kötelezően megadandó !!!", "SZALL",
       "Kovács Kft"},
      {[this] { Open<TForm4>(); }, " Vevő adatok ", "Vevő",
       "A Vevő, a számla szám és a fizetés módja kötelezően megadandó !!!", "VEVO", "Vevő Bt"},
  };
  for (const TMember& member : members) {
    member.Open();
    SCOPED_TRACE(member.Label.toStdString());
    EXPECT_EQ(Form->windowTitle(), " Számla adatok felvétele:");
    EXPECT_EQ(Driver->Find<QGroupBox>("GroupBox1").title(), member.Group);
    EXPECT_EQ(Driver->Label("Label1"), member.Label);
    EXPECT_EQ(Driver->Label("Label34"), "0");
    EXPECT_EQ(Driver->Label("Label26"), "1");
    EXPECT_EQ(Driver->Label("Label36"), "0");
    EXPECT_EQ(Totals(), QStringList({"0", "0", "0"}));
    EXPECT_EQ(Driver->Find<QComboBox>("ComboBox1").itemText(2), "Átutalás -   8 nap");
    EXPECT_TRUE(Driver->Find<TDBGrid>("DBGrid1").isEnabled());

    // Partner, number and payment mode come first, each alone enough to stop the item.
    const std::function<void()> heads[] = {
        [&] { ChoosePartner(member.Partner); },
        [&] { Driver->Find<QLineEdit>("Edit8").setText("  "); },
        [&] { Driver->Find<QLineEdit>("Edit8").setText("SZ-2015/1"); },
        [&] { Driver->Choose("ComboBox1", "Készpénz"); },
    };
    // The press comes before the fill, so the four stops see an empty head, a partner alone, a
    // number of two blanks (which counts as missing) and a number without a payment mode. The last
    // fill completes the head, and the next press meets the item check instead.
    for (const auto& fill : heads) {
      GuiTest::ExpectMessage(Title, member.Guard, mrOk);
      Driver->Press("BitBtn2");
      fill();
    }
    EXPECT_EQ(Driver->Text("Edit2"),
              member.Partner == "Kovács Kft" ? "12345676-1-23" : "87654321-2-42");
    // Every amount and the description are needed; article number and remark are not.
    Driver->Find<QLineEdit>("Edit15").setText("Csavar");
    const std::pair<const char*, QString> amounts[] = {{"MaskEdit4", "2"},   {"MaskEdit5", "100"},
                                                       {"MaskEdit6", "200"}, {"MaskEdit7", "27"},
                                                       {"MaskEdit8", "54"},  {"MaskEdit9", "254"}};
    // Again the press comes first: the first stop has the description alone, the last lacks just
    // the gross. The texts are set without leaving the inputs, so no completion runs; otherwise 2
    // x 100 at 27 would bring in 54 and 254 and the later presses would not be stopped.
    for (const auto& [name, text] : amounts) {
      GuiTest::ExpectMessage(Title, MissingItem, mrOk);
      Driver->Press("BitBtn2");
      Mask(name, text);
    }
    Driver->Press("BitBtn2");
    EXPECT_EQ(Driver->Label("Label26"), "2");
    EXPECT_EQ(Driver->Text("Edit15"), "");
    EXPECT_EQ(Trimmed("MaskEdit4"), "");
    // StageItem leaves the inputs in turn, so net, VAT and gross are computed here: 3 x 1200 gives
    // 3600 and 27 % of it 972. With the first item the nets add up to 200 + 100 + 3600 + 250 =
    // 4150.
    for (const TItem& item : {TItem{"Anya", "2", "50", "27"}, TItem{"Alátét", "3", "1200", "27"},
                              TItem{"Szeg", "1", "250", "5"}})
      StageItem(item);
    EXPECT_EQ(Driver->Label("Label26"), "5");
    EXPECT_EQ(Driver->Label("Label36"), "4");
    EXPECT_EQ(Totals(), QStringList({"4150", "1065", "5215"}));
    EXPECT_EQ(Column("TETSZ"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column("NETTAR"), (std::vector<std::string>{"200", "100", "3600", "250"}));
    // 5 % of 250 is 12.5 and is stored as 12, which makes the VAT total 1065 and the gross 4150 +
    // 1065 = 5215.
    EXPECT_EQ(Column("AFA"), (std::vector<std::string>{"54", "27", "972", "12"}));
    const std::string key = std::to_string(Form->Staging().Key());
    EXPECT_EQ(Column("AZ"), std::vector<std::string>(4, key));
    EXPECT_EQ(Column(member.PartnerField),
              std::vector<std::string>(4, member.Partner.toStdString()));
    EXPECT_EQ(Column("CIKKSZ"), std::vector<std::string>(4, ""));

    // Closing deletes the staged rows, so the locks left by the four posts must be released before
    // the press.
    Settle();
    Driver->Press("BitBtn1");
    EXPECT_EQ(AzRows(), 0);
    EXPECT_EQ(AllStagedRows(), 0);
  }
}

TEST_F(InvoiceEntryTest, LeavingAnItemInputCompletesTheLine) {
  Open<TForm25>();
  struct TCase {
    std::vector<std::pair<const char*, QString>> Typed; // each typed and left in turn
    QStringList Line;                                   // MaskEdit4 to MaskEdit9, trimmed
  };
  // The lines run quantity, price, net, rate, VAT, gross. In the first, 3 x 1200 gives 3600, 27 %
  // of it 972, together 4572. Net 100 with gross 127 leads back to VAT 27 and rate 27, while a
  // gross of 80 lies below the net and leaves both empty. A net of 0 yields no rate for a VAT of
  // 5. In the last case 999 x 999999999 has twelve digits, and even the net of 5 typed before is
  // emptied.
  const TCase cases[] = {
      {{{"MaskEdit4", "3"}, {"MaskEdit5", "1200"}, {"MaskEdit7", "27"}},
       {"3", "1200", "3600", "27", "972", "4572"}},
      // With the rate given, an overtyped VAT is computed again from it.
      {{{"MaskEdit6", "100"}, {"MaskEdit7", "27"}, {"MaskEdit8", "30"}},
       {"", "", "100", "27", "27", "127"}},
      {{{"MaskEdit6", "100"}, {"MaskEdit9", "127"}}, {"", "", "100", "27", "27", "127"}},
      // Nothing that does not fit is written: the staging guard then stops the item.
      {{{"MaskEdit6", "100"}, {"MaskEdit9", "80"}}, {"", "", "100", "", "", "80"}},
      {{{"MaskEdit6", "0"}, {"MaskEdit8", "5"}}, {"", "", "0", "", "5", ""}},
      {{{"MaskEdit6", "5"}, {"MaskEdit4", "999"}, {"MaskEdit5", "999999999"}},
       {"999", "999999999", "", "", "", ""}},
  };
  for (const TCase& c : cases) {
    // Discards the line of the previous case, so that inputs a case does not type start empty.
    Driver->Press("BitBtn4");
    for (const auto& [name, text] : c.Typed) {
      // The completion runs as the focus leaves an input, so setting the text is not enough. The
      // focus moves on to the remark, which takes no part in the calculation.
      Driver->Focus(name);
      Mask(name, text);
      Driver->Focus("Edit22");
    }
    QStringList line;
    for (const char* name :
         {"MaskEdit4", "MaskEdit5", "MaskEdit6", "MaskEdit7", "MaskEdit8", "MaskEdit9"})
      line << Trimmed(name);
    EXPECT_EQ(line, c.Line) << c.Typed.front().second.toStdString();
  }

  // An amount with a gap is no number: the conversion error, and no row is started.
  FillHead();
  Driver->Find<QLineEdit>("Edit15").setText("Csavar");
  for (const char* name : {"MaskEdit4", "MaskEdit5", "MaskEdit6", "MaskEdit7", "MaskEdit8"})
    Mask(name, "1");
  Mask("MaskEdit9", "12 3");
  // Must exist before the press, as it collects what the button's handler throws.
  GuiTest::CaptureExceptions capture;
  Driver->Press("BitBtn2");
  ASSERT_EQ(capture.Caught().size(), 1u);
  EXPECT_EQ(capture.Caught()[0].Text, "'12 3' is not a valid integer value");
  EXPECT_EQ(Staging().State(), dsBrowse);
  EXPECT_EQ(Driver->Label("Label36"), "0");
  EXPECT_EQ(AllStagedRows(), 0);
}

// The steps build on one set of items: the net total is 4950 after staging, 5050 after the change
// and 4850 after the deletion.
TEST_F(InvoiceEntryTest, StagedItemsAreChangedAndDeletedWithTheTotalsKept) {
  Open<TForm25>();
  QMenu& popup = *Form->Popup();
  QAction* change = Form->findChild<QAction*>("Mdosts1");
  QAction* remove = Form->findChild<QAction*>("rls1");
  // The menu sets its actions when it is about to show; emitting the signal runs that without
  // opening the menu.
  emit popup.aboutToShow();
  EXPECT_FALSE(change->isEnabled());
  EXPECT_FALSE(remove->isEnabled());

  StageFour();
  emit popup.aboutToShow();
  EXPECT_TRUE(change->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  TQvlTable& staging = Staging();
  auto& grid = Driver->Find<TDBGrid>("DBGrid1");

  // Changing item 2, then discarding: the row as it was, the grid enabled again.
  staging.First();
  staging.Next();
  // The change works on the table's current row, which is why the cursor was put on item 2 first.
  change->trigger();
  EXPECT_FALSE(grid.isEnabled());
  EXPECT_EQ(Driver->Label("Label26"), "2");
  EXPECT_EQ(Driver->Text("Edit15"), "Anya");
  EXPECT_EQ(Trimmed("MaskEdit6"), "100");
  Driver->Press("BitBtn4");
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_FALSE(Form->ItemChange());
  EXPECT_EQ(Driver->Label("Label26"), "5");
  EXPECT_EQ(Column("NETTAR"), (std::vector<std::string>{"1000", "100", "3600", "250"}));

  // Changing it and staging writes that row only.
  staging.First();
  staging.Next();
  change->trigger();
  // The quantity alone is retyped; price 50 and rate 27 came from the row, and leaving the input
  // computes net 200, VAT 54 and gross 254.
  Driver->Focus("MaskEdit4");
  Mask("MaskEdit4", "4");
  Driver->Focus("Edit22");
  Driver->Find<QLineEdit>("Edit22").setText("pótlás");
  Driver->Press("BitBtn2");
  EXPECT_TRUE(grid.isEnabled());
  EXPECT_EQ(Driver->Label("Label36"), "4");
  EXPECT_EQ(Column("NETTAR"), (std::vector<std::string>{"1000", "200", "3600", "250"}));
  EXPECT_EQ(Column("MEGJ"), (std::vector<std::string>{"", "pótlás", "", ""}));
  EXPECT_EQ(Column("TETSZ"), (std::vector<std::string>{"1", "2", "3", "4"}));
  // The old amounts of the row no longer count: net 4950 - 100 + 200, VAT 1281 - 27 + 54, gross
  // 6231 - 127 + 254.
  EXPECT_EQ(Totals(), QStringList({"5050", "1308", "6358"}));
  Settle();

  // Deleting item 2: No keeps it, Yes renumbers the rest and drops its amounts.
  for (int answer : {int(mrNo), int(mrYes)}) {
    // The cursor is set again in both rounds. After No the item is still there, so the second
    // question names number 2 as well.
    staging.First();
    staging.Next();
    GuiTest::ExpectMessage(Title, "Biztosan törli a kijelölt tételt (tétel szám: 2) ?", answer);
    remove->trigger();
    Settle();
  }
  EXPECT_EQ(Column("TETSZ"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column("MEGNEV"), (std::vector<std::string>{"Csavar", "Alátét", "Szeg"}));
  EXPECT_EQ(Totals(), QStringList({"4850", "1254", "6104"}));
  EXPECT_EQ(Driver->Label("Label26"), "4");
  EXPECT_EQ(Driver->Label("Label36"), "3");
}

TEST_F(InvoiceEntryTest, ThePartnerLookupFillsThePartnerInputs) {
  Open<TForm4>();
  ChoosePartner("Kovács Kft");
  const QStringList filled = {"12345676-1-23", "11773016-11111018", "1111",
                              "Budapest",      "Fő utca",           "1"};
  const char* inputs[] = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7"};
  auto shown = [&] {
    QStringList texts;
    for (const char* name : inputs)
      texts << Driver->Text(name);
    return texts;
  };
  EXPECT_EQ(shown(), filled);

  // Renamed meanwhile by another user: the name is no longer in Partner, nothing changes.
  TQvlTable& partner = *DataModule->tbl_Partner;
  // Edit works on the current record, so the test stops here if the supplier is not found.
  ASSERT_TRUE(partner.Locate("NEV", Variant("Kovács Kft"), 0));
  partner.Edit();
  partner.FieldByName("NEV")->SetAsString("Kovács és Társa Kft");
  // The tax number changes too, so inputs filled again from this row would give themselves away by
  // showing 11111111-1-11.
  partner.FieldByName("ADOSZ")->SetAsString("11111111-1-11");
  partner.Post();
  // The lookup still holds the old name; entering and leaving it runs the fill once more.
  Driver->Focus("DBLookupComboBox1");
  Driver->Focus("Edit8");
  EXPECT_EQ(shown(), filled);
}

TEST_F(InvoiceEntryTest, ResetAsksThenStartsAgainUnderANewKey) {
  Open<TForm25>();
  StageFour();
  const int oldKey = Form->Staging().Key();
  const QString question =
      "A számla eddig tárolt minden adata elfog veszni (a rögzített tételek is). Biztosan "
      "folytatja ?";
  GuiTest::ExpectMessage("Adatok elvetése:", question, mrNo);
  Driver->Press("BitBtn6");
  EXPECT_EQ(Form->Staging().Key(), oldKey);
  EXPECT_EQ(Driver->Label("Label36"), "4");
  EXPECT_EQ(Driver->Text("Edit8"), "SZ-2015/1");

  // A change is begun before the second reset, so Yes has to end it as well: the grid is enabled
  // again and ItemChange() is off afterwards.
  Staging().First();
  Form->findChild<QAction*>("Mdosts1")->trigger();
  GuiTest::ExpectMessage("Adatok elvetése:", question, mrYes);
  Driver->Press("BitBtn6");
  EXPECT_NE(Form->Staging().Key(), oldKey);
  EXPECT_EQ(AllStagedRows(), 0);
  EXPECT_EQ(AzRows(), 1);
  EXPECT_FALSE(DataModule->tbl_AZ_tmp->Locate("AZ", Variant(oldKey), 0));
  EXPECT_EQ(Driver->Label("Label26"), "1");
  EXPECT_EQ(Driver->Label("Label36"), "0");
  EXPECT_EQ(Totals(), QStringList({"0", "0", "0"}));
  for (const char* name : {"Edit2", "Edit8", "ComboBox1", "Edit15"})
    EXPECT_EQ(Driver->Text(name), "") << name;
  // An emptied date mask keeps its separators, so it does not compare equal to an empty string.
  EXPECT_EQ(Driver->Text("MaskEdit1"), "    .  .  ");
  EXPECT_EQ(Driver->Find<TDBLookupComboBox>("DBLookupComboBox1").Text(), "");
  EXPECT_TRUE(Driver->Find<TDBGrid>("DBGrid1").isEnabled());
  EXPECT_FALSE(Form->ItemChange());
}

TEST_F(InvoiceEntryTest, ClosingLeavesNoStagedRowAndPutsPartnersFilterBack) {
  TQvlTable& partner = *DataModule->tbl_Partner;
  // Partner gets a filter text while the filter stays switched off. After the close both must be
  // so again, whatever the filter dialog sets meanwhile.
  partner.SetFilter("TIP = 'Szállító'");
  Forms::Register<TForm3>();
  Open<TForm25>();
  StageFour();
  GuiTest::OnModal<TForm3>([](TForm3& filter) {
    FormDriver driver(filter);
    driver.Find<QComboBox>("ComboBox1").setEditText("Vevő");
    driver.Find<QRadioButton>("RadioButton1").setChecked(true);
    driver.Press("BitBtn2");
    driver.Press("BitBtn1");
  });
  Driver->Press("SpeedButton2");
  // Shows that the dialog did filter Partner, so the close has something to put back.
  EXPECT_TRUE(partner.Filtered());
  Driver->Press("BitBtn1");
  EXPECT_EQ(AzRows(), 0);
  EXPECT_EQ(AllStagedRows(), 0);
  EXPECT_FALSE(Staging().Filtered());
  EXPECT_EQ(partner.Filter(), "TIP = 'Szállító'");
  EXPECT_FALSE(partner.Filtered());
}

} // namespace
