#include "ProgramInstances.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "SearchMembers.h"
#include "SortOrderMembers.h"
#include "Unit1.h"
#include "Unit196.h"
#include "Unit197.h"
#include "Unit198.h"

TCreators ProgramCreators(const std::string& dataDir, std::unique_ptr<TDataModule2>& dataModule) {
  TCreators creators = {
      {"TForm1", [] { Forms::Register<TForm1>(); }},
      {"TDataModule2",
       [&dataModule, dataDir] {
         dataModule = std::make_unique<TDataModule2>(dataDir);
         SetDataModule2(dataModule.get());
       }},
      {"TForm198", [] { Forms::Register<TForm198>(); }},
      {"TForm196", [] { Forms::Register<TForm196>(); }},
      {"TForm197", [] { Forms::Register<TForm197>(); }},
  };
  for (const TSearchMember& member : SearchMembers())
    creators.emplace(member.Spec.FormId, member.Register);
  for (const TSortOrderMember& member : SortOrderMembers())
    creators.emplace(member.Spec.FormId, member.Register);
  return creators;
}
