// The value distribution windows over seeded registers: their texts and queries, the
// values they list and the totals, and what a double click hands to the share pies.
#include "AppFixture.h"
#include "DataSource.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "QvlDbQuery.h"
#include "ShareChartForm.h"
#include "StatTestKit.h"
#include "StatisticsForms.h"
#include "SysConvert.h"
#include "Unit200.h"
#include "Unit221.h"
#include "Unit264.h"
#include "Unit265.h"
#include "Unit297.h"
#include "Unit298.h"
#include "ValueDistributionForm.h"

#include <QLabel>
#include <QPushButton>

namespace {

// One distribution window and the texts expected of it. The first test seeds the register from
// Register, Key, Field and Flag, and compares the remaining members with the window, its query and
// the hand-over to the pie.
struct TDistributionMember {
  // The id under which the window is registered; it is also expected as the opener in the
  // hand-over.
  const char* FormId;
  const char* Register; // the table component's short name
  const char* Key;      // its unique column
  // The grouped column. The third line of the query is not stored here, because the test builds it
  // as "GROUP BY " followed by this name.
  const char* Field;
  bool Flag; // the grouped column is a flag: true once, false seven times
  // The window title, compared exactly, including the leading blank one of the entries has.
  const char* Caption;
  const char* Heading;
  // The first line of the query, compared as text. It names the aliases that the filter and the
  // grid columns refer to, so changing an alias means changing those members as well.
  const char* Select;
  // Compared letter by letter, so its case can differ from Register: the lookup uses "Egy_Kov_Kot"
  // while the query line reads "Egy_kov_kot".
  const char* From;
  // Applied to the grouped result, not to the records. COUNT of a column skips nulls, so the group
  // of records without a value counts 0 and is dropped by the "> 0" part.
  const char* Filter;
  const char* Columns; // field:title|...
  const char* Hint;    // the short hint
  // The pie the double click must ask for. Which measures it can compare depends on the register:
  // partners, products and Iktatas hand over a count alone, the others one or more sums too.
  const char* PieForm;
  // Expected in CategoryCaption of the hand-over. It is empty for the members that lead to
  // TForm298.
  const char* KindCaption;
  // Expected in CategoryWord, the name of the chosen slice. It can be shorter than the caption, as
  // "Keresk. az." is for "Kereskedő azonosító:".
  const char* Slice;
  const char* Title;
};

// Members of one register are seeded one after another into the same table. This works because
// each groups by a column that the records of the others leave empty. A new entry on an existing
// register must keep to that.
const TDistributionMember DistributionMembers[] = {
    {"TForm200", "Partner", "NEV", "ORSZ", false,
     "Partner adatok megoszlása /Ország szerint/:", "Partner adatokban tárolt országok száma",
     "SELECT ORSZ, COUNT(ORSZ) as CORSZ", "FROM Partner", "ORSZ <> '' and CORSZ > 0",
     "ORSZ:Ország|CORSZ:Tárolva", "Dupla click: Ország az egészhez viszonyítva", "TForm201",
     "Ország:", "Ország", "Ország szerinti megoszlás"},
    {"TForm199", "Partner", "NEV", "TIP", false,
     "Partner adatok megoszlása /Típus szerint/:", "Partner adatokban tárolt típusok száma",
     "SELECT TIP, COUNT(TIP) as CTIP", "FROM Partner", "TIP <> '' and CTIP > 0",
     "TIP:Típus|CTIP:Tárolva", "Dupla click: Típus az egészhez viszonyítva", "TForm201",
     "Típus:", "Típus", "Típus szerinti megoszlás"},
    {"TForm202", "Partner", "NEV", "TELEP", false,
     "Partner adatok megoszlása /Település szerint/:", "Partner adatokban tárolt települések száma",
     "SELECT TELEP, COUNT(TELEP) as CTELEP", "FROM Partner", "TELEP <> '' and CTELEP > 0",
     "TELEP:Település|CTELEP:Tárolva", "Dupla click: Település az egészhez viszonyítva", "TForm201",
     "Település:", "Település", "Település szerinti megoszlás"},
    {"TForm265", "In_Szamla", "SZLASZ", "SZALL", false,
     "Bejövő számla adatok megoszlása /Szállító szerint/:",
     "Számla adatokban tárolt szállítók száma",
     "SELECT SZALL, COUNT(SZALL) as CSZALL, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, SUM(SUMBR) "
     "as SBR",
     "FROM In_Szamla", "SZALL <> '' and CSZALL > 0",
     "SZALL:Szállító|CSZALL:Tárolva|SNETT:Nettó összesen|SAFA:ÁFA összesen|SBR:Bruttó összesen",
     "Dupla click: Szállító az egészhez viszonyítva", "TForm266", "Szállító:", "Szállító",
     "Szállító szerinti megoszlás /Előfordulás/"},
    {"TForm267", "In_Szamla", "SZLASZ", "FIZMOD", false,
     "Bejövő számla adatok megoszlása /Fizetés módja szerint/:",
     "Számla adatokban tárolt fizetési módok száma",
     "SELECT FIZMOD, COUNT(FIZMOD) as CFIZMOD, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM In_Szamla", "FIZMOD <> '' and CFIZMOD > 0",
     "FIZMOD:Fizetési mód|CFIZMOD:Tárolva|SNETT:Nettó összesen|SAFA:ÁFA összesen|SBR:Bruttó "
     "összesen",
     "Dupla click: Fizetési mód az egészhez viszonyítva", "TForm266",
     "Fizetési mód:", "Fizetési mód", "Fizetési mód szerinti megoszlás /Előfordulás/"},
    {"TForm268", "In_Szamla", "SZLASZ", "KERESKAZ", false,
     " Számla adatok megoszlása /Kereskedő azonosító szerint/:",
     "Számla adatokban tárolt kereskedő azonosítók száma",
     "SELECT KERESKAZ, COUNT(KERESKAZ) as CKERESKAZ, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM In_Szamla", "KERESKAZ <> '' and CKERESKAZ > 0",
     "KERESKAZ:Kereskedő azonosító|CKERESKAZ:Tárolva|SNETT:Nettó összesen|SAFA:ÁFA "
     "összesen|SBR:Bruttó összesen",
     "Dupla click: Kereskedő az egészhez viszonyítva", "TForm266",
     "Kereskedő azonosító:", "Keresk. az.", "Kereskedő azonosító szerinti megoszlás /Előfordulás/"},
    {"TForm203", "Out_Szamla", "SZLASZ", "VEVO", false,
     "Kimenő számla adatok megoszlása /Vevő szerint/:", "Számla adatokban tárolt vevők száma",
     "SELECT VEVO, COUNT(VEVO) as CVEVO, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, SUM(SUMBR) as "
     "SBR",
     "FROM Out_Szamla", "VEVO <> '' and CVEVO > 0",
     "VEVO:Vevő|CVEVO:Tárolva|SNETT:Nettó összesen|SAFA:ÁFA összesen|SBR:Bruttó összesen",
     "Dupla click: Vevő az egészhez viszonyítva", "TForm266", "Vevő:", "Vevő",
     "Vevő szerinti megoszlás /Előfordulás/"},
    {"TForm204", "Out_Szamla", "SZLASZ", "FIZMOD", false,
     "Kimenő számla adatok megoszlása /Fizetés módja szerint/:",
     "Számla adatokban tárolt fizetési módok száma",
     "SELECT FIZMOD, COUNT(FIZMOD) as CFIZMOD, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM Out_Szamla", "FIZMOD <> '' and CFIZMOD > 0",
     "FIZMOD:Fizetési mód|CFIZMOD:Tárolva|SNETT:Nettó összesen|SAFA:ÁFA összesen|SBR:Bruttó "
     "összesen",
     "Dupla click: Fizetési mód az egészhez viszonyítva", "TForm266",
     "Fizetési mód:", "Fizetési mód", "Fizetési mód szerinti megoszlás /Előfordulás/"},
    {"TForm205", "Out_Szamla", "SZLASZ", "KERESKAZ", false,
     "Kimenő számla adatok megoszlása /Kereskedő azonosító szerint/:",
     "Számla adatokban tárolt kereskedő azonosítók száma",
     "SELECT KERESKAZ, COUNT(KERESKAZ) as CKERESKAZ, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM Out_Szamla", "KERESKAZ <> '' and CKERESKAZ > 0",
     "KERESKAZ:Kereskedő azonosító|CKERESKAZ:Tárolva|SNETT:Nettó összesen|SAFA:ÁFA "
     "összesen|SBR:Bruttó összesen",
     "Dupla click: Kereskedő az egészhez viszonyítva", "TForm266",
     "Kereskedő azonosító:", "Keresk. az.", "Kereskedő azonosító szerinti megoszlás /Előfordulás/"},
    {"TForm297", "Termek", "MEGNEV", "TIP", false,
     "Termék adatok megoszlása /Típus szerint/:", "Termék adatokban tárolt típusok száma",
     "SELECT TIP, COUNT(TIP) as CTIP", "FROM Termek", "TIP <> '' and CTIP > 0",
     "TIP:Típus|CTIP:Tárolva", "Dupla click: Típus az egészhez viszonyítva", "TForm298", "",
     "Típus", "Típus az egészhez viszonyítva"},
    {"TForm299", "Termek", "MEGNEV", "GYARTO", false,
     "Termék adatok megoszlása /Gyártó szerint/:", "Termék adatokban tárolt gyártók száma",
     "SELECT GYARTO, COUNT(GYARTO) as CGYARTO", "FROM Termek", "GYARTO <> '' and CGYARTO > 0",
     "GYARTO:Gyártó|CGYARTO:Tárolva", "Dupla click: Gyártó az egészhez viszonyítva", "TForm298", "",
     "Gyártó", "Gyártó az egészhez viszonyítva"},
    {"TForm307", "Iktatas", "ISZ", "PARTNER", false,
     "Iktatás adatok megoszlása /Partner szerint/:", "Iktatás adatokban tárolt partnerek száma",
     "SELECT PARTNER, COUNT(PARTNER) as CPARTNER", "FROM Iktatas", "PARTNER <> '' and CPARTNER > 0",
     "PARTNER:Partner|CPARTNER:Tárolva", "Dupla click: Partner az egészhez viszonyítva", "TForm298",
     "", "Partner", "Partner az egészhez viszonyítva"},
    {"TForm308", "Iktatas", "ISZ", "TIP", false,
     "Iktatás adatok megoszlása /Típus szerint/:", "Iktatás adatokban tárolt típusok száma",
     "SELECT TIP, COUNT(TIP) as CTIP", "FROM Iktatas", "TIP <> '' and CTIP > 0",
     "TIP:Típus|CTIP:Tárolva", "Dupla click: Típus az egészhez viszonyítva", "TForm298", "",
     "Típus", "Típus az egészhez viszonyítva"},
    {"TForm309", "Iktatas", "ISZ", "IRANY", false,
     "Iktatás adatok megoszlása /Irány szerint/:", "Iktatás adatokban tárolt irányok száma",
     "SELECT IRANY, COUNT(IRANY) as CIRANY", "FROM Iktatas", "IRANY <> '' and CIRANY > 0",
     "IRANY:Irány|CIRANY:Tárolva", "Dupla click: Irány az egészhez viszonyítva", "TForm298", "",
     "Irány", "Irány az egészhez viszonyítva"},
    {"TForm310", "Iktatas", "ISZ", "ERKMOD", false,
     "Iktatás adatok megoszlása /Érkezési mód szerint/:",
     "Iktatás adatokban tárolt érkezési módok száma", "SELECT ERKMOD, COUNT(ERKMOD) as CERKMOD",
     "FROM Iktatas", "ERKMOD <> '' and CERKMOD > 0", "ERKMOD:Érkezés módja|CERKMOD:Tárolva",
     "Dupla click: Érkezési mód az egészhez viszonyítva", "TForm298", "", "Érkezési mód",
     "Érkezési mód az egészhez viszonyítva"},
    {"TForm311", "Iktatas", "ISZ", "TARGY", false,
     "Iktatás adatok megoszlása /Tárgy szerint/:", "Iktatás adatokban tárolt tárgyak száma",
     "SELECT TARGY, COUNT(TARGY) as CTARGY", "FROM Iktatas", "TARGY <> '' and CTARGY > 0",
     "TARGY:Tárgy|CTARGY:Tárolva", "Dupla click: Tárgy az egészhez viszonyítva", "TForm298", "",
     "Tárgy", "Tárgy az egészhez viszonyítva"},
    {"TForm312", "Iktatas", "ISZ", "KMEG", false, "Iktatás adatok megoszlása /Kapja még szerint/:",
     "Iktatás adatokban tárolt dok.-ot kapók száma", "SELECT KMEG, COUNT(KMEG) as CKMEG",
     "FROM Iktatas", "KMEG <> '' and CKMEG > 0", "KMEG:Kapja még|CKMEG:Tárolva",
     "Dupla click: Kapja még az egészhez viszonyítva", "TForm298", "", "Kapja még",
     "Kapja még az egészhez viszonyítva"},
    {"TForm313", "Iktatas", "ISZ", "MIDO", false,
     "Iktatás adatok megoszlása /Megőrzési idő szerint/:",
     "Iktatás adatokban tárolt megőrzési idők száma", "SELECT MIDO, COUNT(MIDO) as CMIDO",
     "FROM Iktatas", "MIDO <> '' and CMIDO > 0", "MIDO:Megőrzési idő|CMIDO:Tárolva",
     "Dupla click: Megőrzési idő az egészhez viszonyítva", "TForm298", "", "Megőrzési idő",
     "Megőrzési idő az egészhez viszonyítva"},
    {"TForm314", "Iktatas", "ISZ", "TOVMOD", false,
     "Iktatás adatok megoszlása /Továbbítás módja szerint/:",
     "Iktatás adatokban tárolt továbbítási módok száma", "SELECT TOVMOD, COUNT(TOVMOD) as CTOVMOD",
     "FROM Iktatas", "TOVMOD <> '' and CTOVMOD > 0", "TOVMOD:Továbbítás módja|CTOVMOD:Tárolva",
     "Dupla click: Továbbítás módja az egészhez viszonyítva", "TForm298", "", "Továbbítás módja",
     "Továbbítás módja az egészhez viszonyítva"},
    {"TForm315", "Iktatas", "ISZ", "DOSSZ", false,
     "Iktatás adatok megoszlása /Dosszié szerint/:", "Iktatás adatokban tárolt dossziék száma",
     "SELECT DOSSZ, COUNT(DOSSZ) as CDOSSZ", "FROM Iktatas", "DOSSZ <> '' and CDOSSZ > 0",
     "DOSSZ:Dosszié|CDOSSZ:Tárolva", "Dupla click: Dosszié az egészhez viszonyítva", "TForm298", "",
     "Dosszié", "Dosszié az egészhez viszonyítva"},
    {"TForm219", "Vev_sz_k", "SZLASZ", "VEVO", false,
     "Vevőkkel szembeni követelés adatok megoszlása /Vevő szerint/:",
     "Követelés adatokban tárolt vevők száma",
     "SELECT VEVO, COUNT(VEVO) as CVEVO, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA", "FROM Vev_sz_k",
     "VEVO <> '' and CVEVO > 0", "VEVO:Vevő|CVEVO:Tárolva|SBR:Bruttó végösszeg|SAFA:ÁFA végösszeg",
     "Dupla click: Vevő az egészhez viszonyítva", "TForm220", "Vevő:", "Vevő",
     "Vevő szerinti megoszlás /Előfordulás/"},
    {"TForm221", "Vev_sz_k", "SZLASZ", "FIZMOD", false,
     "Vevőkkel szembeni követelés adatok megoszlása /Fizetési mód szerint/:",
     "Követelés adatokban tárolt fizetési módok száma",
     "SELECT FIZMOD, COUNT(FIZMOD) as CFIZMOD, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA",
     "FROM Vev_sz_k", "FIZMOD <> '' and CFIZMOD > 0",
     "FIZMOD:Fizetési mód|CFIZMOD:Tárolva|SBR:Bruttó végösszeg|SAFA:ÁFA végösszeg",
     "Dupla click: Fizetési mód az egészhez viszonyítva", "TForm220", "Fizetési mód:", "Fiz. mód",
     "Fizetési mód szerinti megoszlás /Előfordulás/"},
    {"TForm236", "Szall_sz_t", "SZLASZ", "SZALL", false,
     "Szállítókkal szembeni tartozás adatok megoszlása /Szállító szerint/:",
     "Tartozás adatokban tárolt szállítók száma",
     "SELECT SZALL, COUNT(SZALL) as CSZALL, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA",
     "FROM Szall_sz_t", "SZALL <> '' and CSZALL > 0",
     "SZALL:Szállító|CSZALL:Tárolva|SBR:Bruttó végösszeg|SAFA:ÁFA végösszeg",
     "Dupla click: Szállító az egészhez viszonyítva", "TForm220", "Szállító:", "Szállító",
     "Szállító szerinti megoszlás /Előfordulás/"},
    {"TForm237", "Szall_sz_t", "SZLASZ", "FIZMOD", false,
     "Szállítókkal szembeni tartozás adatok megoszlása /Fizetési mód szerint/:",
     "Tartozás adatokban tárolt fizetési módok száma",
     "SELECT FIZMOD, COUNT(FIZMOD) as CFIZMOD, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA",
     "FROM Szall_sz_t", "FIZMOD <> '' and CFIZMOD > 0",
     "FIZMOD:Fizetési mód|CFIZMOD:Tárolva|SBR:Bruttó végösszeg|SAFA:ÁFA végösszeg",
     "Dupla click: Fizetési mód az egészhez viszonyítva", "TForm220", "Fizetési mód:", "Fiz. mód",
     "Fizetési mód szerinti megoszlás /Előfordulás/"},
    {"TForm251", "Alv_telj", "SZLASZ", "PARTNER", false,
     "Alvállalkozói teljesítmény adatok megoszlása /Partner szerint/:",
     "Teljesítmény adatokban tárolt partnerek száma",
     "SELECT PARTNER, COUNT(PARTNER) as CPARTNER, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA",
     "FROM Alv_telj", "PARTNER <> '' and CPARTNER > 0",
     "PARTNER:Partner|CPARTNER:Tárolva|SBR:Bruttó végösszeg|SAFA:ÁFA végösszeg",
     "Dupla click: Partner az egészhez viszonyítva", "TForm220", "Partner:", "Partner",
     "Partner szerinti megoszlás /Előfordulás/"},
    {"TForm263", "Egy_Kov_Kot", "BIZONYLAT", "KOVKOT", true,
     "Követelés - kötelezettség adatok megoszlása /Jelleg szerint/:",
     "Követelés - kötelezettség adatokban tárolt jellegek száma",
     "SELECT KOVKOT, COUNT(KOVKOT) as CKOVKOT, SUM(ERTEK) as SERTEK", "FROM Egy_kov_kot",
     "CKOVKOT > 0", "KOVKOT:Jelleg|CKOVKOT:Tárolva|SERTEK:Érték",
     "Dupla click: Jelleg az egészhez viszonyítva", "TForm220", "Jelleg:", "Jelleg",
     "Jelleg szerinti megoszlás /Előfordulás/"},
    {"TForm264", "Egy_Kov_Kot", "BIZONYLAT", "CIMZ_KEDV_NEV", false,
     "Követelés - kötelezettség adatok megoszlása /Címzett - kedvezményezett szerint/:",
     "Követelés - kötelezettség adatokban tárolt címzettek / kedvezményezettek száma",
     "SELECT CIMZ_KEDV_NEV, COUNT(CIMZ_KEDV_NEV) as CCKN, SUM(ERTEK) as SERTEK", "FROM Egy_kov_kot",
     "CIMZ_KEDV_NEV <> '' and CCKN > 0",
     "CIMZ_KEDV_NEV:Címzett / kedvezményezett|CCKN:Tárolva|SERTEK:Érték",
     "Dupla click: Címzett / kedvezményezett az egészhez viszonyítva", "TForm220",
     "Címz. / Kedv.:", "Címz. / Kedv.", "Címz. / Kedv. szerinti megoszlás /Előfordulás/"},
    {"TForm346", "TE_Kisert", "SORSZ", "TIP", false,
     "Kisértékű tárgyi eszköz adatok megoszlása /Típus szerint/:",
     "Eszköz adatokban tárolt típusok száma",
     "SELECT TIP, COUNT(TIP) as CTIP, SUM(BESZERT) as SBESZERT", "FROM TE_kisert", "CTIP > 0",
     "TIP:Típus|CTIP:Tárolva|SBESZERT:Beszerzési érték",
     "Dupla click: Típus az egészhez viszonyítva", "TForm220", "Típus:", "Típus",
     "Típus szerinti megoszlás /Előfordulás/"},
    {"TForm347", "TE_Kisert", "SORSZ", "FELHH", false,
     "Kisértékű tárgyi eszköz adatok megoszlása /Felhasználás helye szerint/:",
     "Eszköz adatokban tárolt felhasználási helyek száma",
     "SELECT FELHH, COUNT(FELHH) as CFELHH, SUM(BESZERT) as SBESZERT", "FROM TE_kisert",
     "CFELHH > 0", "FELHH:Felhasználás helye|CFELHH:Tárolva|SBESZERT:Beszerzési érték",
     "Dupla click: Felhasználás helye az egészhez viszonyítva", "TForm220",
     "Felh. helye:", "Felh. helye", "Felhasználás helye szerinti megoszlás /Előfordulás/"},
};

// The amount columns of a register and the amount each seeded record carries.
struct TAmount {
  // Must be a column of the register itself, not an alias of the query, since SeedValues writes to
  // it.
  const char* Column;
  // The same for every record of the register, so an expected sum is simply the number of records
  // times this value.
  double Value;
};
// Used on both sides of the first test: SeedValues writes these amounts and the expected totals
// are computed from them. The names are the short names used in Register, compared with their
// exact case.
std::vector<TAmount> AmountsOf(std::string_view table) {
  // Net 100 and VAT 27 make 127 gross. Three different values let a sum that landed in the wrong
  // measure be noticed.
  if (table == "In_Szamla" || table == "Out_Szamla")
    return {{"SUMNETT", 100}, {"SUMAFA", 27}, {"SUMBR", 127}};
  // These registers have no net column in the list, so the net measure is expected to stay 0 in
  // their hand-over.
  if (table == "Vev_sz_k" || table == "Szall_sz_t" || table == "Alv_telj")
    return {{"SUMAFA", 27}, {"SUMBR", 127}};
  if (table == "Egy_Kov_Kot") return {{"ERTEK", 100}};
  if (table == "TE_Kisert") return {{"BESZERT", 100}};
  // A register without amounts: SeedValues then fills the key and the value alone, and the sums in
  // the hand-over are expected to be 0.
  return {};
}

// The tests come in two kinds. Some use FakeCharts and look at the data handed over; the others
// register the real pies themselves and look at what is drawn.
class DistributionTest : public AppFixture {
protected:
  // Registers the distribution windows but not the charts. A test that opens a real pie has to
  // register StatisticsChartForms first.
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
    for (const TStatisticsForm& form : DistributionForms())
      form.Register();
  }
  // The global pointer is withdrawn before the base tears down, so it does not outlast the data
  // module it refers to.
  void TearDown() override {
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // Adds one record per value (an empty Variant leaves the grouped column empty), each
  // with the register's amounts and nothing else.
  void SeedValues(const char* shortName, const char* key, const char* field,
                  const std::vector<Variant>& values) {
    TQvlTable& table = *DataModule->TableByShortName(shortName);
    for (const Variant& value : values) {
      table.Append();
      // Counts on through all calls within a test, so the keys stay unique even when several
      // members, or a later call, add to the same register.
      ++FRecords;
      // SORSZ is written as a number. The other key columns take text, so the third record of a
      // test gets the key "K3".
      if (std::string_view(key) == "SORSZ")
        table.FieldByName(key)->SetAsInteger(FRecords);
      else
        table.FieldByName(key)->SetAsString("K" + std::to_string(FRecords));
      // Writing nothing leaves the column null, which is the record without a value that the
      // windows must not count.
      if (!value.IsEmpty()) table.FieldByName(field)->SetAsVariant(value);
      // Written even when the value is empty. Such a record therefore carries money that must not
      // show up in the totals of the window.
      for (const TAmount& amount : AmountsOf(shortName))
        table.FieldByName(amount.Column)->SetAsFloat(amount.Value);
      table.Post();
    }
    // Leaves the table on its first record rather than on the one appended last.
    table.First();
    SettleLocks(table);
  }

  // Throws std::bad_cast when the id belongs to a window that is not a distribution window.
  static TValueDistributionForm& Form(const char* id) {
    return dynamic_cast<TValueDistributionForm&>(Forms::ById(id));
  }

  // Makes the row whose count is count the current one.
  static void GoToCount(TValueDistributionForm& form, int count) {
    // The rows of the grouped query, not of the register, so moving here changes what the next
    // double click compares.
    TDataSet& rows = form.Query1();
    // The alias is taken from the query of the window, because it does not follow one pattern:
    // ORSZ is counted as CORSZ but CIMZ_KEDV_NEV as CCKN.
    const std::string alias = CountAliasOf(form.Spec().Query);
    // Stops at the first match. If several values have the same count, which of them becomes
    // current depends on the order of the rows, so a test that needs a certain value must look
    // further.
    for (rows.First(); !rows.Eof(); rows.Next())
      if (rows.FieldByName(alias)->AsInteger() == count) return;
    // Marks the test as failed but does not stop it; the caller goes on with the rows at their
    // end.
    ADD_FAILURE() << "no row counts " << count;
  }

  // Starts at 0 in each test, because GoogleTest builds a new fixture object for every one.
  int FRecords = 0;
};

} // namespace

// Seeds, opens and double-clicks each member in turn. A window is checked in three steps: its
// texts and query, then its grid, then the hand-over recorded for the pie.
TEST_F(DistributionTest, EveryWindowListsItsValuesAndHandsTheChosenOneToItsPie) {
  // Collects in Pies what a double click hands over, so the data can be compared without a pie on
  // the screen.
  FakeCharts charts;
  for (const TDistributionMember& member : DistributionMembers) {
    SCOPED_TRACE(member.FormId);
    // One record of the first value, seven of the second, one without a value. The
    // records of the other members sharing the register leave this member's column empty.
    std::vector<Variant> values;
    // A flag column can hold no text, so true and false take the parts of the two names. The
    // counts, 1 and 7, are the same either way.
    values.push_back(member.Flag ? Variant(true) : Variant(std::string("Első")));
    for (int i = 0; i < 7; ++i)
      values.push_back(member.Flag ? Variant(false) : Variant(std::string("Második")));
    // The ninth record. It checks the filter: counting it would make three listed values or a
    // whole of 9.
    values.push_back(Variant());
    SeedValues(member.Register, member.Key, member.Field, values);

    TValueDistributionForm& form = Form(member.FormId);
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(driver.Label("Label1"), Q(member.Heading));
    // The number of different values listed, not of records. Nine records were added, but they
    // hold two values.
    EXPECT_EQ(driver.Label("Label2"), "2");
    const TStrings& sql = form.Query1().SQL();
    // The lines below are read by index, so a query of another length has to end the test here.
    ASSERT_EQ(sql.Count(), 3);
    EXPECT_EQ(sql[0], member.Select);
    EXPECT_EQ(sql[1], member.From);
    EXPECT_EQ(sql[2], std::string("GROUP BY ") + member.Field);
    EXPECT_EQ(form.Query1().Filter(), member.Filter);
    // Rebuilds the "field:title|..." form of the table from the grid, so one comparison covers the
    // number, order, fields and titles of the columns.
    QStringList columns;
    TDBGrid& grid = form.DBGrid1();
    for (int i = 0; i < grid.ColumnCount(); ++i)
      columns << QString::fromStdString(grid.Column(i).FieldName) + ":" + grid.Column(i).Title;
    EXPECT_EQ(columns.join("|"), Q(member.Columns));
    EXPECT_EQ(grid.toolTip(), Q(member.Hint));

    const std::vector<TAmount> amounts = AmountsOf(member.Register);
    // The collection is shared by all members. Emptied here, its size of 1 below means that this
    // double click handed over exactly one pie.
    charts.Pies.clear();
    // Chooses the value with one record, which makes the expected share 1 of 8. The other row
    // would give 7 of 8.
    GoToCount(form, 1);
    form.DBGrid1DblClick();
    ASSERT_EQ(charts.Pies.size(), 1u);
    const TSharePie& pie = charts.Pies[0];
    EXPECT_EQ(pie.PieForm, member.PieForm);
    EXPECT_EQ(pie.Opener, member.FormId);
    EXPECT_EQ(pie.CategoryCaption, Q(member.KindCaption));
    EXPECT_EQ(pie.CategoryWord, Q(member.Slice));
    EXPECT_EQ(pie.Title, Q(member.Title));
    // The exact share is 12.5, and halves go to the even neighbour, hence 12 and not 13.
    EXPECT_EQ(pie.RowShare, 12); // 1 of 8
    EXPECT_EQ(pie.RowCountText, "1");
    // The whole is the sum of the listed counts, 1 + 7. The record without a value belongs to
    // neither part nor whole.
    EXPECT_EQ(pie.Totals[smCount], 8);
    // Each sum of the register goes to its measure: the whole of eight records, the
    // chosen value's one record.
    std::array<int64_t, 4> totals{8, 0, 0, 0}, row{1, 0, 0, 0};
    for (const TAmount& amount : amounts) {
      // Net and VAT are recognised by their column. What remains, SUMBR, ERTEK and BESZERT, goes
      // to gross, so a register with a single sum has it in the gross place.
      const TShareMeasure measure = std::string_view(amount.Column) == "SUMNETT"  ? smNet
                                    : std::string_view(amount.Column) == "SUMAFA" ? smVat
                                                                                  : smGross;
      // For an invoice register this gives 800 net, 216 VAT and 1016 gross. The factor is 8 and
      // not 9, because the amounts of the record without a value are filtered out with its group.
      totals[measure] = int32_t(8 * amount.Value);
      row[measure] = int32_t(amount.Value);
    }
    EXPECT_EQ(pie.Totals, totals);
    EXPECT_EQ(pie.Row, row);
    form.hide();
  }
}

// Uses the real pie, since the rounding is to be seen in the slices drawn. All cases run on one
// window and one register, which has to be cleaned between them.
TEST_F(DistributionTest, TheShareOfAValueRoundsHalvesToEvenAndTheRestIsEgyeb) {
  for (const TStatisticsForm& form : StatisticsChartForms())
    form.Register();
  struct {
    const char* Name;
    // One number of records for each value: {3, 5} adds three records of the first value and five
    // of the second.
    std::vector<int> Records; // per value "V0", "V1", ...
    // GoToCount finds the row by this number, so it must occur once among the records of the case.
    int Chosen;               // the count of the row chosen
    // The text expected in Label2, the number of different values.
    const char* Listed;
    // 37.5 goes up to 38 and 12.5 down to 12. Having both cases matters: rounding halves up would
    // give 13 for the second, and rounding them down 37 for the first.
    QStringList Slices;
  } cases[] = {
      {"a single value", {3}, 3, "1", {"Típus=100", "Egyéb=0"}},
      {"3 of 8", {3, 5}, 3, "2", {"Típus=38", "Egyéb=62"}},
      {"1 of 8", {1, 7}, 1, "2", {"Típus=12", "Egyéb=88"}},
  };
  // Part of each value's name, so the second value of the third case is "R2V1" and cannot fall
  // into a group with values of another case.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<Variant> values;
    for (size_t v = 0; v < c.Records.size(); ++v)
      for (int i = 0; i < c.Records[v]; ++i)
        values.push_back(std::string("R") + std::to_string(round) + "V" + std::to_string(v));
    // Each case groups values of its own; those of the earlier cases are blanked.
    TQvlTable& products = *DataModule->tbl_Termek;
    // The records stay in the table, but a blank type is dropped by the filter TIP <> '' of the
    // window. Otherwise the second case would list three values instead of two, and the shares
    // would be taken from 11 records.
    for (products.First(); !products.Eof(); products.Next()) {
      products.Edit();
      products.FieldByName("TIP")->SetAsString("");
      products.Post();
    }
    SettleLocks(products);
    // Runs after the blanking, or the new values would be wiped as well.
    SeedValues("Termek", "MEGNEV", "TIP", values);
    ++round;
    TValueDistributionForm& form = Form("TForm297");
    FormDriver driver(form);
    driver.Show();
    EXPECT_EQ(driver.Label("Label2"), c.Listed);
    GoToCount(form, c.Chosen);
    // Must be set before the double click below, because the pie opens and closes within that
    // call.
    GuiTest::OnModal<TForm298>([&](TForm298& pie) {
      EXPECT_EQ(Title(pie.Chart1()), Q("Típus az egészhez viszonyítva"));
      // The second slice is 100 less the first after rounding: 62 for 38 and 88 for 12. With a
      // single value the rest is 0 but still has its slice.
      EXPECT_EQ(Points(pie.Chart1()), c.Slices);
      pie.Close();
    });
    form.DBGrid1DblClick();
    form.hide();
  }
}

// With nothing listed there is no row to compare and no whole to divide by, so a double click has
// to end in a message instead of a pie.
TEST_F(DistributionTest, AnEmptyListRefusesTheComparison) {
  FakeCharts charts;
  // Receivables without a payment method.
  SeedValues("Vev_sz_k", "SZLASZ", "FIZMOD", {Variant(), Variant(), Variant()});
  // The register does hold three records. The list is empty because none of them has a value in
  // the grouped column.
  TValueDistributionForm& form = Form("TForm221");
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), "0");
  // Announced before the double click, as the message appears during that call and has to be
  // answered with OK for it to return.
  GuiTest::ExpectMessage(Q("Egészhez viszonyítás:"), Q("Az eljárás nem hajtható végre !!!"), mrOk);
  form.DBGrid1DblClick();
  // The refusal must come before the hand-over, so nothing may have been recorded for a pie.
  EXPECT_TRUE(charts.Pies.empty());
}

// Totals beyond 32 bits (a firm's yearly turnover) are compared all the same: counts and
// sums are held in 64 bits, since no table stores them.
TEST_F(DistributionTest, ATotalBeyond32BitsIsComparedAllTheSame) {
  FakeCharts charts;
  // One invoice for Alfa and two for Béta, each 2540000000 gross. That single amount is already
  // beyond the largest signed 32-bit number, 2147483647.
  Seed("In_Szamla", {"SZLASZ", "SZALL", "SUMNETT", "SUMAFA", "SUMBR"},
       {{std::string("A1"), std::string("Alfa"), 2000000000.0, 540000000.0, 2540000000.0},
        {std::string("B1"), std::string("Béta"), 2000000000.0, 540000000.0, 2540000000.0},
        {std::string("C1"), std::string("Béta"), 2000000000.0, 540000000.0, 2540000000.0}});
  TValueDistributionForm& form = Form("TForm265");
  FormDriver(form).Show();
  // Three times 2000000000. The sum is also above 4294967295, so an unsigned 32-bit number could
  // not hold it either.
  EXPECT_EQ(form.Totals()[smNet], 6000000000);
  form.DBGrid1DblClick();
  ASSERT_EQ(charts.Pies.size(), 1u);
  const TSharePie& pie = charts.Pies[0];
  // The places are count, net, VAT and gross: 3 invoices, then three times 2000000000, 540000000
  // and 2540000000.
  EXPECT_EQ(pie.Totals, (std::array<int64_t, 4>{3, 6000000000, 1620000000, 7620000000}));
  // No row was chosen before the double click, so either supplier may be the current one. The
  // expectations below follow the label handed over instead of relying on an order.
  const bool alfa = pie.RowLabel == "Alfa";
  EXPECT_EQ(pie.Row[smGross], alfa ? 2540000000 : 5080000000);
  // The share is that of the count: 1 of 3 is 33.3 and 2 of 3 is 66.7, rounded to 33 and 67.
  EXPECT_EQ(pie.RowShare, alfa ? 33 : 67);
}

TEST_F(DistributionTest, ReopeningShowsTheRegisterAsItIsNow) {
  // Two values in three records and one record without a value, each with an amount of 100. The
  // whole is therefore 3 records and 300, not 4 and 400.
  SeedValues("Egy_Kov_Kot", "BIZONYLAT", "CIMZ_KEDV_NEV",
             {std::string("Kovács"), std::string("Kovács"), std::string("Nagy"), Variant()});
  TValueDistributionForm& form = Form("TForm264");
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), "2");
  EXPECT_EQ(form.Totals()[smCount], 3);
  // The amount of this register is read under gross, the place a single sum takes.
  EXPECT_EQ(form.Totals()[smGross], 300);
  // The window object is kept and shown again below, so the test is about the second Show running
  // the query anew, not about a new window.
  form.Close();
  // Adds to the records already there. The new value raises the list to three values and the whole
  // to four records.
  SeedValues("Egy_Kov_Kot", "BIZONYLAT", "CIMZ_KEDV_NEV", {std::string("Szabó")});
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), "3");
  EXPECT_EQ(form.Totals()[smCount], 4);
  QStringList listed;
  for (form.Query1().First(); !form.Query1().Eof(); form.Query1().Next())
    listed << QString::fromStdString(form.Query1().FieldByName("CIMZ_KEDV_NEV")->AsString()) + "=" +
                  QString::fromStdString(form.Query1().FieldByName("CCKN")->AsString());
  // Sorted before comparing, so that the test does not depend on the order in which the query
  // returns its groups.
  listed.sort();
  EXPECT_EQ(listed, QStringList({"Kovács=2", "Nagy=1", "Szabó=1"}));
}

// Goes the whole way from seeded register to drawn slices, once with a pie that has several
// measures and once with one that compares the count alone.
TEST_F(DistributionTest, TheRealPiesShowWhatTheDoubleClickHandsOver) {
  for (const TStatisticsForm& form : StatisticsChartForms())
    form.Register();
  // Net amounts of 1000 and 3000 make the first supplier 25 percent by net but 50 percent by
  // count, so the two measures cannot be mistaken for each other.
  Seed("In_Szamla", {"SZLASZ", "SZALL", "SUMNETT", "SUMAFA", "SUMBR"},
       {{std::string("A1"), std::string("Kovács Kft"), 1000.0, 270.0, 1270.0},
        {std::string("A2"), std::string("Nagy Bt."), 3000.0, 810.0, 3810.0}});
  Seed("Partner", {"NEV", "ORSZ"},
       {{std::string("P1"), std::string("Magyarország")},
        {std::string("P2"), std::string("Ausztria")}});

  TValueDistributionForm& invoices = Form("TForm265");
  FormDriver(invoices).Show();
  // Both suppliers have one invoice, so this stops at the first row and gives the loop below a
  // start from which every row can still be reached.
  GoToCount(invoices, 1);
  // Goes by the name, since the count does not tell the two apart. The loop has no end check and
  // relies on this supplier being among the seeded ones.
  while (invoices.Query1().FieldByName("SZALL")->AsString() != "Kovács Kft")
    invoices.Query1().Next();
  GuiTest::OnModal<TShareChartForm>([](TShareChartForm& pie) {
    FormDriver driver(pie);
    EXPECT_EQ(driver.Label("Label1"), Q("Szállító:"));
    EXPECT_EQ(driver.Label("Label4"), Q("Kovács Kft"));
    // One invoice of two. The pie opens on the count, whichever amounts were handed over with it.
    EXPECT_EQ(driver.Label("Label6"), "50");
    EXPECT_EQ(pie.v_dcsz, Q("Szállító"));
    // The three titles differ in the part between slashes alone. They are handed over together, so
    // that changing the measure needs no further word from the opener.
    EXPECT_EQ(pie.v_t_elof, Q("Szállító szerinti megoszlás /Előfordulás/"));
    EXPECT_EQ(pie.v_t_bar, Q("Szállító szerinti megoszlás /Nettó összesen/"));
    EXPECT_EQ(pie.v_t_ert, Q("Szállító szerinti megoszlás /Bruttó összesen/"));
    // The whole and the part behind the net measure: 1000 of 4000 gives the 25 expected after
    // Button2.
    EXPECT_EQ(pie.v_all_bar, 4000);
    EXPECT_EQ(pie.v_bar, 1000);
    driver.Press("Button2");
    EXPECT_EQ(Points(pie.Chart1()), QStringList({"Szállító=25", "Egyéb=75"}));
    pie.Close();
  });
  invoices.DBGrid1DblClick();
  invoices.hide();

  TValueDistributionForm& partners = Form("TForm200");
  FormDriver(partners).Show();
  // No row is chosen first: with one partner in each country either row gives 1 of 2, so the
  // slices are 50 and 50 in both cases.
  GuiTest::OnModal<TShareChartForm>([](TShareChartForm& pie) {
    FormDriver driver(pie);
    EXPECT_EQ(pie.objectName(), "Form201");
    // This pie also names its whole in a label, and the number beside it is that of the records,
    // 2.
    EXPECT_EQ(driver.Label("Label14"), Q("Összes ország (egész):"));
    EXPECT_EQ(driver.Label("Label11"), "2");
    EXPECT_EQ(Title(pie.Chart1()), Q("Ország szerinti megoszlás"));
    EXPECT_EQ(Points(pie.Chart1()), QStringList({"Ország=50", "Egyéb=50"}));
    pie.Close();
  });
  partners.DBGrid1DblClick();
}

TEST_F(DistributionTest, ASingleSumPieLocksItsVatMeasureAndIsPutBackAfterwards) {
  for (const TStatisticsForm& form : StatisticsChartForms())
    form.Register();
  // Two types with one asset each, and each asset carries 100. The whole of the one sum is
  // therefore 200.
  SeedValues("TE_Kisert", "SORSZ", "TIP", {std::string("Szék"), std::string("Asztal")});
  TValueDistributionForm& assets = Form("TForm346");
  FormDriver(assets).Show();
  GuiTest::OnModal<TShareChartForm>([](TShareChartForm& pie) {
    FormDriver driver(pie);
    EXPECT_EQ(pie.objectName(), "Form220");
    // Off because the count is the measure on display, unlike Button3 below, which is off because
    // this register has no VAT to show.
    EXPECT_FALSE(driver.Find<QPushButton>("Button1").isEnabled());
    EXPECT_FALSE(driver.Find<QPushButton>("Button3").isEnabled());
    // The button and Label7 use the short form, while the chart title has the words written out as
    // "Beszerzési érték".
    EXPECT_EQ(driver.Find<QPushButton>("Button4").text(), Q("Besz.-i érték"));
    EXPECT_FALSE(pie.v_szamla);
    // Changing the measure enables and disables buttons, so the VAT lock is checked again
    // afterwards and not just at the opening.
    driver.Press("Button4");
    EXPECT_EQ(driver.Label("Label7"), Q("Besz.-i érték"));
    EXPECT_EQ(driver.Label("Label11"), "200");
    EXPECT_EQ(Title(pie.Chart1()), Q("Típus szerinti megoszlás /Beszerzési érték/"));
    EXPECT_FALSE(driver.Find<QPushButton>("Button3").isEnabled());
    pie.Close();
  });
  assets.DBGrid1DblClick();
  // Fetched again by its id, as the reference of the callback is out of reach here. The checks
  // read the closed window that the next opener will find.
  auto& pie = dynamic_cast<TShareChartForm&>(Forms::ById("TForm220"));
  FormDriver driver(pie);
  EXPECT_EQ(driver.Find<QPushButton>("Button3").text(), Q("Ár"));
  EXPECT_EQ(driver.Find<QPushButton>("Button4").text(), Q("Érték"));
  // The lock of the single-sum run is lifted, so a later opener with a VAT sum finds the button
  // usable.
  EXPECT_TRUE(driver.Find<QPushButton>("Button3").isEnabled());
  EXPECT_TRUE(driver.Find<QPushButton>("Button4").isEnabled());
  // The pie was closed while showing the gross sum, when Button4 would be the disabled one.
  // Finding Button4 on and Button1 off shows that the buttons went back to the count state.
  EXPECT_FALSE(driver.Find<QPushButton>("Button1").isEnabled());
}
