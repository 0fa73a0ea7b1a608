/*
 * Offers payables in the same three orders as TForm142, with SZALL taking the place of VEVO.
 */
#include "Unit143.h"

const TSortOrderSpec& TForm143::Member() {
  static const TSortOrderSpec spec{
      TForm143::FormId,
      "Szall_sz_t",
      "Szállítókkal szembeni tartozás",
      {{1, "Számla szám", "SZLASZ"}, {2, "Szállító", "SZALL"}, {3, "Számla kelte", "SZLAKELET"}}};
  return spec;
}

TForm143::TForm143() : TSortOrderForm(Member()) {}
