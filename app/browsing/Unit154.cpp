/*
 * Describes the seven sort orders of stock movements and passes them to the base form.
 */
#include "Unit154.h"

const TSortOrderSpec& TForm154::Member() {
  // Receipt, issue and general document numbers are separate orders with keys of their own,
  // BEVBIZ, KIVBIZ and BIZ, so their titles must stay distinguishable.
  static const TSortOrderSpec spec{TForm154::FormId,
                                   "Rakt_mozg",
                                   "Raktári mozgás",
                                   {{1, "Tétel szám", "TTSZ"},
                                    {2, "Dátum", "DAT"},
                                    {3, "Termék név", "MEGNEV"},
                                    {4, "Szállító", "SZALL"},
                                    {5, "Bevételi bizonylat", "BEVBIZ"},
                                    {6, "Kivételi bizonylat", "KIVBIZ"},
                                    {7, "Bizonylat szám", "BIZ"}}};
  return spec;
}

TForm154::TForm154() : TSortOrderForm(Member()) {}
