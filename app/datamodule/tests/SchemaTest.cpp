// The schema against the program's own lists: the columns each table's users read and
// write, the 140 files a backup archive holds, and the indexes the re-index form rebuilds.
#include "Schema.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace {

// Splits on whitespace, so a run of blanks or a line break counts as one separator, and an empty
// text gives an empty list. The tests below lean on both: tables without items are written as "",
// and commas turned into blanks leave no empty words.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// Keeps the order of Schema::Tables(), since the caller compares the answer as a list and not as a
// set.
std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (const Schema::TTable& table : Schema::Tables())
    names.push_back(table.Name);
  return names;
}

} // namespace

// Pins the schema's structure: which tables there are and in what order, which of them belong to
// the invoice database, which are details of a master, and that index references resolve inside
// their own table.
TEST(SchemaTest, TheTablesInOpenOrderWithTheirComponentsAndLinks) {
  // Order counts here: moving a table in the schema fails this even when all 45 names are present.
  // The literals below join into one text, so each piece but the last must end in a blank; without
  // it the last name of one piece and the first of the next would become a single word.
  EXPECT_EQ(TableNames(),
            Words("Config Irsz Orsz Nevn Hinapl AZ_tmp Tmp Cimtar Cimtar_Tmp Partner In_Szamla "
                  "In_Szamla_Tet In_Szamla_Tet_Tmp Out_Szamla Out_Szamla_Tet Out_Szamla_Tet_Tmp "
                  "T_Ctip Vev_sz_k Vev_sz_k_tet Vev_sz_k_tet_tmp Szall_sz_t Szall_sz_t_tet "
                  "Szall_sz_t_tet_tmp Alv_telj Alv_telj_tet Alv_telj_tet_tmp Egy_Kov_Kot "
                  "Egy_Kov_Kot_tet Egy_Kov_Kot_tet_tmp M_naplo Szig_sz_ny Termek Termek_tip "
                  "Termek_gyarto Rakt_mozg Iktatas T_I_erkmod T_I_irany T_I_partner T_I_tip "
                  "Stat_tmp TE_kisert TE_kisert_felhh TE_kisert_tip MNB_Arfolyam"));
  // Both are gathered over the whole schema and compared as complete sets afterwards, so a table
  // wrongly marked or linked shows up as well as one that lost its mark or link.
  std::set<std::string> invoiceTables;
  std::map<std::string, std::string> details;
  for (const Schema::TTable& table : Schema::Tables()) {
    if (table.InvoiceDatabase) invoiceTables.insert(table.Name);
    // An empty Master means the table is no detail and adds no entry. In_Szamla_Tet, for example,
    // is stored as "In_Szamla on SZLASZ", which checks the master and the linking field in one
    // comparison.
    if (!table.Master.empty()) details[table.Name] = table.Master + " on " + table.MasterField;
    if (!table.DesignIndex.empty()) {
      // A design index is optional, but one that is named must be among the table's own indexes.
      // The check does not stop the loop, so one run reports the bad tables together.
      EXPECT_NE(table.FindIndex(table.DesignIndex), nullptr) << table.Name;
    }
    // An index carries its own name beside its column's name, and the two may differ, so the
    // column is looked up by index.Column and not by index.Name.
    for (const Schema::TIndex& index : table.Indexes)
      EXPECT_NE(table.FindColumn(index.Column), nullptr) << table.Name << "!" << index.Name;
  }
  // The two _Tmp tables belong to this set as much as the tables they accompany; the remaining 38
  // tables must not carry the mark.
  EXPECT_EQ(invoiceTables,
            (std::set<std::string>{"Partner", "In_Szamla", "In_Szamla_Tet", "In_Szamla_Tet_Tmp",
                                   "Out_Szamla", "Out_Szamla_Tet", "Out_Szamla_Tet_Tmp"}));
  // The _tet tables are linked, the _tet_tmp ones are not: a Master on any of those would add an
  // entry and fail the comparison. Egy_Kov_Kot_tet links on BIZONYLAT where the other five use
  // SZLASZ.
  EXPECT_EQ(details,
            (std::map<std::string, std::string>{{"In_Szamla_Tet", "In_Szamla on SZLASZ"},
                                                {"Out_Szamla_Tet", "Out_Szamla on SZLASZ"},
                                                {"Vev_sz_k_tet", "Vev_sz_k on SZLASZ"},
                                                {"Szall_sz_t_tet", "Szall_sz_t on SZLASZ"},
                                                {"Alv_telj_tet", "Alv_telj on SZLASZ"},
                                                {"Egy_Kov_Kot_tet", "Egy_Kov_Kot on BIZONYLAT"}}));
  // Tables are found by their table name, while ShortName is a separate text that may differ from
  // it, for TE_kisert in the case of one letter only. The comparison is case-sensitive.
  EXPECT_EQ(Schema::FindTable("MNB_Arfolyam")->ShortName, "MNB_Arf");
  EXPECT_EQ(Schema::FindTable("Nevn")->ShortName, "Nevnap");
  EXPECT_EQ(Schema::FindTable("Hinapl")->ShortName, "HINaplo");
  EXPECT_EQ(Schema::FindTable("TE_kisert")->ShortName, "TE_Kisert");
  // Here the index name is not the column name. The index file takes the index name,
  // Egy_Kov_Kot!NEV.qvli, so neither can be derived from the other.
  EXPECT_EQ(Schema::FindTable("Egy_Kov_Kot")->FindIndex("NEV")->Column, "CIMZ_KEDV_NEV");
}

// Every column the program's users name, with its written type where they fix one
// (s text, i integer, f float, b boolean, m memo, B blob; "-" only read).
TEST(SchemaTest, EveryUsedColumnExistsWithItsWrittenType) {
  using Schema::TColumnKind;
  // Each entry is a list of column and type letter pairs. The check runs one way: a listed column
  // must exist in the schema, but a schema column not listed here raises nothing. Tmp, Cimtar_Tmp
  // and MNB_Arfolyam have no entry and are checked separately below.
  const std::map<std::string, std::string> used = {
      {"Config", "A s, C f"},
      {"Irsz", "IRSZ -, TELEP -, TELK -"},
      {"Orsz", "JEL -, KOD -, MEGNEV -"},
      {"Nevn", "LEIR -, NEV -, DAT -"},
      {"Hinapl", "DAT -, LEIR m, OK b, SZOV -, TIME -"},
      {"AZ_tmp", "AZ i"},
      {"Cimtar", "EA -, EB -, EC -, EMAIL -, FAX -, HAZSZ -, IRSZ s, LEIRAS m, NEV -, TEL -, "
                 "TELEP s, TIP s, UTCA -, WWW -"},
      {"Partner", "ADOSZ s, BSZLA s, EA -, EB -, EC -, EMAIL -, EUADOSZ -, FAX -, HAZSZ -, "
                  "IRSZAM -, KCIM -, MEGJ m, NEV -, ORSZ s, TEL -, TELEP -, TIP -, UINT -, "
                  "UTCA -, WWW -"},
      {"In_Szamla", "ADOSZ -, BANKSZLA -, FELD b, FIZHI -, FIZMOD -, HAZSZ -, IRSZ -, "
                    "KERESKAZ -, RENDSZAM -, SUMAFA -, SUMBR -, SUMNETT -, SZALL -, SZLAKELET -, "
                    "SZLASZ -, SZLEVSZ -, TELEP -, TKELET -, UTCA -"},
      {"In_Szamla_Tet", "AFA -, AFASZ -, BRAR -, CIKKSZ -, EGYSAR -, MEGJ -, MEGNEV -, MENNY -, "
                        "NETTAR -, SZALL s, SZLASZ s, TETSZ -"},
      {"In_Szamla_Tet_Tmp", "AFA i, AFASZ i, AZ i, BRAR i, CIKKSZ -, EGYSAR i, MEGJ -, MEGNEV -, "
                            "MENNY i, NETTAR i, SZALL s, TETSZ i"},
      {"Out_Szamla", "ADOSZ -, BANKSZLA -, FELD b, FIZHI -, FIZMOD -, HAZSZ -, IRSZ -, "
                     "KERESKAZ -, RENDSZAM -, SUMAFA -, SUMBR -, SUMNETT -, SZLAKELET -, SZLASZ -, "
                     "SZLEVSZ -, TELEP -, TKELET -, UTCA -, VEVO -"},
      {"Out_Szamla_Tet", "AFA -, AFASZ -, BRAR -, CIKKSZ -, EGYSAR -, MEGJ -, MEGNEV -, MENNY -, "
                         "NETTAR -, SZLASZ s, TETSZ -, VEVO s"},
      {"Out_Szamla_Tet_Tmp", "AFA i, AFASZ i, AZ i, BRAR i, CIKKSZ -, EGYSAR i, MEGJ -, "
                             "MEGNEV -, MENNY i, NETTAR i, TETSZ i, VEVO s"},
      {"T_Ctip", "CIMTTIP -"},
      {"Vev_sz_k", "ERT b, FIZHI s, FIZMOD s, KIEGY f, MEGFIZ f, SUMAFA -, SUMBR -, SUMKIEGY b, "
                   "SZLAKELET s, SZLASZ s, VEVO s"},
      {"Vev_sz_k_tet", "DAT -, FIZMOD -, MEGJ -, OSSZEG f, SZLASZ s"},
      {"Vev_sz_k_tet_tmp", "AZ i, DAT -, FIZMOD -, MEGJ -, OSSZEG f"},
      {"Szall_sz_t", "ERT b, FIZHI s, FIZMOD s, KIEGY f, MEGFIZ f, SUMAFA -, SUMBR -, "
                     "SUMKIEGY b, SZALL s, SZLAKELET s, SZLASZ s"},
      {"Szall_sz_t_tet", "DAT -, FIZMOD -, MEGJ -, OSSZEG f, SZLASZ s"},
      {"Szall_sz_t_tet_tmp", "AZ i, DAT -, FIZMOD -, MEGJ -, OSSZEG f"},
      {"Alv_telj", "KIEGY f, MEGFIZ f, PARTNER s, PARTNER_ADOSZ s, PARTNER_CIM s, SUMAFA -, "
                   "SUMBR -, SUMKIEGY b, SZERZSZAM s, SZLAKELET s, SZLASZ s"},
      {"Alv_telj_tet", "DAT -, FIZMOD -, MEGJ -, OSSZEG f, SZLASZ s"},
      {"Alv_telj_tet_tmp", "AZ i, DAT -, FIZMOD -, MEGJ -, OSSZEG f"},
      {"Egy_Kov_Kot", "BIZONYLAT s, CIMZ_KEDV_ADOSZ s, CIMZ_KEDV_CIM s, CIMZ_KEDV_NEV s, ERTEK -, "
                      "KELT s, KIEGY f, KOVKOT b, MEGFIZ f, MEGNEV s, SUMKIEGY b"},
      {"Egy_Kov_Kot_tet", "BIZONYLAT s, DAT -, FIZMOD -, MEGJ -, OSSZEG f"},
      {"Egy_Kov_Kot_tet_tmp", "AZ i, DAT -, FIZMOD -, MEGJ -, OSSZEG f"},
      {"M_naplo", "CFALL s, DAT -, EREDM s, MERET i, MUC s, VEDELEM b"},
      {"Szig_sz_ny", "BESZBIZSZ -, BESZKELT -, FELHKELT -, HVETKELT -, KISKELT -, NY_NEV -, "
                     "NY_SORSZ_IG -, NY_SORSZ_TOL -, NY_SZAMJEL -, SORSZ i, STORNVA b"},
      {"Termek", "AKTK i, BAR i, EGYEB s, FOTO B, GYARTO s, KERT i, KERTDAT s, LEIRAS m, "
                 "MEGNEV s, RTTSZ i, TIP s"},
      {"Termek_tip", "TIP s"},
      {"Termek_gyarto", "GYARTO s"},
      {"Rakt_mozg", "AR -, BEVBIZ s, BEVET -, BIZ s, BIZNYOMT b, DAT -, EA s, EB s, EGYSAR -, "
                    "KESZL -, KESZLE -, KIVBIZ s, KIVET f, KIVOK s, MEGJ m, MEGNEV s, STORNO b, "
                    "STORNOT b, SZALL s, TTSZ i"},
      {"Iktatas", "CIM -, DOSSZ -, EGYEB m, ELOZMENY -, ERKDAT s, ERKMOD -, HIVSZ -, IRANY -, "
                  "ISZ -, KMEG -, KSZO -, MIDO -, PARTNER -, STORNO b, TARGY -, TIP -, TOVDAT s, "
                  "TOVMOD -"},
      {"T_I_erkmod", "ERKMOD -"},
      {"T_I_irany", "IRANY s"},
      {"T_I_partner", "PARTNER s"},
      {"T_I_tip", "TIP s"},
      {"Stat_tmp", "AR -, BAR -, ERT i, SZOV s, SZUR i, TAR i"},
      {"TE_kisert", "BESZBIZ -, BESZERT -, BESZKELT -, EGYEB m, FELHH -, HVETKELT -, KIVERT f, "
                    "KIVEZDAT s, KIVOK s, LELTSZ -, MEGNEV -, SORSZ i, STORNVA b, TIP -"},
      {"TE_kisert_felhh", "FELHH s"},
      {"TE_kisert_tip", "TIP s"},
  };
  // Letter case matters: b is a Boolean and B a Blob. LargeInt has no letter of its own, because
  // the loop below counts it as Integer.
  const std::map<char, TColumnKind> kinds = {{'s', TColumnKind::Text},  {'i', TColumnKind::Integer},
                                             {'f', TColumnKind::Float}, {'b', TColumnKind::Boolean},
                                             {'m', TColumnKind::Memo},  {'B', TColumnKind::Blob}};
  for (const auto& [name, columns] : used) {
    const Schema::TTable* table = Schema::FindTable(name);
    // Asserted rather than expected, because the pointer is used in the lines that follow; the
    // test ends at the first unknown table.
    ASSERT_NE(table, nullptr) << name;
    std::string list = columns;
    for (char& c : list)
      if (c == ',') c = ' ';
    // "A s, C f" has become "A s  C f" by now and splits into A, s, C, f: names at even positions,
    // their letters at odd ones.
    const std::vector<std::string> words = Words(list);
    // Steps over a pair at a time. Writing the bound as i + 1 < size keeps words[i + 1] inside the
    // list and avoids the unsigned wrap that size() - 1 would give for an empty one.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
      const Schema::TColumn* column = table->FindColumn(words[i]);
      ASSERT_NE(column, nullptr) << name << "." << words[i];
      // A dash asks only that the column exists, which the assertion above has already settled.
      if (words[i + 1] != "-") {
        // A whole number may be held in 64 bits (the statistics sums).
        const TColumnKind kind = column->Kind == TColumnKind::LargeInt ? TColumnKind::Integer
                                                                       : column->Kind;
        // Only the letter's first character is looked up, and at() throws for a letter missing
        // from kinds, so a mistyped entry fails the test instead of passing unnoticed. The
        // widening to 64 bits holds for any column marked i, not just those of Stat_tmp.
        EXPECT_EQ(kind, kinds.at(words[i + 1][0])) << name << "." << words[i];
      }
    }
  }
  // The two tables whose columns nobody names get minimal ones.
  EXPECT_EQ(Schema::FindTable("Tmp")->Columns.size(), 2u);
  EXPECT_EQ(Schema::FindTable("Cimtar_Tmp")->Columns.size(), 2u);
  // The memo matters beyond the column count: it gives the table its Cimtar_Tmp.qvlm, which the
  // archive list below expects.
  EXPECT_TRUE(Schema::FindTable("Cimtar_Tmp")->HasMemo());
  // Known widths: the stored dates, the range labels of the statistics, the rates.
  EXPECT_EQ(Schema::FindTable("Vev_sz_k")->FindColumn("SZLAKELET")->Size, 10);
  // A lower bound, so this column may be widened freely, while SZLAKELET above must stay at
  // exactly 10.
  EXPECT_GE(Schema::FindTable("Stat_tmp")->FindColumn("SZOV")->Size, 23);
  const Schema::TTable& rates = *Schema::FindTable("MNB_Arfolyam");
  // One date column and 35 rates. Asserted because the fixed positions read below need the columns
  // to be there.
  ASSERT_EQ(rates.Columns.size(), 36u);
  EXPECT_EQ(rates.Columns[0].Name, "DAT");
  // The position is part of the check: EUR must be the tenth column, so inserting a column before
  // it fails here even if the total were kept.
  EXPECT_EQ(rates.Columns[9].Name, "EUR");
  // Starts at 1 to pass over DAT, the one column that is not a rate.
  for (size_t i = 1; i < rates.Columns.size(); ++i)
    EXPECT_EQ(rates.Columns[i].Kind, TColumnKind::Float) << rates.Columns[i].Name;
}

// The backup archive's fixed list: 140 files, tables in archive order, within a table its
// index files, blob, memo and data file (MNB_Arfolyam's data file first).
TEST(SchemaTest, TheFilesAreTheBackupArchivesList) {
  // A list of pairs and not a map, because the order of the tables is itself under test. Among the
  // items a lower-case m stands for the memo file and b for the blob file, anything else is an
  // index name, and an empty text leaves the data file alone.
  const std::vector<std::pair<std::string, std::string>> archive = {
      {"MNB_Arfolyam", "DAT"},
      {"TE_kisert", "LELTSZ MEGNEV SORSZ m"},
      {"TE_kisert_felhh", "FELHH"},
      {"TE_kisert_tip", "TIP"},
      {"Alv_telj", "PARTNER SZERZSZAM SZLAKELET SZLASZ"},
      {"Alv_telj_tet", "SZLASZ"},
      {"Alv_telj_tet_tmp", ""},
      {"AZ_tmp", ""},
      {"Cimtar", "NEV m"},
      {"Cimtar_Tmp", "m"},
      {"Config", "A"},
      {"Egy_Kov_Kot", "BIZONYLAT KELT MEGNEV NEV"},
      {"Egy_Kov_Kot_tet", "BIZONYLAT"},
      {"Egy_Kov_Kot_tet_tmp", ""},
      {"Hinapl", "DAT SZOV m"},
      {"Iktatas", "CIM ELOZMENY ERKDAT ISZ KSZO TARGY m"},
      {"In_Szamla", "RENDSZAM SZALL SZLASZ SZLEVSZ"},
      {"In_Szamla_Tet", "CIKKSZ MEGNEV SZALL SZLASZ TETSZ"},
      {"In_Szamla_Tet_Tmp", ""},
      {"Irsz", "IRSZ TELEP"},
      {"M_naplo", "DAT"},
      {"Nevn", "DAT NEV"},
      {"Orsz", "KOD MEGNEV"},
      {"Out_Szamla", "RENDSZAM SZLASZ SZLEVSZ VEVO"},
      {"Out_Szamla_Tet", "CIKKSZ MEGNEV SZLASZ TETSZ VEVO"},
      {"Out_Szamla_Tet_Tmp", ""},
      {"Partner", "NEV m"},
      {"Rakt_mozg", "BEVBIZ BIZ DAT KIVBIZ MEGNEV SZALL TTSZ m"},
      {"Stat_tmp", "SZOV"},
      {"Szall_sz_t", "SZALL SZLAKELET SZLASZ"},
      {"Szall_sz_t_tet", "SZLASZ"},
      {"Szall_sz_t_tet_tmp", ""},
      {"Szig_sz_ny", "BESZKELT FELHKELT HVETKELT KISKELT NY_NEV NY_SZAMJEL SORSZ"},
      {"Termek", "GYARTO MEGNEV b m"},
      {"Termek_gyarto", "GYARTO"},
      {"Termek_tip", "TIP"},
      {"Tmp", "CARA NUMA"},
      {"T_Ctip", "CIMTTIP"},
      {"T_I_erkmod", "ERKMOD"},
      {"T_I_irany", "IRANY"},
      {"T_I_partner", "PARTNER"},
      {"T_I_tip", "TIP"},
      {"Vev_sz_k", "SZLAKELET SZLASZ VEVO"},
      {"Vev_sz_k_tet", "SZLASZ"},
      {"Vev_sz_k_tet_tmp", ""}};
  std::vector<std::string> expected;
  // Termek, with "GYARTO MEGNEV b m", gives Termek!GYARTO.qvli, Termek!MEGNEV.qvli, Termek.qvlb,
  // Termek.qvlm and then Termek.qvlt.
  for (const auto& [table, items] : archive) {
    for (const std::string& item : Words(items))
      if (item == "b")
        expected.push_back(table + ".qvlb");
      else if (item == "m")
        expected.push_back(table + ".qvlm");
      else
        expected.push_back(table + "!" + item + ".qvli");
    // Added for each table, whatever its items, and after them.
    expected.push_back(table + ".qvlt");
  }
  // The archive names MNB_Arfolyam's data file before its index file.
  std::swap(expected[0], expected[1]);
  // Checks the list above before it is used as the measure: 45 data files, 86 index files, 8 memo
  // files and 1 blob file make 140.
  ASSERT_EQ(expected.size(), 140u);

  // The tables are taken in archive order, since the schema's own order is another one. Within a
  // table the order comes from FileNames(), so that is what the comparison tests.
  std::vector<std::string> actual;
  for (const auto& [table, items] : archive) {
    std::vector<std::string> files = Schema::FindTable(table)->FileNames();
    actual.insert(actual.end(), files.begin(), files.end());
  }
  // The same exchange as on the expected side: FileNames() is to answer the index file first for
  // MNB_Arfolyam like for the others, and the exception lives only in this test.
  std::swap(actual[0], actual[1]);
  EXPECT_EQ(actual, expected);
  // Counted over the whole schema and not over the archive list, so an index, memo or blob in a
  // table the list does not name would still change a total.
  size_t memo = 0, blob = 0, index = 0;
  for (const Schema::TTable& table : Schema::Tables()) {
    // The answer counts as 0 or 1, so this adds up tables with a memo file, not memo columns.
    memo += table.HasMemo();
    blob += table.HasBlob();
    index += table.Indexes.size();
  }
  EXPECT_EQ(memo, 8u);
  EXPECT_EQ(blob, 1u);
  EXPECT_EQ(index, 86u);
}

// The re-index form's lists are the schema's indexes but one: it never rebuilds
// Iktatas's KSZO.
TEST(SchemaTest, TheReindexListsAreTheSchemasIndexes) {
  // Only the 37 tables with an index appear; the other eight have nothing to rebuild. The order
  // within an entry is free, as the names end up in a set.
  const std::vector<std::pair<std::string, std::string>> reindex = {
      {"Config", "A"},
      {"Cimtar", "NEV"},
      {"T_Ctip", "CIMTTIP"},
      {"Irsz", "IRSZ TELEP"},
      {"Orsz", "MEGNEV KOD"},
      {"Hinapl", "DAT SZOV"},
      {"Nevn", "NEV DAT"},
      {"M_naplo", "DAT"},
      {"Partner", "NEV"},
      {"Termek", "MEGNEV GYARTO"},
      {"Termek_tip", "TIP"},
      {"Termek_gyarto", "GYARTO"},
      {"Szig_sz_ny", "SORSZ NY_NEV NY_SZAMJEL BESZKELT HVETKELT FELHKELT KISKELT"},
      {"Rakt_mozg", "KIVBIZ BEVBIZ BIZ TTSZ DAT SZALL MEGNEV"},
      {"In_Szamla", "SZLEVSZ RENDSZAM SZLASZ SZALL"},
      {"In_Szamla_Tet", "MEGNEV CIKKSZ TETSZ SZALL SZLASZ"},
      {"Out_Szamla", "SZLEVSZ RENDSZAM SZLASZ VEVO"},
      {"Out_Szamla_Tet", "MEGNEV CIKKSZ TETSZ VEVO SZLASZ"},
      {"Vev_sz_k", "SZLASZ VEVO SZLAKELET"},
      {"Vev_sz_k_tet", "SZLASZ"},
      {"Szall_sz_t", "SZLASZ SZALL SZLAKELET"},
      {"Szall_sz_t_tet", "SZLASZ"},
      {"Alv_telj", "SZLASZ PARTNER SZLAKELET SZERZSZAM"},
      {"Alv_telj_tet", "SZLASZ"},
      {"Egy_Kov_Kot", "BIZONYLAT MEGNEV NEV KELT"},
      {"Egy_Kov_Kot_tet", "BIZONYLAT"},
      {"Iktatas", "CIM ISZ ERKDAT TARGY ELOZMENY"},
      {"T_I_erkmod", "ERKMOD"},
      {"T_I_irany", "IRANY"},
      {"T_I_partner", "PARTNER"},
      {"T_I_tip", "TIP"},
      {"TE_kisert", "SORSZ LELTSZ MEGNEV"},
      {"TE_kisert_felhh", "FELHH"},
      {"TE_kisert_tip", "TIP"},
      {"MNB_Arfolyam", "DAT"},
      {"Tmp", "NUMA CARA"},
      {"Stat_tmp", "SZOV"}};
  // Written as table!index, the form both sets below use. An index left out of the rebuilding on
  // purpose has to be entered here, or the comparison fails.
  const std::set<std::string> notRebuilt = {"Iktatas!KSZO"};
  std::set<std::string> rebuilt, schema;
  for (const auto& [table, indexes] : reindex)
    for (const std::string& index : Words(indexes))
      rebuilt.insert(table + "!" + index);
  for (const Schema::TTable& table : Schema::Tables())
    for (const Schema::TIndex& index : table.Indexes)
      if (!notRebuilt.count(table.Name + "!" + index.Name))
        schema.insert(table.Name + "!" + index.Name);
  // Set equality works both ways: it catches a schema index the lists forget and a listed index
  // the schema does not have.
  EXPECT_EQ(rebuilt, schema);
  // The schema's 86 indexes less the one exception. Adding an index to both the schema and the
  // lists passes the comparison above but still has to be acknowledged here.
  EXPECT_EQ(rebuilt.size(), 85u);
}
