#include "SettlementSummaryForm.h"

#include "DbFields.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "Schema.h"
#include "SummaryFigures.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

TSettlementSummaryForm::TSettlementSummaryForm(const TSettlementSummarySpec& spec,
                                               const std::function<void(QWidget*)>& setupUi)
    : TSummaryForm(spec.Frame, setupUi), FSettlementSpec(spec) {}

TSettlementSummaryForm::~TSettlementSummaryForm() = default;

void TSettlementSummaryForm::Collect(TQvlTable& table) {
  const TSettlementSummarySpec& spec = FSettlementSpec;
  size_t query = 0;
  if (spec.PaymentMethods)
    SetFigure(15,
              QString::number(DistinctCount(query++, {.Table = spec.Table, .Field = "FIZMOD"})));
  SetFigure(11, QString::number(DistinctCount(query++, spec.Partners)));
  if (spec.Kinds) {
    // Claims and obligations, each in its own label whichever of them is present.
    TQvlDbQuery& kinds =
        OpenQuery(query++, {.Table = spec.Table, .Field = "KOVKOT", .Filter = "CKOVKOT > 0"});
    for (kinds.First(); !kinds.Eof(); kinds.Next())
      SetFigure(kinds.FieldByName("KOVKOT")->AsBoolean() ? 7 : 12,
                QString::number(kinds.FieldByName("CKOVKOT")->AsInteger()));
    kinds.Close();
  }

  // The payment dates of every head, read in one pass of a cursor of the window's own:
  // a range per head would seek the settlement index once for each of them.
  if (!FSettlements) {
    const Schema::TTable* settlements = Schema::FindTable(spec.SettlementTable);
    FSettlements = std::make_unique<TQvlTable>();
    FSettlements->SetDatabaseName(settlements->DatabaseName());
    FSettlements->SetTableName(settlements->Name);
    FSettlements->SetReadOnly(true);
  }
  const std::string linkField(spec.LinkField);
  // Each head's payments as a chain through the payments read: the head number leads to its
  // last payment, each payment to the one read before it. The payment dates are days, each
  // distinct date text converted once; nothing is held per head but its chain's start.
  struct TPayment {
    std::optional<int64_t> Day;
    size_t Previous; // the head's payment read before, + 1; 0: none
  };
  std::vector<TPayment> paid;
  TTextNumbers heads;
  std::vector<size_t> lastPaid; // by head number
  TDayNumbers days;
  {
    TQvlTable& settlements = *FSettlements;
    settlements.Open();
    try {
      TField& link = *settlements.FieldByName(linkField);
      TField& paidOn = *settlements.FieldByName("DAT");
      // Every payment may name a head of its own: no table grows on the way.
      const size_t rows = size_t(std::max(settlements.RecordCount(), 0));
      heads.Reserve(rows, link.Size());
      lastPaid.reserve(rows);
      paid.reserve(rows);
      for (settlements.First(); !settlements.Eof(); settlements.Next()) {
        const uint32_t head = heads.Number(link.AsString());
        if (head == lastPaid.size()) lastPaid.push_back(0);
        paid.push_back({days.Of(paidOn.AsString()), lastPaid[head]});
        lastPaid[head] = paid.size();
      }
    } catch (...) {
      settlements.Close();
      throw;
    }
    settlements.Close();
  }

  TField& dateField = *table.FieldByName(std::string(spec.DateField));
  TField* dueField =
      spec.DueField.empty() ? nullptr : table.FieldByName(std::string(spec.DueField));
  TField& amountField = *table.FieldByName(std::string(spec.AmountField));
  TField& link = *table.FieldByName(linkField);
  TField& kiegyField = *table.FieldByName("KIEGY");
  TField& megfizField = *table.FieldByName("MEGFIZ");
  TField& fullField = *table.FieldByName("SUMKIEGY");
  DateExtremes dates;
  AmountFigures amounts;
  int64_t settled = 0, outstanding = 0, fullySettled = 0;
  int64_t payments = 0, daysFromDate = 0, daysFromDue = 0;
  WalkView(table, [&] {
    const std::string date = dateField.AsString();
    dates.AddDate(date);
    if (const std::optional<int64_t> amount = WholeOrNull(amountField)) amounts.Add(*amount);
    const int64_t kiegy = WholeOrNull(kiegyField).value_or(0);
    settled += kiegy;
    outstanding += WholeOrNull(megfizField).value_or(0);
    if (fullField.AsBoolean()) ++fullySettled;
    if (kiegy <= 0) return;
    const uint32_t head = heads.Find(link.AsString());
    if (head == TTextNumbers::None) return;
    // A date that is no calendar date leaves the payment out of the averages.
    const std::optional<int64_t> dated = days.Of(date);
    const std::optional<int64_t> due =
        dueField ? days.Of(dueField->AsString()) : std::optional<int64_t>(0);
    if (!dated || !due) return;
    for (size_t at = lastPaid[head]; at != 0; at = paid[at - 1].Previous) {
      const std::optional<int64_t>& day = paid[at - 1].Day;
      if (!day) continue;
      daysFromDate += std::llabs(*day - *dated);
      if (dueField) daysFromDue += std::llabs(*day - *due);
      ++payments;
    }
  });

  SetDateAndAmountFigures(dates, amounts);
  SetFigure(27, GroupedFigure(FigureText(settled)));
  SetFigure(28, GroupedFigure(FigureText(outstanding)));
  if (spec.SettledCount) SetFigure(29, FigureText(fullySettled));
  SetFigure(30, ShareOrNA(fullySettled, table.RecordCount(), QStringLiteral("%")));
  SetFigure(31, AverageOrNA(daysFromDate, payments));
  if (dueField) SetFigure(32, AverageOrNA(daysFromDue, payments));
}
