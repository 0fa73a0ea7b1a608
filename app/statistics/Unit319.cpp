#include "Unit319.h"

namespace {
constexpr TRangeResultSpec Member =
    RegistryResult("TForm319", "Iktatás adatok megoszlása /Továbbítás dátuma kategóriák szerint/:");
} // namespace

TForm319::TForm319() : TRangeResultForm(Member) {}
