/*
 * Describes the seven sort orders of strict-accounting forms and passes them to the base form.
 */
#include "Unit152.h"

const TSortOrderSpec& TForm152::Member() {
  // Orders 4 to 7 are dates: acquisition, taking into use, use and scrapping. The keys match
  // columns of SearchRegisters::SzigSzNy, though several titles are worded differently here.
  static const TSortOrderSpec spec{TForm152::FormId,
                                   "Szig_sz_ny",
                                   "Szigorú számadású nyomtatvány",
                                   {{1, "Sorszám", "SORSZ"},
                                    {2, "Nyomtatv. neve", "NY_NEV"},
                                    {3, "Nyomt. számjele", "NY_SZAMJEL"},
                                    {4, "Beszerzés kelte", "BESZKELT"},
                                    {5, "Haszn. vétel kelte", "HVETKELT"},
                                    {6, "Felhaszn. kelte", "FELHKELT"},
                                    {7, "Kiselejtezés kelte", "KISKELT"}}};
  return spec;
}

TForm152::TForm152() : TSortOrderForm(Member()) {}
