#include "ProgramInstances.h"

#include "DataModule2.h"
#include "ProgramData.h"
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
#include "Unit198.h"
#include "Unit341.h"
#include "Unit362.h"
#include "Unit95.h"
#include "Unit97.h"

TCreators ProgramCreators(const std::string& dataDir, std::unique_ptr<TDataModule2>& dataModule) {
  return {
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
  };
}
