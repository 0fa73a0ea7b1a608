/*
 * Offers receivables in three orders, by the same keys that TForm68 to TForm70 search by.
 */
#include "Unit142.h"

const TSortOrderSpec& TForm142::Member() {
  static const TSortOrderSpec spec{
      TForm142::FormId,
      "Vev_sz_k",
      "Vevőkkel szembeni követelés",
      {{1, "Számla szám", "SZLASZ"}, {2, "Vevő", "VEVO"}, {3, "Számla kelte", "SZLAKELET"}}};
  return spec;
}

TForm142::TForm142() : TSortOrderForm(Member()) {}
