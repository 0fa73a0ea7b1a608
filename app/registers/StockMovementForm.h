// TStockMovementForm: the goods-in (TForm47) and goods-out (TForm49) forms. The user picks
// a product (TProductSearch), types the quantity and the movement's data and presses
// "Tárol": the checks run in order, the warehouse store writes product and movement
// together (StockStore.h), the receipt is offered, and the form is ready for the next
// movement. The members differ in their texts, the unit price and price (goods in) or the
// reason (goods out), the invoice check of the purchase document (goods in) and the stock
// check (goods out).
#pragma once

#include "StockStore.h"
#include "UiForms.h"

#include <QString>

#include <memory>
#include <string_view>

namespace Ui {
class TStockMovementFormUi;
}
class TProductSearch;
class TQuickReport;

struct TStockMovementSpec {
  std::string_view FormId;
  bool GoodsIn;
  const char* Caption;
  const char* CountCaption; // Label1
  const char* Verb;         // "bevételezendő" / "kivételezendő": the quantity's messages
  const char* ErrorTitle;   // of a search error
  const char* GridHint;
  const char* ChooseHint;
  int MakerWidth, OtherWidth;  // grid columns GYARTO and EGYEB
  const char* QuantityCaption; // MaskEdit1's label
  const char* NumberCaption;   // Edit13's label
  const char* ReceiptQuestion;
};

class TStockMovementForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TStockMovementForm(const TStockMovementSpec& spec);
  ~TStockMovementForm() override;

  const TStockMovementSpec& Spec() const { return FSpec; }
  // The receipt previewed after a store (tests read its labels).
  TQuickReport& Receipt() const { return *FReceipt; }

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void LayOutMemberRows();
  void Reset();
  void Choose();
  void Discard();
  void Store();
  bool InputsValid();
  TStockStore MovementStore() const;
  void PrintReceipt(const TStoredMovement& stored);
  void CheckPurchaseDocument();
  void ProposeThePrice();

  const TStockMovementSpec& FSpec;
  std::unique_ptr<Ui::TStockMovementFormUi> FUi;
  std::unique_ptr<TProductSearch> FSearch;
  std::unique_ptr<TQuickReport> FReceipt;
};

// TForm47: goods in, caption "Termék bevételezése:".
class TForm47 : public TStockMovementForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm47";
  TForm47();
};

// TForm49: goods out, caption "Alkatrészek kivételezése:".
class TForm49 : public TStockMovementForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm49";
  TForm49();
};
