/*
 * Lays out the printout of a diary entry and fills it. MakeQuickReport175 builds the frame and one
 * detail band with empty value items; FillQuickReport175 then finds these items by name and writes
 * the texts. The item names are the link between the two, so a rename must be made in both.
 */
#include "Unit175.h"

#include "QuickRep.h"
#include "ReportFrame.h"
#include "SysExceptions.h"

namespace {
// The distance between rows: they start at 2, 9 and 16 mm, and items 5 mm high leave 2 mm between
// them.
constexpr double Line = 7; // mm

// A missing item raises an exception with its name, so callers get a valid reference.
TQRItem& Item(TQuickReport& report, const std::string& name) {
  TQRItem* item = report.FindItem(name);
  if (!item) throw Exception("TQuickReport175 has no item " + name);
  return *item;
}

// The bold value starts where its caption ends: "Időpont:" at x 66 with width 20 puts QRLabel6 at
// 86 to 116, clear of the "OK:" caption at 122.
void AddPair(TQRBand& band, const std::string& captionName, const char* caption,
             const std::string& valueName, double x, double y, double captionWidth,
             double valueWidth) {
  band.AddLabel(captionName, QRectF(x, y, captionWidth, 5), QString::fromUtf8(caption)).Font.Size =
      10;
  TQRItem& value = band.AddLabel(valueName, QRectF(x + captionWidth, y, valueWidth, 5), QString());
  value.Font.Size = 10;
  value.Font.Bold = true;
}
} // namespace

std::unique_ptr<TQuickReport> MakeQuickReport175() {
  auto report = std::make_unique<TQuickReport>("TQuickReport175");
  AddReportFrame(*report, QStringLiteral("Tárolt határidő napló bejegyzés"));
  // The description fills the page below the two lines of values.
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 240);
  // The report has no records of its own, so the band must print without any.
  detail.PrintIfEmpty = true;
  AddPair(detail, "QRLabel4", "Dátum:", "QRLabel5", 0, 2, 20, 40);
  AddPair(detail, "QRLabel9", "Időpont:", "QRLabel6", 66, 2, 20, 30);
  AddPair(detail, "QRLabel10", "OK:", "QRLabel8", 122, 2, 12, 30);
  AddPair(detail, "QRLabel13", "Szöveg:", "QRLabel14", 0, 2 + Line, 20, ReportWidth - 20);
  detail.AddLabel("QRLabel15", QRectF(0, 2 + 2 * Line, 20, 5), QStringLiteral("Leírás:"))
      .Font.Size = 10;
  TQRItem& memo = detail.AddMemo("QRMemo1", QRectF(20, 2 + 2 * Line, ReportWidth - 20, 200), {});
  memo.Font.Size = 10;
  memo.AutoStretch = true;
  return report;
}

void FillQuickReport175(TQuickReport& report, const TDiaryEntryPrint& entry) {
  const std::pair<const char*, const QString*> labels[] = {{"QRLabel5", &entry.Date},
                                                           {"QRLabel6", &entry.Time},
                                                           {"QRLabel8", &entry.Done},
                                                           {"QRLabel14", &entry.Text}};
  for (const auto& [name, value] : labels) {
    Item(report, name).Caption = *value;
  }
  TQRItem& memo = Item(report, "QRMemo1");
  QString description = entry.Description;
  description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo.Lines.clear();
  // "a\r\nb" gives two memo lines; an empty description still gives one empty line.
  for (const QString& line : description.split(u'\n'))
    memo.Lines.push_back(line);
}
