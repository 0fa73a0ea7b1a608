/*
 * Holds the texts of one bar chart window that serves many result windows, and passes them to
 * TRangeBarChartForm. Two constexpr helpers build the modes: TwoSumMode fixes the gross word and
 * derives the endings from a date flag, while OneSumMode takes them from its caller. The results
 * fill Form224Modes, where each mode names the form that opens it, and Form224Spec joins that
 * table to the button and word settings that the modes share. Another opener is therefore
 * described by another table entry.
 */
#include "Unit224.h"

namespace {

// A receivables, payables or subcontractor performance mode: count, VAT and gross sums.
constexpr TBarMode TwoSumMode(std::string_view caption, std::string_view opener,
                              std::string_view stem, bool dates) {
  // One ending serves both the count and the gross slot: with dates true both become ". dátum
  // kat.", with false both become ". össz. kat.". The closing false in the returned value is what
  // tells these modes from the single-sum ones, which pass true.
  const std::string_view ending = dates ? ". dátum kat." : ". össz. kat.";
  return {caption, {opener, {}}, stem, "Bruttó végösszeg", ending, ending, false};
}

// An other claims or low-value assets mode: the count and one sum.
constexpr TBarMode OneSumMode(std::string_view caption, std::string_view opener,
                              std::string_view stem, std::string_view grossWord,
                              std::string_view ending, std::string_view grossEnding) {
  // The values are positional and nearly all of them are string views, so two swapped arguments
  // would still compile and only show up as wrong texts. The inner braces name one opener and
  // leave the second half of that slot at its default. The two endings are separate parameters
  // because they can differ: TForm349 passes ". dátum kat." and ". dát. kat.", while TForm284
  // passes the same text twice.
  return {caption, {opener, {}}, stem, grossWord, ending, grossEnding, true};
}

// Each opener ID occurs once in the table, so an ID identifies one mode; a duplicate would make
// that ambiguous. The ID has to be spelled exactly like the FormId of the result window, for
// example "TForm223" for receivables by SZLAKELET. Only the first five two-sum modes pass true, as
// they cover date ranges; the others cover amounts.
constexpr TBarMode Form224Modes[] = {
    TwoSumMode("Követelés adatok megoszlása /dátum kategóriák szerint/ - Diagram:", "TForm223",
               "Számla kelte dátum kategória szerinti megoszlás", true),
    TwoSumMode("Tartozás adatok megoszlása /dátum kategóriák szerint/ - Diagram:", "TForm239",
               "Számla kelte dátum kategória szerinti megoszlás", true),
    TwoSumMode("Teljesítmény adatok megoszlása /dátum kategóriák szerint/ - Diagram:", "TForm253",
               "Számla kelte dátum kategória szerinti megoszlás", true),
    TwoSumMode("Követelés adatok megoszlása /dátum kategóriák szerint - FHI/ - Diagram:",
               "TForm226", "Fizetési határidő dátum kategória szerinti megoszlás", true),
    TwoSumMode("Tartozás adatok megoszlása /dátum kategóriák szerint - FHI/ - Diagram:", "TForm241",
               "Fizetési határidő dátum kategória szerinti megoszlás", true),
    TwoSumMode("Követelés adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
               "TForm228", "Bruttó végösszeg kategória szerinti megoszlás", false),
    TwoSumMode("Tartozás adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
               "TForm243", "Bruttó végösszeg kategória szerinti megoszlás", false),
    TwoSumMode("Teljesítmény adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
               "TForm255", "Bruttó végösszeg kategória szerinti megoszlás", false),
    TwoSumMode("Követelés adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
               "TForm230", "ÁFA végösszeg kategória szerinti megoszlás", false),
    TwoSumMode("Tartozás adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
               "TForm245", "ÁFA végösszeg kategória szerinti megoszlás", false),
    TwoSumMode("Teljesítmény adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
               "TForm257", "ÁFA végösszeg kategória szerinti megoszlás", false),
    TwoSumMode("Követelés adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
               "TForm232", "Kiegyenlítve összegkategória szerinti megoszlás", false),
    TwoSumMode("Tartozás adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
               "TForm247", "Kiegyenlítve összegkategória szerinti megoszlás", false),
    TwoSumMode("Teljesítmény adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
               "TForm259", "Kiegyenlítve összegkategória szerinti megoszlás", false),
    TwoSumMode("Követelés adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
               "TForm234", "Még fizetendő összegkategória szerinti megoszlás", false),
    TwoSumMode("Tartozás adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
               "TForm249", "Még fizetendő összegkategória szerinti megoszlás", false),
    TwoSumMode("Teljesítmény adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
               "TForm261", "Még fizetendő összegkategória szerinti megoszlás", false),
    OneSumMode("Köv. - Köt. adatok megoszlása /dátum kategóriák szerint/ - Diagram:", "TForm284",
               "Keletkezés kelte dátum kategória szerinti megoszlás", "Érték", ". dátum kat.",
               ". dátum kat."),
    OneSumMode("Köv. - Köt. adatok megoszlása /értékkategóriák szerint/ - Diagram:", "TForm286",
               "Értékkategória szerinti megoszlás", "Érték", ". érték kat.", ". érték kat."),
    OneSumMode("Köv. - Köt. adatok megoszlása /kiegyenlítve kategóriák szerint/ - Diagram:",
               "TForm288", "Kiegyenlítve kategória szerinti megoszlás", "Kiegyenlítés",
               ". összeg kat.", ". összeg kat."),
    OneSumMode("Köv. - Köt. adatok megoszlása /még fizetendő kategóriák szerint/ - Diagram:",
               "TForm290", "Még fizetendő kategória szerinti megoszlás", "Fizetendő",
               ". összeg kat.", ". összeg kat."),
    OneSumMode("Kisértékű tárgyi eszköz adatok megoszlása /dátum kategóriák szerint/ - Diagram:",
               "TForm349", "Beszerzés kelte kategória szerinti megoszlás", "Beszerzési érték",
               ". dátum kat.", ". dát. kat."),
    OneSumMode(
        "Kisértékű tárgyi eszköz adatok megoszlása /haszn. vétel dátum kategóriák szerint/ - "
        "Diagram:",
        "TForm351", "Használatba vétel kelte kategória szerinti megoszlás", "Beszerzési érték",
        ". dátum kat.", ". dát. kat."),
    OneSumMode("Kisértékű tárgyi eszköz adatok megoszlása /kivezetés kelte kategóriák szerint/ - "
               "Diagram:",
               "TForm353", "Kivezetés kelte kategória szerinti megoszlás", "Beszerzési érték",
               ". dátum kat.", ". dát. kat."),
    OneSumMode("Kisértékű tárgyi eszköz adatok megoszlása /beszerzési érték kategóriák szerint/ - "
               "Diagram:",
               "TForm355", "Beszerzési érték kategória szerinti megoszlás", "Beszerzési érték",
               ". összeg kat.", ". összeg. kat."),
};

// The count and VAT words are shared and stand here, whereas the gross word changes with the mode
// and stands in Form224Modes. Neutral repeats Design except for its first pair, which is blank, so
// a new text for "Ár" or "Érték" has to be entered in both.
const TRangeBarChartSpec Form224Spec{
    .FormId = "TForm224",
    .Caption = " Számla adatok megoszlása /Dátumkategóriák szerint/ - Diagram:",
    .Buttons = {1, 0, 2, 4},
    .Words = {"Előfordulás", "", "Áfa végösszeg", ""},
    .Design = {{{"Előfordulás", "Előfordulás szerint !"},
                {},
                {"Ár", "Ár szerint !"},
                {"Érték", "Érték szerint !"}}},
    .Neutral = {{{}, {}, {"Ár", "Ár szerint !"}, {"Érték", "Érték szerint !"}}},
    .Modes = Form224Modes,
};

} // namespace

// The modes are constexpr, so they are ready before Form224Spec refers to them.
TForm224::TForm224() : TRangeBarChartForm(Form224Spec) {}
