// The overviews for formshot, on a fresh program database with a few rows: TForm148 with
// the script "hide-column" (the "Adószám" column switched off through the grid's pop-up)
// and TForm108 with the script "print" (the preview of a receivable with two settlements).
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit108.h"
#include "Unit148.h"
#include "Variants.h"

#include <QAbstractButton>

#include <string>
#include <vector>

namespace {
const bool AddedInvoices = AddShotForm(
    "TForm148",
    {[]() -> QWidget& {
       TDataModule2& data = ShotDataModule();
       Append(
           *data.tbl_In_Szamla,
           {"SZALL", "ADOSZ", "BANKSZLA", "IRSZ", "TELEP", "UTCA", "HAZSZ", "SZLASZ", "SZLAKELET",
            "FIZHI", "FIZMOD", "SUMNETT", "SUMAFA", "SUMBR"},
           {{"Alfa Kft.", "12345678-2-41", "11773016-11111018", "1111", "Budapest", "Fő utca", "2",
             "A-2026/001", "2026.03.01", "2026.03.15", "Átutalás", 100000.0, 27000.0, 127000.0},
            {"Béta Bt.", "23456789-1-06", "10402805-50526789", "6720", "Szeged", "Kárász u.", "5",
             "B-17", "2026.03.04", "2026.03.04", "Készpénz", 8000.0, 2160.0, 10160.0}});
       Append(*data.tbl_In_Szamla_Tet,
              {"SZALL", "SZLASZ", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY", "EGYSAR", "NETTAR", "AFASZ",
               "AFA", "BRAR"},
              {{"Alfa Kft.", "A-2026/001", 1, "CS-10", "Csavar M10", 1000, 60, 60000, 27, 16200,
                76200},
               {"Alfa Kft.", "A-2026/001", 2, "AN-10", "Anyacsavar M10", 1000, 40, 40000, 27, 10800,
                50800}});
       data.tbl_In_Szamla->First();
       return Forms::Register<TForm148>();
     },
     {{"hide-column",
       [](QWidget& form) { static_cast<TForm148&>(form).Popup(0).Item(2)->trigger(); }}}});

const bool AddedReceivables = AddShotForm(
    "TForm108", {[]() -> QWidget& {
                   TDataModule2& data = ShotDataModule();
                   Append(*data.tbl_Partner, {"NEV", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
                          {{"Béta Bt.", "6720", "Szeged", "Kárász u.", "5"}});
                   Append(*data.tbl_Vev_sz_k,
                          {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", "VEVO",
                           "KIEGY", "MEGFIZ", "SUMKIEGY"},
                          {{"K-2026/014", "2026.02.01", "2026.02.15", "Átutalás", 254000.0, 54000.0,
                            "Béta Bt.", 254000.0, 0.0, true}});
                   Append(*data.tbl_Vev_sz_k_tet, {"SZLASZ", "FIZMOD", "DAT", "OSSZEG", "MEGJ"},
                          {{"K-2026/014", "Átutalás", "2026.02.10", 150000.0, "első részlet"},
                           {"K-2026/014", "Készpénz", "2026.02.14", 104000.0, "hátralék"}});
                   return Forms::Register<TForm108>();
                 },
                 {{"print", [](QWidget& form) {
                     form.findChild<QAbstractButton*>("SpeedButton4")->click();
                   }}}});
} // namespace
