// TStockCancelForm: the cancellation ("sztornózás") of one stock movement by a compensating
// movement. A movement is never changed or deleted: its row is marked STORNO, a new row
// moves the whole quantity the other way (STORNOT), the product's stock and stock value
// follow, and the row gets a new warehouse document number.
//
// The members are the twins TForm52 (a goods in cancelled: the new row issues) and TForm54
// (a goods out cancelled: the new row receives). Both are shown by the movement picker
// TForm51, modally, with the chosen product current in tbl_Termek and the movement to
// cancel current in tbl_Rakt_mozg; they read the product's texts from the picker's edits
// and write the new stock back into its Edit12.
//
// The store writes the product row, the cancelled row's STORNO and the new row in one
// transaction after the counter step: a refusal leaves all three as they were (the number
// drawn is not used again).
#pragma once

#include "StockReceipt.h"
#include "UiForms.h"

#include <memory>
#include <string_view>

namespace Ui {
class TStockCancelUi;
}

class TQvlTable;

// The picker's controls that a cancellation form reads and writes: its Edit6 (name), Edit9
// (type), Edit7 (maker), Edit12 (stock) and the movement grid DBGrid2.
struct TPickedProduct {
  QString Name, Type, Maker, Stock;
};
TPickedProduct PickedProduct(QWidget& picker);
// Shows stock in the picker's Edit12 and repaints its movement grid.
void ShowPickedStock(QWidget& picker, const QString& stock);

class TStockCancelForm : public TOrmForm {
  Q_OBJECT

public:
  // The movement kind a member cancels.
  enum class TCancelled { GoodsIn, GoodsOut };

  // The form that opens the cancellation forms and is read by them.
  static constexpr std::string_view PickerId = "TForm51";

  TStockCancelForm(const QString& caption, TCancelled cancelled);
  ~TStockCancelForm() override;

  // "Tárol": the checks, then the cancellation written; the form closes after it.
  void Store();
  // "Elvet": the cancellation's own inputs back to their proposals; nothing is written.
  void Discard();

protected:
  void FormShow() override;

private:
  bool GoodsIn() const { return FCancelled == TCancelled::GoodsIn; }
  void ShowCancelledRow(TQvlTable& movements);
  void ProposeEa();
  // The receipt's captions, texts trimmed, as the store left the inputs.
  TReceiptValues ReceiptValues() const;
  void PrintReceipt();

  std::unique_ptr<Ui::TStockCancelUi> FUi;
  TCancelled FCancelled;
  // The movement shown: its product and serial number, found again at the store.
  QString FMovementName;
  int FMovementSerial = 0;
};
