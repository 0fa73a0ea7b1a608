/*
 * Sets up the outgoing invoice search by delivery note number for the TSearchForm base.
 */
#include "Unit67.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm67::Member() {
  // Index has to equal the key in DeliveryNoteColumns for the searched column to show.
  static const TSearchSpec spec{.FormId = TForm67::FormId,
                                .Register = &SearchRegisters::OutSzamla,
                                .Index = "SZLEVSZ",
                                .KeyWords = "szállítólevél szám",
                                .Label1 = "Szállítólevél szám:",
                                .MaxLength = 20,
                                .Columns = SearchRegisters::DeliveryNoteColumns};
  return spec;
}

TForm67::TForm67() : TSearchForm(Member()) {}
