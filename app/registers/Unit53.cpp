/*
 * Builds both cancellation receipts from one row list, in which a goodsIn flag picks the report
 * name, some captions and the price rows. The layout functions fix that flag, and the report
 * makers hand the finished layout to MakeReceiptReport.
 */
#include "Unit53.h"

#include "QuickRep.h"

namespace {

TReceiptLayout CancelReceiptLayout(bool goodsIn) {
  const auto q = [](const char* text) { return QString::fromUtf8(text); };
  TReceiptLayout layout{
      goodsIn ? "TQuickReport53" : "TQuickReport55",
      q("Termék Sztornózási Bizonylat"),
      false,
      {{q("Megnevezés:"), "QRLabel6"},
       {q("Típus:"), "QRLabel13"},
       {q("Gyártó:"), "QRLabel14"},
       {q("Egyéb:"), "QRLabel8"},
       {q("- Eredeti mozgás adatok"), {}},
       {q("Tétel szám:"), "QRLabel57"},
       {q("Bizonylat szám:"), "QRLabel58"},
       {goodsIn ? q("Bevételezendő menny.:") : q("Kivételezendő menny.:"), "QRLabel59"}},
      q("Sztornózta")};
  std::vector<TReceiptRow>& rows = layout.Rows;
  // The price rows go in before the common tail is appended, so that they stand between the
  // quantity and the receipt number. Goods in gets 22 rows, goods out 20 and no QRLabel60 or
  // QRLabel61.
  if (goodsIn) {
    rows.push_back({q("Egység ár:"), "QRLabel60"});
    rows.push_back({q("Ár:"), "QRLabel61"});
  }
  // One caption serves two rows, QRLabel63 for the original movement and QRLabel27 for the
  // cancellation.
  const QString reasonOrSupplier = goodsIn ? q("Szállító:") : q("Kivételezés oka:");
  rows.insert(rows.end(),
              {{goodsIn ? q("Bevételezési bizonylat:") : q("Kivételezési bizonylat:"), "QRLabel62"},
               {reasonOrSupplier, "QRLabel63"},
               {q("Egyéb - A:"), "QRLabel64"},
               {q("Egyéb - B:"), "QRLabel65"},
               {q("- Sztornózás adatai"), {}},
               {q("Tétel szám:"), "QRLabel23"},
               {q("Sztornózandó menny.:"), "QRLabel24"},
               {q("Sztornózási bizonylat:"), "QRLabel25"},
               {q("Rakt.-i készl. a műv. után:"), "QRLabel26"},
               {reasonOrSupplier, "QRLabel27"},
               {q("Egyéb - A:"), "QRLabel28"},
               {q("Egyéb - B:"), "QRLabel29"}});
  return layout;
}

} // namespace

TReceiptLayout GoodsInCancelReceiptLayout() {
  return CancelReceiptLayout(true);
}

TReceiptLayout GoodsOutCancelReceiptLayout() {
  return CancelReceiptLayout(false);
}

std::unique_ptr<TQuickReport> MakeQuickReport53() {
  return MakeReceiptReport(GoodsInCancelReceiptLayout());
}

std::unique_ptr<TQuickReport> MakeQuickReport55() {
  return MakeReceiptReport(GoodsOutCancelReceiptLayout());
}
