// The program's instances in their creation order: the main form, the data module, 312
// further forms and 50 report forms. Every instance that exists is created at start-up,
// before the main window is first shown, so any handler may use any of them.
#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <vector>

// The 364 instance ids ("TForm1", "TDataModule2", "TQuickReport98", ...) in creation order.
const std::vector<std::string_view>& CreationOrder();

// How each built instance is made (registering a form, setting the data module); ids that
// are not built yet have no creator.
using TCreators = std::map<std::string_view, std::function<void()>, std::less<>>;

// Runs the creators in creation order; an id without a creator is skipped.
void CreateInstances(const TCreators& creators);
