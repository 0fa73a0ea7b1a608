/*
 * Describes the four sort orders of subcontractor performances and passes them to the base form.
 */
#include "Unit144.h"

const TSortOrderSpec& TForm144::Member() {
  // The four keys also appear as columns in SearchRegisters::AlvTelj, under the same titles.
  static const TSortOrderSpec spec{TForm144::FormId,
                                   "Alv_telj",
                                   "Alvállalkozói teljesítmény",
                                   {{1, "Számla szám", "SZLASZ"},
                                    {2, "Partner", "PARTNER"},
                                    {3, "Számla kelte", "SZLAKELET"},
                                    {4, "Szerződés szám", "SZERZSZAM"}}};
  return spec;
}

TForm144::TForm144() : TSortOrderForm(Member()) {}
