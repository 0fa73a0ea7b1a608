#include "SettlementSummaryForm.h"

#include "DbFields.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "Schema.h"
#include "SummaryFigures.h"
#include "Variants.h"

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

  if (!FSettlements) {
    const Schema::TTable* settlements = Schema::FindTable(spec.SettlementTable);
    FSettlements = std::make_unique<TQvlTable>();
    FSettlements->SetDatabaseName(settlements->DatabaseName());
    FSettlements->SetTableName(settlements->Name);
    FSettlements->SetIndexName(settlements->DesignIndex);
    FSettlements->SetReadOnly(true);
  }
  TQvlTable& settlements = *FSettlements;
  settlements.Open();

  const std::string dateField(spec.DateField), dueField(spec.DueField);
  const std::string amountField(spec.AmountField), linkField(spec.LinkField);
  DateExtremes dates;
  AmountFigures amounts;
  int64_t settled = 0, outstanding = 0, fullySettled = 0;
  int64_t payments = 0, daysFromDate = 0, daysFromDue = 0;
  try {
    WalkView(table, [&] {
      const std::string date = TextOf(table, dateField.c_str());
      dates.AddDate(date);
      if (const std::optional<int64_t> amount = WholeOrNull(table, amountField.c_str()))
        amounts.Add(*amount);
      const int64_t kiegy = WholeOrNull(table, "KIEGY").value_or(0);
      settled += kiegy;
      outstanding += WholeOrNull(table, "MEGFIZ").value_or(0);
      if (table.FieldByName("SUMKIEGY")->AsBoolean()) ++fullySettled;
      if (kiegy <= 0) return;
      const std::string due = dueField.empty() ? std::string() : TextOf(table, dueField.c_str());
      const Variant key = TextOf(table, linkField.c_str());
      settlements.SetRange({key}, {key});
      for (settlements.First(); !settlements.Eof(); settlements.Next()) {
        // A date that is no calendar date leaves the row out of the averages.
        const std::string paid = TextOf(settlements, "DAT");
        const std::optional<int64_t> fromDate = DaysBetween(date, paid);
        const std::optional<int64_t> fromDue =
            dueField.empty() ? std::optional<int64_t>(0) : DaysBetween(due, paid);
        if (!fromDate || !fromDue) continue;
        daysFromDate += *fromDate;
        daysFromDue += *fromDue;
        ++payments;
      }
    });
  } catch (...) {
    settlements.Close();
    throw;
  }
  settlements.Close();

  SetDateAndAmountFigures(dates, amounts);
  SetFigure(27, FigureText(settled));
  SetFigure(28, FigureText(outstanding));
  if (spec.SettledCount) SetFigure(29, FigureText(fullySettled));
  SetFigure(30, ShareOrNA(fullySettled, table.RecordCount(), QStringLiteral("%")));
  SetFigure(31, AverageOrNA(daysFromDate, payments));
  if (!dueField.empty()) SetFigure(32, AverageOrNA(daysFromDue, payments));
}
