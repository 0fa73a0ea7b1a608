/*
 * Describes the settlement search as data, with its table, two search keys and three result
 * columns, and leaves the work to the base form.
 */
#include "Unit196.h"

const TFinderSpec& TForm196::Member() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const TFinderSpec spec{TForm196::FormId,
                                "Település adatok keresése:",
                                "Irsz",
                                {"Irányító szám", "IRSZ", "Keresendő irányítószám", 4},
                                {"Település", "TELEP", "Keresendő település", 38},
                                2,
                                {{"IRSZ", "Ir. sz.", 50, true},
                                 {"TELEP", "Település", 360, false},
                                 {"TELK", "Tel. k.", 50, true}},
                                "Település keresés:"};
  return spec;
}

TForm196::TForm196() : TFinderForm(Member()) {}
