/*
 * Describes the search of strict-accounting forms by scrapping date, on index KISKELT; the spec is
 * built on first use and then reused.
 */
#include "Unit88.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm88::Member() {
  static const TSearchSpec spec{.FormId = TForm88::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "KISKELT",
                                .KeyWords = "kiselejtezés kelte",
                                .Label1 = "Kiselejtezés kelte:",
                                .MaxLength = 10};
  return spec;
}

TForm88::TForm88() : TSearchForm(Member()) {}
