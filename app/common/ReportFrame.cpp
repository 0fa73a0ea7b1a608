#include "ReportFrame.h"

#include "QuickRep.h"

void AddReportFrame(TQuickReport& report, const QString& title, TPageFrame frame) {
  const bool firstPage = frame == TPageFrame::TitleOnFirstPage;
  report.SetPage(false);
  report.Title = title;
  TQRBand& header = report.AddBand(TQRBandType::PageHeader, firstPage ? 16 : 11);
  header.FirstPageOnly = firstPage;
  TQRItem& caption =
      header.AddLabel("QRLabel1", QRectF(0, firstPage ? 2 : 0, ReportWidth, 8), title);
  caption.Font.Size = 14;
  caption.Font.Bold = true;
  caption.Alignment = TQRAlignment::Center;
  header.AddRule("QRShape1", QRectF(0, firstPage ? 13 : 9, ReportWidth, 0.5));

  AddReportFooter(report, ReportWidth, firstPage);
}

void AddReportFooter(TQuickReport& report, double width, bool programName) {
  TQRBand& footer = report.AddBand(TQRBandType::PageFooter, 10);
  footer.PrintOnLastPage = true;
  footer.AddRule("QRShape2", QRectF(0, 1, width, 0.3));
  footer.AddSysData("QRSysData1", QRectF(0, 2.5, 60, 5), TQRSysData::DateTime).Font.Size = 8;
  if (programName) {
    TQRItem& name = footer.AddLabel("QRLabel2", QRectF((width - 60) / 2, 3, 60, 5), "Ormidal");
    name.Font.Size = 8;
    name.Alignment = TQRAlignment::Center;
  }
  TQRItem& page =
      footer.AddSysData("QRSysData2", QRectF(width - 40, 2.5, 40, 5), TQRSysData::PageNumber);
  page.Font.Size = 8;
  page.Alignment = TQRAlignment::Right;
}
