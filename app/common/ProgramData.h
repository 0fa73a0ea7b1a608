// The program's data module and its report forms, reached by every form folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TDataModule2;

// The program's one data module (the shell or a test fixture sets it; it is not owned
// here). Throws Exception when none is set.
TDataModule2& DataModule2();
void SetDataModule2(TDataModule2* dataModule);
bool HasDataModule2();

// The report forms: each registers how it previews itself under its id
// ("TQuickReport98"). A menu item that previews a report is enabled exactly when the
// report is registered.
namespace Reports {
using TPreview = std::function<void(bool modal)>;
void Register(std::string_view id, TPreview preview);
bool IsRegistered(std::string_view id);
// Previews the report registered under id; throws Exception when there is none.
void Preview(std::string_view id, bool modal);
void Clear();
} // namespace Reports
