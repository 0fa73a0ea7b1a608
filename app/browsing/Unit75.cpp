/*
 * Describes the subcontractor performance search by invoice date, with its own column order,
 * narrow column set, count caption and error title.
 */
#include "Unit75.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm75::Member() {
  // Leading starts with SZLAKELET, the Index column. Designated initialisers must stay in the
  // order in which TSearchSpec declares its fields.
  static const TSearchSpec spec{.FormId = TForm75::FormId,
                                .Register = &SearchRegisters::AlvTelj,
                                .Index = "SZLAKELET",
                                .KeyWords = "számla kelte",
                                .Label1 = "Számla kelte:",
                                .MaxLength = 10,
                                .Leading = {"SZLAKELET", "SZLASZ", "PARTNER"},
                                .RestFrom = "SUMBR",
                                .Columns = SearchRegisters::AlvTeljNarrowColumns,
                                .CountCaption = "Tárolt tartozások száma",
                                .ErrorTitle = "alvállalkozói teljesítmény keresés:"};
  return spec;
}

TForm75::TForm75() : TSearchForm(Member()) {}
