// TForm166 and TForm167: one goods-in or goods-out movement in detail, read-only, with its
// item print (TQuickReport169, TQuickReport170). Both are TStockItemForm on one layout; a
// member names its texts, the fields of its three differing edits and its report. They
// are filled from TForm165's current product and movement when shown from there, and
// keep their contents otherwise.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm166Ui;
}
class QLineEdit;
class TQuickReport;

struct TStockItemParams {
  const char* Caption;
  // The captions and fields of Edit3 (document number), Edit4 and Edit18 (quantity).
  const char* NumberCaption;
  const char* NumberField;
  const char* PartyCaption;
  const char* PartyField;
  const char* QuantityCaption;
  const char* QuantityField;
  bool Prices; // MaskEdit5 "Egység ár" and MaskEdit6 "Ár"
  std::unique_ptr<TQuickReport> (*MakeReport)();
};

class TStockItemForm : public TOrmForm {
  Q_OBJECT

public:
  TStockItemForm(std::string_view formId, const TStockItemParams& params);
  ~TStockItemForm() override;

  QLineEdit& Input(const char* name) const;
  TQuickReport& Report() const { return *FReport; }

protected:
  void FormShow() override;

private:
  void Fill();
  void Print();

  std::string_view FFormId;
  const TStockItemParams& FParams;
  std::unique_ptr<Ui::TForm166Ui> FUi;
  std::unique_ptr<TQuickReport> FReport;
};

class TForm166 : public TStockItemForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm166";
  TForm166();
};

class TForm167 : public TStockItemForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm167";
  TForm167();
};
