/*
 * Defines the constant register descriptions that the search specs point to: a name, display
 * texts, the id of the form that shows a found record, and the grid columns. A column is given as
 * key, title, width and, where wanted, centring and shade. Invoice() and Claim() build the lists
 * that two registers share, with the partner column passed in. These objects are built during
 * static initialization, so a spec that reads the column lists must first be requested after that.
 */
#include "SearchRegisters.h"

namespace {
constexpr bool c = true; // text and title centred
// Marks the gross total, or the value in EgyKovKot, while Green marks the amount still payable.
constexpr TColumnShade Sky = TColumnShade::SkyBlue;
constexpr TColumnShade Green = TColumnShade::MoneyGreen;

// The partner column is a parameter because its key and title depend on the direction: SZALL for
// incoming invoices, VEVO for outgoing ones. It lands second in both cases, so the two lists keep
// the same nine-column order.
std::vector<TSearchColumn> Invoice(TSearchColumn partner) {
  return {{"SZLASZ", "Számla szám", 130},        partner,
          {"SZLAKELET", "Számla kelte", 80, c},  {"TKELET", "Telj. kelte", 80, c},
          {"FIZHI", "Fiz.-i határidő", 85, c},   {"FIZMOD", "Fizetés módja", 150},
          {"SUMNETT", "Nettó összesen", 100, c}, {"SUMAFA", "ÁFA összesen", 100, c},
          {"SUMBR", "Bruttó összesen", 100, c}};
}

// Settlement counterpart of Invoice(): it leaves out the performance date and the net total, and
// adds the settled amount, the amount still payable and the paid column. With a partner column of
// 220 the ten widths add up to 1060.
std::vector<TSearchColumn> Claim(TSearchColumn partner) {
  return {{"SZLASZ", "Számla szám", 120},
          partner,
          {"SZLAKELET", "Számla kelte", 80, c},
          {"FIZHI", "Fiz.-i határidő", 80, c},
          {"FIZMOD", "Fizetési mód", 140},
          {"SUMBR", "Bruttó össz.", 80, c, Sky},
          {"SUMAFA", "ÁFA összesen", 80, c},
          {"SUMKIEGY", "Kiegyenlítve", 80, c},
          {"MEGFIZ", "Még fizetendő", 90, c, Green},
          {"KIEGY", "Fizetve", 90, c}};
}
} // namespace

namespace SearchRegisters {

// Spells out its own columns, since no other register here shares them. TForm59 searches it by
// NEV, the first one.
const TSearchRegister Partner{"Partner",
                              "Partner adatok keresése",
                              "Tárolt partnerek száma",
                              "Partner keresés:",
                              "Partner",
                              "TForm95",
                              {{"NEV", "Név", 245},
                               {"TIP", "Típus", 80, c},
                               {"ADOSZ", "Adószám", 90, c},
                               {"IRSZAM", "Irányító szám", 85, c},
                               {"TELEP", "Település", 240},
                               {"UTCA", "Utca", 135},
                               {"HAZSZ", "Ház szám", 65, c},
                               {"EMAIL", "E-mail", 160},
                               {"WWW", "Internet cím", 228}}};

// TForm60 and TForm61 search by SZLASZ and SZALL, which are among these columns. The keys of
// TForm62 and TForm63 are not, so those forms bring their column along in their own spec.
const TSearchRegister InSzamla{"In_Szamla",
                               "Bejövő számla adatok keresése",
                               "Tárolt számlák száma",
                               "Számla keresés:",
                               "Számla",
                               "TForm146",
                               Invoice({"SZALL", "Szállító", 200})};

const TSearchRegister OutSzamla{"Out_Szamla",
                                "Kimenő számla adatok keresése",
                                "Tárolt számlák száma",
                                "Számla keresés:",
                                "Számla",
                                "TForm100",
                                Invoice({"VEVO", "Vevő", 200})};

// TForm62 and TForm66 both use this list, so a change of title or width reaches incoming and
// outgoing invoices alike.
const std::vector<TSearchColumn> OrderNumberColumns = {{"RENDSZAM", "Rendelés szám", 120}};
// Plays the same part for the key SZLEVSZ in TForm63 and TForm67.
const std::vector<TSearchColumn> DeliveryNoteColumns = {{"SZLEVSZ", "Szállítólevél szám", 120}};

// TForm68, TForm69 and TForm70 search by SZLASZ, SZLAKELET and VEVO. Renaming one of these keys
// here means changing the matching Index there.
const TSearchRegister VevSzK{"Vev_sz_k",
                             "Vevőkkel szembeni követelések keresése",
                             "Tárolt követelések száma",
                             "Követelés keresés:",
                             "Követelés",
                             "TForm105",
                             Claim({"VEVO", "Vevő", 220})};

const TSearchRegister SzallSzT{"Szall_sz_t",
                               "Szállítókkal szembeni tartozások keresése",
                               "Tárolt tartozások száma",
                               "Követelés keresés:",
                               "Tartozás",
                               "TForm110",
                               Claim({"SZALL", "Szállító", 220})};

// Written out instead of using Claim(), because it adds the contract number and has no payment
// deadline or payment method, which that helper puts in unconditionally.
const TSearchRegister AlvTelj{"Alv_telj",
                              "Alvállalkozói teljesítmények keresése",
                              "Tárolt teljesítmények sz.",
                              "Alvállalkozói teljesítmény keresés:",
                              "Teljesítmény",
                              "TForm115",
                              {{"SZLASZ", "Számla szám", 120},
                               {"PARTNER", "Partner", 220},
                               {"SZERZSZAM", "Szerződés szám", 200},
                               {"SZLAKELET", "Számla kelte", 90, c},
                               {"SUMBR", "Bruttó össz.", 80, c, Sky},
                               {"SUMAFA", "ÁFA összesen", 80, c},
                               {"SUMKIEGY", "Kiegyenlítve", 80, c},
                               {"MEGFIZ", "Még fizetendő", 90, c, Green},
                               {"KIEGY", "Fizetve", 90, c}}};

// SZLAKELET goes from 90 to 80 and SZERZSZAM from 200 to 140, which takes 70 off the width these
// two have in AlvTelj.
const std::vector<TSearchColumn> AlvTeljNarrowColumns = {{"SZLAKELET", "Számla kelte", 80, c},
                                                         {"SZERZSZAM", "Szerződés szám", 140}};

// One register holds both claims and liabilities, so the KOVKOT column tells them apart. The
// document number stands first, where the invoice registers have the invoice number.
const TSearchRegister EgyKovKot{"Egy_Kov_Kot",
                                "Egyéb követelések - kötelezettségek keresése",
                                "Tárolt köv. - köt.-ek sz.",
                                "Követelés / kötelezettség keresés:",
                                "Követelés / kötelezettség",
                                "TForm120",
                                {{"BIZONYLAT", "Bizonylat szám", 120},
                                 {"MEGNEV", "Megnevezés", 240},
                                 {"KOVKOT", "Köv. / Köt.", 70, c},
                                 {"CIMZ_KEDV_NEV", "Címzett / kedvezményezett", 220},
                                 {"KELT", "Kelt", 90, c},
                                 {"ERTEK", "Érték", 80, c, Sky},
                                 {"SUMKIEGY", "Kiegyenlítve", 80, c},
                                 {"MEGFIZ", "Még fizetendő", 90, c, Green},
                                 {"KIEGY", "Fizetve", 90, c}}};

// SORSZ numbers the entry itself, while NY_SORSZ_TOL and NY_SORSZ_IG give the first and last
// serial number of the printed forms it covers.
const TSearchRegister SzigSzNy{"Szig_sz_ny",
                               "Szigorú számadású nyomtatványok keresése",
                               "Tárolt nyomtatványok sz.",
                               "Nyomtatvány keresés:",
                               "Nyomtatvány",
                               "TForm125",
                               {{"SORSZ", "Sorszám", 90, c},
                                {"NY_NEV", "Nyomtatvány neve", 240},
                                {"NY_SZAMJEL", "Számjel", 150},
                                {"NY_SORSZ_TOL", "Sorsz. - tól", 120, c},
                                {"NY_SORSZ_IG", "Sorsz. - ig", 120, c},
                                {"BESZKELT", "Besz. kelt", 90, c},
                                {"BESZBIZSZ", "Beszerzési bizonylat", 170},
                                {"HVETKELT", "Haszn. vét.", 90, c},
                                {"FELHKELT", "Felh. kelte", 90, c},
                                {"KISKELT", "Kis. kelte", 90, c},
                                {"STORNVA", "Sztornózva", 70, c}}};

// The fifteen widths add up to 2370, more than twice the 1025 of an invoice list.
const TSearchRegister Iktatas{"Iktatas",
                              "Iktatás adatok keresése",
                              "Tárolt iktatások száma",
                              "Iktatás keresés:",
                              "Iktatás",
                              "TForm136",
                              {{"ISZ", "Iktató szám", 120, c},
                               {"TIP", "Típus", 150},
                               {"CIM", "Cím", 300},
                               {"TARGY", "Tárgy", 300},
                               {"KSZO", "Keresőszó", 150},
                               {"PARTNER", "Partner", 220},
                               {"IRANY", "Irány", 120},
                               {"ERKDAT", "Érkezés dátuma", 100, c},
                               {"ERKMOD", "Érkezés módja", 140},
                               {"KMEG", "Kapja még", 220},
                               {"ELOZMENY", "Előirat", 150},
                               {"TOVMOD", "Továbbítás módja", 150},
                               {"TOVDAT", "Tov. dátuma", 90, c},
                               {"DOSSZ", "Dosszié", 80, c},
                               {"STORNO", "Sztornózva", 80, c}}};

} // namespace SearchRegisters
