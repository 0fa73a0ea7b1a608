// The layout of one Termek row shared by the modification form (TForm42) and the delete
// form (TForm44): the data-aware controls bound to dsr_Termek, the navigator and the
// photo frame.
#pragma once

#include "DbNavigator.h"

#include <initializer_list>

namespace Ui {
class TForm42Ui;
}

// Binds every control of the layout to its Termek field; readOnly makes them all read-only
// (the delete form), else the name and the stock figures alone are. Single-line controls
// move on with Enter. The navigator shows buttons over dsr_Termek and asks nothing before
// a delete (the data module does).
void BindProductRecord(Ui::TForm42Ui& ui, bool readOnly,
                       std::initializer_list<TNavigateBtn> buttons);

// Refreshes the type and maker lists the lookup combo boxes offer.
void RefreshProductLists();
