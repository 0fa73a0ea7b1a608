/*
 * Describes the search of registry entries by antecedent, on index ELOZMENY.
 */
#include "Unit94.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm94::Member() {
  // MaxLength equals that of the registry number search, 15.
  static const TSearchSpec spec{.FormId = TForm94::FormId,
                                .Register = &SearchRegisters::Iktatas,
                                .Index = "ELOZMENY",
                                .KeyWords = "előzmény",
                                .Label1 = "Előirat:",
                                .MaxLength = 15};
  return spec;
}

TForm94::TForm94() : TSearchForm(Member()) {}
