/*
 * Builds one-record prints from a list of rows and later writes the values into them.
 * MakeReceiptReport stacks the rows downwards in one detail band and derives the places of the
 * memo and the signatures, and the band's height, from the number of rows. FillReceipt finds the
 * labels again by name, so the names in a layout are the contract with whoever supplies the
 * values. It empties the old values first, so one report can be filled again for the next record.
 */
#include "StockReceipt.h"

#include "QuickRep.h"
#include "ReportFrame.h"
#include "SysExceptions.h"

namespace {

// Distance from the top of one row to the next. The row texts are 5 mm high, which leaves a gap of
// 1 mm.
constexpr double RowHeight = 6; // mm
constexpr double CaptionWidth = 62;
constexpr double FirstRowTop = 3;
constexpr double SignatureHeight = 34;
constexpr double MemoHeight = 30;
constexpr double SignatureWidth = 60;
constexpr const char* MemoName = "QRMemo1";

// The left-hand title is 120 mm wide and the number label takes the rest of the width, so the two
// share a line without overlapping. The number stays empty until FillReceipt runs.
void AddHeader(TQuickReport& report, const TReceiptLayout& layout) {
  TQRBand& header = report.AddBand(TQRBandType::PageHeader, 16);
  header.FirstPageOnly = true;
  TQRItem& title = header.AddLabel(
      "QRLabel1", QRectF(0, 3, layout.TitleCentred ? ReportWidth : 120, 8), layout.Title);
  title.Font.Size = 14;
  title.Font.Bold = true;
  title.Font.Underline = !layout.TitleCentred;
  title.Alignment = layout.TitleCentred ? TQRAlignment::Center : TQRAlignment::Left;
  if (!layout.TitleCentred) {
    TQRItem& number = header.AddLabel("QRLabel56", QRectF(120, 3, ReportWidth - 120, 8), {});
    number.Font.Size = 14;
    number.Font.Bold = true;
    number.Font.Underline = true;
    number.Alignment = TQRAlignment::Right;
  }
  header.AddRule("QRShape1", QRectF(0, 13, ReportWidth, 0.5));
}

// top is the position of the two dashed lines within the band; the texts stand 1.5 mm below them.
// The third text spans the space between the lines, so it stays in the middle whatever ReportWidth
// is.
void AddSignatures(TQRBand& band, double top, const QString& signer) {
  const double right = ReportWidth - SignatureWidth;
  band.AddRule("QRShapeSign1", QRectF(0, top, SignatureWidth, 0.3), TQRRuleStyle::Dashed);
  band.AddRule("QRShapeSign2", QRectF(right, top, SignatureWidth, 0.3), TQRRuleStyle::Dashed);
  const std::pair<const char*, QRectF> texts[] = {
      {"QRSignature1", QRectF(0, top + 1.5, SignatureWidth, 5)},
      {"QRSignature2", QRectF(right, top + 1.5, SignatureWidth, 5)},
      {"QRSignature3", QRectF(SignatureWidth, top + 1.5, right - SignatureWidth, 5)}};
  const QString captions[] = {signer, QStringLiteral("Ellenőrizte"), QStringLiteral("P.H")};
  for (int i = 0; i < 3; ++i) {
    TQRItem& text = band.AddLabel(texts[i].first, texts[i].second, captions[i]);
    text.Alignment = TQRAlignment::Center;
  }
}

} // namespace

std::unique_ptr<TQuickReport> MakeReceiptReport(const TReceiptLayout& layout) {
  auto report = std::make_unique<TQuickReport>(layout.Id);
  report->SetPage(false);
  report->Title = layout.Title;
  AddHeader(*report, layout);
  AddReportFooter(*report, ReportWidth, TFooterLines::ProgramAndPublisher);

  // Everything below the rows moves with their number. The 16 goods-in rows give memoTop = 3 + 6 *
  // 16 + 2 = 101 and signatureTop = 101 + 6 + 30 + 16 = 153, so the band is 153 + 34 = 187 mm
  // high; without a signer it would end at 153.
  const double memoTop = FirstRowTop + RowHeight * layout.Rows.size() + 2;
  const double signatureTop = memoTop + 6 + MemoHeight + 16;
  TQRBand& detail = report->AddBand(TQRBandType::Detail,
                                    signatureTop + (layout.Signer.isEmpty() ? 0 : SignatureHeight));
  // The band is given no data set, so there is no record that would make it print.
  detail.PrintIfEmpty = true;
  double top = FirstRowTop;
  int rule = 0;
  for (const TReceiptRow& row : layout.Rows) {
    if (row.Value.empty()) {
      const std::string name = "QRShapeRule" + std::to_string(++rule);
      double left = 0;
      if (!row.Caption.isEmpty()) {
        TQRItem& heading = detail.AddLabel("QRRuleText" + std::to_string(rule),
                                           QRectF(0, top, 70, 5), row.Caption);
        heading.Font.Bold = true;
        left = 70;
      }
      detail.AddRule(name, QRectF(left, top + 2.5, ReportWidth - left, 0.3), TQRRuleStyle::Dashed);
    } else {
      // The caption's name is built from the value label's, as in QRCaption_QRLabel6. It must not
      // begin with QRLabel, or FillReceipt would empty the caption together with the values.
      TQRItem& caption =
          detail.AddLabel("QRCaption_" + row.Value, QRectF(0, top, CaptionWidth, 5), row.Caption);
      TQRItem& value = detail.AddLabel(
          row.Value, QRectF(CaptionWidth, top, ReportWidth - CaptionWidth, 5), QString());
      value.Font.Bold = true;
      caption.Font.Underline = value.Font.Underline = row.Underlined;
    }
    top += RowHeight;
  }
  detail.AddLabel("QRCaptionMemo", QRectF(0, memoTop, ReportWidth, 5),
                  QStringLiteral("Megjegyzések a mozgáshoz:"));
  TQRItem& memo = detail.AddMemo(MemoName, QRectF(0, memoTop + 6, ReportWidth, MemoHeight), {});
  memo.AutoStretch = true;
  if (!layout.Signer.isEmpty()) AddSignatures(detail, signatureTop + 10, layout.Signer);
  return report;
}

void FillReceipt(TQuickReport& report, const TReceiptValues& values) {
  // Every value label of the detail band (the captions, rule headings and signatures are
  // named otherwise), and the header's number, starts empty.
  const TQRBand* detail = report.FindBand(TQRBandType::Detail);
  if (!detail) throw Exception(report.Name() + " has no detail band");
  for (const auto& item : detail->Items())
    if (item->Kind() == TQRItemKind::Label && item->Name().starts_with("QRLabel"))
      item->Caption.clear();
  // The number sits in the page header, which the loop above does not reach, and a report with a
  // centred title has none.
  if (TQRItem* number = report.FindItem("QRLabel56")) number->Caption.clear();
  for (const auto& [name, caption] : values.Labels) {
    TQRItem* label = report.FindItem(name);
    if (!label) throw Exception(report.Name() + " has no label " + name);
    label->Caption = caption;
  }
  TQRItem* memo = report.FindItem(MemoName);
  memo->Lines.clear();
  QString text = values.Memo;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Splitting an empty text would still yield one empty line, hence the test. Since CRLF has
  // become LF by now, a text of two lines gives exactly two entries, and blank lines inside it are
  // kept.
  if (!text.isEmpty())
    for (const QString& line : text.split(u'\n'))
      memo->Lines.push_back(line);
}

// The third value of a row is Underlined, set for the quantity and the resulting stock. The label
// names belong to this receipt alone: the product's "Egyéb" is QRLabel18 here but QRLabel8 on the
// goods-out receipt, so values prepared for one do not fit the other.
TReceiptLayout GoodsInReceiptLayout() {
  return {"TQuickReport48",
          QStringLiteral("Termék Bevételezési Bizonylat"),
          false,
          {{QStringLiteral("Megnevezés:"), "QRLabel6"},
           {QStringLiteral("Típus:"), "QRLabel13"},
           {QStringLiteral("Gyártó:"), "QRLabel14"},
           {QStringLiteral("Egyéb:"), "QRLabel18"},
           {{}, {}},
           {QStringLiteral("Tétel szám:"), "QRLabel57"},
           {QStringLiteral("Bizonylat szám:"), "QRLabel58"},
           {QStringLiteral("Készlet a művelet előtt:"), "QRLabel74"},
           {QStringLiteral("Bevételezendő menny.:"), "QRLabel59", true},
           {QStringLiteral("Készlet a művelet után:"), "QRLabel75", true},
           {QStringLiteral("Egység ár:"), "QRLabel60"},
           {QStringLiteral("Ár:"), "QRLabel61"},
           {QStringLiteral("Bevételezési bizonylat:"), "QRLabel62"},
           {QStringLiteral("Szállító:"), "QRLabel63"},
           {QStringLiteral("Egyéb - A:"), "QRLabel64"},
           {QStringLiteral("Egyéb - B:"), "QRLabel65"}},
          QStringLiteral("Bevételezte")};
}

// Has 14 rows, two fewer than goods in: unit price, price and supplier are absent and the reason
// (QRLabel10) is added. The memo therefore starts at 3 + 6 * 14 + 2 = 89 mm.
TReceiptLayout GoodsOutReceiptLayout() {
  return {"TQuickReport50",
          QStringLiteral("Termék Kivételezési Bizonylat"),
          false,
          {{QStringLiteral("Megnevezés:"), "QRLabel6"},
           {QStringLiteral("Típus:"), "QRLabel13"},
           {QStringLiteral("Gyártó:"), "QRLabel14"},
           {QStringLiteral("Egyéb:"), "QRLabel8"},
           {{}, {}},
           {QStringLiteral("Tétel szám:"), "QRLabel57"},
           {QStringLiteral("Bizonylat szám:"), "QRLabel58"},
           {QStringLiteral("Készlet a művelet előtt:"), "QRLabel74"},
           {QStringLiteral("Kivételezendő menny.:"), "QRLabel59", true},
           {QStringLiteral("Készlet a művelet után:"), "QRLabel75", true},
           {QStringLiteral("Kivételezési bizonylat:"), "QRLabel62"},
           {QStringLiteral("Kivételezés oka:"), "QRLabel10"},
           {QStringLiteral("Egyéb - A:"), "QRLabel64"},
           {QStringLiteral("Egyéb - B:"), "QRLabel65"}},
          QStringLiteral("Kivételezte")};
}

std::unique_ptr<TQuickReport> MakeQuickReport48() {
  return MakeReceiptReport(GoodsInReceiptLayout());
}

std::unique_ptr<TQuickReport> MakeQuickReport50() {
  return MakeReceiptReport(GoodsOutReceiptLayout());
}
