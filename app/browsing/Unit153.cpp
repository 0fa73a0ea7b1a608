/*
 * Offers products in two orders, by name or by manufacturer, through the base form.
 */
#include "Unit153.h"

const TSortOrderSpec& TForm153::Member() {
  static const TSortOrderSpec spec{
      TForm153::FormId, "Termek", "Termék", {{1, "Megnevezés", "MEGNEV"}, {2, "Gyártó", "GYARTO"}}};
  return spec;
}

TForm153::TForm153() : TSortOrderForm(Member()) {}
