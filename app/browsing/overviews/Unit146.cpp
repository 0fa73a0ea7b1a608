#include "Unit146.h"

#include "InvoiceColumns.h"
#include "OverviewPrints.h"

namespace {
constexpr const char* Supplier = " Szállító adatok ";
constexpr const char* Invoice = " Számla adatok ";
constexpr const char* Totals = " Számla végösszege ";
constexpr TDataControl Controls[] = {
    {"DBEdit1", TDataKind::Edit, "SZALL", "Szállító", Supplier},
    {"DBEdit2", TDataKind::Edit, "ADOSZ", "Adószám", Supplier},
    {"DBEdit3", TDataKind::Edit, "BANKSZLA", "Bankszámla szám", Supplier},
    {"DBEdit4", TDataKind::Edit, "IRSZ", "Ir. sz.", Supplier, 6},
    {"DBEdit5", TDataKind::Edit, "TELEP", "Település", Supplier},
    {"DBEdit6", TDataKind::Edit, "UTCA", "Utca", Supplier},
    {"DBEdit7", TDataKind::Edit, "HAZSZ", "Ház szám", Supplier},
    {"DBEdit8", TDataKind::Edit, "SZLASZ", "Számla száma", Invoice},
    {"DBEdit9", TDataKind::Edit, "SZLAKELET", "Számla kelte", Invoice},
    {"DBEdit10", TDataKind::Edit, "TKELET", "Teljesítés kelte", Invoice},
    {"DBEdit11", TDataKind::Edit, "FIZHI", "Fizetési határidő", Invoice},
    {"DBEdit12", TDataKind::Edit, "FIZMOD", "Fizetés módja", Invoice},
    {"DBEdit13", TDataKind::Edit, "RENDSZAM", "Rendelés szám", Invoice},
    {"DBEdit14", TDataKind::Edit, "SZLEVSZ", "Szállítólevél szám", Invoice},
    {"DBEdit15", TDataKind::Edit, "KERESKAZ", "Kereskedő azonosító", Invoice},
    {"DBText1", TDataKind::Text, "SUMNETT", "Nettó összesen:", Totals},
    {"DBText2", TDataKind::Text, "SUMAFA", "ÁFA összesen:", Totals},
    {"DBText3", TDataKind::Text, "SUMBR", "Bruttó összesen:", Totals},
};
} // namespace

const TRecordViewParams& TForm146::Parameters() {
  static const TRecordViewParams params{.Top = IncomingTop("Bejövő számla adatok áttekintése:"),
                                        .Controls = Controls,
                                        .DetailGroup = " Számla tételek ",
                                        .DetailColumns = IncomingItemColumns,
                                        .TailGroup = Totals,
                                        .PartnerJump = "TForm95"};
  return params;
}

TForm146::TForm146() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form146");
}

void TForm146::Print() {
  PrintIncomingInvoice();
}
