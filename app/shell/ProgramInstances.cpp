#include "ProgramInstances.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "TableMaintenanceForm.h"
#include "StatisticsForms.h"
#include "Unit1.h"
#include "Unit105.h"
#include "Unit108.h"
#include "Unit110.h"
#include "Unit114.h"
#include "Unit115.h"
#include "Unit119.h"
#include "Unit120.h"
#include "Unit123.h"
#include "Unit146.h"
#include "Unit148.h"
#include "Unit156.h"
#include "Unit157.h"
#include "Unit158.h"
#include "Unit159.h"
#include "Unit160.h"
#include "Unit161.h"
#include "Unit162.h"
#include "Unit163.h"
#include "Unit164.h"
#include "Unit181.h"
#include "Unit193.h"
#include "SearchMembers.h"
#include "SortOrderMembers.h"
#include "Unit196.h"
#include "Unit197.h"
#include "Unit198.h"
#include "Unit341.h"
#include "Unit362.h"
#include "Unit333.h"
#include "Unit334.h"
#include "Unit335.h"
#include "Unit95.h"
#include "Unit97.h"
#include "Unit14.h"
#include "Unit19.h"
#include "Unit198.h"
#include "Unit20.h"
#include "Unit21.h"
#include "Unit22.h"
#include "Unit23.h"
#include "Unit24.h"
#include "Unit3.h"
#include "Unit30.h"
#include "Unit34.h"
#include "Unit8.h"

TCreators ProgramCreators(const std::string& dataDir, std::unique_ptr<TDataModule2>& dataModule) {
  TCreators creators = {
      {"TForm1", [] { Forms::Register<TForm1>(); }},
      {"TDataModule2",
       [&dataModule, dataDir] {
         dataModule = std::make_unique<TDataModule2>(dataDir);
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
  };
  for (const TSearchMember& member : SearchMembers())
    creators.emplace(member.Spec.FormId, member.Register);
  for (const TSortOrderMember& member : SortOrderMembers())
    creators.emplace(member.Spec.FormId, member.Register);
  for (const TStatisticsForm& form : RangeStatisticsForms())
    creators.emplace(form.FormId, form.Register);
  return creators;
}
