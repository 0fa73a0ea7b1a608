/*
 * Configures the distribution of registry records over their KMEG values; the spec asks for a
 * plain pie and names no amount to sum.
 */
#include "Unit312.h"

namespace {
constexpr TDistributionSpec Form312Spec{
    .FormId = "TForm312",
    .Query = {.Table = "Iktatas", .Field = "KMEG"},
    .Caption = "Iktatás adatok megoszlása /Kapja még szerint/:",
    .Heading = "Iktatás adatokban tárolt dok.-ot kapók száma",
    .ColumnTitle = "Kapja még",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Kapja még",
    .TitleBase = "Kapja még az egészhez viszonyítva",
};
} // namespace

TForm312::TForm312() : TValueDistributionForm(Form312Spec) {}
