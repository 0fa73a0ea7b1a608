// The warehouse's one-record prints: the receipts of goods in and out (TQuickReport48, 50)
// and of their cancellations (53, 55), and the item prints of a stored movement (169, 170).
// None reads a table: the form sets the value labels' captions and the memo just before a
// modal preview. Each is A4 portrait with one detail band of caption/value rows, dashed
// rules between the blocks, optional signature lines and the warehouse page footer.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TQuickReport;

// One row of the detail band, from the top: a caption with its value label, or (no value
// label) a dashed rule, with its heading when Caption is set ("- Eredeti mozgás adatok").
struct TReceiptRow {
  QString Caption;
  std::string Value; // the value label's name, "QRLabel6"; empty: a dashed rule
  bool Underlined = false;
};

struct TReceiptLayout {
  std::string Id; // "TQuickReport48"
  QString Title;  // QRLabel1
  // Receipts: the title at the left and the document number (QRLabel56) right-aligned,
  // both bold and underlined. Item prints: the title centred, no number.
  bool TitleCentred = false;
  std::vector<TReceiptRow> Rows;
  // The left signature line's text ("Bevételezte"); the right one reads "Ellenőrizte" and
  // "P.H" stands between them. Empty: no signature lines.
  QString Signer;
};

std::unique_ptr<TQuickReport> MakeReceiptReport(const TReceiptLayout& layout);

// The values of one print: label name and caption; the memo's text (its lines).
struct TReceiptValues {
  std::vector<std::pair<std::string, QString>> Labels;
  QString Memo;
};
// Empties every value label and the memo, then writes values (an unknown label name is
// a programming error and throws).
void FillReceipt(TQuickReport& report, const TReceiptValues& values);

// The goods-in and goods-out receipts.
TReceiptLayout GoodsInReceiptLayout();
TReceiptLayout GoodsOutReceiptLayout();
std::unique_ptr<TQuickReport> MakeQuickReport48();
std::unique_ptr<TQuickReport> MakeQuickReport50();
