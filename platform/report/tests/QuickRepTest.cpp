/*
 * Checks the report layout, its PDF output, the preview window and the report-job printout. Each
 * test gets a fresh TReportFixture, whose SetUp makes sure a QApplication exists and then fills 60
 * invoices and their items; Sample builds a full report over them. Layout checks read the display
 * list, where the order of the texts is the order of printing. PDF checks run pdftotext and
 * pdfinfo on the written file, so these two programs must be on the path.
 */
#include "QuickRep.h"
#include "QRPreview.h"
#include "QplJobPrinter.h"
#include "UiApplication.h"

#include "DbFields.h"
#include "MemDataSet.h"
#include "TestDir.h"

#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplSystem.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace {

// Fonts and widgets need a QApplication, and it keeps a reference to argc, so the arguments are
// static and the object is not deleted. The platform has to be set before it is made; one chosen
// by the environment wins over offscreen.
QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_report_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* made = new QApplication(argc, argv);
    InstallFontSubstitutions();
    return made;
  }();
  return *app;
}

// Gives back standard output alone, after at most 60 seconds. A program that cannot start yields
// an empty text, which then shows up as missing texts or as -1 pages.
std::string Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  return process.readAllStandardOutput().toStdString();
}

std::string PdfText(const QString& file) {
  return Run("pdftotext", {"-layout", file, "-"});
}

// The 6 is the length of "Pages:", and stoi skips the blanks after it. Without that line the
// result is -1, which no page check accepts.
int PdfPages(const QString& file) {
  const std::string info = Run("pdfinfo", {file});
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string PdfPageSize(const QString& file) {
  const std::string info = Run("pdfinfo", {file});
  const size_t at = info.find("Page size:");
  return at == std::string::npos ? "" : info.substr(at, info.find('\n', at) - at);
}

// The test table: 60 invoices (SZLASZ, VEVO, OSSZEG), items of every fifth invoice
// (SZLASZ, TETEL, ERTEK) following their invoice through the master link.
struct TReportFixture : ::testing::Test {
  TMemDataSet Heads, Items;
  TDataSource HeadSource;
  TTestDir Dir;
  double Total = 0;

  void SetUp() override {
    App();
    Heads.DefineField("SZLASZ", ftString, 10);
    Heads.DefineField("VEVO", ftString, 40);
    Heads.DefineField("OSSZEG", ftFloat);
    Items.DefineField("SZLASZ", ftString, 10);
    Items.DefineField("TETEL", ftString, 30);
    Items.DefineField("ERTEK", ftFloat);
    HeadSource.SetDataSet(&Heads);
    // The link makes Items show the rows whose SZLASZ equals that of the current row in Heads, so
    // moving in Heads changes what a pass over Items finds.
    Items.SetMasterSource(&HeadSource);
    Items.SetMasterFields("SZLASZ");
    Heads.Open();
    const char* buyers[] = {"Kovács Ödön Bt.", "Győri Fűrész Kft.", "Szőke Árpád"};
    // The amounts run from 1250 to 60250 and add up to 1000 * 1830 + 60 * 250 = 1845000, the total
    // the tests expect.
    for (int i = 1; i <= 60; ++i) {
      const double amount = 1000.0 * i + 250;
      Total += amount;
      Heads.AddRow({Key(i), std::string(buyers[i % 3]), amount});
    }
    Items.Open();
    // Twelve invoices, 5 to 60, get two items each: 24 rows.
    for (int i = 5; i <= 60; i += 5)
      for (int k = 1; k <= 2; ++k)
        Items.AddRow({Key(i), "tétel " + std::to_string(i) + "/" + std::to_string(k), 10.0 * k});
    // The tests count on SZ1001 being the current record when they start.
    Heads.First();
  }
  static std::string Key(int i) { return "SZ" + std::to_string(1000 + i); }

  // The sample report: title header, a detail row per invoice, item rows, the summary
  // with the sum, and the page footer with the print date and the page number.
  std::unique_ptr<TQuickReport> Sample(bool headerEveryPage) {
    auto report = std::make_unique<TQuickReport>("QuickReport1");
    report->Title = "Számlák";
    TQRBand& header = report->AddBand(TQRBandType::PageHeader, 22);
    header.FirstPageOnly = !headerEveryPage;
    TQRItem& title = header.AddLabel("QRLabel1", {0, 0, 190, 8}, "Számlák listája");
    title.Font.Size = 14;
    title.Font.Bold = true;
    header.AddLabel("QRLabel2", {0, 12, 30, 5}, "Számlaszám");
    header.AddLabel("QRLabel3", {35, 12, 100, 5}, "Vevő");
    header.AddLabel("QRLabel4", {150, 12, 40, 5}, "Összeg").Alignment = TQRAlignment::Right;
    header.AddRule("QRShape1", {0, 19, 190, 1}, TQRRuleStyle::Double);
    TQRBand& detail = report->AddBand(TQRBandType::Detail, 5.5);
    detail.DataSet = &Heads;
    detail.AddDBText("QRDBText1", {0, 0.5, 30, 5}, "SZLASZ");
    detail.AddDBText("QRDBText2", {35, 0.5, 100, 5}, "VEVO");
    TQRItem& amount = detail.AddDBText("QRDBText3", {150, 0.5, 40, 5}, "OSSZEG");
    amount.Alignment = TQRAlignment::Right;
    amount.Decimals = 0;
    TQRBand& sub = report->AddBand(TQRBandType::SubDetail, 5.2);
    sub.DataSet = &Items;
    sub.Master = &detail;
    sub.AddDBText("QRDBText4", {40, 0, 60, 4.5}, "TETEL").Font.Italic = true;
    TQRItem& value = sub.AddDBText("QRDBText5", {100, 0, 30, 4.5}, "ERTEK");
    value.Alignment = TQRAlignment::Right;
    value.Decimals = 2;
    sub.AddRule("QRShape2", {40, 4.8, 90, 0.4}, TQRRuleStyle::Dashed);
    TQRBand& summary = report->AddBand(TQRBandType::Summary, 13);
    summary.AddRule("QRShape3", {110, 1.5, 80, 1}, TQRRuleStyle::Solid);
    TQRItem& label = summary.AddLabel("QRLabel5", {110, 4, 40, 6}, "Végösszesen:");
    label.Font.Bold = true;
    // No dataset is named, so the sum runs over the detail's, Heads. Decimals stay at -1, so a
    // whole total prints without a fraction.
    TQRItem& sum = summary.AddSum("QRExpr1", {150, 4, 40, 6}, "OSSZEG");
    sum.Font.Bold = true;
    TQRBand& footer = report->AddBand(TQRBandType::PageFooter, 8);
    footer.AddRule("QRShape4", {0, 0, 190, 1});
    footer.AddSysData("QRSysData1", {0, 2, 60, 5}, TQRSysData::DateTime);
    // Added last, so the page number is the last text on its page; HeaderFooterAndPages relies on
    // that.
    footer.AddSysData("QRSysData2", {150, 2, 40, 5}, TQRSysData::PageNumber).Alignment =
        TQRAlignment::Right;
    return report;
  }
  static int Count(const std::vector<QString>& texts, const QString& text) {
    return int(std::count(texts.begin(), texts.end(), text));
  }
};

TEST_F(TReportFixture, HeaderFooterAndPages) {
  for (bool everyPage : {false, true}) {
    SCOPED_TRACE(everyPage);
    const TQRDocument doc = Sample(everyPage)->Prepare();
    // The rows alone take 60 * 5.5 = 330 mm, while the first page has 279 - 32 = 247 for them, so
    // one page cannot be enough.
    ASSERT_GE(doc.PageCount, 2);
    for (int page = 0; page < doc.PageCount; ++page) {
      const std::vector<QString> texts = doc.PageTexts(page);
      EXPECT_EQ(Count(texts, "Számlák listája"), page == 0 || everyPage ? 1 : 0) << page;
      EXPECT_EQ(texts.back(), QString::number(page + 1) + ". oldal");
    }
    // Every invoice once, in order.
    std::vector<QString> keys;
    for (int page = 0; page < doc.PageCount; ++page)
      for (const QString& t : doc.PageTexts(page))
        if (t.startsWith("SZ")) keys.push_back(t);
    ASSERT_EQ(keys.size(), 60u);
    EXPECT_EQ(keys.front(), "SZ1001");
    EXPECT_EQ(keys.back(), "SZ1060");
    // Nothing reaches into the footer or the bottom margin.
    for (const TQRDisplayItem& item : doc.Items) {
      if (item.Kind == TQRDisplayItem::TKind::Text && item.Text.startsWith("SZ")) {
        // The footer begins at 279 mm: 297 less the margin of 10 and the footer's 8.
        EXPECT_LE(item.Rect.bottom(), 297 - 10 - 8 + 1e-6);
      }
    }
  }
  // The walk gave the dataset its current record back.
  EXPECT_EQ(Heads.FieldByName("SZLASZ")->AsString(), "SZ1001");
  // A record in the middle tells a true return from a mere First: seven on from SZ1001 is SZ1008.
  Heads.MoveBy(7);
  Sample(true)->Prepare();
  EXPECT_EQ(Heads.FieldByName("SZLASZ")->AsString(), "SZ1008");
}

TEST_F(TReportFixture, SubDetailsSummaryAndOnPrint) {
  auto report = Sample(true);
  // The handler sits on the item and runs each time the header is printed, so the count below must
  // equal the number of pages.
  report->FindItem("QRLabel3")->OnPrint = [](TQRItem&, QString& text) { text = "Partner"; };
  const TQRDocument doc = report->Prepare();
  std::vector<QString> all;
  for (int page = 0; page < doc.PageCount; ++page)
    for (const QString& t : doc.PageTexts(page))
      all.push_back(t);
  EXPECT_EQ(Count(all, "Partner"), doc.PageCount);
  EXPECT_EQ(Count(all, "Vevő"), 0);
  // The items of SZ1005 come right after its row, and nowhere else.
  const auto at = std::find(all.begin(), all.end(), "SZ1005") - all.begin();
  // An invoice row gives three texts (number, buyer, amount) and rules give none, so the first
  // item is at + 3. Two items of two texts each follow, and the next invoice is at + 7. The row
  // ends at 10 + 22 + 5 * 5.5 = 59.5 mm, far from a page break, which would put footer and header
  // texts in between.
  EXPECT_EQ(all[at + 3], "tétel 5/1");
  EXPECT_EQ(all[at + 4], "10,00");
  EXPECT_EQ(all[at + 5], "tétel 5/2");
  EXPECT_EQ(all[at + 7], "SZ1006");
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& t) { return t.startsWith("tétel"); }),
            24);
  // The summary: the table's sum, right-aligned under the amounts.
  const auto label = std::find(all.begin(), all.end(), "Végösszesen:");
  ASSERT_NE(label, all.end());
  EXPECT_EQ(*(label + 1), QRFormatNumber(Total, 0));
  EXPECT_EQ(QRFormatNumber(Total, 0), "1 845 000");
  EXPECT_EQ(QRFormatNumber(-1234.5, 2), "-1 234,50");
}

TEST_F(TReportFixture, OneRecordAPageLandscapeAndImages) {
  TMemDataSet pictures;
  pictures.DefineField("NEV", ftString, 20);
  pictures.DefineField("KEP", ftBlob);
  pictures.Open();
  QImage wide(400, 100, QImage::Format_RGB32);
  wide.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  wide.save(&buffer, "PNG");
  for (const char* name : {"első", "második", "harmadik"}) {
    pictures.Append();
    pictures.FieldByName("NEV")->SetAsString(name);
    static_cast<TBlobField*>(pictures.FieldByName("KEP"))
        ->SetAsBytes(std::vector<uint8_t>(png.begin(), png.end()));
    pictures.Post();
  }
  TQuickReport report("QuickReport2");
  // A page has 297 - 10 - 10 - 10 = 267 mm for the body, so one band of 254 fits and a second does
  // not: three records make three pages.
  TQRBand& detail = report.AddBand(TQRBandType::Detail, 254);
  detail.DataSet = &pictures;
  detail.AddDBText("QRDBText1", {0, 0, 100, 6}, "NEV");
  detail.AddImage("QRImage1", {0, 10, 50, 50}, "KEP");
  report.AddBand(TQRBandType::PageFooter, 10)
      .AddSysData("QRSysData1", {0, 2, 40, 5}, TQRSysData::PageNumber);
  TQRDocument doc = report.Prepare();
  ASSERT_EQ(doc.PageCount, 3);
  EXPECT_EQ(doc.PageTexts(1), (std::vector<QString>{"második", "2. oldal"}));
  const auto images = [&](int page) {
    std::vector<const TQRDisplayItem*> found;
    for (const TQRDisplayItem* item : doc.PageItems(page))
      if (item->Kind == TQRDisplayItem::TKind::Image) found.push_back(item);
    return found;
  };
  ASSERT_EQ(images(0).size(), 1u);
  // 400 x 100 in a 50 x 50 frame: 50 x 12.5, centred in the frame.
  const QRectF r = images(0)[0]->Rect;
  EXPECT_NEAR(r.width(), 50, 1e-9);
  EXPECT_NEAR(r.height(), 12.5, 1e-9);
  // The page margin, the item's own 10 and half of the 37.5 mm that the picture leaves free in its
  // frame.
  EXPECT_NEAR(r.top(), 10 + 10 + 18.75, 1e-9);

  report.SetPage(true);
  doc = report.Prepare();
  EXPECT_EQ(doc.PageSize, QSizeF(297, 210));
  // 254 mm does not fit a landscape page's 180: each record still prints on a page.
  EXPECT_EQ(doc.PageCount, 3);
  const QString pdf = QString::fromStdString(Dir.Path() + "/landscape.pdf");
  ASSERT_TRUE(doc.SaveToPdf(pdf));
  // PDF sizes are in points, 72 to the inch: 297 / 25.4 * 72 = 841.9 and 210 / 25.4 * 72 = 595.3.
  EXPECT_NE(PdfPageSize(pdf).find("842 x 595"), std::string::npos) << PdfPageSize(pdf);
}

TEST_F(TReportFixture, PdfKeepsTheHungarianTexts) {
  const QString pdf = QString::fromStdString(Dir.Path() + "/szamlak.pdf");
  auto report = Sample(true);
  // SaveToPdf prepares the report a second time. The equal page count and the total of 1 845 000
  // show that nothing, the running sum above all, carries over from the first time.
  const int pages = report->Prepare().PageCount;
  ASSERT_TRUE(report->SaveToPdf(pdf));
  EXPECT_EQ(PdfPages(pdf), pages);
  const std::string text = PdfText(pdf);
  for (const char* expected :
       {"Számlák listája", "Kovács Ödön Bt.", "Győri Fűrész Kft.", "Szőke Árpád", "tétel 5/1",
        "Végösszesen:", "1 845 000", "1. oldal", "2. oldal"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // A directory that does not exist must come back as false, not as an exception.
  EXPECT_FALSE(TQRDocument().SaveToPdf(QString::fromStdString(Dir.Path() + "/no/such/dir.pdf")));
}

TEST_F(TReportFixture, ThePreviewHookWritesAPdfAndReturns) {
  SetQRPreviewHook(QRPreviewToPdfHook(QString::fromStdString(Dir.Path())));
  // Two separate reports share the name QuickReport1, and the hook counts by name, so the second
  // file gets the -2.
  Sample(false)->PreviewModal();
  Sample(false)->Preview();
  // The hook is global and would go on catching previews in later tests, with a directory that
  // belongs to this one.
  SetQRPreviewHook(nullptr);
  EXPECT_GE(PdfPages(QString::fromStdString(Dir.Path() + "/QuickReport1.pdf")), 2);
  EXPECT_GE(PdfPages(QString::fromStdString(Dir.Path() + "/QuickReport1-2.pdf")), 2);
}

TEST_F(TReportFixture, ThePreviewOpensAtZoomToFitAndPages) {
  TQRPreview preview(Sample(true)->Prepare(), "Számlák");
  preview.resize(700, 900);
  preview.show();
  QApplication::processEvents();
  EXPECT_TRUE(preview.FitsPage());
  const int pages = preview.Document().PageCount;
  EXPECT_EQ(preview.PageText(), QString("1 / %1").arg(pages));
  preview.NextPage();
  EXPECT_EQ(preview.PageText(), QString("2 / %1").arg(pages));
  preview.PriorPage();
  preview.PriorPage(); // stays on the first page
  EXPECT_EQ(preview.CurrentPage(), 0);
  const double fit = preview.Zoom();
  // A manual step leaves the fit mode. One step in and two out must end below the fit; ZoomToFit
  // then gives the same value as before, because the window kept its size.
  preview.ZoomIn();
  EXPECT_FALSE(preview.FitsPage());
  EXPECT_GT(preview.Zoom(), fit);
  preview.ZoomOut();
  preview.ZoomOut();
  EXPECT_LT(preview.Zoom(), fit);
  preview.ZoomToFit();
  EXPECT_DOUBLE_EQ(preview.Zoom(), fit);
  // A picture of the window for the eye (written where ORMIDAL_SCREENSHOT_DIR says).
  const QString shots = qEnvironmentVariable("ORMIDAL_SCREENSHOT_DIR");
  if (!shots.isEmpty()) {
    preview.grab().save(shots + "/preview-page1.png");
    preview.NextPage();
    QApplication::processEvents();
    preview.grab().save(shots + "/preview-page2.png");
  }
}

// The preview opens within the screen's free area, its footer and buttons on screen: at
// 900 x 1000 where there is room, else as large as the area allows (the test screen is
// smaller than 900 x 1000 in at least one direction).
TEST_F(TReportFixture, ThePreviewOpensWithinTheScreen) {
  TQRPreview preview(Sample(true)->Prepare(), "Számlák");
  preview.show();
  QApplication::processEvents();
  const QRect area = preview.screen()->availableGeometry();
  // On a larger screen the window could open at its full size and the limit would go untested, so
  // the test fails here instead of passing for nothing.
  ASSERT_TRUE(area.width() < 900 || area.height() < 1000) << "a screen of 800 x 600 is expected";
  EXPECT_TRUE(area.contains(preview.frameGeometry()))
      << preview.frameGeometry().width() << "x" << preview.frameGeometry().height();
  // On an area of 800 x 600 this asks for at least 760 by 540, so a needlessly small window fails
  // too.
  EXPECT_GE(preview.width(), std::min(900, area.width() - 40));
  EXPECT_GE(preview.height(), std::min(1000, area.height() - 60));
  EXPECT_TRUE(preview.FitsPage());
}

// A report job through the printout into a display list, then a PDF.
TEST_F(TReportFixture, AReportJobPrintsThreePages) {
  TQplDbEnvironment environment(&QplSystemLibrary(), nullptr);
  environment.SetLanguages(QplGerman);
  TQplCompiler compiler(&environment);
  TQplContext context(&QplSystemLibrary(), nullptr);
  TQplInterpreter interpreter;
  TQplJobPrinter printer;
  printer.Attach(interpreter);
  // The margins are in the printer's units of 0.1 mm: 200 is 20 mm and 150 is 15 mm, the limits
  // checked further down.
  std::string source = ".font Cim = Tahoma, 14, b\r\n.font Szoveg = Arial, 10\r\n"
                       ".prologue\r\n.PO 200, MT 200, MR 200, MB 150\r\n.setfont Cim\r\n"
                       "Árvíztűrő tükörfúrógép\r\n.setfont Szoveg\r\n";
  // Each of these lines is meant to be wider than the 170 mm between the margins, so that wrapping
  // is tested and the text runs on to a third page.
  for (int i = 1; i <= 75; ++i)
    source += "Sor " + std::to_string(i) +
              ": őrült ütemű szövegfolyam, amely a sor végén "
              "átcsúszik a következő sorba, mert hosszabb a szélességnél\r\n";
  // The first page opens with the title from the prologue and the later ones with this header,
  // which is what the loop over the pages checks.
  source += ".header\r\n.setfont Szoveg\r\nFolytatás\r\n.footer\r\n.setfont Szoveg\r\n"
            "$Seite. oldal\r\n";
  TQPlProgram program;
  TQplUnitList units{{"Lista.job", "", "", source}};
  compiler.Compile(units, "", &environment, &program);
  interpreter.PrintJob("Lista", &program, &context);
  const TQRDocument doc = printer.TakeDocument();
  ASSERT_EQ(doc.PageCount, 3);
  // The texts of a page joined line by line ("$Seite. oldal" prints as two texts).
  const auto lines = [&](int page) {
    // The map sorts the lines from top to bottom and joins texts whose tops are exactly equal, in
    // the order they were printed. A difference in the last digit would split a line.
    std::map<double, QString> byTop;
    for (const TQRDisplayItem* item : doc.PageItems(page))
      byTop[item->Rect.top()] += item->Text;
    std::vector<QString> joined;
    for (auto& [top, text] : byTop)
      joined.push_back(text);
    return joined;
  };
  for (int page = 0; page < 3; ++page) {
    const std::vector<QString> texts = lines(page);
    EXPECT_EQ(texts.back(), QString::number(page + 1) + ". oldal");
    EXPECT_EQ(texts.front(), page == 0 ? "Árvíztűrő tükörfúrógép" : "Folytatás");
  }
  // Everything stays inside the margins: 20 mm left and right, 20 mm at the top, 15 mm
  // at the bottom.
  for (const TQRDisplayItem& item : doc.Items) {
    EXPECT_GE(item.Rect.left(), 20 - 1e-9);
    EXPECT_LE(item.Rect.right(), 190 + 1e-9) << item.Text.toStdString();
    EXPECT_GE(item.Rect.top(), 20 - 1e-9);
    EXPECT_LE(item.Rect.bottom(), 297 - 15 + 1e-9);
  }
  const QString pdf = QString::fromStdString(Dir.Path() + "/lista.pdf");
  ASSERT_TRUE(doc.SaveToPdf(pdf));
  EXPECT_EQ(PdfPages(pdf), 3);
  const std::string text = PdfText(pdf);
  // "Sor 75:" begins the last line of the job's body, so finding it shows that the end was not cut
  // off.
  for (const char* expected : {"Árvíztűrő tükörfúrógép", "őrült ütemű", "Sor 75:", "3. oldal"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

} // namespace

namespace {

TEST_F(TReportFixture, StretchingTextsAndTheLastFooter) {
  TMemDataSet notes;
  notes.DefineField("NEV", ftString, 20);
  notes.DefineField("MEGJ", ftMemo);
  notes.Open();
  const QString longText = QString("Hosszú megjegyzés, amely több sorba tördelődik. ").repeated(6);
  notes.AddRow({std::string("egy"), longText.toStdString()});
  notes.AddRow({std::string("kettő"), std::string("rövid")});
  TQuickReport report("QuickReport3");
  TQRBand& detail = report.AddBand(TQRBandType::Detail, 6);
  detail.DataSet = &notes;
  detail.AddDBText("QRDBText1", {0, 0, 30, 5}, "NEV");
  // The band is 6 mm high and the item 5, but AutoStretch is on by default, so the wrapped text
  // sets the height of the first record's band.
  detail.AddRichText("QRRichText1", {40, 0, 60, 5}, "MEGJ");
  TQRBand& footer = report.AddBand(TQRBandType::PageFooter, 8);
  footer.PrintOnLastPage = false;
  footer.AddSysData("QRSysData1", {0, 2, 40, 5}, TQRSysData::PageNumber);
  const TQRDocument doc = report.Prepare();
  ASSERT_EQ(doc.PageCount, 1);
  std::vector<const TQRDisplayItem*> lines;
  // The rich text starts at 10 + 40 = 50 mm and the names at 10, so 49 separates them. The wrapped
  // lines of the first note come first and the single line of the second comes last.
  for (const TQRDisplayItem* item : doc.PageItems(0))
    if (item->Rect.left() > 49) lines.push_back(item);
  // The rich text wraps to its 60 mm and the band grows with it: the next record starts
  // below its last line.
  ASSERT_GT(lines.size(), 3u);
  for (const TQRDisplayItem* line : lines)
    EXPECT_LE(QRTextWidthMM(line->Font, line->Text), 60 + 1e-6) << line->Text.toStdString();
  const TQRDisplayItem* second = nullptr;
  for (const TQRDisplayItem& item : doc.Items)
    if (item.Text == "kettő") second = &item;
  ASSERT_NE(second, nullptr);
  // The last entry is the second record's own text, so the one before it is the lowest line of the
  // first record.
  EXPECT_GE(second->Rect.top(), lines[lines.size() - 2]->Rect.bottom() - 1e-6);
  // The only page is the last: its footer is left out.
  EXPECT_EQ(Count(doc.PageTexts(0), "1. oldal"), 0);
}

} // namespace
