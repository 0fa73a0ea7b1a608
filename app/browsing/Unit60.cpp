/*
 * Sets up the incoming invoice search by invoice number for the TSearchForm base.
 */
#include "Unit60.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm60::Member() {
  // Designated initializers must follow the declaration order of TSearchSpec's fields.
  static const TSearchSpec spec{.FormId = TForm60::FormId,
                                .Register = &SearchRegisters::InSzamla,
                                .Index = "SZLASZ",
                                .KeyWords = "számla szám",
                                .Label1 = "Számla szám:",
                                .MaxLength = 20};
  return spec;
}

TForm60::TForm60() : TSearchForm(Member()) {}
