// The warehouse's one way of writing a stock movement, shared by goods in, goods out and
// the two cancellations, and the arithmetic those forms share.
//
// A store draws the next warehouse document number (the Config counter "TERMTTSZ", its own
// transaction), then writes the product's stock fields, the cancelled movement's STORNO
// (cancellations only) and the new movement row in ONE transaction of QvlDatabase1: a
// refusal or a No at a retry question rolls all of them back, so stock and movements never
// part. The drawn number is then spent (never handed out again); the caller's inputs stay.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The stock value KERT of stock pieces at unitPrice, or std::nullopt when it does not fit
// the product's 32-bit field.
std::optional<int32_t> StockValue(int64_t stock, int64_t unitPrice);

// The price proposed for qty pieces at unit: the whole product right-aligned in ten places
// ("      3000"), or std::nullopt when it has more than ten digits (no proposal).
std::optional<QString> ProposePrice(int64_t qty, int64_t unit);

// One stock-movement row of Rakt_mozg. The store fills TTSZ from the product row's
// RTTSZ + 1, MEGNEV from the product row, DAT with today, and the new document number into
// BEVBIZ or KIVBIZ (TStockStore::NumberField); STORNO and BIZNYOMT are written false.
struct TStockMovementRow {
  QString SZALL, BIZ, KIVOK, MEGJ, EA, EB;
  double BEVET = 0, KIVET = 0, AR = 0, EGYSAR = 0;
  double KESZLE = 0, KESZL = 0;
  bool STORNOT = false;
};

enum class TNumberField { BEVBIZ, KIVBIZ };

// What one store writes. The product row is the current row of tbl_Termek (a chosen
// product, normally already in edit mode); its stock becomes NewStock, its RTTSZ the new
// serial, its KERT NewStock × the unit price (UnitPrice, which goods in also writes to
// BAR, or else the row's BAR), its KERTDAT today.
struct TStockStore {
  int64_t NewStock = 0;
  std::optional<int32_t> UnitPrice; // goods in: the new BAR
  TStockMovementRow Movement;
  TNumberField NumberField = TNumberField::BEVBIZ;
  // Cancellations: the current row of tbl_Rakt_mozg gets STORNO true in the same
  // transaction.
  bool MarkCurrentCancelled = false;
  // Goods in and out: try the lock on Config before the draw; a refusal stops silently.
  bool CheckCounterLock = true;
  // Runs with the new serial (Edit10/Edit11) before the draw.
  std::function<void(int32_t serial)> ShowSerial;
  // Runs with the document number as soon as it is drawn (Edit13).
  std::function<void(const QString& number)> ShowNumber;
  // Runs once the number is drawn, before the rows are written (the goods-out hourglass).
  std::function<void()> Drawn;
};

// The movement a store wrote: its document number and serial, and where the row lies.
struct TStoredMovement {
  QString Number;
  int32_t Serial = 0;
  QString Product;
};

// Writes store as one warehouse movement. A stock value beyond 32 bits is refused before
// the draw with "A készlet érték nem tárolható (túl nagy érték) !!!" titled
// "Hiba történt:". A stop of the counter step, or a No at a retry question while the rows
// are written, ends it silently: std::nullopt, with the product and movement tables as
// stored (re-read after a rollback). Other failures propagate after the rollback.
std::optional<TStoredMovement> StoreStockMovement(const TStockStore& store);

// After the receipt's preview: BIZNYOMT := true on the stored movement, in a post of its
// own. The movement table is left on that row.
void MarkReceiptPrinted(const TStoredMovement& movement);
