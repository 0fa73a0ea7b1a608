/*
 * Describes the search of strict-accounting forms by form code, on index NY_SZAMJEL.
 */
#include "Unit84.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm84::Member() {
  static const TSearchSpec spec{.FormId = TForm84::FormId,
                                .Register = &SearchRegisters::SzigSzNy,
                                .Index = "NY_SZAMJEL",
                                .KeyWords = "nyomtatvány számjele",
                                .Label1 = "Számjel:",
                                .MaxLength = 20};
  // The reference stays valid until program exit because spec is static.
  return spec;
}

TForm84::TForm84() : TSearchForm(Member()) {}
