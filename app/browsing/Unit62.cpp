/*
 * Sets up the incoming invoice search by order number for the TSearchForm base.
 */
#include "Unit62.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm62::Member() {
  // InSzamla has no RENDSZAM column, so without Columns the grid would lack the searched key.
  static const TSearchSpec spec{.FormId = TForm62::FormId,
                                .Register = &SearchRegisters::InSzamla,
                                .Index = "RENDSZAM",
                                .KeyWords = "rendelés szám",
                                .Label1 = "Rendelés szám:",
                                .MaxLength = 20,
                                .Columns = SearchRegisters::OrderNumberColumns};
  return spec;
}

TForm62::TForm62() : TSearchForm(Member()) {}
