/*
 * Describes the four sort orders of other claims and liabilities and passes them to the base form.
 */
#include "Unit145.h"

const TSortOrderSpec& TForm145::Member() {
  // Carries the same "Egy_Kov_Kot" name as SearchRegisters::EgyKovKot, so the two have to change
  // together.
  static const TSortOrderSpec spec{TForm145::FormId,
                                   "Egy_Kov_Kot",
                                   "Egyéb követelés - kötelezettség",
                                   {{1, "Bizonylat szám", "BIZONYLAT"},
                                    {2, "Címz. / kedvezm.", "NEV"},
                                    {3, "Dátum", "KELT"},
                                    {4, "Megnevezés", "MEGNEV"}}};
  return spec;
}

TForm145::TForm145() : TSortOrderForm(Member()) {}
