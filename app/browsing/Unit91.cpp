/*
 * Describes the search of registry entries by title, on index CIM; it shares its length limit of
 * 60 with the search by subject.
 */
#include "Unit91.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm91::Member() {
  static const TSearchSpec spec{.FormId = TForm91::FormId,
                                .Register = &SearchRegisters::Iktatas,
                                .Index = "CIM",
                                .KeyWords = "cím",
                                .Label1 = "Cím:",
                                .MaxLength = 60};
  return spec;
}

TForm91::TForm91() : TSearchForm(Member()) {}
