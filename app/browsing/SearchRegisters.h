// The registers the search windows serve: their captions, texts and base grid columns.
#pragma once

#include "SearchForm.h"

namespace SearchRegisters {
extern const TSearchRegister Partner;
extern const TSearchRegister InSzamla;
extern const TSearchRegister OutSzamla;
extern const TSearchRegister VevSzK;
extern const TSearchRegister SzallSzT;
extern const TSearchRegister AlvTelj;
extern const TSearchRegister EgyKovKot;
extern const TSearchRegister SzigSzNy;
extern const TSearchRegister Iktatas;
// The order number and delivery note number columns that the invoice searches by those
// keys put in front of the register's list.
extern const std::vector<TSearchColumn> OrderNumberColumns;
extern const std::vector<TSearchColumn> DeliveryNoteColumns;
// The invoice date and contract number columns of the performance searches by date,
// partner and contract, narrower than in the register's list.
extern const std::vector<TSearchColumn> AlvTeljNarrowColumns;
} // namespace SearchRegisters
