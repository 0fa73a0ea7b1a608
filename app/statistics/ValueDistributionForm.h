// The value distribution windows: for one text column of one register, every distinct
// non-empty value with the number of records that carry it (and, for most registers, the
// sums of their amounts), from a grouped query that runs on every showing. A double click
// compares the chosen value with the whole in the member's share pie. Every member is one
// TDistributionSpec.
#pragma once

#include "GroupQuery.h"
#include "Share.h"
#include "UiForms.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace Ui {
class ValueDistribution;
}
class TDBGrid;
class TDataSource;
class TQvlDbQuery;

// What the double click fills, after the pie window it opens.
enum class TDistributionPie {
  Invoice,   // count, net, VAT and gross sums: TForm266
  Partner,   // the count with the whole's line: TForm201
  Plain,     // the bare pie: TForm298
  TwoSum,    // count, VAT and gross sums of a claim register: TForm220
  SingleSum, // count and one value sum: TForm220 with its VAT measure locked
};

// A sum column of the grid and the measure of the pie its figures go to.
struct TDistributionSum {
  TGroupSum Sum{};
  std::string_view Title{}; // the grid column's title
  TShareMeasure Measure = smCount;
};

// The sums of the invoice registers (net, VAT, gross) and of the receivables, payables and
// subcontractor performance (gross, then VAT).
constexpr std::array<TDistributionSum, 3> InvoiceDistributionSums = {
    {{{"SUMNETT", "SNETT"}, "Nettó összesen", smNet},
     {{"SUMAFA", "SAFA"}, "ÁFA összesen", smVat},
     {{"SUMBR", "SBR"}, "Bruttó összesen", smGross}}};
constexpr std::array<TDistributionSum, 3> ClaimDistributionSums = {
    {{{"SUMBR", "SBR"}, "Bruttó végösszeg", smGross},
     {{"SUMAFA", "SAFA"}, "ÁFA végösszeg", smVat}}};

// One window. Texts are UTF-8.
struct TDistributionSpec {
  std::string_view FormId{};
  TGroupQuerySpec Query{};                // its sums are those of Sums
  std::array<TDistributionSum, 3> Sums{}; // the grid's sum columns, in SELECT order
  std::string_view Caption{};
  std::string_view Heading{};     // Label1
  std::string_view ColumnTitle{}; // the grouped column's title
  std::string_view HintWord{};    // in the grid's hint; empty: ColumnTitle
  TDistributionPie Pie{};
  std::string_view KindCaption{};  // the pie's Label1, "Szállító:"
  std::string_view SliceLabel{};   // v_dcsz and the chosen slice's label
  std::string_view TitleBase{};    // "Szállító szerinti megoszlás"; the plain pie's title
  std::string_view TotalCaption{}; // the count pie's Label14
  // A single-sum window: the ending of its sum's chart title and its sum's button.
  std::string_view ValueTitle{};
  TButtonText ValueButton{};
};

// The grid hint of a member: "Dupla click: <word> az egészhez viszonyítva|… !".
QString DistributionHint(const TDistributionSpec& spec);

// The comparison a double click opens for the current row of rows against the window's
// totals (count, net, VAT, gross), all in 64 bits.
TSharePie DistributionPie(const TDistributionSpec& spec, TDataSet& rows,
                          const std::array<int64_t, 4>& totals);

class TValueDistributionForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TValueDistributionForm(const TDistributionSpec& spec);
  ~TValueDistributionForm() override;

  const TDistributionSpec& Spec() const { return FSpec; }
  TDBGrid& DBGrid1() const;
  // The member's grouped query (made on first use, on its register's connection).
  TQvlDbQuery& Query1();
  // The totals of the showing: count, net, VAT, gross (TShareMeasure order).
  const std::array<int64_t, 4>& Totals() const { return FTotals; }

  // The double click: the current row against the whole.
  void DBGrid1DblClick();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  const TDistributionSpec& FSpec;
  TGroupQuerySpec FQuerySpec;
  std::unique_ptr<Ui::ValueDistribution> FUi;
  std::unique_ptr<TQvlDbQuery> FQuery1;
  std::unique_ptr<TDataSource> FDataSource1;
  std::array<int64_t, 4> FTotals{};
};
