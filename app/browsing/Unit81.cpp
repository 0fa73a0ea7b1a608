/*
 * Describes the search of other claims and liabilities by date.
 */
#include "Unit81.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm81::Member() {
  // KELT is both the index and the first of five Leading columns.
  static const TSearchSpec spec{
      .FormId = TForm81::FormId,
      .Register = &SearchRegisters::EgyKovKot,
      .Index = "KELT",
      .KeyWords = "dátum",
      .Label1 = "Dátum:",
      .MaxLength = 10,
      .Leading = {"KELT", "BIZONYLAT", "MEGNEV", "CIMZ_KEDV_NEV", "KOVKOT"},
      .RestFrom = "ERTEK"};
  return spec;
}

TForm81::TForm81() : TSearchForm(Member()) {}
