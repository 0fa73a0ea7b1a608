/*
 * Builds the page header and footer that reports share. AddReportFrame sets the page, places the
 * title and a rule, and hands over to AddReportFooter, which can also be called alone for a report
 * with another width.
 */
#include "ReportFrame.h"

#include "QuickRep.h"

#include <utility>

void AddReportFrame(TQuickReport& report, const QString& title, TPageFrame frame) {
  const bool firstPage = frame == TPageFrame::TitleOnFirstPage;
  report.SetPage(false);
  report.Title = title;
  // The band must hold the rule placed below: it lies at 13 of 16 mm with a first-page title, and
  // at 9 of 11 mm otherwise.
  TQRBand& header = report.AddBand(TQRBandType::PageHeader, firstPage ? 16 : 11);
  header.FirstPageOnly = firstPage;
  TQRItem& caption =
      header.AddLabel("QRLabel1", QRectF(0, firstPage ? 2 : 0, ReportWidth, 8), title);
  caption.Font.Size = 14;
  caption.Font.Bold = true;
  caption.Alignment = TQRAlignment::Center;
  header.AddRule("QRShape1", QRectF(0, firstPage ? 13 : 9, ReportWidth, 0.5));

  AddReportFooter(report, ReportWidth, firstPage ? TFooterLines::ProgramName : TFooterLines::None);
}

void AddReportFooter(TQuickReport& report, double width, TFooterLines lines) {
  const bool twoLines = lines == TFooterLines::ProgramAndPublisher;
  TQRBand& footer = report.AddBand(TQRBandType::PageFooter, twoLines ? 14 : 10);
  footer.PrintOnLastPage = true;
  footer.AddRule("QRShape2", QRectF(0, 1, width, 0.3));
  footer.AddSysData("QRSysData1", QRectF(0, 2.5, 60, 5), TQRSysData::DateTime).Font.Size = 8;
  if (lines == TFooterLines::ProgramName) {
    // With a width of 190 the box runs from 65 to 125, clear of the date, which ends at 60, and of
    // the page number, which begins at 150.
    TQRItem& name = footer.AddLabel("QRLabel2", QRectF((width - 60) / 2, 3, 60, 5), "Ormidal");
    name.Font.Size = 8;
    name.Alignment = TQRAlignment::Center;
  } else if (twoLines) {
    const std::pair<const char*, QString> texts[] = {
        {"QRLabel2", QStringLiteral("Ormidal ügyviteli rendszer")},
        {"QRLabel3", QStringLiteral("Ormidal Szoftver")}};
    double top = 2.5;
    for (const auto& [name, text] : texts) {
      TQRItem& line = footer.AddLabel(name, QRectF((width - 80) / 2, top, 80, 4.5), text);
      line.Font.Size = 8;
      line.Alignment = TQRAlignment::Center;
      // The second line starts at 7 mm and ends at 11.5, which is why the two-line footer is 14 mm
      // high and not 10.
      top += 4.5;
    }
  }
  // Placed from the right edge, so the number ends flush with the rule whatever the width.
  TQRItem& page =
      footer.AddSysData("QRSysData2", QRectF(width - 40, 2.5, 40, 5), TQRSysData::PageNumber);
  page.Font.Size = 8;
  page.Alignment = TQRAlignment::Right;
}
