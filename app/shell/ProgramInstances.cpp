/*
 * Builds the table that says how each program instance is made: an id leads to a function that
 * registers a form or a report, or sets up the data module. Nothing is created while the table is
 * being built; the functions run later, when CreateInstances goes through the creation order and
 * looks for each id. Forms with a class of their own are written out in one list, and loops then
 * add the families that describe their members in tables. The result refers to the caller's data
 * module pointer, which must still exist when the functions run.
 */
#include "ProgramInstances.h"

#include "BalanceListForm.h"
#include "DataModule2.h"
#include "ListMaintenanceForm.h"
#include "ListReports.h"
#include "OverdueListForm.h"
#include "OverviewReports.h"
#include "ProgramData.h"
#include "RateViewForm.h"
#include "SearchMembers.h"
#include "SortOrderMembers.h"
#include "StatisticsForms.h"
#include "StockMovementChartForm.h"
#include "StockMovementForm.h"
#include "TableMaintenanceForm.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit100.h"
#include "Unit102.h"
#include "Unit105.h"
#include "Unit108.h"
#include "Unit11.h"
#include "Unit110.h"
#include "Unit114.h"
#include "Unit115.h"
#include "Unit119.h"
#include "Unit12.h"
#include "Unit120.h"
#include "Unit123.h"
#include "Unit125.h"
#include "Unit128.h"
#include "Unit129.h"
#include "Unit13.h"
#include "Unit133.h"
#include "Unit134.h"
#include "Unit135.h"
#include "Unit136.h"
#include "Unit14.h"
#include "Unit146.h"
#include "Unit148.h"
#include "Unit15.h"
#include "Unit151.h"
#include "Unit156.h"
#include "Unit157.h"
#include "Unit158.h"
#include "Unit159.h"
#include "Unit16.h"
#include "Unit160.h"
#include "Unit161.h"
#include "Unit162.h"
#include "Unit163.h"
#include "Unit164.h"
#include "Unit165.h"
#include "Unit166.h"
#include "Unit17.h"
#include "Unit173.h"
#include "Unit174.h"
#include "Unit176.h"
#include "Unit177.h"
#include "Unit178.h"
#include "Unit179.h"
#include "Unit18.h"
#include "Unit180.h"
#include "Unit181.h"
#include "Unit182.h"
#include "Unit183.h"
#include "Unit185.h"
#include "Unit186.h"
#include "Unit187.h"
#include "Unit19.h"
#include "Unit192.h"
#include "Unit193.h"
#include "Unit194.h"
#include "Unit195.h"
#include "Unit196.h"
#include "Unit197.h"
#include "Unit198.h"
#include "Unit20.h"
#include "Unit21.h"
#include "Unit22.h"
#include "Unit23.h"
#include "Unit24.h"
#include "Unit25.h"
#include "Unit26.h"
#include "Unit27.h"
#include "Unit28.h"
#include "Unit29.h"
#include "Unit3.h"
#include "Unit30.h"
#include "Unit31.h"
#include "Unit32.h"
#include "Unit33.h"
#include "Unit333.h"
#include "Unit334.h"
#include "Unit335.h"
#include "Unit339.h"
#include "Unit34.h"
#include "Unit341.h"
#include "Unit344.h"
#include "Unit345.h"
#include "Unit35.h"
#include "Unit358.h"
#include "Unit359.h"
#include "Unit36.h"
#include "Unit360.h"
#include "Unit362.h"
#include "Unit363.h"
#include "Unit37.h"
#include "Unit38.h"
#include "Unit39.h"
#include "Unit4.h"
#include "Unit41.h"
#include "Unit42.h"
#include "Unit43.h"
#include "Unit44.h"
#include "Unit45.h"
#include "Unit46.h"
#include "Unit5.h"
#include "Unit51.h"
#include "Unit52.h"
#include "Unit56.h"
#include "Unit57.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"
#include "Unit900.h"
#include "Unit95.h"
#include "Unit97.h"

// The order of the list has no effect on start-up: the map sorts its keys as text, so TDataModule2
// stands before TForm1 in it, though the main form is created first. A new form needs an entry
// here or in one of the tables below, under exactly the id that CreationOrder uses, since an id
// without a creator is skipped. Some classes, such as TForm40, come from a header that bears
// another number, so an include that seems to match no entry may still be needed.
TCreators ProgramCreators(const std::string& dataDir, std::unique_ptr<TDataModule2>& dataModule) {
  TCreators creators = {
      {"TForm1", [] { Forms::Register<TForm1>(); }},
      {"TDataModule2",
       [&dataModule, dataDir] {
         // The module is made when this creator runs, not when the map is built. The directory is
         // captured as a copy, so the caller's string may be gone by then. The pointer is captured
         // by reference, because the new module has to land in the caller's own variable.
         dataModule = std::make_unique<TDataModule2>(dataDir);
         // Only a plain pointer is handed on; the caller's dataModule stays the owner and decides
         // when the module is destroyed. This comes after the assignment, so if the constructor
         // throws, no pointer is set.
         SetDataModule2(dataModule.get());
       }},
      {"TForm198", [] { Forms::Register<TForm198>(); }},
      {"TForm164", [] { Forms::Register<TForm164>(); }},
      {"TForm156", [] { Forms::Register<TForm156>(); }},
      {"TForm158", [] { Forms::Register<TForm158>(); }},
      {"TForm159", [] { Forms::Register<TForm159>(); }},
      {"TForm160", [] { Forms::Register<TForm160>(); }},
      {"TForm161", [] { Forms::Register<TForm161>(); }},
      {"TForm157", [] { Forms::Register<TForm157>(); }},
      {"TForm162", [] { Forms::Register<TForm162>(); }},
      {"TForm163", [] { Forms::Register<TForm163>(); }},
      {"TForm181", [] { Forms::Register<TForm181>(); }},
      {"TForm193", [] { Forms::Register<TForm193>(); }},
      {"TForm341", [] { Forms::Register<TForm341>(); }},
      {"TForm362", [] { Forms::Register<TForm362>(); }},
      {"TForm302", [] { Forms::Register<TForm302>(); }},
      {"TForm303", [] { Forms::Register<TForm303>(); }},
      {"TForm335", [] { Forms::Register<TForm335>(); }},
      {"TForm333", [] { Forms::Register<TForm333>(); }},
      {"TForm334", [] { Forms::Register<TForm334>(); }},
      {"TForm196", [] { Forms::Register<TForm196>(); }},
      {"TForm197", [] { Forms::Register<TForm197>(); }},
      {"TForm95", [] { Forms::Register<TForm95>(); }},
      {"TForm97", [] { Forms::Register<TForm97>(); }},
      {"TForm146", [] { Forms::Register<TForm146>(); }},
      {"TForm148", [] { Forms::Register<TForm148>(); }},
      {"TForm105", [] { Forms::Register<TForm105>(); }},
      {"TForm108", [] { Forms::Register<TForm108>(); }},
      {"TForm110", [] { Forms::Register<TForm110>(); }},
      {"TForm114", [] { Forms::Register<TForm114>(); }},
      {"TForm115", [] { Forms::Register<TForm115>(); }},
      {"TForm119", [] { Forms::Register<TForm119>(); }},
      {"TForm120", [] { Forms::Register<TForm120>(); }},
      {"TForm123", [] { Forms::Register<TForm123>(); }},
      {"TForm100", [] { Forms::Register<TForm100>(); }},
      {"TForm102", [] { Forms::Register<TForm102>(); }},
      {"TForm125", [] { Forms::Register<TForm125>(); }},
      {"TForm128", [] { Forms::Register<TForm128>(); }},
      {"TForm129", [] { Forms::Register<TForm129>(); }},
      {"TForm133", [] { Forms::Register<TForm133>(); }},
      {"TForm136", [] { Forms::Register<TForm136>(); }},
      {"TForm151", [] { Forms::Register<TForm151>(); }},
      {"TForm339", [] { Forms::Register<TForm339>(); }},
      {"TForm344", [] { Forms::Register<TForm344>(); }},
      {"TForm19", [] { Forms::Register<TForm19>(); }},
      {"TForm20", [] { Forms::Register<TForm20>(); }},
      {"TForm21", [] { Forms::Register<TForm21>(); }},
      {"TForm22", [] { Forms::Register<TForm22>(); }},
      {"TForm23", [] { Forms::Register<TForm23>(); }},
      {"TForm24", [] { Forms::Register<TForm24>(); }},
      {"TForm3", [] { Forms::Register<TForm3>(); }},
      {"TForm8", [] { Forms::Register<TForm8>(); }},
      {"TForm14", [] { Forms::Register<TForm14>(); }},
      {"TForm30", [] { Forms::Register<TForm30>(); }},
      {"TForm34", [] { Forms::Register<TForm34>(); }},
      {"TForm25", [] { Forms::Register<TForm25>(); }},
      {"TForm4", [] { Forms::Register<TForm4>(); }},
      {"TForm11", [] { Forms::Register<TForm11>(); }},
      {"TForm12", [] { Forms::Register<TForm12>(); }},
      {"TForm13", [] { Forms::Register<TForm13>(); }},
      {"TForm16", [] { Forms::Register<TForm16>(); }},
      {"TForm17", [] { Forms::Register<TForm17>(); }},
      {"TForm18", [] { Forms::Register<TForm18>(); }},
      {"TForm31", [] { Forms::Register<TForm31>(); }},
      {"TForm32", [] { Forms::Register<TForm32>(); }},
      {"TForm33", [] { Forms::Register<TForm33>(); }},
      {"TForm35", [] { Forms::Register<TForm35>(); }},
      {"TForm36", [] { Forms::Register<TForm36>(); }},
      {"TForm37", [] { Forms::Register<TForm37>(); }},
      {"TForm10", [] { Forms::Register<TForm10>(); }},
      {"TForm15", [] { Forms::Register<TForm15>(); }},
      {"TForm28", [] { Forms::Register<TForm28>(); }},
      {"TForm29", [] { Forms::Register<TForm29>(); }},
      {"TForm7", [] { Forms::Register<TForm7>(); }},
      {"TForm9", [] { Forms::Register<TForm9>(); }},
      {"TForm26", [] { Forms::Register<TForm26>(); }},
      {"TForm27", [] { Forms::Register<TForm27>(); }},
      {"TForm5", [] { Forms::Register<TForm5>(); }},
      {"TForm6", [] { Forms::Register<TForm6>(); }},
      {"TForm173", [] { Forms::Register<TForm173>(); }},
      {"TForm174", [] { Forms::Register<TForm174>(); }},
      {"TForm176", [] { Forms::Register<TForm176>(); }},
      {"TForm177", [] { Forms::Register<TForm177>(); }},
      {"TForm178", [] { Forms::Register<TForm178>(); }},
      {"TForm179", [] { Forms::Register<TForm179>(); }},
      {"TForm180", [] { Forms::Register<TForm180>(); }},
      {"TForm38", [] { Forms::Register<TForm38>(); }},
      {"TForm39", [] { Forms::Register<TForm39>(); }},
      {"TForm40", [] { Forms::Register<TForm40>(); }},
      {"TForm182", [] { Forms::Register<TForm182>(); }},
      {"TForm183", [] { Forms::Register<TForm183>(); }},
      {"TForm337", [] { Forms::Register<TForm337>(); }},
      {"TForm338", [] { Forms::Register<TForm338>(); }},
      {"TForm184", [] { Forms::Register<TForm184>(); }},
      {"TForm336", [] { Forms::Register<TForm336>(); }},
      {"TForm345", [] { Forms::Register<TForm345>(); }},
      {"TForm357", [] { Forms::Register<TForm357>(); }},
      {"TForm358", [] { Forms::Register<TForm358>(); }},
      {"TForm359", [] { Forms::Register<TForm359>(); }},
      {"TForm360", [] { Forms::Register<TForm360>(); }},
      {"TForm361", [] { Forms::Register<TForm361>(); }},
      {"TForm363", [] { Forms::Register<TForm363>(); }},
      {"TForm45", [] { Forms::Register<TForm45>(); }},
      {"TForm46", [] { Forms::Register<TForm46>(); }},
      {"TForm56", [] { Forms::Register<TForm56>(); }},
      {"TForm57", [] { Forms::Register<TForm57>(); }},
      {"TForm58", [] { Forms::Register<TForm58>(); }},
      {"TForm185", [] { Forms::Register<TForm185>(); }},
      {"TForm186", [] { Forms::Register<TForm186>(); }},
      {"TForm187", [] { Forms::Register<TForm187>(); }},
      {"TForm188", [] { Forms::Register<TForm188>(); }},
      {"TForm189", [] { Forms::Register<TForm189>(); }},
      {"TForm192", [] { Forms::Register<TForm192>(); }},
      {"TForm194", [] { Forms::Register<TForm194>(); }},
      {"TForm195", [] { Forms::Register<TForm195>(); }},
      {"TQuickReport190", [] { RegisterOverviewPreview("TQuickReport190"); }},
      {"TForm41", [] { Forms::Register<TForm41>(); }},
      {"TForm42", [] { Forms::Register<TForm42>(); }},
      {"TForm43", [] { Forms::Register<TForm43>(); }},
      {"TForm44", [] { Forms::Register<TForm44>(); }},
      {"TForm900", [] { Forms::Register<TForm900>(); }},
      {"TForm47", [] { Forms::Register<TForm47>(); }},
      {"TForm49", [] { Forms::Register<TForm49>(); }},
      {"TForm51", [] { Forms::Register<TForm51>(); }},
      {"TForm52", [] { Forms::Register<TForm52>(); }},
      {"TForm54", [] { Forms::Register<TForm54>(); }},
      {"TForm165", [] { Forms::Register<TForm165>(); }},
      {"TForm166", [] { Forms::Register<TForm166>(); }},
      {"TForm167", [] { Forms::Register<TForm167>(); }},
      {"TForm134", [] { Forms::Register<TForm134>(); }},
      {"TForm135", [] { Forms::Register<TForm135>(); }},
  };
  // The creator is copied into the map and not called here. The key is only a view of the id, so
  // the id's characters must live as long as the map. As emplace never replaces an entry, an id
  // that is already in the list above keeps its creator there, and the one from this table is
  // dropped silently.
  for (const TSearchMember& member : SearchMembers())
    creators.emplace(member.Spec.FormId, member.Register);
  // Sort order members keep their id in Spec as the search members do, but come from a table of
  // their own. An id in both tables would stay with the search member, which was added first.
  for (const TSortOrderMember& member : SortOrderMembers())
    creators.emplace(member.Spec.FormId, member.Register);
  // A TStatisticsForm carries its id directly instead of in a Spec. The key and the creator come
  // from the same entry, so a form registered under the wrong id has to be looked for in the
  // table, not here.
  for (const TStatisticsForm& form : RangeStatisticsForms())
    creators.emplace(form.FormId, form.Register);
  // A form added to this table is picked up without a change here, but it still needs its place in
  // CreationOrder to be created.
  for (const TStatisticsForm& form : StatisticsChartForms())
    creators.emplace(form.FormId, form.Register);
  // An empty table is no error: the loop adds nothing, and the ids it would have supplied simply
  // have no creator.
  for (const TStatisticsForm& form : DistributionForms())
    creators.emplace(form.FormId, form.Register);
  for (const TStatisticsForm& form : SummaryForms())
    creators.emplace(form.FormId, form.Register);
  // These forms come from another header but use the same TStatisticsForm entry. A further family
  // therefore needs only a table of that type and one more loop.
  for (const TStatisticsForm& form : StockMovementChartForms())
    creators.emplace(form.FormId, form.Register);
  // The reports have no Register of their own in a table, only ids, so the creator is made here.
  // It captures id by value because the loop variable is gone when the creator runs. That copies
  // the view and not the text, so the ids must refer to characters that last, as string literals
  // do.
  for (std::string_view id : ListReportIds())
    creators.emplace(id, [id] { RegisterListReport(id); });
  // Coming after the reports has no meaning for start-up; a balance list is created where
  // CreationOrder puts it, like the rest.
  for (const TStatisticsForm& form : BalanceListForms())
    creators.emplace(form.FormId, form.Register);
  // As the last group added, these entries give way to every creator already in the map. If one of
  // these forms also gets an entry in the list above, that entry is the one that counts.
  for (const TStatisticsForm& form : OverdueListForms())
    creators.emplace(form.FormId, form.Register);
  // The reference to dataModule inside the map stays valid after the return, because it is bound
  // to the caller's variable and not to this function's parameter. The caller must keep that
  // variable in place until the creators have run.
  return creators;
}
