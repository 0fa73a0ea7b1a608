/*
 * Describes the search of strict-accounting forms by purchase date, on index BESZKELT; the other
 * date searches of this register differ only in index and texts.
 */
#include "Unit85.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm85::Member() {
  static const TSearchSpec spec{.FormId = TForm85::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "BESZKELT",
                                .KeyWords = "beszerzés kelte",
                                .Label1 = "Beszerzési dátum:",
                                .MaxLength = 10};
  return spec;
}

TForm85::TForm85() : TSearchForm(Member()) {}
