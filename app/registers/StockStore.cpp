/*
 * Stores a warehouse movement: the stock value is computed and range-checked, the serial derived
 * from the product row, a document number drawn, and then the product row and the new movement row
 * are posted in one transaction. The checks and the draw come before the first edit, so a stop
 * there has changed neither row. The product table's current row is the input throughout, and the
 * movement table's current row is too when it is to be cancelled. Afterwards the new movement is
 * found again by product name and serial, also for the later printed mark.
 */
#include "StockStore.h"

#include "AppDates.h"
#include "ConfigCounter.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "Variants.h"

#include <limits>

namespace {

constexpr int64_t MaxPrice = 9'999'999'999; // ten places

void SetText(TQvlTable& table, const char* field, const QString& value) {
  table.FieldByName(field)->SetAsString(value.toStdString());
}

void SetFloat(TQvlTable& table, const char* field, double value) {
  table.FieldByName(field)->SetAsFloat(value);
}

// The value comes in already multiplied with the price that counts: UnitPrice, which is written to
// BAR here, or else the BAR left in the row. So KERT equals AKTK × BAR after either kind of store.
// The cast of NewStock relies on the caller having refused stocks above 32 bits.
void WriteProduct(TQvlTable& product, const TStockStore& store, int32_t serial, int32_t value) {
  if (product.State() != dsEdit) product.Edit();
  PostRow(product, [&] {
    product.FieldByName("AKTK")->SetAsInteger(static_cast<int32_t>(store.NewStock));
    if (store.UnitPrice) product.FieldByName("BAR")->SetAsInteger(*store.UnitPrice);
    product.FieldByName("RTTSZ")->SetAsInteger(serial);
    product.FieldByName("KERT")->SetAsInteger(value);
    SetText(product, "KERTDAT", TodayText());
  });
}

// Works on whatever row is current, so it has to run before AppendMovement, whose Insert leaves
// the cancelled row.
void MarkCancelled(TQvlTable& movements) {
  movements.Edit();
  PostRow(movements, [&] { movements.FieldByName("STORNO")->SetAsBoolean(true); });
}

void AppendMovement(TQvlTable& movements, const TStockStore& store, const TStoredMovement& stored) {
  const TStockMovementRow& row = store.Movement;
  movements.Insert();
  PostRow(movements, [&] {
    movements.FieldByName("TTSZ")->SetAsInteger(stored.Serial);
    SetText(movements, "MEGNEV", stored.Product);
    SetText(movements, "SZALL", row.SZALL);
    SetText(movements, "DAT", TodayText());
    SetText(movements, "BIZ", row.BIZ);
    // The number goes into one of the two columns and the other is written empty; MovementTypeOf
    // tells a movement's type from exactly that.
    const bool receipt = store.NumberField == TNumberField::BEVBIZ;
    SetText(movements, "BEVBIZ", receipt ? stored.Number : QString());
    SetText(movements, "KIVBIZ", receipt ? QString() : stored.Number);
    SetFloat(movements, "BEVET", row.BEVET);
    SetFloat(movements, "KIVET", row.KIVET);
    SetFloat(movements, "KESZLE", row.KESZLE);
    SetFloat(movements, "KESZL", row.KESZL);
    SetFloat(movements, "AR", row.AR);
    SetFloat(movements, "EGYSAR", row.EGYSAR);
    SetText(movements, "KIVOK", row.KIVOK);
    SetText(movements, "MEGJ", row.MEGJ);
    SetText(movements, "EA", row.EA);
    SetText(movements, "EB", row.EB);
    movements.FieldByName("STORNO")->SetAsBoolean(false);
    movements.FieldByName("STORNOT")->SetAsBoolean(row.STORNOT);
    movements.FieldByName("BIZNYOMT")->SetAsBoolean(false);
  });
}

// Makes the stored movement current: the row with its product and serial.
bool GoToMovement(TQvlTable& movements, const TStoredMovement& movement) {
  // Serials count per product, so serial 8 can exist under several names; the search needs both
  // fields.
  return movements.Locate("MEGNEV;TTSZ",
                          VarArrayOf({Variant(movement.Product.toStdString()),
                                      Variant(static_cast<int32_t>(movement.Serial))}),
                          0);
}

} // namespace

std::optional<int32_t> StockValue(int64_t stock, int64_t unitPrice) {
  // Both factors stay below 2^32 in every store, so the product is exact in 64 bits.
  const __int128 value = static_cast<__int128>(stock) * unitPrice;
  // 3,000 pieces at 1,000,000 make 3,000,000,000, above the limit of 2,147,483,647, and give no
  // value.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<QString> ProposePrice(int64_t qty, int64_t unit) {
  const __int128 price = static_cast<__int128>(qty) * unit;
  // 100,000 pieces at 100,000 make eleven digits and give no proposal, as does a negative price;
  // zero is proposed as nine blanks and "0".
  if (price < 0 || price > MaxPrice) return std::nullopt;
  return QString::number(static_cast<int64_t>(price)).rightJustified(10, u' ');
}

std::optional<TStoredMovement> StoreStockMovement(const TStockStore& store) {
  TDataModule2& data = DataModule2();
  TQvlTable& product = *data.tbl_Termek;
  TQvlTable& movements = *data.tbl_Rakt_mozg;

  const int64_t unitPrice =
      store.UnitPrice ? *store.UnitPrice : product.FieldByName("BAR")->AsInteger();
  const std::optional<int32_t> value = StockValue(store.NewStock, unitPrice);
  // The second test catches what the value cannot show: at price 0 a stock of 3,000,000,000 is
  // worth 0, yet does not fit AKTK.
  if (!value || store.NewStock > std::numeric_limits<int32_t>::max()) {
    MessageDlg(QStringLiteral("A készlet érték nem tárolható (túl nagy érték) !!!"),
               QStringLiteral("Hiba történt:"), mbOK);
    return std::nullopt;
  }

  TStoredMovement stored;
  stored.Product = QString::fromStdString(product.FieldByName("MEGNEV")->AsString());
  // With RTTSZ 7 the movement gets serial 8, and WriteProduct stores 8 back as the base of the
  // next one.
  stored.Serial = product.FieldByName("RTTSZ")->AsInteger() + 1;
  if (store.ShowSerial) store.ShowSerial(stored.Serial);

  TCounterStep step;
  step.Form = TCounterForm::Warehouse;
  step.CheckLockFirst = store.CheckCounterLock;
  const std::optional<double> counter =
      NextConfigCounter(QStringLiteral("TERMTTSZ"), QStringLiteral("Config állomány:"), step);
  // No row has been edited here yet, so a stopped draw needs no rollback; a serial already passed
  // to ShowSerial stays unused.
  if (!counter) return std::nullopt;
  stored.Number =
      FormatWarehouseNumber(static_cast<long long>(*counter), AppClock::Now().date().year());
  if (store.ShowNumber) store.ShowNumber(stored.Number);
  if (store.Drawn) store.Drawn();

  try {
    RunInTransaction(
        *data.QvlDatabase1,
        [&] {
          WriteProduct(product, store, stored.Serial, *value);
          if (store.MarkCurrentCancelled) MarkCancelled(movements);
          AppendMovement(movements, store, stored);
        },
        [&] {
          // The rows as stored again; the product stays the current one.
          const std::string name = stored.Product.toStdString();
          // A refresh need not keep the position, so the product is looked up again by the name
          // read before the transaction.
          product.Refresh();
          movements.Refresh();
          product.Locate("MEGNEV", Variant(name), 0);
        });
  } catch (const EAbort&) {
    return std::nullopt; // a No at a retry question: the question was the message
  }
  GoToMovement(movements, stored);
  return stored;
}

void MarkReceiptPrinted(const TStoredMovement& movement) {
  TQvlTable& movements = *DataModule2().tbl_Rakt_mozg;
  // Without this stop the Edit below would mark whichever row happened to be current.
  if (!GoToMovement(movements, movement))
    throw Exception("The stored movement " + movement.Number.toStdString() + " is gone");
  movements.Edit();
  PostRow(movements, [&] { movements.FieldByName("BIZNYOMT")->SetAsBoolean(true); });
}
