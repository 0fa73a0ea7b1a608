/*
 * Sets up the payables search by invoice number for the TSearchForm base.
 */
#include "Unit71.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm71::Member() {
  // Register keeps a pointer, so the spec relies on SzallSzT being a namespace-scope object.
  static const TSearchSpec spec{.FormId = TForm71::FormId,
                                .Register = &SearchRegisters::SzallSzT,
                                .Index = "SZLASZ",
                                .KeyWords = "számla szám",
                                .Label1 = "Számla szám:",
                                .MaxLength = 20};
  return spec;
}

TForm71::TForm71() : TSearchForm(Member()) {}
