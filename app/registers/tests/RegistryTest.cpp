// The document registry: TForm45's store with its registry numbers and growing lists, the
// antecedent picker TForm46 with its search TForm56, and TForm57/TForm58 on cancelled rows.
#include "AppDates.h"
#include "DateTimePicker.h"
#include "FormTestKit.h"
#include "MessageTitles.h"
#include "Unit45.h"
#include "Unit46.h"
#include "Unit56.h"
#include "Unit57.h"

#include <QRadioButton>

namespace {

const QString Stored = "Az adatok tárolása megtörtént !";

class RegistryTest : public RegisterFormTest {
protected:
  void SetUp() override {
    RegisterFormTest::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2016, 1, 4), QTime(9, 0)); });
  }
  void TearDown() override {
    AppClock::SetNow({});
    RegisterFormTest::TearDown();
  }
  TQvlTable& Registry() { return *DataModule->tbl_Iktatas; }
  // The values of a list table, in its order.
  QStringList Values(const std::string& shortName, const char* field) {
    TQvlTable& table = *DataModule->TableByShortName(shortName);
    table.Refresh();
    QStringList values;
    for (table.First(); !table.Eof(); table.Next())
      values << Field(table, field);
    return values;
  }
  QStringList Items(const QString& comboName) {
    auto& combo = Driver->Find<QComboBox>(comboName);
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
      items << combo.itemText(i);
    return items;
  }
  void StoreEntry(const TInputs& inputs) {
    Set(inputs);
    GuiTest::ExpectMessage("Eljárás:", Stored, mrOk);
    Driver->Press("BitBtn2");
  }
  void SeedRegistry() {
    Seed("Iktatas", {"ISZ", "CIM", "STORNO"},
         {{"1/2015", "Bérleti szerződés", false},
          {"2/2015", "Ajánlat", true},
          {"3/2015", "Levél", false}});
  }
};

// A blank title stops the store before a number is drawn: no counter row, no entry, the
// inputs kept.
TEST_F(RegistryTest, ABlankTitleDrawsNoNumberAndStoresNothing) {
  Open<TForm45>();
  Set({{"Edit2", "   "}, {"Edit3", "Tárgy"}, {"ComboBox2", "Kovács Kft."}});
  GuiTest::ExpectMessage(Attention, "A cím megadása kötelező !", mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(Rows(Registry()), 0);
  EXPECT_EQ(Rows(*DataModule->tbl_Config), 0);
  EXPECT_TRUE(Values("T_I_partner", "PARTNER").isEmpty());
  EXPECT_EQ(Driver->Text("Edit3"), "Tárgy");
  EXPECT_EQ(Driver->Text("Edit1"), "");
}

// Numbering runs on across years: the first entry of 2016 after "41/2015" is "42/2016";
// the row holds the texts as typed, both dates and an open flag; the inputs empty again.
TEST_F(RegistryTest, TheFirstEntryOfAYearTakesTheNextNumberWithTheNewYear) {
  Seed("Config", {"A", "C"}, {{"IKTSZ", 41.0}});
  Open<TForm45>();
  EXPECT_EQ(Driver->Label("Label2"), "0");
  Driver->Find<TDateTimePicker>("DateTimePicker1").SetDate(QDate(2015, 12, 30));
  StoreEntry({{"Edit2", " Bérleti szerződés "},
              {"Edit3", "Iroda"},
              {"ComboBox1", "Szerződés"},
              {"Edit4", "H-12"},
              {"ComboBox2", "Kovács Kft."},
              {"Edit5", "Könyvelés"},
              {"ComboBox3", "Bejövő"},
              {"ComboBox4", "Posta"},
              {"ComboBox5", "E-mail"},
              {"Edit7", "bérlet"},
              {"Edit8", "5 év"},
              {"Edit9", "D-3"},
              {"Memo1", "első\nmásodik"}});
  ASSERT_EQ(Rows(Registry()), 1);
  Registry().First();
  const std::pair<const char*, QString> expected[] = {{"ISZ", "42/2016"},
                                                      {"CIM", " Bérleti szerződés "},
                                                      {"TARGY", "Iroda"},
                                                      {"TIP", "Szerződés"},
                                                      {"HIVSZ", "H-12"},
                                                      {"PARTNER", "Kovács Kft."},
                                                      {"KMEG", "Könyvelés"},
                                                      {"IRANY", "Bejövő"},
                                                      {"ERKMOD", "Posta"},
                                                      {"ERKDAT", DateText(QDate(2015, 12, 30))},
                                                      {"ELOZMENY", ""},
                                                      {"TOVMOD", "E-mail"},
                                                      {"TOVDAT", DateText(QDate(2016, 1, 4))},
                                                      {"KSZO", "bérlet"},
                                                      {"MIDO", "5 év"},
                                                      {"DOSSZ", "D-3"},
                                                      {"EGYEB", "első\r\nmásodik"}};
  for (const auto& [field, value] : expected)
    EXPECT_EQ(Field(Registry(), field), value) << field;
  EXPECT_FALSE(Registry().FieldByName("STORNO")->AsBoolean());
  EXPECT_EQ(Driver->Label("Label2"), "1");
  for (const char* name : {"Edit1", "Edit2", "ComboBox2", "ComboBox5"})
    EXPECT_EQ(Driver->Text(name), "") << name;
  EXPECT_EQ(Driver->Find<TDateTimePicker>("DateTimePicker1").Date(), QDate(2016, 1, 4));

  StoreEntry({{"Edit2", "Válasz"}});
  Registry().Last();
  EXPECT_EQ(Field(Registry(), "ISZ"), "43/2016");
}

// New values join their lists once and are offered at the next showing; the same text adds
// nothing; an empty combo adds nothing. A new forwarding mode shows in its own list at once
// and in the arrival list only at the next filling.
TEST_F(RegistryTest, TypedValuesGrowTheListsOnce) {
  Seed("T_I_erkmod", {"ERKMOD"}, {{"Posta"}});
  TForm45& form = Open<TForm45>();
  EXPECT_EQ(Items("ComboBox4"), QStringList{"Posta"});
  StoreEntry({{"Edit2", "Első"},
              {"ComboBox1", "Számla"},
              {"ComboBox2", "Kovács Kft."},
              {"ComboBox3", "Kimenő"},
              {"ComboBox4", "Posta"},
              {"ComboBox5", "Futár"}});
  EXPECT_EQ(Values("T_I_tip", "TIP"), QStringList{"Számla"});
  EXPECT_EQ(Values("T_I_partner", "PARTNER"), QStringList{"Kovács Kft."});
  EXPECT_EQ(Values("T_I_irany", "IRANY"), QStringList{"Kimenő"});
  EXPECT_EQ(Values("T_I_erkmod", "ERKMOD"), (QStringList{"Futár", "Posta"}));
  EXPECT_EQ(Items("ComboBox5"), (QStringList{"Futár", "Posta"}));
  EXPECT_EQ(Items("ComboBox4"), QStringList{"Posta"});
  EXPECT_EQ(Items("ComboBox2"), QStringList{"Kovács Kft."});

  StoreEntry({{"Edit2", "Második"}, {"ComboBox1", "Számla"}, {"ComboBox2", "Kovács Kft."}});
  StoreEntry({{"Edit2", "Harmadik"}, {"ComboBox3", "  "}});
  EXPECT_EQ(Values("T_I_tip", "TIP"), QStringList{"Számla"});
  EXPECT_EQ(Values("T_I_partner", "PARTNER"), QStringList{"Kovács Kft."});
  EXPECT_EQ(Values("T_I_irany", "IRANY"), QStringList{"Kimenő"});
  EXPECT_EQ(Rows(Registry()), 3);

  form.Close();
  Driver->Show();
  EXPECT_EQ(Items("ComboBox4"), (QStringList{"Futár", "Posta"}));
  EXPECT_EQ(Items("ComboBox1"), QStringList{"Számla"});
  EXPECT_EQ(Driver->Text("ComboBox1"), "");
}

// The antecedent button refuses an empty registry; the picker hands over the current row's
// number and stays open, so the second choice is the one kept.
TEST_F(RegistryTest, ThePickerKeepsTheLastChoice) {
  Forms::Register<TForm46>();
  Open<TForm45>();
  GuiTest::ExpectMessage(Attention, "Nincs tárolt iktatás adat !", mrOk);
  Driver->Press("SpeedButton1");

  SeedRegistry();
  Seed("Config", {"A", "C"}, {{"IKTSZ", 41.0}});
  GuiTest::OnModal<TForm46>([](TForm46& picker) {
    FormDriver driver(picker);
    EXPECT_EQ(driver.Label("Label2"), "3");
    driver.Press("BitBtn2");
    driver.Find<TDBNavigator>("DBNavigator1").Click(nbLast);
    driver.Press("BitBtn2");
    driver.Press("BitBtn1");
  });
  Driver->Press("SpeedButton1");
  EXPECT_EQ(Driver->Text("Edit6"), "3/2015");
  StoreEntry({{"Edit2", "Válasz"}});
  Registry().Last();
  EXPECT_EQ(Field(Registry(), "ELOZMENY"), "3/2015");
}

// TForm56 finds the nearest title with "Cím" and the nearest number with "Iktató szám";
// the registry's index is the one it had before the search.
TEST_F(RegistryTest, TheSearchFindsByTitleAndGivesTheIndexBack) {
  SeedRegistry();
  Registry().SetIndexName("ELOZMENY");
  Forms::Register<TForm56>();
  GuiTest::OnModal<TForm56>([this](TForm56& search) {
    FormDriver driver(search);
    EXPECT_TRUE(search.RadioButton1->isChecked());
    driver.Type("Edit1", "2/");
    EXPECT_EQ(Field(Registry(), "ISZ"), "2/2015");
    driver.Press("RadioButton2");
    driver.Find<QLineEdit>("Edit1").clear();
    driver.Type("Edit1", "K");
    EXPECT_EQ(Field(Registry(), "CIM"), "Levél");
    driver.Press("BitBtn1");
  });
  Forms::ShowModal("TForm56");
  EXPECT_EQ(Registry().IndexName(), "ELOZMENY");
  EXPECT_EQ(Field(Registry(), "CIM"), "Levél");
}

// A cancelled row refuses typing; an emptied title refuses the post and then the closing
// until the change is given up.
TEST_F(RegistryTest, TheModificationFormGuardsCancelledRowsAndTheTitle) {
  SeedRegistry();
  TForm57& form = Open<TForm57>();
  EXPECT_EQ(Driver->Label("Label2"), "3");
  EXPECT_EQ(FlagColour(), Colors::Blue);
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit1").ReadOnly());
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit7").ReadOnly());
  Navigator().Click(nbNext);
  EXPECT_EQ(FlagColour(), Colors::Red);
  GuiTest::ExpectMessage(Attention, "Ez az iktatás sztornózva van, ezért nem módosítható !", mrOk);
  Driver->Type("DBEdit3", "x");
  EXPECT_EQ(Registry().State(), dsBrowse);

  Navigator().Click(nbNext);
  Driver->Find<TDBEdit>("DBEdit2").selectAll();
  Driver->Key("DBEdit2", Qt::Key_Delete);
  GuiTest::ExpectMessage(Attention, "Cím megadása kötelező !!!", mrOk);
  Navigator().Click(nbPost);
  EXPECT_EQ(Registry().State(), dsEdit);
  GuiTest::ExpectMessage(
      Attention, "Az adatrekord szerkesztés alatt áll, előbb fejezze be azt (módosít vagy elvet) !",
      mrOk);
  Driver->Press("BitBtn1");
  EXPECT_TRUE(form.isVisible());
  Navigator().Click(nbCancel);
  Driver->Press("BitBtn1");
  EXPECT_FALSE(form.isVisible());
  Registry().Last();
  EXPECT_EQ(Field(Registry(), "CIM"), "Levél");
}

// A registry number other than the one saved when editing began is posted only on Yes.
TEST_F(RegistryTest, AChangedNumberIsPostedOnlyAfterTheQuestion) {
  SeedRegistry();
  Open<TForm57>();
  Driver->Type("DBEdit3", "Iroda");
  ASSERT_EQ(Registry().State(), dsEdit);
  DataModule->v_isz = "9/2015";
  const QString question = "Megváltozott az iktató szám !  Biztosan tároljuk a módosításokat ?";
  GuiTest::ExpectMessage(Attention, question, mrNo);
  Navigator().Click(nbPost);
  EXPECT_EQ(Registry().State(), dsEdit);
  GuiTest::ExpectMessage(Attention, question, mrYes);
  Navigator().Click(nbPost);
  EXPECT_EQ(Registry().State(), dsBrowse);
  Registry().First();
  EXPECT_EQ(Field(Registry(), "TARGY"), "Iroda");
}

// TForm58 marks an open row once; the second cancel of the same row is refused.
TEST_F(RegistryTest, CancellingARowIsFinal) {
  SeedRegistry();
  Open<TForm58>();
  EXPECT_EQ(FlagColour(), Colors::Blue);
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit2").ReadOnly());
  GuiTest::ExpectMessage("Eljárás:", "Sztornózottként megjelölve !", mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(FlagColour(), Colors::Red);
  GuiTest::ExpectMessage(Attention, "Az iktatás már meg van jelölve sztornózottként !", mrOk);
  Driver->Press("BitBtn2");
  Registry().First();
  EXPECT_TRUE(Registry().FieldByName("STORNO")->AsBoolean());
  EXPECT_EQ(Driver->Label("Label2"), "3");
}

} // namespace
