// The list reports as printed: what the menu previews for each register over seeded tables
// (titles, headings, one line or block per record, the partners' address lines, settlements,
// sums), under a builder's filter and a sort order, the footer on every page and a PDF read
// back, and the shared tables left as they were.
#include "AppFixture.h"
#include "ListReports.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "SysExceptions.h"
#include "TableActions.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace {

// A copy of one preview, so a test can examine the pages after the report that printed them is
// gone. Document keeps the positions and fonts, while the two lists hold plain texts for matching
// runs.
struct TPreviewed {
  std::string Report;
  TQRDocument Document;
  QStringList Texts; // every page's texts in reading order
  QStringList Body;  // the same without the title, subtitle and footer of each page
};

// The first index at or after from where run stands as consecutive texts; -1 when nowhere.
qsizetype FindRun(const QStringList& texts, const QStringList& run, qsizetype from = 0) {
  // The bound keeps the whole run inside the list, so a run longer than what is left gives -1
  // without reading past the end. In a, b, a, c the run a, c fails at 0 on its second text and is
  // found at 2. An empty run matches at from itself.
  for (qsizetype i = from; i + run.size() <= texts.size(); ++i) {
    bool match = true;
    for (qsizetype j = 0; j < run.size() && match; ++j)
      match = texts[i + j] == run[j];
    if (match) return i;
  }
  // Since -1 is also less than 0, callers test the result with >= 0, or with == 0 when the run
  // must open the document.
  return -1;
}

// Puts the reports over the fixture's own data module and catches each preview as data instead of
// a window. Tests seed tables, preview, then read the texts that the hook collected.
class ListReportTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The reports are made on the current data module, so it has to be set before anything is
    // registered or previewed, and after the base SetUp, which supplies DataModule.
    SetDataModule2(DataModule.get());
    for (std::string_view id : ListReportIds())
      RegisterListReport(id);
    // The hook holds this, so it must be taken out before the fixture goes away; TearDown does
    // that first.
    SetQRPreviewHook([this](const TQuickReport& report, const TQRDocument& document) {
      TPreviewed shown{report.Name(), document, {}, {}};
      // Pages are appended one after another, so a run may continue from the foot of one page to
      // the top of the next. Body has no title or footer in between, which lets a claim's block be
      // read as one piece even when a page break splits it.
      for (int page = 0; page < document.PageCount; ++page) {
        for (const QString& text : document.PageTexts(page))
          shown.Texts.push_back(text);
        // A page with the page header (its 14-point title) has the body below 27 mm; a
        // page without one (a report with its title on the first page) from the top.
        const std::vector<const TQRDisplayItem*> items = document.PageItems(page);
        // The title's font size decides page by page, because a report can have the header on its
        // first page only. With a fixed limit of 27 mm, the first body lines of the later pages
        // would be lost.
        const bool header = std::any_of(items.begin(), items.end(), [](const TQRDisplayItem* item) {
          return item->Kind == TQRDisplayItem::TKind::Text && item->Font.Size == 14;
        });
        std::vector<const TQRDisplayItem*> body;
        // Tops are in millimetres from the page's upper edge. On a portrait A4 page with a header,
        // texts starting between 27 and 277 mm count as body; the last 20 mm belong to the footer.
        for (const TQRDisplayItem* item : items)
          if (item->Kind == TQRDisplayItem::TKind::Text && item->Rect.top() > (header ? 27 : 0) &&
              item->Rect.top() < document.PageSize.height() - 20)
            body.push_back(item);
        // Orders the texts by row and then by column. The tops are compared exactly, so texts of
        // one row come out left to right only if they share the same top. The stable sort keeps
        // the document's order for texts at the same spot.
        std::stable_sort(body.begin(), body.end(), [](auto* a, auto* b) {
          return std::pair(a->Rect.top(), a->Rect.left()) <
                 std::pair(b->Rect.top(), b->Rect.left());
        });
        for (const TQRDisplayItem* item : body)
          shown.Body.push_back(item->Text);
      }
      // Appending may move the earlier elements, so a reference obtained from a previous preview
      // must not be used after the next one.
      Previews.push_back(std::move(shown));
    });
  }
  // Undoes SetUp in reverse: the hook and the registered reports go first, then the pointer to the
  // data module, and only then does the base class take down what they used.
  void TearDown() override {
    SetQRPreviewHook({});
    Reports::Clear();
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // The menu's way: refresh, refuse an empty table, preview. Returns what was previewed.
  const TPreviewed& PreviewFromMenu(const std::string& table, std::string_view id) {
    // The count tells a new preview from an older one that is still at the back of the list.
    const size_t before = Previews.size();
    PreviewIfTableNotEmpty(*DataModule->TableByShortName(table), EmptyTableMessage(table), id,
                           true);
    EXPECT_EQ(Previews.size(), before + 1) << id;
    // EXPECT_EQ only records the failure and carries on. Without the throw, back() would return an
    // older preview or, on an empty list, be undefined.
    if (Previews.size() == before) throw Exception("nothing previewed");
    // The reference points into Previews and holds until the next preview is added; a test that
    // needs two documents finishes with the first before asking for the second.
    return Previews.back();
  }

  // Rows of a table that follows its head through a master link, seeded with the link off.
  void SeedDetail(const std::string& shortName, const std::vector<std::string>& columns,
                  const std::vector<std::vector<Variant>>& rows) {
    TQvlTable& table = *DataModule->TableByShortName(shortName);
    // Remembered so that the same link can be put back; the reports need it to find the
    // settlements or items of each head record.
    TDataSource* master = table.MasterSource();
    // While linked, the detail table follows the head's current record, but the seeded rows belong
    // to several heads.
    table.SetMasterSource(nullptr);
    Seed(shortName, columns, rows);
    table.SetMasterSource(master);
  }

  void SeedPartners() {
    // The last partner is stored with an empty address, which differs from a partner that is not
    // stored at all: the first prints the bare separators, the second an empty line.
    Seed("Partner", {"NEV", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
         {{"Alfa Kft.", "1111", "Budapest", "Fő utca", "2"},
          {"Béta Bt.", "6720", "Szeged", "Kárász utca", "5"},
          {"Gamma Zrt.", "9021", "Győr", "Baross út", "1"},
          {"Üres Kft.", "", "", "", ""}});
  }

  // In order of printing, so the newest is at the back. Each test starts with an empty list, as
  // the fixture is made anew for each.
  std::vector<TPreviewed> Previews;
};

// ---- the claim lists ---------------------------------------------------------------------

struct TClaimRegisterCase {
  // What differs between the four claim registers: the head table, its key and partner columns,
  // and the captions their blocks print. One test body can then serve all of them.
  const char* Head;
  const char* Key;
  const char* Partner;
  const char* KeyCaption;
  const char* PartnerCaption;
  const char* AddressCaption;
};

// The order matters, since the test cases refer to these rows by index: 0 for customers, 1 for
// suppliers, 2 for subcontractors, 3 for the other claims.
constexpr TClaimRegisterCase Registers[] = {
    {"Vev_sz_k", "SZLASZ", "VEVO", "Számla száma", "Vevő:", "Vevő címe:"},
    {"Szall_sz_t", "SZLASZ", "SZALL", "Számla száma", "Szállító:", "Szállító címe:"},
    {"Alv_telj", "SZLASZ", "PARTNER", "Számla száma", "Partner:", "Partner címe:"},
    {"Egy_Kov_Kot", "BIZONYLAT", "CIMZ_KEDV_NEV", "Bizonylat száma",
     "Címzett / Kedvezményezett:", "Cím:"},
};

// Five claims K1 ... K5 of Alfa, Béta, Gamma, a partner not stored and the partner without
// an address; K1 has two settlements, K3 one, the others none.
class ClaimListTest : public ListReportTest {
protected:
  void SeedClaims(const TClaimRegisterCase& reg) {
    // The amounts agree with the settlements below: K1 has 1000 + 500 = 1500 settled and K3 has
    // 300. The MEGFIZ values of 10 for K4 and 20 for K5 lie on either side of the limit of 15 used
    // by the filter test.
    Seed(reg.Head, {reg.Key, reg.Partner, "KIEGY", "MEGFIZ", "SUMKIEGY"},
         {{"K1", "Alfa Kft.", 1500.0, 0.0, true},
          {"K2", "Béta Bt.", 0.0, 2000.0, false},
          {"K3", "Gamma Zrt.", 300.0, 700.0, false},
          {"K4", "Nincs Ilyen Kft.", 0.0, 10.0, false},
          {"K5", "Üres Kft.", 0.0, 20.0, false}});
    // The detail table's name is the head's with "_tet" added, and its rows carry the head's key
    // column, by which they belong to a claim.
    SeedDetail(std::string(reg.Head) + "_tet", {reg.Key, "FIZMOD", "DAT", "OSSZEG", "MEGJ"},
               {{"K1", "Átutalás", "2026.01.10", 1000.0, "első"},
                {"K1", "Készpénz", "2026.01.20", 500.0, "második"},
                {"K3", "Csekk", "2026.02.01", 300.0, "egyetlen"}});
  }
};

TEST_F(ClaimListTest, EachBlockShowsItsOwnPartnersAddressItsSettlementsAndTheResult) {
  struct TCase {
    const char* Id;
    // An index instead of a copy, so the captions and table names stay in one place.
    int Register; // in Registers
    const char* Title;
    bool Full;
    const char* SettledCaption;
  };
  const TCase cases[] = {
      {"TQuickReport107", 0, "Vevőkkel Szembeni Követelés Adatok", true, "Megtérült:"},
      {"TQuickReport109", 0, "Vevőkkel Szembeni Követelés Adatok", false, "Megtérült:"},
      {"TQuickReport330", 0, "Lejárt Vevőkkel Szembeni Követelés Adatok", false, "Megtérült:"},
      {"TQuickReport112", 1, "Szállítókkal Szembeni Tartozás Adatok", true, "Megtérítve:"},
      {"TQuickReport113", 1, "Szállítókkal Szembeni Tartozás Adatok", false, "Megtérítve:"},
      {"TQuickReport332", 1, "Lejárt Szállítókkal Szembeni Tartozás Adatok", false, "Megtérítve:"},
      {"TQuickReport117", 2, "Alvállalkozói Teljesítmény Adatok", true, "Megtérült:"},
      {"TQuickReport118", 2, "Alvállalkozói Teljesítmény Adatok", false, "Megtérült:"},
      {"TQuickReport122", 3, "Egyéb Követelés - Kötelezettség Adatok", true, "Megtérült:"},
      {"TQuickReport121", 3, "Egyéb Követelés - Kötelezettség Adatok", false, "Megtérült:"},
  };
  SeedPartners();
  // All four registers are seeded once before the loop, so the reports run one after another over
  // the same tables and a disturbance left by one can show up in the next.
  for (const TClaimRegisterCase& reg : Registers)
    SeedClaims(reg);
  // The shared Partner table stands on a partner none of the claims names.
  ASSERT_TRUE(DataModule->tbl_Partner->Locate("NEV", Variant("Gamma Zrt."), 0));

  // Indexed like the claims K1 to K5. The line is built as postal code, space, town, comma, space,
  // street, space, house number. With four empty parts that leaves " ,  " for K5, while K4's
  // partner is not found and its line is empty.
  const QString addresses[] = {"1111 Budapest, Fő utca 2", "6720 Szeged, Kárász utca 5",
                               "9021 Győr, Baross út 1", "", " ,  "};
  // Each settlement gives four texts in column order: method, date, amount, note. K1 therefore
  // expects eight texts, K3 four and the others none.
  const QStringList settlementsOf[] = {
      {"Átutalás", "2026.01.10", "1 000", "első", "Készpénz", "2026.01.20", "500", "második"},
      {},
      {"Csekk", "2026.02.01", "300", "egyetlen"},
      {},
      {}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    const TClaimRegisterCase& reg = Registers[c.Register];
    const TPreviewed& shown = PreviewFromMenu(reg.Head, c.Id);
    const QStringList& texts = shown.Body;
    // A result of 0 means the title and subtitle are the first two texts of the whole document,
    // not merely present somewhere.
    EXPECT_EQ(FindRun(shown.Texts, {QString::fromUtf8(c.Title),
                                    c.Full ? "/Teljes lista/" : "/Egyszerűsített lista/"}),
              0);
    // The address label's name must not appear as its text, which would mean that no address had
    // been put in it.
    EXPECT_FALSE(texts.contains("QRLabel4"));
    // Each claim's block, from its first caption to the next claim's.
    qsizetype at = 0;
    for (int k = 0; k < 5; ++k) {
      const QString key = QStringLiteral("K%1").arg(k + 1);
      // The search starts at the end of the previous block, so the claims must also appear in the
      // order K1 to K5.
      at = FindRun(texts, {QString::fromUtf8(reg.KeyCaption)}, at);
      ASSERT_GE(at, 0) << k;
      // Gives -1 for the last claim; mid() then takes everything up to the end of the list.
      const qsizetype next = FindRun(texts, {QString::fromUtf8(reg.KeyCaption)}, at + 1);
      const QStringList block = texts.mid(at, next < 0 ? -1 : next - at);
      // A block opens with a row of three captions followed by the row of their values, so the key
      // stands three places after its own caption.
      EXPECT_EQ(block.value(block.indexOf(QString::fromUtf8(reg.KeyCaption)) + 3), key);
      const qsizetype address = block.indexOf(QString::fromUtf8(reg.AddressCaption));
      ASSERT_GE(address, 0);
      // An empty address still takes a place among the texts, so the text after the caption is the
      // address even for K4, not the next caption.
      EXPECT_EQ(block.value(address + 1), addresses[k]) << key.toStdString();
      const qsizetype heading = block.indexOf("Fizetési tételek");
      const qsizetype result = block.indexOf("Eredmény");
      EXPECT_EQ(heading >= 0, c.Full);
      ASSERT_GE(result, 0);
      if (c.Full) {
        EXPECT_EQ(block.mid(heading + 1, 4),
                  QStringList({"Fizetési mód", "Dátum", "Összeg", "Megjegyzés"}));
        // The settlements start five places after the heading, past the heading itself and four
        // column captions, and end where the result begins. For K2 the two positions coincide and
        // the slice is empty.
        EXPECT_EQ(block.mid(heading + 5, result - heading - 5), settlementsOf[k]);
      } else {
        // Looks for settlement methods that only the detail rows hold, so finding one would mean
        // that the simple list prints settlements too.
        EXPECT_FALSE(block.contains("Átutalás") || block.contains("Csekk"));
      }
      const QString settled = k == 0 ? "Igen" : "Nem";
      // Searched from the result heading on, so that an equal caption and value higher up in the
      // block cannot satisfy the check. The amount is KIEGY, printed with a space between
      // thousands, as in "1 500".
      EXPECT_GE(FindRun(block,
                        {"Kiegyenlítve:", k == 0   ? "1 500"
                                          : k == 2 ? "300"
                                                   : "0"},
                        result),
                0);
      EXPECT_GE(FindRun(block, {QString::fromUtf8(c.SettledCaption), settled}, result), 0);
      // After the last claim this moves to the end, so a sixth search would find nothing.
      at = next < 0 ? texts.size() : next;
    }
    // The address lookups for the five claims must not move the shared Partner table from the
    // record it was put on before the loop.
    EXPECT_EQ(DataModule->tbl_Partner->FieldByName("NEV")->AsString(), "Gamma Zrt.");
  }
}

// The simple list of the other claims: title and subtitle on the first page only, and a
// footer of print time, "Ormidal" and the page number on every page.
TEST_F(ClaimListTest, TheOtherClaimsSimpleListHasItsTitleOnceAndTheProgramInItsFooter) {
  SeedPartners();
  SeedClaims(Registers[3]);
  const TPreviewed& shown = PreviewFromMenu("Egy_Kov_Kot", "TQuickReport121");
  // With a single page, a title printed once would look the same as one printed on every page.
  ASSERT_GE(shown.Document.PageCount, 2);
  EXPECT_EQ(shown.Texts.count("Egyéb Követelés - Kötelezettség Adatok"), 1);
  EXPECT_EQ(shown.Texts.count("/Egyszerűsített lista/"), 1);
  EXPECT_EQ(FindRun(shown.Texts, {"Egyéb Követelés - Kötelezettség Adatok"}), 0);
  for (int page = 0; page < shown.Document.PageCount; ++page) {
    const std::vector<QString> texts = shown.Document.PageTexts(page);
    // Whole texts are compared, so the program's name and the page number must each be a text of
    // their own and appear exactly once per page.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Ormidal"), 1) << page;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), QString("%1. oldal").arg(page + 1)), 1)
        << page;
  }
  // The full list keeps its title on every page.
  const TPreviewed& full = PreviewFromMenu("Egy_Kov_Kot", "TQuickReport122");
  // This preview may have moved the stored documents, so the simple list's reference is not used
  // from here on.
  EXPECT_EQ(full.Texts.count("Egyéb Követelés - Kötelezettség Adatok"), full.Document.PageCount);
}

TEST_F(ClaimListTest, ListsFollowTheFilterAndOrderAndLeaveTheTableAsItWas) {
  SeedPartners();
  SeedClaims(Registers[0]);
  // A0 sorts first by its number but fourth by its partner, between Gamma and Nincs, so an order
  // by number cannot pass for the order by partner. Its zero MEGFIZ keeps it out of the filter
  // below.
  Seed("Vev_sz_k", {"SZLASZ", "VEVO", "MEGFIZ"}, {{"A0", "Gyula Bt.", 0.0}});
  TQvlTable& claims = *DataModule->tbl_Vev_sz_k;
  // Reads the claims' numbers in printed order, three places after each key caption, as in the
  // block test.
  const auto blocks = [](const QStringList& texts) {
    QStringList keys;
    for (qsizetype at = texts.indexOf("Számla száma"); at >= 0;
         at = texts.indexOf("Számla száma", at + 1))
      keys.push_back(texts.value(at + 3));
    return keys;
  };
  // The table's state before and after each preview.
  const auto state = [&claims] {
    return claims.Filter() + "|" + std::to_string(claims.Filtered()) + "|" + claims.IndexName() +
           "|" + claims.FieldByName("SZLASZ")->AsString();
  };

  // Lets through 2000, 700 and 20, that is K2, K3 and K5; the values 0 and 10 fall out.
  claims.SetFilter("MEGFIZ > 15");
  claims.SetFiltered(true);
  // Starting from the last record shows that the list goes back to the first by itself; otherwise
  // K2 and K3 would be absent.
  claims.Last();
  std::string before = state();
  EXPECT_EQ(blocks(PreviewFromMenu("Vev_sz_k", "TQuickReport109").Body),
            QStringList({"K2", "K3", "K5"}));
  EXPECT_EQ(state(), before);

  claims.SetFiltered(false);
  claims.SetIndexName("VEVO");
  // K3 is neither first nor last in the partner order, so a report that leaves the table at either
  // end changes the state.
  ASSERT_TRUE(claims.Locate("SZLASZ", Variant("K3"), 0));
  before = state();
  EXPECT_EQ(blocks(PreviewFromMenu("Vev_sz_k", "TQuickReport107").Body),
            QStringList({"K1", "K2", "K3", "A0", "K4", "K5"})); // Alfa, Béta, Gamma, Gyula, ...
  EXPECT_EQ(state(), before);
  claims.SetIndexName("SZLAKELET");

  // The overdue list under the start-up filter: only K2 is due and unsettled.
  Seed("Vev_sz_k", {"SZLASZ", "VEVO", "FIZHI", "SUMKIEGY", "ERT"},
       {{"L1", "Alfa Kft.", "2020.01.01", false, true},
        {"L2", "Béta Bt.", "2020.01.01", true, true},
        {"L3", "Alfa Kft.", "2999.01.01", false, true}});
  // L1 passes; L2 is marked as settled and L3 falls due in 2999. The dates are text written as
  // year, month, day with leading zeros, so comparing them as text orders them by time.
  claims.SetFilter("\"FIZHI\"<='2026.01.01' and SUMKIEGY='false' and ERT='true'");
  claims.SetFiltered(true);
  before = state();
  // Called directly and not through the menu's function, so no count is checked here; the report's
  // name on the next line confirms that the newest preview is this one.
  Reports::Preview("TQuickReport330", true);
  EXPECT_EQ(Previews.back().Report, "TQuickReport330");
  EXPECT_EQ(blocks(Previews.back().Body), QStringList({"L1"}));
  EXPECT_EQ(state(), before);

  // An empty view: the menu's message, no preview.
  claims.SetFilter("SZLASZ = 'nincs'");
  const size_t shown = Previews.size();
  // The expected message has to be set up before the call that shows it, because the call returns
  // only after the message is answered.
  GuiTest::ExpectMessage("Figyelem:", EmptyTableMessage("Vev_sz_k"), mrOk);
  PreviewIfTableNotEmpty(claims, EmptyTableMessage("Vev_sz_k"), "TQuickReport107", true);
  // The table has records but none passes the filter, so emptiness is judged by the filtered view
  // and not by the stored rows.
  EXPECT_EQ(Previews.size(), shown);
}

TEST_F(ClaimListTest, EveryPageHasTheFooterAndThePdfReadsBack) {
  SeedPartners();
  std::vector<std::vector<Variant>> rows;
  QStringList keys;
  for (int i = 1; i <= 60; ++i) {
    // Padded to three digits, V-001 to V-060, so that no key is part of another; with plain
    // numbers, finding V-10 would also satisfy a search for V-1.
    keys.push_back(QStringLiteral("V-%1").arg(i, 3, 10, QChar('0')));
    rows.push_back({keys.back().toStdString(), "Alfa Kft.", 1000.0 * i});
  }
  Seed("Vev_sz_k", {"SZLASZ", "VEVO", "SUMBR"}, rows);
  const TQRDocument& document = PreviewFromMenu("Vev_sz_k", "TQuickReport107").Document;
  // Several pages are needed for the footer loop to mean anything, and the PDF check below looks
  // for the number of page 2.
  ASSERT_GT(document.PageCount, 3);
  const QRegularExpression printTime(R"(^\d{4}\.\d{2}\.\d{2} \d{1,2}:\d{2}:\d{2}$)");
  for (int page = 0; page < document.PageCount; ++page) {
    bool time = false, number = false;
    for (const TQRDisplayItem* item : document.PageItems(page)) {
      // Only texts starting in the last 25 mm of the A4 height, from 272 mm down, can count as the
      // footer.
      if (item->Rect.top() < 297 - 25) continue;
      // The two flags gather over the page's items, since the time and the number are separate
      // texts: one near the left margin, the other right-aligned and ending beyond 190 mm.
      time |= printTime.match(item->Text).hasMatch() && item->Rect.left() < 20;
      number |= item->Text == QStringLiteral("%1. oldal").arg(page + 1) &&
                item->Alignment == TQRAlignment::Right && item->Rect.right() > 190;
    }
    EXPECT_TRUE(time && number) << "page " << page + 1;
  }

  QTemporaryDir dir;
  ASSERT_TRUE(document.SaveToPdf(dir.filePath("list.pdf")));
  QProcess extract;
  // Needs the pdftotext program on the search path; if it cannot be started, waiting for it fails
  // and the test stops there. The final dash sends the text to standard output.
  extract.start("pdftotext", {"-layout", dir.filePath("list.pdf"), "-"});
  ASSERT_TRUE(extract.waitForFinished(60000));
  const QString text = QString::fromUtf8(extract.readAllStandardOutput());
  for (const QString& expected :
       {QString("Vevőkkel Szembeni Követelés Adatok"), QString("/Teljes lista/"),
        QString("2. oldal"), QString("1111 Budapest, Fő utca 2")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
  // Looks for all 60 claims in the file, so a block lost at a page break or while saving would be
  // noticed.
  for (const QString& key : keys)
    EXPECT_TRUE(text.contains(key)) << key.toStdString();
}

// ---- the thirteen lists of the other registers ------------------------------------------------

struct TListCase {
  // One expected list: which report over which table, how it begins and which runs of texts must
  // follow in order. The runs need not touch, so a case can name only the parts that matter.
  const char* Id;
  const char* Table;
  QStringList Top;               // title and subtitle
  std::vector<QStringList> Runs; // consecutive texts, each found after the one before
  bool Landscape = false;
};

TEST_F(ListReportTest, SimpleAndFullListsOfTheRegisters) {
  // Stored with Béta first but expected with Alfa first, so the lists must follow the table's
  // order and not the order of entry.
  Seed("Partner",
       {"NEV", "TIP", "ORSZ", "IRSZAM", "TELEP", "UTCA", "HAZSZ", "TEL", "ADOSZ", "MEGJ"},
       {{"Béta Bt.", "Bt.", "Magyarország", "6720", "Szeged", "Kárász utca", "5", "62-111",
         "22222222-2-06", "Régi vevő"},
        {"Alfa Kft.", "Kft.", "Magyarország", "1111", "Budapest", "Fő utca", "2", "1-234",
         "11111111-2-41", "Jó partner"}});
  const std::vector<std::string> heads = {"SZLASZ",    "IRSZ",  "TELEP",   "UTCA",   "HAZSZ",
                                          "SZLAKELET", "FIZHI", "SUMNETT", "SUMAFA", "SUMBR"};
  // The fractions show the rounding to whole numbers: 2000.4 prints as 2 000, and the net sum of
  // 3000.4 as 3 000.
  const std::vector<std::vector<Variant>> invoices = {
      {"B-1", "1111", "Budapest", "Fő utca", "2", "2026.01.05", "2026.01.20", 1000.0, 270.0,
       1270.0},
      {"B-2", "6720", "Szeged", "Kárász utca", "5", "2026.02.01", "2026.02.15", 2000.4, 540.0,
       2540.4}};
  // Incoming and outgoing invoices get the same rows and differ only in the partner column's name,
  // so both pairs of reports can be held to the same values.
  for (const auto& [table, partner] : {std::pair{"In_Szamla", "SZALL"}, {"Out_Szamla", "VEVO"}}) {
    std::vector<std::string> columns = heads;
    columns.push_back(partner);
    auto rows = invoices;
    rows[0].push_back("Alfa Kft.");
    rows[1].push_back("Béta Bt.");
    Seed(table, columns, rows);
    SeedDetail(std::string(table) + "_Tet", {"SZLASZ", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY"},
               {{"B-1", 1, "CS-1", "Csavar", 10},
                {"B-1", 2, "AN-1", "Anya", 20},
                {"B-2", 1, "AL-1", "Alátét", 5}});
  }
  // The columns not seeded here, and the empty date of the second row, print as empty texts that
  // still hold their place in the line.
  Seed("Szig_sz_ny",
       {"SORSZ", "NY_NEV", "NY_SZAMJEL", "NY_SORSZ_TOL", "NY_SORSZ_IG", "BESZKELT", "BESZBIZSZ",
        "HVETKELT", "STORNVA"},
       {{1, "Számlatömb", "AB", "0001", "0050", "2026.01.02", "BZ-1", "2026.01.03", false},
        {2, "Nyugtatömb", "CD", "0100", "0150", "2026.01.04", "BZ-2", "", true}});
  // The stock values are price times quantity, 5 x 100 = 500 and 10 x 25 = 250, which gives the
  // expected sum of 750.
  Seed("Termek", {"MEGNEV", "TIP", "GYARTO", "AKTK", "BAR", "KERT", "KERTDAT", "LEIRAS"},
       {{"Csavar", "Vas", "Acme", 5, 100, 500, "2026.01.01", "Horganyzott"},
        {"Anya", "Vas", "Acme", 10, 25, 250, "2026.01.01", "M6"}});
  Seed("Iktatas", {"ISZ", "ERKDAT", "TIP", "CIM", "PARTNER", "IRANY", "STORNO", "EGYEB"},
       {{"I-1", "2026.03.01", "Levél", "Ajánlat", "Alfa Kft.", "Bejövő", false, "Sürgős"},
        {"I-2", "2026.03.02", "Fax", "Megrendelés", "Béta Bt.", "Kimenő", true, ""}});
  Seed("TE_Kisert", {"SORSZ", "LELTSZ", "MEGNEV", "BESZKELT", "BESZERT", "FELHH", "STORNVA"},
       {{1, "L-1", "Szék", "2026.01.10", 12500.0, "Iroda", false},
        {2, "L-2", "Asztal", "2026.01.11", 30000.0, "Raktár", false}});

  const QString simple = "/Egyszerűsített lista/";
  const QString full = "/Teljes lista/";
  const TListCase cases[] = {
      {"TQuickReport98",
       "Partner",
       {"Partner Adatok", simple},
       {{"Név", "Típus", "Cím", "Telefon", "Adószám"},
        {"Alfa Kft.", "Kft.", "1111 Budapest, Fő utca 2", "1-234", "11111111-2-41"},
        {"Béta Bt.", "Bt.", "6720 Szeged, Kárász utca 5", "62-111", "22222222-2-06"}}},
      {"TQuickReport99",
       "Partner",
       {"Partner Adatok", full},
       {{"Név:", "Típus:", "Ország:", "Alfa Kft.", "Kft.", "Magyarország"},
        {"Ir. szám:", "Település:", "Utca:", "1111", "Budapest", "Fő utca"},
        {"Megjegyzések /Leírások/:", "Jó partner"},
        {"Név:", "Típus:", "Ország:", "Béta Bt.", "Bt.", "Magyarország"},
        {"Megjegyzések /Leírások/:", "Régi vevő"}}},
      {"TQuickReport149",
       "In_Szamla",
       {"Bejövő Számla Adatok", simple},
       {{"Számla száma", "Szállító", "Számla kelte", "Fizetési határidő", "Nettó összesen",
         "ÁFA összesen", "Bruttó összesen"},
        {"B-1", "Alfa Kft.", "2026.01.05", "2026.01.20", "1 000", "270", "1 270"},
        {"B-2", "Béta Bt.", "2026.02.01", "2026.02.15", "2 000", "540", "2 540"},
        {"Összesen:", "3 000", "810", "3 810"}}},
      {"TQuickReport150",
       "In_Szamla",
       {"Bejövő Számla Adatok", full},
       {{"Szállító:", "Alfa Kft."},
        {"Cím:", "1111 Budapest Fő utca 2"},
        {"B-1", "2026.01.05"},
        {"T. sz.", "Cikkszám", "Megnevezés", "Menny."},
        {"1", "CS-1", "Csavar", "10"},
        {"2", "AN-1", "Anya", "20"},
        {"Számla végösszege"},
        {"Bruttó össz.:", "1 270"},
        {"Szállító:", "Béta Bt."},
        {"1", "AL-1", "Alátét", "5"},
        {"Bruttó össz.:", "2 540"}}},
      {"TQuickReport103",
       "Out_Szamla",
       {"Kimenő Számla Adatok", simple},
       {{"Számla száma", "Vevő", "Számla kelte"},
        {"B-1", "Alfa Kft.", "2026.01.05"},
        {"B-2", "Béta Bt.", "2026.02.01"},
        {"Összesen:", "3 000", "810", "3 810"}}},
      {"TQuickReport104",
       "Out_Szamla",
       {"Kimenő Számla Adatok", full},
       {{"Vevő:", "Alfa Kft."},
        {"1", "CS-1", "Csavar", "10"},
        {"Vevő:", "Béta Bt."},
        {"1", "AL-1", "Alátét", "5"}}},
      {"TQuickReport127",
       "Szig_sz_ny",
       {"Szigorú Számadású Nyomtatvány Adatok", ""},
       {{"Sorszám", "Nyomtatvány neve", "Számjel", "Sorsz. - tól", "Sorsz. - ig", "Besz. kelt",
         "Beszerzési bizonylat", "Haszn. vét.", "Felh. kelte", "Kis. kelte", "Sztornózva"},
        {"1", "Számlatömb", "AB", "0001", "0050", "2026.01.02", "BZ-1", "2026.01.03", "", "",
         "Nem"},
        {"2", "Nyugtatömb", "CD", "0100", "0150", "2026.01.04", "BZ-2", "", "", "", "Igen"}},
       true},
      {"TQuickReport132",
       "Termek",
       {"Termék Adatok", simple},
       {{"Megnevezés", "Típus", "Gyártó", "Akt. készlet", "Ut. besz.-i ár", "Készlet érték",
         "K. ért. sz. d."},
        {"Anya", "Vas", "Acme", "10", "25", "250", "2026.01.01"},
        {"Csavar", "Vas", "Acme", "5", "100", "500", "2026.01.01"},
        {"Összesen:", "750"}}},
      {"TQuickReport131",
       "Termek",
       {"Termék Adatok", full},
       {{"Megnevezés", "Típus", "Anya", "Vas"},
        {"Leírás:", "M6"},
        {"Megnevezés", "Típus", "Csavar", "Vas"},
        {"Leírás:", "Horganyzott"}}},
      {"TQuickReport138",
       "Iktatas",
       {"Iktatás Adatok", simple},
       {{"Iktató szám", "Érkezés dátuma", "Típus", "Cím", "Partner", "Irány", "Sztornózva"},
        {"I-1", "2026.03.01", "Levél", "Ajánlat", "Alfa Kft.", "Bejövő", "Nem"},
        {"I-2", "2026.03.02", "Fax", "Megrendelés", "Béta Bt.", "Kimenő", "Igen"}}},
      {"TQuickReport137",
       "Iktatas",
       {"Iktatás Adatok", full},
       {{"Iktatószám", "Érkezés dátuma", "Sztornózva", "I-1", "2026.03.01", "Nem"},
        {"Cím", "Ajánlat"},
        {"Egyéb:", "Sürgős"},
        {"Iktatószám", "Érkezés dátuma", "Sztornózva", "I-2", "2026.03.02", "Igen"}}},
      {"TQuickReport343",
       "TE_Kisert",
       {"Kisértékű Tárgyi Eszköz Adatok", simple},
       {{"Sorszám", "Leltári szám", "Megnevezés", "Besz. kelte", "Besz.-i érték",
         "Felhasználás helye", "Sztornózva"},
        {"1", "L-1", "Szék", "2026.01.10", "12 500", "Iroda", "Nem"},
        {"2", "L-2", "Asztal", "2026.01.11", "30 000", "Raktár", "Nem"},
        {"Összesen:", "42 500"}}},
      {"TQuickReport342",
       "TE_Kisert",
       {"Kisértékű Tárgyi Eszköz Adatok", full},
       {{"Sorszám", "Leltári szám", "Sztornózva", "1", "L-1", "Nem"},
        {"Beszerzési bizonylat", "Beszerzés kelte", "Beszerzési érték", "", "2026.01.10", "12 500"},
        {"Egyéb megjegyzések"},
        {"Sorszám", "Leltári szám", "Sztornózva", "2", "L-2", "Nem"}}},
  };
  // The column that identifies a record in each table, used to tell whether the current record is
  // the same after printing.
  const std::map<std::string, std::string> keys = {
      {"Partner", "NEV"},      {"In_Szamla", "SZLASZ"}, {"Out_Szamla", "SZLASZ"},
      {"Szig_sz_ny", "SORSZ"}, {"Termek", "MEGNEV"},    {"Iktatas", "ISZ"},
      {"TE_Kisert", "SORSZ"}};
  for (const TListCase& c : cases) {
    SCOPED_TRACE(c.Id);
    TQvlTable& table = *DataModule->TableByShortName(c.Table);
    // With the table on its last record, a list that began at the current one would miss the
    // earlier records.
    table.Last();
    const std::string key = keys.at(c.Table);
    const std::string current = table.FieldByName(key)->AsString();
    const TPreviewed& shown = PreviewFromMenu(c.Table, c.Id);
    EXPECT_EQ(shown.Texts.mid(0, 2), c.Top);
    qsizetype at = 0;
    for (const QStringList& run : c.Runs) {
      const qsizetype found = FindRun(shown.Texts, run, at);
      EXPECT_GE(found, 0) << run.join(" | ").toStdString();
      // Moves past the run just found, so a repeated caption must be matched by a later block.
      // After a miss the position stays, and the remaining runs are still checked.
      if (found >= 0) at = found + run.size();
    }
    EXPECT_EQ(shown.Document.PageSize.width(), c.Landscape ? 297 : 210);
    // The footer's page number ends at the right margin of either page.
    bool numbered = false;
    for (const TQRDisplayItem* item : shown.Document.PageItems(0))
      if (item->Text == "1. oldal") {
        numbered = true;
        // The number must end 10 mm from the paper's edge, at 200 mm on an upright page and 287 mm
        // on a landscape one, which shows that the footer follows the page's width.
        EXPECT_NEAR(item->Rect.right(), shown.Document.PageSize.width() - 10, 0.5);
      }
    // Without this flag, a page lacking the number would pass, because the check inside the loop
    // would not run.
    EXPECT_TRUE(numbered);
    EXPECT_EQ(table.FieldByName(key)->AsString(), current);
  }
}

TEST_F(ListReportTest, EveryListIsRegisteredAndAnUnknownIdIsRefused) {
  for (std::string_view id : ListReportIds()) {
    EXPECT_TRUE(Reports::IsRegistered(id)) << id;
    // Makes each report on empty tables, which must already work without records, and looks only
    // for its footer band.
    EXPECT_NE(MakeListReport(id)->FindBand(TQRBandType::PageFooter), nullptr) << id;
  }
  // The id has the usual form but is not among the list reports, so it must be refused with an
  // exception and not answered with a null pointer.
  EXPECT_THROW(MakeListReport("TQuickReport96"), Exception);
}

} // namespace
