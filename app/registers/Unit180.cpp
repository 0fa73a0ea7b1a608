/*
 * Supplies the shared search form with the data for finding diary entries by text, and adds no
 * behaviour of its own.
 */
#include "Unit180.h"

namespace {
// The first column is SZOV, the same field that the spec below names as its index. RecordView
// names the form that displays a found entry.
const TSearchRegister Diary{.ShortName = "HINaplo",
                            .CaptionBegin = "",
                            .CountCaption = "",
                            .ErrorTitle = "Határidő napló keresés:",
                            .HintWord = "",
                            .RecordView = "TForm174",
                            .Columns = {{"SZOV", "Szöveg", 367},
                                        {"DAT", "Dátum", 70, true},
                                        {"TIME", "Időpont", 50, true},
                                        {"OK", "OK", 45, true}}};
} // namespace

const TSearchSpec& TForm180::Member() {
  // The spec points to Diary instead of copying it. Both live until the program ends, so the
  // reference given to TSearchForm stays valid.
  static const TSearchSpec spec{
      .FormId = TForm180::FormId,
      .Register = &Diary,
      .Index = "SZOV",
      .KeyWords = "",
      .Label1 = "Szöveg:",
      .MaxLength = 50,
      .Caption = "Naplóbejegyzés keresés (szöveg szerint):",
      .EditHint = "Keresendő szöveg megadása !",
      .GridHint = "Dupla klikk: Kiválasztott naplóbejegyzés adatainak megtekintése | Dupla "
                  "klikk: Kiválasztott naplóbejegyzés adatainak megtekintése !",
      .ViewHint = "Kiválasztott naplóbejegyzés adatainak megtekintése !",
      .Flags = {.ViewButton = true, .RefreshOnly = true, .FilterOffWhileShown = true}};
  return spec;
}

TForm180::TForm180() : TSearchForm(Member()) {}
