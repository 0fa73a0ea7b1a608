// The filter builders as a user drives them: the members' windows and lists, the rows and
// the preview, "Beállít" on and off, refused texts, "Alaphelyzet", and the record counts of
// the register's views that show (stand-in views registered under the views' ids).
#include "AppFormFixture.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "Unit156.h"
#include "Unit157.h"
#include "Unit158.h"
#include "Unit159.h"
#include "Unit160.h"
#include "Unit161.h"
#include "Unit162.h"
#include "Unit163.h"
#include "Unit164.h"
#include "Unit181.h"
#include "Unit193.h"
#include "Unit341.h"
#include "Unit362.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <array>

namespace {

// Label2 shows one of these two for the table's own filter state, which can differ from the radio
// button chosen in the window.
const QString On_ = "Bekapcsolva";
const QString Off = "Kikapcsolva";
// A refused text raises a message with this wording under the title below; both must match.
const QString Refused = "Hibás a szűrési feltétel !!!";
const QString RefusedTitle = "Szűrő beállítása:";

// A register's view as the builders see it: a form registered under the view's id whose
// count label takes the counts the data module hands it.
class TStandInView : public TOrmForm {
public:
  TStandInView() : TOrmForm("stand-in") {
    // The dash can't be mistaken for a count, so a label that still shows it was never written to.
    // The view is the label's Qt parent and deletes it.
    Count = new QLabel("-", this);
    Count->setObjectName("Label2");
  }
  QLabel* Count;
};

TStandInView& AddView(TDataModule2& dataModule, std::string_view id) {
  auto view = std::make_unique<TStandInView>();
  // The reference is taken before the move, because the unique_ptr can't be used to reach the view
  // afterwards. Ownership goes to the form registry.
  TStandInView& result = *view;
  Forms::Detail::Add(id, typeid(TStandInView), std::move(view));
  QLabel* label = result.Count;
  // The callback keeps a bare pointer to the label, so it may run only while the registered view
  // lives.
  dataModule.RegisterView(TViewEvent::FilterCount, std::string(id),
                          [label](const TViewUpdate& update) {
                            // An update may come without a count; the label then keeps its text.
                            if (update.Count) label->setText(*update.Count);
                          });
  return result;
}

class FilterBuilderTest : public AppFormFixture {
protected:
  // Fills a row through its controls as a user does: picks or types each text and leaves
  // the control, so the preview follows.
  static void FillRow(FormDriver& driver, int row, const std::array<QString, 4>& texts) {
    // A row has four controls, and the combo boxes are numbered through all rows. Row 2 gives
    // ComboBox4 for the field, ComboBox5 for the operator, Edit2 for the value and ComboBox6 for
    // the connective.
    const QString names[4] = {QString("ComboBox%1").arg(3 * row - 2),
                              QString("ComboBox%1").arg(3 * row - 1), QString("Edit%1").arg(row),
                              QString("ComboBox%1").arg(3 * row)};
    for (int i = 0; i < 4; ++i) {
      driver.Focus(names[i]);
      // A text found in the list is picked; anything else is typed, which covers the edit field,
      // free text in a combo and the empty text, as the lists have no empty entry.
      if (auto* combo = qobject_cast<QComboBox*>(&driver.Find(names[i]));
          combo && combo->findText(texts[i]) >= 0)
        driver.Choose(names[i], texts[i]);
      else
        driver.Type(names[i], texts[i]);
    }
    // Moving to the memo makes the last control lose the focus too, so the preview also takes in
    // the connective.
    driver.Focus("Memo1");
  }
  static QString Memo(FormDriver& driver) {
    return driver.Find<QPlainTextEdit>("Memo1").toPlainText();
  }
  // Sets the memo directly and leaves the rows as they are, so memo and rows may disagree
  // afterwards. A row control entered later would overwrite this text.
  static void SetMemo(FormDriver& driver, const QString& text) {
    driver.Find<QPlainTextEdit>("Memo1").setPlainText(text);
  }
  // Choosing a state changes nothing in the table yet; BitBtn2 applies it together with the memo's
  // text.
  static void Choose(FormDriver& driver, bool on) {
    driver.Find<QRadioButton>(on ? "RadioButton1" : "RadioButton2").click();
  }

  // Three incoming invoices, of which one is above 100000 net and dated 2014 or later.
  void SeedInvoices() {
    // Each of the two usual conditions drops a different invoice: A1 is large but of 2013, A3 is
    // of 2014 but small. The supplier of A2 has a quote in its name for the quoting checks.
    Seed("In_Szamla", {"SZALL", "SZLASZ", "SZLAKELET", "SUMNETT"},
         {{"Alfa Kft.", "A1", "2013.05.01", 200000.0},
          {"O'Brien Ltd.", "A2", "2014.02.01", 150000.0},
          {"Béta Bt.", "A3", "2014.03.01", 5000.0}});
  }
};

// ---- the members --------------------------------------------------------------------------

struct TMemberCase {
  const char* Name;
  // Creates the form when called, not when the list of cases is built.
  std::function<TFilterBuilderForm&()> Register;
  const char* Caption;
  // The exact content and order expected in the three field lists.
  std::vector<QString> Labels;
  // The subset of Labels whose values are written without quotes; a label absent here is expected
  // to be quoted.
  std::vector<QString> BareLabels;
  // The tables in refresh order. The first is the one whose record count the views get.
  std::vector<std::string> Refreshed;
  // The test shows the first view and leaves the others hidden, so with two views the second
  // proves that hidden ones are passed over.
  std::vector<std::string_view> Views;
};

// Wraps the registration of one form type in a common signature, so that differing types fit in
// one list of cases.
template <typename TForm> std::function<TFilterBuilderForm&()> Registrar() {
  return []() -> TFilterBuilderForm& { return Forms::Register<TForm>(); };
}

const QString Claim[] = {"Számla száma",  "Számla kelte",     "Fizetési határidő",
                         "Fizetés módja", "Bruttó végösszeg", "ÁFA végösszeg"};
// Shared by three members. In the lists of TForm158 and TForm159 the amounts stand apart, two
// before the party and two after it, which is why they are kept as a set of names and not as a
// range.
const std::vector<QString> ClaimBare = {"Bruttó végösszeg", "ÁFA végösszeg", "Kiegyenlítve össz.",
                                        "Még fizetendő"};

// The party's label comes seventh, between the six common labels and the two balances; the order
// matters because the lists are compared item by item.
std::vector<QString> ClaimLabels(const QString& party) {
  std::vector<QString> labels(std::begin(Claim), std::end(Claim));
  labels.insert(labels.end(), {party, "Kiegyenlítve össz.", "Még fizetendő"});
  return labels;
}

// Here the party's label comes first, unlike in the claims' list. Both invoice builders share the
// other seventeen labels.
std::vector<QString> InvoiceLabels(const QString& party) {
  return {party,
          "Adószám",
          "Bankszámla szám",
          "Ir. szám",
          "Település",
          "Utca",
          "Ház szám",
          "Számla szám",
          "Számla kelte",
          "Teljesítés kelte",
          "Fizetési határidő",
          "Fizetés módja",
          "Rendelés szám",
          "Szállítólevél szám",
          "Kereskedő azonosító",
          "Nettó összesen",
          "Áfa összesen",
          "Bruttó összesen"};
}

std::vector<QString> RateLabels() {
  std::vector<QString> labels = {"Dátum"};
  for (const QString& code :
       QString("AUD BGN BRL CAD CHF CNY CZK DKK EUR GBP HKD HRK IDR ILS INR ISK JPY KRW LTL "
               "MXN MYR NOK NZD PHP PLN RON RSD RUB SEK SGD THB TRY UAH USD ZAR")
           .split(' '))
    labels.push_back(code);
  return labels;
}

// The expectations are written out here instead of being read from the forms' parameters, so a
// changed label, flag, table or view in a member makes the test fail. A new member needs an entry
// here to be covered.
std::vector<TMemberCase> Members() {
  const std::vector<QString> invoiceBare = {"Nettó összesen", "Áfa összesen", "Bruttó összesen"};
  std::vector<QString> rateBare = RateLabels();
  // The first label is the date, the only one of this builder that is quoted. Without it the list
  // holds just the currency codes, whose values are bare.
  rateBare.erase(rateBare.begin());
  return {
      {"TForm164",
       Registrar<TForm164>(),
       "Bejövő számla adatok szűrése:",
       InvoiceLabels("Szállító"),
       invoiceBare,
       {"In_Szamla", "In_Szamla_Tet"},
       {"TForm146", "TForm148"}},
      {"TForm156",
       Registrar<TForm156>(),
       "Partner adatok szűrése:",
       {"Név", "Típus", "Ország", "Adószám", "EU - Adószám", "Bankszámla szám", "Külföldi cím",
        "Ir. szám", "Település", "Utca", "Ház szám", "Telefon", "Fax", "E-mail", "Internet",
        "Ügyintéző", "Egyéb-A", "Egyéb-B", "Egyéb-C"},
       {},
       {"Partner"},
       {"TForm95", "TForm97"}},
      {"TForm158",
       Registrar<TForm158>(),
       "Vevőkkel szembeni követelés adatok szűrése:",
       ClaimLabels("Vevő"),
       ClaimBare,
       {"Vev_sz_k", "Vev_sz_k_tet"},
       {"TForm105", "TForm108"}},
      {"TForm159",
       Registrar<TForm159>(),
       "Szállítókkal szembeni tartozás adatok szűrése:",
       ClaimLabels("Szállító"),
       ClaimBare,
       {"Szall_sz_t", "Szall_sz_t_tet"},
       {"TForm110", "TForm114"}},
      {"TForm160",
       Registrar<TForm160>(),
       "Alvállalkozói teljesítmény adatok szűrése:",
       {"Számla száma", "Számla kelte", "Szerződés szám", "Bruttó végösszeg", "ÁFA végösszeg",
        "Partner", "Partner címe", "Partner adószáma", "Kiegyenlítve össz.", "Még fizetendő"},
       ClaimBare,
       {"Alv_telj", "Alv_telj_tet"},
       {"TForm115", "TForm119"}},
      {"TForm161",
       Registrar<TForm161>(),
       "Egyéb követelés - kötelezettség adatok szűrése:",
       {"Bizonylat szám", "Kelt", "Megnevezés", "Érték", "Címzett / kedvezményezett", "Cím",
        "Adószám", "Kiegyenlítve össz.", "Még fizetendő"},
       {"Kiegyenlítve össz.", "Még fizetendő"},
       {"Egy_Kov_Kot", "Egy_Kov_Kot_tet"},
       {"TForm120", "TForm123"}},
      {"TForm157",
       Registrar<TForm157>(),
       "Kimenő számla adatok szűrése:",
       InvoiceLabels("Vevő"),
       invoiceBare,
       {"Out_Szamla", "Out_Szamla_Tet"},
       {"TForm100", "TForm102"}},
      {"TForm162",
       Registrar<TForm162>(),
       "Szigorú számadású nyomtatvány adatok szűrése:",
       {"Sorszám", "Nyomtatvány neve", "Számjel", "Sorszám - tól", "Sorszám - ig",
        "Beszerzés kelte", "Beszerzési bizonylat", "Használatba vétel kelte", "Felhasználás kelte",
        "Kiselejtezés kelte"},
       {"Sorszám"},
       {"Szig_sz_ny"},
       {"TForm125", "TForm128"}},
      {"TForm163",
       Registrar<TForm163>(),
       "Termék adatok szűrése:",
       {"Megnevezés", "Típus", "Gyártó", "Egyéb", "Utolsó beszerzési ár", "Aktuális készlet",
        "Utolsó rakt.-i tét. szám", "Készlet érték", "Készl. ért. számítás dátuma"},
       {"Utolsó beszerzési ár", "Aktuális készlet", "Utolsó rakt.-i tét. szám", "Készlet érték"},
       {"Termek"},
       {"TForm129", "TForm133"}},
      {"TForm181",
       Registrar<TForm181>(),
       "Iktatás adatok szűrése:",
       {"Iktatószám", "Cím", "Tárgy", "Típus", "Hivatkozási szám", "Partner", "Kapja még", "Irány",
        "Érkezés módja", "Érkezés dátuma", "Előzmény", "Továbbítás módja", "Továbbítás dátuma",
        "Keresőszó", "Megőrzési idő", "Dosszié"},
       {},
       {"Iktatas"},
       {"TForm136", "TForm151"}},
      {"TForm193",
       Registrar<TForm193>(),
       " Címtár adatok szűrése:",
       {"Név", "Típus", "Ir. szám", "Település", "Utca", "Ház szám", "Telefon", "Fax", "E-mail",
        "Internet", "Egyéb - A", "Egyéb - B", "Egyéb - C"},
       {},
       {"Cimtar"},
       {"TForm192", "TForm194"}},
      {"TForm341",
       Registrar<TForm341>(),
       "Kisértékű tárgyi eszköz adatok szűrése:",
       {"Sorszám", "Leltári szám", "Megnevezés", "Típus", "Beszerzési bizonylat", "Beszerzés kelte",
        "Beszerzési érték", "Felhasználás helye", "Használatba vétel kelte", "Kivezetés dátuma",
        "Kivezetéskori érték", "Kivezetés oka", "Sztornózva"},
       {"Sorszám", "Beszerzési érték", "Kivezetéskori érték"},
       {"TE_Kisert"},
       {"TForm339", "TForm344"}},
      {"TForm362",
       Registrar<TForm362>(),
       "MNB árfolyam adatok szűrése:",
       RateLabels(),
       rateBare,
       {"MNB_Arf"},
       {"TForm361"}},
  };
}

QStringList Items(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i)
    items.push_back(combo.itemText(i));
  return items;
}

// Each member's window, lists and value rule; "Beállít" refreshes the member's tables in
// order and writes the count only on the views that show.
TEST_F(FilterBuilderTest, EveryMemberWithItsListsTablesAndViews) {
  std::vector<std::string> refreshed;
// The table list is a macro that applies its argument to each table; this one turns each name into
// a string, so the hook below reaches every table and would also record a refresh that isn't
// expected.
#define ORMIDAL_SHORT_NAME(name) #name,
  for (const char* name : {ORMIDAL_DATAMODULE_TABLES(ORMIDAL_SHORT_NAME)})
    DataModule->TableByShortName(name)->AfterRefresh = [&refreshed, name](TDataSet&) {
      refreshed.push_back(name);
    };
#undef ORMIDAL_SHORT_NAME
  for (const TMemberCase& m : Members()) {
    SCOPED_TRACE(m.Name);
    TFilterBuilderForm& form = m.Register();
    FormDriver driver(form);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(m.Caption));
    const QStringList labels(m.Labels.begin(), m.Labels.end());
    for (const char* name : {"ComboBox1", "ComboBox4", "ComboBox7"})
      EXPECT_EQ(Items(driver.Find<QComboBox>(name)), labels) << name;
    for (const char* name : {"ComboBox2", "ComboBox5", "ComboBox8"})
      EXPECT_EQ(Items(driver.Find<QComboBox>(name)),
                QStringList({"<", ">", "=", "<=", ">=", "<>"}));
    for (const char* name : {"ComboBox3", "ComboBox6", "ComboBox9"})
      EXPECT_EQ(Items(driver.Find<QComboBox>(name)), QStringList({"And", "Or"}));

    // Bare labels write the value as typed, the others between quotes.
    for (const QString& label : m.Labels) {
      // With an empty connective the line reads, for example, SUMBR = 7 and a closing blank. Split
      // at blanks its last section is empty, so the value is the last but one.
      const TFilterRow row{label, "=", "7", ""};
      const QString value =
          BuildFilterLines(form.Params().Member, {&row, 1}).value(0).section(' ', -2, -2);
      const bool bare =
          std::find(m.BareLabels.begin(), m.BareLabels.end(), label) != m.BareLabels.end();
      EXPECT_EQ(value, bare ? "7" : "'7'") << label.toStdString();
    }

    // Drops what earlier members have recorded, so the comparison after the press sees this
    // member's tables alone.
    refreshed.clear();
    std::vector<TStandInView*> views;
    for (std::string_view id : m.Views)
      views.push_back(&AddView(*DataModule, id));
    // Only this view is visible when the filter is applied.
    views.front()->show();

    driver.Show();
    // Before anything is applied the table is unfiltered, and the window opens with the off button
    // chosen.
    EXPECT_EQ(driver.Label("Label2"), Off);
    EXPECT_TRUE(driver.Find<QRadioButton>("RadioButton2").isChecked());
    Choose(driver, true);
    driver.Press("BitBtn2");
    EXPECT_EQ(driver.Label("Label2"), On_);
    EXPECT_EQ(refreshed, m.Refreshed);
    // The memo is empty here, so the filter is switched on without a condition and the count is
    // that of the whole table.
    EXPECT_EQ(views.front()->Count->text(),
              QString::number(DataModule->TableByShortName(m.Refreshed.front())->RecordCount()));
    // TForm362 has a single view, for which front and back are the same, shown one; there is no
    // hidden view to check.
    if (views.size() > 1) {
      EXPECT_EQ(views.back()->Count->text(), "-");
    }
    // The members run one after another in the same test, so the builder and its views are hidden
    // before the next one opens.
    form.hide();
    for (TStandInView* view : views)
      view->hide();
  }
}

// ---- the incoming invoices' builder, as a user drives it ----------------------------------

TEST_F(FilterBuilderTest, RowsPreviewAndSetOnFiltersTheTable) {
  SeedInvoices();
  TStandInView& record = AddView(*DataModule, "TForm146");
  record.show();
  TForm164& form = Forms::Register<TForm164>();
  FormDriver driver(form);
  driver.Show();
  FillRow(driver, 1, {"Nettó összesen", ">", "100000", "And"});
  FillRow(driver, 2, {"Számla kelte", ">=", "2014.01.01", ""});
  // The second line ends in a blank because the separator before the connective is written even
  // when the connective is empty. Joining the lines trims it, as the filter text below shows.
  EXPECT_EQ(Memo(driver), "SUMNETT > 100000 And\nSZLAKELET >= '2014.01.01' ");
  Choose(driver, true);
  driver.Press("BitBtn2");

  // The press has to come before these checks: choosing the button and filling the rows leave the
  // table as it was.
  TQvlTable& table = *DataModule->tbl_In_Szamla;
  EXPECT_EQ(table.Filter(), "SUMNETT > 100000 And SZLAKELET >= '2014.01.01'");
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(driver.Label("Label2"), On_);
  // A1 passes the amount but not the date, A3 the date but not the amount; A2 alone meets both.
  EXPECT_EQ(ColumnOf(table, "SZLASZ"), std::vector<std::string>{"A2"});
  EXPECT_EQ(record.Count->text(), "1");

  // "Kikapcsolva" keeps the text and shows every record again.
  Choose(driver, false);
  driver.Press("BitBtn2");
  EXPECT_EQ(table.Filter(), "SUMNETT > 100000 And SZLAKELET >= '2014.01.01'");
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(driver.Label("Label2"), Off);
  // The view gets a new count on switching off as well, now of all three invoices.
  EXPECT_EQ(record.Count->text(), "3");
}

TEST_F(FilterBuilderTest, TheOtherClaimsValueIsWrittenInQuotesAndStillComparedAsANumber) {
  // The values are chosen so that text and number order differ: as text 1200 sorts before 900, as
  // a number it is greater.
  Seed("Egy_Kov_Kot", {"BIZONYLAT", "ERTEK"}, {{"B1", 500.0}, {"B2", 800.0}, {"B3", 1200.0}});
  TForm161& form = Forms::Register<TForm161>();
  FormDriver driver(form);
  driver.Show();
  FillRow(driver, 1, {"Érték", ">", "900", "Or"});
  FillRow(driver, 2, {"Érték", "=", "500", ""});
  EXPECT_EQ(Memo(driver), "ERTEK > '900' Or\nERTEK = '500' ");
  Choose(driver, true);
  driver.Press("BitBtn2");
  TQvlTable& table = *DataModule->tbl_Egy_Kov_Kot;
  EXPECT_EQ(table.Filter(), "ERTEK > '900' Or ERTEK = '500'");
  // B3 meets the first condition because 1200 > 900, B1 the second, and B2 with 800 neither. A
  // comparison as text would lose B3.
  EXPECT_EQ(ColumnOf(table, "BIZONYLAT"), (std::vector<std::string>{"B1", "B3"}));
  form.hide();
}

TEST_F(FilterBuilderTest, EnterMovesOnAndEveryRowControlRebuildsThePreview) {
  TForm164& form = Forms::Register<TForm164>();
  FormDriver driver(form);
  driver.Show();
  driver.Focus("ComboBox1");
  driver.Choose("ComboBox1", "Szállító");
  // Enter goes through a row from field to operator, value and connective, then on to the next
  // row. ComboBox1 is missing because the walk starts there.
  const char* order[] = {"ComboBox2", "Edit1",     "ComboBox3", "ComboBox4", "ComboBox5", "Edit2",
                         "ComboBox6", "ComboBox7", "ComboBox8", "Edit3",     "ComboBox9"};
  for (const char* next : order) {
    driver.KeyToFocused(Qt::Key_Return);
    EXPECT_EQ(driver.FocusedName(), next);
  }
  // Leaving the field combo rebuilt the preview with the field alone.
  EXPECT_EQ(Memo(driver), "SZALL   ");
  // Typing in the memo runs nothing; a row control entered afterwards rebuilds it.
  driver.Focus("Memo1");
  SetMemo(driver, "by hand");
  EXPECT_EQ(Memo(driver), "by hand");
  // Merely entering a row control is enough to lose the hand-written text, even in row 2, which is
  // empty. A memo edited by hand must therefore be applied before the rows are touched again.
  driver.Focus("Edit2");
  EXPECT_EQ(Memo(driver), "SZALL   ");
}

TEST_F(FilterBuilderTest, OnlyConnectiveAndHandEditedMemoAreApplied) {
  SeedInvoices();
  TForm164& form = Forms::Register<TForm164>();
  FormDriver driver(form);
  driver.Show();
  TQvlTable& table = *DataModule->tbl_In_Szamla;

  // A row with only a connective: three blanks and the connective. "Beállít" trims it to
  // "Or", which the table refuses, switched off as it is: the table keeps its filter.
  FillRow(driver, 1, {"", "", "", "Or"});
  EXPECT_EQ(Memo(driver), "   Or");
  // The expected message is announced before the press, since the press itself raises it.
  GuiTest::ExpectMessage(RefusedTitle, Refused, mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(table.Filter(), "");
  EXPECT_FALSE(table.Filtered());

  // A memo edited by hand after the last row change is applied as edited.
  SetMemo(driver, "  SZALL = 'Béta Bt.'  \n\n  Or SZLASZ = 'A1'");
  Choose(driver, true);
  driver.Press("BitBtn2");
  // Two blanks remain before Or: the empty line between the conditions adds one of its own, and
  // the blanks around each line are trimmed.
  EXPECT_EQ(table.Filter(), "SZALL = 'Béta Bt.'  Or SZLASZ = 'A1'");
  // A3 matches by its supplier and A1 by its number, so each side of the Or contributes one
  // invoice.
  EXPECT_EQ(ColumnOf(table, "SZLASZ"), (std::vector<std::string>{"A1", "A3"}));

  // A quote inside a value is doubled, so the text stays a valid condition.
  driver.Press("BitBtn3");
  FillRow(driver, 1, {"Szállító", "=", "O'Brien Ltd.", ""});
  Choose(driver, true);
  driver.Press("BitBtn2");
  EXPECT_EQ(table.Filter(), "SZALL = 'O''Brien Ltd.'");
  EXPECT_EQ(ColumnOf(table, "SZLASZ"), std::vector<std::string>{"A2"});

  // An empty memo with "Bekapcsolva": no condition, every record passes.
  SetMemo(driver, "");
  driver.Press("BitBtn2");
  EXPECT_EQ(table.Filter(), "");
  // An empty filter text and a filter that is switched off are different states: here the flag is
  // on and every record passes.
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(driver.Label("Label2"), On_);
  EXPECT_EQ(ColumnOf(table, "SZLASZ").size(), 3u);
}

// A text the table refuses: the message, and the table keeps the filter text and flag it
// had before; Label2 keeps its text; the refresh and the counts still run.
TEST_F(FilterBuilderTest, RefusedTextLeavesThePreviousFilter) {
  SeedInvoices();
  TStandInView& grid = AddView(*DataModule, "TForm148");
  grid.show();
  TForm164& form = Forms::Register<TForm164>();
  FormDriver driver(form);
  driver.Show();
  TQvlTable& table = *DataModule->tbl_In_Szamla;
  int refreshes = 0;
  // Counts the refreshes of the filtered table, to show below that a refusal doesn't skip them.
  table.AfterRefresh = [&refreshes](TDataSet&) { ++refreshes; };

  // This sound filter is the state each refused text must leave behind. It drops A3, so two
  // invoices stay visible and the count is 2.
  SetMemo(driver, "SZLASZ <> 'A3'");
  Choose(driver, true);
  driver.Press("BitBtn2");
  ASSERT_TRUE(table.Filtered());
  // Clears the count written by the sound filter; the 2 found after the first refusal must then
  // have been written anew.
  grid.Count->setText("-");

  // Three ways to be refused: a connective with nothing after it, a connective the filter doesn't
  // know, and a quote inside a value that isn't doubled. The rows would double that quote, so it
  // can only come from the memo.
  for (const QString& refused : {QString("SUMNETT > 5 And"), QString("SZALL = 'A' Xor SZALL = 'B'"),
                                 QString("SZALL = 'O'Brien'")}) {
    SCOPED_TRACE(refused.toStdString());
    refreshes = 0;
    SetMemo(driver, refused);
    GuiTest::ExpectMessage(RefusedTitle, Refused, mrOk);
    driver.Press("BitBtn2");
    EXPECT_EQ(table.Filter(), "SZLASZ <> 'A3'");
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(driver.Label("Label2"), On_);
    // One press gives one refresh, whether the text was accepted or not.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(grid.Count->text(), "2");
    EXPECT_EQ(ColumnOf(table, "SZLASZ"), (std::vector<std::string>{"A1", "A2"}));
  }
  // Stored switched off ("Kikapcsolva") a refused text is refused all the same: whoever
  // switches filtering on later would meet it.
  Choose(driver, false);
  SetMemo(driver, "SUMNETT > 5 And");
  GuiTest::ExpectMessage(RefusedTitle, Refused, mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(table.Filter(), "SZLASZ <> 'A3'");
  // The refusal covers text and flag together: the table stays filtered although off was chosen,
  // and Label2 says so.
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(driver.Label("Label2"), On_);
  // A sound text stored switched off is kept and lets every record through.
  SetMemo(driver, "SUMNETT > 100000");
  driver.Press("BitBtn2");
  EXPECT_EQ(table.Filter(), "SUMNETT > 100000");
  // Text and flag are both taken over this time; the text alone would keep only A1 and A2, but
  // with the flag off all three remain.
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(driver.Label("Label2"), Off);
  EXPECT_EQ(ColumnOf(table, "SZLASZ"), (std::vector<std::string>{"A1", "A2", "A3"}));
  // The hook refers to a local variable of this test, so it is removed before that goes out of
  // scope.
  table.AfterRefresh = nullptr;
}

TEST_F(FilterBuilderTest, ResetLeavesTheTableAndReopeningKeepsTheRows) {
  SeedInvoices();
  TForm164& form = Forms::Register<TForm164>();
  FormDriver driver(form);
  driver.Show();
  TQvlTable& table = *DataModule->tbl_In_Szamla;
  FillRow(driver, 1, {"Szállító", "=", "Alfa Kft.", ""});
  Choose(driver, true);
  driver.Press("BitBtn2");
  ASSERT_TRUE(table.Filtered());

  // "Befejezés", then the table switched off elsewhere: the rows stay, Label2 follows.
  driver.Press("BitBtn1");
  EXPECT_FALSE(form.isVisible());
  // Changes the table behind the builder's back while the window is hidden.
  table.SetFiltered(false);
  driver.Show();
  EXPECT_EQ(driver.Text("ComboBox1"), "Szállító");
  EXPECT_EQ(driver.Text("Edit1"), "Alfa Kft.");
  EXPECT_EQ(Memo(driver), "SZALL = 'Alfa Kft.' ");
  // The button keeps the user's last choice while Label2 reports the table, so on is chosen here
  // although the filter is off.
  EXPECT_TRUE(driver.Find<QRadioButton>("RadioButton1").isChecked());
  EXPECT_EQ(driver.Label("Label2"), Off);
  table.SetFiltered(true);
  // Hiding first makes the next Show a real reopening, at which Label2 is read again from the
  // table.
  form.hide();
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), On_);

  // "Alaphelyzet" empties the rows and the preview and chooses off; the table stays.
  driver.Press("BitBtn3");
  for (const char* name :
       {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6", "ComboBox7",
        "ComboBox8", "ComboBox9", "Edit1", "Edit2", "Edit3"})
    EXPECT_EQ(driver.Text(name), "") << name;
  EXPECT_EQ(Memo(driver), "");
  EXPECT_TRUE(driver.Find<QRadioButton>("RadioButton2").isChecked());
  // The reset works on the window alone. To switch the table's filter off, the user still has to
  // press BitBtn2.
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(table.Filter(), "SZALL = 'Alfa Kft.'");
  EXPECT_EQ(driver.Label("Label2"), On_);
}

// The partner builder writes its two counts right after switching, before the refresh,
// and none when the text is refused.
TEST_F(FilterBuilderTest, PartnerCountsBeforeTheRefreshAndNoneOnRefusal) {
  Seed("Partner", {"NEV"}, {{"Kovács Kft."}, {"Kiss Bt."}});
  TStandInView& record = AddView(*DataModule, "TForm95");
  TStandInView& grid = AddView(*DataModule, "TForm97");
  record.show();
  grid.show();
  TForm156& form = Forms::Register<TForm156>();
  FormDriver driver(form);
  driver.Show();
  // Takes a copy of the grid's count at the moment of the refresh, which makes the order of the
  // two steps visible afterwards.
  QString countAtRefresh;
  DataModule->tbl_Partner->AfterRefresh = [&](TDataSet&) { countAtRefresh = grid.Count->text(); };

  FillRow(driver, 1, {"Név", "=", "Kiss Bt.", ""});
  Choose(driver, true);
  driver.Press("BitBtn2");
  // The new count was already in place when the table was refreshed; had it been written later,
  // the dash would have been copied.
  EXPECT_EQ(countAtRefresh, "1");
  EXPECT_EQ(record.Count->text(), "1");

  // Both labels go back to the dash so that a count written on refusal would show.
  record.Count->setText("-");
  grid.Count->setText("-");
  SetMemo(driver, "NEV = 'x' And");
  GuiTest::ExpectMessage(RefusedTitle, Refused, mrOk);
  driver.Press("BitBtn2");
  // This differs from the invoices' builder, which writes its counts after a refused text too.
  EXPECT_EQ(record.Count->text(), "-");
  EXPECT_EQ(grid.Count->text(), "-");
  EXPECT_EQ(DataModule->tbl_Partner->Filter(), "NEV = 'Kiss Bt.'");
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  DataModule->tbl_Partner->AfterRefresh = nullptr;
}

// The views get the exact count of the filtered table, also of 10 000 records and more.
TEST_F(FilterBuilderTest, CountOfALargeFilteredTableIsExact) {
  std::vector<std::vector<Variant>> rows;
  // The amounts run from 0 to 10049, one for each record, so the number of records a limit leaves
  // can be worked out by hand.
  for (int i = 0; i < 10050; ++i)
    rows.push_back({std::to_string(i), double(i)});
  Seed("In_Szamla", {"SZLASZ", "SUMNETT"}, rows);
  TStandInView& grid = AddView(*DataModule, "TForm148");
  grid.show();
  TForm164& form = Forms::Register<TForm164>();
  FormDriver driver(form);
  driver.Show();
  SetMemo(driver, "SUMNETT >= 30");
  Choose(driver, true);
  driver.Press("BitBtn2");
  // The limit of 30 drops the amounts 0 to 29, that is 30 records: 10050 - 30 = 10020.
  EXPECT_EQ(grid.Count->text(), "10020");
}

// The rates' builder reads the state of its own table only.
TEST_F(FilterBuilderTest, RatesStateIsTheirTablesOwn) {
  // Only a foreign table is filtered at first; a builder that looked at it would show the on text.
  DataModule->tbl_In_Szamla->SetFiltered(true);
  TForm362& form = Forms::Register<TForm362>();
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), Off);
  form.hide();
  // Both flags are now reversed, so neither check can pass by reading the other table. The window
  // is hidden before and shown after, because Label2 is read on showing.
  DataModule->tbl_MNB_Arf->SetFiltered(true);
  DataModule->tbl_In_Szamla->SetFiltered(false);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), On_);
}

} // namespace
