// The summary windows over seeded registers: each figure against a count made here from
// the seeded rows, the rules for empty dates and missing amounts, and the settlement
// figures of the claim registers.
#include "AppFixture.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "StatTestKit.h"
#include "StatisticsForms.h"
#include "SummaryFigures.h"
#include "SummaryForm.h"

#include <QLabel>
#include <QPushButton>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace {

// Checks the summary figures at two levels: the counting, rounding and date functions called
// directly, and the windows that show their results in numbered labels. A window test seeds a
// register, calls Collect, which shows the window and presses its button, and compares the
// returned texts by label number. Rows and filters must be in place before Collect, since the
// button works once per showing. Expected values are worked out by hand, and for the invoices also
// counted by a separate loop over the same rows.
class SummaryTest : public AppFixture {
protected:
  // The data module is passed on as a plain pointer, so it must exist first: the base SetUp runs
  // before this.
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
    for (const TStatisticsForm& form : SummaryForms())
      form.Register();
  }
  // The pointer is cleared before the base TearDown, so that it does not point at a data module
  // that is gone.
  void TearDown() override {
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  static TSummaryForm& Form(const char* id) { return dynamic_cast<TSummaryForm&>(Forms::ById(id)); }

  // Shows the window, presses "Adatgyűjtés" and answers the value labels by number.
  std::map<int, QString> Collect(const char* id) {
    // The form is looked up by id and hidden at the end, not closed for good, so a test can
    // collect from the same window again; the next Show enables the button anew.
    TSummaryForm& form = Form(id);
    FormDriver driver(form);
    driver.Show();
    driver.Press("BitBtn2");
    EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isEnabled());
    std::map<int, QString> figures;
    for (QLabel* label : form.findChildren<QLabel*>()) {
      const QString name = label->objectName();
      // The text after "Label" becomes the key, so Label13 is found under 13. A label missing from
      // the window has no entry, and reading it with at() throws and fails the test.
      if (name.startsWith("Label")) figures[name.mid(5).toInt()] = label->text();
    }
    form.hide();
    return figures;
  }
};

} // namespace

// ---- the figures as functions -------------------------------------------------------------

TEST(SummaryFiguresTest, DatesAmountsAveragesAndDays) {
  // A date counts as empty when it has no characters or when it is a date mask holding blanks and
  // points alone.
  EXPECT_FALSE(DateTakesPart(""));
  EXPECT_FALSE(DateTakesPart("    .  .  "));
  EXPECT_TRUE(DateTakesPart("2015.01.02"));

  // The average is rounded with halves going to the even number: 3 / 2 = 1.5 and 5 / 2 = 2.5 both
  // give 2. A sum of 0 has no average, even with rows present, as with 100 and -100. A 0 is an
  // amount like any other: 5, 0 and 7 have the smallest 0 and the average 12 / 3 = 4.
  struct {
    std::vector<int64_t> Amounts;
    const char* Smallest;
    const char* Average;
  } amounts[] = {{{1, 2}, "1", "2"},    {{1, 4}, "1", "2"},    {{100, -100}, "-100", "N.A"},
                 {{5, 0, 7}, "0", "4"}, {{5, 7, 0}, "0", "4"}, {{}, "0", "N.A"},
                 {{0, 0}, "0", "N.A"}};
  for (const auto& c : amounts) {
    // Fresh for each case, as Add gathers the smallest value and the average's inputs in this
    // object.
    AmountFigures figures;
    for (int64_t value : c.Amounts)
      figures.Add(value);
    EXPECT_EQ(NumberOr0(figures.Range.Smallest), c.Smallest);
    EXPECT_EQ(AmountAverage(figures), c.Average);
  }
  // A yearly sum beyond 32 bits is shown whole.
  EXPECT_EQ(FigureText(int64_t(1) << 31), "2147483648");
  EXPECT_EQ(FigureText(7620000000), "7620000000");
  // Shares round like averages: 1 of 8 is 12.5 and goes to 12, 3 of 8 is 37.5 and goes to 38. A
  // whole of 0 gives no share.
  EXPECT_EQ(ShareOrNA(1, 8, "%"), "12%");
  EXPECT_EQ(ShareOrNA(3, 8, "%"), "38%");
  EXPECT_EQ(ShareOrNA(1, 0, "%"), "N.A");

  // The distance has no sign, so 2015.01.31 to 2015.01.28 is 3. Leap days count: 2016.02.28 to
  // 2016.03.01 is 2. An empty date, a bare mask or a month 13 gives no value, which is not the
  // same as 0 days.
  struct {
    const char* From;
    const char* To;
    std::optional<int64_t> Days;
  } days[] = {{"2015.01.01", "2015.01.28", 27}, {"2015.01.31", "2015.01.28", 3},
              {"2016.02.28", "2016.03.01", 2},  {"2015.13.45", "2015.01.28", std::nullopt},
              {"", "2015.01.28", std::nullopt}, {"2015.01.01", "    .  .  ", std::nullopt}};
  for (const auto& c : days)
    EXPECT_EQ(DaysBetween(c.From, c.To), c.Days) << c.From << " " << c.To;
}

// Numbers stay with their texts while the table grows past several sizes; texts that begin
// alike, the empty text and texts that differ only at the end are told apart.
TEST(SummaryFiguresTest, TextNumbersFindEachTextAgain) {
  // Numbers are given out from 0 in the order the texts are first seen, so a text's index in the
  // list below is also its expected number.
  TTextNumbers numbers;
  std::vector<std::string> texts = {"", "1", "10", "100", "V000001", "V000001 "};
  for (int i = 0; i < 5000; ++i)
    texts.push_back("Vevő " + std::to_string(i));
  // Fatal on the first mismatch, since one wrong number would shift those of the texts after it.
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_EQ(numbers.Number(texts[i]), i) << texts[i];
  EXPECT_EQ(numbers.Count(), texts.size());
  // Asking again for a known text must return its old number and add nothing, which the unchanged
  // count below confirms.
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(numbers.Number(texts[i]), i) << texts[i];
    EXPECT_EQ(numbers.Find(texts[i]), i) << texts[i];
  }
  EXPECT_EQ(numbers.Count(), texts.size());
  // Neither text was added: "1000" merely begins like "1", "10" and "100", and the numbered names
  // end at 4999. An empty table does not find even the empty text.
  EXPECT_EQ(numbers.Find("1000"), TTextNumbers::None);
  EXPECT_EQ(numbers.Find("Vevő 5000"), TTextNumbers::None);
  EXPECT_EQ(TTextNumbers().Find(""), TTextNumbers::None);

  TDayNumbers days;
  // Day numbers are meant for subtraction: the 28th is 27 days after the 1st. A leading blank in
  // the text does not change the day.
  EXPECT_EQ(days.Of("2015.01.28"), days.Of("2015.01.01").value() + 27);
  EXPECT_EQ(days.Of("2015.01.28"), days.Of(" 2015.01.28"));
  // Asked twice of the same object, because an impossible date must give no day on a repeated
  // question as well.
  EXPECT_EQ(days.Of("2015.13.45"), std::nullopt);
  EXPECT_EQ(days.Of("2015.13.45"), std::nullopt);
}

// ---- the windows ---------------------------------------------------------------------------

TEST_F(SummaryTest, EveryWindowShowsItsCountAndCollectsOncePerShowing) {
  // One row for each window: the register it summarises and the key column that is enough to seed
  // a record there.
  struct {
    const char* Form;
    const char* Register;
    const char* Key;
    const char* Caption;
    const char* Heading;
  } members[] = {
      {"TForm282", "In_Szamla", "SZLASZ",
       "Bejövő számla adatok összesített információi:", "Tárolt számla adatrekordok száma"},
      {"TForm218", "Out_Szamla", "SZLASZ",
       "Kimenő számla adatok összesített információi:", "Tárolt számla adatrekordok száma"},
      {"TForm292", "Szig_sz_ny", "SORSZ", "Szig. sz. nyomtatvány adatok összesített információi:",
       "Tárolt nyomtatvány adatrekordok száma"},
      {"TForm306", "Termek", "MEGNEV",
       "Termék adatok összesített információi:", "Tárolt termék adatrekordok száma"},
      {"TForm320", "Iktatas", "ISZ",
       "Iktatás adatok összesített információi:", "Iktatás adatrekordok száma"},
      {"TForm235", "Vev_sz_k", "SZLASZ", "Vevőkkel szembeni követelés adatok össz. információi:",
       "Tárolt követelés adatrekordok száma"},
      {"TForm250", "Szall_sz_t", "SZLASZ",
       "Szállítókkal szembeni tartozás adatok össz. információi:",
       "Tárolt tartozás adatrekordok száma"},
      {"TForm262", "Alv_telj", "SZLASZ", "Alvállalkozói teljesítmény adatok össz. információi:",
       "Tárolt teljesítmény adatrekordok száma"},
      {"TForm291", "Egy_Kov_Kot", "BIZONYLAT",
       "E. követelés - kötelezettség adatok össz. információi:",
       "Tárolt követelés - kötelezettség adatrekordok száma"},
      {"TForm356", "TE_Kisert", "SORSZ", "Kisértékű tárgyi eszköz adatok összesített információi:",
       "Tárolt eszköz adatrekordok száma"},
  };
  for (const auto& member : members) {
    SCOPED_TRACE(member.Form);
    // SORSZ is seeded with numbers and the other key columns with texts, so the Variant must be
    // chosen to suit the column.
    const bool numbered = std::string_view(member.Key) == "SORSZ";
    Seed(member.Register, {member.Key},
         {{numbered ? Variant(1) : Variant(std::string("A"))},
          {numbered ? Variant(2) : Variant(std::string("B"))}});
    TSummaryForm& form = Form(member.Form);
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(driver.Label("Label1"), Q(member.Heading));
    EXPECT_EQ(driver.Label("Label2"), "2");
    EXPECT_TRUE(driver.Find<QPushButton>("BitBtn2").isEnabled());
    driver.Press("BitBtn2");
    EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isEnabled());
    // A new showing starts again from "0" with the button enabled.
    form.hide();
    driver.Show();
    EXPECT_TRUE(driver.Find<QPushButton>("BitBtn2").isEnabled());
    // A lower bound, because the windows do not all have the same labels; TForm262, for one, has
    // no Label32.
    int zeros = 0;
    for (QLabel* label : form.findChildren<QLabel*>())
      if (label->text() == "0") ++zeros;
    EXPECT_GE(zeros, 9);
    form.hide();
  }
}

TEST_F(SummaryTest, CaptionsAreWrittenAsTheProgramHasThem) {
  // The doubled colons belong to the expected texts, so a caption with one colon fails here.
  const struct {
    const char* Form;
    const char* Label;
    const char* Caption;
  } cases[] = {
      {"TForm235", "Label25", "Számla keltéhez viszonyítva az átlagos fizetési napok száma::"},
      {"TForm235", "Label26", "Fizetési határidőhöz viszonyítva az átlagos fizetési napok száma::"},
      {"TForm291", "Label25", "Kelt dátumhoz viszonyítva az átlagos fizetési napok száma::"},
      {"TForm356", "Label21", "Legújabb kivezetési dátum::"},
  };
  for (const auto& c : cases) {
    // The captions are read without showing the window. findChild gives null for an unknown name,
    // so the fatal check has to come before the label is used.
    auto* label = Forms::ById(c.Form).findChild<QLabel*>(c.Label);
    ASSERT_NE(label, nullptr) << c.Form << " " << c.Label;
    EXPECT_EQ(label->text(), Q(c.Caption)) << c.Form << " " << c.Label;
  }
}

TEST_F(SummaryTest, InvoiceFiguresMatchACountOfTheRows) {
  // An invoice without Net is seeded with an empty Variant, which takes no part in the figures,
  // unlike an amount of 0.
  struct TInvoice {
    const char* Supplier;
    const char* Town;
    const char* Method;
    const char* Date;
    std::optional<double> Net;
  };
  struct {
    const char* Name;
    std::vector<TInvoice> Invoices;
    // Worked out by hand: oldest and newest date, smallest, average (halves to even),
    // largest and total net amount.
    std::array<const char*, 6> Figures;
  } cases[] = {
      {"1 and 2 average to 2",
       {{"Alfa", "Pécs", "Készpénz", "2015.10.01", 1}, {"Béta", "Győr", "", "2015.01.02", 2}},
       {"2015.01.02", "2015.10.01", "1", "2", "2", "3"}},
      {"1 and 4 average to 2",
       {{"Alfa", "Pécs", "Készpénz", "2015.01.02", 4}, {"Alfa", "", "Átutalás", "", 1}},
       {"2015.01.02", "2015.01.02", "1", "2", "4", "5"}},
      {"amounts adding to 0 have no average",
       {{"Alfa", "Pécs", "", "2016.01.01", 100}, {"Béta", "Pécs", "", "2014.05.05", -100}},
       {"2014.05.05", "2016.01.01", "-100", "N.A", "100", "0"}},
      {"no dates and no amounts",
       {{"Alfa", "", "", "", std::nullopt}, {"", "", "", "    .  .  ", std::nullopt}},
       {"N.A", "N.A", "0", "N.A", "0", "0"}},
      {"0 is the smallest in any order",
       {{"A", "", "", "", 5}, {"B", "", "", "", 0}, {"C", "", "", "", 7}},
       {"N.A", "N.A", "0", "4", "7", "12"}},
  };
  // Each case's invoices carry numbers above the earlier ones, and the filter on the
  // table component shows the walk this case's alone.
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    char first[8];
    // The number is padded with zeros so that text order follows number order. The last case
    // starts at C008 and runs to C010; unpadded, C10 would sort before C8 and the filter would
    // lose it.
    std::snprintf(first, sizeof first, "C%03d", number);
    std::optional<std::string> oldest, newest;
    std::optional<int64_t> smallest, largest;
    int64_t sum = 0, count = 0;
    std::vector<std::vector<Variant>> rows;
    for (const TInvoice& invoice : c.Invoices) {
      char key[8];
      std::snprintf(key, sizeof key, "C%03d", number++);
      rows.push_back({std::string(key), std::string(invoice.Supplier), std::string(invoice.Town),
                      std::string(invoice.Method), std::string(invoice.Date),
                      invoice.Net ? Variant(*invoice.Net) : Variant()});
      const std::string date = invoice.Date;
      // A date of nothing but blanks and points is passed over, so it cannot become the oldest.
      if (date.find_first_not_of(" .") != std::string::npos) {
        // Dates written year, month, day with fixed widths sort as text in calendar order.
        if (!oldest || date < *oldest) oldest = date;
        if (!newest || date > *newest) newest = date;
      }
      if (invoice.Net) {
        const int64_t net = std::llround(*invoice.Net);
        if (!smallest || net < *smallest) smallest = net;
        if (!largest || net > *largest) largest = net;
        sum += net;
        ++count;
      }
    }
    Seed("In_Szamla", {"SZLASZ", "SZALL", "TELEP", "FIZMOD", "SZLAKELET", "SUMNETT"}, rows);
    TQvlTable& table = *DataModule->tbl_In_Szamla;
    table.SetFilter(std::string("SZLASZ >= '") + first + "'");
    table.SetFiltered(true);
    const std::map<int, QString> figures = Collect("TForm282");
    table.SetFiltered(false);
    EXPECT_EQ(figures.at(13), oldest ? Q(oldest->c_str()) : "N.A");
    EXPECT_EQ(figures.at(14), newest ? Q(newest->c_str()) : "N.A");
    // Amounts with their thousands grouped by a blank: 1234567 reads "1 234 567".
    const auto spaced = [](int64_t value) {
      // The sign is taken off first and put back last, so grouping sees digits alone. Blanks go in
      // from the right: 1234567 becomes "1234 567", then "1 234 567". Stopping at 0 keeps 100 from
      // getting a blank in front.
      QString digits = QString::number(value < 0 ? -value : value);
      for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, ' ');
      return value < 0 ? "-" + digits : digits;
    };
    EXPECT_EQ(figures.at(16), spaced(smallest.value_or(0)));
    // nearbyint rounds halves to even in the default rounding mode, so 5 / 2 gives 2, where
    // llround would give 3. The test for a count of 0 also keeps the division from running without
    // rows.
    const QString average =
        sum == 0 || count == 0
            ? "N.A"
            : spaced(static_cast<int64_t>(std::nearbyint(double(sum) / double(count))));
    EXPECT_EQ(figures.at(17), average);
    EXPECT_EQ(figures.at(18), spaced(largest.value_or(0)));
    EXPECT_EQ(figures.at(19), spaced(sum));
    // The same labels are compared a second time, now with the hand-made figures, so a mistake
    // shared by the window and the loop above would still show. The order must match that of
    // Figures.
    const int labels[] = {13, 14, 16, 17, 18, 19};
    for (size_t i = 0; i < std::size(labels); ++i)
      EXPECT_EQ(figures.at(labels[i]), Q(c.Figures[i])) << "Label" << labels[i];
  }
}

TEST_F(SummaryTest, AFilterLimitsTheWalkButNotTheDistinctCounts) {
  // The five rows hold three named suppliers (Alfa, Béta, Delta), three towns (Pécs, Győr, Eger)
  // and two payment methods; empty texts are not counted. These numbers hold for the whole table,
  // whichever filter is on.
  Seed("In_Szamla", {"SZLASZ", "SZALL", "TELEP", "FIZMOD", "SZLAKELET", "SUMNETT"},
       {{std::string("A1"), std::string("Alfa"), std::string("Pécs"), std::string("Készpénz"),
         std::string("2015.03.01"), 100.0},
        {std::string("A2"), std::string("Alfa"), std::string("Győr"), std::string(""),
         std::string("2015.04.01"), 300.0},
        {std::string("B1"), std::string("Béta"), std::string("Pécs"), std::string("Átutalás"),
         std::string("2014.01.01"), 5000.0},
        {std::string("C1"), std::string(""), std::string("Eger"), std::string("Átutalás"),
         std::string("2016.01.01"), 7.0},
        {std::string("D1"), std::string("Delta"), std::string("Pécs"), std::string("Átutalás"),
         std::string("2016.02.01"), 1234567.0}});
  TQvlTable& table = *DataModule->tbl_In_Szamla;
  table.SetFilter("SZALL = 'Delta'");
  table.SetFiltered(true);
  EXPECT_EQ(Collect("TForm282").at(19), "1 234 567") << "an amount's thousands are grouped";
  table.SetFilter("SZALL = 'Alfa'");
  table.SetFiltered(true);
  const std::map<int, QString> figures = Collect("TForm282");
  EXPECT_EQ(figures.at(2), "2");  // the view's records
  EXPECT_EQ(figures.at(11), "3"); // suppliers of the whole table, the empty one not counted
  EXPECT_EQ(figures.at(12), "3"); // towns
  EXPECT_EQ(figures.at(15), "2"); // payment methods
  // The dates and amounts come from the filtered rows A1 and A2 alone: 100 + 300 = 400, and half
  // of it is 200. B1 with 2014.01.01 would otherwise be the oldest.
  EXPECT_EQ(figures.at(13), "2015.03.01");
  EXPECT_EQ(figures.at(14), "2015.04.01");
  EXPECT_EQ(figures.at(17), "200");
  EXPECT_EQ(figures.at(19), "400");
  // Collecting has to leave the table's filter as it found it.
  EXPECT_EQ(table.Filter(), "SZALL = 'Alfa'");
  EXPECT_TRUE(table.Filtered());
}

TEST_F(SummaryTest, SettlementFiguresCountThePaymentsOfSettledClaims) {
  // Builds a row in the column order of the Seed call below. The remainder is derived from the
  // other two amounts, and the due date is 2015.01.31 for each claim.
  const auto head = [](const char* number, const char* customer, const char* date, double gross,
                       double settled, bool full) {
    return std::vector<Variant>{std::string(number),
                                std::string(customer),
                                std::string("Átutalás"),
                                std::string(date),
                                std::string("2015.01.31"),
                                gross,
                                settled,
                                gross - settled,
                                full};
  };
  Seed("Vev_sz_k",
       {"SZLASZ", "VEVO", "FIZMOD", "SZLAKELET", "FIZHI", "SUMBR", "KIEGY", "MEGFIZ", "SUMKIEGY"},
       {head("H1", "Alfa", "2015.01.01", 1000, 1000, true),
        // No settled amount: its payment row counts no days.
        head("H2", "Béta", "2015.03.01", 500, 0, false),
        // A date that is no calendar date: its payment counts no days, and no error.
        head("H3", "Béta", "2015.13.45", 200, 100, false),
        head("H4", "", "2014.06.01", 10, 0, false), head("H5", "Gamma", "", 10, 0, false),
        head("H6", "Gamma", "2014.06.02", 10, 0, false),
        head("H7", "Gamma", "2014.06.03", 10, 0, false),
        head("H8", "Gamma", "2014.06.04", 10, 0, false)});
  Seed("Vev_sz_k_tet", {"SZLASZ", "DAT", "OSSZEG"},
       {{std::string("H1"), std::string("2015.01.28"), 600.0}, // 27 days; 3 before the due date
        {std::string("H1"), std::string("2015.02.05"), 400.0}, // 35 days; 5 after it
        {std::string("H2"), std::string("2015.06.01"), 1.0},
        {std::string("H3"), std::string("2015.02.01"), 100.0}});
  const std::map<int, QString> figures = Collect("TForm235");
  // The gross total is 1000 + 500 + 200 + 5 * 10 = 1750, and 1750 / 8 = 218.75 shows as 219.
  // Settled amounts are 1000 + 100, leaving 650. One claim of eight is fully settled, 12.5, shown
  // as 12%. H1's payments average (27 + 35) / 2 = 31 days from the invoice and (3 + 5) / 2 = 4
  // from the due date. H3's payment is left out of both: its 1 day from the due date would make
  // the latter 3. The newest date is picked as text, so 2015.13.45 wins.
  const std::map<int, QString> expected = {
      {2, "8"},    {11, "3"},   {13, "2014.06.01"}, {14, "2015.13.45"}, {15, "1"},
      {16, "10"},  {17, "219"}, {18, "1 000"},      {19, "1 750"},      {27, "1 100"},
      {28, "650"}, {29, "1"},   {30, "12%"},        {31, "31"},         {32, "4"}};
  for (const auto& [label, text] : expected)
    EXPECT_EQ(figures.at(label), text) << "Label" << label;
}

TEST_F(SummaryTest, ClaimsAndObligationsGoToTheirOwnLabels) {
  struct {
    const char* Name;
    std::vector<bool> Kinds;
    const char* Claims;
    const char* Obligations;
  } cases[] = {{"claims only", {true, true}, "2", "0"},
               {"both", {false, true, false, true, false}, "2", "3"},
               {"obligations only", {false}, "0", "1"}};
  // Runs on across the cases, so the keys stay unique while earlier records remain in the table.
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TQvlTable& table = *DataModule->tbl_Egy_Kov_Kot;
    // Each case's records alone: the earlier ones are kept out of the counts by a kind
    // of their own (none).
    for (table.SetFiltered(false), table.First(); !table.Eof(); table.Next()) {
      table.Edit();
      table.FieldByName("KOVKOT")->Clear();
      table.Post();
    }
    SettleLocks(table);
    std::vector<std::vector<Variant>> rows;
    for (bool claim : c.Kinds)
      rows.push_back({"B" + std::to_string(number++), std::string("2015.02.02"), 100.0, claim});
    Seed("Egy_Kov_Kot", {"BIZONYLAT", "KELT", "ERTEK", "KOVKOT"}, rows);
    const std::map<int, QString> figures = Collect("TForm291");
    // A true kind is counted in Label7 and a false one in Label12; the mixed case gives 2 and 3.
    EXPECT_EQ(figures.at(7), c.Claims);
    EXPECT_EQ(figures.at(12), c.Obligations);
    EXPECT_EQ(figures.at(31), "N.A"); // nothing settled
  }
}

TEST_F(SummaryTest, AssetProductAndFormFiguresTakeZeroesAndSkipEmptyDates) {
  Seed("TE_Kisert", {"SORSZ", "TIP", "BESZKELT", "BESZERT", "KIVEZDAT", "STORNVA"},
       {{1, std::string("Szék"), std::string("2015.02.01"), 5000.0, std::string(""), false},
        {2, std::string(""), std::string(""), 1.0, std::string("    .  .  "), true},
        {3, std::string("Asztal"), std::string("2014.12.01"), 9000.0, std::string(""), false}});
  std::map<int, QString> figures = Collect("TForm356");
  // Two types, as the empty one is not counted. In this window Label12 holds the oldest date and
  // Label11 the newest.
  EXPECT_EQ(figures.at(7), "2");
  EXPECT_EQ(figures.at(12), "2014.12.01");
  EXPECT_EQ(figures.at(11), "2015.02.01");
  EXPECT_EQ(figures.at(17), "1"); // the cancelled record takes part like any other
  // Amounts in this window are not grouped: "9000", not "9 000".
  EXPECT_EQ(figures.at(18), "9000");
  // No row has a real KIVEZDAT, since a bare mask counts as empty. This window writes "N.a", while
  // the others checked here write "N.A".
  EXPECT_EQ(figures.at(19), "N.a");
  EXPECT_EQ(figures.at(27), "N.a");
  EXPECT_EQ(figures.at(28), "1");

  Seed("Termek", {"MEGNEV", "KERT", "KERTDAT"},
       {{std::string("P1"), 5, std::string("2015.01.01")},
        {std::string("P2"), 0, std::string("")},
        {std::string("P3"), 7, std::string("2014.01.01")}});
  figures = Collect("TForm306");
  // The product with 0 takes part: the smallest is 0 and the average (5 + 0 + 7) / 3 = 4. Its
  // empty date is skipped, so the oldest date is 2014.01.01.
  EXPECT_EQ(figures.at(11), "0");
  EXPECT_EQ(figures.at(13), "4");
  EXPECT_EQ(figures.at(14), "7");
  EXPECT_EQ(figures.at(27), "2014.01.01");
  EXPECT_EQ(figures.at(28), "2015.01.01");
  // A view that hides every product has no average.
  DataModule->tbl_Termek->SetFilter("MEGNEV = 'nincs'");
  DataModule->tbl_Termek->SetFiltered(true);
  figures = Collect("TForm306");
  EXPECT_EQ(figures.at(13), "N.A");
  EXPECT_EQ(figures.at(27), "N.A");
  DataModule->tbl_Termek->SetFiltered(false);

  // An empty date mask is no scrapping date and no scrapped form.
  Seed("Szig_sz_ny", {"SORSZ", "NY_NEV", "KISKELT", "STORNVA"},
       {{1, std::string("Nyugta"), std::string("    .  .  "), false},
        {2, std::string("Nyugta"), std::string("2015.05.05"), true},
        {3, std::string("Számla"), std::string(""), false}});
  figures = Collect("TForm292");
  // Two different form names. The second row alone has a real date, which is why oldest and newest
  // agree.
  EXPECT_EQ(figures.at(7), "2");
  EXPECT_EQ(figures.at(18), "2015.05.05");
  EXPECT_EQ(figures.at(19), "2015.05.05");
  EXPECT_EQ(figures.at(12), ""); // no purchase date: an empty label
  EXPECT_EQ(figures.at(27), "1");
  EXPECT_EQ(figures.at(28), "1");
}

TEST_F(SummaryTest, EachClaimRegisterReadsItsOwnPartnersDatesAndPayments) {
  // The two registers differ in the partner's column and in the due date, which Alv_telj is seeded
  // without.
  struct {
    const char* Form;
    const char* Head;
    const char* Payments;
    const char* Partner;
    bool DueDate;
  } members[] = {{"TForm250", "Szall_sz_t", "Szall_sz_t_tet", "SZALL", true},
                 {"TForm262", "Alv_telj", "Alv_telj_tet", "PARTNER", false}};
  for (const auto& member : members) {
    SCOPED_TRACE(member.Form);
    std::vector<std::string> columns = {"SZLASZ", member.Partner, "SZLAKELET", "SUMBR",
                                        "KIEGY",  "MEGFIZ",       "SUMKIEGY"};
    if (member.DueDate) columns.push_back("FIZHI");
    std::vector<std::vector<Variant>> heads = {{std::string("T1"), std::string("Alfa"),
                                                std::string("2015.01.01"), 300.0, 300.0, 0.0, true},
                                               {std::string("T2"), std::string("Béta"),
                                                std::string("2015.02.01"), 100.0, 0.0, 100.0,
                                                false}};
    // FIZHI was added as the last column above, so its value must go to the end of each row as
    // well.
    for (auto& head : heads)
      if (member.DueDate) head.push_back(std::string("2015.01.11"));
    Seed(member.Head, columns, heads);
    // T1's single payment falls 14 days after its date 2015.01.01 and 4 days after the due date
    // 2015.01.11. T2 has none, so the averages are these numbers themselves, and one settled claim
    // of two gives 50%.
    Seed(member.Payments, {"SZLASZ", "DAT"}, {{std::string("T1"), std::string("2015.01.15")}});
    const std::map<int, QString> figures = Collect(member.Form);
    EXPECT_EQ(figures.at(11), "2");
    EXPECT_EQ(figures.at(19), "400");
    EXPECT_EQ(figures.at(30), "50%");
    EXPECT_EQ(figures.at(31), "14");
    // Without a due date there is nothing to measure from, and the window has no Label32 at all.
    EXPECT_EQ(figures.count(32), member.DueDate ? 1u : 0u);
    if (member.DueDate) {
      EXPECT_EQ(figures.at(32), "4");
    }
  }
}
