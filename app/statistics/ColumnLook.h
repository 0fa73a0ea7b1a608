// The backgrounds of the balance and overdue lists' grid columns: the program's named
// colours, or none.
#pragma once

class QColor;

enum class TColumnLook { Plain, InfoBk, SkyBlue, MoneyGreen };

// The column's background; an invalid colour (the grid's own) for Plain.
QColor ColumnLookColor(TColumnLook look);
