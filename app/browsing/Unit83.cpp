/*
 * Describes the search of strict-accounting forms by form name, on index NY_NEV.
 */
#include "Unit83.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm83::Member() {
  // KeyWords and Label1 are separate texts; a rewording may need both.
  static const TSearchSpec spec{.FormId = TForm83::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "NY_NEV",
                                .KeyWords = "nyomtatvány neve",
                                .Label1 = "Név:",
                                .MaxLength = 40};
  return spec;
}

TForm83::TForm83() : TSearchForm(Member()) {}
