#include "ProgramInstances.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "TableMaintenanceForm.h"
#include "Unit1.h"
#include "Unit198.h"
#include "Unit333.h"
#include "Unit334.h"
#include "Unit335.h"

TCreators ProgramCreators(const std::string& dataDir, std::unique_ptr<TDataModule2>& dataModule) {
  return {
      {"TForm1", [] { Forms::Register<TForm1>(); }},
      {"TDataModule2",
       [&dataModule, dataDir] {
         dataModule = std::make_unique<TDataModule2>(dataDir);
         SetDataModule2(dataModule.get());
       }},
      {"TForm198", [] { Forms::Register<TForm198>(); }},
      {"TForm302", [] { Forms::Register<TForm302>(); }},
      {"TForm303", [] { Forms::Register<TForm303>(); }},
      {"TForm335", [] { Forms::Register<TForm335>(); }},
      {"TForm333", [] { Forms::Register<TForm333>(); }},
      {"TForm334", [] { Forms::Register<TForm334>(); }},
  };
}
