/*
 * Describes the search of strict-accounting forms by date of use, on index FELHKELT, not to be
 * confused with HVETKELT, the date taken into use.
 */
#include "Unit87.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm87::Member() {
  static const TSearchSpec spec{.FormId = TForm87::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "FELHKELT",
                                .KeyWords = "felhasználás kelte",
                                .Label1 = "Felhaszn. kelte:",
                                .MaxLength = 10};
  return spec;
}

TForm87::TForm87() : TSearchForm(Member()) {}
