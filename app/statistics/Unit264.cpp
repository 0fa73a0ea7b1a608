/*
 * Configures a distribution of Egy_kov_kot over the values of CIMZ_KEDV_NEV, with ERTEK summed as
 * SERTEK and shown in a single-sum pie.
 */
#include "Unit264.h"

namespace {
// The count alias is given explicitly as CCKN, unlike in the other distribution specs here, so
// text that refers to the count must use it.
constexpr TDistributionSpec Form264Spec{
    .FormId = "TForm264",
    .Query = {.Table = "Egy_kov_kot", .Field = "CIMZ_KEDV_NEV", .CountAlias = "CCKN"},
    .Sums = {{{{"ERTEK", "SERTEK"}, "Érték", smGross}}},
    .Caption = "Követelés - kötelezettség adatok megoszlása /Címzett - kedvezményezett szerint/:",
    .Heading = "Követelés - kötelezettség adatokban tárolt címzettek / kedvezményezettek száma",
    .ColumnTitle = "Címzett / kedvezményezett",
    .Pie = TDistributionPie::SingleSum,
    .KindCaption = "Címz. / Kedv.:",
    .SliceLabel = "Címz. / Kedv.",
    .TitleBase = "Címz. / Kedv. szerinti megoszlás",
    .ValueTitle = "/Érték/",
    .ValueButton = {"Érték", "Diagram érték szerint !"},
};
} // namespace

TForm264::TForm264() : TValueDistributionForm(Form264Spec) {}
