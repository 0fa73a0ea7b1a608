/*
 * Describes the search of other claims and liabilities by document number, on index BIZONYLAT.
 */
#include "Unit78.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm78::Member() {
  static const TSearchSpec spec{.FormId = TForm78::FormId,
                                .Register = &SearchRegisters::EgyKovKot,
                                .Index = "BIZONYLAT",
                                .KeyWords = "bizonylatszám",
                                .Label1 = "Bizonylatszám:",
                                .MaxLength = 30};
  return spec;
}

// Member() is static, so it can run before the base exists.
TForm78::TForm78() : TSearchForm(Member()) {}
