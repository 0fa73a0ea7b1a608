/*
 * Describes the search of registry entries by subject, on index TARGY; apart from identity, index
 * and texts it matches the search by title.
 */
#include "Unit92.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm92::Member() {
  static const TSearchSpec spec{.FormId = TForm92::FormId,
                                .Register = &SearchRegisters::Iktatas,
                                .Index = "TARGY",
                                .KeyWords = "tárgy",
                                .Label1 = "Tárgy:",
                                .MaxLength = 60};
  return spec;
}

TForm92::TForm92() : TSearchForm(Member()) {}
