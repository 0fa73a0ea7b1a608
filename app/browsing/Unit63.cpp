/*
 * Sets up the incoming invoice search by delivery note number for the TSearchForm base.
 */
#include "Unit63.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm63::Member() {
  // Columns supplies the SZLEVSZ column, which InSzamla's own list does not contain.
  static const TSearchSpec spec{.FormId = TForm63::FormId,
                                .Register = &SearchRegisters::InSzamla,
                                .Index = "SZLEVSZ",
                                .KeyWords = "szállítólevél szám",
                                .Label1 = "Szállítólevél szám:",
                                .MaxLength = 20,
                                .Columns = SearchRegisters::DeliveryNoteColumns};
  return spec;
}

TForm63::TForm63() : TSearchForm(Member()) {}
