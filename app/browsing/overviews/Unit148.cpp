#include "Unit148.h"

#include "InvoiceColumns.h"
#include "OverviewPrints.h"

namespace {
constexpr TGridColumn HeadColumns[] = {{"SZALL", "Szállító"},
                                       {"ADOSZ", "Adószám"},
                                       {"BANKSZLA", "Bankszámla szám"},
                                       {"IRSZ", "Ir. sz."},
                                       {"TELEP", "Település"},
                                       {"UTCA", "Utca"},
                                       {"HAZSZ", "Ház szám"},
                                       {"SZLASZ", "Számla száma"},
                                       {"SZLAKELET", "Számla kelte"},
                                       {"TKELET", "Teljesítés kelte"},
                                       {"FIZHI", "Fizetési határidő"},
                                       {"FIZMOD", "Fizetés módja"},
                                       {"RENDSZAM", "Rendelés szám"},
                                       {"SZLEVSZ", "Szállítólevél szám"},
                                       {"KERESKAZ", "Kereskedő azonosító"},
                                       {"SUMNETT", "Nettó összesen"},
                                       {"SUMAFA", "ÁFA összesen"},
                                       {"SUMBR", "Bruttó összesen"}};
constexpr const char* HeadItems[] = {"Szállító",
                                     "-",
                                     "Adószám",
                                     "Bankszámla szám",
                                     "-",
                                     "Irányító szám",
                                     "Település",
                                     "Utca",
                                     "Ház szám",
                                     "-",
                                     "Számla szám",
                                     "-",
                                     "Számla kelte",
                                     "Teljesítés kelte",
                                     "Fizetési határidő",
                                     "-",
                                     "Fizetés módja",
                                     "-",
                                     "Rendelés szám",
                                     "Szállítólevél szám",
                                     "Kereskedő azonosító",
                                     "-",
                                     "Nettó összesen",
                                     "ÁFA összesen",
                                     "Bruttó összesen"};
constexpr const char* ItemItems[] = {"Tétel szám", "-",         "Cikkszám",  "Megnevezés", "-",
                                     "Mennyiség",  "Egység ár", "Nettó ár",  "ÁFA %",      "ÁFA",
                                     "Bruttó ár",  "-",         "Megjegyzés"};
constexpr const char* Hint =
    "Jobb klikk: Oszlopok elrejtése és felfedése|Jobb klikk: Oszlopok elrejtése és felfedése !";
const TGridSpec Grids[] = {
    {"DBGrid1", "In_Szamla", " Számla adatok ", HeadColumns, HeadItems, "PopupMenu1", Hint},
    {"DBGrid2", "In_Szamla_Tet", " Számla tételek ", IncomingItemColumns, ItemItems, "PopupMenu2",
     Hint}};

constexpr TOverviewTop HeadTop() {
  TOverviewTop top = IncomingTop("Bejövő számla adatok áttekintése /táblázatos/:");
  top.RecountOnEveryButton = true;
  return top;
}
} // namespace

const TGridViewParams& TForm148::Parameters() {
  static const TGridViewParams params{.Top = HeadTop(), .Grids = Grids};
  return params;
}

TForm148::TForm148() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form148");
}

void TForm148::Print() {
  PrintIncomingInvoice();
}
