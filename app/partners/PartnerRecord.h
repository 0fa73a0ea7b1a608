// The layout of one Partner row shared by the maintenance form (TForm21) and the delete
// form (TForm20): the data-aware controls bound to dsr_Partner.
#pragma once

#include "DbNavigator.h"

#include <initializer_list>

namespace Ui {
class TForm21Ui;
}

// Binds every control of the layout to its Partner field; readOnly makes them all read-only
// (the delete form), else name, tax number and bank account alone are. Single-line
// controls move on with Enter.
void BindPartnerRecord(Ui::TForm21Ui& ui, bool readOnly);

// Shows buttons of the layout's navigator over dsr_Partner with the partner forms' hints;
// the navigator asks nothing before a delete (the data module does).
void BindPartnerNavigator(Ui::TForm21Ui& ui, std::initializer_list<TNavigateBtn> buttons);
