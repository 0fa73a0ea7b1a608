/*
 * Describes the search of strict-accounting forms by serial number: one constant spec on index
 * SORSZ of SzigSzNy, passed to TSearchForm at construction.
 */
#include "Unit82.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm82::Member() {
  static const TSearchSpec spec{.FormId = TForm82::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "SORSZ",
                                .KeyWords = "sorszám",
                                .Label1 = "Sorszám:",
                                .MaxLength = 10};
  return spec;
}

TForm82::TForm82() : TSearchForm(Member()) {}
