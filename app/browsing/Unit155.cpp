/*
 * Describes the six sort orders of registry entries and passes them to the base form.
 */
#include "Unit155.h"

const TSortOrderSpec& TForm155::Member() {
  // The keys are also columns of SearchRegisters::Iktatas, but the numbering here is independent
  // of the column order there: KSZO comes last.
  static const TSortOrderSpec spec{TForm155::FormId,
                                   "Iktatas",
                                   "Iktatás",
                                   {{1, "Iktató szám", "ISZ"},
                                    {2, "Cím", "CIM"},
                                    {3, "Tárgy", "TARGY"},
                                    {4, "Érkezés dátuma", "ERKDAT"},
                                    {5, "Előzmény", "ELOZMENY"},
                                    {6, "Keresőszó", "KSZO"}}};
  return spec;
}

TForm155::TForm155() : TSortOrderForm(Member()) {}
