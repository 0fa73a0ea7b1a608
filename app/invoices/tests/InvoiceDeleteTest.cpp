// The invoice pickers of modification and deletion, and the delete forms: the search, the
// locked row, the index each member leaves, and a deletion that takes the head with its
// partner's items only.
#include "DbGrid.h"
#include "InvoiceDeleteForm.h"
#include "InvoiceFixture.h"
#include "LockHolder.h"
#include "Unit26.h"
#include "Unit28.h"
#include "Unit29.h"
#include "Unit5.h"
#include "Unit7.h"
#include "Unit9.h"

#include <QGroupBox>
#include <QPushButton>

#include <set>

namespace {

const QString Attention = "Figyelem:";
const QString DeleteTitle = "Számla adatok törlése:";

// Stands for a modification form: the pickers show it modally.
class TModifyStandIn : public TOrmForm {
public:
  TModifyStandIn() : TOrmForm("módosítás") {}
};
class TStandIn27 : public TModifyStandIn {
public:
  static constexpr std::string_view FormId = "TForm27";
};
class TStandIn6 : public TModifyStandIn {
public:
  static constexpr std::string_view FormId = "TForm6";
};

struct TMember {
  std::function<TInvoicePickerForm&()> Register;
  bool Incoming;
  QString Caption, Button, ButtonHint, GridHint, EmptyTitle;
  bool Modify; // a modify picker: its target is a modification form, the index put back
};

class InvoicePickDeleteTest : public InvoiceFixture {
protected:
  void SetUp() override {
    InvoiceFixture::SetUp();
    Forms::Register<TStandIn27>();
    Forms::Register<TStandIn6>();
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
    Seed(
        incoming ? "In_Szamla" : "Out_Szamla",
        {"SZLASZ", partnerField, "ADOSZ", "SZLAKELET", "FIZMOD", "KERESKAZ", "SUMNETT", "SUMAFA",
         "SUMBR"},
        {{"2015/2", "Kovács Kft", "12345676-1-23", "2015.05.02", "Készpénz", "K-2", 50.0, 0.0,
          50.0},
         {"2015/1", "Kovács Kft", "12345676-1-23", "2015.05.01", "Átutalás", "K-1", 1000.0, 270.0,
          1270.0},
         {"2015/1", "Vevő Bt", "87654321-2-42", "2015.05.03", "Átutalás", "K-3", 10.0, 0.0, 10.0}});
    Seed(incoming ? "In_Szamla_Tet" : "Out_Szamla_Tet", {"SZLASZ", partnerField, "TETSZ", "MEGNEV"},
         {{"2015/1", "Kovács Kft", 1, "Csavar"},
          {"2015/2", "Kovács Kft", 1, "Szeg"},
          {"2015/1", "Vevő Bt", 1, "Más"},
          {"2015/1", "Kovács Kft", 2, "Anya"}});
  }
  // The partner and item names of every stored item.
  std::multiset<std::string> ItemNames(bool incoming) {
    TQvlTable& items = Items(incoming);
    TDataSource* master = items.MasterSource();
    const std::string fields = items.MasterFields();
    items.SetMasterFields(std::string());
    items.SetMasterSource(nullptr);
    items.Refresh();
    std::multiset<std::string> names;
    const char* partner = incoming ? "SZALL" : "VEVO";
    for (items.First(); !items.Eof(); items.Next())
      names.insert(items.FieldByName(partner)->AsString() + ":" +
                   items.FieldByName("MEGNEV")->AsString());
    items.SetMasterSource(master);
    items.SetMasterFields(fields);
    return names;
  }
};

TEST_F(InvoicePickDeleteTest, EachPickerFindsLocksAndOpensItsForm) {
  const QString modifyHint = "Dupla click: kiválasztott számla módosítása !";
  const QString deleteHint = "Dupla click: kiválasztott számla törlése !";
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

    if (head.IsEmpty()) {
      GuiTest::ExpectMessage(member.EmptyTitle, "Üres a számla adatbázis !!!", mrOk);
      driver.Press("BitBtn2");
      SeedInvoices(member.Incoming);
    }
    driver.Type("Edit1", "2015/");
    EXPECT_EQ(head.FieldByName("SZLASZ")->AsString(), "2015/1");
    driver.Find<QLineEdit>("Edit1").setText("2015/2");

    bool shown = false;
    auto leave = [&](TOrmForm& form) {
      shown = true;
      EXPECT_EQ(head.State(), dsEdit);
      form.Close();
    };
    if (member.Modify)
      GuiTest::OnModal<TModifyStandIn>(leave);
    else
      GuiTest::OnModal<TInvoiceDeleteForm>(leave);
    emit grid.DblClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(head.State(), dsBrowse);
    SettleLocks(head);

    {
      TOtherUser other(DataDir, member.Incoming ? "In_Szamla" : "Out_Szamla", "edit");
      ASSERT_TRUE(other.Held);
      GuiTest::ExpectMessage(
          Attention,
          "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?", mrNo);
      driver.Press("BitBtn2");
      ASSERT_TRUE(other.Free());
    }
    picker.close();
    EXPECT_EQ(head.IndexName(), member.Modify ? "RENDSZAM" : "SZLASZ");
  }
}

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

    // No at the question deletes nothing; Yes deletes and closes.
    GuiTest::OnModal<TInvoiceDeleteForm>([&](TInvoiceDeleteForm& form) {
      FormDriver shown(form);
      EXPECT_EQ(form.windowTitle(), " Számla adatok törlése:");
      EXPECT_EQ(shown.Find<QGroupBox>("GroupBox1").title(), direction.Group);
      EXPECT_EQ(shown.Label("Label3"), direction.Label);
      const std::pair<const char*, QString> edits[] = {
          {"Edit1", "Kovács Kft"}, {"Edit2", "12345676-1-23"}, {"Edit8", "2015/1"},
          {"Edit9", "2015.05.01"}, {"Edit12", "Átutalás"},     {"Edit15", "K-1"}};
      for (const auto& [name, text] : edits)
        EXPECT_EQ(shown.Text(name), text) << name;
      EXPECT_EQ(shown.Find<QLineEdit>("Edit5").isReadOnly(), true);
      EXPECT_EQ(QStringList({shown.Label("Label18"), shown.Label("Label19"), shown.Label("Label20"),
                             shown.Label("Label2")}),
                QStringList({"1000", "270", "1270", "3"}));
      // The linked item grid shows the number's items.
      EXPECT_EQ(shown.Find<TDBGrid>("DBGrid1").Column(2).Title, "Megnevezés");
      GuiTest::ExpectMessage(Attention, "Biztosan töröljük a számla adatait ?", mrNo);
      shown.Press("BitBtn2");
      EXPECT_TRUE(form.isVisible());
      // An invoice no longer found is told, and nothing is deleted.
      shown.Find<QLineEdit>("Edit8").setText("2015/9");
      GuiTest::ExpectMessage(Attention, "Biztosan töröljük a számla adatait ?", mrYes);
      GuiTest::ExpectMessage(Attention, "Nem találhatók a számla adatai !!!", mrOk);
      shown.Press("BitBtn2");
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(ItemNames(incoming).size(), 4u);
      shown.Find<QLineEdit>("Edit8").setText("2015/1");
      GuiTest::ExpectMessage(Attention, "Biztosan töröljük a számla adatait ?", mrYes);
      GuiTest::ExpectMessage(DeleteTitle, "A számla adatainak törlése megtörtént !!!", mrOk);
      shown.Press("BitBtn2");
      EXPECT_FALSE(form.isVisible());
    });
    driver.Press("BitBtn2");
    head.Refresh();
    EXPECT_EQ(ViewCount(head), 2);
    EXPECT_FALSE(
        head.Locate(keys, Variant::FromArray({Variant("Kovács Kft"), Variant("2015/1")}), {}));
    EXPECT_TRUE(head.Locate(keys, Variant::FromArray({Variant("Vevő Bt"), Variant("2015/1")}), {}));
    EXPECT_EQ(ItemNames(incoming), (std::multiset<std::string>{"Kovács Kft:Szeg", "Vevő Bt:Más"}));

    // The last invoices go the same way; then the picker finds the table empty.
    for (int left = 2; left > 0; --left) {
      head.First();
      GuiTest::OnModal<TInvoiceDeleteForm>([&](TInvoiceDeleteForm& form) {
        GuiTest::ExpectMessage(Attention, "Biztosan töröljük a számla adatait ?", mrYes);
        GuiTest::ExpectMessage(DeleteTitle, "A számla adatainak törlése megtörtént !!!", mrOk);
        FormDriver(form).Press("BitBtn2");
      });
      driver.Press("BitBtn2");
      SettleLocks(head);
      SettleLocks(Items(incoming));
    }
    EXPECT_TRUE(ItemNames(incoming).empty());
    GuiTest::ExpectMessage(DeleteTitle, "Üres a számla adatbázis !!!", mrOk);
    driver.Press("BitBtn2");
    picker.close();
  }
}

} // namespace
