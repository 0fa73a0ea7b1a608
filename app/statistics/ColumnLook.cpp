/*
 * Turns a grid column's look into a colour; Plain ends in an invalid default QColor.
 */
#include "ColumnLook.h"

#include "DbControls.h"

QColor ColumnLookColor(TColumnLook look) {
  switch (look) {
  case TColumnLook::InfoBk:
    return Colors::InfoBk;
  case TColumnLook::SkyBlue:
    return Colors::SkyBlue;
  case TColumnLook::MoneyGreen:
    return Colors::MoneyGreen;
  case TColumnLook::Plain:
    break;
  }
  return {};
}
