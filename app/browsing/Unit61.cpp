/*
 * Sets up the incoming invoice search by supplier for the TSearchForm base.
 */
#include "Unit61.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm61::Member() {
  // SZALL is the partner column that InSzamla passes to Invoice().
  static const TSearchSpec spec{.FormId = TForm61::FormId,
                                .Register = &SearchRegisters::InSzamla,
                                .Index = "SZALL",
                                .KeyWords = "szállító",
                                .Label1 = "Szállító:",
                                .MaxLength = 40};
  return spec;
}

TForm61::TForm61() : TSearchForm(Member()) {}
