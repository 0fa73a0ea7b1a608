// The address book's maintenance: TForm185's entry with unique names and postcode lookups,
// TForm187's lookups and empty-table guard, TForm188's rename and TForm189's delete.
#include "FormTestKit.h"
#include "Unit185.h"
#include "Unit186.h"
#include "Unit187.h"

#include <QPushButton>

namespace {

const QString EntryTitle = "Címtár adatok felvétele:";

class AddressBookTest : public RegisterFormTest {
protected:
  void SetUp() override {
    RegisterFormTest::SetUp();
    DataModule->tbl_Irsz->EmptyTable();
    Seed("Irsz", {"IRSZ", "TELEP", "TELK"},
         {{"1111", "Budapest", "1"}, {"7400", "Kaposvár", "82"}});
  }
  TQvlTable& Book() { return *DataModule->tbl_Cimtar; }
  void SeedBook() {
    Seed("Cimtar", {"NEV", "TIP", "IRSZ", "TELEP"},
         {{" Kovács ", "Ügyfél", "9999", "Régi"}, {"Szabó", "Ügyfél", "", ""}});
  }
};

// Every store: the name check, uniqueness on the name as typed (blanks kept), then the row.
TEST_F(AddressBookTest, TheEntryStoresUniqueNamesAsTyped) {
  SeedBook();
  Seed("T_Ctip", {"CIMTTIP"}, {{"Ügyfél"}});
  struct TCase {
    QString Name;
    QString Message; // empty: stored
  };
  const TCase cases[] = {
      {"   ", "Név megadása kötelező !!!"},
      {" Kovács ", "Már szerepel ilyen nevű címtár adat az adatbázisban !!!"},
      {"Kovács", ""},
  };
  Open<TForm185>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    Set({{"Edit1", c.Name}, {"Edit4", "Fő utca"}, {"Edit8", "info@ceg.hu"}, {"Memo1", "a\nb"}});
    auto& type = Driver->Find<TDBLookupComboBox>("DBLookupComboBox1");
    type.SelectItem(type.Items().indexOf("Ügyfél"));
    if (!c.Message.isEmpty()) GuiTest::ExpectMessage(EntryTitle, c.Message, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Driver->Text("Edit1"), c.Message.isEmpty() ? QString() : c.Name);
  }
  EXPECT_EQ(Rows(Book()), 3);
  EXPECT_EQ(Driver->Label("Label2"), "3");
  EXPECT_EQ(Driver->Text("DBLookupComboBox1"), "");
  ASSERT_TRUE(Book().FindKey({Variant(std::string("Kovács"))}));
  EXPECT_EQ(Field(Book(), "TIP"), "Ügyfél");
  EXPECT_EQ(Field(Book(), "UTCA"), "Fő utca");
  EXPECT_EQ(Field(Book(), "EMAIL"), "info@ceg.hu");
  EXPECT_EQ(Field(Book(), "LEIRAS"), "a\r\nb");
}

// Leaving the postcode fills the settlement and puts the area code over typed phones; an
// unknown postcode changes nothing; a database error is shown and changes nothing.
TEST_F(AddressBookTest, LeavingThePostcodeFillsTheSettlementAndThePhones) {
  struct TCase {
    QString Postcode;
    bool BrokenTable;
    QString Settlement, Phone;
  };
  const TCase cases[] = {
      {"1111", false, "Budapest", "(1) - "},
      {"9998", false, "régi", "06 30 111"},
      {"1111", true, "régi", "06 30 111"},
  };
  Open<TForm185>();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Postcode.toStdString());
    Driver->Press("BitBtn3");
    Set({{"Edit3", "régi"}, {"Edit6", "06 30 111"}, {"Edit7", "06 30 111"}});
    // A postcode table without its indexes answers the search with an engine error.
    TQvlTable* irsz = DataModule->tbl_Irsz;
    if (c.BrokenTable) {
      DataModule->tbl_Irsz = DataModule->tbl_AZ_tmp;
      GuiTest::ExpectMessage("Irányítószám keresés:", "Hiba történt !!!", mrOk);
    }
    Driver->Type("Edit2", c.Postcode);
    Driver->Focus("Edit4");
    DataModule->tbl_Irsz = irsz;
    EXPECT_EQ(Driver->Text("Edit3"), c.Settlement);
    EXPECT_EQ(Driver->Text("Edit6"), c.Phone);
    EXPECT_EQ(Driver->Text("Edit7"), c.Phone);
  }
}

// TForm187: leaving the postcode with a hit puts the contact into edit mode with the hit's
// postcode and settlement.
TEST_F(AddressBookTest, TheModificationFillsTheAddressFromThePostcode) {
  SeedBook();
  Open<TForm187>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit1").ReadOnly());
  Driver->Find<QLineEdit>("DBEdit4").setFocus();
  Driver->Find<QLineEdit>("DBEdit4").selectAll();
  Driver->TypeToFocused("Kaposvár");
  Driver->Focus("DBEdit5");
  EXPECT_EQ(Book().State(), dsEdit);
  Navigator().Click(nbPost);
  Book().Refresh();
  Book().First();
  EXPECT_EQ(Field(Book(), "IRSZ"), "7400");
  EXPECT_EQ(Field(Book(), "TELEP"), "Kaposvár");
}

// TForm188: the own name and a used name are refused and nothing is written; a new name
// posts and becomes the one "Alaphelyzet" shows.
TEST_F(AddressBookTest, TheRenameRefusesUsedNamesAndPostsANewOne) {
  SeedBook();
  Book().Last();
  EXPECT_EQ(Open<TForm188>().windowTitle(), " Név módosítása:");
  EXPECT_EQ(Driver->Label("Label1"), "Név");
  EXPECT_EQ(Driver->Find<QLineEdit>("Edit1").maxLength(), 40);
  const std::pair<const char*, const char*> buttons[] = {
      {"BitBtn2", "Beállít|Név módosítása a megadottra !"},
      {"BitBtn3", "Alaphelyzet|Megadott név elvetése !"},
      {"BitBtn1", "Befejezés|Befejezés !"}};
  for (const auto& [name, look] : buttons) {
    auto& button = Driver->Find<QPushButton>(name);
    EXPECT_EQ(button.text() + "|" + button.toolTip(), look) << name;
  }
  EXPECT_EQ(Driver->Text("Edit1"), "Szabó");
  for (const QString& name : {QString("Szabó"), QString(" Kovács ")}) {
    Set({{"Edit1", name}});
    GuiTest::ExpectMessage("Tárolási hiba:", "Már szerepel ilyen nevű adat az adatbázisban !!!",
                           mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Field(Book(), "NEV"), "Szabó");
  }
  Set({{"Edit1", " "}});
  GuiTest::ExpectMessage("Tárolási hiba:", "Név megadása kötelező !!!", mrOk);
  Driver->Press("BitBtn2");
  Set({{"Edit1", "Szabó Bt."}});
  Driver->Press("BitBtn2");
  Book().Refresh();
  EXPECT_TRUE(Book().FindKey({Variant(std::string("Szabó Bt."))}));
  EXPECT_FALSE(Book().FindKey({Variant(std::string("Szabó"))}));
  Set({{"Edit1", "x"}});
  Driver->Press("BitBtn3");
  EXPECT_EQ(Driver->Text("Edit1"), "Szabó Bt.");
}

// TForm189 deletes after the data module's question; with the last contact gone the count
// reads 0 and nothing is left to delete. "N" and the navigator of TForm187 answer the
// empty message.
TEST_F(AddressBookTest, DeletingTheLastContactLeavesTheEmptyGuard) {
  Seed("Cimtar", {"NEV"}, {{"Egyetlen"}});
  Open<TForm189>();
  EXPECT_EQ(Driver->Label("Label15"), "Egyéb -C");
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit3").ReadOnly());
  GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrYes);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Rows(Book()), 0);
  EXPECT_EQ(Driver->Label("Label2"), "1"); // the count read before the delete
  EXPECT_FALSE(Navigator().IsEnabled(nbDelete));
  Navigator().Click(nbRefresh);
  EXPECT_EQ(Driver->Label("Label2"), "0");

  Driver->Press("BitBtn1");
  Open<TForm187>();
  GuiTest::ExpectMessage("Figyelem:", "Üres a címtár adattábla !", mrOk);
  Driver->Press("SpeedButton1");
  GuiTest::ExpectMessage("Figyelem:", "Üres a címtár adattábla !", mrOk);
  Navigator().Click(nbRefresh);
  EXPECT_EQ(Driver->Label("Label2"), "0");
}

// TForm186 counts the types on showing and after a delete, which only the data module asks
// about: No keeps the type.
TEST_F(AddressBookTest, TheTypeListCountsAndAsksOnceBeforeADelete) {
  Seed("T_Ctip", {"CIMTTIP"}, {{"Beszállító"}, {"Ügyfél"}});
  Open<TForm186>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrNo);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Rows(*DataModule->tbl_T_Ctip), 2);
  GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrYes);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Rows(*DataModule->tbl_T_Ctip), 1);
  EXPECT_EQ(Driver->Label("Label2"), "1");
}

} // namespace
