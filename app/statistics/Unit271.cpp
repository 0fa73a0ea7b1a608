/*
 * Describes a bar chart window that serves twelve invoice result windows. Six modes each pair an
 * incoming window with an outgoing one and give both the same wording. The modes are built at
 * compile time and handed to the shared chart form through the spec.
 */
#include "Unit271.h"

namespace {

// An invoice mode: incoming and outgoing result windows, one wording.
constexpr TBarMode Invoices(std::string_view caption, std::string_view incoming,
                            std::string_view outgoing, std::string_view stem, bool dates) {
  // Both literals live for the whole program, so the view stays valid after the return. With dates
  // true, both ending fields become \". dátum kat.\", otherwise \". össz. kat.\".
  const std::string_view ending = dates ? ". dátum kat." : ". össz. kat.";
  return {caption, {incoming, outgoing}, stem, "Bruttó végösszeg", ending, ending, false};
}

// The first mode joins TForm270 and TForm207. A renamed result window has to be renamed here too,
// as the ids are plain text.
constexpr TBarMode Form271Modes[] = {
    Invoices("Számla adatok megoszlása /dátum kategóriák szerint/ - Diagram:", "TForm270",
             "TForm207", "Számla kelte dátum kategória szerinti megoszlás", true),
    Invoices("Számla adatok megoszlása /dátum kategóriák szerint-TK/ - Diagram:", "TForm273",
             "TForm209", "Teljesítés kelte dátum kategória szerinti megoszlás", true),
    Invoices("Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:", "TForm275",
             "TForm211", "Fizetési határido dátum kategória szerinti megoszlás", true),
    Invoices("Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:", "TForm277",
             "TForm213", "Nettó végösszeg kategória szerinti megoszlás", false),
    Invoices("Számla adatok megoszlása /összeg kategóriák szerint-ÁVÖ/ - Diagram:", "TForm279",
             "TForm215", "Áfa végösszeg kategória szerinti megoszlás", false),
    Invoices("Számla adatok megoszlása /összeg kategóriák szerint-BVÖ/ - Diagram:", "TForm281",
             "TForm217", "Bruttó végösszeg kategória szerinti megoszlás", false),
};

// Words holds the invoice terms, while Design and Neutral hold button texts about prices and
// value.
const TRangeBarChartSpec Form271Spec{
    .FormId = "TForm271",
    .Caption = " Számla adatok megoszlása /Dátumkategóriák szerint/ - Diagram:",
    .Buttons = {1, 3, 2, 4},
    .Words = {"Előfordulás", "Nettó végösszeg", "Áfa végösszeg", "Bruttó végösszeg"},
    .Design = {{{"Előfordulás", "Tárolt mennyiség szerint !"},
                {"Besz.-i ár", "Besz.-i ár szerint !"},
                {"Ár", "Ár szerint !"},
                {"Érték", "Érték szerint !"}}},
    .Neutral = {{{},
                 {"Besz.-i Ár", "Besz.-i Ár szerint !"},
                 {"Ár", "Ár szerint !"},
                 {"Érték", "Érték szerint !"}}},
    .Modes = Form271Modes,
};

} // namespace

TForm271::TForm271() : TRangeBarChartForm(Form271Spec) {}
