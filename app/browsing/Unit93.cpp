/*
 * Describes the search of registry entries by arrival date, on index ERKDAT, with the same length
 * limit of 10 as the other date searches.
 */
#include "Unit93.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm93::Member() {
  static const TSearchSpec spec{.FormId = TForm93::FormId,
                                .Register = &SearchRegisters::Iktatas,
                                .Index = "ERKDAT",
                                .KeyWords = "érkezés dátuma",
                                .Label1 = "Érkezés dátuma:",
                                .MaxLength = 10};
  return spec;
}

TForm93::TForm93() : TSearchForm(Member()) {}
