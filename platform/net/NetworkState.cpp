#include "NetworkState.h"

#include <QNetworkInformation>

bool InternetConnectionAvailable() {
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return true;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return true;
  return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}
