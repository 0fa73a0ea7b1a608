#include "Unit257.h"

namespace {
constexpr TRangeResultSpec Member =
    TwoSumResult("TForm257", "Teljesítmény adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt teljesítmények száma", false,
                 "Teljesítmény adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
                 "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm257::TForm257() : TRangeResultForm(Member) {}
