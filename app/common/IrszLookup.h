// The postcode lookups of the address inputs: leaving the postcode fills the settlement,
// leaving the settlement fills the postcode, and both put the area code in front of the
// phone and fax numbers, from the postcode table Irsz.
#pragma once

class QLineEdit;
class TQvlTable;

// The inputs a lookup reads and writes; Phone and Fax may be null.
struct TAddressInputs {
  QLineEdit* Postcode = nullptr;
  QLineEdit* Settlement = nullptr;
  QLineEdit* Phone = nullptr;
  QLineEdit* Fax = nullptr;
};

// Refreshes irsz, sets its index IRSZ and looks the postcode up as typed. Found: the
// settlement becomes the row's TELEP, phone and fax "(" + TELK + ") - " (overwriting what
// they held; a row without an area code leaves them). Not found: nothing changes. A
// database error of the search shows "Hiba történt !!!" titled "Irányítószám keresés:" and
// changes nothing. Irsz keeps the index afterwards.
void PostcodeLookup(TQvlTable& irsz, const TAddressInputs& inputs);
// The same with index TELEP and the settlement as typed; found: the postcode becomes IRSZ.
void SettlementLookup(TQvlTable& irsz, const TAddressInputs& inputs);
