// The settlement summaries of the claim registers (TForm235, TForm250, TForm262,
// TForm291): the summary figures of the head table and how far its claims are settled:
// settled and outstanding totals, the fully settled count and share, and the average days
// from the head's date (and due date) to each settlement payment of the heads that have a
// settled amount.
#pragma once

#include "SummaryForm.h"

struct TSettlementSummarySpec {
  TSummarySpec Frame{};
  std::string_view Table{};           // the head as the queries spell it, "Vev_sz_k"
  std::string_view SettlementTable{}; // "Vev_sz_k_tet"
  std::string_view LinkField{};       // "SZLASZ"
  std::string_view DateField{};       // "SZLAKELET"
  std::string_view DueField{};        // "FIZHI"; empty: no due-date average
  std::string_view AmountField{};     // "SUMBR"
  TGroupQuerySpec Partners{};         // into Label11
  bool PaymentMethods = false;        // the FIZMOD count into Label15
  bool Kinds = false;                 // claims into Label7 and obligations into Label12
  bool SettledCount = true;           // Label29
};

class TSettlementSummaryForm : public TSummaryForm {
  Q_OBJECT

public:
  TSettlementSummaryForm(const TSettlementSummarySpec& spec,
                         const std::function<void(QWidget*)>& setupUi);
  ~TSettlementSummaryForm() override;

protected:
  void Collect(TQvlTable& table) override;

private:
  const TSettlementSummarySpec& FSettlementSpec;
  // The settlement table read by a cursor of the window's own.
  std::unique_ptr<TQvlTable> FSettlements;
};
