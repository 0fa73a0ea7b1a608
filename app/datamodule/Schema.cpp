/*
 * Turns compact text descriptions of the tables into the TTable objects that the data module and
 * the database tool work from. BuildTables lists the tables as rows of text, puts shared column
 * groups together with Join and RateColumns, and passes each row through ParseColumns and
 * ParseIndexes. Tables() does this once, on its first call, and keeps the result for the run;
 * FindTable and FindByShortName search that list and return pointers into it. A malformed
 * description shows only at that first call, as std::logic_error, not when the program is
 * compiled.
 */
#include "Schema.h"

#include <charconv>
#include <stdexcept>

namespace Schema {

namespace {

// Column lists are written as "NAME type" items joined by ",": s<width> text, i 32-bit
// integer, l 64-bit integer, f floating-point number, b boolean, m memo, B blob; "a" after i or f marks an
// amount (forints, or forints per unit of a currency), which the forms show grouped
// ("154 000"). Quantities, counts, serial numbers, percentages and keys stay plain.
std::vector<TColumn> ParseColumns(std::string_view text) {
  std::vector<TColumn> columns;
  while (!text.empty()) {
    // find gives npos when no comma is left, and min clamps that to the rest of the text, so the
    // last item needs no closing comma. "A s20, C f" yields "A s20", then " C f", whose leading
    // blank is dropped below.
    const size_t end = std::min(text.find(','), text.size());
    std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!item.empty() && item.front() == ' ')
      item.remove_prefix(1);
    const size_t blank = item.find(' ');
    if (blank == std::string_view::npos) throw std::logic_error("column without type");
    // The column starts as a text of width 0; the letter after the blank then sets either the
    // width or another kind, so Size stays 0 for whatever is not text.
    TColumn column{std::string(item.substr(0, blank)), TColumnKind::Text, 0};
    const std::string_view type = item.substr(blank + 1);
    switch (type.front()) {
    case 's': {
      const auto [ptr, ec] =
          std::from_chars(type.data() + 1, type.data() + type.size(), column.Size);
      // The digits must reach the end of the item and give a positive width: "s20" sets Size to
      // 20, while "s", "s0" and "s20x" are refused. Without the ptr test "s20x" would pass as 20.
      if (ec != std::errc() || ptr != type.data() + type.size() || column.Size <= 0)
        throw std::logic_error("bad text width");
      break;
    }
    case 'i':
      column.Kind = TColumnKind::Integer;
      break;
    case 'l':
      column.Kind = TColumnKind::LargeInt;
      break;
    case 'f':
      column.Kind = TColumnKind::Float;
      break;
    case 'b':
      column.Kind = TColumnKind::Boolean;
      break;
    case 'm':
      column.Kind = TColumnKind::Memo;
      break;
    case 'B':
      column.Kind = TColumnKind::Blob;
      break;
    default:
      throw std::logic_error("unknown column type");
    }
    // Only the three number kinds may carry the amount mark, l included: Stat_tmp's "BAR la" is a
    // 64-bit amount. "fa" sets Amount, a bare "f" leaves it false, and another second letter or a
    // longer type throws.
    if (column.Kind == TColumnKind::Integer || column.Kind == TColumnKind::LargeInt ||
        column.Kind == TColumnKind::Float) {
      if (type.size() == 2 && type[1] == 'a')
        column.Amount = true;
      else if (type.size() != 1)
        throw std::logic_error("bad number type");
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

// Index names joined by blanks; "NAME=COLUMN" when the key column has another name.
std::vector<TIndex> ParseIndexes(std::string_view text) {
  std::vector<TIndex> indexes;
  while (!text.empty()) {
    const size_t end = std::min(text.find(' '), text.size());
    const std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // "KELT" becomes index KELT on column KELT; "NEV=CIMZ_KEDV_NEV" becomes index NEV on column
    // CIMZ_KEDV_NEV.
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos)
      indexes.push_back({std::string(item), std::string(item)});
    else
      indexes.push_back(
          {std::string(item.substr(0, equals)), std::string(item.substr(equals + 1))});
  }
  return indexes;
}

// One row of the list in BuildTables, filled by position. Most fields are plain C strings next to
// each other, so two swapped values still compile. A field that does not apply is written "" and
// not as a null pointer, because a std::string is made from it later. Columns is a std::string
// because Join and RateColumns compose some of the lists at run time.
struct TTableText {
  const char* Name;
  const char* ShortName;
  bool InvoiceDatabase;
  const char* DesignIndex;
  const char* Master;
  const char* MasterField;
  const char* Indexes;
  std::string Columns;
};

// Widths are the widest input limit of any form that writes the column; dates are
// yyyy.mm.dd texts of 10; amounts are floating-point numbers; counters, serial numbers,
// session keys and the staged item values are 32-bit integers.
constexpr const char* Settlement = "FIZMOD s20, DAT s10, OSSZEG fa, MEGJ s35";
// Shared by the item tables of incoming and outgoing invoices and by their _Tmp tables, which put
// their own key columns in front; a change here alters the layout of all four.
constexpr const char* InvoiceItem =
    "TETSZ i, CIKKSZ s15, MEGNEV s40, MENNY i, EGYSAR ia, NETTAR ia, "
    "AFASZ i, AFA ia, BRAR ia, MEGJ s20";
constexpr const char* InvoiceHead =
    "ADOSZ s13, BANKSZLA s26, IRSZ s4, TELEP s38, UTCA s20, HAZSZ s10, SZLASZ s20, "
    "SZLAKELET s10, TKELET s10, FIZHI s10, FIZMOD s20, RENDSZAM s20, SZLEVSZ s20, "
    "KERESKAZ s15, SUMNETT fa, SUMAFA fa, SUMBR fa, FELD b";
// The common head of Vev_sz_k and Szall_sz_t, which add their partner column at the end. Alv_telj
// has similar columns but lists its own, so a change here does not reach it.
constexpr const char* ClaimHead = "SZLASZ s20, SZLAKELET s10, FIZHI s10, FIZMOD s20, SUMBR fa, "
                                  "SUMAFA fa, KIEGY fa, MEGFIZ fa, SUMKIEGY b, ERT b";

// Joins column lists with the separator ParseColumns expects. No part may be empty: an empty last
// part would leave ", " at the end, and ParseColumns would throw on the blank item.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) {
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// Gives "DAT s10, AUD fa, BGN fa, ...": the date and one amount column per currency code, 36
// columns in all, in the order of CurrencyCodes().
std::string RateColumns() {
  std::string text = "DAT s10";
  for (const std::string& code : CurrencyCodes())
    text += ", " + code + " fa";
  return text;
}

// The order of the rows is the order of Tables(), and the data module's own table list has to
// match it position by position. Master holds the first field (Name) of another row, not its short
// name, and MasterField must be a column of both tables.
std::vector<TTable> BuildTables() {
  const std::vector<TTableText> texts = {
      {"Config", "Config", false, "A", "", "", "A", "A s20, C f"},
      {"Irsz", "Irsz", false, "IRSZ", "", "", "IRSZ TELEP", "IRSZ s4, TELEP s40, TELK s10"},
      {"Orsz", "Orsz", false, "MEGNEV", "", "", "KOD MEGNEV", "JEL s2, KOD s3, MEGNEV s60"},
      {"Nevn", "Nevnap", false, "DAT", "", "", "DAT NEV", "DAT s5, NEV s60, LEIR s250"},
      {"Hinapl", "HINaplo", false, "DAT", "", "", "DAT SZOV",
       "DAT s10, TIME s5, SZOV s50, LEIR m, OK b"},
      {"AZ_tmp", "AZ_tmp", false, "", "", "", "", "AZ i"},
      {"Tmp", "Tmp", false, "CARA", "", "", "CARA NUMA", "CARA s40, NUMA i"},
      {"Cimtar", "Cimtar", false, "NEV", "", "", "NEV",
       "NEV s40, TIP s25, IRSZ s4, TELEP s40, UTCA s25, HAZSZ s10, TEL s15, FAX s15, "
       "EMAIL s30, WWW s40, EA s20, EB s20, EC s20, LEIRAS m"},
      {"Cimtar_Tmp", "Cimtar_tmp", false, "", "", "", "", "NEV s40, LEIRAS m"},
      {"Partner", "Partner", true, "NEV", "", "", "NEV",
       "NEV s25, TIP s15, ORSZ s60, ADOSZ s13, BSZLA s26, EUADOSZ s20, KCIM s50, IRSZAM s4, "
       "TELEP s38, UTCA s20, HAZSZ s10, TEL s18, FAX s18, EMAIL s25, WWW s35, UINT s25, "
       "EA s20, EB s20, EC s20, MEGJ m"},
      {"In_Szamla", "In_Szamla", true, "SZLASZ", "", "", "RENDSZAM SZALL SZLASZ SZLEVSZ",
       Join({"SZALL s25", InvoiceHead})},
      {"In_Szamla_Tet", "In_Szamla_Tet", true, "TETSZ", "In_Szamla", "SZLASZ",
       "CIKKSZ MEGNEV SZALL SZLASZ TETSZ", Join({"SZALL s25, SZLASZ s20", InvoiceItem})},
      {"In_Szamla_Tet_Tmp", "In_Szamla_Tet_Tmp", true, "", "", "", "",
       Join({"AZ i, SZALL s25", InvoiceItem})},
      {"Out_Szamla", "Out_Szamla", true, "SZLASZ", "", "", "RENDSZAM SZLASZ SZLEVSZ VEVO",
       Join({"VEVO s25", InvoiceHead})},
      {"Out_Szamla_Tet", "Out_Szamla_Tet", true, "TETSZ", "Out_Szamla", "SZLASZ",
       "CIKKSZ MEGNEV SZLASZ TETSZ VEVO", Join({"VEVO s25, SZLASZ s20", InvoiceItem})},
      {"Out_Szamla_Tet_Tmp", "Out_Szamla_Tet_Tmp", true, "", "", "", "",
       Join({"AZ i, VEVO s25", InvoiceItem})},
      {"T_Ctip", "T_Ctip", false, "CIMTTIP", "", "", "CIMTTIP", "CIMTTIP s25"},
      {"Vev_sz_k", "Vev_sz_k", false, "SZLASZ", "", "", "SZLAKELET SZLASZ VEVO",
       Join({ClaimHead, "VEVO s25"})},
      {"Vev_sz_k_tet", "Vev_sz_k_tet", false, "SZLASZ", "Vev_sz_k", "SZLASZ", "SZLASZ",
       Join({"SZLASZ s20", Settlement})},
      {"Vev_sz_k_tet_tmp", "Vev_sz_k_tet_tmp", false, "", "", "", "", Join({"AZ i", Settlement})},
      {"Szall_sz_t", "Szall_sz_t", false, "SZLASZ", "", "", "SZALL SZLAKELET SZLASZ",
       Join({ClaimHead, "SZALL s25"})},
      {"Szall_sz_t_tet", "Szall_sz_t_tet", false, "SZLASZ", "Szall_sz_t", "SZLASZ", "SZLASZ",
       Join({"SZLASZ s20", Settlement})},
      {"Szall_sz_t_tet_tmp", "Szall_sz_t_tet_tmp", false, "", "", "", "",
       Join({"AZ i", Settlement})},
      {"Alv_telj", "Alv_telj", false, "SZLASZ", "", "", "PARTNER SZERZSZAM SZLAKELET SZLASZ",
       "SZLASZ s20, SZLAKELET s10, SZERZSZAM s20, PARTNER s25, PARTNER_CIM s80, "
       "PARTNER_ADOSZ s13, SUMBR fa, SUMAFA fa, KIEGY fa, MEGFIZ fa, SUMKIEGY b"},
      {"Alv_telj_tet", "Alv_telj_tet", false, "SZLASZ", "Alv_telj", "SZLASZ", "SZLASZ",
       Join({"SZLASZ s20", Settlement})},
      {"Alv_telj_tet_tmp", "Alv_telj_tet_tmp", false, "", "", "", "", Join({"AZ i", Settlement})},
      {"Egy_Kov_Kot", "Egy_Kov_Kot", false, "BIZONYLAT", "", "",
       "BIZONYLAT KELT MEGNEV NEV=CIMZ_KEDV_NEV",
       "BIZONYLAT s30, KELT s10, MEGNEV s40, ERTEK fa, CIMZ_KEDV_NEV s25, CIMZ_KEDV_CIM s80, "
       "CIMZ_KEDV_ADOSZ s13, KIEGY fa, MEGFIZ fa, SUMKIEGY b, KOVKOT b"},
      {"Egy_Kov_Kot_tet", "Egy_Kov_Kot_tet", false, "BIZONYLAT", "Egy_Kov_Kot", "BIZONYLAT",
       "BIZONYLAT", Join({"BIZONYLAT s30", Settlement})},
      {"Egy_Kov_Kot_tet_tmp", "Egy_Kov_Kot_tet_tmp", false, "", "", "", "",
       Join({"AZ i", Settlement})},
      {"M_naplo", "M_naplo", false, "DAT", "", "", "DAT",
       "DAT s20, MUC s25, CFALL s255, MERET i, VEDELEM b, EREDM s50"},
      {"Szig_sz_ny", "Szig_sz_ny", false, "SORSZ", "", "",
       "BESZKELT FELHKELT HVETKELT KISKELT NY_NEV NY_SZAMJEL SORSZ",
       "SORSZ i, NY_NEV s40, NY_SZAMJEL s20, NY_SORSZ_TOL s30, NY_SORSZ_IG s30, BESZKELT s10, "
       "BESZBIZSZ s30, HVETKELT s10, FELHKELT s10, KISKELT s10, STORNVA b"},
      {"Termek", "Termek", false, "MEGNEV", "", "", "GYARTO MEGNEV",
       "MEGNEV s35, TIP s20, GYARTO s25, EGYEB s35, BAR ia, AKTK i, KERT ia, KERTDAT s10, "
       "RTTSZ i, LEIRAS m, FOTO B"},
      {"Termek_tip", "Termek_tip", false, "TIP", "", "", "TIP", "TIP s20"},
      {"Termek_gyarto", "Termek_gyarto", false, "GYARTO", "", "", "GYARTO", "GYARTO s25"},
      {"Rakt_mozg", "Rakt_mozg", false, "TTSZ", "", "", "BEVBIZ BIZ DAT KIVBIZ MEGNEV SZALL TTSZ",
       "TTSZ i, MEGNEV s35, SZALL s25, DAT s10, BIZ s20, BEVBIZ s20, KIVBIZ s20, BEVET f, "
       "KIVET f, KESZLE f, KESZL f, AR fa, EGYSAR fa, KIVOK s25, MEGJ m, EA s20, EB s20, "
       "STORNO b, STORNOT b, BIZNYOMT b"},
      {"Iktatas", "Iktatas", false, "ISZ", "", "", "CIM ELOZMENY ERKDAT ISZ KSZO TARGY",
       "ISZ s15, CIM s60, TARGY s60, TIP s25, HIVSZ s25, PARTNER s40, KMEG s40, IRANY s25, "
       "ERKMOD s25, ERKDAT s10, ELOZMENY s15, TOVMOD s25, TOVDAT s10, KSZO s25, MIDO s10, "
       "DOSSZ s10, STORNO b, EGYEB m"},
      {"T_I_erkmod", "T_I_erkmod", false, "ERKMOD", "", "", "ERKMOD", "ERKMOD s25"},
      {"T_I_irany", "T_I_irany", false, "IRANY", "", "", "IRANY", "IRANY s25"},
      {"T_I_partner", "T_I_partner", false, "PARTNER", "", "", "PARTNER", "PARTNER s40"},
      {"T_I_tip", "T_I_tip", false, "TIP", "", "", "TIP", "TIP s25"},
      // The sums of a range run hold any firm's totals (a year's net passes 2^31 forints).
      {"Stat_tmp", "Stat_tmp", false, "SZOV", "", "", "SZOV",
       "SZOV s30, TAR i, BAR la, AR la, ERT la, SZUR i"},
      {"TE_kisert", "TE_Kisert", false, "SORSZ", "", "", "LELTSZ MEGNEV SORSZ",
       "SORSZ i, LELTSZ s20, MEGNEV s35, TIP s25, BESZBIZ s25, BESZKELT s10, BESZERT fa, "
       "FELHH s30, HVETKELT s10, KIVEZDAT s10, KIVERT fa, KIVOK s25, EGYEB m, STORNVA b"},
      {"TE_kisert_felhh", "TE_Kisert_felhh", false, "FELHH", "", "", "FELHH", "FELHH s30"},
      {"TE_kisert_tip", "TE_kisert_tip", false, "TIP", "", "", "TIP", "TIP s25"},
      {"MNB_Arfolyam", "MNB_Arf", false, "DAT", "", "", "DAT", RateColumns()},
  };
  // The strings are copied into each TTable, so the result does not depend on texts, which ends
  // with this function.
  std::vector<TTable> tables;
  tables.reserve(texts.size());
  for (const TTableText& text : texts)
    tables.push_back({text.Name, text.ShortName, text.InvoiceDatabase, text.DesignIndex,
                      text.Master, text.MasterField, ParseColumns(text.Columns),
                      ParseIndexes(text.Indexes)});
  return tables;
}

} // namespace

// The names are kept in static strings so that the returned reference stays valid even after the
// table object is gone.
const std::string& TTable::DatabaseName() const {
  static const std::string main = MainDatabaseName;
  static const std::string invoices = InvoiceDatabaseName;
  return InvoiceDatabase ? invoices : main;
}

bool TTable::HasMemo() const {
  for (const TColumn& column : Columns)
    if (column.Kind == TColumnKind::Memo) return true;
  return false;
}

bool TTable::HasBlob() const {
  for (const TColumn& column : Columns)
    if (column.Kind == TColumnKind::Blob) return true;
  return false;
}

// The name must match in case too. The pointer leads into Columns and holds only as long as this
// table and its vector are unchanged.
const TColumn* TTable::FindColumn(std::string_view name) const {
  for (const TColumn& column : Columns)
    if (column.Name == name) return &column;
  return nullptr;
}

// Searches by the index's name, not by its key column: in Egy_Kov_Kot "NEV" is found and
// "CIMZ_KEDV_NEV" gives nullptr.
const TIndex* TTable::FindIndex(std::string_view name) const {
  for (const TIndex& index : Indexes)
    if (index.Name == name) return &index;
  return nullptr;
}

std::vector<std::string> TTable::FileNames() const {
  std::vector<std::string> names;
  for (const TIndex& index : Indexes)
    names.push_back(Name + "!" + index.Name + ".qvli");
  if (HasBlob()) names.push_back(Name + ".qvlb");
  if (HasMemo()) names.push_back(Name + ".qvlm");
  names.push_back(Name + ".qvlt");
  return names;
}

// The list defines columns of MNB_Arfolyam through RateColumns: adding, removing or moving a code
// changes that table's layout, and a database created before no longer has the same columns.
const std::vector<std::string>& CurrencyCodes() {
  static const std::vector<std::string> codes = {
      "AUD", "BGN", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR", "GBP", "HKD", "HRK",
      "IDR", "ILS", "INR", "ISK", "JPY", "KRW", "LTL", "MXN", "MYR", "NOK", "NZD", "PHP",
      "PLN", "RON", "RSD", "RUB", "SEK", "SGD", "THB", "TRY", "UAH", "USD", "ZAR"};
  return codes;
}

// A local static is built once, even when several threads make the first call. If parsing throws,
// it stays unbuilt and the next call tries again. The list is const afterwards, so pointers and
// references into it hold for the rest of the run.
const std::vector<TTable>& Tables() {
  static const std::vector<TTable> tables = BuildTables();
  return tables;
}

// Takes the table's own name, case included: "TE_kisert" is found, but its short name "TE_Kisert"
// gives nullptr.
const TTable* FindTable(std::string_view name) {
  for (const TTable& table : Tables())
    if (table.Name == name) return &table;
  return nullptr;
}

// Not interchangeable with FindTable, since the two names differ for some tables: "Nevnap" finds
// the table Nevn here, while "Nevn" gives nullptr.
const TTable* FindByShortName(std::string_view shortName) {
  for (const TTable& table : Tables())
    if (table.ShortName == shortName) return &table;
  return nullptr;
}

} // namespace Schema
