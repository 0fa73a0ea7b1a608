/*
 * Describes the sort orders offered for outgoing invoices, the same four as TForm140 with the
 * customer as partner.
 */
#include "Unit141.h"

const TSortOrderSpec& TForm141::Member() {
  static const TSortOrderSpec spec{TForm141::FormId,
                                   "Out_Szamla",
                                   "Kimenő számla",
                                   {{1, "Számla szám", "SZLASZ"},
                                    {2, "Vevő", "VEVO"},
                                    {3, "Rendelés szám", "RENDSZAM"},
                                    {4, "Szállítólevél szám", "SZLEVSZ"}}};
  return spec;
}

// Member() is static, so it can be called before the base exists.
TForm141::TForm141() : TSortOrderForm(Member()) {}
