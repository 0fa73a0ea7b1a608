/*
 * Describes the subcontractor performance search by partner, using the same narrow columns and
 * count caption as the searches by invoice date and contract number.
 */
#include "Unit76.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm76::Member() {
  // PARTNER is both the index and the first Leading column; the invoice number, invoice date and
  // contract number follow it.
  static const TSearchSpec spec{.FormId = TForm76::FormId,
                                .Register = &SearchRegisters::AlvTelj,
                                .Index = "PARTNER",
                                .KeyWords = "partner",
                                .Label1 = "Partner:",
                                .MaxLength = 40,
                                .Leading = {"PARTNER", "SZLASZ", "SZLAKELET", "SZERZSZAM"},
                                .RestFrom = "SUMBR",
                                .Columns = SearchRegisters::AlvTeljNarrowColumns,
                                .CountCaption = "Tárolt tartozások száma",
                                .ErrorTitle = "alvállalkozói teljesítmény keresés:"};
  return spec;
}

TForm76::TForm76() : TSearchForm(Member()) {}
