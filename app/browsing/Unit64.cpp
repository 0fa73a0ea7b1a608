/*
 * Sets up the outgoing invoice search by invoice number for the TSearchForm base.
 */
#include "Unit64.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm64::Member() {
  // Differs from TForm60's spec in the form id and the register.
  static const TSearchSpec spec{.FormId = TForm64::FormId,
                                .Register = &SearchRegisters::OutSzamla,
                                .Index = "SZLASZ",
                                .KeyWords = "számla szám",
                                .Label1 = "Számla szám:",
                                .MaxLength = 20};
  return spec;
}

TForm64::TForm64() : TSearchForm(Member()) {}
