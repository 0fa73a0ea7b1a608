/*
 * Checks the sort order windows against a hand-written table of what each should show, then checks
 * how a chosen order behaves afterwards. The first test goes through the registered members and
 * opens each window three times: with no index, with a choice that is dropped, and with a choice
 * that is set. The second follows one table from the sort window into a search window and out
 * again. Both drive the windows through ShowSort, and the table's index name carries the result
 * from one showing to the next.
 */
#include "FormDriver.h"
#include "AppFormFixture.h"
#include "SearchMembers.h"
#include "SortOrderMembers.h"

#include <QRadioButton>

namespace {

// Buttons and Indexes are parallel lists: the caption at position i belongs to the index name at
// position i, so an entry added to one needs its partner at the same place in the other.
struct TExpectedSort {
  const char* Caption;
  const char* Buttons; // captions joined by "|"
  const char* Indexes; // in button order
  // Written out instead of computed, as the rows do not add equal amounts: one row of buttons
  // gives 120, two give 143, three 168 and four 191.
  int Height;
};

const std::map<std::string_view, TExpectedSort>& ExpectedSorts() {
  static const std::map<std::string_view, TExpectedSort> expected = {
      {"TForm140",
       {"Bejövő számla adatok rendezettségének beállítása:",
        "Számla szám|Szállító|Rendelés szám|Szállítólevél szám", "SZLASZ SZALL RENDSZAM SZLEVSZ",
        143}},
      {"TForm141",
       {"Kimenő számla adatok rendezettségének beállítása:",
        "Számla szám|Vevő|Rendelés szám|Szállítólevél szám", "SZLASZ VEVO RENDSZAM SZLEVSZ", 143}},
      {"TForm142",
       {"Vevőkkel szembeni követelés adatok rendezettségének beállítása:",
        "Számla szám|Vevő|Számla kelte", "SZLASZ VEVO SZLAKELET", 143}},
      {"TForm143",
       {"Szállítókkal szembeni tartozás adatok rendezettségének beállítása:",
        "Számla szám|Szállító|Számla kelte", "SZLASZ SZALL SZLAKELET", 143}},
      {"TForm144",
       {"Alvállalkozói teljesítmény adatok rendezettségének beállítása:",
        "Számla szám|Partner|Számla kelte|Szerződés szám", "SZLASZ PARTNER SZLAKELET SZERZSZAM",
        143}},
      {"TForm145",
       {"Egyéb követelés - kötelezettség adatok rendezettségének beállítása:",
        "Bizonylat szám|Címz. / kedvezm.|Dátum|Megnevezés", "BIZONYLAT NEV KELT MEGNEV", 143}},
      {"TForm152",
       {"Szigorú számadású nyomtatvány adatok rendezettségének beállítása:",
        "Sorszám|Nyomtatv. neve|Nyomt. számjele|Beszerzés kelte|Haszn. vétel kelte|"
        "Felhaszn. kelte|Kiselejtezés kelte",
        "SORSZ NY_NEV NY_SZAMJEL BESZKELT HVETKELT FELHKELT KISKELT", 191}},
      {"TForm153",
       {"Termék adatok rendezettségének beállítása:", "Megnevezés|Gyártó", "MEGNEV GYARTO", 120}},
      {"TForm154",
       {"Raktári mozgás adatok rendezettségének beállítása:",
        "Tétel szám|Dátum|Termék név|Szállító|Bevételi bizonylat|Kivételi bizonylat|"
        "Bizonylat szám",
        "TTSZ DAT MEGNEV SZALL BEVBIZ KIVBIZ BIZ", 191}},
      {"TForm155",
       {"Iktatás adatok rendezettségének beállítása:",
        "Iktató szám|Cím|Tárgy|Érkezés dátuma|Előzmény|Keresőszó",
        "ISZ CIM TARGY ERKDAT ELOZMENY KSZO", 168}},
  };
  return expected;
}

} // namespace

class SortOrderFormTest : public AppFormFixture {
protected:
  // The handler is set up before ShowModal because that call returns only once the window is
  // closed. BitBtn1 is pressed after the script, so a script that wants its choice set must press
  // BitBtn2 itself. A failed ASSERT inside a script leaves only the script, and the window is
  // still closed.
  void ShowSort(std::string_view formId, const std::function<void(FormDriver&)>& script) {
    GuiTest::OnModal<TSortOrderForm>([&](TSortOrderForm& form) {
      FormDriver driver(form);
      script(driver);
      driver.Press("BitBtn1");
    });
    Forms::ShowModal(formId);
  }
};

TEST_F(SortOrderFormTest, EveryMemberOffersItsIndexesAndSetsTheChosenOne) {
  // Equal sizes reveal an expectation that no member uses; a member without an expectation makes
  // at() below throw.
  ASSERT_EQ(SortOrderMembers().size(), ExpectedSorts().size());
  for (const TSortOrderMember& member : SortOrderMembers()) {
    const TSortOrderSpec& spec = member.Spec;
    SCOPED_TRACE(std::string(spec.FormId));
    const TExpectedSort& expected = ExpectedSorts().at(spec.FormId);
    const QStringList captions = QString::fromUtf8(expected.Buttons).split('|');
    const QStringList indexes = QString::fromUtf8(expected.Indexes).split(' ');
    const qsizetype count = captions.size();
    TQvlTable& table = *DataModule->TableByShortName(spec.ShortName);
    member.Register();
    const QWidget& form = Forms::ById(spec.FormId);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(expected.Caption));
    EXPECT_EQ(form.size(), QSize(296, expected.Height));

    // No index in force: nothing is selected, and "Beállít" sets nothing.
    table.SetIndexName("");
    ShowSort(spec.FormId, [&](FormDriver& driver) {
      // Asserted, not just expected, because the loop below looks the buttons up by number.
      ASSERT_EQ(form.findChildren<QRadioButton*>().size(), count);
      for (qsizetype i = 0; i < count; ++i) {
        auto& button = driver.Find<QRadioButton>("RadioButton" + QString::number(i + 1));
        EXPECT_EQ(button.text(), captions[i]);
        EXPECT_FALSE(button.isChecked());
        // Buttons stand in two columns, and a last one without a partner is centred between them:
        // (16 + 160) / 2 = 88. With seven buttons, i = 6 gives x = 88 and y = 49 + 3 * 23 = 118;
        // with four, i = 3 gives x = 160 and y = 72.
        const bool oddLast = i + 1 == count && count % 2 == 1;
        EXPECT_EQ(button.x(), oddLast ? 88 : i % 2 == 0 ? 16 : 160) << i;
        EXPECT_EQ(button.y(), 49 + int(i / 2) * 23) << i;
      }
      driver.Press("BitBtn2");
      EXPECT_EQ(table.IndexName(), "");
      // The label keeps its own name as its text while no order is in force.
      EXPECT_EQ(driver.Label("Label2"), "Label2");
    });

    // The second index in force selects the second button; a choice closed without
    // "Beállít" changes nothing.
    table.SetIndexName(indexes[1].toStdString());
    // A button other than the second: the last, or the first of a pair.
    const qsizetype other = count > 2 ? count : 1;
    // Button names count from 1 and the lists from 0, hence the other - 1 below. Three buttons
    // give RadioButton3, two give RadioButton1.
    const QString otherName = "RadioButton" + QString::number(other);
    ShowSort(spec.FormId, [&](FormDriver& driver) {
      EXPECT_TRUE(driver.Find<QRadioButton>("RadioButton2").isChecked());
      EXPECT_EQ(driver.Label("Label2"), captions[1]);
      driver.Press(otherName);
    });
    EXPECT_EQ(table.IndexName(), indexes[1].toStdString());

    // The dropped choice must not be remembered: the window selects its button from the table's
    // index again.
    ShowSort(spec.FormId, [&](FormDriver& driver) {
      EXPECT_TRUE(driver.Find<QRadioButton>("RadioButton2").isChecked());
      EXPECT_FALSE(driver.Find<QRadioButton>(otherName).isChecked());
      driver.Press(otherName);
      driver.Press("BitBtn2");
      // Checked while the window is still open, so the order has to take effect on the press and
      // not on closing.
      EXPECT_EQ(table.IndexName(), indexes[other - 1].toStdString());
      EXPECT_EQ(driver.Label("Label2"), captions[other - 1]);
    });
    EXPECT_EQ(table.IndexName(), indexes[other - 1].toStdString());
  }
}

// The chosen order is the table's for every later window: a search window sets its own
// while it shows and gives the chosen one back.
TEST_F(SortOrderFormTest, AnOrderSetHereOutlivesASearchWindow) {
  // Number order and supplier order differ here, so a sort that did nothing would be noticed.
  Seed("In_Szamla", {"SZLASZ", "SZALL"},
       {{"2015/1", "Cézár Kft."}, {"2015/2", "Ábel Bt."}, {"2015/3", "Béla Zrt."}});
  TQvlTable& table = *DataModule->tbl_In_Szamla;
  for (const TSortOrderMember& member : SortOrderMembers())
    if (member.Spec.FormId == "TForm140") member.Register();
  for (const TSearchMember& member : SearchMembers())
    if (member.Spec.FormId == "TForm60") member.Register();
  // In supplier order this record is the middle one, so a cursor thrown to either end by the
  // change of index would fail the check below.
  table.Last(); // 2015/3
  ShowSort("TForm140", [&](FormDriver& driver) {
    driver.Press("RadioButton2"); // "Szállító"
    driver.Press("BitBtn2");
    EXPECT_EQ(table.FieldByName("SZLASZ")->AsString(), "2015/3") << "the record stays current";
  });
  GuiTest::OnModal<TSearchForm>([](TSearchForm& form) {
    FormDriver driver(form);
    driver.Type("Edit1", "2015/2");
    driver.Press("BitBtn1");
  });
  Forms::ShowModal("TForm60");
  EXPECT_EQ(table.IndexName(), "SZALL");
  EXPECT_EQ(table.FieldByName("SZLASZ")->AsString(), "2015/2");
  // The accented names need Hungarian collation: by plain byte order "Ábel" would come after
  // "Cézár".
  EXPECT_EQ(ColumnOf(table, "SZALL"),
            (std::vector<std::string>{"Ábel Bt.", "Béla Zrt.", "Cézár Kft."}));
}
