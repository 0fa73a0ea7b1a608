#include "DetailStaging.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "OsRandom.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiApplication.h"

#include <random>

namespace {
// The generator of every staging key, seeded once from the system's random source.
std::mt19937& KeyGenerator() {
  static std::mt19937 generator = [] {
    std::seed_seq::result_type seed[8];
    if (!OsRandomBytes(seed, sizeof seed))
      throw Exception("The system's random source gives no staging key");
    std::seed_seq sequence(std::begin(seed), std::end(seed));
    return std::mt19937(sequence);
  }();
  return generator;
}

constexpr int32_t KeyBound = 215752192; // keys are below it
} // namespace

TDetailStaging::TDetailStaging(TTableRef staging, TTableRef keys)
    : FStaging(std::move(staging)), FKeys(std::move(keys)) {}

std::string TDetailStaging::FilterText(int32_t key) {
  return "AZ = '" + std::to_string(key) + "'";
}

int32_t TDetailStaging::DrawKey() {
  std::uniform_int_distribution<int32_t> draw(0, KeyBound - 1);
  TQvlTable& keys = FKeys();
  for (;;) {
    const int32_t key = draw(KeyGenerator());
    keys.Refresh();
    if (!keys.Locate("AZ", Variant(key), 0)) return key;
  }
}

int TDetailStaging::KeyRows(TQvlTable& keys) const {
  int rows = 0;
  for (keys.First(); !keys.Eof(); keys.Next())
    rows += keys.FieldByName("AZ")->AsInteger() == FKey;
  return rows;
}

void TDetailStaging::Register() {
  TQvlTable& keys = FKeys();
  for (;;) {
    FKey = DrawKey();
    keys.Insert();
    PostRow(keys, [&] { keys.FieldByName("AZ")->SetAsInteger(FKey); });
    keys.Refresh();
    if (KeyRows(keys) == 1) break;
    // Another form registered the same key meanwhile: leave it that form's.
    if (keys.Locate("AZ", Variant(FKey), 0)) keys.Delete();
  }
  TQvlTable& staging = Staging();
  staging.SetFilter(std::string());
  staging.SetFiltered(false);
  staging.SetFilter(FilterText(FKey));
  staging.SetFiltered(true);
}

void TDetailStaging::Clear() {
  TQvlTable& keys = FKeys();
  RetryWhileLocked([&] { keys.Refresh(); });
  if (keys.Locate("AZ", Variant(FKey), 0)) keys.Delete();
  // Every user stages into the same table: one who has just written it still holds it for
  // a moment, which the bulk delete (no retry question of its own) waits out.
  TQvlTable& staging = Staging();
  RetryWhileLocked([&] {
    if (!ViewIsEmpty(staging)) staging.DeleteAll();
  });
}

void TDetailStaging::Restart() {
  Clear();
  Register();
}

void TDetailStaging::Release() {
  HourglassCursor hourglass;
  if (FKey >= 0) Clear();
  TQvlTable& staging = Staging();
  staging.SetFilter(std::string());
  staging.SetFiltered(false);
  FKey = -1;
}

int TDetailStaging::Count() {
  return ViewCount(Staging());
}
