/*
 * Describes the search of registry entries by keyword, on index KSZO.
 */
#include "Unit90.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm90::Member() {
  // KeyWords holds the name of the search key, here itself "keresőszó".
  static const TSearchSpec spec{.FormId = TForm90::FormId,
                                .Register = &SearchRegisters::Iktatas,
                                .Index = "KSZO",
                                .KeyWords = "keresőszó",
                                .Label1 = "Keresőszó:",
                                .MaxLength = 25};
  return spec;
}

TForm90::TForm90() : TSearchForm(Member()) {}
