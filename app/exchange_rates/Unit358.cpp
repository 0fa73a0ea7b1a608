/*
 * Shows the currency codes with their names in two lists side by side, filled once in the
 * constructor from one fixed table. No handler is attached to the lists; they are there to be
 * read.
 */
#include "Unit358.h"

#include <QListWidget>

namespace {
// Kept in the order of RateCurrencies, but nothing ties the two together: a currency added there
// needs its line here too.
const char* const Items[] = {
    "AUD - AUSZTRÁL DOLLÁR", "BGN - BOLGÁR LEVA",       "BRL - BRAZIL REAL",
    "CAD - KANADAI DOLLÁR",  "CHF - SVÁJCI FRANK",      "CNY - KÍNAI JÜAN (Renminbi)",
    "CZK - CSEH KORONA",     "DKK - DÁN KORONA",        "EUR - EURÓ",
    "GBP - ANGOL FONT",      "HKD - HONGKONGI DOLLÁR",  "HRK - HORVÁTH KUNA",
    "IDR - INDONÉZ RÚPIA",   "ILS - IZRAELI SÉKEL",     "INR - INDIAI RUPIA",
    "ISK - IZLANDI KORONA",  "JPY - JAPÁN YEN",         "KRW - DÉLKOREAI VON",
    "LTL - LITVÁN LITAS",    "MXN - MEXIKÓI PESO",      "MYR - MALÁJ RINGGIT",
    "NOK - NORVÉG KORONA",   "NZD - ÚJ-ZÉLANDI DOLLÁR", "PHP - FÜLÖP-SZIGETEKI PESO",
    "PLN - LENGYEL ZLOTY",   "RON - ROMÁN LEI",         "RSD - SZERB DINÁR",
    "RUB - OROSZ RUBEL",     "SEK - SVÉD KORONA",       "SGD - SINGAPURI DOLLÁR",
    "THB - THAIFÖLDI BAHT",  "TRY - ÚJ TÖRÖK LÍRA",     "UAH - UKRÁN HRYVNIA",
    "USD - USA DOLLÁR",      "ZAR - DÉLAFRIKAI RAND"};
// The first list takes entries 0 to 17 (AUD to KRW), the second the remaining 17 (LTL to ZAR).
constexpr int FirstListCount = 18;
} // namespace

TForm358::TForm358() : TOrmForm(QString::fromUtf8("Deviza kódok:")) {
  setObjectName("Form358");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font = this->font();
  font.setBold(true);
  for (int list = 0; list < 2; ++list) {
    auto* box = new QListWidget(this);
    box->setObjectName(list == 0 ? "ListBox1" : "ListBox2");
    box->setFont(font);
    box->setStyleSheet("color: purple;");
    // The lists span x 8 to 236 and 244 to 472, leaving 8 pixels between them and at each edge of
    // the 480 by 336 client area.
    box->setGeometry(8 + list * 236, 8, 228, 320);
    const int first = list == 0 ? 0 : FirstListCount;
    const int end = list == 0 ? FirstListCount : int(std::size(Items));
    for (int i = first; i < end; ++i)
      box->addItem(QString::fromUtf8(Items[i]));
  }
  SetClientSize(480, 336);
}
