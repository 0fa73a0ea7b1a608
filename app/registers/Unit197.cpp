/*
 * Supplies the fixed description of the country search, its titles, search fields and result
 * columns, to the general finder form; the description is a local static, built at the first
 * Member() call and returned by reference after that.
 */
#include "Unit197.h"

const TFinderSpec& TForm197::Member() {
  static const TFinderSpec spec{TForm197::FormId,
                                "Ország adatok keresése:",
                                "Orsz",
                                {"Ország", "MEGNEV", "Keresendő ország", 31},
                                {"Ország kód", "KOD", "Keresendő ország kód", 3},
                                1,
                                {{"JEL", "Orsz. jel", 65, true},
                                 {"MEGNEV", "Ország", 330, false},
                                 {"KOD", "Orsz. kód", 65, true}},
                                "Ország keresés:"};
  return spec;
}

TForm197::TForm197() : TFinderForm(Member()) {}
