// The named counters of table Config that number the registers: the document registry
// ("IKTSZ"), the strict-accounting forms ("SZSZNYSORSZ"), the warehouse documents
// ("TERMTTSZ") and the low-value assets ("TEKISERTSSZ"). A store handler draws the number of
// its new row with NextConfigCounter before it writes the row.
//
// Two users storing at the same moment never get the same number: the counter's row is put
// into edit mode (the engine's record lock) before its value is read, and the
// read-increment-write runs in one transaction of QvlDatabase1. A key without a row gets
// one with the value 1; when another user created the row meanwhile, the extra row goes and
// the step is taken again on the existing one. A number once handed out is never given
// again, also when the store that drew it fails afterwards.
#pragma once

#include <QString>

#include <functional>
#include <optional>

// How the caller turns the value into its number, and what the step shows on the way.
enum class TCounterForm {
  Registry,  // "value/year", formed by the caller after the counter is written
  Serial,    // the value itself, shown before the counter is written
  Warehouse, // "T-0000001/year", shown before the counter is written
};

struct TCounterStep {
  TCounterForm Form = TCounterForm::Serial;
  // Serial and warehouse forms: receives the value as soon as it is known (the forecast,
  // then the value drawn when another user drew in between). A stop leaves the forecast.
  std::function<void(double value)> Show;
  // Warehouse goods in and out: try the lock on Config first and stop when it is refused.
  bool CheckLockFirst = false;
};

// Draws the next value of key: the new value, or std::nullopt for a stop (the user gave the
// lock up at the retry question); the caller's store then ends silently, writing nothing.
// A database error of the lookup shows "Hiba történt !!!" titled errorTitle and the key
// counts as missing.
std::optional<double> NextConfigCounter(const QString& key, const QString& errorTitle,
                                        const TCounterStep& step);

// The value the next draw of key is expected to give (C + 1, or 1 without a row), read
// without a lock; the same lookup error as NextConfigCounter.
double PeekConfigCounter(const QString& key, const QString& errorTitle);

// The decimal text of a counter value: its shortest form (12 gives "12").
QString CounterText(double value);
// "value/year": the document registry's number.
QString FormatRegistryNumber(double value, const QString& year);
// "T-" + the value in at least seven digits + "/" + year: a warehouse document's number.
QString FormatWarehouseNumber(long long value, int year);
