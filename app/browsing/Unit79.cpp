/*
 * Describes the search of other claims and liabilities by name, on index MEGNEV.
 */
#include "Unit79.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm79::Member() {
  // Built once, on the first call; later calls return the same object.
  static const TSearchSpec spec{.FormId = TForm79::FormId,
                                .Register = &SearchRegisters::EgyKovKot,
                                .Index = "MEGNEV",
                                .KeyWords = "megnevezés",
                                .Label1 = "Megnevezés:",
                                .MaxLength = 40};
  return spec;
}

TForm79::TForm79() : TSearchForm(Member()) {}
