/*
 * Supplies four lists of statistics windows, each entry pairing a form's id text with a function
 * that registers the form's class through Forms::Register. Asking for a list builds it on the
 * first call and registers nothing; a class gets registered when a caller walks the list and runs
 * the entry's Register. Each form number of the units included here stands in exactly one list, so
 * walking all four registers no class twice. The lists share no state and may be asked for in any
 * order.
 */
#include "StatisticsForms.h"

#include "UiForms.h"

#include "Unit199.h"
#include "Unit200.h"
#include "Unit201.h"
#include "Unit202.h"
#include "Unit203.h"
#include "Unit204.h"
#include "Unit205.h"
#include "Unit206.h"
#include "Unit207.h"
#include "Unit208.h"
#include "Unit209.h"
#include "Unit210.h"
#include "Unit211.h"
#include "Unit212.h"
#include "Unit213.h"
#include "Unit214.h"
#include "Unit215.h"
#include "Unit216.h"
#include "Unit217.h"
#include "Unit218.h"
#include "Unit219.h"
#include "Unit220.h"
#include "Unit221.h"
#include "Unit222.h"
#include "Unit223.h"
#include "Unit224.h"
#include "Unit225.h"
#include "Unit226.h"
#include "Unit227.h"
#include "Unit228.h"
#include "Unit229.h"
#include "Unit230.h"
#include "Unit231.h"
#include "Unit232.h"
#include "Unit233.h"
#include "Unit234.h"
#include "Unit235.h"
#include "Unit236.h"
#include "Unit237.h"
#include "Unit238.h"
#include "Unit239.h"
#include "Unit240.h"
#include "Unit241.h"
#include "Unit242.h"
#include "Unit243.h"
#include "Unit244.h"
#include "Unit245.h"
#include "Unit246.h"
#include "Unit247.h"
#include "Unit248.h"
#include "Unit249.h"
#include "Unit250.h"
#include "Unit251.h"
#include "Unit252.h"
#include "Unit253.h"
#include "Unit254.h"
#include "Unit255.h"
#include "Unit256.h"
#include "Unit257.h"
#include "Unit258.h"
#include "Unit259.h"
#include "Unit260.h"
#include "Unit261.h"
#include "Unit262.h"
#include "Unit263.h"
#include "Unit264.h"
#include "Unit265.h"
#include "Unit266.h"
#include "Unit267.h"
#include "Unit268.h"
#include "Unit269.h"
#include "Unit270.h"
#include "Unit271.h"
#include "Unit272.h"
#include "Unit273.h"
#include "Unit274.h"
#include "Unit275.h"
#include "Unit276.h"
#include "Unit277.h"
#include "Unit278.h"
#include "Unit279.h"
#include "Unit280.h"
#include "Unit281.h"
#include "Unit282.h"
#include "Unit283.h"
#include "Unit284.h"
#include "Unit285.h"
#include "Unit286.h"
#include "Unit287.h"
#include "Unit288.h"
#include "Unit289.h"
#include "Unit290.h"
#include "Unit291.h"
#include "Unit292.h"
#include "Unit297.h"
#include "Unit298.h"
#include "Unit299.h"
#include "Unit300.h"
#include "Unit301.h"
#include "Unit304.h"
#include "Unit305.h"
#include "Unit306.h"
#include "Unit307.h"
#include "Unit308.h"
#include "Unit309.h"
#include "Unit310.h"
#include "Unit311.h"
#include "Unit312.h"
#include "Unit313.h"
#include "Unit314.h"
#include "Unit315.h"
#include "Unit316.h"
#include "Unit317.h"
#include "Unit318.h"
#include "Unit319.h"
#include "Unit320.h"
#include "Unit346.h"
#include "Unit347.h"
#include "Unit348.h"
#include "Unit349.h"
#include "Unit350.h"
#include "Unit351.h"
#include "Unit352.h"
#include "Unit353.h"
#include "Unit354.h"
#include "Unit355.h"
#include "Unit356.h"

// Entries go in pairs, so an input window has an even index and its result window the next odd
// one: index 0 is TForm269 and index 1 TForm270, index 2 is TForm272 and index 3 TForm273. The
// numbers jump where another list holds the form between: TForm271 and TForm224 are in
// StatisticsChartForms. Add or remove a range statistic as a whole pair, or the later entries
// change sides.
const std::vector<TStatisticsForm>& RangeStatisticsForms() {
  // Built once, on the first call, and kept until the program ends; the language makes that first
  // construction safe between threads. FormId is only a view, which works because string literals
  // live as long as the program; a view of a temporary string would dangle. The compiler does not
  // compare the text with the template argument, so "TForm269" and TForm269 have to be kept equal
  // by hand.
  static const std::vector<TStatisticsForm> forms = {
      {"TForm269", [] { Forms::Register<TForm269>(); }},
      {"TForm270", [] { Forms::Register<TForm270>(); }},
      {"TForm272", [] { Forms::Register<TForm272>(); }},
      {"TForm273", [] { Forms::Register<TForm273>(); }},
      {"TForm274", [] { Forms::Register<TForm274>(); }},
      {"TForm275", [] { Forms::Register<TForm275>(); }},
      {"TForm276", [] { Forms::Register<TForm276>(); }},
      {"TForm277", [] { Forms::Register<TForm277>(); }},
      {"TForm278", [] { Forms::Register<TForm278>(); }},
      {"TForm279", [] { Forms::Register<TForm279>(); }},
      {"TForm280", [] { Forms::Register<TForm280>(); }},
      {"TForm281", [] { Forms::Register<TForm281>(); }},
      {"TForm206", [] { Forms::Register<TForm206>(); }},
      {"TForm207", [] { Forms::Register<TForm207>(); }},
      {"TForm208", [] { Forms::Register<TForm208>(); }},
      {"TForm209", [] { Forms::Register<TForm209>(); }},
      {"TForm210", [] { Forms::Register<TForm210>(); }},
      {"TForm211", [] { Forms::Register<TForm211>(); }},
      {"TForm212", [] { Forms::Register<TForm212>(); }},
      {"TForm213", [] { Forms::Register<TForm213>(); }},
      {"TForm214", [] { Forms::Register<TForm214>(); }},
      {"TForm215", [] { Forms::Register<TForm215>(); }},
      {"TForm216", [] { Forms::Register<TForm216>(); }},
      {"TForm217", [] { Forms::Register<TForm217>(); }},
      {"TForm300", [] { Forms::Register<TForm300>(); }},
      {"TForm301", [] { Forms::Register<TForm301>(); }},
      {"TForm304", [] { Forms::Register<TForm304>(); }},
      {"TForm305", [] { Forms::Register<TForm305>(); }},
      {"TForm316", [] { Forms::Register<TForm316>(); }},
      {"TForm317", [] { Forms::Register<TForm317>(); }},
      {"TForm318", [] { Forms::Register<TForm318>(); }},
      {"TForm319", [] { Forms::Register<TForm319>(); }},
      {"TForm222", [] { Forms::Register<TForm222>(); }},
      {"TForm223", [] { Forms::Register<TForm223>(); }},
      {"TForm225", [] { Forms::Register<TForm225>(); }},
      {"TForm226", [] { Forms::Register<TForm226>(); }},
      {"TForm227", [] { Forms::Register<TForm227>(); }},
      {"TForm228", [] { Forms::Register<TForm228>(); }},
      {"TForm229", [] { Forms::Register<TForm229>(); }},
      {"TForm230", [] { Forms::Register<TForm230>(); }},
      {"TForm231", [] { Forms::Register<TForm231>(); }},
      {"TForm232", [] { Forms::Register<TForm232>(); }},
      {"TForm233", [] { Forms::Register<TForm233>(); }},
      {"TForm234", [] { Forms::Register<TForm234>(); }},
      {"TForm238", [] { Forms::Register<TForm238>(); }},
      {"TForm239", [] { Forms::Register<TForm239>(); }},
      {"TForm240", [] { Forms::Register<TForm240>(); }},
      {"TForm241", [] { Forms::Register<TForm241>(); }},
      {"TForm242", [] { Forms::Register<TForm242>(); }},
      {"TForm243", [] { Forms::Register<TForm243>(); }},
      {"TForm244", [] { Forms::Register<TForm244>(); }},
      {"TForm245", [] { Forms::Register<TForm245>(); }},
      {"TForm246", [] { Forms::Register<TForm246>(); }},
      {"TForm247", [] { Forms::Register<TForm247>(); }},
      {"TForm248", [] { Forms::Register<TForm248>(); }},
      {"TForm249", [] { Forms::Register<TForm249>(); }},
      {"TForm252", [] { Forms::Register<TForm252>(); }},
      {"TForm253", [] { Forms::Register<TForm253>(); }},
      {"TForm254", [] { Forms::Register<TForm254>(); }},
      {"TForm255", [] { Forms::Register<TForm255>(); }},
      {"TForm256", [] { Forms::Register<TForm256>(); }},
      {"TForm257", [] { Forms::Register<TForm257>(); }},
      {"TForm258", [] { Forms::Register<TForm258>(); }},
      {"TForm259", [] { Forms::Register<TForm259>(); }},
      {"TForm260", [] { Forms::Register<TForm260>(); }},
      {"TForm261", [] { Forms::Register<TForm261>(); }},
      {"TForm283", [] { Forms::Register<TForm283>(); }},
      {"TForm284", [] { Forms::Register<TForm284>(); }},
      {"TForm285", [] { Forms::Register<TForm285>(); }},
      {"TForm286", [] { Forms::Register<TForm286>(); }},
      {"TForm287", [] { Forms::Register<TForm287>(); }},
      {"TForm288", [] { Forms::Register<TForm288>(); }},
      {"TForm289", [] { Forms::Register<TForm289>(); }},
      {"TForm290", [] { Forms::Register<TForm290>(); }},
      {"TForm348", [] { Forms::Register<TForm348>(); }},
      {"TForm349", [] { Forms::Register<TForm349>(); }},
      {"TForm350", [] { Forms::Register<TForm350>(); }},
      {"TForm351", [] { Forms::Register<TForm351>(); }},
      {"TForm352", [] { Forms::Register<TForm352>(); }},
      {"TForm353", [] { Forms::Register<TForm353>(); }},
      {"TForm354", [] { Forms::Register<TForm354>(); }},
      {"TForm355", [] { Forms::Register<TForm355>(); }}};
  // The caller gets a reference to the one static vector, so no call after the first builds or
  // copies entries, and the reference may be kept. The list is const to its users, yet Register
  // can still be run through it, because calling a std::function does not need a mutable object.
  return forms;
}

// Entries here stand alone, not in input and result pairs, so the even and odd rule of
// RangeStatisticsForms does not apply. A chart needs its entry even when the window that opens it
// is already listed: no other list names these classes, and walking the range list alone leaves
// them unregistered.
const std::vector<TStatisticsForm>& StatisticsChartForms() {
  // Each function has its own static named forms, a separate object despite the shared name. Being
  // local to the function, it comes into being when first asked for, so code that runs during
  // start-up in another source file can call this without depending on the order in which files
  // initialise their globals.
  static const std::vector<TStatisticsForm> forms = {
      {"TForm266", [] { Forms::Register<TForm266>(); }},
      {"TForm201", [] { Forms::Register<TForm201>(); }},
      {"TForm298", [] { Forms::Register<TForm298>(); }},
      {"TForm220", [] { Forms::Register<TForm220>(); }},
      {"TForm271", [] { Forms::Register<TForm271>(); }},
      {"TForm224", [] { Forms::Register<TForm224>(); }}};
  return forms;
}

// The vector keeps the order written here, which is not the order of the form numbers: TForm200
// comes before TForm199, and TForm265, TForm267 and TForm268 stand between TForm202 and TForm203.
// Sorting the entries by number would lose the order of the menu's registers.
const std::vector<TStatisticsForm>& DistributionForms() {
  // A new window needs both its unit's include above and an entry here. A forgotten entry still
  // compiles, and the class is then simply absent from the list. Nothing checks for duplicates
  // either: an entry written twice is held twice, and a walk over the list would run its Register
  // twice.
  static const std::vector<TStatisticsForm> forms = {
      {"TForm200", [] { Forms::Register<TForm200>(); }},
      {"TForm199", [] { Forms::Register<TForm199>(); }},
      {"TForm202", [] { Forms::Register<TForm202>(); }},
      {"TForm265", [] { Forms::Register<TForm265>(); }},
      {"TForm267", [] { Forms::Register<TForm267>(); }},
      {"TForm268", [] { Forms::Register<TForm268>(); }},
      {"TForm203", [] { Forms::Register<TForm203>(); }},
      {"TForm204", [] { Forms::Register<TForm204>(); }},
      {"TForm205", [] { Forms::Register<TForm205>(); }},
      {"TForm297", [] { Forms::Register<TForm297>(); }},
      {"TForm299", [] { Forms::Register<TForm299>(); }},
      {"TForm307", [] { Forms::Register<TForm307>(); }},
      {"TForm308", [] { Forms::Register<TForm308>(); }},
      {"TForm309", [] { Forms::Register<TForm309>(); }},
      {"TForm310", [] { Forms::Register<TForm310>(); }},
      {"TForm311", [] { Forms::Register<TForm311>(); }},
      {"TForm312", [] { Forms::Register<TForm312>(); }},
      {"TForm313", [] { Forms::Register<TForm313>(); }},
      {"TForm314", [] { Forms::Register<TForm314>(); }},
      {"TForm315", [] { Forms::Register<TForm315>(); }},
      {"TForm219", [] { Forms::Register<TForm219>(); }},
      {"TForm221", [] { Forms::Register<TForm221>(); }},
      {"TForm236", [] { Forms::Register<TForm236>(); }},
      {"TForm237", [] { Forms::Register<TForm237>(); }},
      {"TForm251", [] { Forms::Register<TForm251>(); }},
      {"TForm263", [] { Forms::Register<TForm263>(); }},
      {"TForm264", [] { Forms::Register<TForm264>(); }},
      {"TForm346", [] { Forms::Register<TForm346>(); }},
      {"TForm347", [] { Forms::Register<TForm347>(); }}};
  return forms;
}

// A form's number does not tell which list it belongs to. TForm218 follows the range pair TForm216
// and TForm217, and TForm356 follows the pair TForm354 and TForm355, but both are summary windows
// and stand alone here. Look the id up in the lists instead of deriving its kind from a number
// range.
const std::vector<TStatisticsForm>& SummaryForms() {
  // The lambda puts the registration off: building the list only stores the function, and
  // Forms::Register<TForm282>() runs when the entry's Register is called. The lambdas capture
  // nothing, so an entry depends on no object that could be gone by the time it is run.
  static const std::vector<TStatisticsForm> forms = {
      {"TForm282", [] { Forms::Register<TForm282>(); }},
      {"TForm218", [] { Forms::Register<TForm218>(); }},
      {"TForm292", [] { Forms::Register<TForm292>(); }},
      {"TForm306", [] { Forms::Register<TForm306>(); }},
      {"TForm320", [] { Forms::Register<TForm320>(); }},
      {"TForm235", [] { Forms::Register<TForm235>(); }},
      {"TForm250", [] { Forms::Register<TForm250>(); }},
      {"TForm262", [] { Forms::Register<TForm262>(); }},
      {"TForm291", [] { Forms::Register<TForm291>(); }},
      {"TForm356", [] { Forms::Register<TForm356>(); }}};
  return forms;
}
