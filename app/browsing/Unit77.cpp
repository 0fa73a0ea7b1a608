/*
 * Describes the subcontractor performance search by contract number, on index SZERZSZAM of AlvTelj
 * with the narrow column set.
 */
#include "Unit77.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm77::Member() {
  // Leading moves SZERZSZAM to the front, matching Index; fields not named here keep the defaults
  // of TSearchSpec.
  static const TSearchSpec spec{.FormId = TForm77::FormId,
                                .Register = &SearchRegisters::AlvTelj,
                                .Index = "SZERZSZAM",
                                .KeyWords = "szerződés szám",
                                .Label1 = "Szerz. szám:",
                                .MaxLength = 20,
                                .Leading = {"SZERZSZAM", "SZLASZ", "SZLAKELET", "PARTNER"},
                                .RestFrom = "SUMBR",
                                .Columns = SearchRegisters::AlvTeljNarrowColumns,
                                .CountCaption = "Tárolt tartozások száma"};
  return spec;
}

TForm77::TForm77() : TSearchForm(Member()) {}
