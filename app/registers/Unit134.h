// TForm134: the list of every product with its stock movements (TQuickReport171), all of
// them or those of a date range. Rakt_mozg is linked to the product table while the form
// shows, so the report's movements follow each product.
#pragma once

#include "StockViews.h"
#include "UiForms.h"

#include <memory>

namespace Ui {
class TForm134Ui;
}
class TQuickReport;

class TForm134 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm134";
  TForm134();
  ~TForm134() override;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void List();

  std::unique_ptr<Ui::TForm134Ui> FUi;
  TMovementLink FLink{false};
};
