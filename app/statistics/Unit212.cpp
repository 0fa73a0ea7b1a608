/*
 * Describes an amount range query over SUMNETT, which is both the ranged field and one of the
 * sums, under the aliases CSNETT and SNETT.
 */
#include "Unit212.h"

namespace {
constexpr TRangeInputSpec Form212Spec{
    .FormId = "TForm212",
    .Table = "Out_Szamla",
    .Field = "SUMNETT",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMNETT, COUNT(SUMNETT) as CSNETT, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as "
              "SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSNETT",
    .Sums = InvoiceSums,
    .ResultForm = "TForm213",
};
} // namespace

TForm212::TForm212() : TRangeStatisticsForm(Form212Spec) {}
