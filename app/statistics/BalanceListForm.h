// The balance lists: per customer or supplier of one register, the number of its records
// and the sums of their amounts, from a grouped query ordered by the partner that runs
// again on every showing; "Nyomtatás" previews the list as a report with the grand totals.
// Every member is one TBalanceListSpec.
#pragma once

#include "ColumnLook.h"
#include "UiForms.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace Ui {
class BalanceList;
}
class TDataSet;
class TDataSource;
class TDBGrid;
class TQuickReport;
class TQvlDbQuery;
struct TStatisticsForm;

// A sum column: its alias in the query, its grid title (the report's caption is the title
// followed by ":") and its look in the grid.
struct TBalanceSum {
  std::string_view Alias{};
  std::string_view Title{};
  TColumnLook Look = TColumnLook::Plain;
};

// The sums of the claim registers and of the invoice registers, in grid order.
constexpr std::array<TBalanceSum, 4> ClaimBalanceSums = {
    {{"SBR", "Bruttó", TColumnLook::InfoBk},
     {"SAFA", "ÁFA"},
     {"SKIEGY", "Kiegyenlítve", TColumnLook::SkyBlue},
     {"SMEGFIZ", "Még fizetendő", TColumnLook::MoneyGreen}}};
constexpr std::array<TBalanceSum, 4> InvoiceBalanceSums = {
    {{"SNETT", "Nettó", TColumnLook::InfoBk},
     {"SAFA", "ÁFA"},
     {"SBR", "Bruttó", TColumnLook::SkyBlue}}};

// One window and its report. Texts are UTF-8.
struct TBalanceListSpec {
  std::string_view FormId{};
  std::string_view ReportId{};
  std::string_view Caption{};
  std::string_view Heading{};  // Label1
  std::string_view Register{}; // the table component's short name: the query's connection
  std::array<std::string_view, 4> Sql{};
  std::string_view Filter{};
  std::string_view PartnerField{};   // "VEVO"
  std::string_view CountField{};     // "CVEVO"
  std::string_view PartnerTitle{};   // "Vevő"; the report's "Vevő:"
  std::array<TBalanceSum, 4> Sums{}; // unused: empty Alias
  std::string_view ReportTitle{};
  std::string_view ReportSubtitle{};
};

// The report of a member over rows (the window's open query): the title and subtitle on
// every page, a block per row, the grand totals after the last row and the footer of print
// date and time and page number on every page.
std::unique_ptr<TQuickReport> MakeBalanceReport(const TBalanceListSpec& spec, TDataSet& rows);

class TBalanceListForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TBalanceListForm(const TBalanceListSpec& spec);
  ~TBalanceListForm() override;

  const TBalanceListSpec& Spec() const { return FSpec; }
  TDBGrid& DBGrid1() const;
  // The member's grouped query (made on first use, on its register's connection).
  TQvlDbQuery& Query1();

  // "Nyomtatás": the report's preview, or a message when the list is empty.
  void BitBtn2Click();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  const TBalanceListSpec& FSpec;
  std::unique_ptr<Ui::BalanceList> FUi;
  std::unique_ptr<TQvlDbQuery> FQuery1;
  std::unique_ptr<TDataSource> FDataSource1;
};

// The four windows, in the order of the menu.
const std::vector<TStatisticsForm>& BalanceListForms();
