/*
 * Configures a pie chart window that offers four measures, with separate sets of names for invoice
 * data and for plain price data.
 */
#include "Unit266.h"

namespace {
// The first Neutral entry is left empty, while Design gives that button a text; the entries follow
// the order of the measures, with the count first.
const TShareChartSpec Form266Spec{
    .FormId = "TForm266",
    .Layout = TShareLayout::Measures,
    .Measures = {true, true, true, true},
    .InvoiceNames = {"Előfordulás", "Nettó összesen", "Áfa összesen", "Bruttó összesen"},
    .PlainNames = {"Előfordulás", "Besz.-i Ár", "Ár", "Érték"},
    .Design = {{{"Előfordulás", "Diagram előfordulás szerint !"},
                {"Besz.-i Ár", "Diagram besz.-i ár szerint !"},
                {"Ár", "Diagram ár szerint !"},
                {"Érték", "Diagram érték szerint !"}}},
    .Neutral = {{{},
                 {"Besz.-i Ár", "Diagram beszerzési ár szerint !"},
                 {"Ár", "Diagram ár szerint !"},
                 {"Érték", "Diagram érték szerint !"}}},
};
} // namespace

TForm266::TForm266() : TShareChartForm(Form266Spec) {}
