/*
 * Describes the payables search by invoice date on index SZLAKELET; the class adds only this spec,
 * and all form behaviour comes from TSearchForm.
 */
#include "Unit72.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm72::Member() {
  static const TSearchSpec spec{.FormId = TForm72::FormId,
                                .Register = &SearchRegisters::SzallSzT,
                                .Index = "SZLAKELET",
                                .KeyWords = "számla kelte",
                                .Label1 = "Számla kelte:",
                                .MaxLength = 10};
  return spec;
}

TForm72::TForm72() : TSearchForm(Member()) {}
