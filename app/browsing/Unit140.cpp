/*
 * Describes the sort orders offered for incoming invoices and hands that spec to the
 * TSortOrderForm base.
 */
#include "Unit140.h"

const TSortOrderSpec& TForm140::Member() {
  // RENDSZAM and SZLEVSZ are offered although InSzamla's own grid columns leave them out.
  static const TSortOrderSpec spec{TForm140::FormId,
                                   "In_Szamla",
                                   "Bejövő számla",
                                   {{1, "Számla szám", "SZLASZ"},
                                    {2, "Szállító", "SZALL"},
                                    {3, "Rendelés szám", "RENDSZAM"},
                                    {4, "Szállítólevél szám", "SZLEVSZ"}}};
  return spec;
}

TForm140::TForm140() : TSortOrderForm(Member()) {}
