/*
 * Sets up the outgoing invoice search by customer for the TSearchForm base.
 */
#include "Unit65.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm65::Member() {
  // VEVO is the partner column that OutSzamla passes to Invoice().
  static const TSearchSpec spec{.FormId = TForm65::FormId,
                                .Register = &SearchRegisters::OutSzamla,
                                .Index = "VEVO",
                                .KeyWords = "vevő",
                                .Label1 = "Vevő:",
                                .MaxLength = 40};
  return spec;
}

TForm65::TForm65() : TSearchForm(Member()) {}
