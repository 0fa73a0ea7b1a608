#include "NavigatorHints.h"

#include "DbNavigator.h"

#include <QString>

void SetNavigatorHints(TDBNavigator& navigator) {
  // In the order of TNavigateBtn; the long hint is the short one with " !".
  static const char* const Hints[NavigateButtonCount] = {
      "Első rekord", "Előző rekord",   "Következő rekord",    "Utolsó rekord",
      "Új rekord",   "Rekord törlése", "Rekord szerkesztése", "Tárol",
      "Elvet",       "Frissítés"};
  for (int button = 0; button < NavigateButtonCount; ++button) {
    const QString hint = QString::fromUtf8(Hints[button]);
    navigator.SetHint(TNavigateBtn(button), hint + QLatin1Char('|') + hint + QStringLiteral(" !"));
  }
}
