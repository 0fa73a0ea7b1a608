#include "Unit317.h"

namespace {
constexpr TRangeResultSpec Member =
    RegistryResult("TForm317", "Iktatás adatok megoszlása /Érkezés dátuma kategóriák szerint/:");
} // namespace

TForm317::TForm317() : TRangeResultForm(Member) {}
