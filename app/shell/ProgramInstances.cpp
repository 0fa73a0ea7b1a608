#include "ProgramInstances.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "Unit1.h"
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
  return {
      {"TForm1", [] { Forms::Register<TForm1>(); }},
      {"TDataModule2",
       [&dataModule, dataDir] {
         dataModule = std::make_unique<TDataModule2>(dataDir);
         SetDataModule2(dataModule.get());
       }},
      {"TForm198", [] { Forms::Register<TForm198>(); }},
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
}
