// TForm51: the picker of a stock movement to cancel. The user chooses a product with the
// warehouse product search; the movement grid then lists that product's movements
// (Rakt_mozg linked to the product table on MEGNEV while a product is chosen), and a
// double-click on a movement opens its cancellation form, TForm52 for a goods in or
// TForm54 for a goods out. Cancelled rows and cancellation rows are refused.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm51Ui;
}
class TProductSearch;

class TForm51 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm51";

  TForm51();
  ~TForm51() override;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void Reset();
  void Choose();
  void Discard();
  void OpenMovement();
  void ShowMovements(bool shown);

  std::unique_ptr<Ui::TForm51Ui> FUi;
  std::unique_ptr<TProductSearch> FSearch;
};
