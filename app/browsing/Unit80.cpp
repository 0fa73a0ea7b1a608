/*
 * Describes the search of other claims and liabilities by addressee.
 */
#include "Unit80.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm80::Member() {
  // The index is called NEV but the column is CIMZ_KEDV_NEV, so KeyColumn has to name the column
  // separately.
  static const TSearchSpec spec{.FormId = TForm80::FormId,
                                .Register = &SearchRegisters::EgyKovKot,
                                .Index = "NEV",
                                .KeyWords = "címzett - kedvezményezett",
                                .Label1 = "Címz. / Kedv.:",
                                .MaxLength = 40,
                                .KeyColumn = "CIMZ_KEDV_NEV"};
  return spec;
}

TForm80::TForm80() : TSearchForm(Member()) {}
