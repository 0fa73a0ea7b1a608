/*
 * Builds, prepares and evaluates the trees behind SQL expressions and conditions. A factor
 * (literal, column, parameter, function call or nested expression) sits in a term chain joined by
 * * and /, terms are joined by + and - into expressions, and expressions are compared by boolean
 * factors, which AND lists and OR lists combine. Prepare has to run first: it binds columns to
 * record accessors and gives each operand its type, and calculation relies on both. Evaluation
 * then runs once per record, yields true, false or unknown, and collects in a relation index set
 * which relations were read. Each node can also print itself as SQL or as language text and can be
 * cloned.
 */
#include "QvlExpression.h"

#include "AnsiCodePage.h"
#include "FormatSettings.h"
#include "QvlColumnAccess.h"
#include "QvlColumnDefs.h"
#include "QvlDataFuncs.h"
#include "QvlNumericTypes.h"
#include "QvlRelation.h"
#include "QvlStringTypes.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cmath>

namespace {

const TQvlDataType* QplType(int16_t columnType) {
  return TQvlDataType::GetQuorvelPLDataType(columnType);
}

bool IsTextType(const TQvlDataType* type) {
  return type && TQvlDataType::IsStringCode(type->ColumnType());
}

bool IsNullType(const TQvlDataType* type) {
  return type && type->ColumnType() == qctNull;
}

// Releases whatever value holds and leaves it empty.
void Reset(TQvlDataValue& value) {
  value.ReleaseStorage();
}

// A copy of a value through its type; nothing for no value.
void CopyValue(const TQvlDataType* type, const TQvlDataValue& source, TQvlDataValue& target) {
  // The target is released before the source is read, so the two must be different objects. With
  // an empty source or without a type the target simply ends up empty.
  Reset(target);
  if (type && !TQvlDataType::IsEmpty(source)) type->CopyTo(source, target);
}

// Error 144 names the operand whose type could not be found out, by its SQL text.
[[noreturn]] void RaiseUntyped(const std::string& sqlText) {
  throw EQvlEngine(144, sqlText);
}

// Error 44 shows the two types that do not fit as "from->to".
[[noreturn]] void RaiseMismatch(const TQvlDataType* from, const TQvlDataType* to) {
  throw EQvlEngine(44, from->SqlName() + "->" + to->SqlName());
}

// The platform raises no exception on a floating-point overflow: an infinite or
// undefined result of finite operands is the overflow.
// The node's SQL text is made only for the error: it is costly, and this runs per record.
template <class TNode>
void CheckFloatResult(const TQvlDataType* type, const TQvlDataValue& value, const TNode& node) {
  // Values of other types, empty values and nulls pass unchecked. The finite test catches
  // infinities as well as undefined results, and both raise error 43 with the node's text.
  if (!type || type->ColumnType() != qctFloat || TQvlDataType::IsEmpty(value) ||
      type->IsNull(value))
    return;
  if (!std::isfinite(type->GetDouble(value))) throw EQvlEngine(43, node.SqlText());
}

// The character after the prefix has to be a dot, so the alias T matches T.Name but not
// Total.Name. The size test comes first because it makes the index into name valid.
bool StartsWithName(const std::string& name, const std::string& prefix) {
  return name.size() > prefix.size() && name[prefix.size()] == '.' &&
         DefaultCompareText(std::string_view(name).substr(0, prefix.size()), prefix) == 0;
}

// A column name with the alias before its first "." replaced by the internal name.
bool ReplaceNameAlias(std::string& name, const std::string& alias,
                      const std::string& internalName) {
  // Cutting at the alias's length keeps the dot: with alias a and internal name x1, a.Name becomes
  // x1.Name. A name without the alias is left as it is and false is returned.
  if (alias.empty() || !StartsWithName(name, alias)) return false;
  name = internalName + name.substr(alias.size());
  return true;
}

// Each part is a comma text as written by CommaText. The merged list is sorted and holds a table
// once, even when several operands name it.
std::string CollectTables(std::initializer_list<std::string> parts) {
  std::vector<std::string> tables;
  for (const std::string& part : parts)
    AddInvolvedTables(tables, part);
  return CommaText(tables);
}

// In an additive chain whatever is not a minus prints as a plus. Otherwise only the four
// multiplicative operators have a text.
std::string OperatorSqlText(TQvlDataBinaryOperator op, bool additive) {
  if (additive) return op == dboMinus ? " - " : " + ";
  switch (op) {
  case dboMultiply:
    return "*";
  case dboDivide:
    return "/";
  case dboDiv:
    return " DIV ";
  case dboMod:
    return " MOD ";
  default:
    return "";
  }
}

std::string OperatorEasyText(TQvlDataBinaryOperator op) {
  switch (op) {
  case dboMultiply:
    return " * ";
  case dboDivide:
    return " / ";
  case dboDiv:
    return " div ";
  case dboMod:
    return " mod ";
  default:
    return "";
  }
}

// A bare literal or parameter operand, typed by what it is compared with.
bool IsSingleLiteralOrParam(const TQvlExpression* e) {
  // Such an operand has no type of its own to rely on, so TQvlBooleanFactor::Prepare leaves it
  // until the other side of the comparison is prepared. A null expression answers false.
  if (!e || !e->IsSingleFactor()) return false;
  const TQvlFactor* f = e->FirstFactor();
  return f->IsLiteral() || f->IsParam();
}

// Splits a text into three runs of digits separated by single non-digit characters.
bool SplitDateParts(std::string_view text, int32_t parts[3], int digits[3]) {
  // "2024.5.17" gives the parts 2024, 5, 17 and the digit counts 4, 1, 2. The separators may be
  // any non-digit and need not be the same. The digit counts are returned because the century rule
  // in PackParts depends on how many digits were written, not on the number.
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= text.size() || (text[i] >= '0' && text[i] <= '9')) return false;
      ++i;
    }
    int32_t n = 0;
    int count = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // A sixth digit is refused, which keeps n at 99999 or below and so away from an overflow.
      if (count == 5) return false;
      n = n * 10 + (text[i] - '0');
      ++count;
      ++i;
    }
    if (count == 0) return false;
    parts[k] = n;
    digits[k] = count;
  }
  // Text left over after the third run makes the whole text invalid.
  return i == text.size();
}

int PackParts(int year, int month, int day, int yearDigits, int32_t& date) {
  // A year written with one or two digits gets a century: 29 becomes 2029 and 30 becomes 1930. A
  // year written with more digits is taken as it stands. The result is 0 for success and 1 when no
  // date can be packed from the parts; date is then left untouched.
  if (yearDigits <= 2 && year < 100) year += year < 30 ? 2000 : 1900;
  const int32_t packed = EncodePackedDate(year, month, day);
  if (packed < 0) return 1;
  date = packed;
  return 0;
}

// A date in the user's short-date format: the order of year, month and day follows the
// format's pattern ("yyyy.MM.dd": year first).
int LocalTextToPackedDate(std::string_view text, int32_t& date) {
  // Each of y, m and d gets the position at which it first appears in the pattern, and a run of
  // the same letter counts once. For "dd/MM/yyyy" the day gets 0, the month 1 and the year 2, so
  // in "17/05/2024" the year is read from the third part. A letter that the pattern lacks keeps
  // its default position.
  const std::string& pattern = UserFormatSettings().ShortDateFormat;
  int order[3] = {0, 1, 2}; // positions of year, month, day
  int next = 0;
  char last = 0;
  for (char c : pattern) {
    // Setting this bit turns an ASCII capital into its small letter, so MM and mm are read alike.
    const char lower = static_cast<char>(c | 0x20);
    if ((lower == 'y' || lower == 'm' || lower == 'd') && lower != last && next < 3)
      order[lower == 'y' ? 0 : lower == 'm' ? 1 : 2] = next++;
    if (lower == 'y' || lower == 'm' || lower == 'd') last = lower;
  }
  int32_t parts[3];
  int digits[3];
  if (!SplitDateParts(text, parts, digits)) return 1;
  return PackParts(parts[order[0]], parts[order[1]], parts[order[2]], digits[order[0]], date);
}

int LocalTextToTimeStamp(std::string_view text, TQvlTimeStamp& stamp) {
  // An underscore is preferred as the separator of date and time, then a blank. A text with
  // neither, but with a colon, is left to the engine's own time stamp reader.
  size_t sep = text.find('_');
  if (sep == std::string_view::npos) sep = text.find(' ');
  if (sep == std::string_view::npos && text.find(':') != std::string_view::npos)
    return StrToQvlTimeStamp(text, stamp);
  stamp.Time = 0;
  // Without a separator the substring is the whole text, and the stamp means midnight of that day.
  // On a failure stamp may already be partly filled, so callers use it only after a result of 0.
  if (LocalTextToPackedDate(text.substr(0, sep), stamp.Date) != 0) return 1;
  if (sep == std::string_view::npos) return 0;
  int32_t ms;
  // A time has to lie within the day: one that reaches MsPerDay, such as 24:00, is refused here
  // and not carried into the next day.
  if (StrToTimeMs(text.substr(sep + 1), ms) != 0 || ms >= MsPerDay) return 1;
  stamp.Time = ms;
  return 0;
}

bool SameWord(const std::string& text, std::string_view word) {
  return text.size() == word.size() && DefaultCompareText(text, word) == 0;
}

} // namespace

// ---- routines of the unit --------------------------------------------------------------

int StrToLiteralDate(std::string_view text, int32_t& date) {
  // The engine's own date form is tried first, and only a text with a dot gets the second chance.
  // Exactly four digits of year are required there, so 17.05.2024 is refused and not read with the
  // day as the year.
  if (StrToPackedDate(text, date) == 0) return 0;
  // The fixed user form yyyy.mm.dd: four digits of year first.
  int32_t parts[3];
  int digits[3];
  if (text.find('.') == std::string_view::npos || !SplitDateParts(text, parts, digits) ||
      digits[0] != 4)
    return 1;
  // The digit count 4 is passed on so that PackParts leaves the year alone.
  return PackParts(parts[0], parts[1], parts[2], 4, date);
}

// The engine's own form is tried first, then a date in either literal form with an optional time
// after "_" or a blank. A date alone, or one followed by a bare separator, means midnight. As in
// the local variant, stamp is valid only when 0 is returned.
int StrToLiteralTimeStamp(std::string_view text, TQvlTimeStamp& stamp) {
  if (StrToQvlTimeStamp(text, stamp) == 0) return 0;
  size_t sep = text.find('_');
  if (sep == std::string_view::npos) sep = text.find(' ');
  int32_t date;
  if (StrToLiteralDate(text.substr(0, sep), date) != 0) return 1;
  stamp.Date = date;
  stamp.Time = 0;
  if (sep == std::string_view::npos || sep + 1 == text.size()) return 0;
  int32_t ms;
  if (StrToTimeMs(text.substr(sep + 1), ms) != 0 || ms >= MsPerDay) return 1;
  stamp.Time = ms;
  return 0;
}

// dataType works in both directions. A type given by the caller is kept and the value is stored
// through it; with none, a type that suits columnType is chosen and handed back. The value is
// built in a local and moved out at the very end, so an unreadable text raises an error and leaves
// value as it was.
void StringToDataValue(const std::string& text, int16_t columnType, TQvlDataValue& value,
                       bool localFormats, const TQvlDataType*& dataType) {
  auto fail = [&](int16_t code) { throw EQvlEngine(code, text); };
  auto choose = [&](const TQvlDataType* type) {
    if (!dataType) dataType = type;
  };
  TQvlDataValue result;
  switch (columnType) {
  case qctChar:
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo: {
    // The length of the chosen type is counted in UTF-16 units of the converted text, not in bytes
    // of the UTF-8 input.
    const WideString wide = Utf8ToWide(text);
    const bool ansi = columnType != qctWideString && columnType != qctWideMemo;
    choose(TQvlDataType::GetApproxStringType(ansi ? qctString : qctWideString, true,
                                             static_cast<int32_t>(wide.size()), "", 6));
    // A type of the caller that is qctChar takes the text in the ANSI code page; the other text
    // types are given the wide text.
    if (dataType->ColumnType() == qctChar)
      dataType->SetAnsiString(result, Utf8ToAnsi(text));
    else
      dataType->SetWideString(result, wide);
    break;
  }
  case qctFloat: {
    double d;
    // The form with a decimal point is tried first, whatever the user's settings are. The local
    // separator is accepted only when local formats are asked for and the text has no point: with
    // a comma as separator "1,5" is read as 1.5, while "1.234,5" raises error 46 because it is not
    // clear what the point means.
    if (!TryStrToDoubleA(text, d)) {
      std::string local = text;
      const char separator = UserFormatSettings().DecimalSeparator;
      const bool canTryLocal = localFormats && separator != '.' &&
                               local.find('.') == std::string::npos &&
                               local.find(separator) != std::string::npos;
      if (canTryLocal) std::replace(local.begin(), local.end(), separator, '.');
      if (!canTryLocal || !TryStrToDoubleA(local, d)) fail(46);
    }
    choose(TQvlDataType::GetFloatType(qctFloat, true, 4, 6));
    dataType->SetDouble(result, d);
    break;
  }
  case qctBoolean: {
    int64_t b;
    // The words of both languages are accepted, compared under the engine's identifier comparison.
    // Digits are not: "1" raises error 44.
    if (SameWord(text, "Ja") || SameWord(text, "True"))
      b = 1;
    else if (SameWord(text, "Nein") || SameWord(text, "False"))
      b = 0;
    else
      throw EQvlEngine(44, "\"" + text + "\"->" + QplType(qctBoolean)->SqlName());
    choose(QplType(qctBoolean));
    dataType->SetInteger(result, b);
    break;
  }
  case qctDate: {
    int32_t date;
    const int r = localFormats ? LocalTextToPackedDate(text, date) : StrToLiteralDate(text, date);
    if (r != 0) fail(137);
    choose(QplType(qctDate));
    dataType->SetDate(result, date);
    break;
  }
  case qctEnum: {
    int64_t n;
    // A whole number is taken as the ordinal itself. A name can be resolved only through the
    // enumeration type that the caller passed in dataType; without one, or with a name that type
    // does not know, error 50 is raised.
    if (!TryTextToInt64(text, n)) {
      const auto* e = dynamic_cast<const TQvlEnumType*>(dataType);
      int32_t v = 0;
      if (!e || !e->TryFindEnumValue(text, v)) fail(50);
      n = v;
    }
    choose(QplType(qctEnum));
    dataType->SetInteger(result, n);
    break;
  }
  case qctBlob: {
    // A blob gets the UTF-16 bytes of the text, two for each unit, so "AB" becomes 4 bytes.
    const WideString wide = Utf8ToWide(text);
    choose(TQvlDataType::GetBinaryType(qctBlob, true, 0, 6));
    dataType->SetBytes(result, wide.data(), nullptr, static_cast<int32_t>(wide.size() * 2), 0);
    break;
  }
  case qctRelation:
    // The text is not read: a relation value made from text is null.
    choose(TQvlDataType::GetDataType(qctRelation, true, 6));
    dataType->SetNull(result);
    break;
  case qctTime: {
    int32_t ms;
    // The text is read in milliseconds and stored in ticks, so the conversion below must stay. A
    // time of 24:00 or later raises error 140.
    if (StrToTimeMs(text, ms) != 0 || ms >= MsPerDay) fail(140);
    choose(QplType(qctTime));
    dataType->SetTime(result, MsToTicks(ms));
    break;
  }
  case qctDateTime: {
    TQvlTimeStamp stamp;
    const int r =
        localFormats ? LocalTextToTimeStamp(text, stamp) : StrToLiteralTimeStamp(text, stamp);
    if (r != 0) fail(158);
    choose(QplType(qctDateTime));
    dataType->SetTimeStamp(result, stamp);
    break;
  }
  case qctGuid: {
    TGUID guid;
    if (!StringToGuid(text, guid)) fail(46);
    choose(TQvlDataType::GetDataType(qctGuid, true, 6));
    dataType->SetGuid(result, guid);
    break;
  }
  case qctInt16:
  case qctByte:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctInt64: {
    int64_t n;
    if (!TryTextToInt64(text, n)) fail(46);
    choose(TQvlDataType::GetDataType(columnType, true, 6));
    dataType->SetInteger(result, n);
    break;
  }
  default:
    // An unsupported column type is no error: value and dataType keep what the caller passed in,
    // so a caller that needs a value has to test for an empty one.
    return;
  }
  value = std::move(result);
}

std::string DataValueToString(const TQvlDataValue& value, const TQvlDataType* dataType) {
  // Empty and null are different here: a value that was not set prints as nothing, a null prints
  // as "<null>".
  if (!dataType || TQvlDataType::IsEmpty(value)) return {};
  if (dataType->IsNull(value)) return "<null>";
  switch (dataType->ColumnType()) {
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo:
  case qctEnum:
    return WideToUtf8(dataType->GetWideString(value));
  case qctInt16:
  case qctByte:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctInt64:
    return IntText(dataType->GetInteger(value));
  case qctFloat:
    return FloatToShortestStr(dataType->GetDouble(value));
  case qctBoolean:
    return dataType->GetInteger(value) != 0 ? "True" : "False";
  case qctDate:
    return PackedDateToText(dataType->GetDate(value));
  case qctTime:
    return TicksToTimeStr(4, dataType->GetTime(value));
  case qctDateTime: {
    TQvlTimeStamp stamp;
    dataType->GetTimeStamp(value, stamp);
    return QvlTimeStampToText(stamp, 4);
  }
  case qctGuid: {
    TGUID guid;
    dataType->GetGuid(value, guid);
    return GuidToString(guid);
  }
  default:
    return {};
  }
}

std::string SqlBracketedName(const std::string& name) {
  // A name without "]" goes into brackets with each "[" doubled, so a[b prints as [a[[b]. A name
  // that contains "]" cannot be closed safely by one, so it goes into double quotes instead, with
  // inner quotes doubled.
  if (name.find(']') == std::string::npos) {
    std::string out = "[";
    for (char c : name) {
      out += c;
      if (c == '[') out += '[';
    }
    return out + "]";
  }
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string SqlQuotedString(const std::string& text) {
  // Doubling the quotes lets the text be read back unchanged: it's is written as 'it''s'.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string CommaText(const std::vector<std::string>& items) {
  // Items that hold a blank, a comma or a quote are quoted: Orders and Order Items give
  // Orders,"Order Items". AddInvolvedTables reads this form back, so the two must be changed
  // together.
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& item = items[i];
    if (item.find_first_of(" ,\"") == std::string::npos) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      out += c;
      if (c == '"') out += '"';
    }
    out += '"';
  }
  return out;
}

void AddInvolvedTables(std::vector<std::string>& tables, const std::string& commaText) {
  // Merges the names of a comma text into tables. The list must already be sorted under
  // DefaultCompareText, because the place of each name is found by binary search; inserting in
  // this way keeps it sorted for the next call.
  if (commaText.empty()) return;
  std::vector<std::string> names;
  // Reads the comma text written by CommaText back.
  size_t i = 0;
  // The loop also runs once with i at the end of the text, so that an empty item after a last
  // comma is read like other empty items. Empty names are dropped below.
  while (i <= commaText.size()) {
    std::string item;
    if (i < commaText.size() && commaText[i] == '"') {
      ++i;
      while (i < commaText.size()) {
        if (commaText[i] == '"') {
          // Two quotes in a row inside a quoted item stand for one quote of the name; a single one
          // ends the item.
          if (i + 1 < commaText.size() && commaText[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += commaText[i++];
      }
      while (i < commaText.size() && commaText[i] != ',')
        item += commaText[i++];
    } else {
      while (i < commaText.size() && commaText[i] != ',')
        item += commaText[i++];
    }
    names.push_back(item);
    ++i;
  }
  for (const std::string& name : names) {
    if (name.empty()) continue;
    auto at = std::lower_bound(
        tables.begin(), tables.end(), name,
        [](const std::string& a, const std::string& b) { return DefaultCompareText(a, b) < 0; });
    // Names that compare as equal are kept once, in the spelling that came first.
    if (at == tables.end() || DefaultCompareText(*at, name) != 0) tables.insert(at, name);
  }
}

// ---- operand base ----------------------------------------------------------------------

TQvlFactor::TQvlFactor(const TQvlFactor& source)
    : TQvlSyntaxNode(), FSign(source.FSign), FDataType(source.FDataType) {
  // The value is copied through its type and not member by member, so that the copy does not share
  // storage with the source. The type object itself is shared.
  CopyValue(FDataType, source.FValue, FValue);
}

// For callers that do not need to know which relations were read: the collected set is dropped.
void TQvlFactor::Calculate(TQvlDataValue& value) {
  TQvlRltnIdxSet rltnIdxs;
  DoCalculate(value, rltnIdxs);
}

void TQvlFactor::ApplySign(TQvlDataValue& value) const {
  // Only a minus changes the value; a plus is kept for the printed text. The negation is computed
  // into a second value, since input and output of the calculation must not be the same object
  // here.
  if (FSign != sfsMinus || !FDataType || TQvlDataType::IsEmpty(value)) return;
  TQvlDataValue negated;
  FDataType->CalculateWith(duoMinus, negated, value, FDataType);
  value = std::move(negated);
}

// ---- simple operand --------------------------------------------------------------------

std::unique_ptr<TQvlSimpleFactor>
TQvlSimpleFactor::CreateColumnReference(const std::string& columnName) {
  auto f = std::make_unique<TQvlSimpleFactor>();
  f->SetColumnName(columnName);
  return f;
}

std::unique_ptr<TQvlSimpleFactor>
TQvlSimpleFactor::CreateExpression(std::unique_ptr<TQvlExpression> expression) {
  auto f = std::make_unique<TQvlSimpleFactor>();
  f->SetExpression(std::move(expression));
  return f;
}

std::unique_ptr<TQvlSimpleFactor> TQvlSimpleFactor::CreateLiteral(const TQvlDataValue& value,
                                                                  const TQvlDataType* dataType) {
  auto f = std::make_unique<TQvlSimpleFactor>();
  f->SetLiteralValue(value, dataType);
  return f;
}

std::unique_ptr<TQvlSimpleFactor> TQvlSimpleFactor::CreateLiteral(const std::string& text,
                                                                  int16_t columnType) {
  // Only the text and the type are stored; the value is parsed by Prepare. A string type is made
  // just long enough for the text, counted in UTF-16 units.
  const TQvlDataType* type;
  if (columnType == qctString || columnType == qctWideString)
    type = TQvlDataType::GetApproxStringType(columnType, false,
                                             static_cast<int32_t>(Utf8ToWide(text).size()), "", 6);
  else
    type = TQvlDataType::GetDataType(columnType, true, 6);
  auto f = std::make_unique<TQvlSimpleFactor>();
  f->SetLiteralValue(text, type);
  return f;
}

// Nested expressions and function calls are cloned, but the record accessor, the parameter's
// variable and the placement are shared with the source. A clone of a prepared operand therefore
// reads the same current record; to read another one it has to be prepared again in that context.
TQvlSimpleFactor::TQvlSimpleFactor(const TQvlSimpleFactor& source)
    : TQvlFactor(source), FVariables(source.FVariables), FType(source.FType),
      FColumnNameOrLiteral(source.FColumnNameOrLiteral), FLiteralSize(source.FLiteralSize),
      FParameterName(source.FParameterName),
      FExpression(source.FExpression ? source.FExpression->Clone() : nullptr),
      FSqlFunction(source.FSqlFunction ? source.FSqlFunction->Clone() : nullptr),
      FVariable(source.FVariable), FAccessor(source.FAccessor), FRltnPos(source.FRltnPos),
      FFieldNo(source.FFieldNo), FColumnPosition(source.FColumnPosition),
      FPlacedRelation(source.FPlacedRelation), FPlacedRltnIdx(source.FPlacedRltnIdx),
      FPlacedType(source.FPlacedType) {
  CopyValue(FDataType, source.FLiteralValue, FLiteralValue);
}

TQvlSimpleFactor::~TQvlSimpleFactor() = default;

std::unique_ptr<TQvlFactor> TQvlSimpleFactor::Clone() const {
  return std::unique_ptr<TQvlFactor>(new TQvlSimpleFactor(*this));
}

// Empties whatever any kind of operand uses, so that switching the kind leaves no remains behind.
// The sign is kept. FType and FDataType are not touched, so each setter assigns both after this
// call. Arguments that refer to this operand's own text or value would be cleared before they are
// read.
void TQvlSimpleFactor::ClearKind() {
  FExpression.reset();
  FSqlFunction.reset();
  Reset(FLiteralValue);
  FColumnNameOrLiteral.clear();
  FParameterName.clear();
  FVariable = nullptr;
  FAccessor = nullptr;
  FRltnPos = 0;
  FFieldNo = 0;
  FColumnPosition = -1;
  FPlacedType = nullptr;
  FLiteralSize = 0;
}

void TQvlSimpleFactor::SetColumnName(const std::string& name) {
  ClearKind();
  FType = sftColumn;
  FColumnNameOrLiteral = name;
  FDataType = nullptr;
}

void TQvlSimpleFactor::SetExpression(std::unique_ptr<TQvlExpression> expression) {
  ClearKind();
  FType = sftExpression;
  FExpression = std::move(expression);
  FDataType = nullptr;
}

// Keeps the value and, for printing, its text. A value that cannot be converted to text still
// makes a valid literal whose text is empty. The literal counts as prepared from here on, because
// PrepareLiteral leaves a literal alone once it has a value.
void TQvlSimpleFactor::SetLiteralValue(const TQvlDataValue& value, const TQvlDataType* dataType) {
  ClearKind();
  FType = sftLiteral;
  FDataType = dataType;
  if (!dataType || dataType->ColumnType() == qctNull || dataType->IsNull(value)) {
    FColumnNameOrLiteral = "NULL";
  } else {
    try {
      FColumnNameOrLiteral = WideToUtf8(dataType->ConvertToString(value));
    } catch (const Exception&) {
      FColumnNameOrLiteral.clear();
    }
  }
  // The size is counted in bytes of the UTF-8 text.
  FLiteralSize = static_cast<int32_t>(FColumnNameOrLiteral.size());
  CopyValue(dataType, value, FLiteralValue);
}

// Leaves the value empty on purpose: PrepareLiteral parses the text later, when the column that it
// is compared with, and so the wanted type, is known.
void TQvlSimpleFactor::SetLiteralValue(const std::string& text, const TQvlDataType* dataType) {
  ClearKind();
  FType = sftLiteral;
  FDataType = dataType;
  FColumnNameOrLiteral = text;
  FLiteralSize = static_cast<int32_t>(text.size());
}

// Puts the text, type and value of a fresh literal into this prepared one and prepares it against
// the same column reference, without touching the rest of the tree. The answer is true when the
// type came out the same. On false after two literals the new content is already in place, but
// whatever was derived from the old type has to be prepared again.
bool TQvlSimpleFactor::RetakeLiteral(const TQvlSimpleFactor& fresh, TQvlPrepareOptions options) {
  if (FType != sftLiteral || fresh.FType != sftLiteral) return false;
  const TQvlDataType* prepared = FDataType;
  FDataType = fresh.FDataType;
  FColumnNameOrLiteral = fresh.FColumnNameOrLiteral;
  FLiteralSize = fresh.FLiteralSize;
  CopyValue(fresh.FDataType, fresh.FLiteralValue, FLiteralValue);
  PrepareLiteral(options);
  return FDataType == prepared;
}

void TQvlSimpleFactor::SetParameterName(const std::string& name) {
  ClearKind();
  FType = sftParameter;
  FParameterName = name;
  FDataType = nullptr;
}

void TQvlSimpleFactor::SetSqlFunction(std::unique_ptr<TQvlFunction> function) {
  ClearKind();
  FType = sftFunction;
  FSqlFunction = std::move(function);
  FDataType = nullptr;
}

TQvlRltnIdx TQvlSimpleFactor::RltnIdx() const {
  return FAccessor ? AccessorRltnIdx(FAccessor) : TQvlRltnIdx(0);
}

bool TQvlSimpleFactor::GetIsAggregated() const {
  if (FExpression) return FExpression->IsAggregated();
  if (FSqlFunction) return FSqlFunction->IsAggregated();
  return false;
}

// Parameters and outer references count as constant because their value does not depend on the
// current record of this level, although it may differ from one run to the next. Columns do depend
// on it.
bool TQvlSimpleFactor::GetIsConstant() const {
  switch (FType) {
  case sftFunction:
    return FSqlFunction->IsConstant();
  case sftExpression:
    return FExpression->IsConstant();
  case sftLiteral:
  case sftParameter:
  case sftOuterReference:
    return true;
  default:
    return false;
  }
}

std::string TQvlSimpleFactor::GetLiteralValue() const {
  return FType == sftLiteral ? FColumnNameOrLiteral : std::string();
}

std::string TQvlSimpleFactor::GetLiteralValueAnsi() const {
  return FType == sftLiteral ? Utf8ToAnsi(FColumnNameOrLiteral) : std::string();
}

// Only a qualified column names its table: Orders.Id gives Orders, a plain Id gives nothing, even
// after Prepare has found its relation.
std::string TQvlSimpleFactor::GetInvolvedTables() const {
  switch (FType) {
  case sftColumn: {
    const size_t dot = FColumnNameOrLiteral.find('.');
    if (dot == std::string::npos) return {};
    return CommaText({FColumnNameOrLiteral.substr(0, dot)});
  }
  case sftExpression:
    return FExpression->InvolvedTables();
  case sftFunction:
    return FSqlFunction->InvolvedTables();
  default:
    return {};
  }
}

void TQvlSimpleFactor::PrepareLiteral(TQvlPrepareOptions options) {
  // A literal that has a value is finished, so preparing a tree again does not parse its text
  // again.
  if (!TQvlDataType::IsEmpty(FLiteralValue)) return;
  if (IsNullType(FDataType)) {
    FDataType->SetNull(FLiteralValue);
    return;
  }
  const TQvlDataType* type = FDataType;
  // The accessor is the one of the column this literal is compared with, put here by
  // SetReferenceExpression. If the type codes differ, the text is read as the column's type: '5'
  // compared with an integer column becomes the number 5. With equal codes the literal keeps its
  // own type.
  if (FAccessor) {
    const TQvlDataType* columnType = AccessorColumnType(FAccessor, FFieldNo);
    if (!type || columnType->ColumnType() != type->ColumnType()) {
      type = TQvlDataType::GetVariableType(columnType);
      // A text compared with a bounded text column keeps every character it has: cut to
      // the column's length it could equal a value it does not equal.
      const auto* text = StringTypeOf(type);
      const int32_t length = static_cast<int32_t>(Utf8ToWide(FColumnNameOrLiteral).size());
      if (text && !text->IsMemo() && text->MaxLength() < length)
        type = TQvlDataType::GetStringType(text->ColumnType(), text->Nullable(), length,
                                           text->CollationName(), text->Level());
    }
  }
  // A literal without any type stays untyped and is no error here; the caller either gives it a
  // type through ChangeType or reports it.
  if (!type) return;
  // The parse goes into locals, so an unreadable text raises its error and leaves type and value
  // of the literal as they were.
  TQvlDataValue value;
  StringToDataValue(FColumnNameOrLiteral, type->ColumnType(), value,
                    (options & tpoLocalFormats) != 0, type);
  FDataType = type;
  FLiteralValue = std::move(value);
}

// Asks the enclosing level for a name that this level does not know. If it offers a variable, the
// operand changes its kind for good and reads that variable from then on; FColumnNameOrLiteral
// keeps the name, so a later Prepare can ask again. Otherwise the name is unknown and error 50 is
// raised.
void TQvlSimpleFactor::PrepareOuterReference(const TQvlOuterReferenceCallback& outerReference,
                                             const std::string& name) {
  TQvlSqlVariable* variable = nullptr;
  if (outerReference && outerReference(name, variable) && variable) {
    FType = sftOuterReference;
    FVariable = variable;
    FDataType = variable->DataType();
    return;
  }
  throw EQvlEngine(50, name);
}

void TQvlSimpleFactor::Prepare(TQplContext* context, TQvlPrepareOptions options,
                               const TQvlOuterReferenceCallback& outerReference) {
  switch (FType) {
  case sftFunction:
    FSqlFunction->Prepare(context, options, outerReference);
    FDataType = FSqlFunction->DataType();
    break;
  case sftExpression:
    FExpression->Prepare(context, options, outerReference);
    FDataType = FExpression->DataType();
    break;
  case sftLiteral:
    PrepareLiteral(options);
    break;
  case sftColumn: {
    TQvlRecordAccess* accessor;
    int16_t rltnPos, fieldNo;
    // The operand's own scope is asked before the enclosing one, so an inner column hides an outer
    // column of the same name.
    if (FindContextColumn(context, FColumnNameOrLiteral, accessor, rltnPos, fieldNo)) {
      FAccessor = accessor;
      FRltnPos = rltnPos;
      FFieldNo = fieldNo;
      FDataType = TQvlDataType::GetVariableType(AccessorColumnType(accessor, fieldNo));
      // Placed once: evaluations read the column at its position in the current record.
      FPlacedRelation = accessor->GetRelation();
      FPlacedRltnIdx = accessor->GetRltnIdx();
      // A NOT NULL column's operand is its nullable type; the record holds the column's
      // own layout, which is what the placed bytes are read as.
      FPlacedType = FDataType;
      const TQvlColumnDef* column =
          FPlacedRelation ? const_cast<TQvlRelation*>(FPlacedRelation)->GetColumnDef(fieldNo)
                          : nullptr;
      // Only the exact pair of a NOT NULL type and its nullable twin is treated as the same
      // layout. With any other difference the operand's type is used to ask for the position.
      if (column && column->DataType && column->DataType != FDataType &&
          !column->DataType->Nullable() && column->DataType->GetNullableType(true) == FDataType)
        FPlacedType = column->DataType;
      // Relation indexes outside 0 to 255 do not fit the relation index set that evaluation fills,
      // so such a column is not placed and is read through its accessor.
      FColumnPosition = FPlacedRltnIdx >= 0 && FPlacedRltnIdx <= 255
                            ? accessor->ColumnPosition(fieldNo, FPlacedType)
                            : -1;
    } else {
      PrepareOuterReference(outerReference, FColumnNameOrLiteral);
    }
    break;
  }
  case sftParameter: {
    // The variable is looked up by name and created untyped at its first use, so several operands
    // that name the same parameter share one variable. Without a variable list the parameter
    // cannot be resolved and error 50 is raised.
    if (!FVariables) throw EQvlEngine(50, FParameterName);
    FVariable = FVariables->FindVariable(FParameterName);
    if (!FVariable)
      FVariable =
          FVariables->AddVariable(std::make_unique<TQvlSqlVariable>(FParameterName, nullptr));
    if (FAccessor) {
      const TQvlDataType* type =
          TQvlDataType::GetVariableType(AccessorColumnType(FAccessor, FFieldNo));
      // A text parameter takes the language's longest text of the column's family and
      // collation, so that no value given later is cut to the column's length.
      if (const auto* text = StringTypeOf(type); text && !text->IsMemo())
        type = TQvlDataType::GetStringType(text->ColumnType(), true,
                                           text->IsWide() ? TQvlStringType::MaxWideLength
                                                          : TQvlStringType::MaxAnsiLength,
                                           text->CollationName(), text->Level());
      if (FVariable->DataType() != type) FVariable->SetDataType(type);
    }
    // While the variable has no type, the operand stays untyped as well. TQvlFunction::Prepare
    // uses this to recognise the parameter and give it the type the function expects.
    if (FVariable->DataType()) FDataType = FVariable->DataType();
    break;
  }
  case sftOuterReference:
    PrepareOuterReference(outerReference, FColumnNameOrLiteral);
    break;
  case sftUnknown:
    break;
  }
}

// Computes into a local, applies the sign and only then hands the value over, so value is
// unchanged when an error is raised. Relations are added to the set and not cleared from it,
// because several operands of one expression fill the same set.
void TQvlSimpleFactor::DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) {
  TQvlDataValue result;
  switch (FType) {
  case sftFunction:
    FSqlFunction->DoCalculate(result, rltnIdxs);
    break;
  case sftExpression:
    FExpression->DoCalculate(result, rltnIdxs);
    break;
  case sftLiteral:
    CopyValue(FDataType, FLiteralValue, result);
    break;
  case sftColumn: {
    // A column that was not bound by Prepare raises the same error 50 as an unknown name.
    if (!FAccessor || !FDataType) throw EQvlEngine(50, FColumnNameOrLiteral);
    AccessorGetValue(FAccessor, FFieldNo, result, FDataType);
    const TQvlRltnIdx rltnIdx = AccessorRltnIdx(FAccessor);
    if (rltnIdx >= 0 && rltnIdx <= 255) IncludeRltnIdx(rltnIdxs, rltnIdx);
    break;
  }
  case sftParameter:
  case sftOuterReference: {
    const std::string& name = FType == sftParameter
                                  ? FParameterName
                                  : (FVariable ? FVariable->Name() : FColumnNameOrLiteral);
    // The variable converts its value to the operand's type. A variable without a value leaves the
    // result empty, which raises error 161 with the parameter's name; a null is a value and
    // passes.
    if (FVariable && FDataType) FVariable->GetValueAs(result, FDataType);
    if (TQvlDataType::IsEmpty(result)) throw EQvlEngine(161, ":" + name);
    break;
  }
  case sftUnknown:
    break;
  }
  ApplySign(result);
  value = std::move(result);
}

// Saves the copy that DoCalculate makes. The returned value lives in the literal, in the variable,
// or in scratch as a reference into the current record, so it is valid only until one of these
// changes or the cursor moves, and it must not be modified. Null is no error: it tells the caller
// to use DoCalculate.
const TQvlDataValue* TQvlSimpleFactor::ValueInPlace(TQvlDataValue& scratch,
                                                    TQvlRltnIdxSet& rltnIdxs) {
  // A sign is applied to a computed copy; a literal without a value or type is left to
  // DoCalculate and its error.
  if (FSign == sfsMinus || !FDataType) return nullptr;
  if (FType == sftLiteral) return TQvlDataType::IsEmpty(FLiteralValue) ? nullptr : &FLiteralValue;
  // A parameter of the operand's own type is read where its variable holds it: a filter
  // reads it once per record.
  if (FType == sftParameter)
    return FVariable && FVariable->DataType() == FDataType && FVariable->HasValue()
               ? &FVariable->Value()
               : nullptr;
  // A reference is read as the operand's type: only bytes laid out as it serve.
  if (PlacedType() == FDataType)
    if (const uint8_t* bytes = ColumnBytes(rltnIdxs)) {
      FDataType->SetReference(scratch, const_cast<uint8_t*>(bytes));
      return &scratch;
    }
  if (FType != sftColumn || !FAccessor ||
      !AccessorGetReference(FAccessor, FFieldNo, scratch, FDataType))
    return nullptr;
  // The accessor does not know the set, so the relation read is noted here, as DoCalculate does.
  const TQvlRltnIdx rltnIdx = AccessorRltnIdx(FAccessor);
  if (rltnIdx >= 0 && rltnIdx <= 255) IncludeRltnIdx(rltnIdxs, rltnIdx);
  return &scratch;
}

std::string TQvlSimpleFactor::LiteralSqlText() const {
  // An untyped literal gets a code that matches no case and prints as it was written. Dates and
  // times need their keyword to be read back as such, for example DATE'2024-05-17'.
  const int16_t code = FDataType ? FDataType->ColumnType() : int16_t(-2);
  switch (code) {
  case qctString:
  case qctMemo:
  case qctEnum:
  case qctBlob:
  case qctWideString:
  case qctWideMemo:
    return SqlQuotedString(FColumnNameOrLiteral);
  case qctDate:
    return "DATE" + SqlQuotedString(FColumnNameOrLiteral);
  case qctTime:
    return "TIME" + SqlQuotedString(FColumnNameOrLiteral);
  case qctDateTime:
    return "TIMESTAMP" + SqlQuotedString(FColumnNameOrLiteral);
  // So 5 prints as 5.0 and -12 as -12.0, while 1.5 and 1E3 stay as they are.
  case qctFloat:
    // A whole float keeps a decimal point, or it would read back as an integer.
    if (!FColumnNameOrLiteral.empty() &&
        FColumnNameOrLiteral.find_first_not_of("-0123456789") == std::string::npos)
      return FColumnNameOrLiteral + ".0";
    return FColumnNameOrLiteral;
  default:
    return FColumnNameOrLiteral;
  }
}

std::string TQvlSimpleFactor::GetSqlText() const {
  const std::string sign = FSign == sfsMinus ? "-" : FSign == sfsPlus ? "+" : "";
  switch (FType) {
  case sftFunction:
    return sign + FSqlFunction->SqlText();
  case sftExpression:
    return sign + "(" + FExpression->SqlText() + ")";
  case sftLiteral:
    // A null has no sign, so a minus before it is not printed.
    if (IsNullType(FDataType)) return "NULL";
    return sign + LiteralSqlText();
  case sftColumn:
    return sign + SqlBracketedName(FColumnNameOrLiteral);
  case sftParameter:
    return sign + ":" + FParameterName;
  case sftOuterReference:
    return sign + SqlBracketedName(FVariable ? FVariable->Name() : FColumnNameOrLiteral);
  default:
    return sign;
  }
}

std::string TQvlSimpleFactor::LiteralEasyText() const {
  if (IsNullType(FDataType)) return "null";
  const int16_t code = FDataType ? FDataType->ColumnType() : int16_t(-2);
  // An empty text is a real value only for the two string types; for any other type it prints as
  // null.
  if (FColumnNameOrLiteral.empty() && code != qctString && code != qctWideString) return "null";
  switch (code) {
  case qctChar:
  case qctString:
  case qctMemo:
  case qctBlob:
  case qctWideString:
  case qctWideMemo:
  case qctGuid:
    return QuotedSqlStr(FColumnNameOrLiteral);
  default:
    break;
  }
  if (!FDataType) return FColumnNameOrLiteral;
  // A prepared literal prints its value. An unprepared one is parsed first so that both print in
  // the same form, and a text that does not fit its type raises an error here.
  if (!TQvlDataType::IsEmpty(FLiteralValue)) return DataValueToString(FLiteralValue, FDataType);
  TQvlDataValue value;
  const TQvlDataType* type = FDataType;
  StringToDataValue(FColumnNameOrLiteral, code, value, false, type);
  return DataValueToString(value, type);
}

std::string TQvlSimpleFactor::GetEasyText() const {
  const std::string sign = FSign == sfsMinus ? "-" : FSign == sfsPlus ? "+" : "";
  switch (FType) {
  case sftExpression:
    return sign + "(" + FExpression->QplText() + ")";
  case sftFunction:
    return sign + FSqlFunction->EasyText();
  case sftLiteral:
    if (IsNullType(FDataType)) return "null";
    return sign + LiteralEasyText();
  case sftColumn:
    return sign + "${" + FColumnNameOrLiteral + "}";
  case sftOuterReference:
    return sign + "${" + (FVariable ? FVariable->Name() : FColumnNameOrLiteral) + "}";
  // A parameter prints only its sign, so one without a sign gives an empty text.
  // ComparisonEasyText relies on this and reads the empty text as NULL.
  default:
    return sign;
  }
}

// The visitor sees a node before its children, and its answer false skips everything below that
// node. The other node classes follow the same rule.
void TQvlSimpleFactor::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  if (FExpression) FExpression->TraverseDepthFirst(visitor);
  if (FSqlFunction) FSqlFunction->TraverseDepthFirst(visitor);
}

// Compares what was written: sign, kind, names and nested parts. Types, accessors and values found
// by Prepare play no part, so the result is the same before and after it.
bool TQvlSimpleFactor::IsSyntacticallyEqual(const TQvlFactor& other) const {
  const auto* o = SyntaxNodeAs<TQvlSimpleFactor>(&other);
  if (!o || o->FSign != FSign || o->FType != FType) return false;
  if (DefaultCompareText(FColumnNameOrLiteral, o->FColumnNameOrLiteral) != 0 ||
      DefaultCompareText(FParameterName, o->FParameterName) != 0)
    return false;
  if (FExpression && (!o->FExpression || !FExpression->IsSyntacticallyEqual(*o->FExpression)))
    return false;
  if (FSqlFunction && (!o->FSqlFunction || !FSqlFunction->IsSyntacticallyEqual(*o->FSqlFunction)))
    return false;
  return true;
}

// Changes only the name. A column that is already bound keeps its accessor, so the new name takes
// effect at the next Prepare.
void TQvlSimpleFactor::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  if (FType == sftColumn) ReplaceNameAlias(FColumnNameOrLiteral, alias, internalName);
  if (FExpression) FExpression->ReplaceAlias(alias, internalName);
  if (FSqlFunction) FSqlFunction->ReplaceAlias(alias, internalName);
}

// Tells a bare literal or parameter what it is compared with. For a column it takes over the
// accessor, from which Prepare later derives the type; for a computed expression it takes the type
// at once, but a literal that has a type keeps it. The expression must have been prepared before,
// or there is neither an accessor nor a type to take.
void TQvlSimpleFactor::SetReferenceExpression(TQvlExpression& expression) {
  if (FType != sftLiteral && FType != sftParameter) return;
  if (expression.IsColumnName()) {
    if (const auto* column = SyntaxNodeAs<TQvlSimpleFactor>(expression.FirstFactor())) {
      FAccessor = column->FAccessor;
      FRltnPos = column->FRltnPos;
      FFieldNo = column->FFieldNo;
    }
    return;
  }
  const TQvlDataType* type = expression.DataType();
  if (FType == sftParameter) {
    // Before the first Prepare the operand has no variable yet, so it is looked up by name. If it
    // does not exist either, there is nothing to give the type to.
    TQvlSqlVariable* variable = FVariable    ? FVariable
                                : FVariables ? FVariables->FindVariable(FParameterName)
                                             : nullptr;
    if (variable && type && variable->DataType() != type) variable->SetDataType(type);
  } else if (!FDataType) {
    FDataType = type;
  }
}

// Turns the columns of a subtree into references to the enclosing level. The binding to the old
// accessor and the placement have to go, or the operand could still be read from a record of its
// former scope. The name stays, and the next Prepare resolves it through the outer reference
// callback.
void TQvlSimpleFactor::ConvertColumnsToOuterRefs() {
  if (FType == sftColumn) {
    FType = sftOuterReference;
    FAccessor = nullptr;
    FColumnPosition = -1;
    FPlacedType = nullptr;
  }
  if (FExpression) FExpression->ConvertColumnsToOuterRefs();
  if (FSqlFunction) FSqlFunction->ConvertColumnsToOuterRefs();
}

void TQvlSimpleFactor::ResetAggregations() {
  if (FExpression) FExpression->ResetAggregations();
  if (FSqlFunction) FSqlFunction->ResetAggregations();
}

void TQvlSimpleFactor::CalcAggregations() {
  if (FExpression) FExpression->CalcAggregations();
  if (FSqlFunction) FSqlFunction->CalcAggregations();
}

void TQvlSimpleFactor::AssignValue(const TQvlDataValue& value, const TQvlDataType* dataType) {
  // Only a bound column can be assigned to; other operands raise error 14. When the accessor
  // refuses the value, it has recorded its own error, so only the silent error is raised.
  if (FType != sftColumn || !FAccessor) throw EQvlEngine(14, FColumnNameOrLiteral);
  if (AccessorPutValue(FAccessor, FFieldNo, value, dataType) < 0)
    throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
}

// Gives the operand the language's type for the code. A literal with that code is left alone, one
// with a value is converted, and one with only a text gets the type and is parsed at the next
// Prepare. For a parameter the type of the shared variable changes, and so for the other operands
// that use it.
void TQvlSimpleFactor::ChangeType(int16_t columnType, TQvlPrepareOptions) {
  const TQvlDataType* type = QplType(columnType);
  if (!type) return;
  if (FType == sftLiteral) {
    if (FDataType && FDataType->ColumnType() == columnType) return;
    if (FDataType && !TQvlDataType::IsEmpty(FLiteralValue)) {
      TQvlDataValue converted;
      TQvlDataType::Convert(FLiteralValue, converted, FDataType, type, true);
      FLiteralValue = std::move(converted);
    }
    FDataType = type;
  } else if (FType == sftParameter) {
    if (FVariable && FVariable->DataType() != type) FVariable->SetDataType(type);
    FDataType = FVariable ? FVariable->DataType() : type;
  }
}

// ---- terms -----------------------------------------------------------------------------

TQvlTerm::TQvlTerm(std::unique_ptr<TQvlFactor> factor) : FFactor(std::move(factor)) {
  FDataType = FFactor ? FFactor->DataType() : nullptr;
}

// FOperator joins this node's factor to the factor of the next node, so it has a meaning only when
// FTerm is set.
std::unique_ptr<TQvlTerm> TQvlTerm::Clone() const {
  auto copy = std::make_unique<TQvlTerm>(FFactor->Clone());
  copy->FOperator = FOperator;
  copy->FDataType = FDataType;
  if (FTerm) copy->FTerm = FTerm->Clone();
  return copy;
}

bool TQvlTerm::IsAggregated() const {
  return FFactor->IsAggregated() || (FTerm && FTerm->IsAggregated());
}

bool TQvlTerm::IsConstant() const {
  return FFactor->IsConstant() && (!FTerm || FTerm->IsConstant());
}

std::string TQvlTerm::InvolvedTables() const {
  return CollectTables({FFactor->InvolvedTables(), FTerm ? FTerm->InvolvedTables() : ""});
}

std::string TQvlTerm::SqlText() const {
  std::string text = FFactor->SqlText();
  if (FTerm) text += OperatorSqlText(FOperator, false) + FTerm->SqlText();
  return text;
}

std::string TQvlTerm::EasyText() const {
  std::string text = FFactor->EasyText();
  if (FTerm) text += OperatorEasyText(FOperator) + FTerm->EasyText();
  return text;
}

// All factors are prepared first, then the types are worked out from left to right. In a * b / c
// the type of a * b is stored in the node of b and serves as the left type for the division, whose
// type goes into the node of c. An untyped factor raises error 144, a pair of types without a
// result error 44.
void TQvlTerm::Prepare(TQplContext* context, TQvlPrepareOptions options,
                       const TQvlOuterReferenceCallback& outerReference) {
  for (TQvlTerm* node = this; node; node = node->FTerm.get())
    node->FFactor->Prepare(context, options, outerReference);
  // Types accumulate from the head, as the chain is evaluated.
  const TQvlDataType* type = FFactor->DataType();
  for (TQvlTerm* node = this; node->FTerm; node = node->FTerm.get()) {
    TQvlTerm* next = node->FTerm.get();
    const TQvlDataType* operandType = next->FFactor->DataType();
    if (!type) RaiseUntyped(node->FFactor->SqlText());
    if (!operandType) RaiseUntyped(next->FFactor->SqlText());
    const TQvlDataType* result =
        TQvlDataType::GetResultDataType(node->FOperator, type, operandType);
    if (!result) RaiseMismatch(type, operandType);
    next->FDataType = result;
    type = result;
  }
  // The head holds the type of the whole chain, not that of its own factor. Evaluation therefore
  // starts from the factor's type.
  FDataType = type;
}

// The list is linked to the right but evaluated from the left: 8 / 4 * 2 is computed as 8 / 4 = 2,
// then 2 * 2 = 4. Calling DoCalculate of the next term instead would compute 4 * 2 first and give
// 1.
void TQvlTerm::DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) {
  TQvlDataValue accumulated;
  FFactor->DoCalculate(accumulated, rltnIdxs);
  const TQvlDataType* type = FFactor->DataType();
  for (TQvlTerm* node = this; node->FTerm; node = node->FTerm.get()) {
    TQvlTerm* next = node->FTerm.get();
    TQvlDataValue operand;
    next->FFactor->DoCalculate(operand, rltnIdxs);
    if (!type || !next->FFactor->DataType() || !next->FDataType) throw EQvlEngine(161, SqlText());
    TQvlDataValue result;
    TQvlDataType::Calculate(node->FOperator, accumulated, operand, result, type,
                            next->FFactor->DataType(), next->FDataType);
    // Each step is checked, not only the last: in 1E308 * 10 / 1E10 the product overflows, and the
    // error is raised there, before the division works on an infinite number.
    CheckFloatResult(next->FDataType, result, *this);
    accumulated = std::move(result);
    type = next->FDataType;
  }
  value = std::move(accumulated);
}

void TQvlTerm::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  FFactor->TraverseDepthFirst(visitor);
  if (FTerm) FTerm->TraverseDepthFirst(visitor);
}

bool TQvlTerm::IsSyntacticallyEqual(const TQvlTerm& other) const {
  // The operator is compared before the chains are, and the factors in their order: a * b and b *
  // a are not equal here.
  if (FOperator != other.FOperator || !FFactor->IsSyntacticallyEqual(*other.FFactor)) return false;
  // Both chains end together: a + 1 is not a + 1 + 2.
  if (!FTerm || !other.FTerm) return !FTerm && !other.FTerm;
  return FTerm->IsSyntacticallyEqual(*other.FTerm);
}

void TQvlTerm::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  FFactor->ReplaceAlias(alias, internalName);
  if (FTerm) FTerm->ReplaceAlias(alias, internalName);
}

void TQvlTerm::ConvertColumnsToOuterRefs() {
  FFactor->ConvertColumnsToOuterRefs();
  if (FTerm) FTerm->ConvertColumnsToOuterRefs();
}

void TQvlTerm::ResetAggregations() {
  FFactor->ResetAggregations();
  if (FTerm) FTerm->ResetAggregations();
}

void TQvlTerm::CalcAggregations() {
  FFactor->CalcAggregations();
  if (FTerm) FTerm->CalcAggregations();
}

// ---- expressions -----------------------------------------------------------------------

std::unique_ptr<TQvlExpression> TQvlExpression::CreateSimple(std::unique_ptr<TQvlFactor> factor) {
  return std::make_unique<TQvlExpression>(std::make_unique<TQvlTerm>(std::move(factor)));
}

std::unique_ptr<TQvlExpression> TQvlExpression::CreateLiteral(const TQvlDataValue& value,
                                                              const TQvlDataType* dataType) {
  return CreateSimple(TQvlSimpleFactor::CreateLiteral(value, dataType));
}

std::unique_ptr<TQvlExpression> TQvlExpression::CreateLiteral(const std::string& text,
                                                              int16_t columnType) {
  return CreateSimple(TQvlSimpleFactor::CreateLiteral(text, columnType));
}

// Makes the literal that stands for an omitted argument. An unknown column type gives the null
// type, and a type that offers no default gives its null, so the literal always has a value.
std::unique_ptr<TQvlExpression> TQvlExpression::CreateDefaultValue(int16_t columnType) {
  const TQvlDataType* type = QplType(columnType);
  if (!type) type = TQvlDataType::GetNullType(6);
  TQvlDataValue value;
  type->GetDefault(value);
  if (TQvlDataType::IsEmpty(value)) type->SetNull(value);
  return CreateLiteral(value, type);
}

// The type and the catalog found by Prepare are copied, the scratch values used during evaluation
// are not.
std::unique_ptr<TQvlExpression> TQvlExpression::Clone() const {
  auto copy = std::make_unique<TQvlExpression>(FTerm->Clone());
  copy->FOperator = FOperator;
  copy->FDataType = FDataType;
  copy->FCatalog = FCatalog;
  if (FExpression) copy->FExpression = FExpression->Clone();
  return copy;
}

// An expression is evaluated as its term against the whole rest, so 9 - 4 + 2 has to be held as 9
// - (4 - 2) to give 7. Turning the operator of the later node round does this. Only this node is
// changed; the rest of the chain is up to the caller.
void TQvlExpression::InvertOperation() {
  if (FOperator == dboPlus)
    FOperator = dboMinus;
  else if (FOperator == dboMinus)
    FOperator = dboPlus;
}

bool TQvlExpression::IsAggregated() const {
  return FTerm->IsAggregated() || (FExpression && FExpression->IsAggregated());
}

bool TQvlExpression::IsConstant() const {
  return FTerm->IsConstant() && (!FExpression || FExpression->IsConstant());
}

std::string TQvlExpression::InvolvedTables() const {
  return CollectTables({FTerm->InvolvedTables(), FExpression ? FExpression->InvolvedTables() : ""});
}

std::string TQvlExpression::SqlText() const {
  std::string text = FTerm->SqlText();
  // The parentheses show how the tree is grouped, so a printed a - (b - c) keeps its meaning when
  // it is read again.
  if (FExpression) text += OperatorSqlText(FOperator, true) + "(" + FExpression->SqlText() + ")";
  return text;
}

std::string TQvlExpression::QplText() const {
  std::string text = FTerm->EasyText();
  if (FExpression) text += OperatorSqlText(FOperator, true) + "(" + FExpression->QplText() + ")";
  return text;
}

// Works from the leaves up: the result type needs the types of both sides. Without a rest the
// expression takes its term's type, which may be missing for a lone parameter; that is left to the
// caller, while an operator with an untyped side raises error 144 at once.
void TQvlExpression::Prepare(TQplContext* context, TQvlPrepareOptions options,
                             const TQvlOuterReferenceCallback& outerReference) {
  FCatalog = ContextCatalog(context);
  FTerm->Prepare(context, options, outerReference);
  if (!FExpression) {
    FDataType = FTerm->DataType();
    return;
  }
  FExpression->Prepare(context, options, outerReference);
  const TQvlDataType* termType = FTerm->DataType();
  const TQvlDataType* restType = FExpression->DataType();
  if (!termType) RaiseUntyped(FTerm->SqlText());
  if (!restType) RaiseUntyped(FExpression->SqlText());
  FDataType = TQvlDataType::GetResultDataType(FOperator, termType, restType);
  if (!FDataType) RaiseMismatch(termType, restType);
}

void TQvlExpression::Calculate(TQvlDataValue& value) {
  TQvlRltnIdxSet rltnIdxs;
  DoCalculate(value, rltnIdxs);
}

// Computes the term, then the whole rest, and combines the two. The value of the rest passes
// through a member of the node, so one expression must not be evaluated by two threads at the same
// time or from within its own evaluation. An empty result means that the tree was not prepared or
// an operand had no value, and raises error 161.
void TQvlExpression::DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) {
  TQvlDataValue result;
  if (!FExpression) {
    FTerm->DoCalculate(result, rltnIdxs);
  } else {
    TQvlDataValue left;
    FTerm->DoCalculate(left, rltnIdxs);
    FExpression->DoCalculate(FIntermediateValue, rltnIdxs);
    if (!FDataType) throw EQvlEngine(161, SqlText());
    TQvlDataType::Calculate(FOperator, left, FIntermediateValue, result, FTerm->DataType(),
                            FExpression->DataType(), FDataType);
    Reset(FIntermediateValue);
  }
  CheckFloatResult(FDataType, result, *this);
  if (TQvlDataType::IsEmpty(result)) throw EQvlEngine(161, SqlText());
  value = std::move(result);
}

// Only a single factor can be read in place; anything with an operator is computed into scratch.
// The returned reference may point to scratch, to a literal, to a variable or into the current
// record, so scratch has to outlive it and the record must not move while it is used.
const TQvlDataValue& TQvlExpression::CalculateInPlace(TQvlDataValue& scratch,
                                                      TQvlRltnIdxSet& rltnIdxs) {
  if (IsSingleFactor()) {
    if (const TQvlDataValue* value = FTerm->Factor()->ValueInPlace(scratch, rltnIdxs)) {
      CheckFloatResult(FDataType, *value, *this);
      return *value;
    }
  }
  DoCalculate(scratch, rltnIdxs);
  return scratch;
}

void TQvlExpression::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  FTerm->TraverseDepthFirst(visitor);
  if (FExpression) FExpression->TraverseDepthFirst(visitor);
}

bool TQvlExpression::IsSyntacticallyEqual(const TQvlExpression& other) const {
  if (FOperator != other.FOperator || !FTerm->IsSyntacticallyEqual(*other.FTerm)) return false;
  if (!FExpression || !other.FExpression) return !FExpression && !other.FExpression;
  return FExpression->IsSyntacticallyEqual(*other.FExpression);
}

void TQvlExpression::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  FTerm->ReplaceAlias(alias, internalName);
  if (FExpression) FExpression->ReplaceAlias(alias, internalName);
}

void TQvlExpression::ConvertColumnsToOuterRefs() {
  FTerm->ConvertColumnsToOuterRefs();
  if (FExpression) FExpression->ConvertColumnsToOuterRefs();
}

void TQvlExpression::ResetAggregations() {
  FTerm->ResetAggregations();
  if (FExpression) FExpression->ResetAggregations();
}

void TQvlExpression::CalcAggregations() {
  FTerm->CalcAggregations();
  if (FExpression) FExpression->CalcAggregations();
}

// ---- function calls --------------------------------------------------------------------

TQvlFunction::TQvlFunction(const TQvlFunction& source)
    : TQvlSyntaxNode(), FRaise(source.FRaise), FDecimalChar(source.FDecimalChar),
      FResultType(source.FResultType) {
  // The arguments are cloned in their order, which is the order of the function's parameters.
  for (const auto& argument : source.FArgumentList)
    FArgumentList.push_back(argument->Clone());
}

bool TQvlFunction::IsAggregated() const {
  if (IsAggregation()) return true;
  for (const auto& argument : FArgumentList)
    if (argument->IsAggregated()) return true;
  return false;
}

// A function whose result can change without a change of its arguments is not constant, even when
// it has none.
bool TQvlFunction::GetIsConstant() const {
  if (!GetIsDeterministic()) return false;
  for (const auto& argument : FArgumentList)
    if (!argument->IsConstant()) return false;
  return true;
}

std::string TQvlFunction::InvolvedTables() const {
  std::vector<std::string> tables;
  for (const auto& argument : FArgumentList)
    AddInvolvedTables(tables, argument->InvolvedTables());
  return CommaText(tables);
}

void TQvlFunction::AddArgument(std::unique_ptr<TQvlExpression> argument) {
  FArgumentList.push_back(std::move(argument));
}

void TQvlFunction::AddPreparedArgument(std::unique_ptr<TQvlExpression> argument,
                                       TQplContext* context,
                                       const TQvlOuterReferenceCallback& outerReference,
                                       TQvlPrepareOptions options) {
  // The argument is prepared before it joins the list, so an error leaves the list as it was.
  argument->Prepare(context, options, outerReference);
  FArgumentList.push_back(std::move(argument));
}

void TQvlFunction::Calculate(TQvlDataValue& result) {
  TQvlRltnIdxSet rltnIdxs;
  DoCalculate(result, rltnIdxs);
}

bool TQvlFunction::IsSyntacticallyEqual(const TQvlFunction& other) const {
  // The class-specific test decides whether it is the same function; here the number and order of
  // the arguments count.
  if (FArgumentList.size() != other.FArgumentList.size() || !IsSameFunction(other)) return false;
  for (size_t i = 0; i < FArgumentList.size(); ++i)
    if (!FArgumentList[i]->IsSyntacticallyEqual(*other.FArgumentList[i])) return false;
  return true;
}

// Prepares the arguments and gives an untyped one, such as a bare parameter, the type the function
// declares for that position. The second Prepare is needed to take up the type that ChangeType has
// set.
void TQvlFunction::Prepare(TQplContext* context, TQvlPrepareOptions options,
                           const TQvlOuterReferenceCallback& outerReference) {
  FDecimalChar = ContextDecimalChar(context);
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    TQvlExpression& argument = *FArgumentList[i];
    argument.Prepare(context, options, outerReference);
    if (argument.DataType()) continue;
    auto* operand = argument.IsSingleFactor()
                        ? SyntaxNodeAs<TQvlSimpleFactor>(argument.FirstFactor())
                        : nullptr;
    const int16_t columnType = GetParameterColumnType(static_cast<int32_t>(i));
    // A negative code means that the function has no fixed type for this position. The error names
    // the parameter itself when there is one, otherwise the argument's SQL text.
    if (columnType < 0) {
      const std::string name =
          operand && operand->IsParam() ? operand->ParameterName() : argument.SqlText();
      throw EQvlEngine(44, "Unknown parameter type: \"" + name + "\"");
    }
    // Only a simple operand can be given a type from outside. Any other untyped argument is just
    // prepared once more and, if it still has no type, raises error 144.
    if (operand) operand->ChangeType(columnType, options);
    argument.Prepare(context, options, outerReference);
    if (!argument.DataType()) RaiseUntyped(argument.SqlText());
  }
}

void TQvlFunction::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  for (auto& argument : FArgumentList)
    argument->TraverseDepthFirst(visitor);
}

void TQvlFunction::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  for (auto& argument : FArgumentList)
    argument->ReplaceAlias(alias, internalName);
}

void TQvlFunction::ConvertColumnsToOuterRefs() {
  for (auto& argument : FArgumentList)
    argument->ConvertColumnsToOuterRefs();
}

std::string TQvlFunction::ArgumentsText(bool sql) const {
  std::string text;
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    if (i > 0) text += ", ";
    text += sql ? FArgumentList[i]->SqlText() : FArgumentList[i]->QplText();
  }
  return text;
}

// ---- built-in function calls -----------------------------------------------------------

bool TQuorvelPlFunction::GetIsConstant() const {
  for (const auto& argument : FArgumentList)
    if (!argument->IsConstant()) return false;
  return true;
}

int16_t TQuorvelPlFunction::GetParameterColumnType(int32_t paramIndex) const {
  // Any negative code tells TQvlFunction::Prepare that there is no type; this also keeps surplus
  // arguments from reading past the function's parameters.
  if (paramIndex < 0 || paramIndex >= FDataFunc->GetMaxParams()) return -99;
  return FDataFunc->GetParameterColumnType(paramIndex);
}

// Omitted arguments at the end are filled with defaults: a function of three parameters called
// with one gets two more, for the positions 1 and 2. They become ordinary arguments, so they are
// printed too, and a second Prepare adds nothing. The result type is worked out last because it
// depends on the types of the whole list.
void TQuorvelPlFunction::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                 const TQvlOuterReferenceCallback& outerReference) {
  TQvlFunction::Prepare(context, options, outerReference);
  while (ArgumentCount() < FDataFunc->GetMaxParams())
    AddPreparedArgument(
        TQvlExpression::CreateDefaultValue(FDataFunc->GetParameterColumnType(ArgumentCount())),
        context, outerReference, options);
  std::vector<const TQvlDataType*> types;
  for (const auto& argument : FArgumentList)
    types.push_back(argument->DataType());
  FResultType = FDataFunc->CalcResultType(types);
  if (!FResultType) throw EQvlEngine(44, FDataFunc->Name());
}

// The first null argument ends the call: the result is the null or default of the result type, the
// function does not run, and the arguments after it are not evaluated. Their relations are then
// missing from the set, as they did not influence the result.
void TQuorvelPlFunction::DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) {
  if (!FResultType) throw EQvlEngine(161, GetSqlText());
  std::vector<TQvlDataValue> values(FArgumentList.size());
  std::vector<const TQvlDataType*> types(FArgumentList.size());
  TQvlDataValue computed;
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    FArgumentList[i]->DoCalculate(values[i], rltnIdxs);
    types[i] = FArgumentList[i]->DataType();
    if (types[i]->IsNull(values[i])) {
      TQvlDataType::SetNullOrDefault(FResultType, computed);
      result = std::move(computed);
      return;
    }
  }
  FDataFunc->Calculate(values, types, computed, FResultType);
  result = std::move(computed);
}

std::string TQuorvelPlFunction::GetSqlText() const {
  std::string name;
  for (char c : FDataFunc->Name())
    name += EngineUpperA(c);
  // A call without arguments prints without parentheses.
  return FArgumentList.empty() ? name : name + "(" + ArgumentsText(true) + ")";
}

std::string TQuorvelPlFunction::GetEasyText() const {
  const std::string& name = FDataFunc->Name();
  return FArgumentList.empty() ? name : name + "(" + ArgumentsText(false) + ")";
}

bool TQuorvelPlFunction::IsSameFunction(const TQvlFunction& other) const {
  // Two calls are of the same function when they share one function object; the names are not
  // compared.
  const auto* o = dynamic_cast<const TQuorvelPlFunction*>(&other);
  return o && o->FDataFunc == FDataFunc;
}

std::unique_ptr<TQvlFunction> TQuorvelPlFunction::Clone() const {
  return std::unique_ptr<TQvlFunction>(new TQuorvelPlFunction(*this));
}

// ---- IN lists --------------------------------------------------------------------------

std::unique_ptr<TQvlSqlValueSet> TQvlSqlValueSet::Clone() const {
  auto copy = std::make_unique<TQvlSqlValueSet>();
  for (const auto& item : FExpressions)
    copy->AddExpression(item->Clone());
  return copy;
}

void TQvlSqlValueSet::AddExpression(std::unique_ptr<TQvlExpression> expression) {
  FExpressions.push_back(std::move(expression));
}

std::string TQvlSqlValueSet::SqlText() const {
  std::string text = "(";
  for (size_t i = 0; i < FExpressions.size(); ++i)
    text += (i > 0 ? ", " : "") + FExpressions[i]->SqlText();
  return text + ")";
}

std::string TQvlSqlValueSet::EasyText() const {
  std::string text;
  for (size_t i = 0; i < FExpressions.size(); ++i)
    text += (i > 0 ? ", " : "") + FExpressions[i]->QplText();
  return text;
}

void TQvlSqlValueSet::Prepare(TQplContext* context, TQvlPrepareOptions options,
                              const TQvlOuterReferenceCallback& outerReference) {
  for (auto& item : FExpressions)
    item->Prepare(context, options, outerReference);
}

void TQvlSqlValueSet::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  for (auto& item : FExpressions)
    item->TraverseDepthFirst(visitor);
}

void TQvlSqlValueSet::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  for (auto& item : FExpressions)
    item->ReplaceAlias(alias, internalName);
}

void TQvlSqlValueSet::ConvertColumnsToOuterRefs() {
  for (auto& item : FExpressions)
    item->ConvertColumnsToOuterRefs();
}

// ---- comparison operators --------------------------------------------------------------

namespace {

// Indexed by the operator's number, so the order has to follow the enumeration, like the mirror
// table and the SQL texts below. For example "<" becomes ">=" and IS NULL becomes IS NOT NULL.
// Operators without an opposite of their own, such as IN, BETWEEN and LIKE, give tcoNone.
constexpr TQvlComparisonOperator NegationTable[17] = {
    tcoNone,           tcoIsNotNull, tcoIsNull,      tcoUnequal, tcoNone, tcoEqual,
    tcoGreaterOrEqual, tcoGreater,   tcoLessOrEqual, tcoLess,    tcoNone, tcoNone,
    tcoNone,           tcoNone,      tcoNone,        tcoNone,    tcoNone};

// The operator to use when the two operands change places: 5 < X becomes X > 5. Equality,
// null-safe equality and inequality stay as they are.
constexpr TQvlComparisonOperator MirrorTable[17] = {
    tcoNone,    tcoNone,           tcoNone, tcoEqual,       tcoEqualNull, tcoUnequal,
    tcoGreater, tcoGreaterOrEqual, tcoLess, tcoLessOrEqual, tcoNone,      tcoNone,
    tcoNone,    tcoNone,           tcoNone, tcoNone,        tcoNone};

unsigned OperatorIndex(TQvlComparisonOperator op) {
  // The top bit of the byte is masked out, so an operator carrying it finds the same entry. The
  // result can still be up to 127; the callers test it against the table size.
  return static_cast<unsigned>(op) & 0x7F;
}

} // namespace

std::string ComparisonOperatorToSql(TQvlComparisonOperator op) {
  static const char* const texts[17] = {
      "<unknown op>", "IS NULL",     "IS NOT NULL", "=",   "<unknown op>",
      "<>",           "<",           "<=",          ">",   ">=",
      "IN",           "BETWEEN",     "LIKE",        "HAS", "CONTAINS",
      "FULLTEXTRANK", "<unknown op>"};
  const unsigned i = OperatorIndex(op);
  return i < 17 ? texts[i] : "<unknown op>";
}

TQvlComparisonOperator NegateComparisonOperator(TQvlComparisonOperator op) {
  const unsigned i = OperatorIndex(op);
  return i < 17 ? NegationTable[i] : tcoNone;
}

TQvlComparisonOperator MirrorComparisonOperator(TQvlComparisonOperator op) {
  const unsigned i = OperatorIndex(op);
  return i < 17 ? MirrorTable[i] : tcoNone;
}

// ---- predicates ------------------------------------------------------------------------

TQvlBooleanFactor::TQvlBooleanFactor(std::unique_ptr<TQvlSearchCondition> condition, bool isNot)
    : FSearchCondition(std::move(condition)), FIsNot(isNot) {}

// The comparison plan is not copied. It refers to a variable and to the layout of the source's
// operands, so the copy has to make a plan of its own when it is evaluated.
TQvlBooleanFactor::TQvlBooleanFactor(const TQvlBooleanFactor& source)
    : TQvlSyntaxNode(),
      FExpressionRight(source.FExpressionRight ? source.FExpressionRight->Clone() : nullptr),
      FExpressionRightEx(source.FExpressionRightEx ? source.FExpressionRightEx->Clone() : nullptr),
      FValueSet(source.FValueSet ? source.FValueSet->Clone() : nullptr),
      FSearchCondition(source.FSearchCondition ? source.FSearchCondition->Clone() : nullptr),
      FOptions(source.FOptions), FIsNot(source.FIsNot),
      FComparisonOperator(source.FComparisonOperator), FLikeEscapeChar(source.FLikeEscapeChar),
      FExpressionLeft(source.FExpressionLeft ? source.FExpressionLeft->Clone() : nullptr) {}

TQvlBooleanFactor::~TQvlBooleanFactor() = default;

std::unique_ptr<TQvlBooleanFactor> TQvlBooleanFactor::Clone() const {
  return std::unique_ptr<TQvlBooleanFactor>(new TQvlBooleanFactor(*this));
}

void TQvlBooleanFactor::SetSearchCondition(std::unique_ptr<TQvlSearchCondition> condition) {
  FSearchCondition = std::move(condition);
}

std::unique_ptr<TQvlSearchCondition> TQvlBooleanFactor::ExtractSearchCondition() {
  return std::move(FSearchCondition);
}

// Unknown counts as not fulfilled, so a comparison with a null does not accept a record.
bool TQvlBooleanFactor::Evaluate() {
  TQvlRltnIdxSet rltnIdxs;
  uint8_t result;
  DoEvaluate(rltnIdxs, result);
  return result == qtvTrue;
}

// Prepares the operands in an order that lets each side give the other its type: in Amount = :P
// the column is bound first, then the parameter learns of it, and only then is the parameter
// prepared. After that the types are checked against each other. A factor that wraps a condition
// just passes the call on.
void TQvlBooleanFactor::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                const TQvlOuterReferenceCallback& outerReference) {
  if (FSearchCondition) {
    FSearchCondition->Prepare(context, options, outerReference);
    return;
  }
  FOptions = options;
  // A plan made earlier may describe other accessors and types, so the next evaluation has to plan
  // again.
  FNumberComparison.State = TNumberComparison::Unplanned;
  TQvlExpression* operands[3] = {FExpressionLeft.get(), FExpressionRight.get(),
                                 FExpressionRightEx.get()};
  // Bare literals and parameters are left out of this first pass; on their own they would be
  // prepared without knowing the column they belong to.
  for (TQvlExpression* e : operands)
    if (e && !IsSingleLiteralOrParam(e)) e->Prepare(context, options, outerReference);
  if (FExpressionLeft && !IsSingleLiteralOrParam(FExpressionLeft.get())) {
    for (TQvlExpression* e : {FExpressionRight.get(), FExpressionRightEx.get()})
      if (IsSingleLiteralOrParam(e)) e->FirstFactor()->SetReferenceExpression(*FExpressionLeft);
    if (FValueSet)
      for (int32_t i = 0; i < FValueSet->ExpressionCount(); ++i) {
        TQvlExpression* item = FValueSet->Expressions(i);
        if (IsSingleLiteralOrParam(item))
          item->FirstFactor()->SetReferenceExpression(*FExpressionLeft);
        item->Prepare(context, options, outerReference);
      }
  }
  // The same in the other direction, for a literal or parameter on the left, as in 5 < X. The
  // lower bound of a BETWEEN can take its type from the upper one here.
  if (FExpressionRight && !IsSingleLiteralOrParam(FExpressionRight.get())) {
    for (TQvlExpression* e : {FExpressionLeft.get(), FExpressionRightEx.get()})
      if (IsSingleLiteralOrParam(e)) e->FirstFactor()->SetReferenceExpression(*FExpressionRight);
  }
  // Now that the references are set, the bare operands find their type.
  for (TQvlExpression* e : operands)
    if (IsSingleLiteralOrParam(e)) e->Prepare(context, options, outerReference);
  // Covers lists whose left side is itself a bare literal or parameter, which the block above
  // leaves out. Literals prepared there return at once.
  if (FValueSet) FValueSet->Prepare(context, options, outerReference);
  for (TQvlExpression* e : operands)
    if (e && !e->DataType()) RaiseUntyped(e->SqlText());

  // Type checks. Comparing with NULL is allowed whatever the other type: it is unknown.
  const TQvlDataType* left = FExpressionLeft ? FExpressionLeft->DataType() : nullptr;
  auto comparable = [](const TQvlDataType* a, const TQvlDataType* b) {
    return IsNullType(a) || IsNullType(b) || TQvlDataType::CanCompare(a, b);
  };
  if (FComparisonOperator == tcoLike || FComparisonOperator == tcoHas ||
      FComparisonOperator == tcoContains) {
    for (TQvlExpression* e : {FExpressionLeft.get(), FExpressionRight.get()})
      if (e && !IsTextType(e->DataType()))
        throw EQvlEngine(44, e->DataType()->SqlName() + "-> String");
  } else if (left) {
    for (TQvlExpression* e : {FExpressionRight.get(), FExpressionRightEx.get()})
      if (e && !comparable(left, e->DataType())) RaiseMismatch(e->DataType(), left);
    if (FValueSet)
      for (int32_t i = 0; i < FValueSet->ExpressionCount(); ++i) {
        const TQvlDataType* item = FValueSet->Expressions(i)->DataType();
        if (!item) RaiseUntyped(FValueSet->Expressions(i)->SqlText());
        if (!comparable(left, item)) RaiseMismatch(item, left);
      }
  }

  // The joker rewrite: NAME = 'Kov*' means NAME LIKE 'Kov%'.
  if ((FOptions & tpoUseJokers) && FComparisonOperator == tcoEqual && IsTextType(left) &&
      FExpressionRight && FExpressionRight->IsSingleFactor() &&
      FExpressionRight->FirstFactor()->IsLiteral()) {
    auto* literal = static_cast<TQvlSimpleFactor*>(FExpressionRight->FirstFactor());
    // The text is copied because SetLiteralValue clears the literal before it stores the new text.
    // Only an asterisk at the very end makes a pattern.
    std::string text = literal->ColumnNameOrLiteral();
    if (!text.empty() && text.back() == '*') {
      text.back() = '%';
      literal->SetLiteralValue(text, literal->DataType());
      FExpressionRight->Prepare(context, options, outerReference);
      // With the operator changed, a later Prepare does not rewrite again, and the condition
      // prints as LIKE.
      FComparisonOperator = tcoLike;
    }
  }
}

namespace {
// The truth of an operator for the order of two comparable values.
uint8_t ComparisonTruth(int c, TQvlComparisonOperator op) {
  // c has to be less, equal or greater. A result that is not comparable must be handled before,
  // since "<>" would read it as true.
  auto truth = [](bool b) { return b ? qtvTrue : qtvFalse; };
  switch (op) {
  case tcoEqual:
  case tcoEqualNull:
    return truth(c == qcrEqual);
  case tcoUnequal:
    return truth(c != qcrEqual);
  case tcoLess:
    return truth(c == qcrLess);
  case tcoLessOrEqual:
  case tcoBetween:
    return truth(c != qcrGreater);
  case tcoGreater:
    return truth(c == qcrGreater);
  case tcoGreaterOrEqual:
    return truth(c != qcrLess);
  default:
    return qtvFalse;
  }
}
} // namespace

// With a null on either side c keeps its start value, which reads as not comparable: ordinary
// operators then give unknown, while the null-safe equality is true for two nulls and false for
// one. The types have to be comparable only when both values are there. A negative result of the
// comparison is an error that has been recorded already.
uint8_t TQvlBooleanFactor::CompareOperands(const TQvlDataValue& value1, const TQvlDataValue& value2,
                                           const TQvlDataType* type1, const TQvlDataType* type2,
                                           TQvlComparisonOperator op) const {
  const bool null1 = type1->IsNull(value1), null2 = type2->IsNull(value2);
  int c = 0;
  if (!null1 && !null2) {
    if (!TQvlDataType::CanCompare(type1, type2)) RaiseMismatch(type2, type1);
    c = TQvlDataType::Compare(value1, value2, type1, type2, 0);
    if (c < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  }
  if (c == qcrNotComparable) {
    if (op == tcoEqualNull) return null1 && null2 ? qtvTrue : qtvFalse;
    return qtvUnknown;
  }
  return ComparisonTruth(c, op);
}

namespace {
// The bare operand of an expression (one simple factor without a minus sign, of the
// expression's own type), else null.
TQvlSimpleFactor* BareOperand(TQvlExpression* expression) {
  if (!expression || !expression->IsSingleFactor()) return nullptr;
  auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(expression->FirstFactor());
  if (!factor || factor->Sign() == sfsMinus || !factor->DataType() ||
      factor->DataType() != expression->DataType())
    return nullptr;
  return factor;
}

// Answers null for any type that is neither integer nor float, which is how the planning below
// rejects an operand.
const TQvlNumericType* NumberType(const TQvlDataType* type) {
  if (!type) return nullptr;
  if (const auto* t = dynamic_cast<const TQvlIntegerType*>(type)) return t;
  if (const auto* t = dynamic_cast<const TQvlFloatType*>(type)) return t;
  return nullptr;
}

} // namespace

// Looks for comparisons that can skip the general path on each record: a column against a literal
// or parameter, or a column in a list of whole numbers. The constant side is worked out once and
// kept in the plan. The state is set to General first, so each early return below leaves a valid
// decision and the general path in use.
void TQvlBooleanFactor::PlanNumberComparison() {
  TNumberComparison& plan = FNumberComparison;
  plan.State = TNumberComparison::General;
  plan.Parameter = nullptr;
  plan.List.clear();
  if (FComparisonOperator == tcoIn) {
    PlanNumberList();
    return;
  }
  // Only the six plain comparisons are planned here; BETWEEN, LIKE, the null tests and the rest
  // take the general path.
  switch (FComparisonOperator) {
  case tcoEqual:
  case tcoUnequal:
  case tcoLess:
  case tcoLessOrEqual:
  case tcoGreater:
  case tcoGreaterOrEqual:
    break;
  default:
    return;
  }
  TQvlSimpleFactor* left = BareOperand(FExpressionLeft.get());
  TQvlSimpleFactor* right = BareOperand(FExpressionRight.get());
  if (!left || !right) return;
  auto constant = [](const TQvlSimpleFactor* factor) {
    return factor->Kind() == sftLiteral || factor->Kind() == sftParameter;
  };
  if (left->Kind() == sftColumn && constant(right))
    plan.ColumnLeft = true;
  else if (constant(left) && right->Kind() == sftColumn)
    plan.ColumnLeft = false;
  else
    return;
  const TQvlSimpleFactor* column = plan.ColumnLeft ? left : right;
  TQvlSimpleFactor* literal = plan.ColumnLeft ? right : left;
  const TQvlNumericType* columnType = NumberType(column->DataType());
  const TQvlNumericType* literalType = NumberType(literal->DataType());
  // Only a text type can be an ANSI text type: the cast is not tried on numbers.
  auto ansiText = [](const TQvlDataType* type) {
    return StringTypeOf(type) ? dynamic_cast<const TQvlAnsiStringType*>(type) : nullptr;
  };
  const auto* columnText = ansiText(column->DataType());
  const auto* literalText = ansiText(literal->DataType());
  // Texts only with the column on the left: its type then compares (see Compare).
  const bool texts = columnText && literalText && plan.ColumnLeft;
  if (!texts && (!columnType || !literalType)) return;
  // A parameter's value as the comparison reads it, planned again once it changes.
  TQvlDataValue parameterValue;
  if (literal->Kind() == sftParameter) {
    const TQvlSqlVariable* variable = literal->Variable();
    if (!variable) return;
    // The variable and its change count are noted before its value is looked at. A parameter that
    // has no value yet is thus planned again as soon as it gets one.
    plan.Parameter = variable;
    plan.ParameterChanges = variable->Changes();
    if (!variable->HasValue()) return;
    // The set is needed for the call only; a parameter reads no relation.
    TQvlRltnIdxSet none{};
    literal->DoCalculate(parameterValue, none);
  }
  const TQvlDataValue& value =
      literal->Kind() == sftParameter ? parameterValue : literal->LiteralData();
  // A null constant makes the result unknown on every record, which the general path already
  // delivers.
  if (TQvlDataType::IsEmpty(value) || literal->DataType()->IsNull(value)) return;
  plan.Text.reset();
  if (texts) {
    // The constant is prepared with the comparison options and locale of the column, not with its
    // own, because the column on the left decides how the texts compare.
    plan.Text = std::make_shared<const TLocaleComparandA>(
        std::string(literalText->GetPAnsiChar(value), size_t(literalText->GetLength(value))),
        columnText->StrCmpOptions(), columnText->LocaleId());
    plan.State = TNumberComparison::Planned;
    return;
  }
  // The type that compares, as TQvlDataType::Compare chooses it.
  const TQvlDataType* type1 = left->DataType();
  const TQvlDataType* type2 = right->DataType();
  // The left type is asked first. The order matters, because the type chosen decides whether the
  // numbers are compared as floats or as integers.
  const TQvlDataType* comparer = type1->CanCompareTo(type2)   ? type1
                                 : type2->CanCompareTo(type1) ? type2
                                                              : nullptr;
  if (!comparer) return;
  if (const auto* floats = dynamic_cast<const TQvlFloatType*>(comparer)) {
    plan.Floats = true;
    plan.Precision = floats->Precision();
    plan.LiteralFloat = literalType->GetDouble(value);
    // An infinite literal is an error of every evaluation: the general way raises it.
    if (literalType->ColumnType() == qctFloat && !std::isfinite(plan.LiteralFloat)) return;
  } else {
    plan.Floats = false;
    plan.LiteralInteger = literalType->GetInteger(value);
  }
  // The column's bytes as the record holds them (a NOT NULL column has no null indicator).
  const TQvlNumericType* placedType = NumberType(column->PlacedType());
  if (!placedType) return;
  plan.Column = placedType->NumberLayout();
  plan.State = TNumberComparison::Planned;
}

// Plans X IN (...) when the left side is a bare column and every item is a bare literal holding a
// whole number. One null, one parameter or one item that compares as float leaves the whole list
// to the general path, where the order of the items can matter.
void TQvlBooleanFactor::PlanNumberList() {
  TNumberComparison& plan = FNumberComparison;
  TQvlSimpleFactor* column = BareOperand(FExpressionLeft.get());
  // An empty list must not be planned: EvaluateNumberComparison takes an empty plan.List as a
  // comparison with a single constant.
  if (!FValueSet || FExpressionRight || FValueSet->ExpressionCount() == 0 || !column ||
      column->Kind() != sftColumn)
    return;
  const TQvlNumericType* columnType = NumberType(column->DataType());
  const TQvlNumericType* placedType = NumberType(column->PlacedType());
  if (!columnType || !placedType) return;
  std::vector<int64_t> numbers;
  for (int32_t i = 0; i < FValueSet->ExpressionCount(); ++i) {
    TQvlSimpleFactor* item = BareOperand(FValueSet->Expressions(i));
    if (!item || item->Kind() != sftLiteral) return;
    const TQvlNumericType* itemType = NumberType(item->DataType());
    const TQvlDataValue& value = item->LiteralData();
    if (!itemType || TQvlDataType::IsEmpty(value) || item->DataType()->IsNull(value)) return;
    // Each item compares as whole numbers, as TQvlDataType::Compare chooses the type.
    const TQvlDataType* type1 = column->DataType();
    const TQvlDataType* type2 = item->DataType();
    const TQvlDataType* comparer = type1->CanCompareTo(type2)   ? type1
                                   : type2->CanCompareTo(type1) ? type2
                                                                : nullptr;
    if (!comparer || dynamic_cast<const TQvlFloatType*>(comparer)) return;
    numbers.push_back(itemType->GetInteger(value));
  }
  // Sorted for the binary search of the evaluation: (7, 3, 5) is kept as 3, 5, 7. With neither
  // null nor unknown in the list the order cannot change the result.
  std::sort(numbers.begin(), numbers.end());
  plan.ColumnLeft = true;
  plan.Floats = false;
  plan.Text.reset();
  plan.List = std::move(numbers);
  plan.Column = placedType->NumberLayout();
  plan.State = TNumberComparison::Planned;
}

// Tells whether a planned comparison reads its column straight from the record. It answers false
// until the first evaluation has made the plan.
bool TQvlBooleanFactor::NumberComparisonInPlace() const {
  if (FNumberComparison.State != TNumberComparison::Planned) return false;
  TQvlExpression* operand =
      FNumberComparison.ColumnLeft ? FExpressionLeft.get() : FExpressionRight.get();
  const auto* column = operand ? SyntaxNodeAs<TQvlSimpleFactor>(operand->FirstFactor()) : nullptr;
  return column && column->IsPlaced();
}

// Evaluates a planned comparison. False means that this value needs the general path, and result
// is then not set. The relation may have been added to the set by then, which does no harm because
// the general path reads the same column.
bool TQvlBooleanFactor::EvaluateNumberComparison(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  const TNumberComparison& plan = FNumberComparison;
  TQvlExpression* operand = plan.ColumnLeft ? FExpressionLeft.get() : FExpressionRight.get();
  auto* column = static_cast<TQvlSimpleFactor*>(operand->FirstFactor());
  TQvlDataValue scratch;
  if (plan.Text) {
    const TQvlDataValue* value = column->ValueInPlace(scratch, rltnIdxs);
    if (!value) return false;
    const auto* type = static_cast<const TQvlAnsiStringType*>(column->DataType());
    if (type->IsNull(*value)) {
      result = qtvUnknown;
      return true;
    }
    const int c =
        plan.Text->CompareWith({type->GetPAnsiChar(*value), size_t(type->GetLength(*value))});
    // The text comparison is centred on 0, while ComparisonTruth expects the qcr codes, so the
    // shift by 2 has to bring 0 onto qcrEqual.
    result = ComparisonTruth(c + 2, FComparisonOperator);
    return true;
  }
  const uint8_t* field = column->ColumnBytes(rltnIdxs);
  if (!field) {
    // The plan reads the placed layout; a value of another layout goes the general way.
    if (column->PlacedType() != column->DataType()) return false;
    const TQvlDataValue* value = column->ValueInPlace(scratch, rltnIdxs);
    if (!value) return false;
    field = value->Field();
  }
  // This test has to come before the number is read: the bytes of a null hold no number to
  // compare.
  if (plan.Column.IsNull(field)) {
    result = qtvUnknown;
    return true;
  }
  if (!plan.List.empty()) {
    // Every item is a number: the column's number equals one of them or none.
    result = std::binary_search(plan.List.begin(), plan.List.end(), plan.Column.Integer(field))
                 ? qtvTrue
                 : qtvFalse;
    return true;
  }
  int c;
  if (plan.Floats) {
    const double number = plan.Column.Double(field);
    // An infinite or undefined number in the record goes to the general path, whose float check
    // raises the overflow error.
    if (!std::isfinite(number)) return false;
    c = TQvlFloatType::CompareNumbers(number, plan.LiteralFloat, plan.Precision);
  } else {
    const int64_t number = plan.Column.Integer(field);
    // This is the order of the column against the constant. For 5 < X with X = 3 it is less, since
    // 3 is below 5; turned round it is greater, so the condition is false.
    c = number < plan.LiteralInteger    ? qcrLess
        : number == plan.LiteralInteger ? qcrEqual
                                        : qcrGreater;
  }
  // The order of left against right.
  if (!plan.ColumnLeft) c = c == qcrLess ? qcrGreater : c == qcrGreater ? qcrLess : c;
  result = ComparisonTruth(c, FComparisonOperator);
  return true;
}

// Applies an operator to two values that are already computed. For BETWEEN the right value is the
// upper bound, and the lower one is still to be computed, for which the relation set is needed;
// without a set only the upper bound is tested.
uint8_t
TQvlBooleanFactor::CompareWithOperator(const TQvlDataValue& left, const TQvlDataValue& right,
                                       const TQvlDataType* leftType, const TQvlDataType* rightType,
                                       TQvlComparisonOperator op, TQvlRltnIdxSet* rltnIdxs) const {
  switch (op) {
  case tcoEqual:
  case tcoEqualNull:
  case tcoUnequal:
  case tcoLess:
  case tcoLessOrEqual:
  case tcoGreater:
  case tcoGreaterOrEqual:
    return CompareOperands(left, right, leftType, rightType, op);
  // For X BETWEEN 1 AND 5 the value 7 fails against 5 and the 1 is not looked at; the value 3
  // passes and is then compared with 1.
  case tcoBetween: {
    // The upper bound first; the lower bound is computed only when the value is within the
    // upper one, and then decides alone. A null upper bound gives unknown whatever the
    // lower bound is; a value above the upper bound gives false.
    const uint8_t result = CompareOperands(left, right, leftType, rightType, tcoLessOrEqual);
    if (result != qtvTrue || !FExpressionRightEx || !rltnIdxs) return result;
    TQvlDataValue lowerScratch;
    const TQvlDataValue& lower = FExpressionRightEx->CalculateInPlace(lowerScratch, *rltnIdxs);
    return CompareOperands(left, lower, leftType, FExpressionRightEx->DataType(),
                           tcoGreaterOrEqual);
  }
  case tcoLike: {
    // Two-valued: a null on either side does not match, so NOT (N LIKE 'K%') holds for a
    // null N.
    const auto* text = StringTypeOf(leftType);
    if (leftType->IsNull(left) || rightType->IsNull(right)) return qtvFalse;
    return text && text->Matches(left, right, rightType, FLikeEscapeChar, u'%', u'_') ? qtvTrue
                                                                                      : qtvFalse;
  }
  case tcoHas: {
    // Two-valued like LIKE: a null reads as the empty text, and an empty text neither
    // holds anything nor occurs in another.
    if (leftType->IsNull(left) || rightType->IsNull(right)) return qtvFalse;
    // The search is exact, unit by unit on the UTF-16 texts, so capital and small letters differ
    // and the collation plays no part.
    const WideString whole = leftType->GetWideString(left);
    const WideString part = rightType->GetWideString(right);
    return !part.empty() && whole.find(part) != WideString::npos ? qtvTrue : qtvFalse;
  }
  default:
    return qtvFalse;
  }
}

// The plan is made at the first evaluation and not in Prepare, because a parameter may get its
// value only afterwards. It is made again when the variable's change count has moved. If the plan
// does not cover the comparison or the value at hand, the operands are evaluated in the general
// way.
void TQvlBooleanFactor::EvaluateComparison(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  if (FNumberComparison.State == TNumberComparison::Unplanned ||
      (FNumberComparison.Parameter &&
       FNumberComparison.Parameter->Changes() != FNumberComparison.ParameterChanges))
    PlanNumberComparison();
  if (FNumberComparison.State == TNumberComparison::Planned &&
      EvaluateNumberComparison(rltnIdxs, result))
    return;
  // Bare literals and columns are compared in place; only computed operands are copied.
  TQvlDataValue leftScratch;
  const TQvlDataValue& left = FExpressionLeft->CalculateInPlace(leftScratch, rltnIdxs);
  const TQvlDataType* leftType = FExpressionLeft->DataType();
  if (FExpressionRight) {
    TQvlDataValue rightScratch;
    const TQvlDataValue& right = FExpressionRight->CalculateInPlace(rightScratch, rltnIdxs);
    const TQvlDataType* rightType = FExpressionRight->DataType();
    result = CompareWithOperator(left, right, leftType, rightType, FComparisonOperator, &rltnIdxs);
  } else if (FValueSet) {
    // The items are compared in order until one equals the value; the last comparison
    // made decides. So X IN (1, NULL) is unknown for X = 3 but X IN (NULL, 1) is false,
    // and an empty list is false.
    result = qtvFalse;
    for (int32_t i = 0; i < FValueSet->ExpressionCount() && result != qtvTrue; ++i) {
      TQvlExpression* item = FValueSet->Expressions(i);
      result = CompareOperands(left, item->CalculateInPlace(item->ResultValue, rltnIdxs), leftType,
                               item->DataType(), tcoEqual);
      // The item's scratch value may point into the current record, so it is released before the
      // record can change.
      Reset(item->ResultValue);
    }
  } else if (FComparisonOperator == tcoIsNull || FComparisonOperator == tcoIsNotNull) {
    // The null tests are two-valued: for IS NOT NULL and a value that is there, both sides of the
    // comparison are false, which gives true.
    const bool isNull = leftType->IsNull(left);
    result = isNull == (FComparisonOperator == tcoIsNull) ? qtvTrue : qtvFalse;
  } else {
    result = qtvFalse;
  }
}

void TQvlBooleanFactor::DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  if (FSearchCondition) {
    FSearchCondition->DoEvaluate(rltnIdxs, result);
  } else {
    // The caller may pass a set that was not filled, so a single predicate starts from an empty
    // one. A nested condition does the same in its own predicates.
    ClearRltnIdxSet(rltnIdxs);
    if (!FExpressionLeft)
      result = qtvFalse;
    else if (!FExpressionLeft->DataType())
      throw EQvlEngine(7, SqlText());
    else
      EvaluateComparison(rltnIdxs, result);
  }
  // NOT leaves unknown as it is: for a null X both X = 1 and NOT X = 1 are unknown, and neither
  // accepts the record.
  if (FIsNot && result != qtvUnknown) result = result == qtvTrue ? qtvFalse : qtvTrue;
}

std::string TQvlBooleanFactor::GetSqlText() const {
  std::string text = NotPrefix();
  if (FSearchCondition) return text + "(" + FSearchCondition->SqlText() + ")";
  if (!FExpressionLeft) return text + ComparisonOperatorToSql(FComparisonOperator);
  const std::string left = FExpressionLeft->SqlText();
  if (FComparisonOperator == tcoEqualNull && FExpressionRight) {
    // Written out as the condition it was recognised in, so that it reads back.
    const std::string right = FExpressionRight->SqlText();
    return text + "(" + left + " = " + right + " OR (" + left + " IS NULL AND " + right +
           " IS NULL))";
  }
  // Without a right operand this prints the null tests, as in [X] IS NULL, and the IN list.
  if (!FExpressionRight) {
    text += left + " " + ComparisonOperatorToSql(FComparisonOperator);
    if (FValueSet) text += " " + FValueSet->SqlText();
    return text;
  }
  // The bounds are stored the other way round from how they are written: FExpressionRightEx is the
  // lower one and is printed first.
  if (FComparisonOperator == tcoBetween)
    return text + left + " BETWEEN " +
           (FExpressionRightEx ? FExpressionRightEx->SqlText() : std::string()) + " AND " +
           FExpressionRight->SqlText();
  text +=
      left + " " + ComparisonOperatorToSql(FComparisonOperator) + " " + FExpressionRight->SqlText();
  if (FComparisonOperator == tcoLike && FLikeEscapeChar != 0)
    text += " ESCAPE " + SqlQuotedString(WideToUtf8(std::u16string(1, FLikeEscapeChar)));
  return text;
}

// With a parameter P on one side, X = :P prints as NOT X and X <> :P as X. Other operators have no
// such form and raise error 44. An empty text counts as printed when its operand is of a text
// type.
std::string TQvlBooleanFactor::ComparisonEasyText() const {
  const std::string op = ComparisonOperatorToSql(FComparisonOperator);
  const std::string left = FExpressionLeft->QplText();
  const std::string right = FExpressionRight->QplText();
  const bool leftPrints = !left.empty() || IsTextType(FExpressionLeft->DataType());
  const bool rightPrints = !right.empty() || IsTextType(FExpressionRight->DataType());
  if (leftPrints && rightPrints) return left + " " + op + " " + right;
  // An operand that prints nothing (a parameter) stands for NULL.
  const std::string& other = rightPrints ? right : left;
  if (FComparisonOperator == tcoEqual) return "NOT " + other;
  if (FComparisonOperator == tcoUnequal) return other;
  if (!rightPrints) throw EQvlEngine(44, "NULL " + op + " " + left);
  throw EQvlEngine(44, right + " " + op + " NULL");
}

std::string TQvlBooleanFactor::GetEasyText() const {
  std::string text = NotPrefix();
  if (FSearchCondition) return text + "(" + FSearchCondition->EasyText() + ")";
  if (FComparisonOperator == tcoExists) return text + "Exists(1)";
  if (!FExpressionLeft) return text + ComparisonOperatorToSql(FComparisonOperator);
  const std::string left = FExpressionLeft->QplText();
  if (FValueSet && !FExpressionRight) return text + left + " in [" + FValueSet->EasyText() + "]";
  switch (FComparisonOperator) {
  case tcoIsNull:
    return text + "IsUndef(" + left + ")";
  case tcoIsNotNull:
    return text + "NOT IsUndef (" + left + ")";
  default:
    break;
  }
  if (!FExpressionRight) return text + left + " " + ComparisonOperatorToSql(FComparisonOperator);
  if (FComparisonOperator == tcoBetween)
    return text + left + " VON " +
           (FExpressionRightEx ? FExpressionRightEx->QplText() : std::string()) + " BIS " +
           FExpressionRight->QplText();
  if (FComparisonOperator == tcoLike) {
    // The SQL wildcards are written as those of the language: the pattern 'K_v%' prints as 'K?v*'.
    std::string pattern = FExpressionRight->QplText();
    std::replace(pattern.begin(), pattern.end(), '%', '*');
    std::replace(pattern.begin(), pattern.end(), '_', '?');
    return text + left + " LIKE " + pattern;
  }
  if (FComparisonOperator == tcoEqualNull) {
    const std::string right = FExpressionRight->QplText();
    return text + "(" + left + " = " + right + " OR (IsUndef(" + left + ") AND IsUndef(" + right +
           ")))";
  }
  return text + ComparisonEasyText();
}

void TQvlBooleanFactor::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  for (TQvlExpression* e :
       {FExpressionLeft.get(), FExpressionRight.get(), FExpressionRightEx.get()})
    if (e) e->ReplaceAlias(alias, internalName);
  if (FValueSet) FValueSet->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
}

void TQvlBooleanFactor::Normalize() {
  // Only a nested condition can be simplified; a plain comparison has nothing to normalize.
  if (FSearchCondition) FSearchCondition->Optimize();
}

void TQvlBooleanFactor::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  for (TQvlExpression* e :
       {FExpressionLeft.get(), FExpressionRight.get(), FExpressionRightEx.get()})
    if (e) e->TraverseDepthFirst(visitor);
  if (FValueSet) FValueSet->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

// ---- AND lists -------------------------------------------------------------------------

std::unique_ptr<TQvlBooleanTerm> TQvlBooleanTerm::Clone() const {
  return std::make_unique<TQvlBooleanTerm>(FBooleanFactor->Clone(),
                                           FBooleanTerm ? FBooleanTerm->Clone() : nullptr);
}

std::string TQvlBooleanTerm::SqlText() const {
  std::string text = FBooleanFactor->SqlText();
  if (FBooleanTerm) text += " AND " + FBooleanTerm->SqlText();
  return text;
}

std::string TQvlBooleanTerm::EasyText() const {
  std::string text = FBooleanFactor->EasyText();
  if (FBooleanTerm) text += " AND " + FBooleanTerm->EasyText();
  return text;
}

void TQvlBooleanTerm::Prepare(TQplContext* context, TQvlPrepareOptions options,
                              const TQvlOuterReferenceCallback& outerReference) {
  for (TQvlBooleanTerm* node = this; node; node = node->FBooleanTerm.get())
    node->FBooleanFactor->Prepare(context, options, outerReference);
}

// Three-valued AND. False on the left ends it; otherwise the rest decides unless it is true:
// unknown AND true is unknown, unknown AND false is false. The set tells which relations the
// result depends on: if the rest is false, its relations alone are enough to explain it, otherwise
// those of both sides count.
void TQvlBooleanTerm::DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  FBooleanFactor->DoEvaluate(rltnIdxs, result);
  if (result == qtvFalse || !FBooleanTerm) return;
  TQvlRltnIdxSet restSet;
  uint8_t rest;
  FBooleanTerm->DoEvaluate(restSet, rest);
  if (rest != qtvTrue) result = rest;
  rltnIdxs = rest == qtvFalse ? restSet : UnionRltnIdxSets(rltnIdxs, restSet);
}

void TQvlBooleanTerm::Normalize() {
  for (TQvlBooleanTerm* node = this; node; node = node->FBooleanTerm.get()) {
    // The nested condition is simplified first, so several layers of parentheses, as in ((p)),
    // collapse in this one pass.
    node->FBooleanFactor->Normalize();
    // (p) becomes p, the NOT flags combined.
    TQvlSearchCondition* nested = node->FBooleanFactor->SearchCondition();
    if (nested && !nested->SearchCondition() && nested->BooleanTerm() &&
        !nested->BooleanTerm()->BooleanTerm()) {
      const bool outerNot = node->FBooleanFactor->IsNot();
      std::unique_ptr<TQvlSearchCondition> condition =
          node->FBooleanFactor->ExtractSearchCondition();
      std::unique_ptr<TQvlBooleanFactor> inner = std::move(condition->FBooleanTerm->FBooleanFactor);
      // Two negations cancel out: NOT (NOT p) becomes p, and NOT (p) becomes NOT p.
      inner->SetIsNot(inner->IsNot() != outerNot);
      // This destroys the old wrapper, so the inner predicate has to be moved out before. The
      // nested pointer must not be used after it.
      node->FBooleanFactor = std::move(inner);
    }
  }
}

// Removes the predicate with this address from the list. True means that nothing is left in this
// node and its owner has to drop it; false covers both a removal that leaves others and a
// predicate that was not found. Conditions in parentheses are not searched.
bool TQvlBooleanTerm::DeleteFactor(const TQvlBooleanFactor* factor) {
  if (FBooleanFactor.get() == factor) {
    if (!FBooleanTerm) {
      FBooleanFactor.reset();
      return true;
    }
    // The next node is held in a local while its content moves up, because the assignment to
    // FBooleanTerm would otherwise destroy the node it reads from. Deleting a from a AND b AND c
    // leaves b in this node and c behind it.
    std::unique_ptr<TQvlBooleanTerm> rest = std::move(FBooleanTerm);
    FBooleanFactor = std::move(rest->FBooleanFactor);
    FBooleanTerm = std::move(rest->FBooleanTerm);
    return false;
  }
  if (FBooleanTerm && FBooleanTerm->DeleteFactor(factor)) FBooleanTerm.reset();
  return false;
}

void TQvlBooleanTerm::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  FBooleanFactor->TraverseDepthFirst(visitor);
  if (FBooleanTerm) FBooleanTerm->TraverseDepthFirst(visitor);
}

void TQvlBooleanTerm::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  for (TQvlBooleanTerm* node = this; node; node = node->FBooleanTerm.get())
    node->FBooleanFactor->ReplaceAlias(alias, internalName);
}

// ---- OR lists --------------------------------------------------------------------------

std::unique_ptr<TQvlSearchCondition>
TQvlSearchCondition::CreateSimple(std::unique_ptr<TQvlBooleanFactor> factor) {
  return std::make_unique<TQvlSearchCondition>(
      std::make_unique<TQvlBooleanTerm>(std::move(factor), nullptr));
}

std::unique_ptr<TQvlSearchCondition> TQvlSearchCondition::Clone() const {
  return std::make_unique<TQvlSearchCondition>(FBooleanTerm ? FBooleanTerm->Clone() : nullptr,
                                               FSearchCondition ? FSearchCondition->Clone()
                                                                : nullptr);
}

std::string TQvlSearchCondition::SqlText() const {
  std::string text = FBooleanTerm ? FBooleanTerm->SqlText() : std::string();
  if (FSearchCondition) text += " OR " + FSearchCondition->SqlText();
  return text;
}

std::string TQvlSearchCondition::EasyText() const {
  std::string text = FBooleanTerm ? FBooleanTerm->EasyText() : std::string();
  if (FSearchCondition) text += " OR " + FSearchCondition->EasyText();
  return text;
}

void TQvlSearchCondition::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                  const TQvlOuterReferenceCallback& outerReference) {
  for (TQvlSearchCondition* node = this; node; node = node->FSearchCondition.get())
    if (node->FBooleanTerm) node->FBooleanTerm->Prepare(context, options, outerReference);
}

bool TQvlSearchCondition::Evaluate() {
  TQvlRltnIdxSet rltnIdxs;
  return Evaluate(rltnIdxs);
}

bool TQvlSearchCondition::Evaluate(TQvlRltnIdxSet& rltnIdxs) {
  uint8_t result;
  DoEvaluate(rltnIdxs, result);
  return result == qtvTrue;
}

// Three-valued OR, the counterpart of the AND list: true on the left ends it, and otherwise the
// rest decides unless it is false, so unknown OR false stays unknown. If the rest is true, its
// relations alone explain the result. A condition without any term raises error 7.
void TQvlSearchCondition::DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  if (!FBooleanTerm) throw EQvlEngine(7, std::string());
  FBooleanTerm->DoEvaluate(rltnIdxs, result);
  if (result == qtvTrue || !FSearchCondition) return;
  TQvlRltnIdxSet restSet;
  uint8_t rest;
  FSearchCondition->DoEvaluate(restSet, rest);
  if (rest != qtvFalse) result = rest;
  rltnIdxs = rest == qtvTrue ? restSet : UnionRltnIdxSets(rltnIdxs, restSet);
}

namespace {

bool IsPlainIsNull(const TQvlBooleanFactor* f) {
  return f && !f->IsNot() && f->ComparisonOperator() == tcoIsNull && f->ExpressionLeft() &&
         !f->SearchCondition();
}

} // namespace

// Simplifies the condition in place, from the inside out: first the AND list and the further
// alternatives, then parentheses around the whole, and last the written-out null-safe equality.
// The last step relies on the first two, since it recognises only a form without needless
// parentheses.
void TQvlSearchCondition::Optimize() {
  if (!FBooleanTerm) return;
  FBooleanTerm->Normalize();
  if (FSearchCondition) FSearchCondition->Optimize();

  // ((a OR b)) and the like: a condition that is one predicate wrapping another condition
  // becomes that condition.
  TQvlBooleanFactor* only = FBooleanTerm->BooleanFactor();
  if (!FSearchCondition && !FBooleanTerm->BooleanTerm() && !only->IsNot() &&
      only->SearchCondition() && !only->ExpressionLeft() && !only->ExpressionRight() &&
      !only->ExpressionRightEx() && !only->ValueSet()) {
    // The inner condition is held in a local because assigning FBooleanTerm destroys the predicate
    // that wrapped it; only must not be used afterwards.
    std::unique_ptr<TQvlSearchCondition> inner = only->ExtractSearchCondition();
    FBooleanTerm = std::move(inner->FBooleanTerm);
    FSearchCondition = std::move(inner->FSearchCondition);
    if (!FBooleanTerm) return;
  }

  // a = b OR (a IS NULL AND b IS NULL): the null-safe equality.
  TQvlBooleanFactor* first = FBooleanTerm->BooleanFactor();
  // The pattern needs exactly two alternatives, the first of them a single predicate.
  if (FBooleanTerm->BooleanTerm() || !FSearchCondition || FSearchCondition->FSearchCondition)
    return;
  // NOT a <> b is accepted as an equality as well.
  const bool equal = (first->ComparisonOperator() == tcoEqual && !first->IsNot()) ||
                     (first->ComparisonOperator() == tcoUnequal && first->IsNot());
  if (!equal || !first->ExpressionLeft() || !first->ExpressionRight() || first->SearchCondition())
    return;
  TQvlBooleanTerm* second = FSearchCondition->FBooleanTerm.get();
  if (!second || !second->BooleanTerm() || second->BooleanTerm()->BooleanTerm()) return;
  const TQvlBooleanFactor* n1 = second->BooleanFactor();
  const TQvlBooleanFactor* n2 = second->BooleanTerm()->BooleanFactor();
  if (!IsPlainIsNull(n1) || !IsPlainIsNull(n2)) return;
  const TQvlExpression& a = *first->ExpressionLeft();
  const TQvlExpression& b = *first->ExpressionRight();
  const TQvlExpression& x = *n1->ExpressionLeft();
  const TQvlExpression& y = *n2->ExpressionLeft();
  // The two null tests may stand in either order.
  const bool matches = (x.IsSyntacticallyEqual(a) && y.IsSyntacticallyEqual(b)) ||
                       (x.IsSyntacticallyEqual(b) && y.IsSyntacticallyEqual(a));
  if (!matches) return;
  first->SetComparisonOperator(tcoEqualNull);
  // The flag has to be cleared for the NOT a <> b form, or the new equality would be negated.
  first->SetIsNot(false);
  FSearchCondition.reset();
}

std::unique_ptr<TQvlSearchCondition>
TQvlSearchCondition::AppendFactor(std::unique_ptr<TQvlSearchCondition> first,
                                  std::unique_ptr<TQvlSearchCondition> other) {
  // Both conditions are wrapped as nested predicates, so that an OR inside one does not mix with
  // the new AND: a OR b appended with c gives (a OR b) AND (c). Both arguments are used up;
  // Optimize can remove the parentheses that are not needed.
  auto second = std::make_unique<TQvlBooleanTerm>(
      std::make_unique<TQvlBooleanFactor>(std::move(other), false), nullptr);
  return std::make_unique<TQvlSearchCondition>(std::make_unique<TQvlBooleanTerm>(
      std::make_unique<TQvlBooleanFactor>(std::move(first), false), std::move(second)));
}

// Deletes a predicate from one of the alternatives and the alternative itself when it becomes
// empty: removing a from a AND b OR c leaves b OR c, removing c leaves a AND b. True means that
// the whole condition is empty and its owner has to drop it.
bool TQvlSearchCondition::DeleteFactor(const TQvlBooleanFactor* factor) {
  if (FBooleanTerm && FBooleanTerm->DeleteFactor(factor)) {
    if (!FSearchCondition) {
      FBooleanTerm.reset();
      return true;
    }
    std::unique_ptr<TQvlSearchCondition> rest = std::move(FSearchCondition);
    FBooleanTerm = std::move(rest->FBooleanTerm);
    FSearchCondition = std::move(rest->FSearchCondition);
    return false;
  }
  if (FSearchCondition && FSearchCondition->DeleteFactor(factor)) FSearchCondition.reset();
  return false;
}

// Finds a full-text predicate by its number, counted from left to right with nested conditions in
// their place. The counter is shared by reference through the recursion and is raised before it is
// compared, so a caller that starts it at 0 gets the first predicate for index 1.
TQvlBooleanFactor* TQvlSearchCondition::GetFullTextSearchCondition(int32_t index,
                                                                   int32_t& currentIndex) const {
  for (const TQvlSearchCondition* node = this; node; node = node->FSearchCondition.get())
    for (TQvlBooleanTerm* term = node->FBooleanTerm.get(); term; term = term->BooleanTerm()) {
      TQvlBooleanFactor* f = term->BooleanFactor();
      if (f->IsFullText() && ++currentIndex == index) return f;
      if (f->SearchCondition())
        if (TQvlBooleanFactor* found =
                f->SearchCondition()->GetFullTextSearchCondition(index, currentIndex))
          return found;
    }
  return nullptr;
}

void TQvlSearchCondition::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (!visitor.PerformOperation(*this)) return;
  if (FBooleanTerm) FBooleanTerm->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

void TQvlSearchCondition::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  for (TQvlSearchCondition* node = this; node; node = node->FSearchCondition.get())
    if (node->FBooleanTerm) node->FBooleanTerm->ReplaceAlias(alias, internalName);
}
