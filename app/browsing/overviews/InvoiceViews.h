// What the incoming and the outgoing invoices' views share: the top panel, the head's
// fields in the record view and in the grid with its switches, and the items' columns.
// The two differ in the head table, the partner (the supplier SZALL, the buyer VEVO), the
// filter builder and the report.
#pragma once

#include "GridViewForm.h"
#include "RecordViewForm.h"

#include <array>

// Ten columns, in the order in which InvoiceItemItems names them once its separators are skipped.
// A column added, dropped or moved here needs the same change there, or names and columns no
// longer pair up. Being inline, the array is one object for all sources that include the header.
inline constexpr TGridColumn InvoiceItemColumns[] = {
    {"TETSZ", "Tétel szám"}, {"CIKKSZ", "Cikkszám"},  {"MEGNEV", "Megnevezés"},
    {"MENNY", "Mennyiség"},  {"EGYSAR", "Egység ár"}, {"NETTAR", "Nettó ár"},
    {"AFASZ", "ÁFA %"},      {"AFA", "ÁFA"},          {"BRAR", "Bruttó ár"},
    {"MEGJ", "Megjegyzés"}};

// Thirteen entries for the ten columns above, as three are "-" separators, so an entry's index is
// not its column's. "Cikkszám" is entry 2 here but column 1 in InvoiceItemColumns, counting from
// zero.
inline constexpr const char* InvoiceItemItems[] = {
    "Tétel szám", "-",     "Cikkszám", "Megnevezés", "-", "Mennyiség", "Egység ár",
    "Nettó ár",   "ÁFA %", "ÁFA",      "Bruttó ár",  "-", "Megjegyzés"};

inline constexpr const char* InvoiceGridHint =
    "Jobb klikk: Oszlopok elrejtése és felfedése|Jobb klikk: Oszlopok elrejtése és felfedése !";

// The eight invoice fields of InvoiceHeadControls carry this one constant, so an edit here renames
// the group for all of them together. The blank at either end is part of the text.
inline constexpr const char* InvoiceGroup = " Számla adatok ";
inline constexpr const char* InvoiceItemsGroup = " Számla tételek ";
inline constexpr const char* InvoiceTotalsGroup = " Számla végösszege ";

// The partner of an invoice: its field, its title ("Szállító", "Vevő") and the group box
// of its fields in the record view.
struct TInvoicePartner {
  // The three members are bare pointers that own nothing, so the strings must outlive what is
  // built from them, as literals do. Field has to name a column of the head table that goes with
  // this partner.
  const char* Field;
  const char* Title;
  const char* Group;
};

// Head, items and builder have the same type, so swapped arguments still compile. The label and
// button names are fixed and thus the same for both kinds of invoice.
inline constexpr TOverviewTop InvoiceTop(const char* caption, std::string_view head,
                                         std::string_view items, std::string_view builder) {
  // Designated initializers must keep the order in which TOverviewTop declares its members.
  // FirstOnShow is not named here and takes the struct's default.
  return {.Caption = caption,
          .Table = head,
          .Detail = items,
          .CountCaptionName = "Label1",
          .CountCaption = "Tárolt számla adatok száma",
          .CountName = "Label2",
          .FilterBuilder = builder,
          .FilterButton = "SpeedButton1",
          .FilterHint = "Szűrés|Számla adatrekordok körének szűrése !",
          .PrintButton = "SpeedButton2",
          .PrintHint = "Nyomtatás|Nyomtatás !"};
}

// Seven partner controls, eight of the invoice and three totals give the 18 of the return type.
// One more entry fails to compile, but one fewer leaves a value-initialized control at the end
// without an error.
inline constexpr std::array<TDataControl, 18> InvoiceHeadControls(TInvoicePartner partner) {
  const char* p = partner.Group;
  return {{{"DBEdit1", TDataKind::Edit, partner.Field, partner.Title, p},
           {"DBEdit2", TDataKind::Edit, "ADOSZ", "Adószám", p},
           {"DBEdit3", TDataKind::Edit, "BANKSZLA", "Bankszámla szám", p},
           {"DBEdit4", TDataKind::Edit, "IRSZ", "Ir. sz.", p, 6},
           {"DBEdit5", TDataKind::Edit, "TELEP", "Település", p},
           {"DBEdit6", TDataKind::Edit, "UTCA", "Utca", p},
           {"DBEdit7", TDataKind::Edit, "HAZSZ", "Ház szám", p},
           {"DBEdit8", TDataKind::Edit, "SZLASZ", "Számla száma", InvoiceGroup},
           {"DBEdit9", TDataKind::Edit, "SZLAKELET", "Számla kelte", InvoiceGroup},
           {"DBEdit10", TDataKind::Edit, "TKELET", "Teljesítés kelte", InvoiceGroup},
           {"DBEdit11", TDataKind::Edit, "FIZHI", "Fizetési határidő", InvoiceGroup},
           {"DBEdit12", TDataKind::Edit, "FIZMOD", "Fizetés módja", InvoiceGroup},
           {"DBEdit13", TDataKind::Edit, "RENDSZAM", "Rendelés szám", InvoiceGroup},
           {"DBEdit14", TDataKind::Edit, "SZLEVSZ", "Szállítólevél szám", InvoiceGroup},
           {"DBEdit15", TDataKind::Edit, "KERESKAZ", "Kereskedő azonosító", InvoiceGroup},
           {"DBText1", TDataKind::Text, "SUMNETT", "Nettó összesen:", InvoiceTotalsGroup},
           {"DBText2", TDataKind::Text, "SUMAFA", "ÁFA összesen:", InvoiceTotalsGroup},
           {"DBText3", TDataKind::Text, "SUMBR", "Bruttó összesen:", InvoiceTotalsGroup}}};
}

// The fields and their order match InvoiceHeadControls. Just the first field varies with the
// partner, so both head tables must hold the other 17 under these names.
inline constexpr std::array<TGridColumn, 18> InvoiceHeadColumns(TInvoicePartner partner) {
  return {{{partner.Field, partner.Title},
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
           {"SUMBR", "Bruttó összesen"}}};
}

// The head grid's switches: the columns in groups, 25 items for 18 columns.
inline constexpr std::array<const char*, 25> InvoiceHeadItems(TInvoicePartner partner) {
  // Seven separators shift the indexes: "Számla kelte" is entry 12 with four separators before it,
  // hence column 8 of InvoiceHeadColumns. Pairing by text would miss some, such as "Irányító szám"
  // here against "Ir. sz." there.
  return {partner.Title,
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
}
