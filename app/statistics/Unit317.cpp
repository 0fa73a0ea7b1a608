/*
 * Describes TForm316's result window through RegistryResult, which needs only id and caption.
 */
#include "Unit317.h"

namespace {
constexpr TRangeResultSpec Form317Spec =
    RegistryResult("TForm317", "Iktatás adatok megoszlása /Érkezés dátuma kategóriák szerint/:");
} // namespace

TForm317::TForm317() : TRangeResultForm(Form317Spec) {}
