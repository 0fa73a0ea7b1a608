#include "ReportFrame.h"

#include "QuickRep.h"

void AddReportFrame(TQuickReport& report, const QString& title) {
  report.SetPage(false);
  report.Title = title;
  TQRBand& header = report.AddBand(TQRBandType::PageHeader, 16);
  header.FirstPageOnly = true;
  TQRItem& caption = header.AddLabel("QRLabel1", QRectF(0, 2, ReportWidth, 9), title);
  caption.Font.Size = 14;
  caption.Font.Bold = true;
  caption.Alignment = TQRAlignment::Center;
  header.AddRule("QRShape1", QRectF(0, 13, ReportWidth, 0.5));

  TQRBand& footer = report.AddBand(TQRBandType::PageFooter, 10);
  footer.AddRule("QRShape2", QRectF(0, 1, ReportWidth, 0.3));
  footer.AddSysData("QRSysData1", QRectF(0, 3, 60, 5), TQRSysData::DateTime).Font.Size = 8;
  TQRItem& name = footer.AddLabel("QRLabel2", QRectF(65, 3, 60, 5), "Ormidal");
  name.Font.Size = 8;
  name.Alignment = TQRAlignment::Center;
  TQRItem& page =
      footer.AddSysData("QRSysData2", QRectF(ReportWidth - 40, 3, 40, 5), TQRSysData::PageNumber);
  page.Font.Size = 8;
  page.Alignment = TQRAlignment::Right;
}
