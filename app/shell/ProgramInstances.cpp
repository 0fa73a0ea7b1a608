#include "ProgramInstances.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "Unit1.h"
#include "Unit19.h"
#include "Unit198.h"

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
  };
}
