// The summary windows: for one register, the record count on show and, on "Adatgyűjtés"
// (once per showing, under the hourglass, after refreshing the register's table), a column
// of figures: distinct counts through grouped queries over the whole table, then one or
// more walks over the shared table component as its filter leaves it. Each member has its
// own label grid (its UnitNN.ui) and its own collection.
#pragma once

#include "GroupQuery.h"
#include "SummaryFigures.h"
#include "UiForms.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class TDataSet;
class TField;
class TQvlDbQuery;
class TQvlTable;

// One window. Texts are UTF-8.
struct TSummarySpec {
  std::string_view FormId{};
  std::string_view Caption{};
  std::string_view Table{}; // the data module's table component by short name, "In_Szamla"
  int Width = 520;          // the client size of the window
  int Height = 340;
};

class TSummaryForm : public TOrmForm {
  Q_OBJECT

public:
  // setupUi builds the member's grid into the content widget: Panel1 with Label1, Label2,
  // BitBtn2 and BitBtn1, and the value labels (every label whose text is "0").
  TSummaryForm(const TSummarySpec& spec, const std::function<void(QWidget*)>& setupUi);
  ~TSummaryForm() override;

  const TSummarySpec& Spec() const { return FSpec; }
  // "Adatgyűjtés".
  void BitBtn2Click();
  // A label of the window by number; raises std::out_of_range for one it lacks.
  QLabel& Label(int number) const;

protected:
  void FormShow() override;
  // The member's figures: its count queries in order, its walks and results.
  virtual void Collect(TQvlTable& table) = 0;

  // The number of distinct non-empty values by the member's index-th grouped query, made
  // and prepared on first use.
  int DistinctCount(size_t index, const TGroupQuerySpec& spec);
  // The grouped query index, opened; the caller closes it.
  TQvlDbQuery& OpenQuery(size_t index, const TGroupQuerySpec& spec);
  void SetFigure(int label, const QString& text);
  // The date and amount figures every register summary shows in the same labels: oldest
  // and newest date (Label13, Label14; "N.A" when none), smallest, average, largest and
  // total amount (Label16 to Label19).
  void SetDateAndAmountFigures(const DateExtremes& dates, const AmountFigures& amounts);

private:
  const TSummarySpec& FSpec;
  QWidget* FContent = nullptr;
  std::vector<QLabel*> FValueLabels;
  std::vector<std::unique_ptr<TQvlDbQuery>> FQueries;
};

// Walks a view from the first record to the end with its controls held back (no grid and
// no detail follows every move), running body on each record; leaves the last current.
void WalkView(TDataSet& view, const std::function<void()>& body);

// An amount field read as a whole number, or nothing when it is null.
std::optional<int64_t> WholeOrNull(TField& field);
std::optional<int64_t> WholeOrNull(TDataSet& view, const char* field);
// A field as text ("" on no record).
std::string TextOf(TDataSet& view, const char* field);

// The invoice summaries (TForm282, TForm218): the partner, settlement and payment-method
// counts, the invoice dates and the net totals.
struct TInvoiceSummarySpec {
  TSummarySpec Frame{};
  std::string_view Table{};        // as the queries spell it, "In_Szamla"
  std::string_view PartnerField{}; // "SZALL" or "VEVO"
};

class TInvoiceSummaryForm : public TSummaryForm {
  Q_OBJECT

public:
  TInvoiceSummaryForm(const TInvoiceSummarySpec& spec,
                      const std::function<void(QWidget*)>& setupUi);

protected:
  void Collect(TQvlTable& table) override;

private:
  const TInvoiceSummarySpec& FInvoiceSpec;
};
