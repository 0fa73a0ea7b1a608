// TForm363: the stored rates of up to five currencies over a period, one line per
// currency. It filters the rate table to the period while it shows and gives the table the
// filter it had back when it closes.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string>

namespace Ui {
class TForm363Ui;
}
class TChartView;

class TForm363 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm363";
  TForm363();
  ~TForm363() override;

  TChartView& Chart1() const;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void BitBtn2Click(); // "Beállít"
  void ClearChart();
  void Repaint();

  std::unique_ptr<Ui::TForm363Ui> FUi;
  std::string FSavedFilter;
  bool FSavedFiltered = false;
};
