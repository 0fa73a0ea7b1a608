/*
 * Keeps two pieces of program-wide state, a pointer to the data module and a map from report id to
 * preview function, and throws when either is asked for something not yet set.
 */
#include "ProgramData.h"

#include "SysExceptions.h"

#include <map>

namespace {
TDataModule2* GDataModule = nullptr;

std::map<std::string, Reports::TPreview, std::less<>>& ReportRegistry() {
  // Built at the first call, so a Register that runs during static initialisation of another
  // source file finds the map ready.
  static std::map<std::string, Reports::TPreview, std::less<>> registry;
  return registry;
}
} // namespace

TDataModule2& DataModule2() {
  if (!GDataModule) throw Exception("The data module is not created");
  return *GDataModule;
}

void SetDataModule2(TDataModule2* dataModule) {
  GDataModule = dataModule;
}

bool HasDataModule2() {
  return GDataModule != nullptr;
}

namespace Reports {
void Register(std::string_view id, TPreview preview) {
  // A second registration under the same id replaces the first.
  ReportRegistry().insert_or_assign(std::string(id), std::move(preview));
}

bool IsRegistered(std::string_view id) {
  return ReportRegistry().contains(id);
}

void Preview(std::string_view id, bool modal) {
  auto it = ReportRegistry().find(id);
  if (it == ReportRegistry().end())
    throw Exception("Report " + std::string(id) + " is not registered");
  it->second(modal);
}

void Clear() {
  ReportRegistry().clear();
}
} // namespace Reports
