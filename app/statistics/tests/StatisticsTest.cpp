/*
 * Checks the range statistics end to end: the input windows where up to five ranges are typed, the
 * runs that count and sum invoices per range into Stat_tmp, and the result windows that show the
 * rows and pass them to the charts. Two tables give the exact texts and SQL expected of each
 * window pair, and one loop over each table compares them with the registered forms. The run tests
 * seed invoices, type ranges through the fixture's Run and compare the rows shown with a
 * brute-force count over the same data. The concurrency tests start this same test program again
 * as other users and read its line protocol (key, row, ran, span, done). Nearly all of them end by
 * counting Stat_tmp without a filter, since a run must take its rows away again whether it
 * succeeds, fails or is refused.
 */
#include "AppFixture.h"
#include "DataSource.h"
#include "DbGrid.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "RangeResultForm.h"
#include "RangeStatisticsForm.h"
#include "Share.h"
#include "StatRun.h"
#include "StatRunner.h"
#include "StatTestKit.h"
#include "StatisticsForms.h"
#include "SysConvert.h"
#include "Unit269.h"
#include "Unit270.h"
#include "Unit276.h"
#include "Unit277.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

// ---- the members ------------------------------------------------------------------------

struct TInputMember {
  // The key for Forms::ById, so the window's type must have been registered before the table is
  // walked.
  const char* FormId;
  // Compared character for character with the window title, so the leading blank that many
  // captions carry is part of the expectation.
  const char* Caption;
  // Decides which empty mask the ten edits must show: the dotted date mask when true, blanks only
  // when false.
  bool Dates;
  // The first of the four SQL lines. It selects the range field itself, then its count, then
  // whatever sums the table has to offer, and must match the form's text exactly, aliases
  // included.
  const char* Select;
  const char* From;
  // Used to build the WHERE and GROUP BY lines in the test, so these two need no text of their own
  // here.
  const char* Field;
  // The message the window must give when "Elkészít" is pressed with nothing typed. It names
  // dates, amounts, stock or stock value, depending on the window.
  const char* NoRange;
  // Names the window that shows the run's rows. The same id appears as FormId in ResultMembers, so
  // a new pair needs an entry in both tables.
  const char* ResultForm;
};

// One entry per input window, in the order of ResultMembers. The texts are written out in full
// instead of being built from parts, so that a slip in the code that composes the SQL cannot
// repeat itself in the expectation. Adjacent literals are joined by the compiler: a blank lost at
// the end of one piece would change the SQL line that is compared.
const TInputMember InputMembers[] = {
    {"TForm269", " Dátumkategóriák megadása:", true,
     "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as "
     "SAFA, SUM(SUMBR) as SBR",
     "FROM In_Szamla", "SZLAKELET", "Nincs megadva dátum kategória !!!", "TForm270"},
    {"TForm272", " Dátumkategóriák megadása:", true,
     "SELECT TKELET, COUNT(TKELET) as CTKELET, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM In_Szamla", "TKELET", "Nincs megadva dátum kategória !!!", "TForm273"},
    {"TForm274", " Dátumkategóriák megadása:", true,
     "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, SUM(SUMBR) "
     "as SBR",
     "FROM In_Szamla", "FIZHI", "Nincs megadva dátum kategória !!!", "TForm275"},
    {"TForm276", " Összegkategóriák megadása:", false,
     "SELECT SUMNETT, COUNT(SUMNETT) as CSNETT, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM In_Szamla", "SUMNETT", "Nincs megadva összeg kategória !!!", "TForm277"},
    {"TForm278", " Összegkategóriák megadása:", false,
     "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM In_Szamla", "SUMAFA", "Nincs megadva összeg kategória !!!", "TForm279"},
    {"TForm280", " Összegkategóriák megadása:", false,
     "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, SUM(SUMBR) "
     "as SBR",
     "FROM In_Szamla", "SUMBR", "Nincs megadva összeg kategória !!!", "TForm281"},
    {"TForm206", " Dátumkategóriák megadása:", true,
     "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as "
     "SAFA, SUM(SUMBR) as SBR",
     "FROM Out_Szamla", "SZLAKELET", "Nincs megadva dátum kategória !!!", "TForm207"},
    {"TForm208", " Dátumkategóriák megadása:", true,
     "SELECT TKELET, COUNT(TKELET) as CTKELET, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM Out_Szamla", "TKELET", "Nincs megadva dátum kategória !!!", "TForm209"},
    {"TForm210", " Dátumkategóriák megadása:", true,
     "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, SUM(SUMBR) "
     "as SBR",
     "FROM Out_Szamla", "FIZHI", "Nincs megadva dátum kategória !!!", "TForm211"},
    {"TForm212", " Összegkategóriák megadása:", false,
     "SELECT SUMNETT, COUNT(SUMNETT) as CSNETT, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM Out_Szamla", "SUMNETT", "Nincs megadva összeg kategória !!!", "TForm213"},
    {"TForm214", " Összegkategóriák megadása:", false,
     "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
     "SUM(SUMBR) as SBR",
     "FROM Out_Szamla", "SUMAFA", "Nincs megadva összeg kategória !!!", "TForm215"},
    {"TForm216", " Összegkategóriák megadása:", false,
     "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, SUM(SUMBR) "
     "as SBR",
     "FROM Out_Szamla", "SUMBR", "Nincs megadva összeg kategória !!!", "TForm217"},
    {"TForm300", "Készlet kategóriák megadása:", false,
     "SELECT AKTK, COUNT(AKTK) as CAKTK, SUM(KERT) as SKERT", "FROM Termek", "AKTK",
     "Nincs megadva készlet kategória !!!", "TForm301"},
    {"TForm304", "Készlet érték kategóriák megadása:", false, "SELECT KERT, COUNT(KERT) as CKERT",
     "FROM Termek", "KERT", "Nincs megadva készlet érték kategória !!!", "TForm305"},
    {"TForm316", " Dátumkategóriák megadása:", true, "SELECT ERKDAT, COUNT(ERKDAT) as CERKDAT",
     "FROM Iktatas", "ERKDAT", "Nincs megadva dátum kategória !!!", "TForm317"},
    {"TForm318", " Dátumkategóriák megadása:", true, "SELECT TOVDAT, COUNT(TOVDAT) as CTOVDAT",
     "FROM Iktatas", "TOVDAT", "Nincs megadva dátum kategória !!!", "TForm319"},
    {"TForm222", " Dátumkategóriák megadása:", true,
     "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Vev_sz_k", "SZLAKELET", "Nincs megadva dátum kategória !!!", "TForm223"},
    {"TForm225", " Dátumkategóriák megadása:", true,
     "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Vev_sz_k", "FIZHI", "Nincs megadva dátum kategória !!!", "TForm226"},
    {"TForm227", " Összegkategóriák megadása:", false,
     "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR", "FROM Vev_sz_k",
     "SUMBR", "Nincs megadva összeg kategória !!!", "TForm228"},
    {"TForm229", " Összegkategóriák megadása:", false,
     "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Vev_sz_k", "SUMAFA", "Nincs megadva összeg kategória !!!", "TForm230"},
    {"TForm231", " Összegkategóriák megadása:", false,
     "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Vev_sz_k", "KIEGY", "Nincs megadva összeg kategória !!!", "TForm232"},
    {"TForm233", " Összegkategóriák megadása:", false,
     "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Vev_sz_k", "MEGFIZ", "Nincs megadva összeg kategória !!!", "TForm234"},
    {"TForm238", " Dátumkategóriák megadása:", true,
     "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Szall_sz_t", "SZLAKELET", "Nincs megadva dátum kategória !!!", "TForm239"},
    {"TForm240", " Dátumkategóriák megadása:", true,
     "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Szall_sz_t", "FIZHI", "Nincs megadva dátum kategória !!!", "TForm241"},
    {"TForm242", " Összegkategóriák megadása:", false,
     "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Szall_sz_t", "SUMBR", "Nincs megadva összeg kategória !!!", "TForm243"},
    {"TForm244", " Összegkategóriák megadása:", false,
     "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Szall_sz_t", "SUMAFA", "Nincs megadva összeg kategória !!!", "TForm245"},
    {"TForm246", " Összegkategóriák megadása:", false,
     "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Szall_sz_t", "KIEGY", "Nincs megadva összeg kategória !!!", "TForm247"},
    {"TForm248", " Összegkategóriák megadása:", false,
     "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Szall_sz_t", "MEGFIZ", "Nincs megadva összeg kategória !!!", "TForm249"},
    {"TForm252", " Dátumkategóriák megadása:", true,
     "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Alv_telj", "SZLAKELET", "Nincs megadva dátum kategória !!!", "TForm253"},
    {"TForm254", " Összegkategóriák megadása:", false,
     "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR", "FROM Alv_telj",
     "SUMBR", "Nincs megadva összeg kategória !!!", "TForm255"},
    {"TForm256", " Összegkategóriák megadása:", false,
     "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Alv_telj", "SUMAFA", "Nincs megadva összeg kategória !!!", "TForm257"},
    {"TForm258", " Összegkategóriák megadása:", false,
     "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Alv_telj", "KIEGY", "Nincs megadva összeg kategória !!!", "TForm259"},
    {"TForm260", " Összegkategóriák megadása:", false,
     "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
     "FROM Alv_telj", "MEGFIZ", "Nincs megadva összeg kategória !!!", "TForm261"},
    {"TForm283", " Dátumkategóriák megadása:", true,
     "SELECT KELT, COUNT(KELT) as CKELT, SUM(ERTEK) as SERTEK", "FROM Egy_kov_kot", "KELT",
     "Nincs megadva dátum kategória !!!", "TForm284"},
    {"TForm285", " Összegkategóriák megadása:", false,
     "SELECT ERTEK, COUNT(ERTEK) as CERTEK, SUM(ERTEK) as SERTEK", "FROM Egy_kov_kot", "ERTEK",
     "Nincs megadva összeg kategória !!!", "TForm286"},
    {"TForm287", " Összegkategóriák megadása:", false,
     "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(KIEGY) as SKIEGY", "FROM Egy_kov_kot", "KIEGY",
     "Nincs megadva összeg kategória !!!", "TForm288"},
    {"TForm289", " Összegkategóriák megadása:", false,
     "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(MEGFIZ) as SMEGFIZ", "FROM Egy_kov_kot",
     "MEGFIZ", "Nincs megadva összeg kategória !!!", "TForm290"},
    {"TForm348", " Dátumkategóriák megadása:", true,
     "SELECT BESZKELT, COUNT(BESZKELT) as CBESZKELT, SUM(BESZERT) as SBESZERT", "FROM TE_kisert",
     "BESZKELT", "Nincs megadva dátum kategória !!!", "TForm349"},
    {"TForm350", " Dátumkategóriák megadása:", true,
     "SELECT HVETKELT, COUNT(HVETKELT) as CHVETKELT, SUM(BESZERT) as SBESZERT", "FROM TE_kisert",
     "HVETKELT", "Nincs megadva dátum kategória !!!", "TForm351"},
    {"TForm352", " Dátumkategóriák megadása:", true,
     "SELECT KIVEZDAT, COUNT(KIVEZDAT) as CKIVEZDAT, SUM(BESZERT) as SBESZERT", "FROM TE_kisert",
     "KIVEZDAT", "Nincs megadva dátum kategória !!!", "TForm353"},
    {"TForm354", " Összegkategóriák megadása:", false,
     "SELECT BESZERT, COUNT(BESZERT) as CBESZERT, SUM(BESZERT) as SBESZERT", "FROM TE_kisert",
     "BESZERT", "Nincs megadva összeg kategória !!!", "TForm355"},
};

// What one result window must show and what it must hand to the charts. An empty string in PieForm
// or ChartForm marks a window without that chart, and the test then expects that nothing is handed
// over or that the button is hidden.
struct TResultMember {
  // Serves twice: it finds the window, and it is the Opener that the window must name in both the
  // pie and the bar data.
  const char* FormId;
  const char* Caption;
  // The text of Label1, above the rows. Label2 beside it holds the count total, which depends on
  // the data and so is not part of the table.
  const char* Heading;
  const char* Columns; // field:title:width|...
  // The full hint in two parts divided by a bar. The grid's tooltip is compared with what
  // ShortHint makes of it, not with this raw text.
  const char* GridHint;
  const char* PieForm; // empty: no pie
  const char* PieTitle;
  const char* ChartForm; // empty: no "Diagram"
  // Compared exactly, so the blank some of these captions have after "Diagram:" counts. Removing
  // it here as a tidy-up would make the test fail for those windows.
  const char* ModeCaption;
  const char* BarTitle;
};

// One entry per result window. Three shapes occur: most windows have both a pie and a bar chart,
// TForm317 and TForm319 have only a pie, and TForm301 and TForm305 have neither. The column texts
// differ in order as well as in width: some windows put ERT before AR, and the comparison keeps
// that order.
const TResultMember ResultMembers[] = {
    {"TForm270", "Bejövő számla adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt számlák száma",
     "SZOV:Dátumkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm266", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
     "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm273", "Bejövő számla adatok megoszlása /Teljesítés kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt számlák száma",
     "SZOV:Dátumkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm266", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /dátum kategóriák szerint-TK/ - Diagram:",
     "Teljesítés kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm275", "Bejövő számla adatok megoszlása /Fizetési határidő dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt számlák száma",
     "SZOV:Dátumkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm266", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:",
     "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm277", "Bejövő számla adatok megoszlása /Nettó végösszegkategóriák szerint/:",
     "Összegkategóriák szerint tárolt számlák száma",
     "SZOV:Összegkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm266", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:",
     "Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/"},
    {"TForm279", "Bejövő számla adatok megoszlása /Áfa végösszegkategóriák szerint/:",
     "Összegkategóriák szerint tárolt számlák száma",
     "SZOV:Összegkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm266", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /összeg kategóriák szerint-ÁVÖ/ - Diagram:",
     "Áfa végösszeg összegkategória szerinti megoszlás /Előfordulás/"},
    {"TForm281", "Bejövő számla adatok megoszlása /Bruttó végösszegkategóriák szerint/:",
     "Összegkategóriák szerint tárolt számlák száma",
     "SZOV:Összegkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm266", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /összeg kategóriák szerint-BVÖ/ - Diagram:",
     "Bruttó végösszeg összegkategória szerinti megoszlás /Előfordulás/"},
    {"TForm207", "Kimenő számla adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt számlák száma",
     "SZOV:Dátumkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm266", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
     "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm209", "Kimenő számla adatok megoszlása /Teljesítés kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt számlák száma",
     "SZOV:Dátumkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm266", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /dátum kategóriák szerint-TK/ - Diagram:",
     "Teljesítés kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm211", "Kimenő számla adatok megoszlása /Fizetési határidő dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt számlák száma",
     "SZOV:Dátumkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm266", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:",
     "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm213", "Kimenő számla adatok megoszlása /Nettó végösszegkategóriák szerint/:",
     "Összegkategóriák szerint tárolt számlák száma",
     "SZOV:Összegkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm266", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:",
     "Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/"},
    {"TForm215", "Kimenő számla adatok megoszlása /Áfa végösszegkategóriák szerint/:",
     "Összegkategóriák szerint tárolt számlák száma",
     "SZOV:Összegkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm266", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /összeg kategóriák szerint-ÁVÖ/ - Diagram:",
     "Áfa végösszeg összegkategória szerinti megoszlás /Előfordulás/"},
    {"TForm217", "Kimenő számla adatok megoszlása /Bruttó végösszegkategóriák szerint/:",
     "Összegkategóriák szerint tárolt számlák száma",
     "SZOV:Összegkategória:160|TAR:Tárolva:65|BAR:Nettó összesen:95|AR:ÁFA összesen:95|ERT:Bruttó "
     "összesen:95",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm266", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm271",
     "Számla adatok megoszlása /összeg kategóriák szerint-BVÖ/ - Diagram:",
     "Bruttó végösszeg összegkategória szerinti megoszlás /Előfordulás/"},
    {"TForm301", "Termék adatok megoszlása /Készlet kategóriák szerint/:",
     "Készlet kategóriák szerint tárolt termékek száma",
     "SZOV:Készlet kategória:250|TAR:Tárolva:105|ERT:Készlet érték:124", "", "", "", "", "", ""},
    {"TForm305", "Termék adatok megoszlása /Készlet ért. kategóriák szerint/:",
     "Készlet érték kategóriák szerint tárolt termékek száma",
     "SZOV:Készlet érték kategória:250|TAR:Tárolva:108", "", "", "", "", "", ""},
    {"TForm317", "Iktatás adatok megoszlása /Érkezés dátuma kategóriák szerint/:",
     "Dátumkategóriák szerint tárolt iktatások száma", "SZOV:Dátumkategória:250|TAR:Tárolva:100",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm298", "Dátumkategória az egészhez viszonyítva", "", "", ""},
    {"TForm319", "Iktatás adatok megoszlása /Továbbítás dátuma kategóriák szerint/:",
     "Dátumkategóriák szerint tárolt iktatások száma", "SZOV:Dátumkategória:250|TAR:Tárolva:100",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm298", "Dátumkategória az egészhez viszonyítva", "", "", ""},
    {"TForm223", "Követelés adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt követelések száma",
     "SZOV:Dátumkategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Követelés adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
     "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm226", "Követelés adatok megoszlása /Fiz.-i határidő dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt követelések száma",
     "SZOV:Dátumkategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Követelés adatok megoszlása /dátum kategóriák szerint - FHI/ - Diagram:",
     "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm228", "Követelés adatok megoszlása /Bruttó végösszeg kategóriák szerint/:",
     "Összeg kategóriák szerint tárolt követelések száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Követelés adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
     "Bruttó végösszeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm230", "Követelés adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
     "Összeg kategóriák szerint tárolt követelések száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Követelés adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
     "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm232", "Követelés adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
     "Összeg kategóriák szerint tárolt követelések száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Követelés adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
     "Kiegyenlítve összeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm234", "Követelés adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
     "Összeg kategóriák szerint tárolt követelések száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Követelés adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
     "Még fizetendő összeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm239", "Tartozás adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt tartozások száma",
     "SZOV:Dátumkategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Tartozás adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
     "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm241", "Tartozás adatok megoszlása /Fiz.-i határidő dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt tartozások száma",
     "SZOV:Dátumkategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Tartozás adatok megoszlása /dátum kategóriák szerint - FHI/ - Diagram:",
     "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm243", "Tartozás adatok megoszlása /Bruttó végösszeg kategóriák szerint/:",
     "Összeg kategóriák szerint tárolt tartozások száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Tartozás adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
     "Bruttó végösszeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm245", "Tartozás adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
     "Összeg kategóriák szerint tárolt tartozások száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Tartozás adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
     "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm247", "Tartozás adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
     "Összeg kategóriák szerint tárolt tartozások száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Tartozás adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
     "Kiegyenlítve összeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm249", "Tartozás adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
     "Összeg kategóriák szerint tárolt tartozások száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Tartozás adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
     "Még fizetendő összeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm253", "Teljesítmény adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt teljesítmények száma",
     "SZOV:Dátumkategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Teljesítmény adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
     "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm255", "Teljesítmény adatok megoszlása /Bruttó végösszeg kategóriák szerint/:",
     "Összeg kategóriák szerint tárolt teljesítmények száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Teljesítmény adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
     "Bruttó végösszeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm257", "Teljesítmény adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
     "Összeg kategóriák szerint tárolt teljesítmények száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Teljesítmény adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
     "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm259", "Teljesítmény adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
     "Összeg kategóriák szerint tárolt teljesítmények száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Teljesítmény adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
     "Kiegyenlítve összeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm261", "Teljesítmény adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
     "Összeg kategóriák szerint tárolt teljesítmények száma",
     "SZOV:Összeg kategória:180|TAR:Tárolva:75|ERT:Bruttó végösszeg:110|AR:ÁFA végösszeg:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Teljesítmény adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
     "Még fizetendő összeg kategória szerinti megoszlás /Előfordulás/"},
    {"TForm284",
     "Követelés - kötelezettség adatok megoszlása /Keletk. kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt köv. - köt. száma",
     "SZOV:Dátumkategória:247|TAR:Tárolva:100|ERT:Érték:130",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Köv. - Köt. adatok megoszlása /dátum kategóriák szerint/ - Diagram:",
     "Keletkezés kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm286", "Követelés - kötelezettség adatok megoszlása /Értékkategóriák szerint/:",
     "Értékkategóriák szerint tárolt köv. - köt. száma",
     "SZOV:Összeg kategória:250|TAR:Tárolva:105|ERT:Érték:124",
     "Dupla click: Értékkategória az egészhez viszonyítva|Dupla click: Értékkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Értékkategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Köv. - Köt. adatok megoszlása /értékkategóriák szerint/ - Diagram:",
     "Értékkategória szerinti megoszlás /Előfordulás/"},
    {"TForm288",
     "Követelés - kötelezettség adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
     "Kiegyenlítve kategóriák szerint tárolt köv. - köt. száma",
     "SZOV:Összeg kategória:240|TAR:Tárolva:105|ERT:Kiegyenlítve összesen:130",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Köv. - Köt. adatok megoszlása /kiegyenlítve kategóriák szerint/ - Diagram:",
     "Kiegyenlítve kategória szerinti megoszlás /Előfordulás/"},
    {"TForm290",
     "Követelés - kötelezettség adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
     "Még fizetendő kategóriák szerint tárolt köv. - köt. száma",
     "SZOV:Összeg kategória:264|TAR:Tárolva:105|ERT:Még fizetendő:110",
     "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória az "
     "egészhez viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Köv. - Köt. adatok megoszlása /még fizetendő kategóriák szerint/ - Diagram:",
     "Még fizetendő kategória szerinti megoszlás /Előfordulás/"},
    {"TForm349",
     "Kisértékű tárgyi eszköz adatok megoszlása /Beszerzés kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt eszközök száma",
     "SZOV:Dátumkategória:247|TAR:Tárolva:100|ERT:Beszerzési érték:130",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Kisértékű tárgyi eszköz adatok megoszlása /dátum kategóriák szerint/ - Diagram:",
     "Beszerzés kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm351",
     "Kisértékű tárgyi eszköz adatok megoszlása /Használatba vétel kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt eszközök száma",
     "SZOV:Dátumkategória:247|TAR:Tárolva:100|ERT:Beszerzési érték:130",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Kisértékű tárgyi eszköz adatok megoszlása /haszn. vétel dátum kategóriák szerint/ - Diagram:",
     "Használatba vétel kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm353",
     "Kisértékű tárgyi eszköz adatok megoszlása /Kivezetés kelte dátumkategóriák szerint/:",
     "Dátumkategóriák szerint tárolt eszközök száma",
     "SZOV:Dátumkategória:247|TAR:Tárolva:100|ERT:Beszerzési érték:130",
     "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Dátum kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Kisértékű tárgyi eszköz adatok megoszlása /kivezetés kelte kategóriák szerint/ - Diagram:",
     "Kivezetés kelte dátum kategória szerinti megoszlás /Előfordulás/"},
    {"TForm355", "Kisértékű tárgyi eszköz adatok megoszlása /Beszerzési érték kategóriák szerint/:",
     "Értékkategóriák szerint tárolt eszközök száma",
     "SZOV:Összeg kategória:250|TAR:Tárolva:105|ERT:Beszerzési érték:124",
     "Dupla click: Értékkategória az egészhez viszonyítva|Dupla click: Értékkategória az egészhez "
     "viszonyítva !",
     "TForm220", "Összeg kategória szerinti megoszlás /Előfordulás/", "TForm224",
     "Kisértékű tárgyi eszköz adatok megoszlása /beszerzési érték kategóriák szerint/ - Diagram:",
     "Beszerzési érték kategória szerinti megoszlás /Előfordulás/"},
};

} // namespace

// Keeps the hand-over and counts its rows at once. The count cannot wait until the test looks at
// Bars, because by then the run may have ended and removed its rows from Stat_tmp.
void FakeCharts::ShowBars(const TRangeBars& bars) {
  Bars.push_back(bars);
  // Starts again at zero for each call, so BarRows tells the rows of the latest chart only, while
  // Bars keeps one entry per call.
  BarRows = 0;
  // Walks the window's own row set with its cursor and leaves it behind the last row. Code that
  // reads the current row afterwards has to call First again.
  for (bars.Rows->First(); !bars.Rows->Eof(); bars.Rows->Next())
    ++BarRows;
}

namespace {

// Another user's program: this test program run again (StatRunner.h), read line by line.
class TUserProcess {
public:
  // Starts the child and waits until it runs or fails to start. A constructor cannot use ASSERT to
  // stop the test, so the outcome is kept and the tests assert on Started().
  explicit TUserProcess(const QStringList& arguments) {
    // The path of the running executable, so the child is the same build as the test and takes its
    // role from the arguments, "--runs" or "--stall".
    FProcess.start(QCoreApplication::applicationFilePath(), arguments);
    FStarted = FProcess.waitForStarted();
  }
  // Takes care of children that a failed ASSERT leaves behind, for instance one that is still
  // stopped and holds Stat_tmp. Such a child would otherwise outlive the test and keep the table
  // from the next one.
  ~TUserProcess() {
    // A child that has ended has no process id of its own any more, so no signal may be sent then.
    if (FProcess.state() == QProcess::NotRunning) return;
    ::kill(pid_t(FProcess.processId()), SIGKILL);
    // Collects the ended child, so that the QProcess member is not destroyed while its process is
    // still running. SIGKILL also ends a stopped process, which would leave a SIGTERM pending
    // until it is continued.
    FProcess.waitForFinished(30000);
  }
  // False when the program could not be started; the other methods then have no process to read
  // from.
  bool Started() const { return FStarted; }
  // The next line it writes; empty when it ended without one or wrote none for a minute.
  QString NextLine() {
    // Blocks until a complete line is there. An empty answer stands for "no more", so a blank line
    // from the child would be taken for its end too. Lines that were read are also kept in FLines;
    // an empty answer caused by the end or the time limit is not.
    QElapsedTimer waited;
    waited.start();
    // A line counts only once its newline has arrived; text without one stays in the buffer and
    // does not end the loop.
    while (!FProcess.canReadLine()) {
      // The limit is per line and not for the child's whole life: a child that keeps writing may
      // take as long as it needs.
      if (waited.elapsed() > 60000) return {};
      // waitForReadyRead answers false both when a second passes in silence and when the child has
      // ended, so the state tells the two apart. The second canReadLine is needed because the last
      // lines can arrive together with the end: without it they would be dropped.
      if (!FProcess.waitForReadyRead(1000) && FProcess.state() == QProcess::NotRunning &&
          !FProcess.canReadLine())
        return {};
    }
    // The newline is trimmed away, so callers compare with plain words such as "stopping" or
    // "ran". The line is stored so that a failure message can print everything the child said.
    FLines.push_back(QString::fromUtf8(FProcess.readLine()).trimmed());
    return FLines.back();
  }
  // Every line up to its end, with those read before; its exit code (-1 when it did not
  // end within two minutes).
  const QStringList& Lines() const { return FLines; }
  // Reads the rest of the output first and only then waits for the end, so Lines() is complete
  // when this returns. The answer 0 therefore means that the child ended by itself and reported
  // success.
  int Finish() {
    // The loop body is empty on purpose: NextLine stores each line itself. It stops at the child's
    // end, or after a minute in which no line came.
    while (!NextLine().isEmpty()) {
    }
    // The state is asked first because waitForFinished also answers false for a process that has
    // already ended, which would turn a normal end into -1.
    if (FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(120000)) return -1;
    // An exit code means something only after a normal exit. A child ended by a signal is reported
    // as -1 and so cannot pass for 0.
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }
  // Once it has stopped itself (the state in /proc), within ten seconds.
  bool WaitStopped() const {
    // The child announces its stop with a line before it stops, so having read that line does not
    // prove that it stands still. Only the kernel's state does, and it is polled here.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
      // Opened anew in each turn, since one opening would keep giving the state it had read
      // before.
      std::ifstream stat("/proc/" + std::to_string(FProcess.processId()) + "/stat");
      // The stat line begins with the process id, the program name in brackets and the state
      // letter, so the third word is the state as long as the program's name has no blank in it.
      std::string pid, name, state;
      stat >> pid >> name >> state;
      // "T" is a process stopped by a signal and "t" one stopped by a tracer, as happens under a
      // debugger.
      if (state == "T" || state == "t") return true;
      // Gives the processor away between two looks, so that the child gets its chance to reach the
      // stop even on a busy machine.
      QThread::yieldCurrentThread();
    }
    // Also reached when the child has ended instead of stopping: its stat file then cannot be read
    // or shows another state, and the ten seconds run out.
    return false;
  }
  // Lets a child that stopped itself go on from the point where it stopped. Its remaining work and
  // its exit code are then checked through Finish.
  void Continue() { ::kill(pid_t(FProcess.processId()), SIGCONT); }

private:
  // Makes the class impossible to copy or move, which is why a list of users holds them through
  // unique_ptr.
  QProcess FProcess;
  // Grows with each line NextLine reads, whoever called it. The lines a test reads while it waits
  // for a certain moment are still there when it checks the whole output.
  QStringList FLines;
  bool FStarted = false;
};

// The fixture of the tests that need a database. It puts the data module in place, seeds the
// invoices and holds the brute-force count that the results are compared with, and its Run drives
// an input window together with its result window.
class StatisticsTest : public AppFixture {
protected:
  // The order matters: the base fixture provides DataModule, so the global that the windows use
  // can only be set after it.
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
  }
  // The reverse order of SetUp: the global is cleared while the module still exists, so that it
  // cannot point at a module which the base teardown has let go.
  void TearDown() override {
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // Has to come before the first Forms::Get or Forms::ById of a test. The tests that work only
  // through child processes or through TStatRun directly open no window here and do without it.
  static void RegisterAll() {
    for (const TStatisticsForm& form : RangeStatisticsForms())
      form.Register();
  }

  // Three suppliers, nine invoices over 2015 and 2016.
  struct TInvoice {
    // The invoice number. Neither it nor the supplier takes part in the expected figures; they
    // only fill their columns.
    const char* Number;
    const char* Supplier;
    // Year, month and day with leading zeros, so that comparing the texts gives the same order as
    // comparing the dates. It is stored both as SZLAKELET and as FIZHI.
    const char* Date;
    // Whole amounts in each seeded invoice. The VAT and the gross total are derived from it, so
    // these three cannot disagree.
    double Net;
  };
  // Chosen so that range ends fall on stored values: A3 and B1 share 2015.06.30, C2 and C3 share
  // 2016.12.31, and nets such as 200, 500, 1000 and 2000 serve as bounds. Changing an entry shifts
  // the totals the tests spell out, for example "9" for the five ranges that cover each invoice
  // once.
  static constexpr TInvoice Invoices[] = {
      {"A1", "Alfa Kft.", "2015.01.15", 900},   {"A2", "Alfa Kft.", "2015.03.01", 1000},
      {"A3", "Alfa Kft.", "2015.06.30", 1500},  {"B1", "Béta Bt.", "2015.06.30", 200},
      {"B2", "Béta Bt.", "2015.09.10", 450},    {"B3", "Béta Bt.", "2016.02.02", 2000},
      {"C1", "Gamma Zrt.", "2016.05.05", 3000}, {"C2", "Gamma Zrt.", "2016.12.31", 500},
      {"C3", "Gamma Zrt.", "2016.12.31", 120},
  };
  // Whole forints, as the invoices store them.
  static int64_t Vat(const TInvoice& invoice) { return std::llround(invoice.Net * 0.27); }
  // Writes the invoices with VAT and gross already worked out: B2 with a net of 450 has 121.5 of
  // VAT, rounded to 122, and a gross of 572. Seeding the rounded values keeps each sum a whole
  // number, which a run needs.
  void SeedInvoices() {
    std::vector<std::vector<Variant>> rows;
    for (const TInvoice& invoice : Invoices)
      rows.push_back({std::string(invoice.Number), std::string(invoice.Supplier),
                      std::string(invoice.Date), std::string(invoice.Date), invoice.Net,
                      double(Vat(invoice)), invoice.Net + double(Vat(invoice))});
    // The column names stand in the order in which the values were pushed above; a change in one
    // list needs the same change in the other.
    Seed("In_Szamla", {"SZLASZ", "SZALL", "SZLAKELET", "FIZHI", "SUMNETT", "SUMAFA", "SUMBR"},
         rows);
  }

  // One line of a result, either read from the grid or worked out by Expected, so both sides can
  // be compared as whole vectors.
  struct TRow {
    std::string Label;
    // 64 bits wide because some tests expect sums above 2147483647, such as a gross of 3809999997.
    // The zeros make a row built from its label alone a range without records.
    int64_t Count = 0, Net = 0, Vat = 0, Gross = 0;
    // Lets EXPECT_EQ compare rows and vectors of rows by the label and all four figures.
    bool operator==(const TRow&) const = default;
  };
  // The rows a brute-force count of the seeded invoices gives for the ranges, in label
  // order; dates compare as text, amounts as numbers on the net total.
  static std::vector<TRow> Expected(const std::vector<std::pair<std::string, std::string>>& ranges,
                                    bool dates) {
    // Goes over the seeded array and not over the database, so it shares no SQL and no summing
    // code with the run it checks. It knows only Invoices: tests that seed other rows spell out
    // their figures.
    std::vector<TRow> rows;
    for (const auto& [low, high] : ranges) {
      // The label is made of the bounds exactly as given, so the leading zeros of "000120" stay in
      // it although the comparison below takes it as 120.
      TRow row{low + " - " + high};
      for (const TInvoice& invoice : Invoices) {
        // Both ends belong to the range, as in the >= and <= of the SQL. Invoices are tested
        // against each range separately, so one that lies in two overlapping ranges is counted in
        // both.
        const bool in = dates ? (invoice.Date >= low && invoice.Date <= high)
                              : (invoice.Net >= std::stod(low) && invoice.Net <= std::stod(high));
        if (!in) continue;
        ++row.Count;
        // The figures are added invoice by invoice with the VAT already rounded. For 2015.01.01 to
        // 2015.06.30 this takes A1, A2, A3 and B1: count 4, net 3600, VAT 243 + 270 + 405 + 54 =
        // 972, gross 4572.
        row.Net += std::llround(invoice.Net);
        row.Vat += Vat(invoice);
        row.Gross += std::llround(invoice.Net) + Vat(invoice);
      }
      // Added even when no invoice matched: a range without records gives a row of zeros and is
      // not left out.
      rows.push_back(row);
    }
    // Sorted as text, not by value: "1000 - 2000" comes before "200 - 500", and "000120 - 000450"
    // before "0900 - 1000". The order in which the ranges were typed is lost on purpose.
    std::sort(rows.begin(), rows.end(),
              [](const TRow& a, const TRow& b) { return a.Label < b.Label; });
    return rows;
  }

  // Reads a figure through its text, so it does not matter how wide the column is. An empty field
  // gives 0, which means that a sum of nothing and a sum of zero look the same to the tests.
  static int64_t Number(TDataSet& rows, const char* field) {
    const std::string text = Trim(rows.FieldByName(field)->AsString());
    return text.empty() ? 0 : StrToInt64(text);
  }

  // Types the ranges into the input window, presses "Elkészít" and answers the rows its
  // result window showed (none when it did not show) and its count total.
  template <typename TInput, typename TResult>
  std::vector<TRow> Run(const std::vector<std::pair<QString, QString>>& ranges,
                        QString* total = nullptr, bool expectResult = true) {
    // The input window is shared through Forms and used again by later calls, so it must start
    // empty and be hidden at the end. Each range takes two edits, and with ten edits there is room
    // for five ranges.
    TInput& input = Forms::Get<TInput>();
    FormDriver driver(input);
    driver.Show();
    for (size_t line = 0; line < ranges.size(); ++line) {
      if (!ranges[line].first.isEmpty())
        driver.Type(QString("MaskEdit%1").arg(2 * line + 1), ranges[line].first);
      if (!ranges[line].second.isEmpty())
        driver.Type(QString("MaskEdit%1").arg(2 * line + 2), ranges[line].second);
    }
    std::vector<TRow> rows;
    // Has to be set up before the button is pressed, because the press does not return until the
    // modal result window has closed. Without an expected result nothing is set up, and the answer
    // stays empty.
    if (expectResult)
      GuiTest::OnModal<TResult>([&](TResult& result) {
        // The rows are read while the window is open. After it closes the run removes them from
        // Stat_tmp, and nothing would be left to compare.
        TDataSet& data = *result.DBGrid1().DataSource()->DataSet();
        for (data.First(); !data.Eof(); data.Next())
          rows.push_back({data.FieldByName("SZOV")->AsString(), Number(data, "TAR"),
                          Number(data, "BAR"), Number(data, "AR"), Number(data, "ERT")});
        // The walk has left the cursor at the end; this puts the window back on its first row
        // before it is used further.
        data.First();
        if (total) *total = FormDriver(result).Label("Label2");
        // Closes the result window. Without it the press of "Elkészít" below would not come back.
        FormDriver(result).Press("BitBtn1");
      });
    driver.Press("BitBtn2");
    // Hiding makes the next Show a new opening, which empties the masks. The test of the Enter key
    // checks this behaviour, and calls of Run in a loop depend on it.
    input.hide();
    return rows;
  }

  // Rows of the run key, as a run writes them: with count n, BAR n × 1000, AR n × 270 and
  // ERT n × 1270; Stat_tmp is left filtered to the run.
  void AddRunRows(int32_t key, const std::vector<std::pair<std::string, int>>& rows) {
    // Puts rows into the table without a run, so that result windows can be opened on figures
    // known beforehand.
    TQvlTable& statTmp = *DataModule->tbl_Stat_tmp;
    // The filter is what makes the windows see only this run's rows, since they read Stat_tmp
    // itself. It has to belong to the same key that is written to SZUR below.
    statTmp.SetFilter(RunFilter(key));
    statTmp.SetFiltered(true);
    // For {"b", 7} the row has TAR 7, BAR 7000, AR 1890 and ERT 8890, so each measure has its own
    // value and a mix-up of two columns shows in the totals.
    for (const auto& [label, count] : rows) {
      statTmp.Insert();
      statTmp.FieldByName("SZOV")->SetAsString(label);
      statTmp.FieldByName("TAR")->SetAsInteger(count);
      statTmp.FieldByName("BAR")->SetAsInteger(count * 1000);
      statTmp.FieldByName("AR")->SetAsInteger(count * 270);
      statTmp.FieldByName("ERT")->SetAsInteger(count * 1270);
      // The key of the run is stored in the row itself; without it the row would not pass the
      // filter set above.
      statTmp.FieldByName("SZUR")->SetAsInteger(key);
      statTmp.Post();
    }
  }

  // The rows of a runner's first run, as it writes them.
  static std::vector<std::string> ExpectedRunnerRows() {
    // Three rows, the first being "2015.01.01 - 2015.06.30|4|3600|972|4572", then the whole of
    // 2015 with 5|4050|1094|5144 and 2016 with 4|5620|1517|7137. The first two overlap, so four
    // invoices count in both. The ranges must be those the child program runs with "--runs".
    std::vector<std::string> rows;
    for (const TRow& row : Expected({{"2015.01.01", "2015.06.30"},
                                     {"2015.01.01", "2015.12.31"},
                                     {"2016.01.01", "2016.12.31"}},
                                    true))
      rows.push_back(row.Label + "|" + std::to_string(row.Count) + "|" + std::to_string(row.Net) +
                     "|" + std::to_string(row.Vat) + "|" + std::to_string(row.Gross));
    // Already in label order through Expected, which is also the order in which the child's lines
    // are compared.
    return rows;
  }

  // Rows of Stat_tmp of any run.
  int StatTmpRows() {
    // Counts what any process left behind. It switches the filter off and leaves it off, with the
    // cursor at the end, so a test that needs a run's view of the table must set its filter again.
    TQvlTable& table = *DataModule->tbl_Stat_tmp;
    // A filter left from the last run would hide the leftovers of other keys and make the count 0
    // for the wrong reason.
    table.SetFiltered(false);
    // Other processes write to the table too, so the rows are fetched again before they are
    // counted.
    table.Refresh();
    int rows = 0;
    for (table.First(); !table.Eof(); table.Next())
      ++rows;
    // 0 is the expected answer after a run, whatever its outcome.
    return rows;
  }
};

} // namespace

// ---- shares -----------------------------------------------------------------------------

TEST(ShareTest, RoundsHalvesToTheEvenNeighbour) {
  // The halves go both ways: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, 27 of 200
  // is 13.5 and gives 14, 1 of 40 is 2.5 and gives 2. Rounding halves up would fail on the first
  // and the fourth of these, cutting off on the second and the third. The thirds show plain
  // rounding in both directions.
  struct {
    int64_t Part, Whole;
    int Expected;
  } cases[] = {{1, 8, 12},  {3, 8, 38},    {1, 3, 33}, {2, 3, 67}, {0, 5, 0},
               {5, 5, 100}, {27, 200, 14}, {1, 40, 2}, {3, 40, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(Share(c.Part, c.Whole), c.Expected) << c.Part << "/" << c.Whole;
}

// ---- the members ------------------------------------------------------------------------

TEST_F(StatisticsTest, EveryInputWindowIsItsMemberAndRefusesAnEmptyEntry) {
  // Checks the window's texts, its SQL and its refusal in one pass per member. The SQL is compared
  // as text, so nothing is queried here.
  RegisterAll();
  for (const TInputMember& member : InputMembers) {
    // Names the window in each failure below; without it a failure in the loop would not tell
    // which member it belongs to.
    SCOPED_TRACE(member.FormId);
    // A cast to a reference throws when the id belongs to a form of another kind, so a wrong
    // registration fails at once and is not carried on as a null pointer.
    auto& form = dynamic_cast<TRangeStatisticsForm&>(Forms::ById(member.FormId));
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    // The statement in four parts: SELECT, FROM, WHERE and GROUP BY. The bounds appear as the
    // parameters :Kezd and :Zar and not as typed text, and both comparisons include the bound.
    const std::array<std::string, 4> lines = RangeSqlLines(form.Spec());
    const std::string field = member.Field;
    EXPECT_EQ(lines[0], member.Select);
    EXPECT_EQ(lines[1], member.From);
    EXPECT_EQ(lines[2], "WHERE (" + field + " >= :Kezd) AND (" + field + " <= :Zar)");
    EXPECT_EQ(lines[3], "GROUP BY " + field);
    EXPECT_EQ(form.Spec().ResultForm, member.ResultForm);
    FormDriver driver(form);
    driver.Show();
    // Ten edits, two for each of the five lines. A date edit shows its dots even when empty, so
    // the expected text is the bare mask and not an empty string.
    for (int number = 1; number <= 10; ++number)
      EXPECT_EQ(form.MaskEdit(number).Text(), member.Dates ? "    .  .  " : "         ");
    EXPECT_EQ(driver.Find<QPushButton>("BitBtn2").text(), Q("Elkészít"));
    // Announced before the press, because the message is modal and has to be answered while the
    // press is still under way.
    GuiTest::ExpectMessage(Q("Hiba:"), Q(member.NoRange), mrOk);
    driver.Press("BitBtn2");
    form.hide();
  }
  // Checked once at the end for all the windows together: a refused entry must not have started a
  // run that writes rows.
  EXPECT_EQ(StatTmpRows(), 0);
}

// Opens each result window on the same two rows and lets it hand its data to FakeCharts, so
// titles, columns and chart texts are checked without a chart window being opened.
TEST_F(StatisticsTest, EveryResultWindowShowsItsColumnsAndHandsItsTextsToTheCharts) {
  RegisterAll();
  // Two rows of one run: "a" with 1 record, "b" with 7: the first row is 1 of 8.
  AddRunRows(77, {{"a", 1}, {"b", 7}});
  // Its constructor installs it as the receiver of both charts, so it must exist before the first
  // double click. Its destructor takes it out again at the end of the test.
  FakeCharts charts;
  for (const TResultMember& member : ResultMembers) {
    SCOPED_TRACE(member.FormId);
    auto& form = dynamic_cast<TRangeResultForm&>(Forms::ById(member.FormId));
    EXPECT_EQ(form.windowTitle(), Q(member.Caption));
    FormDriver driver(form);
    driver.Show();
    // The heading comes from the table; the 8 below is the total of the counts 1 and 7, worked out
    // by the window from the rows it shows.
    EXPECT_EQ(driver.Label("Label1"), Q(member.Heading));
    EXPECT_EQ(driver.Label("Label2"), "8");
    // The grid is turned into the same notation as the table, "field:title:width" joined by bars.
    // One comparison then covers the number, order, titles and widths of the columns.
    QStringList columns;
    TDBGrid& grid = form.DBGrid1();
    for (int i = 0; i < grid.ColumnCount(); ++i)
      columns << QString::fromStdString(grid.Column(i).FieldName) + ":" + grid.Column(i).Title +
                     ":" + QString::number(grid.Column(i).Width);
    EXPECT_EQ(columns.join("|"), Q(member.Columns));
    EXPECT_EQ(grid.toolTip(), ShortHint(Q(member.GridHint)));

    // One recorder serves the whole loop, so what the window before handed over is dropped here.
    // Otherwise the sizes checked below would grow with each member.
    charts.Pies.clear();
    charts.Bars.clear();
    // Called directly and not through a mouse event; the window stands on its first row, "a", so
    // this is the row whose share is handed over.
    form.DBGrid1DblClick();
    // The first character is tested, which is the terminating zero when the text is empty.
    if (*member.PieForm) {
      // An ASSERT, since the next line reads the first element and must not be reached when
      // nothing was handed over.
      ASSERT_EQ(charts.Pies.size(), 1u);
      const TSharePie& pie = charts.Pies[0];
      EXPECT_EQ(pie.PieForm, member.PieForm);
      EXPECT_EQ(pie.Opener, member.FormId);
      EXPECT_EQ(pie.Title, Q(member.PieTitle));
      EXPECT_EQ(pie.RowLabel, "a");
      // 1 of 8 is 12.5 percent, and the half goes to the even neighbour, so 12 and not 13.
      EXPECT_EQ(pie.RowShare, 12);
      EXPECT_EQ(pie.Totals[smCount], 8);
    } else {
      EXPECT_TRUE(charts.Pies.empty());
    }
    // The "Diagram" button has to be hidden, not merely disabled, in a window without a bar chart.
    // This is checked in both cases, while it is pressed only where a chart is expected.
    EXPECT_EQ(driver.Find<QPushButton>("BitBtn2").isVisible(), *member.ChartForm != 0);
    if (*member.ChartForm) {
      driver.Press("BitBtn2");
      ASSERT_EQ(charts.Bars.size(), 1u);
      EXPECT_EQ(charts.Bars[0].ChartForm, member.ChartForm);
      EXPECT_EQ(charts.Bars[0].Opener, member.FormId);
      EXPECT_EQ(charts.Bars[0].ModeCaption, Q(member.ModeCaption));
      EXPECT_EQ(charts.Bars[0].Title, Q(member.BarTitle));
      // Both rows of the run have to reach the chart, although the double click before it
      // concerned only the first one.
      EXPECT_EQ(charts.BarRows, 2);
    }
    form.hide();
  }
}

// Three windows with different sets of columns look at the same rows. A measure that the window
// has no column for must come out as 0 and not as the sum that Stat_tmp holds.
TEST_F(StatisticsTest, TheShareOfARowFollowsTheWindowsMeasures) {
  RegisterAll();
  // The counts 3, 5 and 0 give totals of 8, 8000, 2160 and 10160. The row with a count of 0 shows
  // that it neither disturbs the totals nor stops the share.
  AddRunRows(5, {{"1 - 2", 3}, {"3 - 4", 5}, {"5 - 6", 0}});
  FakeCharts charts;
  struct {
    const char* Form;
    // Count, net, VAT and gross, in this order. TForm228 shows no net column and expects 0 there;
    // TForm286 shows only the count and ERT and expects 0 for both net and VAT.
    std::array<int64_t, 4> Totals;
    bool InvoiceWording;
    // Whether the pie offers the VAT share. It goes with the AR column: TForm270 and TForm228 have
    // one, TForm286 has none.
    bool VatButton;
    const char* GrossTitle;
  } cases[] = {
      {"TForm270",
       {8, 8000, 2160, 10160},
       true,
       true,
       "Dátum kategória szerinti megoszlás /Bruttó összesen/"},
      {"TForm228",
       {8, 0, 2160, 10160},
       true,
       true,
       "Összeg kategória szerinti megoszlás /Bruttó végösszeg/"},
      {"TForm286", {8, 0, 0, 10160}, false, false, "Értékkategória szerinti megoszlás /Érték/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Form);
    auto& form = dynamic_cast<TRangeResultForm&>(Forms::ById(c.Form));
    FormDriver(form).Show();
    charts.Pies.clear();
    form.DBGrid1DblClick(); // the first row: 3 of 8
    ASSERT_EQ(charts.Pies.size(), 1u);
    const TSharePie& pie = charts.Pies[0];
    // 3 of 8 is 37.5 percent, which goes up to the even 38.
    EXPECT_EQ(pie.RowShare, 38);
    EXPECT_EQ(pie.Totals, c.Totals);
    EXPECT_EQ(pie.Row[smCount], 3);
    EXPECT_EQ(pie.InvoiceWording, c.InvoiceWording);
    EXPECT_EQ(pie.Titles[smGross], Q(c.GrossTitle));
    // The entry is optional, so its presence is asserted before it is read. TForm286 has the
    // button as well, only disabled, which is different from having no entry.
    ASSERT_TRUE(pie.Buttons[smVat].has_value());
    EXPECT_EQ(pie.Buttons[smVat]->Enabled, c.VatButton);
    // RowShare is already the share of the count, and the button for that measure is disabled in
    // all three windows.
    EXPECT_FALSE(pie.Buttons[smCount]->Enabled);
    form.hide();
  }
}

// The range gives one row with a count of 0, so the whole is 0 and there is no share to work out.
// The window must refuse the pie with a message and hand nothing over, while the bars are still
// drawn.
TEST_F(StatisticsTest, ADoubleClickOnARunWithoutRecordsRefusesTheComparison) {
  RegisterAll();
  SeedInvoices();
  FakeCharts charts;
  TForm270& result = Forms::Get<TForm270>();
  // Set up before the run is started below, since it acts while the modal result window is open.
  // The last press in it closes the window and lets the run end.
  GuiTest::OnModal<TForm270>([&](TForm270& shown) {
    EXPECT_EQ(FormDriver(shown).Label("Label2"), "0");
    GuiTest::ExpectMessage(Q("Egészhez viszonyítás:"), Q("Az eljárás nem hajtható végre !!!"),
                           mrOk);
    shown.DBGrid1DblClick();
    FormDriver(shown).Press("BitBtn2"); // bars of height 0 are still drawn
    FormDriver(shown).Press("BitBtn1");
  });
  (void)result;
  // Typed by hand and not through Run, because Run sets up its own handler for the result window
  // and closes it straight away.
  FormDriver driver(Forms::Get<TForm269>());
  driver.Show();
  // Only digits are typed; the mask puts the dots in. No seeded invoice is dated 2020, so the
  // range is valid but matches nothing.
  driver.Type("MaskEdit1", "20200101");
  driver.Type("MaskEdit2", "20201231");
  driver.Press("BitBtn2");
  // Looked at after the run has ended, as are the two counts below. BarRows is 1 because the range
  // has its row even without records.
  EXPECT_TRUE(charts.Pies.empty());
  ASSERT_EQ(charts.Bars.size(), 1u);
  EXPECT_EQ(charts.BarRows, 1);
}

// ---- checks of the entry ------------------------------------------------------------------

TEST_F(StatisticsTest, TheChecksDecideWhichLinesAreCounted) {
  // Each case is either refused with its message, and then no result window may appear, or it runs
  // and gives one row per filled line.
  RegisterAll();
  SeedInvoices();
  using Ranges = std::vector<std::pair<QString, QString>>;
  // Some cases hold two readings apart. Amounts "900" to "1000" would be the wrong way round as
  // text, and "1000" to "999" the right way round, so only a numeric comparison passes both. A
  // year alone stays "2015.  .  ", which sorts before "2015.12.31" since a blank comes before a
  // digit. A month without a year counts as an empty bound.
  struct {
    const char* Name;
    bool Dates;
    // An empty pair stands for a line left blank. Such lines may come before or between filled
    // ones and are skipped without a message.
    Ranges Typed;
    const char* Message; // empty: the run shows its result
    // The number of rows in the result, 0 for the refused cases, where no result window is read.
    size_t Rows;
  } cases[] = {
      {"only line 3", true, {{}, {}, {"20150101", "20151231"}}, "", 1},
      {"lines 1 and 3", true, {{"20150101", "20150630"}, {}, {"20160101", "20161231"}}, "", 2},
      {"line 2 without its lower bound",
       true,
       {{"20150101", "20150630"}, {"", "20151231"}},
       "A dátum kategória alsó és felső értékét is meg kell adni !!!",
       0},
      {"line 2 without its upper bound",
       true,
       {{"20150101", "20150630"}, {"20150701", ""}},
       "A dátum kategória alsó és felső értékét is meg kell adni !!!",
       0},
      {"dates the wrong way round",
       true,
       {{"20151231", "20150101"}},
       "A dátum kategória alsó értéke nem lehet nagyobb mint a felső érték !!!",
       0},
      {"equal dates", true, {{"20150630", "20150630"}}, "", 1},
      {"a year alone is text", true, {{"2015", "20151231"}}, "", 1},
      {"only the month typed is empty",
       true,
       {{}, {"    01", "20151231"}},
       "A dátum kategória alsó és felső értékét is meg kell adni !!!",
       0},
      {"amounts compare as numbers", false, {{"900", "1000"}}, "", 1},
      {"amounts the wrong way round",
       false,
       {{"1000", "999"}},
       "Az összeg kategória alsó értéke nem lehet nagyobb mint a felső érték !!!",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Expected only where the case has a text; a message in any other case is one the test did not
    // announce.
    if (*c.Message) GuiTest::ExpectMessage(Q("Hiba:"), Q(c.Message), mrOk);
    // The same flag picks the window pair, TForm269 with TForm270 for dates or TForm276 with
    // TForm277 for amounts. The last argument is false when a message is due, so that no handler
    // waits for a result window.
    const std::vector<TRow> rows = c.Dates ? Run<TForm269, TForm270>(c.Typed, nullptr, !*c.Message)
                                           : Run<TForm276, TForm277>(c.Typed, nullptr, !*c.Message);
    EXPECT_EQ(rows.size(), c.Rows);
    // Inside the loop, so that a leftover is blamed on the case that caused it and does not reach
    // the next one.
    EXPECT_EQ(StatTmpRows(), 0);
  }
}

// Covers the way through the entry by keyboard: from one mask to the next, and from the last of
// the ten to the button BitBtn1 instead of back to the first.
TEST_F(StatisticsTest, EnterWalksTheMasksAndWrapsToBefejezes) {
  RegisterAll();
  TForm269& form = Forms::Get<TForm269>();
  FormDriver driver(form);
  driver.Show();
  driver.Focus("MaskEdit1");
  driver.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(driver.FocusedName(), "MaskEdit2");
  // Jumps straight to the last edit, the only one whose successor is not an edit.
  driver.Focus("MaskEdit10");
  driver.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(driver.FocusedName(), "BitBtn1");
  // A window opened again is empty.
  driver.Type("MaskEdit3", "2015");
  // Hides and shows the same form object, so it is the showing that clears the text typed into
  // MaskEdit3, not a new window.
  form.hide();
  driver.Show();
  EXPECT_EQ(form.MaskEdit(3).Text(), "    .  .  ");
}

// ---- runs ------------------------------------------------------------------------------

TEST_F(StatisticsTest, ARunCountsAndSumsEachRangeAndLeavesNoRow) {
  RegisterAll();
  SeedInvoices();
  using Ranges = std::vector<std::pair<std::string, std::string>>;
  // The totals follow from the seeded invoices. Each of the overlapping date ranges takes five,
  // with A3, B1 and B2 in both, so the total is 10 out of nine invoices. The amounts 200 to 500
  // and 1000 to 2000 take three each, which makes 6. 900 to 1000 takes two and 120 to 450 three,
  // which makes 5. The five ranges in a row take each invoice once, 9.
  struct {
    const char* Name;
    bool Dates;
    Ranges Typed;
    // The text of Label2. Spelled out and not taken from Expected, so it is a second check that
    // does not depend on the helper's count.
    const char* Total;
  } cases[] = {
      {"overlapping dates count twice",
       true,
       {{"2015.01.01", "2015.12.31"}, {"2015.06.30", "2016.06.30"}},
       "10"},
      {"a range without records",
       true,
       {{"2014.01.01", "2014.12.31"}, {"2016.12.31", "2016.12.31"}},
       "2"},
      {"amounts come back in label order", false, {{"200", "500"}, {"1000", "2000"}}, "6"},
      {"leading zeros stay in the label", false, {{"0900", "1000"}, {"000120", "000450"}}, "5"},
      {"five ranges",
       true,
       {{"2015.01.01", "2015.03.31"},
        {"2015.04.01", "2015.06.30"},
        {"2015.07.01", "2015.12.31"},
        {"2016.01.01", "2016.06.30"},
        {"2016.07.01", "2016.12.31"}},
       "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::pair<QString, QString>> typed;
    for (const auto& [low, high] : c.Typed) {
      QString lower = QString::fromStdString(low), upper = QString::fromStdString(high);
      // The dates are written with dots because the labels have them, but typed without, as the
      // mask brings its own.
      if (c.Dates) lower.remove('.'), upper.remove('.');
      typed.push_back({lower, upper});
    }
    QString total;
    const std::vector<TRow> rows =
        c.Dates ? Run<TForm269, TForm270>(typed, &total) : Run<TForm276, TForm277>(typed, &total);
    // Compares the order as well: the ranges of the amount case are typed as 200 to 500 first, yet
    // the row "1000 - 2000" must come first in the result.
    EXPECT_EQ(rows, Expected(c.Typed, c.Dates));
    EXPECT_EQ(total, c.Total);
    // The rows were there while the window was open, as the comparison above shows, so this proves
    // that the run took them away again.
    EXPECT_EQ(StatTmpRows(), 0);
  }
}

// The ranges of 2015 and 2016 succeed before the one of 2017 meets the net total of 100.5. What
// matters is that the work already done for the first two does not stay in Stat_tmp.
TEST_F(StatisticsTest, AFailedRangeOrATooLargeTotalLeavesNoRow) {
  RegisterAll();
  SeedInvoices();
  // A net total with a fraction is no whole number: the third range fails.
  Seed("In_Szamla", {"SZLASZ", "SZALL", "SZLAKELET", "SUMNETT", "SUMAFA", "SUMBR"},
       {{std::string("D1"), std::string("Delta"), std::string("2017.03.03"), 100.5, 27.0, 127.0},
        {std::string("E1"), std::string("Epsilon"), std::string("2018.01.01"), 1.0, 1.0,
         2000000000.0},
        {std::string("E2"), std::string("Epsilon"), std::string("2018.02.01"), 1.0, 1.0,
         2000000000.0}});
  {
    // Catches what the button's handler throws, so it must exist while Run presses the button. Its
    // block ends before the table is counted.
    GuiTest::CaptureExceptions caught;
    Run<TForm269, TForm270>(
        {{"20150101", "20151231"}, {"20160101", "20161231"}, {"20170101", "20171231"}}, nullptr,
        false);
    // Exactly one: the failure is reported once, and the clean-up after it must not raise a second
    // one.
    ASSERT_EQ(caught.Caught().size(), 1u);
    EXPECT_TRUE(caught.Caught()[0].Text.contains("100")) << caught.Caught()[0].Text.toStdString();
  }
  EXPECT_EQ(StatTmpRows(), 0);
}

// A firm's year passes 2^31 forints: three invoices of 999,999,999 net. The whole year by
// date and an amount band that reaches them show the totals, in the grid and the share.
TEST_F(StatisticsTest, AWholeYearAbove2To31ForintsShowsItsTotals) {
  // Each invoice fits into 32 bits, but the net sum of 2999999997 and the gross sum of 3809999997
  // do not; the VAT sum of 810000000 still does. A column or a sum held in 32 bits would show up
  // in the first two.
  RegisterAll();
  Seed("In_Szamla", {"SZLASZ", "SZALL", "SZLAKELET", "SUMNETT", "SUMAFA", "SUMBR"},
       {{std::string("N1"), std::string("Nagy Zrt."), std::string("2019.01.10"), 999999999.0,
         270000000.0, 1269999999.0},
        {std::string("N2"), std::string("Nagy Zrt."), std::string("2019.06.10"), 999999999.0,
         270000000.0, 1269999999.0},
        {std::string("N3"), std::string("Nagy Zrt."), std::string("2019.12.10"), 999999999.0,
         270000000.0, 1269999999.0}});
  QString total;
  const std::vector<TRow> year = Run<TForm269, TForm270>({{"20190101", "20191231"}}, &total);
  EXPECT_EQ(year,
            (std::vector<TRow>{{"2019.01.01 - 2019.12.31", 3, 2999999997, 810000000, 3809999997}}));
  EXPECT_EQ(total, "3");
  EXPECT_EQ(StatTmpRows(), 0);
  // The same invoices through the amount window. The upper bound equals their net total, so this
  // also needs the bound to be included.
  const std::vector<TRow> band = Run<TForm276, TForm277>({{"100000000", "999999999"}}, &total);
  EXPECT_EQ(band,
            (std::vector<TRow>{{"100000000 - 999999999", 3, 2999999997, 810000000, 3809999997}}));
  EXPECT_EQ(StatTmpRows(), 0);
}

// Two ranges whose gross sums fit their 32-bit column each but pass 2^31 together: the
// run's totals are held in 64 bits, so the result shows.
TEST_F(StatisticsTest, RangesThatPass32BitsOnlyTogetherShowTheirResult) {
  // Each range holds one invoice of 2000000000 gross, below the limit of 2147483647. Only the
  // total over both rows, 4000000000, passes it, so the rows can be right while the sum over them
  // fails.
  RegisterAll();
  Seed("In_Szamla", {"SZLASZ", "SZALL", "SZLAKELET", "SUMNETT", "SUMAFA", "SUMBR"},
       {{std::string("E1"), std::string("Epsilon"), std::string("2018.01.01"), 1574803150.0,
         425196850.0, 2000000000.0},
        {std::string("E2"), std::string("Epsilon"), std::string("2018.02.01"), 1574803150.0,
         425196850.0, 2000000000.0}});
  QString total;
  const std::vector<TRow> rows =
      Run<TForm269, TForm270>({{"20180101", "20180131"}, {"20180201", "20180228"}}, &total);
  EXPECT_EQ(rows,
            (std::vector<TRow>{{"2018.01.01 - 2018.01.31", 1, 1574803150, 425196850, 2000000000},
                               {"2018.02.01 - 2018.02.28", 1, 1574803150, 425196850, 2000000000}}));
  // Two records, one from each range. That the label could be read at all shows that the result
  // window opened.
  EXPECT_EQ(total, "2");
  EXPECT_EQ(StatTmpRows(), 0);
}

// Invoices whose VAT is empty: a date whose every invoice lacks it sums to nothing, which
// adds nothing; the count and the other sums still take those invoices.
TEST_F(StatisticsTest, EmptySumsAddNothingAndTheCountStillTakesThem) {
  RegisterAll();
  // Variant() leaves the VAT of U1 and U2 without a value, which is not the same as 0: SUM over
  // them gives null. Both are dated 2021.03.01, so the group of that day has no VAT sum, while the
  // next day has 30.
  Seed(
      "In_Szamla", {"SZLASZ", "SZALL", "SZLAKELET", "SUMNETT", "SUMAFA", "SUMBR"},
      {{std::string("U1"), std::string("Ures"), std::string("2021.03.01"), 100.0, Variant(), 100.0},
       {std::string("U2"), std::string("Ures"), std::string("2021.03.01"), 200.0, Variant(), 200.0},
       {std::string("U3"), std::string("Ures"), std::string("2021.03.02"), 300.0, 30.0, 330.0}});
  QString total;
  const std::vector<TRow> year = Run<TForm269, TForm270>({{"20210101", "20211231"}}, &total);
  // All three invoices are counted and net and gross are complete, 600 and 630; only the VAT is
  // left to the 30 of U3.
  EXPECT_EQ(year, (std::vector<TRow>{{"2021.01.01 - 2021.12.31", 3, 600, 30, 630}}));
  // The first band takes only the two invoices without VAT, so its sum has to come out as 0 and
  // not as an error. The second takes U3 as well and shows 30.
  const std::vector<TRow> bands = Run<TForm276, TForm277>({{"100", "200"}, {"100", "300"}}, &total);
  EXPECT_EQ(bands,
            (std::vector<TRow>{{"100 - 200", 2, 300, 0, 300}, {"100 - 300", 3, 600, 30, 630}}));
  EXPECT_EQ(StatTmpRows(), 0);
}

// Two users run statistics at the same moment: both processes open the database, are let
// go together and each runs many runs in a row, so that their writes to Stat_tmp meet
// over and over. Every run of each ends with its own rows and figures, the keys never
// meet, and no row is left behind.
TEST_F(StatisticsTest, TwoUsersRunAtOnceAndKeepTheirRowsApart) {
  // Only the data is prepared here. The runs happen in the child processes, which open the same
  // directory, so this process needs no windows.
  SeedInvoices();
  // Enough runs for the writes to collide many times in a normal test run; setting the environment
  // variable asks for the longer one. Its value is not looked at, only whether it is set.
  const int runs = std::getenv("ORMIDAL_LONG_TESTS") ? 2000 : 300;
  QProcess users[2];
  for (QProcess& user : users) {
    // With the last word "start" the child opens the database, writes "ready" and waits for a line
    // before it begins. That takes the different start-up times out of the test.
    user.start(QCoreApplication::applicationFilePath(),
               {"--runs", QString::fromStdString(DataDir), QString::number(runs), "start"});
    ASSERT_TRUE(user.waitForStarted());
  }
  // Both must have reported before either is let go; otherwise the faster one could have finished
  // many runs before the other begins.
  for (QProcess& user : users) {
    while (!user.canReadLine())
      if (!user.waitForReadyRead(30000)) break;
    // Anything but "ready", an empty line after the time limit included, ends the test here and
    // shows what the child wrote to its error output.
    ASSERT_EQ(QString::fromUtf8(user.readLine()).trimmed(), "ready")
        << QString::fromUtf8(user.readAllStandardError()).toStdString();
  }
  // QProcess writes to a child only while one waits on that child: both are told here.
  for (QProcess& user : users)
    user.write("go\n");
  for (QProcess& user : users)
    ASSERT_TRUE(user.waitForBytesWritten(30000));
  // One set of keys per user: a set drops repeats, so its size tells whether a key came up twice
  // within one user's runs.
  std::set<int32_t> keys[2];
  // The begin and the end of each user's work. Two spans overlap when each begins before the other
  // ends, which the two comparisons at the end ask. A user who wrote no span keeps 0 and 0, and
  // the comparisons then fail.
  long long spans[2][2] = {};
  const std::vector<std::string> expected = ExpectedRunnerRows();
  for (int u = 0; u < 2; ++u) {
    QProcess& user = users[u];
    ASSERT_TRUE(user.waitForFinished(120000));
    // The whole output is read after the end, so no line can be cut in half. "ready" has been
    // taken before and is not in it.
    const QStringList lines =
        QString::fromUtf8(user.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "done")
        << "user " << u << ": " << QString::fromUtf8(user.readAllStandardError()).toStdString();
    EXPECT_EQ(user.exitCode(), 0);
    std::vector<std::string> rows;
    for (const QString& line : lines) {
      // The first word tells the kind of line: "key" with the run's key, "row" with one result
      // row, "span" with two times, and "done" as the last one.
      const QStringList words = line.split(' ');
      if (words[0] == "key") keys[u].insert(words[1].toInt());
      // Drops the four characters of "row " and keeps the rest whole, because the label itself
      // contains blanks and cannot be taken from the split words.
      if (words[0] == "row") rows.push_back(line.mid(4).toStdString());
      if (words[0] == "span" && words.size() == 3)
        spans[u][0] = words[1].toLongLong(), spans[u][1] = words[2].toLongLong();
    }
    // Only three rows are expected although there were many runs, since a user prints the rows of
    // the first run only. For the later ones the test relies on the child's exit code and its
    // "done".
    EXPECT_EQ(rows, expected) << "user " << u;
    EXPECT_EQ(keys[u].size(), size_t(runs)) << "user " << u;
  }
  // The runs of the two users were under way at the same time.
  EXPECT_LT(spans[0][0], spans[1][1]);
  EXPECT_LT(spans[1][0], spans[0][1]);
  // A key shared by both users would mean that one run could see or delete the rows of the other,
  // even if the figures happened to come out right.
  for (int32_t key : keys[0])
    EXPECT_FALSE(keys[1].contains(key)) << key;
  EXPECT_EQ(StatTmpRows(), 0);
}

// Users start at random moments beside each other: each further user's program starts once
// the one before has finished a random number of runs, none to two (none: while it opens
// the database), so a start's opening meets another user's runs and every write meets
// another's deferred unlock. Twenty rounds of two users and twenty of three: every user
// finishes every run with its own rows, the keys never meet, and no row is left.
TEST_F(StatisticsTest, UsersStartedAtRandomMomentsFinishEveryRun) {
  // Unlike the test before, nobody waits for a common start, so here the opening of the database
  // itself falls into another user's work.
  SeedInvoices();
  constexpr int Runs = 4;
  const std::vector<std::string> expected = ExpectedRunnerRows();
  // Seeded differently each time, so the starting moments vary from one test run to the next and a
  // failing round cannot be repeated exactly.
  std::mt19937 random(std::random_device{}());
  for (int users : {2, 3})
    for (int round = 1; round <= 20; ++round) {
      SCOPED_TRACE(std::to_string(users) + " users, round " + std::to_string(round));
      // Holds the users of one round. They are destroyed at its end, which also kills any that a
      // failed ASSERT has left running.
      std::vector<std::unique_ptr<TUserProcess>> started;
      for (int u = 0; u < users; ++u) {
        if (u > 0) {
          // Drawn anew for each user after the first; it is the number of "ran" lines to wait for
          // from the user started last.
          const int after = std::uniform_int_distribution<int>(0, 2)(random);
          // The lines read here stay in that user's Lines(), so the checks below still see the
          // complete output. Waiting stops early when the user ends or says something else.
          for (int run = 0; run < after; ++run)
            if (started.back()->NextLine() != "ran") break; // its failure shows below
        }
        // Without the word "start", so the child begins as soon as it has opened the database.
        started.push_back(std::make_unique<TUserProcess>(
            QStringList{"--runs", QString::fromStdString(DataDir), QString::number(Runs)}));
        ASSERT_TRUE(started.back()->Started());
      }
      // One set for the whole round, shared by its users: an insert that finds the key already
      // there is a collision, whether within one user or between two.
      std::set<int32_t> keys;
      for (int u = 0; u < users; ++u) {
        TUserProcess& user = *started[size_t(u)];
        // Waits for this user and reads the rest of the output. The others go on in the meantime,
        // so the order in which they are asked does not matter.
        EXPECT_EQ(user.Finish(), 0)
            << "user " << u << ": " << user.Lines().join(" / ").toStdString();
        ASSERT_FALSE(user.Lines().isEmpty());
        EXPECT_EQ(user.Lines().last(), "done") << "user " << u;
        std::vector<std::string> rows;
        // Counted apart from the set, because a repeated key does not enlarge the set; this tells
        // a collision from a run that never took place.
        int userKeys = 0;
        for (const QString& line : user.Lines()) {
          const QStringList words = line.split(' ');
          if (words[0] == "key") {
            ++userKeys;
            EXPECT_TRUE(keys.insert(words[1].toInt()).second) << "key " << words[1].toStdString();
          }
          if (words[0] == "row") rows.push_back(line.mid(4).toStdString());
        }
        EXPECT_EQ(userKeys, Runs) << "user " << u;
        EXPECT_EQ(rows, expected) << "user " << u;
      }
      // Ends the rounds for this number of users after the first failure, so that one fault is not
      // reported twenty times.
      if (HasFailure()) break;
    }
  EXPECT_EQ(StatTmpRows(), 0);
}

// A user stops (SIGSTOP) in the middle of their work, holding Stat_tmp, right after
// letting it go (the engine keeps it for the deferred unlock, whose thread stops with
// them), or reading it (the other run draws its key and sets its filter, then cannot
// write). The other user's run waits for them about three seconds once, with the window's
// events (its repainting) going on, then ends with the message that another user holds
// the table; once the stopped user goes on, the same run goes through and neither user
// leaves a row.
TEST_F(StatisticsTest, AStoppedUserHoldsAnotherUpForTheLockWaitThenItsMessage) {
  // The stopped user is a child process, while the user who has to wait is this process with its
  // real windows. So the message and the repainting are tested where they happen.
  RegisterAll();
  SeedInvoices();
  const std::vector<std::pair<QString, QString>> year = {{"20150101", "20151231"}};
  for (const char* how : {"in-use", "let-go", "reading"}) {
    SCOPED_TRACE(how);
    // Does its work up to the point named by the third word, writes "stopping" and then stops
    // itself.
    TUserProcess stopped({"--stall", QString::fromStdString(DataDir), how});
    ASSERT_TRUE(stopped.Started());
    ASSERT_EQ(stopped.NextLine(), "stopping") << stopped.Lines().join(" / ").toStdString();
    // Needed before the clock starts: a child that has written its line but still runs might let
    // the table go, and the run would not have to wait.
    ASSERT_TRUE(stopped.WaitStopped());
    // Counts the timer events that get through while Run blocks. It is declared before the timer
    // whose handler refers to it, so it outlives that handler.
    int ticks = 0;
    QTimer clock;
    clock.setInterval(50);
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    clock.start();
    // New for each of the three cases, so the one message expected below is the one of this case.
    GuiTest::CaptureExceptions caught;
    const auto began = std::chrono::steady_clock::now();
    // No result window is expected, hence false: a handler set up here would still be waiting when
    // the run later goes through.
    Run<TForm269, TForm270>(year, nullptr, false);
    const auto waited = std::chrono::steady_clock::now() - began;
    clock.stop();
    ASSERT_EQ(caught.Caught().size(), 1u);
    EXPECT_TRUE(caught.Caught()[0].Text.contains(
        Q("A statisztika nem készíthető el (másik felhasználó zárolta a Stat_tmp táblát) !!!")))
        << caught.Caught()[0].Text.toStdString();
    // Not sooner than the limit either: a run that gave up at its first failed try would show the
    // same message but never have waited.
    EXPECT_GE(waited, TLockWait::Limit);
    // The last try may wait half a second more for a holder that does not answer (and the
    // machine may be busy).
    EXPECT_LT(waited, TLockWait::Limit + std::chrono::seconds(2));
    // Events ran between the tries, each at most half a second (a 50 ms timer fires once
    // in each pause).
    EXPECT_GE(ticks, 4) << "the window's events waited with the lock";
    // Only after the checks, so that the table was held for the whole wait. The child then
    // finishes its interrupted work and cleans up after itself.
    stopped.Continue();
    EXPECT_EQ(stopped.Finish(), 0) << stopped.Lines().join(" / ").toStdString();
    EXPECT_EQ(stopped.Lines().last(), "done");
    // The same range in the same window as the refused run. Its success shows that the failed try
    // left neither a lock nor a changed state behind.
    const std::vector<TRow> rows = Run<TForm269, TForm270>(year);
    EXPECT_EQ(rows, Expected({{"2015.01.01", "2015.12.31"}}, true));
    // Covers both users, since the filter is off: the rows of the child, of the refused run and of
    // the one that went through must be gone.
    EXPECT_EQ(StatTmpRows(), 0);
  }
}

// A run that meets Stat_tmp read by another user draws its key and sets its filter, then
// cannot write its first row: having appended nothing, it raises the message after one
// lock wait, not after a second one for rows it never wrote. The lock waits' clock moves
// half a second at each look (the steps that go through look once each), so the wait is
// counted on it, not waited: one wait and those looks stay below two waits.
TEST_F(StatisticsTest, ARunThatWroteNothingWaitsForAHeldStatTmpOnce) {
  // Works with TStatRun directly, without windows, because it needs a clock of its own and looks
  // at the time the run believes to have spent.
  SeedInvoices();
  TUserProcess reader({"--stall", QString::fromStdString(DataDir), "reading"});
  ASSERT_TRUE(reader.Started());
  ASSERT_EQ(reader.NextLine(), "stopping") << reader.Lines().join(" / ").toStdString();
  ASSERT_TRUE(reader.WaitStopped());
  // The pretended time. It starts at the clock's zero and moves only when the lock wait asks for
  // it, so a slow machine cannot change the outcome.
  std::chrono::steady_clock::time_point now{};
  // Puts the pretended clock in place and takes it out again in its destructor, also when an
  // ASSERT or an exception leaves the test early. Otherwise later tests would go on with a clock
  // that refers to a variable which no longer exists.
  struct TClockSet {
    explicit TClockSet(std::chrono::steady_clock::time_point& now) {
      // Adds half a second first and then answers, so a wait that keeps asking reaches its limit
      // after a fixed number of looks, without real time having to pass.
      SetLockWaitClock([&now] { return now += std::chrono::milliseconds(500); });
    }
    ~TClockSet() { SetLockWaitClock(nullptr); }
  } clock(now);
  TQvlDbQuery query;
  query.SetDatabaseName(DataModule->QvlDatabase1->DatabaseName());
  // Declared after the clock and therefore destroyed before it: whatever the run still does when
  // it goes away is timed by the pretended clock too.
  TStatRun run(IncomingInvoiceDates(), query, *DataModule->tbl_Stat_tmp);
  // Reads the variable itself and not the clock function, so taking the start does not move the
  // time.
  const auto began = now;
  bool shown = false;
  try {
    // The flags say which of the five lines are filled, here only the first, and the bounds stand
    // at the same places. The last argument is called when the result is to be shown.
    run.RunRanges({true, false, false, false, false},
                  {TRangeBounds{"2015.01.01", "2015.12.31"}, {}, {}, {}, {}},
                  [&shown] { shown = true; });
    // Reached only when nothing was thrown. The held table must stop the run, so a normal return
    // is a failure.
    ADD_FAILURE() << "the run went through";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(QString::fromStdString(error.Message()),
              Q("A statisztika nem készíthető el (másik felhasználó zárolta a Stat_tmp "
                "táblát) !!!"));
  }
  // Taken before the reader goes on and the table is counted, so that later looks at the clock
  // cannot be added to the wait.
  const auto waited = now - began;
  // The result must not have been offered at all: a run that cannot write its first row has
  // nothing to show.
  EXPECT_FALSE(shown);
  // At least one whole wait and less than two: a second wait, for deleting rows that were never
  // written, would bring the sum to twice the limit or beyond.
  EXPECT_GE(waited, TLockWait::Limit);
  EXPECT_LT(waited, 2 * TLockWait::Limit);
  // The reader has to go on before the table is counted, so that it can end normally and give up
  // its hold on Stat_tmp.
  reader.Continue();
  EXPECT_EQ(reader.Finish(), 0) << reader.Lines().join(" / ").toStdString();
  EXPECT_EQ(StatTmpRows(), 0);
}
