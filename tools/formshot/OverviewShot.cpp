// The overviews for formshot, on a fresh program database with a few rows: TForm148 with
// the script "hide-column" (the "Adószám" column switched off through the grid's pop-up)
// and TForm108 with the script "print" (the preview of a receivable with two settlements);
// TForm129 (a product with its photo and description) and TForm102 with the script "print"
// (the preview of an outgoing invoice with three items); the record views of the two
// invoices, TForm146 and TForm100.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit100.h"
#include "Unit102.h"
#include "Unit108.h"
#include "Unit129.h"
#include "Unit146.h"
#include "Unit148.h"
#include "Variants.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>

#include <string>
#include <vector>

namespace {
// Two incoming invoices, the first with two items.
void SeedIncomingInvoices(TDataModule2& data) {
  Append(*data.tbl_In_Szamla,
         {"SZALL", "ADOSZ", "BANKSZLA", "IRSZ", "TELEP", "UTCA", "HAZSZ", "SZLASZ", "SZLAKELET",
          "FIZHI", "FIZMOD", "SUMNETT", "SUMAFA", "SUMBR"},
         {{"Alfa Kft.", "12345678-2-41", "11773016-11111018", "1111", "Budapest", "Fő utca", "2",
           "A-2026/001", "2026.03.01", "2026.03.15", "Átutalás", 100000.0, 27000.0, 127000.0},
          {"Béta Bt.", "23456789-1-06", "10402805-50526789", "6720", "Szeged", "Kárász u.", "5",
           "B-17", "2026.03.04", "2026.03.04", "Készpénz", 8000.0, 2160.0, 10160.0}});
  Append(*data.tbl_In_Szamla_Tet,
         {"SZALL", "SZLASZ", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY", "EGYSAR", "NETTAR", "AFASZ",
          "AFA", "BRAR"},
         {{"Alfa Kft.", "A-2026/001", 1, "CS-10", "Csavar M10", 1000, 60, 60000, 27, 16200, 76200},
          {"Alfa Kft.", "A-2026/001", 2, "AN-10", "Anyacsavar M10", 1000, 40, 40000, 27, 10800,
           50800}});
  data.tbl_In_Szamla->First();
}

const bool OverviewInvoicesAdded = AddShotForm(
    "TForm148",
    {[]() -> QWidget& {
       SeedIncomingInvoices(ShotDataModule());
       return Forms::Register<TForm148>();
     },
     {{"hide-column",
       [](QWidget& form) { static_cast<TForm148&>(form).Popup(0).Item(2)->trigger(); }}}});

// The incoming invoice's record view, its totals "Nettó összesen:", "ÁFA összesen:" and
// "Bruttó összesen:" at the bottom.
const bool IncomingRecordAdded = AddShotForm("TForm146", {[]() -> QWidget& {
                                               SeedIncomingInvoices(ShotDataModule());
                                               return Forms::Register<TForm146>();
                                             },
                                             {}});

const bool OverviewReceivablesAdded = AddShotForm(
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

// A drawn photo: a lamp's shape on a sky gradient, as a BMP.
std::vector<uint8_t> LampPhoto() {
  QImage photo(240, 120, QImage::Format_RGB32);
  QPainter painter(&photo);
  QLinearGradient sky(0, 0, 0, 120);
  sky.setColorAt(0, QColor(0x9c, 0xc7, 0xf0));
  sky.setColorAt(1, Qt::white);
  painter.fillRect(photo.rect(), sky);
  painter.setBrush(QColor(0xe0, 0x9a, 0x20));
  painter.drawPolygon(QPolygon({QPoint(90, 20), QPoint(150, 20), QPoint(170, 60), QPoint(70, 60)}));
  painter.setBrush(Qt::darkGray);
  painter.drawRect(116, 60, 8, 40);
  painter.drawRect(90, 100, 60, 8);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "BMP");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

const bool AddedProducts = AddShotForm(
    "TForm129",
    {[]() -> QWidget& {
       TDataModule2& data = ShotDataModule();
       Append(*data.tbl_Termek_tip, {"TIP"}, {{"Lámpa"}});
       Append(*data.tbl_Termek_gyarto, {"GYARTO"}, {{"Fényes Zrt."}});
       Append(*data.tbl_Termek,
              {"MEGNEV", "TIP", "GYARTO", "EGYEB", "BAR", "AKTK", "RTTSZ", "KERT", "KERTDAT",
               "LEIRAS"},
              {{"Kovács' asztali lámpa", "Lámpa", "Fényes Zrt.", "E27 foglalat", 8900, 12, 41,
                106800, "2026.03.02", "Állítható karú asztali lámpa,\r\nfém búrával, 40 W-ig."}});
       data.tbl_Termek->Edit();
       static_cast<TBlobField*>(data.tbl_Termek->FieldByName("FOTO"))->SetAsBytes(LampPhoto());
       data.tbl_Termek->Post();
       return Forms::Register<TForm129>();
     },
     {}});

// An outgoing invoice with three items.
void SeedOutgoingInvoice(TDataModule2& data) {
  Append(*data.tbl_Out_Szamla,
         {"VEVO", "ADOSZ", "BANKSZLA", "IRSZ", "TELEP", "UTCA", "HAZSZ", "SZLASZ", "SZLAKELET",
          "TKELET", "FIZHI", "FIZMOD", "RENDSZAM", "SZLEVSZ", "KERESKAZ", "SUMNETT", "SUMAFA",
          "SUMBR"},
         {{"Gamma Kereskedelmi Kft.", "34567890-2-13", "11600006-00000000", "2040", "Budaörs",
           "Szabadság út", "117", "K-2026/0042", "2026.03.10", "2026.03.10", "2026.03.25",
           "Átutalás", "R-118", "SZL-77", "KA-5", 126000.0, 34020.0, 160020.0}});
  Append(*data.tbl_Out_Szamla_Tet,
         {"SZLASZ", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY", "EGYSAR", "NETTAR", "AFASZ", "AFA",
          "BRAR"},
         {{"K-2026/0042", 1, "L-100", "Asztali lámpa", 10, 8900, 89000, 27, 24030, 113030},
          {"K-2026/0042", 2, "I-40", "Izzó 40 W", 50, 500, 25000, 27, 6750, 31750},
          {"K-2026/0042", 3, "K-3", "Hosszabbító 3 m", 4, 3000, 12000, 27, 3240, 15240}});
  data.tbl_Out_Szamla->First();
}

const bool AddedOutgoing = AddShotForm(
    "TForm102",
    {[]() -> QWidget& {
       SeedOutgoingInvoice(ShotDataModule());
       return Forms::Register<TForm102>();
     },
     {{"print",
       [](QWidget& form) { form.findChild<QAbstractButton*>("SpeedButton2")->click(); }}}});

// The outgoing invoice's record view, with the same totals as TForm146.
const bool OutgoingRecordAdded = AddShotForm("TForm100", {[]() -> QWidget& {
                                               SeedOutgoingInvoice(ShotDataModule());
                                               return Forms::Register<TForm100>();
                                             },
                                             {}});
} // namespace
