/*
 * Hands the general sort order form one static description that pairs each choice with its table
 * field.
 */
#include "Unit345.h"

const TSortOrderSpec& TForm345::Member() {
  static const TSortOrderSpec spec{
      TForm345::FormId,
      "TE_Kisert",
      "Kisértékű tárgyi eszköz",
      {{1, "Sorszám", "SORSZ"}, {2, "Leltári szám", "LELTSZ"}, {4, "Megnevezés", "MEGNEV"}}};
  return spec;
}

TForm345::TForm345() : TSortOrderForm(Member()) {}
