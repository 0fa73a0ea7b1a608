/*
 * Describes TForm318's result window, built by RegistryResult as for TForm317.
 */
#include "Unit319.h"

namespace {
constexpr TRangeResultSpec Form319Spec =
    RegistryResult("TForm319", "Iktatás adatok megoszlása /Továbbítás dátuma kategóriák szerint/:");
} // namespace

TForm319::TForm319() : TRangeResultForm(Form319Spec) {}
