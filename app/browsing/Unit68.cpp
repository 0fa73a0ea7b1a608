/*
 * Sets up the receivables search by invoice number for the TSearchForm base.
 */
#include "Unit68.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm68::Member() {
  // The spec is built once, on the first call, and shared by later ones.
  static const TSearchSpec spec{.FormId = TForm68::FormId,
                                .Register = &SearchRegisters::VevSzK,
                                .Index = "SZLASZ",
                                .KeyWords = "számla szám",
                                .Label1 = "Számla szám:",
                                .MaxLength = 20};
  return spec;
}

TForm68::TForm68() : TSearchForm(Member()) {}
