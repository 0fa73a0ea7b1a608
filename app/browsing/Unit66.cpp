/*
 * Sets up the outgoing invoice search by order number for the TSearchForm base.
 */
#include "Unit66.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm66::Member() {
  // Uses the same extra column as TForm62, since OutSzamla has no RENDSZAM either.
  static const TSearchSpec spec{.FormId = TForm66::FormId,
                                .Register = &SearchRegisters::OutSzamla,
                                .Index = "RENDSZAM",
                                .KeyWords = "rendelés szám",
                                .Label1 = "Rendelés szám:",
                                .MaxLength = 20,
                                .Columns = SearchRegisters::OrderNumberColumns};
  return spec;
}

TForm66::TForm66() : TSearchForm(Member()) {}
