// The engine's exception and the routines that turn negative 16-bit results into it.
//
// Texts: engine "text" is UTF-8 in std::string; "8-bit text" (stored Char and String
// values, names inside container files, token strings) is std::string holding bytes of
// the process ANSI code page (alias AnsiString); wide values are std::u16string.
#pragma once

#include "SysExceptions.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using AnsiString = std::string;
using WideString = std::u16string;

// One argument of a formatted engine message: an integer, a float or a text.
class TQvlArg {
public:
  enum class TKind : uint8_t { Int, Float, Text };

  template <std::integral T>
  TQvlArg(T value) : FKind(TKind::Int), FInt(static_cast<int64_t>(value)) {}
  template <std::floating_point T>
  TQvlArg(T value) : FKind(TKind::Float), FFloat(static_cast<double>(value)) {}
  TQvlArg(std::string_view text) : FKind(TKind::Text), FText(text) {}
  TQvlArg(const std::string& text) : FKind(TKind::Text), FText(text) {}
  TQvlArg(const char* text) : FKind(TKind::Text), FText(text ? text : "") {}

  TKind Kind() const { return FKind; }
  int64_t AsInt() const { return FInt; }
  double AsFloat() const { return FFloat; }
  const std::string& AsText() const { return FText; }

private:
  TKind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string FText;
};

using TQvlArgs = std::vector<TQvlArg>;

// Formats a message text over typed arguments. Placeholders:
//   %[index:][-][width][.precision]type     ("%%" is a literal percent sign)
// with type s (text), d/u (integer), x (integer, upper-case hex), f/e/g (float);
// width and precision may be '*' (taken from the next integer argument); "index:" picks
// the argument for this and the following placeholders. Precision is the minimum digit
// count for d/u/x and the maximum length for s. Numbers never depend on the C locale.
// Returns false, leaving out unspecified, when an argument is missing or of the wrong
// kind for its placeholder or a placeholder is malformed; arguments left over are
// ignored. Never undefined behaviour.
bool QvlFormatMessage(std::string_view format, const TQvlArgs& args, std::string& out);

// format formatted with args; when that fails, invalidPrefix followed by the raw format.
std::string QvlFormatOrRaw(std::string_view format, const TQvlArgs& args,
                           std::string_view invalidPrefix = {});

// The prefix of a last-error message whose text could not be formatted.
constexpr std::string_view QvlInvalidMessagePrefix = "Invalid error message: ";

// Every failure inside the engine: a numeric engine error code and its message.
class EQvlEngine : public Exception {
public:
  // The table text of code, formatted with the single argument description.
  EQvlEngine(int16_t code, std::string_view description);
  // The table text of code formatted with args; the raw text when formatting fails;
  // the fixed text of the silent condition for code 9999.
  EQvlEngine(int16_t code, const TQvlArgs& args);
  EQvlEngine(int16_t code, std::initializer_list<TQvlArg> args)
      : EQvlEngine(code, TQvlArgs(args)) {}

  // The message is exactly message: recreates an exception from a recorded last error.
  static EQvlEngine CreateMsg(int16_t code, std::string message);

  int16_t Code() const { return FCode; }

protected:
  struct TExactMessage {};
  EQvlEngine(TExactMessage, int16_t code, std::string message)
      : Exception(std::move(message)), FCode(code) {}

private:
  int16_t FCode;
};

// Raised by the language and SQL compilers: an engine error with its source position.
class EQvlCompilerError : public EQvlEngine {
public:
  EQvlCompilerError(int16_t code, std::string unitName, std::string line, int32_t lineNo,
                    int32_t charNo, const TQvlArgs& args);

  std::string ErrorUnitName;
  std::string ErrorLine;
  int32_t ErrorLineNo;
  int32_t ErrorCharNo;
};

// The silent internal condition: aborts an operation without becoming the last error.
constexpr int16_t QvlSilentErrorCode = 9999;

[[noreturn]] void RaiseEngineError(int16_t code, std::string_view description);
// A non-negative result is returned; a negative one raises EQvlEngine of code -result.
int16_t CheckResult(int16_t result, const TQvlArgs& args = {});
// A non-negative result is returned; a negative one raises the silent condition.
int16_t CheckResultInternal(int16_t result);
// The error part of a result that is either a count or a negative code.
constexpr int32_t ErrorPart(int32_t value) {
  return value < 0 ? value : 0;
}

// ---- identifiers ----
// Identifier letters: A-Z, a-z, Ä Ö Ü ä ö ü; identifier characters: the letters, 0-9, '-',
// '_' and 'ß'. Names are engine text (UTF-8).

// 0 valid; 1 empty or 40 characters or more; 2 a first character that is not an
// identifier letter or a character that is not an identifier character (malformed UTF-8
// included).
int CheckIdentifier(std::string_view name);
// A first character that is not a letter becomes 'A'; later blanks become '_' and other
// non-identifier characters are dropped. The result is not cut to length.
std::string MakeIdentifier(std::string_view text);

// ---- database locations: a path, optionally '@' and a server name ----
bool IsRemoteLocation(std::string_view location);
std::string ServerOfLocation(std::string_view location);   // after the first '@'
std::string DatabaseOfLocation(std::string_view location); // before the first '@'

// ---- relation indexes ----
using TQvlRltnIdx = int16_t; // 1..254 a catalog slot, 0 none, negative an error

// A set of the values 0..255, bit n of byte n div 8.
struct TQvlRltnIdxSet {
  uint8_t Bits[32] = {};
  bool operator==(const TQvlRltnIdxSet&) const = default;
};

// 254 relation indexes; a negative entry ends the used part.
// Starts with every entry -1 (unused).
struct TQvlRltnIdxVector {
  TQvlRltnIdxVector() {
    for (TQvlRltnIdx& item : Items)
      item = -1;
  }
  TQvlRltnIdx Items[254];
};

constexpr int QvlMaxRltnIdx = 254;

// Values outside 0..255 are ignored.
void IncludeRltnIdx(TQvlRltnIdxSet& set, int idx);
void ExcludeRltnIdx(TQvlRltnIdxSet& set, int idx);
// False for values outside 0..255.
bool RltnIdxInSet(const TQvlRltnIdxSet& set, int idx);
TQvlRltnIdxSet UnionRltnIdxSets(const TQvlRltnIdxSet& a, const TQvlRltnIdxSet& b);
bool RltnIdxSetIsEmpty(const TQvlRltnIdxSet& set);
// The full set {1..254}.
void FillRltnIdxSet(TQvlRltnIdxSet& set);
const TQvlRltnIdxSet& FullRltnIdxSet();
void ClearRltnIdxSet(TQvlRltnIdxSet& set);
TQvlRltnIdxSet RltnIdxSetOf(int idx);
// {1..254} minus set: 0 and 255 are never members.
TQvlRltnIdxSet ComplementRltnIdxSet(const TQvlRltnIdxSet& set);
// a is a subset of b.
bool RltnIdxSetContains(const TQvlRltnIdxSet& a, const TQvlRltnIdxSet& b);

// The position of idx in the used part, or -1.
int FindInRltnIdxVector(const TQvlRltnIdxVector& vector, int idx);
// Stores idx at position count and counts it, unless it is there already or the vector
// is full.
void AddToRltnIdxVector(TQvlRltnIdxVector& vector, int& count, TQvlRltnIdx idx);
// The highest position whose entry is in set; 0 when there is none.
int LastVectorPosInSet(const TQvlRltnIdxVector& vector, const TQvlRltnIdxSet& set);

// ---- memo and blob values carried beside a record ----
struct TQvlBlobData {
  int32_t FieldNo = 0;
  AnsiString AnsiData;
  WideString WideData;
};
using TQvlBlobDataList = std::vector<TQvlBlobData>;

// Every entry's FieldNo 0 and both texts empty; the length is kept.
void ClearBlobDataList(TQvlBlobDataList& list);
