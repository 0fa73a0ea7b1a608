// The balance lists over seeded registers: their texts, queries and columns, the partners
// they list in order with their counts and sums, and the report with its grand totals.
#include "AppFixture.h"
#include "BalanceListForm.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "QvlDbQuery.h"
#include "StatTestKit.h"
#include "StatisticsForms.h"
#include "WholeForint.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The expected texts, query and layout of one balance list. Fields holding several values separate
// them with bars, and the tests compare them joined or split them again.
struct TBalanceMember {
  const char* FormId;
  const char* Register;
  const char* Partner;
  const char* Caption;
  const char* Heading;
  const char* Select;
  const char* From;
  const char* Columns; // field:title|... in grid order
  const char* Title;
  const char* Subtitle;
  const char* Captions; // the report's captions of a block, in reading order
  const char* Looks;    // the grid columns' backgrounds, "-" for the grid's own
};

// One entry per grid column. The claim lists have six, with the settled sum in SkyBlue and the
// amount still to pay in MoneyGreen; the invoice lists have five and end with the gross sum in
// SkyBlue.
constexpr const char* ClaimLooks = "-|-|InfoBk|-|SkyBlue|MoneyGreen";
constexpr const char* InvoiceLooks = "-|-|InfoBk|-|SkyBlue";

// The first entry has to stay TForm321, because the tests for the empty and the long list seed
// through index 0 and open that form by name. In the invoice entries the SELECT order differs from
// the grid order: gross comes first in the query and last in the grid.
const TBalanceMember BalanceMembers[] = {
    {"TForm321", "Vev_sz_k", "VEVO", "Vevő egyenleg /vevőkkel szembeni követelések alapján/:",
     "Vevőkkel szembeni követelés adatokban tárolt vevők száma",
     "SELECT VEVO, COUNT(VEVO) as CVEVO, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, SUM(KIEGY) as "
     "SKIEGY, SUM(MEGFIZ) as SMEGFIZ",
     "FROM Vev_Sz_k",
     "VEVO:Vevő|CVEVO:Előfordulás|SBR:Bruttó|SAFA:ÁFA|SKIEGY:Kiegyenlítve|SMEGFIZ:Még fizetendő",
     "Vevő Egyenleg", "/Vevőkkel szembeni követelések alapján/",
     "Előfordulás:|Bruttó:|ÁFA:|Kiegyenlítve:|Még fizetendő:", ClaimLooks},
    {"TForm323", "Szall_sz_t", "SZALL",
     "Szállító egyenleg /szállítókkal szembeni tartozások alapján/:",
     "Szállítókkal szembeni tartozás adatokban tárolt szállítók száma",
     "SELECT SZALL, COUNT(SZALL) as CSZALL, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, SUM(KIEGY) "
     "as SKIEGY, SUM(MEGFIZ) as SMEGFIZ",
     "FROM Szall_Sz_t",
     "SZALL:Szállító|CSZALL:Előfordulás|SBR:Bruttó|SAFA:ÁFA|SKIEGY:Kiegyenlítve|SMEGFIZ:Még "
     "fizetendő",
     "Szállító Egyenleg", "/Szállítókkal szembeni tartozások alapján/",
     "Előfordulás:|Bruttó:|ÁFA:|Kiegyenlítve:|Még fizetendő:", ClaimLooks},
    {"TForm325", "In_Szamla", "SZALL", "Szállító egyenleg /bejövő számlák alapján/:",
     "Bejövő számla adatokban tárolt szállítók száma",
     "SELECT SZALL, COUNT(SZALL) as CSZALL, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, "
     "SUM(SUMNETT) as SNETT",
     "FROM In_Szamla", "SZALL:Szállító|CSZALL:Előfordulás|SNETT:Nettó|SAFA:ÁFA|SBR:Bruttó",
     "Szállító Egyenleg", "/Bejövő számla adatok alapján/",
     "Előfordulás:|Nettó:|ÁFA:|Bruttó:", InvoiceLooks},
    {"TForm327", "Out_Szamla", "VEVO",
     "Vevő egyenleg /kimenő számlák alapján/:", "Kimenő számla adatokban tárolt vevők száma",
     "SELECT VEVO, COUNT(VEVO) as CVEVO, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, SUM(SUMNETT) "
     "as SNETT",
     "FROM Out_Szamla", "VEVO:Vevő|CVEVO:Előfordulás|SNETT:Nettó|SAFA:ÁFA|SBR:Bruttó",
     "Vevő Egyenleg", "/Kimenő számla adatok alapján/",
     "Előfordulás:|Nettó:|ÁFA:|Bruttó:", InvoiceLooks},
};

const QString Attention = "Figyelem:";
const QString NothingToList = "Nincs listázható adat !";

// The first index at or after from where run stands as consecutive texts; -1 when nowhere.
qsizetype FindRun(const QStringList& texts, const QStringList& run, qsizetype from = 0) {
  // The bound stops where the run no longer fits: a run of 2 in 5 texts is tried up to index 3. A
  // start beyond that gives -1.
  for (qsizetype i = from; i + run.size() <= texts.size(); ++i) {
    bool match = true;
    for (qsizetype j = 0; j < run.size() && match; ++j)
      match = texts[i + j] == run[j];
    if (match) return i;
  }
  return -1;
}

class BalanceListTest : public AppFixture {
protected:
  // The base fixture is set up first and torn down last, so the data module and the preview hook
  // are in place only while it stands.
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
    for (const TStatisticsForm& form : BalanceListForms())
      form.Register();
    // Takes the place of the preview window and keeps the name and a copy of each document. The
    // lambda captures this fixture, so TearDown has to remove it.
    SetQRPreviewHook([this](const TQuickReport& report, const TQRDocument& document) {
      Previewed.push_back(report.Name());
      Documents.push_back(document);
    });
  }
  void TearDown() override {
    SetQRPreviewHook({});
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // The cast to a reference throws if the id belongs to another kind of form, so a wrong
  // registration fails the test at once.
  static TBalanceListForm& Form(const char* id) {
    return dynamic_cast<TBalanceListForm&>(Forms::ById(id));
  }

  // One record per partner and gross amount (net 80 % of gross, VAT the rest; a fifth of
  // the gross settled), with unique keys.
  void SeedGross(const TBalanceMember& member,
                 const std::vector<std::pair<std::string, int>>& rows) {
    // Tells the two layouts apart by register name: In_Szamla and Out_Szamla match, Vev_sz_k and
    // Szall_sz_t do not.
    const bool invoices = std::string_view(member.Register).find("Szamla") != std::string::npos;
    std::vector<std::vector<Variant>> values;
    for (const auto& [partner, gross] : rows) {
      // The counter lives in the fixture, so keys stay unique over several seedings in one test.
      const std::string key = "K" + std::to_string(++FKeys);
      // A gross of 100 gives VAT 20 and net 80 on an invoice, or VAT 20, settled 20 and 80 still
      // to pay on a claim. The divisions are whole-numbered, so the gross should be a multiple of
      // 5.
      if (invoices)
        values.push_back({key, partner, double(gross), double(gross / 5), double(gross * 4 / 5)});
      else
        values.push_back({key, partner, double(gross), double(gross / 5), double(gross / 5),
                          double(gross - gross / 5)});
    }
    // The field order here has to match the order in which the values were pushed above.
    if (invoices)
      Seed(member.Register, {"SZLASZ", member.Partner, "SUMBR", "SUMAFA", "SUMNETT"}, values);
    else
      Seed(member.Register, {"SZLASZ", member.Partner, "SUMBR", "SUMAFA", "KIEGY", "MEGFIZ"},
           values);
  }

  // The grid's rows as "partner:count:gross" texts, from the first row on.
  static QStringList GrossRows(TBalanceListForm& form) {
    // Walks the form's own query, so the grid's cursor moves too; it is put back on the first row
    // at the end.
    QStringList rows;
    TQvlDbQuery& query = form.Query1();
    for (query.First(); !query.Eof(); query.Next())
      rows << QString::fromStdString(
          query.FieldByName(form.Spec().PartnerField.data())->AsString() + ":" +
          query.FieldByName(form.Spec().CountField.data())->AsString() + ":" +
          query.FieldByName("SBR")->AsString());
    query.First();
    return rows;
  }

  // Both lists grow together, but the first test clears only Documents between members, so the
  // newest name is read with back().
  std::vector<std::string> Previewed;
  std::vector<TQRDocument> Documents;
  int FKeys = 0;
};

} // namespace

// Runs the same four records through each list in turn and checks the window, its query, its grid
// and then the printed page.
TEST_F(BalanceListTest, EveryListGroupsItsRegisterByPartnerInOrderAndPrintsTheGrandTotals) {
  for (const TBalanceMember& member : BalanceMembers) {
    SCOPED_TRACE(member.FormId);
    // "B" stored first; the empty partner belongs to no row and to no total.
    SeedGross(member, {{"B", 30}, {"A", 100}, {"", 1000}, {"A", 50}});
    TBalanceListForm& form = Form(member.FormId);
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(driver.Label("Label1"), Q(member.Heading));
    // Two rows, A and B: the records of A are grouped and the empty partner is filtered out.
    EXPECT_EQ(driver.Label("Label2"), "2");
    const TStrings& sql = form.Query1().SQL();
    // Stops the test here if the count is wrong, since the next checks index the four lines.
    ASSERT_EQ(sql.Count(), 4);
    EXPECT_EQ(sql[0], member.Select);
    EXPECT_EQ(sql[1], member.From);
    EXPECT_EQ(sql[2], std::string("GROUP BY ") + member.Partner);
    EXPECT_EQ(sql[3], std::string("ORDER BY ") + member.Partner + " ASC");
    // The empty partner is excluded by the query's filter, not by a WHERE line in the SQL.
    EXPECT_EQ(form.Query1().Filter(), std::string(member.Partner) + " <> ''");
    QStringList columns;
    TDBGrid& grid = form.DBGrid1();
    for (int i = 0; i < grid.ColumnCount(); ++i)
      columns << QString::fromStdString(grid.Column(i).FieldName) + ":" + grid.Column(i).Title;
    EXPECT_EQ(columns.join("|"), Q(member.Columns));
    QStringList looks;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
      const QColor& color = grid.Column(i).Color;
      // An invalid colour means the column sets none of its own. An unexpected colour appears by
      // its name, which makes a failure readable.
      looks << (!color.isValid()              ? "-"
                : color == Colors::InfoBk     ? "InfoBk"
                : color == Colors::SkyBlue    ? "SkyBlue"
                : color == Colors::MoneyGreen ? "MoneyGreen"
                                              : color.name());
    }
    EXPECT_EQ(looks.join("|"), member.Looks);
    // A has 100 + 50 = 150 from two records, B has 30 from one.
    EXPECT_EQ(GrossRows(form), QStringList({"A:2:150", "B:1:30"}));

    driver.Press("BitBtn2");
    ASSERT_EQ(Documents.size(), 1u);
    // Skips the five letters of "TForm" and adds one to the number, so TForm321 prints through
    // TQuickReport322.
    EXPECT_EQ(Previewed.back(),
              std::string("TQuickReport") + std::to_string(std::atoi(member.FormId + 5) + 1));
    const std::vector<QString> page = Documents.back().PageTexts(0);
    const QStringList texts(page.begin(), page.end());
    EXPECT_EQ(texts.mid(0, 2), QStringList({Q(member.Title), Q(member.Subtitle)}));
    const QString partnerCaption = grid.Column(0).Title + ":";
    const QStringList captions = Q(member.Captions).split('|');
    // A partner block starts with the partner caption and name, followed by the remaining captions
    // in a row. Searching for the whole run avoids hitting a lone "A" elsewhere.
    const qsizetype a = FindRun(texts, QStringList({partnerCaption, "A"}) + captions);
    const qsizetype b = FindRun(texts, QStringList({partnerCaption, "B"}) + captions);
    ASSERT_GE(a, 0);
    EXPECT_GT(b, a);
    // The values follow the captions, and the count comes first. With five captions it stands at a
    // + 7, with four at a + 6.
    EXPECT_EQ(texts.mid(a + 2 + captions.size(), 1), QStringList("2"));
    // The grand totals: captions of the sums, then their sums, gross 180 among them.
    QStringList summary({"Végösszesen:"});
    // The first caption, the count, is left out because the summary totals only the amounts.
    summary << captions.mid(1);
    const qsizetype total = FindRun(texts, summary, b);
    ASSERT_GT(total, b);
    // Takes as many texts as there are summed captions: four for claims, three for invoices. Gross
    // is first in one and last in the other, so its place is not checked. 180 is 100 + 50 + 30;
    // the 1000 without a partner would make it 1180.
    const QStringList sums = texts.mid(total + summary.size(), captions.size() - 1);
    EXPECT_TRUE(sums.contains("180")) << sums.join("|").toStdString();
    EXPECT_EQ(texts.back(), "1. oldal");
    // Lets the next member expect exactly one document again.
    Documents.clear();
    form.Close();
    EXPECT_FALSE(form.Query1().Active());
  }
}

TEST_F(BalanceListTest, AnEmptyListRefusesToPrint) {
  // No record at all, and records that name no partner.
  for (const bool unnamed : {false, true}) {
    // The first round runs on an empty register, the second on records that the filter hides; both
    // have to end in the same refusal.
    if (unnamed) SeedGross(BalanceMembers[0], {{"", 10}, {"", 20}});
    TBalanceListForm& form = Form("TForm321");
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(driver.Label("Label2"), "0");
    // The expected message is registered before the press that brings it up.
    GuiTest::ExpectMessage(Attention, NothingToList, mrOk);
    driver.Press("BitBtn2");
    EXPECT_TRUE(Documents.empty());
    form.Close();
  }
}

TEST_F(BalanceListTest, AmountsShowAsWholeForintsGroupedByNoBreakSpaces) {
  const QChar nbsp(0x00A0);
  // Covers zero, the step from three digits to four, two separators, a tie, and a negative value
  // that rounds away from zero: -15000.6 becomes -15 001.
  const struct {
    double Value;
    QString Text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, QString("1") + nbsp + "000"},
               {1234567.4, QString("1") + nbsp + "234" + nbsp + "567"},
               {2.5, "2"}, // halves to the even neighbour
               {-15000.6, QString("-15") + nbsp + "001"}};
  for (const auto& c : cases)
    EXPECT_EQ(WholeForintText(c.Value), c.Text) << c.Value;
}

// Enough partners for three pages: the title, subtitle and footer stand on each one; the
// PDF read back holds them.
TEST_F(BalanceListTest, EveryPageOfThePrintedListHasItsTitleAndFooter) {
  std::vector<std::pair<std::string, int>> rows;
  // Names run from 100 to 139, so text order equals number order. The amounts rise from 1000 to 40
  // 000 and add up to 1000 * 40 * 41 / 2 = 820 000.
  for (int i = 0; i < 40; ++i)
    rows.push_back({"Vevő " + std::to_string(100 + i), 1000 * (i + 1)});
  SeedGross(BalanceMembers[0], rows);
  QTemporaryDir dir;
  // Replaces the collecting hook from SetUp, so this report goes to a PDF in the temporary
  // directory and Documents stays empty.
  SetQRPreviewHook(QRPreviewToPdfHook(dir.path()));
  TBalanceListForm& form = Form("TForm321");
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), "40");
  driver.Press("BitBtn2");
  QProcess extract;
  // Needs the pdftotext program on the machine; the final dash sends the text to standard output.
  extract.start("pdftotext", {"-layout", dir.filePath("TQuickReport322.pdf"), "-"});
  // Also fails when the program could not be started.
  ASSERT_TRUE(extract.waitForFinished(60000));
  QStringList pages = QString::fromUtf8(extract.readAllStandardOutput()).split('\f');
  // The extracted text ends each page with a form feed, so splitting leaves an empty last piece
  // that would count as a page.
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  ASSERT_GE(pages.size(), 3);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(pages[i].contains(Q("Vevő Egyenleg")));
    EXPECT_TRUE(pages[i].contains(Q("/Vevőkkel szembeni követelések alapján/")));
    EXPECT_TRUE(pages[i].contains(QString("%1. oldal").arg(i + 1)));
  }
  // The grand total on the last page: 1 000 + ... + 40 000.
  EXPECT_TRUE(pages.back().contains(Q("Végösszesen:")));
  // The sum is printed with a no-break space between its digit groups, so that is turned into a
  // plain space before the comparison.
  EXPECT_TRUE(pages.back().replace(QChar(0x00A0), ' ').contains("820 000"));
  form.Close();
}
