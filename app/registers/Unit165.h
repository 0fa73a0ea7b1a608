// TForm165: the stock movements of one product at a time. The navigator moves through the
// products; the grid shows the current product's movements (Rakt_mozg linked to the
// product table while the form shows), optionally those of a date range; a movement opens
// in its goods-in or goods-out view (TForm166, TForm167); the movements shown print as
// TQuickReport168.
#pragma once

#include "StockViews.h"
#include "UiForms.h"

#include <memory>

namespace Ui {
class TForm165Ui;
}
class TDBEdit;
class TDBGrid;
class TQuickReport;

class TForm165 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm165";
  TForm165();
  ~TForm165() override;

  // The current product as the data-aware edits show it: name, type, maker, stock.
  TDBEdit& ProductEdit(int index) const;
  TDBGrid& MovementGrid() const;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void ShowMovementCount();
  void RangeSwitched(bool on);
  void ApplyRange();
  void ShowMovement();
  void Print();

  std::unique_ptr<Ui::TForm165Ui> FUi;
  std::unique_ptr<TQuickReport> FReport168;
  TMovementLink FLink{true};
  bool FBound = false;
};
