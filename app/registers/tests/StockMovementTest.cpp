// Goods in (TForm47), goods out (TForm49) and the picker of a movement to cancel (TForm51),
// driven as a user does: the product search and choice, the checks of a store in order,
// the rows a store writes, the receipt, and the movement list's double-click rules.
#include "AppDates.h"
#include "DbGrid.h"
#include "FormTestKit.h"
#include "LockHolder.h"
#include "MessageTitles.h"
#include "QuickRep.h"
#include "StockMovementForm.h"
#include "Unit51.h"

#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// A form the tested forms open through the registry, shown empty and closed by the test.
template <const char* Id> class TStandIn : public TOrmForm {
public:
  static constexpr std::string_view FormId = Id;
  TStandIn() : TOrmForm(QString::fromUtf8(Id)) {}
};
constexpr char Form25[] = "TForm25";
constexpr char Form52[] = "TForm52";
constexpr char Form54[] = "TForm54";
using TForm25StandIn = TStandIn<Form25>;
using TForm52StandIn = TStandIn<Form52>;
using TForm54StandIn = TStandIn<Form54>;

const QString MovementStored = "Az adatok tárolása rendben megtörtént !";

class StockFormTest : public RegisterFormTest {
protected:
  void SetUp() override {
    RegisterFormTest::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 3, 4), QTime(10, 0)); });
    Seed("Termek", {"MEGNEV", "TIP", "GYARTO", "EGYEB", "AKTK", "BAR", "KERT", "RTTSZ"},
         {{"Anyacsavar", "M8", "Zeta", "doboz", 40, 10, 400, 3},
          {"Csavar", "M6", "Acme", "zsák", 5, 200, 1000, 0}});
  }
  void TearDown() override {
    AppClock::SetNow({});
    RegisterFormTest::TearDown();
  }
  TQvlTable& Product() { return *DataModule->tbl_Termek; }
  TQvlTable& Movements() { return *DataModule->tbl_Rakt_mozg; }

  // Finds the product by typing its name and chooses it.
  void ChooseProduct(const QString& name) {
    Driver->Type("Edit1", name);
    Driver->Press("BitBtn4");
  }
  // Reads a product field of name as stored.
  QString ProductField(const QString& name, const char* field) {
    TQvlTable& product = Product();
    product.Refresh();
    EXPECT_TRUE(product.Locate("MEGNEV", Variant(name.toStdString()), 0));
    return Field(product, field);
  }
  // The fields of the movement row with serial ttsz of name, "FIELD=value" joined by ";".
  QString MovementRow(const QString& name, int ttsz, const std::vector<const char*>& fields) {
    TQvlTable& movements = Movements();
    movements.Refresh();
    for (movements.First(); !movements.Eof(); movements.Next()) {
      if (Field(movements, "MEGNEV") != name || movements.FieldByName("TTSZ")->AsInteger() != ttsz)
        continue;
      QStringList values;
      for (const char* field : fields)
        values << QString(field) + "=" + Field(movements, field);
      return values.join(";");
    }
    return "none";
  }
};

// Two receipts of the same product: the stock grows by the quantity, BAR takes the unit
// price, KERT the whole new stock at it; the price is the proposal or what the user typed;
// the serials and the shared document numbers go on.
TEST_F(StockFormTest, GoodsInRaisesTheStockAndAppendsItsMovement) {
  Open<TForm47>();
  struct TCase {
    const char* Price; // empty: the proposal is taken
    const char* Product;
    const char* Row;
  };
  const TCase cases[] = {
      {"", "AKTK=17;BAR=250;KERT=4250;RTTSZ=1",
       "TTSZ=1;DAT=2015.03.04;BIZ=SZ-1;BEVBIZ=T-0000001/2015;KIVBIZ=;BEVET=12;KIVET=0;"
       "KESZLE=5;KESZL=17;AR=3000;EGYSAR=250;SZALL=Kft;KIVOK=;EA=a;EB=b;STORNO=False;"
       "STORNOT=False;BIZNYOMT=False"},
      {"2900", "AKTK=29;BAR=250;KERT=7250;RTTSZ=2",
       "TTSZ=2;DAT=2015.03.04;BIZ=SZ-1;BEVBIZ=T-0000002/2015;KIVBIZ=;BEVET=12;KIVET=0;"
       "KESZLE=17;KESZL=29;AR=2900;EGYSAR=250;SZALL=Kft;KIVOK=;EA=a;EB=b;STORNO=False;"
       "STORNOT=False;BIZNYOMT=False"},
  };
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"SZ-1", "Kft"}});
  int serial = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Price);
    ChooseProduct("Csavar");
    EXPECT_EQ(Driver->Text("Edit6"), "Csavar");
    EXPECT_EQ(Driver->Text("Edit12"), serial == 0 ? "5" : "17");
    Driver->Type("Edit11", "SZ-1");
    Driver->Type("MaskEdit1", "12");
    Driver->Type("MaskEdit2", "250");
    Driver->Focus("MaskEdit3");
    EXPECT_EQ(Driver->Text("MaskEdit3"), "      3000") << "the proposal, right-aligned";
    if (*c.Price) Set({{"MaskEdit3", c.Price}});
    Set({{"Edit14", " Kft "}, {"Edit15", "a"}, {"Edit16", "b"}});
    GuiTest::ExpectMessage("Figyelem:", "Kíván bevételezési bizonylatot nyomtatni ?", mrNo);
    GuiTest::ExpectMessage("Eljárás:", MovementStored, mrOk);
    Driver->Press("BitBtn2");
    ++serial;
    QStringList product;
    for (const char* field : {"AKTK", "BAR", "KERT", "RTTSZ"})
      product << QString(field) + "=" + ProductField("Csavar", field);
    EXPECT_EQ(product.join(";"), c.Product);
    EXPECT_EQ(MovementRow("Csavar", serial,
                          {"TTSZ", "DAT", "BIZ", "BEVBIZ", "KIVBIZ", "BEVET", "KIVET", "KESZLE",
                           "KESZL", "AR", "EGYSAR", "SZALL", "KIVOK", "EA", "EB", "STORNO",
                           "STORNOT", "BIZNYOMT"}),
              c.Row);
    // Ready for the next receipt: the inputs empty, the search on.
    for (const char* input : {"Edit6", "Edit10", "Edit11", "Edit13", "MaskEdit1", "Edit14"})
      EXPECT_EQ(Driver->Text(input).trimmed(), "") << input;
    EXPECT_TRUE(Driver->Find("Edit1").isEnabled());
    EXPECT_EQ(Product().State(), dsBrowse);
  }
}

// Each check in its order, with nothing written and the inputs kept; a stock value beyond
// 32 bits is refused after the checks, before a number is drawn.
TEST_F(StockFormTest, EachRefusedStoreNamesItsFaultAndWritesNothing) {
  struct TCase {
    bool GoodsIn;
    bool Chosen;
    TInputs Inputs;
    const char* Message;
  };
  const TCase cases[] = {
      {true, false, {{"MaskEdit1", "12"}}, "Termék kiválasztása kötelező !!!"},
      {true, true, {{"MaskEdit2", "250"}}, "A bevételezendő mennyiség megadása kötelező !!!"},
      {true, true, {{"MaskEdit1", "12"}, {"MaskEdit3", "1"}}, "Az egység ár megadása kötelező !!!"},
      {true, true, {{"MaskEdit1", "12"}, {"MaskEdit2", "2"}}, "Az ár megadása kötelező !!!"},
      {true,
       true,
       {{"MaskEdit1", "12 3"}, {"MaskEdit2", "2"}, {"MaskEdit3", "2"}},
       "Hibás formátumú a bevételezendő mennyiség adat (helyes formátum: 999999999,99) !!!"},
      {true,
       true,
       {{"MaskEdit1", "12"}, {"MaskEdit2", "2 5"}, {"MaskEdit3", "2"}},
       "Hibás formátumú az egység ár adat (helyes formátum: 999999999,99) !!!"},
      {true,
       true,
       {{"MaskEdit1", "12"}, {"MaskEdit2", "2"}, {"MaskEdit3", "2 0"}},
       "Hibás formátumú az ár adat (helyes formátum: 999999999,99) !!!"},
      {true,
       true,
       {{"MaskEdit1", "00000000"}, {"MaskEdit2", "2"}, {"MaskEdit3", "2"}},
       "A bevételezendő mennyiség nem lehet nulla !!!"},
      {true,
       true,
       {{"MaskEdit1", "99999999"}, {"MaskEdit2", "99999999"}, {"MaskEdit3", "1"}},
       "A készlet érték nem tárolható (túl nagy érték) !!!"},
      {false, false, {{"MaskEdit1", "1"}}, "Termék kiválasztása kötelező !!!"},
      {false, true, {}, "A kivételezendő mennyiség megadása kötelező !!!"},
      {false,
       true,
       {{"MaskEdit1", "1 2"}},
       "Hibás formátumú a kivételezendő mennyiség adat (helyes formátum: 999999999,99) !!!"},
      {false, true, {{"MaskEdit1", "0"}}, "A kivételezendő mennyiség nem lehet nulla !!!"},
      {false,
       true,
       {{"MaskEdit1", "6"}},
       "A kivételezendő mennyiség nem lehet nagyobb, mint az aktuális készlet a raktárban !!!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    if (c.GoodsIn)
      Open<TForm47>();
    else
      Open<TForm49>();
    if (c.Chosen) ChooseProduct("Csavar");
    Set(c.Inputs);
    GuiTest::ExpectMessage(ErrorTitle, c.Message, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Rows(Movements()), 0);
    EXPECT_EQ(ProductField("Csavar", "AKTK"), "5");
    DataModule->tbl_Config->Refresh();
    EXPECT_FALSE(DataModule->tbl_Config->Locate("A", Variant(std::string("TERMTTSZ")), 0))
        << "no number drawn";
    for (const auto& [input, text] : c.Inputs)
      EXPECT_EQ(Driver->Text(input).trimmed(), text) << "kept";
    EXPECT_EQ(Driver->Text("Edit6"), c.Chosen ? "Csavar" : "");
    Driver->Press("BitBtn1");
    Forms::Clear();
  }
}

// Goods out at the stock's edge, with its receipt: the stock falls, BAR stays, KERT is the
// new stock at BAR; the receipt prints the movement and BIZNYOMT is set after the preview.
TEST_F(StockFormTest, GoodsOutLowersTheStockAndPrintsItsReceipt) {
  Product().Refresh();
  ASSERT_TRUE(Product().Locate("MEGNEV", Variant(std::string("Csavar")), 0));
  Product().Edit();
  Product().FieldByName("AKTK")->SetAsInteger(17);
  Product().FieldByName("BAR")->SetAsInteger(250);
  Product().Post();
  Open<TForm49>();
  ChooseProduct("Csavar");
  Driver->Type("MaskEdit1", "5");
  Set({{"ComboBox1", " Selejtezés "}, {"Edit11", "B-7"}, {"Memo1", "első\nmásodik"}});
  std::vector<QString> texts;
  SetQRPreviewHook([&](const TQuickReport& report, const TQRDocument& document) {
    EXPECT_EQ(report.Name(), "TQuickReport50");
    texts = document.PageTexts(0);
  });
  GuiTest::ExpectMessage("Figyelem:", "Kíván kivételezési bizonylatot nyomtatni ?", mrYes);
  GuiTest::ExpectMessage("Eljárás:", MovementStored, mrOk);
  Driver->Press("BitBtn2");
  SetQRPreviewHook({});
  EXPECT_EQ(ProductField("Csavar", "AKTK"), "12");
  EXPECT_EQ(ProductField("Csavar", "BAR"), "250");
  EXPECT_EQ(ProductField("Csavar", "KERT"), "3000");
  EXPECT_EQ(MovementRow("Csavar", 1,
                        {"KESZLE", "KIVET", "KESZL", "BEVET", "AR", "EGYSAR", "SZALL", "BEVBIZ",
                         "KIVBIZ", "KIVOK", "BIZ", "MEGJ", "BIZNYOMT"}),
            "KESZLE=17;KIVET=5;KESZL=12;BEVET=0;AR=0;EGYSAR=0;SZALL=;BEVBIZ=;"
            "KIVBIZ=T-0000001/2015;KIVOK=Selejtezés;BIZ=B-7;MEGJ=első\r\nmásodik;"
            "BIZNYOMT=True");
  const std::vector<QString> expected = {"Termék Kivételezési Bizonylat",
                                         "T-0000001/2015",
                                         "Megnevezés:",
                                         "Csavar",
                                         "Egyéb:",
                                         "zsák",
                                         "Tétel szám:",
                                         "1",
                                         "Készlet a művelet előtt:",
                                         "17",
                                         "Kivételezendő menny.:",
                                         "5",
                                         "Készlet a művelet után:",
                                         "12",
                                         "Kivételezési bizonylat:",
                                         "T-0000001/2015",
                                         "Kivételezés oka:",
                                         "Selejtezés",
                                         "Megjegyzések a mozgáshoz:",
                                         "első",
                                         "második",
                                         "Kivételezte",
                                         "P.H",
                                         "Ellenőrizte",
                                         "1. oldal"};
  auto at = texts.begin();
  for (const QString& text : expected) {
    at = std::find(at, texts.end(), text);
    ASSERT_NE(at, texts.end()) << text.toStdString() << " in order";
  }
}

// Goods in and goods out draw their document numbers from one warehouse counter: an issue
// after a receipt takes the next number, and each movement's serial follows the product's.
TEST_F(StockFormTest, ReceiptsAndIssuesShareOneDocumentSequence) {
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"SZ-1", "Kft"}});
  Open<TForm47>();
  ChooseProduct("Csavar");
  Set({{"Edit11", "SZ-1"}, {"MaskEdit1", "12"}, {"MaskEdit2", "250"}, {"MaskEdit3", "3000"}});
  GuiTest::ExpectMessage("Figyelem:", "Kíván bevételezési bizonylatot nyomtatni ?", mrNo);
  GuiTest::ExpectMessage("Eljárás:", MovementStored, mrOk);
  Driver->Press("BitBtn2");
  Driver->Press("BitBtn1");
  Forms::Clear();

  Open<TForm49>();
  ChooseProduct("Csavar");
  EXPECT_EQ(Driver->Text("Edit12"), "17");
  Set({{"MaskEdit1", "18"}});
  GuiTest::ExpectMessage(
      ErrorTitle,
      "A kivételezendő mennyiség nem lehet nagyobb, mint az aktuális készlet a raktárban !!!",
      mrOk);
  Driver->Press("BitBtn2");
  Set({{"MaskEdit1", "17"}, {"ComboBox1", "Beépítés"}});
  GuiTest::ExpectMessage("Figyelem:", "Kíván kivételezési bizonylatot nyomtatni ?", mrNo);
  GuiTest::ExpectMessage("Eljárás:", MovementStored, mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(MovementRow("Csavar", 1, {"BEVBIZ", "KIVBIZ", "KESZL"}),
            "BEVBIZ=T-0000001/2015;KIVBIZ=;KESZL=17");
  EXPECT_EQ(MovementRow("Csavar", 2, {"BEVBIZ", "KIVBIZ", "KESZL"}),
            "BEVBIZ=;KIVBIZ=T-0000002/2015;KESZL=0");
  EXPECT_EQ(ProductField("Csavar", "AKTK"), "0");
}

// The goods-in receipt as a PDF: its title, number and stamp place; a refused receipt
// leaves BIZNYOMT false.
TEST_F(StockFormTest, TheGoodsInReceiptIsThePrintedDocument) {
  QTemporaryDir dir;
  SetQRPreviewHook(QRPreviewToPdfHook(dir.path()));
  Open<TForm47>();
  for (int answer : {mrYes, mrNo}) {
    ChooseProduct("Csavar");
    Set({{"MaskEdit1", "12"}, {"MaskEdit2", "250"}, {"MaskEdit3", "3000"}});
    GuiTest::ExpectMessage("Figyelem:", "Kíván bevételezési bizonylatot nyomtatni ?", answer);
    GuiTest::ExpectMessage("Eljárás:", MovementStored, mrOk);
    Driver->Press("BitBtn2");
  }
  SetQRPreviewHook({});
  EXPECT_EQ(MovementRow("Csavar", 1, {"BIZNYOMT"}), "BIZNYOMT=True");
  EXPECT_EQ(MovementRow("Csavar", 2, {"BIZNYOMT"}), "BIZNYOMT=False");
  QProcess text;
  text.start("pdftotext", {"-layout", dir.path() + "/TQuickReport48.pdf", "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* wanted : {"Termék Bevételezési Bizonylat", "T-0000001/2015", "P.H",
                             "Bevételezte", "Ellenőrizte", "3000", "1. oldal"})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(wanted))) << wanted;
  EXPECT_FALSE(QFile::exists(dir.path() + "/TQuickReport48-2.pdf")) << "one preview only";
}

// The purchase document is looked up when left: an unknown number offers the invoice
// entry (Yes opens it, No does nothing), a known or empty one asks nothing.
TEST_F(StockFormTest, AnUnknownPurchaseDocumentOffersTheInvoiceEntry) {
  Forms::Register<TForm25StandIn>();
  Seed("In_Szamla", {"SZLASZ", "SZALL"}, {{"SZ-1", "Kft"}});
  Open<TForm47>();
  ChooseProduct("Csavar");
  const QString question = "Még nincs ilyen számú beszerzési számla rögzítve !   Kívánja most "
                           "rögzíteni a számla adatait ?";
  bool opened = false;
  GuiTest::ExpectMessage("Figyelem:", question, mrYes);
  GuiTest::OnModal<TForm25StandIn>([&](TForm25StandIn& form) {
    opened = true;
    form.Close();
  });
  Driver->Type("Edit11", "SZ-9");
  Driver->Focus("MaskEdit1");
  EXPECT_TRUE(opened);
  Driver->Show(); // the form is the active window again
  GuiTest::ExpectMessage("Figyelem:", question, mrNo);
  Driver->Focus("Edit11");
  Driver->Focus("MaskEdit1");
  for (const char* quiet : {"SZ-1", ""}) {
    Set({{"Edit11", quiet}});
    Driver->Focus("Edit11");
    Driver->Focus("MaskEdit1");
  }
  EXPECT_EQ(Driver->Text("Edit6"), "Csavar") << "the receipt goes on";
}

// The search follows the typed name or maker; a chosen product locks the search, "Elvet"
// and closing give it back with the row out of edit mode; a store under "Gyártó" leaves the
// table indexed so while the form shows "Megnevezés" again.
TEST_F(StockFormTest, TheSearchFollowsTheKeyAndAChoiceHoldsTheRow) {
  Open<TForm47>();
  EXPECT_EQ(Driver->Label("Label2"), "2");
  Driver->Type("Edit1", "Cs");
  EXPECT_EQ(Field(Product(), "MEGNEV"), "Csavar");
  TDBGrid& grid = Driver->Find<TDBGrid>("DBGrid1");
  EXPECT_EQ(grid.Column(0).Color, Colors::InfoBk);
  Driver->Press("RadioButton3");
  EXPECT_FALSE(Driver->Find("Edit1").isEnabled());
  EXPECT_TRUE(Driver->Find("Edit2").isEnabled());
  EXPECT_EQ(Product().IndexName(), "GYARTO");
  EXPECT_FALSE(grid.Column(0).Color.isValid());
  EXPECT_EQ(grid.Column(2).Color, Colors::InfoBk) << "the maker's column is the key";
  Driver->Type("Edit2", "Z");
  EXPECT_EQ(Field(Product(), "MEGNEV"), "Anyacsavar");
  Driver->Press("BitBtn4");
  EXPECT_EQ(Product().State(), dsEdit);
  for (const char* off :
       {"RadioButton1", "RadioButton3", "Edit1", "Edit2", "DBGrid1", "SpeedButton1"})
    EXPECT_FALSE(Driver->Find(off).isEnabled()) << off;
  Driver->Press("BitBtn3");
  EXPECT_EQ(Product().State(), dsBrowse);
  EXPECT_TRUE(Driver->Find<QRadioButton>("RadioButton1").isChecked());
  EXPECT_EQ(Driver->Text("Edit6"), "");

  Driver->Press("RadioButton3");
  Driver->Type("Edit2", "Z");
  Driver->Press("BitBtn4");
  Set({{"MaskEdit1", "1"}, {"MaskEdit2", "1"}, {"MaskEdit3", "1"}});
  GuiTest::ExpectMessage("Figyelem:", "Kíván bevételezési bizonylatot nyomtatni ?", mrNo);
  GuiTest::ExpectMessage("Eljárás:", MovementStored, mrOk);
  Driver->Press("BitBtn2");
  EXPECT_EQ(ProductField("Anyacsavar", "AKTK"), "41");
  EXPECT_EQ(ProductField("Anyacsavar", "RTTSZ"), "4");
  EXPECT_EQ(Product().IndexName(), "GYARTO");
  EXPECT_TRUE(Driver->Find<QRadioButton>("RadioButton1").isChecked());

  Driver->Type("Edit1", "Cs");
  Driver->Press("BitBtn4");
  ASSERT_EQ(Product().State(), dsEdit);
  Driver->Press("BitBtn1");
  EXPECT_EQ(Product().State(), dsBrowse) << "closing ends the chosen row's edit mode";
}

// Another user holds the product: No at the retry question leaves the form searching.
TEST_F(StockFormTest, AProductHeldByAnotherUserIsNotChosen) {
  SettleLocks(Product());
  TOtherUser other(DataDir, "Termek", "edit");
  ASSERT_TRUE(other.Held);
  Open<TForm47>();
  Driver->Type("Edit1", "Any");
  GuiTest::ExpectMessage(
      "Figyelem:", "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?",
      mrNo);
  Driver->Press("BitBtn4");
  EXPECT_EQ(Driver->Text("Edit6"), "");
  EXPECT_TRUE(Driver->Find("Edit1").isEnabled());
  EXPECT_EQ(Product().State(), dsBrowse);
  EXPECT_TRUE(other.Free());
}

class StockPickerTest : public StockFormTest {
protected:
  void SetUp() override {
    StockFormTest::SetUp();
    Seed("Rakt_mozg", {"TTSZ", "MEGNEV", "BEVBIZ", "KIVBIZ", "STORNO", "STORNOT"},
         {{1, "Csavar", "T-0000001/2015", "", false, false},
          {2, "Csavar", "", "T-0000002/2015", false, false},
          {3, "Csavar", "T-0000003/2015", "", true, false},
          {4, "Csavar", "", "T-0000004/2015", false, true},
          {5, "Csavar", "", "", false, false},
          {6, "Csavar", "T-0000006/2015", "T-0000006/2015", false, false},
          {1, "Anyacsavar", "T-0000007/2015", "", false, false}});
    Forms::Register<TForm52StandIn>();
    Forms::Register<TForm54StandIn>();
  }
};

// The chosen product's movements alone are listed; a double-click opens the cancellation
// form of the movement's type or names why it cannot; "Elvet" and closing unlink the list.
TEST_F(StockPickerTest, TheMovementListOpensTheCancellationOfItsType) {
  Open<TForm51>();
  EXPECT_FALSE(Driver->Find("DBGrid2").isEnabled());
  ChooseProduct("Csavar");
  EXPECT_EQ(Driver->Text("Edit12"), "5");
  EXPECT_EQ(Driver->Label("Label3"), "6");
  EXPECT_TRUE(Driver->Find("DBGrid2").isEnabled());
  EXPECT_EQ(Product().IndexName(), "MEGNEV");
  struct TCase {
    int Ttsz;
    const char* Opens; // or the message
  };
  const TCase cases[] = {
      {1, "TForm52"},
      {2, "TForm54"},
      {3, "Sztornózott vagy sztornó tétel nem sztornózható !!!"},
      {4, "Sztornózott vagy sztornó tétel nem sztornózható !!!"},
      {5, "A bizonylatok alapján nem állapítható meg a mozgás típusa !!!"},
      {6, "A bizonylatok alapján nem állapítható meg a mozgás típusa !!!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ttsz);
    ASSERT_TRUE(Movements().Locate("TTSZ", Variant(c.Ttsz), 0));
    QString opened;
    if (QString(c.Opens).startsWith("TForm")) {
      auto record = [&opened](TOrmForm& form) {
        opened = form.windowTitle();
        form.Close();
      };
      if (QString(c.Opens) == "TForm52")
        GuiTest::OnModal<TForm52StandIn>(record);
      else
        GuiTest::OnModal<TForm54StandIn>(record);
    } else {
      GuiTest::ExpectMessage(ErrorTitle, c.Opens, mrOk);
    }
    emit Driver->Find<TDBGrid>("DBGrid2").DblClick();
    if (QString(c.Opens).startsWith("TForm")) {
      EXPECT_EQ(opened, c.Opens);
    }
  }
  Driver->Press("BitBtn3");
  EXPECT_EQ(Movements().MasterSource(), nullptr);
  EXPECT_EQ(Rows(Movements()), 7);
  EXPECT_EQ(Product().State(), dsBrowse);
  EXPECT_FALSE(Driver->Find("DBGrid2").isEnabled());

  Driver->Press("RadioButton3");
  Product().SetIndexName("MEGNEV");
  Driver->Type("Edit2", "Z");
  EXPECT_EQ(Field(Product(), "MEGNEV"), "Anyacsavar");
  EXPECT_EQ(Product().IndexName(), "MEGNEV") << "the picker's search gives the index back";
  Driver->Press("BitBtn4");
  EXPECT_EQ(Driver->Label("Label3"), "1");
  Driver->Press("BitBtn1");
  EXPECT_EQ(Movements().MasterSource(), nullptr);
  EXPECT_EQ(Product().State(), dsBrowse);
}

} // namespace
