/*
 * Describes the search of registry entries by registry number, on index ISZ of the Iktatas
 * register; TSearchForm receives the spec on construction.
 */
#include "Unit89.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm89::Member() {
  static const TSearchSpec spec{.FormId = TForm89::FormId,
                                .Register = &SearchRegisters::Iktatas,
                                .Index = "ISZ",
                                .KeyWords = "iktatószám",
                                .Label1 = "Iktató szám:",
                                .MaxLength = 15};
  return spec;
}

TForm89::TForm89() : TSearchForm(Member()) {}
