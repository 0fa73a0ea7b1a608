/*
 * Sets up the receivables search by customer for the TSearchForm base.
 */
#include "Unit70.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm70::Member() {
  // VEVO is the column that VevSzK passes to Claim().
  static const TSearchSpec spec{.FormId = TForm70::FormId,
                                .Register = &SearchRegisters::VevSzK,
                                .Index = "VEVO",
                                .KeyWords = "vevő",
                                .Label1 = "Vevő:",
                                .MaxLength = 40};
  return spec;
}

TForm70::TForm70() : TSearchForm(Member()) {}
