// Whether the system reports a network connection. An unknown state (no network
// information on this system) counts as available: the call's time-out covers the rest.
#pragma once

#include <optional>

bool InternetConnectionAvailable();
// Test seam: while set, InternetConnectionAvailable answers this (nullopt: the system's).
void SetInternetConnectionOverride(std::optional<bool> available);
