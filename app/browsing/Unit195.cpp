/*
 * Sets up the address book search by name. Unlike the numbered searches from TForm59 on, it
 * defines its register locally and overrides the caption, hints and flags in its spec.
 */
#include "Unit195.h"

const TSearchSpec& TForm195::Member() {
  // Static because the spec stores its address, and declared first so that it is built before the
  // spec and destroyed after it.
  static const TSearchRegister addressBook{"Cimtar",
                                           "",
                                           "",
                                           "Címtár keresés:",
                                           "",
                                           "TForm192",
                                           {{"NEV", "Név", 350},
                                            {"TIP", "Típus", 143},
                                            {"TELEP", "Település", 350},
                                            {"TEL", "Telefon", 120},
                                            {"EMAIL", "E-mail", 250},
                                            {"WWW", "Internet", 350}}};
  static const TSearchSpec spec{
      .FormId = FormId,
      .Register = &addressBook,
      .Index = "NEV",
      .KeyWords = "",
      .Label1 = "",
      .MaxLength = 40,
      .Caption = " Címtár adat keresés:",
      .EditHint = "Keresési feltétel megadása !",
      .GridHint = "Dupla click: rekord megtekintése|Dupla click: rekord megtekintése !",
      .ViewHint = "Kiválasztott rekord megtekintése !",
      .Flags = {.ViewButton = true, .RefreshOnly = true, .KeepBetweenShows = true}};
  return spec;
}

TForm195::TForm195() : TSearchForm(Member()) {
  // Runs after the base constructor, so this name replaces one set there.
  setObjectName("Form195");
}
