/*
 * Sets up the partner search by name and hands its spec to the TSearchForm base.
 */
#include "Unit59.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm59::Member() {
  // Fields left out, such as Columns, take their defaults.
  static const TSearchSpec spec{.FormId = TForm59::FormId,
                                .Register = &SearchRegisters::Partner,
                                .Index = "NEV",
                                .KeyWords = "név",
                                .Label1 = "Név:",
                                .MaxLength = 40};
  return spec;
}

TForm59::TForm59() : TSearchForm(Member()) {}
