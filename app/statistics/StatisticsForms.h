// The range statistics windows: 41 input windows and their 41 result windows; the charts
// they open.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

struct TStatisticsForm {
  std::string_view FormId;
  std::function<void()> Register; // Forms::Register of the form's class
};

// The input windows, each followed by its result window, in the order of the menu's
// registers (incoming and outgoing invoices, products, registry, receivables, payables,
// subcontractor performance, other claims and obligations, low-value assets).
const std::vector<TStatisticsForm>& RangeStatisticsForms();

// The share pies and the range bar charts the statistics windows open.
const std::vector<TStatisticsForm>& StatisticsChartForms();

// The value distribution windows, in the order of the menu's registers (partners,
// invoices, products, registry, claims, low-value assets).
const std::vector<TStatisticsForm>& DistributionForms();

// The summary windows.
const std::vector<TStatisticsForm>& SummaryForms();
