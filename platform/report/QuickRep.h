// Band reports: a report (`TQuickReportNN` derives from TQuickReport) is built in code:
// the page, its bands and their items in millimetres. Preparing it walks the bands'
// datasets and lays the pages out into one display list (TQRDocument), which the preview,
// the printer and PDF output draw.
//
// The layout: a page header (every page, or the first page only), the title-less detail
// band once per record of its dataset (once without one), after each detail record its
// sub-details (over a detail dataset that follows the detail through its master link, or
// once when they have none), a summary after the last record, and the page footer at the
// bottom of every page. A band that does not fit above the footer goes to the next page.
#pragma once

#include "QRDocument.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TQuickReport;
class TQRBand;

enum class TQRBandType { PageHeader, Detail, SubDetail, Summary, PageFooter };
enum class TQRItemKind { Label, DBText, Memo, RichText, Image, Rule, SysData, Expr };
enum class TQRSysData { DateTime, PageNumber };

class TQRItem {
public:
  TQRItem(TQRBand* band, TQRItemKind kind, std::string name, QRectF rect)
      : FRect(rect), FBand(band), FKind(kind), FName(std::move(name)) {}
  TQRItemKind Kind() const { return FKind; }
  const std::string& Name() const { return FName; }
  TQRBand* Band() const { return FBand; }

  QRectF FRect; // mm, from the band's top-left corner inside the page margins
  TQRFont Font;
  TQRAlignment Alignment = TQRAlignment::Left;
  QString Caption;             // label
  std::vector<QString> Lines;  // memo
  std::string FieldName;       // data text, rich text, image; the field summed by Expr
  TDataSet* DataSet = nullptr; // data text and Expr: none = the band's
  TQRSysData SysData = TQRSysData::PageNumber;
  TQRRuleStyle RuleStyle = TQRRuleStyle::Solid;
  // Numbers of data texts and sums: decimals shown with the thousands grouped by blanks
  // and a decimal comma; -1: the field's own text.
  int Decimals = -1;
  // Memo and rich text: the band grows with the wrapped text.
  bool AutoStretch = true;
  // May replace the text just before it is printed.
  std::function<void(TQRItem& item, QString& text)> OnPrint;

private:
  friend class TQuickReport;
  TQRBand* FBand;
  TQRItemKind FKind;
  std::string FName;
  double FSum = 0; // Expr: the running sum
};

class TQRBand {
public:
  TQRBand(TQRBandType type, double height) : Height(height), FType(type) {}
  TQRBandType Type() const { return FType; }

  double Height;               // mm; grows with stretching items
  TDataSet* DataSet = nullptr; // detail and sub-detail: the records it prints
  TQRBand* Master = nullptr;   // sub-detail: the detail band it follows
  bool FirstPageOnly = false;  // page header
  bool PrintOnLastPage = true; // page footer
  bool PrintIfEmpty = false;   // sub-detail with an empty dataset, detail without records
  // May suppress the band for the current record.
  std::function<void(TQRBand& band, bool& printBand)> BeforePrint;

  TQRItem& AddLabel(const std::string& name, QRectF rect, const QString& caption);
  TQRItem& AddDBText(const std::string& name, QRectF rect, const std::string& fieldName);
  TQRItem& AddMemo(const std::string& name, QRectF rect, std::vector<QString> lines);
  TQRItem& AddRichText(const std::string& name, QRectF rect, const std::string& fieldName);
  TQRItem& AddImage(const std::string& name, QRectF rect, const std::string& fieldName);
  TQRItem& AddRule(const std::string& name, QRectF rect, TQRRuleStyle style = TQRRuleStyle::Solid);
  TQRItem& AddSysData(const std::string& name, QRectF rect, TQRSysData data);
  // SUM(fieldName) over the records of dataset printed so far (none: the report's first
  // detail band's dataset).
  TQRItem& AddSum(const std::string& name, QRectF rect, const std::string& fieldName,
                  TDataSet* dataSet = nullptr);
  const std::vector<std::unique_ptr<TQRItem>>& Items() const { return FItems; }
  TQRItem* FindItem(const std::string& name) const;

private:
  TQRItem& Add(TQRItemKind kind, const std::string& name, QRectF rect);
  TQRBandType FType;
  std::vector<std::unique_ptr<TQRItem>> FItems;
};

// The preview's stand-in for tests: given it, Preview and PreviewModal hand the prepared
// document over instead of opening a window.
using TQRPreviewHook = std::function<void(const TQuickReport& report, const TQRDocument& document)>;
void SetQRPreviewHook(TQRPreviewHook hook);
const TQRPreviewHook& QRPreviewHook();
// A hook that writes each previewed report into directory as "<name>.pdf" ("<name>-2.pdf"
// for the second preview of the same name, and so on).
TQRPreviewHook QRPreviewToPdfHook(const QString& directory);

// The clock of the reports' print date (the system clock until one is set); the program
// sets its own, so that a report's date is the program's date.
void SetQRClock(std::function<QDateTime()> now);

class TQuickReport {
public:
  explicit TQuickReport(std::string name) : FName(std::move(name)) {}
  virtual ~TQuickReport();
  TQuickReport(const TQuickReport&) = delete;
  TQuickReport& operator=(const TQuickReport&) = delete;
  const std::string& Name() const { return FName; }

  // A4 in millimetres, portrait or landscape; margins in mm.
  void SetPage(bool landscape, double left = 10, double top = 10, double right = 10,
               double bottom = 10);
  QSizeF PageSize() const { return FPageSize; }
  QString Title;

  TQRBand& AddBand(TQRBandType type, double height);
  TQRBand* FindBand(TQRBandType type) const;
  TQRItem* FindItem(const std::string& name) const;

  // Lays the report out. Each dataset walked keeps its current record (and its filter
  // and index: it is used as it is).
  TQRDocument Prepare();
  // Prepares and shows the preview: modal (returns when it closes) or not.
  void PreviewModal();
  void Preview();
  // Prepares and writes a PDF; false when it cannot be written.
  bool SaveToPdf(const QString& fileName);
  // Prepares and prints through the print dialog; false when cancelled.
  bool Print();

  // The print date and time of the last Prepare, "yyyy.MM.dd H:mm:ss".
  QString PrintDateTime() const { return FPrintDateTime; }

private:
  class TLayout;
  std::string FName;
  QSizeF FPageSize{210, 297};
  QMarginsF FMargins{10, 10, 10, 10};
  std::vector<std::unique_ptr<TQRBand>> FBands;
  QString FPrintDateTime;
};

// "1 234 567,50": a number with decimals digits, blanks grouping the thousands and a
// decimal comma, as the program's lists show amounts.
QString QRFormatNumber(double value, int decimals);
