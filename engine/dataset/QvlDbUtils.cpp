/*
 * Connects the dataset components with the engine's callbacks and its text syntax. Open sessions
 * are traced back to their database objects through one process-wide, locked list, which the
 * password and notification callbacks search by session handle. Progress callbacks reach a dataset
 * either through a per-thread current table or through a pointer handed along by the engine. The
 * rest turns values and field lists into engine text, and runs free expressions by tokenizing
 * them, evaluating the tokens and decoding the result into a Variant.
 */
#include "QvlDbUtils.h"

#include "AnsiCodePage.h"
#include "DataSet.h"
#include "QvlDatabase.h"
#include "QvlDbConsts.h"
#include "QvlDbErrors.h"
#include "QvlFieldCodecs.h"
#include "QvlInterface.h"
#include "hvDateConversions.h"
#include "hvNumberTexts.h"

#include <algorithm>

// --- DatabaseList --------------------------------------------------------------------

void TQvlDatabaseList::Add(TQvlDatabase* database) {
  auto lock = Lock();
  FItems.push_back(database);
}

// The list holds plain pointers and does not own them, so a database must be removed before it is
// destroyed. Removing one that is not listed changes nothing.
void TQvlDatabaseList::Remove(TQvlDatabase* database) {
  auto lock = Lock();
  FItems.erase(std::remove(FItems.begin(), FItems.end(), database), FItems.end());
}

int TQvlDatabaseList::Count() {
  auto lock = Lock();
  return static_cast<int>(FItems.size());
}

TQvlDatabaseList& DatabaseList() {
  static TQvlDatabaseList list;
  return list;
}

// The scan goes on after a hit so that a second match is noticed and reported as an error. The
// index returned stays meaningful only while the caller holds the list lock.
int FindDatabaseIndex(std::string_view name, const TQvlDatabase* skip) {
  auto lock = DatabaseList().Lock();
  const std::vector<TQvlDatabase*>& items = DatabaseList().Items();
  int found = -1, matches = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] != skip && SameText(items[i]->DatabaseName(), name)) {
      found = static_cast<int>(i);
      ++matches;
    }
  if (matches > 1) DatabaseErrorFmt(SDatabaseNameNotUnique, {name});
  return found;
}

TQvlDatabase* FindDatabase(std::string_view name, const TQvlDatabase* skip) {
  // Held across both the search and the indexing, so no other thread can shift the entries in
  // between. FindDatabaseIndex locks again, which relies on the lock being re-entrant.
  auto lock = DatabaseList().Lock();
  const int index = FindDatabaseIndex(name, skip);
  return index < 0 ? nullptr : DatabaseList().Items()[size_t(index)];
}

// --- CurrentTable and the callbacks ----------------------------------------------------

namespace {

// One slot per thread, so operations running in parallel do not report progress to each other's
// table.
thread_local TDataSet* GCurrentTable = nullptr;

std::mutex& DefaultPasswordLock() {
  static std::mutex lock;
  return lock;
}
TQvlDefaultPasswordHandler& DefaultPasswordHandler() {
  static TQvlDefaultPasswordHandler handler;
  return handler;
}

// The engine's key buffer holds 256 units; a key handed back is cut to 80 characters.
constexpr size_t MaxKeyLength = 80;

// Answers 1 to stop the operation and 0 to go on. A null table, or one without the hooks or a
// handler, lets it go on.
int16_t ReportProgress(TDataSet* table, int32_t done, int32_t total) {
  auto* hooks = dynamic_cast<TQvlDataSetHooks*>(table);
  if (!hooks || !hooks->ProgressHandler()) return 0;
  // The product is taken in 64 bits because done * 100 passes the 32-bit limit from about 21.5
  // million records. An empty total counts as finished, which also avoids dividing by zero.
  const int percent =
      total <= 0 ? 100 : static_cast<int>(int64_t(done) * 100 / int64_t(total));
  bool stop = false;
  hooks->ProgressHandler()(*table, percent, stop);
  return stop ? 1 : 0;
}

} // namespace

TDataSet* CurrentTable() {
  return GCurrentTable;
}

void SetCurrentTable(TDataSet* table) {
  GCurrentTable = table;
}

int16_t ProgressOfCurrentTable(int32_t done, int32_t total) {
  return ReportProgress(GCurrentTable, done, total);
}

// The pointer must have been a TDataSet* when it became void*, since the cast back cannot adjust
// the address of another base class.
int16_t ProgressOfTable(int32_t done, int32_t total, void* table) {
  return ReportProgress(static_cast<TDataSet*>(table), done, total);
}

void SetDefaultPasswordHandler(TQvlDefaultPasswordHandler handler) {
  std::lock_guard guard(DefaultPasswordLock());
  DefaultPasswordHandler() = std::move(handler);
}

// Answers 0 when a key was supplied and 1 to give up. The handler of the session's database is
// asked first, and the default handler only if that database has none or no database matches. An
// answer counts only when the handler also sets retry.
int16_t DatabasePasswordCallback(int16_t sessHdl, const char16_t* tableName, char16_t* key) {
  // Called by the engine (C linkage side): nothing may escape.
  try {
    const std::string name = tableName ? WideToUtf8(tableName) : std::string();
    std::string answer;
    bool retry = false, asked = false;
    {
      auto lock = DatabaseList().Lock();
      for (TQvlDatabase* database : DatabaseList().Items())
        if (database->Handle() == sessHdl) {
          if (database->OnPassword) {
            database->OnPassword(*database, name, answer, retry);
            asked = true;
          }
          // The first database with this session handle decides; later ones on the same session
          // are not asked.
          break;
        }
    }
    if (!asked) {
      TQvlDefaultPasswordHandler handler;
      {
        // The handler is copied under the lock and called after its release, so it may itself call
        // SetDefaultPasswordHandler without a deadlock.
        std::lock_guard guard(DefaultPasswordLock());
        handler = DefaultPasswordHandler();
      }
      if (!handler) return 1;
      handler(name, answer, retry);
    }
    if (!retry) return 1;
    if (key) {
      std::u16string wide = Utf8ToWide(answer);
      if (wide.size() > MaxKeyLength) wide.resize(MaxKeyLength);
      std::copy(wide.begin(), wide.end(), key);
      key[wide.size()] = 0;
    }
    return 0;
  } catch (...) {
    ApplicationHandleException(std::current_exception());
    return 1;
  }
}

// Unlike the password callback, this goes on after a match, so every database sharing the session
// is told, unless one throws and ends the loop.
void DispatchDatabaseNotification(int16_t sessHdl, int16_t tableHdl, int32_t recNoA,
                                  int32_t recNoB) {
  try {
    auto lock = DatabaseList().Lock();
    for (TQvlDatabase* database : DatabaseList().Items())
      if (database->Handle() == sessHdl) database->NotifyDataSet(tableHdl, recNoA, recNoB);
  } catch (...) {
    ApplicationHandleException(std::current_exception());
  }
}

// --- Texts for the engine --------------------------------------------------------------

namespace {

// Inner single quotes are doubled so that they do not end the literal: O'Neil becomes 'O''Neil'.
std::string Quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result + "'";
}

} // namespace

std::string VariantToLiteral(const Variant& value, TQvlDbDataType type, int precision) {
  switch (static_cast<TQvlDbDataType>(type & 0x7F)) {
  case dtFloat:
    return FloatToStrInvariant(value.AsDouble());
  case dtInteger:
  case dtSmallInt:
  case dtByte:
  case dtAutoInc:
  case dtLargeInt:
    return IntText(value.AsInt64());
  case dtBoolean:
    // A true Boolean reads as -1; any other non-zero number counts as true as well.
    return value.AsInt64() != 0 ? "True" : "False";
  case dtDate:
    return FormatDateTime("dd.mm.yyyy", value.AsDateTime());
  case dtTime: {
    std::string text = FormatDateTime("hh:nn:ss.zzz", value.AsDateTime());
    // Precision 1 to 4 keeps hours, minutes, seconds or milliseconds: 14:05:09.250 is cut to 14,
    // 14:05, 14:05:09 or left whole. Other values leave the full text.
    static const size_t Lengths[] = {2, 5, 8, 12};
    if (precision >= 1 && precision <= 4) text.resize(std::min(text.size(), Lengths[precision - 1]));
    return text;
  }
  case dtDateTime:
    return FormatDateTime("dd.mm.yyyy_hh:nn:ss.zzz", value.AsDateTime());
  default:
    return Quoted(VarToStr(value));
  }
}

std::string FieldListToEngine(std::string_view text) {
  if (text.empty() || text.front() == '(') return std::string(text);
  std::string result;
  for (const std::string& name : SplitFieldNames(text)) {
    if (!result.empty()) result += ',';
    result += name;
  }
  return result;
}

// Takes the text up to the next comma outside quotes and leaves position just behind that comma,
// ready for the next call. From Upper("a,b"),Name the first call yields Upper("a,b") and position
// 13.
bool NextExpression(std::string_view text, size_t& position, std::string& result) {
  result.clear();
  bool inSingle = false, inDouble = false;
  while (position < text.size()) {
    const char c = text[position++];
    // A doubled quote inside a literal flips the flag twice and so leaves the state as it was.
    if (c == '\'') inSingle = !inSingle;
    if (c == '"') inDouble = !inDouble;
    if (c == ',' && !inSingle && !inDouble) break;
    result += c;
  }
  return !result.empty();
}

// --- Free expressions ------------------------------------------------------------------

Variant EvaluatedValueToVariant(int16_t columnType, const uint8_t* buffer, int32_t size) {
  // Evaluated values come in the stored form of a nullable column of the current level.
  constexpr int16_t level = 6;
  const bool indicator = true;
  // An unassigned Variant means there was no value or its type is not handled; Null() means a
  // handled type whose value is null or too short.
  if (!buffer || size <= 0) return Variant();
  switch (columnType) {
  case qctFloat: {
    double value = 0;
    if (size < 9 || !GetDoubleField(buffer, 0, 9, level, indicator, value)) return Null();
    return Variant(value);
  }
  case qctDate: {
    int32_t packed = 0;
    // Dates are read without a null indicator, so a packed value of 0 stands for null. The size is
    // tested first, before the buffer is read.
    if (size < 4 || !GetInt32Field(buffer, 0, 4, level, false, packed) || packed == 0)
      return Null();
    return Variant::FromDateTime(double(PackedDateToDayNo(packed) - SysDateTimeDayZero));
  }
  case qctTime: {
    int64_t ticks = 0;
    if (!GetTimeField(buffer, 0, std::min<int32_t>(size, 9), level, indicator, ticks))
      return Null();
    // Ticks become a fraction of a day, so 06:00 gives 0.25.
    return Variant::FromDateTime(double(ticks) / double(TicksPerDay));
  }
  case qctDateTime: {
    TQvlTimeStamp stamp{};
    if (size < 8 || !GetTimeStampField(buffer, 0, 8, level, false, stamp) || stamp.Date == 0)
      return Null();
    return Variant::FromDateTime(QvlTimeStampToDateTime(stamp));
  }
  case qctWideString: {
    WideString text;
    if (!GetWideStrField(buffer, 0, size, level, indicator, text)) return Null();
    return Variant(std::u16string(text.begin(), text.end()));
  }
  case qctInt64: {
    int64_t value = 0;
    if (size < 9 || !GetInt64Field(buffer, 0, 9, level, indicator, value)) return Null();
    return Variant(value);
  }
  default:
    return Variant();
  }
}

Variant EvaluateExpression(int16_t sessHdl, const std::vector<int16_t>& tableHdls,
                           const std::string& expression) {
  constexpr int32_t TokenLimit = 512;
  constexpr int32_t ValueBufferSize = 8192;
  std::vector<uint8_t> tokens(TokenLimit, 0);
  const std::u16string source = Utf8ToWide(expression);
  const int16_t* handles = tableHdls.empty() ? nullptr : tableHdls.data();
  // Clamped to 32767, because a larger count would turn negative in 16 bits.
  const int16_t count = static_cast<int16_t>(std::min<size_t>(tableHdls.size(), INT16_MAX));
  int16_t result =
      QvlSessTokenize(sessHdl, 0, handles, count, tokens.data(), source.c_str(), TokenLimit);
  if (result < 0) RaiseExpressionError(sessHdl, expression, result);
  std::vector<uint8_t> value(ValueBufferSize, 0);
  const int32_t valueSize = ValueBufferSize;
  result = QvlSessEvaluateExpression(sessHdl, 0, handles, -1, tokens.data(), value.data(),
                                     &valueSize);
  // The result has two meanings: negative is an error code, otherwise it is the column type that
  // tells EvaluatedValueToVariant how to decode the buffer.
  if (result < 0) RaiseExpressionError(sessHdl, expression, result);
  return EvaluatedValueToVariant(result, value.data(), valueSize);
}
