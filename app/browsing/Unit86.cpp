/*
 * Describes the search of strict-accounting forms by the date taken into use, on index HVETKELT,
 * with the spec shared by all instances of the form.
 */
#include "Unit86.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm86::Member() {
  static const TSearchSpec spec{.FormId = TForm86::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "HVETKELT",
                                .KeyWords = "használatba vétel kelte",
                                .Label1 = "Haszn. vét. dát.:",
                                .MaxLength = 10};
  return spec;
}

TForm86::TForm86() : TSearchForm(Member()) {}
