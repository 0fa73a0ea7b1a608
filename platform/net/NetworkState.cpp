/*
 * Puts an override ahead of Qt's reachability, of which Disconnected alone yields false.
 */
#include "NetworkState.h"

#include <QNetworkInformation>

namespace {
std::optional<bool>& Override() {
  static std::optional<bool> available;
  return available;
}
} // namespace

bool InternetConnectionAvailable() {
  if (Override()) return *Override();
  // Loads the backend once; after a failed load the next call tries again.
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return true;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return true;
  return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void SetInternetConnectionOverride(std::optional<bool> available) {
  Override() = available;
}
