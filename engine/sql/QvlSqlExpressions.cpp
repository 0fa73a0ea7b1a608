/*
 * Gives the SQL function calls, CASE, sub-query comparisons and the full-text predicate their
 * behaviour as nodes of a syntax tree. A node can clone itself, print itself as SQL or
 * engine-language text, and for functions and CASE be prepared and calculated. Prepare has to run
 * before DoCalculate: it settles the arguments and the result type, without which the calculation
 * throws. CAST, CURRENTRECORDID and PICK build on the standard function and replace the steps
 * where they differ. The two visitors at the end walk such trees to find outer references and to
 * replace aliases.
 */
#include "QvlSqlExpressions.h"

#include "QvlDataFuncs.h"

#include "QvlAccessorSet.h"
#include "QvlCatalog.h"
#include "QvlColumnAccess.h"
#include "QvlRelation.h"
#include "QvlSqlCommand.h"
#include "QvlSqlParser.h"
#include "QvlStringTypes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <array>
#include <array>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace {

// The position of an entry is what the lookups below return. Names must be in upper case, since
// the name looked up is upper-cased first. Several names may share an id (LEN and LENGTH, TODAY
// and CURRENT_DATE); the first of them is the one FindFunction finds.
constexpr TSqlFunctionEntry FunctionTable[] = {
    {"ABS", sftAbs, 1, 1},
    {"AVG", sftAvg, 1, 1},
    {"CAST", sftCast, 1, 1},
    {"CEILING", sftCeiling, 1, 1},
    {"CHAR_LENGTH", sftChar_Length, 1, 1},
    {"CHR", sftChr, 1, 1},
    {"COUNT", sftCount, 1, 1},
    {"CURRENT_DATE", sftCurrent_Date, 0, 0},
    {"CURRENT_TIME", sftCurrent_Time, 0, 0},
    {"CURRENT_TIMESTAMP", sftCurrent_Timestamp, 0, 0},
    {"CURRENTRECORDID", sftCurrentRecordId, 1, 0},
    {"DIGITSTR", sftDigitStr, 1, 1},
    {"EXCHANGE", sftExchange, 3, 3},
    {"EXP", sftExp, 1, 1},
    {"EXTRACT", sftExtract, 1, 1},
    {"FILLSTR", sftFillStr, 3, 3},
    {"FIRST", sftFirst, 1, 1},
    {"FLOOR", sftFloor, 1, 1},
    {"FRAC", sftFrac, 1, 1},
    {"INT", sftInt, 1, 1},
    {"LAST", sftLast, 1, 1},
    {"LEN", sftLen, 1, 1},
    {"LENGTH", sftLen, 1, 1},
    {"LOG", sftLog, 1, 1},
    {"LOWER", sftLower, 1, 1},
    {"LTRIM", sftTrimLeading, 1, 2},
    {"MAX", sftMax, 1, 1},
    {"MIN", sftMin, 1, 1},
    {"NOW", sftCurrent_Time, 0, 0},
    {"NTIMES", sftNTimes, 2, 2},
    {"RANDOM", sftRandom, 1, 1},
    {"REALVAL", sftRealVal, 1, 1},
    {"ROUND", sftRound, 2, 2},
    {"RTRIM", sftTrimTrailing, 1, 1},
    {"SQRT", sftSqrt, 1, 1},
    {"STR", sftStr, 1, 6},
    {"SUM", sftSum, 1, 1},
    {"SUBSTRING", sftSubString, 1, 2},
    {"TODAY", sftCurrent_Date, 0, 0},
    {"TRIM", sftTrim, 1, 1},
    {"UPPER", sftUpper, 1, 1},
};
// The array takes its size from its entries, so an entry lost or added by accident stops the build
// here. Change the number together with the table.
static_assert(std::size(FunctionTable) == 41);

// The EXTRACT fields of sftExtractYear .. sftExtractWeek, with their language functions.
constexpr const char* ExtractFields[] = {"YEAR", "MONTH",       "DAY",    "WEEKDAY", "WEEKDAYNAME",
                                         "HOUR", "MILLISECOND", "MINUTE", "SECOND",  "WEEK"};
// Same order as ExtractFields and as the ids, since one index, the id less sftExtractYear, reads
// both arrays. The opening parenthesis is part of the text; Text adds the argument and the closing
// one.
constexpr const char* ExtractFunctions[] = {"Year(",      "Month(", "DAY(",         "WeekDayNo(",
                                            "DayOfWeek(", "Hour(",  "Millisecond(", "Minute(",
                                            "Second(",    "Week("};

// Being noreturn, it can stand as the last statement of a branch, and callers can use what they
// tested right after it.
[[noreturn]] void RaiseNotYetEvaluated(const char* what) {
  throw ESqlCommand(187, {what});
}

} // namespace

int32_t FindFunctionId(const std::string& name) {
  // Every identifier the parser reads is looked up here first: by a hash of the names
  // (the first entry of a name wins), not by comparing it with each name in turn.
  static const std::unordered_map<std::string_view, int32_t> byName = [] {
    // The keys are views of the string literals in FunctionTable, which live as long as the
    // program, so no name is copied.
    std::unordered_map<std::string_view, int32_t> names;
    for (size_t i = 0; i < std::size(FunctionTable); ++i)
      names.emplace(FunctionTable[i].Name, static_cast<int32_t>(i));
    return names;
  }();
  // Upper-casing makes the lookup ignore the case of ASCII letters: "Sum" finds the entry SUM. The
  // answer is a position in FunctionTable, not a TFunctionId, and -1 for an unknown name.
  const auto found = byName.find(UpperAscii(name));
  return found == byName.end() ? -1 : found->second;
}

// The way back from an id to its entry. For sftLen it gives LEN and not LENGTH, which comes later.
// Ids that have no entry of their own, such as sftPick or sftExtractYear, give -1.
int32_t FindFunction(TFunctionId id) {
  for (size_t i = 0; i < std::size(FunctionTable); ++i)
    if (FunctionTable[i].Id == id) return static_cast<int32_t>(i);
  return -1;
}

// The index is not checked: it must come from one of the two lookups, and their -1 has to be
// handled before.
const TSqlFunctionEntry& FunctionEntry(int32_t index) {
  return FunctionTable[index];
}

// ---- standard functions ----------------------------------------------------------------

TSqlStdFunction::TSqlStdFunction(const TSqlStdFunction& source)
    : TQvlFunction(source), FSqlFunction(source.FSqlFunction),
      FDistinctAggregate(source.FDistinctAggregate) {}

// A derived class needs its own override, because this one copies just the base part: a CAST
// cloned here would lose its target type.
std::unique_ptr<TQvlFunction> TSqlStdFunction::Clone() const {
  return std::unique_ptr<TQvlFunction>(new TSqlStdFunction(*this));
}

// The class is compared as well as the id. The overrides for CAST and CURRENTRECORDID rely on
// this, as they cast the other function to their own class once this test has passed.
bool TSqlStdFunction::IsSameFunction(const TQvlFunction& other) const {
  const auto* o = SyntaxNodeAs<TSqlStdFunction>(&other);
  return o && typeid(*o) == typeid(*this) && o->FSqlFunction == FSqlFunction;
}

// Depends on the order of the ids: an id placed between sftMax and sftSum counts as an aggregate
// and then takes the aggregate path in Prepare and DoCalculate.
bool TSqlStdFunction::GetIsAggregation() const {
  return (FSqlFunction >= sftMax && FSqlFunction <= sftSum) || FSqlFunction == sftCount ||
         FSqlFunction == sftPick;
}

// The column type wanted for a parameter, counted from 0, or -99 where the function sets none.
// STR, for example, takes a float, then two whole numbers, then three texts.
int16_t TSqlStdFunction::GetParameterColumnType(int32_t paramIndex) const {
  const TFunctionId id = FSqlFunction;
  auto is = [id](std::initializer_list<TFunctionId> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  switch (paramIndex) {
  case 0:
    if (is({sftCeiling, sftFloor, sftLog, sftRealVal, sftAbs, sftExp, sftFrac, sftInt, sftRound,
            sftSqrt, sftDigitStr, sftStr}))
      return qctFloat;
    if (is({sftUpper, sftLower, sftTrimBoth, sftTrimLeading, sftTrimTrailing, sftLen,
            sftChar_Length, sftLikeLower, sftLikeUpper, sftSubString, sftExchange, sftFillStr,
            sftNTimes}))
      return qctWideString;
    if (id >= sftExtractYear && id <= sftExtractWeek) return qctDateTime;
    if (is({sftChr, sftRandom, sftCurrentRecordId})) return qctInt64;
    return -99;
  case 1:
    if (is({sftSubString, sftNTimes, sftStr, sftCast})) return qctInt64;
    if (is({sftExchange, sftFillStr})) return qctWideString;
    return -99;
  case 2:
    if (is({sftSubString, sftFillStr, sftStr})) return qctInt64;
    if (id == sftExchange) return qctWideString;
    return -99;
  case 3:
  case 4:
  case 5:
    return id == sftStr ? qctWideString : -99;
  default:
    return -99;
  }
}

// An argument that is not there gives an empty text, so Text can ask for three arguments whatever
// the function has.
std::string TSqlStdFunction::Arg(size_t index, bool sql) const {
  if (index >= FArgumentList.size()) return {};
  return sql ? FArgumentList[index]->SqlText() : FArgumentList[index]->QplText();
}

namespace {

// The SQL and engine-language names of the functions written as a name and a list.
struct TFunctionTexts {
  TFunctionId Id;
  const char* Sql;
  const char* Qpl;
};

// Written NAME(a).
constexpr TFunctionTexts UnaryTexts[] = {{sftMax, "MAX", "MAX"},
                                         {sftMin, "MIN", "MIN"},
                                         {sftFirst, "FIRST", "FIRST"},
                                         {sftLast, "LAST", "LAST"},
                                         {sftAvg, "AVG", "AVG"},
                                         {sftSum, "SUM", "SUM"},
                                         {sftCeiling, "CEILING", "Ceil"},
                                         {sftFloor, "FLOOR", "Floor"},
                                         {sftLog, "LOG", "Log"},
                                         {sftRealVal, "REALVAL", "RealVal"},
                                         {sftAbs, "ABS", "Abs"},
                                         {sftExp, "EXP", "Exp"},
                                         {sftFrac, "FRAC", "Frac"},
                                         {sftInt, "INT", "Int"},
                                         {sftSqrt, "SQRT", "Sqrt"},
                                         {sftRandom, "RANDOM", "Random"},
                                         {sftUpper, "UPPER", "UPPER"},
                                         {sftLower, "LOWER", "LOWER"},
                                         {sftLen, "CHAR_LENGTH", "Length"},
                                         {sftChar_Length, "CHAR_LENGTH", "Length"},
                                         {sftChr, "CHR", "Chr"}};

// Written NAME(a, b).
constexpr TFunctionTexts BinaryTexts[] = {{sftRound, "ROUND", "Round"},
                                          {sftFullTextRank, "FULLTEXTRANK", "FullTextRank"}};

// Written NAME followed by the whole argument list.
constexpr TFunctionTexts ListTexts[] = {{sftExchange, "EXCHANGE", "Exchange"},
                                        {sftFillStr, "FILLSTR", "FillStr"},
                                        {sftStr, "STR", "Str"},
                                        {sftDigitStr, "DIGITSTR", "DigitStr"},
                                        {sftNTimes, "NTIMES", "NTimes"}};

// Null tells the caller to try the next form. An id belongs in one of the three tables at most,
// since the first table that has it decides how it is written.
template <size_t N>
const TFunctionTexts* FindTexts(const TFunctionTexts (&table)[N], TFunctionId id) {
  for (const TFunctionTexts& t : table)
    if (t.Id == id) return &t;
  return nullptr;
}

} // namespace

// The order of the tests matters. DISTINCT comes first, then calls without arguments, then the
// three name tables, and the switch handles the functions whose two languages differ in more than
// the name.
std::string TSqlStdFunction::Text(bool sql) const {
  const std::string a = Arg(0, sql), b = Arg(1, sql), c = Arg(2, sql);
  // The argument list, written out only by the functions that print it.
  const auto list = [&] {
    return FArgumentList.empty() ? std::string() : "(" + ArgumentsText(sql) + ")";
  };
  const TFunctionTexts* unary = FindTexts(UnaryTexts, FSqlFunction);
  const TFunctionTexts* binary = FindTexts(BinaryTexts, FSqlFunction);
  // Both languages get the SQL name here. COUNT is not in the unary table, so its DISTINCT form is
  // written in the switch.
  if (FDistinctAggregate && unary) return std::string(unary->Sql) + "(DISTINCT " + a + ")";
  // A name written without parentheses (UPPER, LTRIM) is a call without arguments, and
  // prints so.
  const int32_t entry = FindFunction(FSqlFunction);
  // The three clock functions are left out because they have no arguments by nature; the switch
  // gives them their own words, such as Today for CURRENT_DATE.
  if (FArgumentList.empty() && entry >= 0 && FSqlFunction != sftCurrent_Date &&
      FSqlFunction != sftCurrent_Time && FSqlFunction != sftCurrent_Timestamp) {
    // The engine-language name comes from the unary or binary table. A function in neither, such
    // as LTRIM, prints its SQL name in both languages.
    const TFunctionTexts* named = unary ? unary : binary;
    return sql || !named ? FunctionEntry(entry).Name : named->Qpl;
  }
  if (unary) return std::string(sql ? unary->Sql : unary->Qpl) + "(" + a + ")";
  if (binary) return std::string(sql ? binary->Sql : binary->Qpl) + "(" + a + ", " + b + ")";
  if (const TFunctionTexts* t = FindTexts(ListTexts, FSqlFunction))
    return std::string(sql ? t->Sql : t->Qpl) + list();
  // A literal argument stands for counting all rows, and is written as COUNT(*) in SQL and
  // COUNT(0) in the engine language.
  const bool countAll =
      FSqlFunction == sftCount && !FArgumentList.empty() && FArgumentList[0]->IsLiteral();
  switch (FSqlFunction) {
  case sftMaxN:
    return "MAXN(" + a + ", 2)";
  case sftMinN:
    return "MINN(" + a + ", 2)";
  case sftCount:
    if (countAll) return sql ? "COUNT(*)" : "COUNT(0)";
    return std::string(FDistinctAggregate ? "COUNT(DISTINCT " : "COUNT(") + a + ")";
  case sftPick:
    return "PICK(" + a + (sql ? ", " : ",") + b + ")";
  case sftSubString:
    if (sql)
      return "SUBSTRING(" + a + " FROM " + b + (FArgumentList.size() > 2 ? " FOR " + c : "") + ")";
    {
      // Built from the end of the text, then cut to length. For SUBSTRING('abcdef' FROM 3 FOR 2)
      // the inner part is RightStr of 6 - 3 + 1 = 4 characters, 'cdef', and LeftStr takes 'cd'
      // from it. The first argument is therefore written twice.
      const std::string text = "RightStr(" + a + ", Length(" + a + ") - " + b + " + 1)";
      return FArgumentList.size() > 2 ? "LeftStr(" + text + "," + c + ")" : text;
    }
  case sftTrimBoth:
    // The text is argument 0 and the characters to trim are argument 1, the reverse of their order
    // in the SQL form with FROM.
    if (FArgumentList.size() == 1) return sql ? "TRIM(" + a + ")" : "LTrim(RTrim(" + a + "))";
    return sql ? "TRIM(BOTH " + b + " FROM " + a + ")"
               : "LTrim(RTrim(" + a + ", " + b + "), " + b + ")";
  case sftTrimLeading:
    // LTRIM(a) and RTRIM(a) have no characters argument until preparation adds one.
    if (FArgumentList.size() == 1) return (sql ? "LTRIM(" : "LTrim(") + a + ")";
    return sql ? "TRIM(LEADING " + b + " FROM " + a + ")" : "LTrim(" + a + ", " + b + ")";
  case sftTrimTrailing:
    if (FArgumentList.size() == 1) return (sql ? "RTRIM(" : "RTrim(") + a + ")";
    return sql ? "TRIM(TRAILING " + b + " FROM " + a + ")" : "RTrim(" + a + ", " + b + ")";
  case sftCurrent_Date:
    return sql ? "CURRENT_DATE" : "Today";
  case sftCurrent_Time:
    return sql ? "CURRENT_TIME" : "Now";
  case sftCurrent_Timestamp:
    return sql ? "CURRENT_TIMESTAMP" : "CombineDateTime(Today, Now)";
  default:
    if (FSqlFunction >= sftExtractYear && FSqlFunction <= sftExtractWeek) {
      // EXTRACT has one id for each field, so the field name comes from the id and not from an
      // argument.
      const int i = FSqlFunction - sftExtractYear;
      return sql ? std::string("EXTRACT(") + ExtractFields[i] + " FROM " + a + ")"
                 : std::string(ExtractFunctions[i]) + a + ")";
    }
    // An id without a form of its own prints just its argument list, with no name.
    return list();
  }
}

std::string TSqlStdFunction::GetSqlText() const {
  return Text(true);
}

std::string TSqlStdFunction::GetEasyText() const {
  return Text(false);
}

namespace {
// The two ids stand for the lower and upper key bound of a LIKE pattern. They have no entry in
// FunctionTable and no scalar body, so Prepare and DoCalculate treat them apart.
bool IsLikePrefix(TFunctionId id) {
  return id == sftLikeLower || id == sftLikeUpper;
}

// The fixed start of a LIKE pattern: its characters up to the first wildcard ("%" or
// "_") that no escape character precedes, every escape character left out.
WideString LikePrefix(const WideString& pattern, char16_t escape) {
  // With the escape character "!", the pattern "ab!_c%d" gives "ab_c": the escaped "_" is kept as
  // a plain character, and the "%" ends the prefix. A pattern that starts with a wildcard gives an
  // empty prefix.
  WideString prefix;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    // Tested before the wildcards, so the character after an escape is taken as it is, even if it
    // is "%", "_" or the escape itself. An escape at the very end of the pattern adds nothing.
    if (c == escape) {
      if (++i < pattern.size()) prefix += pattern[i];
      continue;
    }
    if (c == u'%' || c == u'_') break;
    prefix += c;
  }
  return prefix;
}
} // namespace

namespace {

using TFuncBody = void (*)(TQvlDataValue&, TQvlFuncValues, TQvlFuncTypes, const TQvlDataType*);

// The built-in operation of a scalar standard function; none for the others.
TFuncBody ScalarBody(TFunctionId id) {
  // Prepare also uses this as its test of what can be calculated here, so a new scalar function
  // needs a case here as well as a result type there.
  switch (id) {
  case sftCeiling: return FuncCeil;
  case sftFloor: return FuncFloor;
  case sftLog: return FuncLn;
  case sftRealVal: return FuncStrToFloat;
  case sftAbs: return FuncAbs;
  case sftExp: return FuncExp;
  case sftFrac: return FuncFrac;
  case sftInt: return FuncInt;
  case sftSqrt: return FuncSqrt;
  case sftRound: return FuncRoundTo;
  case sftRandom: return FuncRandom;
  case sftUpper: return FuncUpper;
  case sftLower: return FuncLower;
  case sftLen:
  case sftChar_Length: return FuncLength;
  case sftChr: return FuncChr;
  case sftSubString: return FuncSubStr;
  case sftTrimBoth: return FuncTrim;
  case sftTrimLeading: return FuncTrimLeft;
  case sftTrimTrailing: return FuncTrimRight;
  case sftExchange: return FuncReplace;
  case sftFillStr: return FuncFillStr;
  case sftStr: return FuncNumStr;
  case sftDigitStr: return FuncSpellDigits;
  case sftNTimes: return FuncReplicate;
  case sftExtractYear: return FuncYear;
  case sftExtractMonth: return FuncMonth;
  case sftExtractDay: return FuncDay;
  case sftExtractWeekDay: return FuncWeekDayNo;
  case sftExtractWeekDayName: return FuncDayOfWeek;
  case sftExtractHour: return FuncHour;
  case sftExtractMillisecond: return FuncMillisecond;
  case sftExtractMinute: return FuncMinute;
  case sftExtractSecond: return FuncSecond;
  case sftExtractWeek: return FuncWeek;
  case sftCurrent_Date: return FuncCurrentDate;
  case sftCurrent_Time: return FuncCurrentTime;
  case sftCurrent_Timestamp: return FuncCurrentTimeStamp;
  default: return nullptr;
  }
}

} // namespace

void TSqlStdFunction::Prepare(TQplContext* context, TQvlPrepareOptions options,
                              const TQvlOuterReferenceCallback& outerReference) {
  if (IsLikePrefix(FSqlFunction)) {
    // The arguments are prepared first, because their data types are read right after.
    TQvlFunction::Prepare(context, options, outerReference);
    if (FArgumentList.size() != 2) throw ESqlCommand(41, TQvlArgs{});
    FResultType = FArgumentList[0]->DataType();
    // DoCalculate casts the result type to TQvlStringType for the upper bound, which this test
    // makes valid.
    if (!StringTypeOf(FResultType)) throw ESqlCommand(44, {FResultType->SqlName() + "-> String"});
    return;
  }
  // PICK, MAXN and MINN count as aggregations but are not prepared as such. They have no scalar
  // body either, so they end in the error below.
  if (GetIsAggregation() && FSqlFunction != sftPick && FSqlFunction != sftMaxN &&
      FSqlFunction != sftMinN) {
    TQvlFunction::Prepare(context, options, outerReference);
    PrepareAggregate();
    return;
  }
  // CAST, CURRENTRECORDID and PICK have forms of their own.
  if (!ScalarBody(FSqlFunction)) RaiseNotYetEvaluated("SQL standard functions");
  TQvlFunction::Prepare(context, options, outerReference);
  // Adds a missing argument. It has to be prepared on its own, as the preparation of the argument
  // list is already over. The added arguments stay in the list, so the size tests below add
  // nothing when Prepare runs again.
  auto addLiteral = [&](const std::string& text, int16_t columnType) {
    AddPreparedArgument(TQvlExpression::CreateLiteral(text, columnType), context, outerReference,
                        options);
  };
  switch (FSqlFunction) {
  case sftSubString:
    // SUBSTRING(a FROM 2) goes on with the three arguments a, 2 and -1.
    if (FArgumentList.size() == 2) addLiteral("-1", qctLongInt);
    break;
  case sftTrimBoth:
  case sftTrimLeading:
  case sftTrimTrailing:
    if (FArgumentList.size() == 1) addLiteral("", qctString);
    break;
  case sftStr:
    // The numbers have to be filled up before the texts, since arguments are told apart by
    // position: STR(x, 8) becomes x, 8, 0 and three texts.
    while (FArgumentList.size() < 3)
      addLiteral("0", qctLongInt);
    while (FArgumentList.size() < 6)
      addLiteral("", qctString);
    break;
  default:
    break;
  }
  const TQvlDataType* first = FArgumentList.empty() ? nullptr : FArgumentList[0]->DataType();
  // An argument can be prepared and still have no type; this stops it before the type is read. The
  // clock functions have no arguments and pass.
  if (!FArgumentList.empty() && !first) throw ESqlCommand(144, {GetSqlText()});
  // The first argument alone decides whether most of the types below can be null. DoCalculate
  // handles a null in a later argument through SetNullOrDefault, which also serves a type that
  // takes no null.
  const bool nullable = first && first->Nullable();
  switch (FSqlFunction) {
  case sftCeiling:
  case sftFloor:
  case sftLog:
  case sftRealVal:
  case sftAbs:
  case sftExp:
  case sftFrac:
  case sftInt:
  case sftSqrt:
  case sftRound:
    FResultType = TQvlDataType::GetDataType(qctFloat, nullable, int16_t(6));
    break;
  case sftRandom:
    FResultType = TQvlDataType::GetDataType(qctInt64, nullable, int16_t(6));
    break;
  case sftLen:
  case sftChar_Length:
    FResultType = TQvlDataType::GetDataType(qctLongInt, nullable, int16_t(6));
    break;
  case sftChr:
    FResultType = TQvlDataType::GetStringType(qctWideString, nullable, 1, "", 6);
    break;
  case sftStr:
    FResultType = TQvlDataType::GetStringType(qctString, nullable, 40, "", 6);
    break;
  case sftDigitStr:
  case sftNTimes:
    FResultType = TQvlDataType::GetStringType(qctString, nullable, 255, "", 6);
    break;
  case sftExtractWeekDayName:
    // Nullable even when the argument is not, as are the other EXTRACT results below.
    FResultType = TQvlDataType::GetStringType(qctWideString, true, 20, "English", 6);
    break;
  case sftExtractYear:
  case sftExtractMonth:
  case sftExtractDay:
  case sftExtractWeekDay:
  case sftExtractHour:
  case sftExtractMillisecond:
  case sftExtractMinute:
  case sftExtractSecond:
  case sftExtractWeek:
    FResultType = TQvlDataType::GetDataType(qctLongInt, true, int16_t(6));
    break;
  case sftCurrent_Date:
    // The clock functions have no argument that could be null, so their types are not nullable.
    FResultType = TQvlDataType::GetDataType(qctDate, false, int16_t(6));
    break;
  case sftCurrent_Time:
    FResultType = TQvlDataType::GetDataType(qctTime, false, int16_t(6));
    break;
  case sftCurrent_Timestamp:
    FResultType = TQvlDataType::GetDataType(qctDateTime, false, int16_t(6));
    break;
  default: // UPPER, LOWER, SUBSTRING, TRIM, EXCHANGE, FILLSTR: the text's type
    // The result shares the type of the first argument, including its size for a text. Without
    // arguments it stays null, and DoCalculate then throws.
    FResultType = first;
    break;
  }
}

void TSqlStdFunction::DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) {
  if (GetIsAggregation()) {
    CalculateAggregate(result);
    return;
  }
  if (!IsLikePrefix(FSqlFunction)) {
    const TFuncBody body = ScalarBody(FSqlFunction);
    // Also catches a call that was not prepared, which has no result type yet.
    if (!body || !FResultType) RaiseNotYetEvaluated("SQL standard functions");
    // The arguments in order; the first null one makes the result null at once. Up to six
    // arguments (every function of the table) live on the stack: no allocation per row.
    const size_t count = FArgumentList.size();
    std::array<TQvlDataValue, 6> fewValues;
    std::array<const TQvlDataType*, 6> fewTypes{};
    std::vector<TQvlDataValue> manyValues(count > 6 ? count : 0);
    std::vector<const TQvlDataType*> manyTypes(count > 6 ? count : 0);
    // Both spans cover exactly count elements, in the fixed arrays or in the vectors, so the body
    // sees how many arguments there are.
    const std::span<TQvlDataValue> values =
        count > 6 ? std::span<TQvlDataValue>(manyValues)
                  : std::span<TQvlDataValue>(fewValues.data(), count);
    const std::span<const TQvlDataType*> types =
        count > 6 ? std::span<const TQvlDataType*>(manyTypes)
                  : std::span<const TQvlDataType*>(fewTypes.data(), count);
    // The value is built apart and moved to result at the end, so an exception from an argument or
    // from the body leaves the caller's result as it was.
    TQvlDataValue value;
    for (size_t i = 0; i < FArgumentList.size(); ++i) {
      FArgumentList[i]->DoCalculate(values[i], rltnIdxs);
      types[i] = FArgumentList[i]->DataType();
      // The arguments after a null one are not calculated, and the body is not called. The bodies
      // therefore get no null values from here.
      if (types[i]->IsNull(values[i])) {
        TQvlDataType::SetNullOrDefault(FResultType, value);
        result = std::move(value);
        return;
      }
    }
    body(value, values, types, FResultType);
    result = std::move(value);
    return;
  }
  // The bounds of the keys a LIKE pattern can match: its fixed start, and for the upper
  // bound that start followed by the type's maximum fill.
  TQvlDataValue pattern, escape;
  FArgumentList[0]->DoCalculate(pattern, rltnIdxs);
  const TQvlDataType* patternType = FArgumentList[0]->DataType();
  TQvlDataValue value;
  // A null pattern matches nothing, so the bound is null too, and the escape is not looked at.
  if (patternType->IsNull(pattern)) {
    FResultType->SetNull(value);
    result = std::move(value);
    return;
  }
  FArgumentList[1]->DoCalculate(escape, rltnIdxs);
  const TQvlDataType* escapeType = FArgumentList[1]->DataType();
  // A null or empty escape means that there is none, which LikePrefix gets as character 0. Of a
  // longer text just the first character counts.
  const WideString escapeText =
      escapeType->IsNull(escape) ? WideString() : escapeType->GetWideString(escape);
  const WideString prefix =
      LikePrefix(patternType->GetWideString(pattern), escapeText.empty() ? 0 : escapeText[0]);
  // For 'ab%' the lower bound is 'ab' and the upper bound is 'ab' plus the fill. The keys between
  // the two are candidates; the rest of the pattern is not considered here.
  FResultType->SetWideString(value, prefix);
  if (FSqlFunction == sftLikeUpper)
    static_cast<const TQvlStringType*>(FResultType)->GetMaximumFill(value);
  result = std::move(value);
}

// ---- CAST ------------------------------------------------------------------------------

TSqlCastFunction::TSqlCastFunction(std::unique_ptr<TQvlSqlColumnDefinition> targetType)
    : TSqlStdFunction(sftCast), FTargetType(std::move(targetType)) {}

// The target type is cloned, so both functions own one. The direction of the conversion is copied
// along and spares a prepared clone from working it out again.
TSqlCastFunction::TSqlCastFunction(const TSqlCastFunction& source)
    : TSqlStdFunction(source),
      FTargetType(source.FTargetType ? source.FTargetType->Clone() : nullptr),
      FReverseConversion(source.FReverseConversion) {}

TSqlCastFunction::~TSqlCastFunction() = default;

std::unique_ptr<TQvlFunction> TSqlCastFunction::Clone() const {
  return std::unique_ptr<TQvlFunction>(new TSqlCastFunction(*this));
}

// The target types are compared by their text. The base test comes first because the cast to
// TSqlCastFunction depends on it. Both functions must have a target type.
bool TSqlCastFunction::IsSameFunction(const TQvlFunction& other) const {
  return TSqlStdFunction::IsSameFunction(other) &&
         static_cast<const TSqlCastFunction&>(other).FTargetType->TypeText() ==
             FTargetType->TypeText();
}

std::string TSqlCastFunction::GetSqlText() const {
  return "CAST(" + Arg(0, true) + " AS " + (FTargetType ? FTargetType->TypeText() : "") + ")";
}

std::string TSqlCastFunction::GetEasyText() const {
  // Before preparation the language name is told by the SQL type alone, without making a
  // value type for every size, collation or name list a text may hold.
  std::string name;
  // Once prepared, the result type knows its exact name; the branches after this one serve a CAST
  // that is printed earlier.
  if (FResultType) {
    name = FResultType->QplName();
  } else if (FTargetType && FTargetType->SqlType() == sqlEnum) {
    name = "<enumeration>";
  } else if (FTargetType) {
    const int16_t columnType = GetQvlColumnType(FTargetType->SqlType());
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(columnType);
    // Column type 255 is not looked up, and the name then stays empty.
    if (!type && columnType != 255) type = TQvlDataType::GetDataType(columnType, true, 6);
    if (type) name = type->QplName();
  }
  return "(" + Arg(0, false) + " AS " + name + ")";
}

void TSqlCastFunction::Prepare(TQplContext* context, TQvlPrepareOptions options,
                               const TQvlOuterReferenceCallback& outerReference) {
  TQvlFunction::Prepare(context, options, outerReference);
  if (FArgumentList.size() != 1 || !FTargetType) throw ESqlCommand(41, TQvlArgs{});
  const TQvlDataType* source = FArgumentList[0]->DataType();
  if (!source) throw ESqlCommand(144, {FArgumentList[0]->SqlText()});
  FResultType = FTargetType->GetDataType();
  if (!FResultType) throw ESqlCommand(44, {source->SqlName() + "->" + FTargetType->TypeText()});
  // The target type is asked first whether it can take the source, and if not, the source whether
  // it can give the target. FReverseConversion keeps the answer, so that DoCalculate calls the
  // side that knows the conversion.
  if (FResultType->CanConvertFrom(source, true))
    FReverseConversion = false;
  else if (source->CanConvertTo(FResultType, true))
    FReverseConversion = true;
  else
    throw ESqlCommand(44, {source->SqlName() + "->" + FResultType->SqlName()});
}

// A number into a whole-number type (but BOOLEAN, where any number other than 0 is true):
// the type's conversion keeps the number's low bits, while a CAST of a number outside the
// target's range is a conversion that fails (40000 AS SMALLINT is null, not -25536).
bool TSqlCastFunction::NarrowsNumber(const TQvlDataType* source) const {
  const int16_t target = FResultType->ColumnType();
  return TQvlDataType::IsIntegerCode(target) && target != qctBoolean &&
         (TQvlDataType::IsIntegerCode(source->ColumnType()) || source->ColumnType() == qctFloat);
}

void TSqlCastFunction::DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) {
  if (!FResultType) RaiseNotYetEvaluated("CAST");
  TQvlDataValue argument;
  FArgumentList[0]->DoCalculate(argument, rltnIdxs);
  const TQvlDataType* source = FArgumentList[0]->DataType();
  TQvlDataValue value;
  // A null argument needs no conversion. It gives null, or the default if the target type takes no
  // null.
  if (source->IsNull(argument)) {
    TQvlDataType::SetNullOrDefault(FResultType, value);
    result = std::move(value);
    return;
  }
  try {
    // Tested before the two general conversions, which would keep the low bits of a number that is
    // too large. A float is made a whole number first and then goes through SetInteger like the
    // others.
    if (NarrowsNumber(source))
      FResultType->SetInteger(value, source->ColumnType() == qctFloat
                                         ? RoundToInt64(source->GetDouble(argument),
                                                        FResultType->GetSqlName())
                                         : source->GetInteger(argument));
    else if (FReverseConversion)
      source->ConvertTo(argument, value, FResultType);
    else
      FResultType->ConvertFrom(value, argument, source);
  } catch (const std::exception&) {
    // A value the target cannot take (an engine error, or the run-time library's
    // conversion error for a text that is no number): null, or the default of a NOT NULL
    // target.
    TQvlDataValue fallback;
    // Uses a fresh value, because the failed conversion may have left the first one partly
    // written.
    TQvlDataType::SetNullOrDefault(FResultType, fallback);
    value = std::move(fallback);
  }
  result = std::move(value);
}

// ---- CURRENTRECORDID -------------------------------------------------------------------

std::string TSqlCurrentRecordIdFunction::TableName() const {
  // The table may be written as a name, which is parsed like a column, or as a literal. Prepare
  // turns the first form into the second, so the answer is the same before and after it.
  if (FArgumentList.empty()) return {};
  return FArgumentList[0]->FirstFactor()->IsColumnName()
             ? static_cast<TQvlSimpleFactor*>(FArgumentList[0]->FirstFactor())
                   ->ColumnNameOrLiteral()
             : FArgumentList[0]->LiteralValue();
}

std::unique_ptr<TQvlFunction> TSqlCurrentRecordIdFunction::Clone() const {
  return std::unique_ptr<TQvlFunction>(new TSqlCurrentRecordIdFunction(*this));
}

// Two calls are the same when they name the same table, however the name was written in the
// argument.
bool TSqlCurrentRecordIdFunction::IsSameFunction(const TQvlFunction& other) const {
  return TSqlStdFunction::IsSameFunction(other) &&
         DefaultCompareText(static_cast<const TSqlCurrentRecordIdFunction&>(other).TableName(),
                            TableName()) == 0;
}

std::string TSqlCurrentRecordIdFunction::GetSqlText() const {
  return "CURRENTRECORDID(" + SqlName(TableName()) + ")";
}

std::string TSqlCurrentRecordIdFunction::GetEasyText() const {
  return "CurrentRecordId(" + TableName() + ")";
}

void TSqlCurrentRecordIdFunction::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                          const TQvlOuterReferenceCallback& outerReference) {
  // Read before the argument is replaced below. The base Prepare has to come after that
  // replacement, or it would look for a column with the table's name.
  const std::string name = TableName();
  FContext = context ? context->AccessorSet() : nullptr;
  TQvlCatalog* catalog = FContext ? FContext->Catalog() : nullptr;
  FRltnIdx = catalog ? catalog->FindRltnIdx(name) : TQvlRltnIdx(0);
  // Without a context, a catalog or a table of that name in the catalog the index is below 1, and
  // the preparation ends with error 88.
  if (FRltnIdx < 1) throw EQvlEngine(88, {name});
  // The argument names a table, not a column: it becomes the name's text.
  if (!FArgumentList.empty()) FArgumentList[0] = TQvlExpression::CreateLiteral(name, qctWideString);
  TQvlFunction::Prepare(context, options, outerReference);
  FResultType = TQvlDataType::GetDataType(qctLongInt, false, int16_t(6));
}

void TSqlCurrentRecordIdFunction::DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet&) {
  TQvlCatalog* catalog = FContext ? FContext->Catalog() : nullptr;
  // The relation is fetched by its index for each calculation and no pointer to it is kept, so a
  // relation that is gone by then shows up as null here.
  TQvlRelation* relation = catalog && FRltnIdx > 0 ? catalog->GetRelation(FRltnIdx) : nullptr;
  if (!FResultType || !relation) RaiseNotYetEvaluated("CURRENTRECORDID");
  // The last record id handed out: one below the next.
  int32_t next = 0;
  try {
    // A relation that does not implement this call throws EAbstractError, which is reported like a
    // call that cannot be evaluated.
    next = relation->ReadNextRecordId();
  } catch (const EAbstractError&) {
    RaiseNotYetEvaluated("CURRENTRECORDID");
  }
  // With 8 as the next id the answer is 7. A table that has handed out none yet gives 0, as the
  // result does not go below that.
  const int32_t last = std::max<int32_t>(0, next - 1);
  TQvlDataValue value;
  FResultType->SetInteger(value, last);
  result = std::move(value);
}

// ---- PICK ------------------------------------------------------------------------------

TSqlPickFunction::TSqlPickFunction(std::unique_ptr<TQvlSearchCondition> condition)
    : TSqlStdFunction(sftPick), FPickCondition(std::move(condition)) {}

// The condition is cloned too, so a copy can be changed or outlive its source.
TSqlPickFunction::TSqlPickFunction(const TSqlPickFunction& source)
    : TSqlStdFunction(source),
      FPickCondition(source.FPickCondition ? source.FPickCondition->Clone() : nullptr) {}

std::unique_ptr<TQvlFunction> TSqlPickFunction::Clone() const {
  return std::unique_ptr<TQvlFunction>(new TSqlPickFunction(*this));
}

bool TSqlPickFunction::IsSameFunction(const TQvlFunction& other) const {
  const auto& o = static_cast<const TSqlPickFunction&>(other);
  // The conditions are compared by their SQL text. A PICK without a condition is not the same as
  // any other, not even another one without.
  return TSqlStdFunction::IsSameFunction(other) && FPickCondition && o.FPickCondition &&
         FPickCondition->SqlText() == o.FPickCondition->SqlText();
}

std::string TSqlPickFunction::GetSqlText() const {
  return "PICK(" + Arg(0, true) + " AT " + (FPickCondition ? FPickCondition->SqlText() : "") + ")";
}

std::string TSqlPickFunction::GetEasyText() const {
  return "PICK(" + Arg(0, false) + ", " + (FPickCondition ? FPickCondition->EasyText() : "") + ")";
}

void TSqlPickFunction::Prepare(TQplContext*, TQvlPrepareOptions,
                               const TQvlOuterReferenceCallback&) {
  // PICK can be built, cloned, compared and printed, but any attempt to prepare it throws.
  RaiseNotYetEvaluated("PICK");
}

// ---- CASE ------------------------------------------------------------------------------

TQvlSqlCaseOperation::TQvlSqlCaseOperation(const TQvlSqlCaseOperation& source)
    : TQvlFactor(source) {
  // Conditions and expressions are cloned in order, which keeps each THEN at the position of its
  // WHEN.
  for (const auto& condition : source.FWhenConditions)
    FWhenConditions.push_back(condition->Clone());
  for (const auto& expression : source.FThenExpressions)
    FThenExpressions.push_back(expression->Clone());
}

std::unique_ptr<TQvlFactor> TQvlSqlCaseOperation::Clone() const {
  return std::unique_ptr<TQvlFactor>(new TQvlSqlCaseOperation(*this));
}

// Conditions and THEN expressions are paired by position, so they have to be added in the order of
// the branches. An ELSE is added as one more THEN expression at the end, without a condition.
void TQvlSqlCaseOperation::AddWhenCondition(std::unique_ptr<TQvlSearchCondition> condition) {
  FWhenConditions.push_back(std::move(condition));
}

void TQvlSqlCaseOperation::AddThenExpression(std::unique_ptr<TQvlExpression> expression) {
  FThenExpressions.push_back(std::move(expression));
}

std::string TQvlSqlCaseOperation::GetInvolvedTables() const {
  std::string text;
  for (const auto& expression : FThenExpressions) {
    // An expression that names no table leaves the comma in place, and this test keeps the next
    // one from adding a second: "A", "" and "B" give "A,B".
    if (!text.empty() && text.back() != ',') text += ',';
    text += expression->InvolvedTables();
  }
  return text;
}

void TQvlSqlCaseOperation::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                   const TQvlOuterReferenceCallback& outerReference) {
  for (auto& condition : FWhenConditions)
    condition->Prepare(context, options, outerReference);
  // Starts again from nothing, so a second Prepare does not mix in the type found by the first.
  FDataType = nullptr;
  for (auto& expression : FThenExpressions) {
    expression->Prepare(context, options, outerReference);
    const TQvlDataType* type = expression->DataType();
    if (!type) throw EQvlEngine(144, expression->SqlText());
    if (!FDataType) {
      FDataType = type;
      continue;
    }
    // The common type grows branch by branch: the type so far and the type of the next branch give
    // their super type, which meets the branch after that.
    const TQvlDataType* super = TQvlDataType::GetSuperType(FDataType, type);
    if (!super) {
      const std::string detail = FDataType->SqlName() + "->" + type->SqlName();
      // Cleared after the message has been put together from it. DoCalculate then refuses to run
      // instead of using the type of the first branches.
      FDataType = nullptr;
      throw ESqlCommand(44, detail);
    }
    FDataType = super;
  }
  // Without ELSE a CASE that matches nothing is null, whatever its branches can hold.
  if (FDataType && !HasElse()) FDataType = FDataType->GetNullableType(true);
}

void TQvlSqlCaseOperation::DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) {
  if (!FDataType) throw EQvlEngine(161, GetSqlText());
  TQvlDataValue result;
  // The number of expressions stands for "no branch chosen yet", as it is one past the last valid
  // position.
  size_t chosen = FThenExpressions.size();
  // Every condition tried decides which branch is taken: their relations join those the
  // caller has gathered so far (a condition's own set replaces, it does not add).
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    // Each condition gets a set of its own, because Evaluate replaces what is in it; the set
    // gathered so far would be lost otherwise.
    TQvlRltnIdxSet deciding;
    ClearRltnIdxSet(deciding);
    const bool hit = FWhenConditions[i]->Evaluate(deciding);
    rltnIdxs = UnionRltnIdxSets(rltnIdxs, deciding);
    if (hit) {
      chosen = i;
      // The conditions after the first hit are not evaluated, and their relations do not join the
      // set.
      break;
    }
  }
  // With two WHEN branches and an ELSE there are three expressions: no hit leaves chosen at 3, and
  // it becomes 2, the ELSE.
  if (chosen == FThenExpressions.size() && HasElse()) chosen = FThenExpressions.size() - 1;
  if (chosen < FThenExpressions.size()) {
    TQvlExpression& expression = *FThenExpressions[chosen];
    TQvlDataValue working;
    expression.DoCalculate(working, rltnIdxs);
    // The branches may have different types, so the chosen value is converted to the common type
    // that Prepare found.
    FDataType->ConvertFrom(result, working, expression.DataType());
  } else {
    // Prepare made the type nullable for a CASE without ELSE, so it can hold this null.
    FDataType->SetNull(result);
  }
  ApplySign(result);
  value = std::move(result);
}

std::string TQvlSqlCaseOperation::GetSqlText() const {
  std::string text = FSign == sfsMinus ? "-CASE" : FSign == sfsPlus ? "+CASE" : "CASE";
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    text += " WHEN " + FWhenConditions[i]->SqlText();
    // The test lets a CASE print even if a condition has no expression yet.
    if (i < FThenExpressions.size()) text += " THEN " + FThenExpressions[i]->SqlText();
  }
  if (HasElse()) text += " ELSE " + FThenExpressions.back()->SqlText();
  return text + " END";
}

std::string TQvlSqlCaseOperation::GetEasyText() const {
  std::string text = FSign == sfsMinus ? "-" : FSign == sfsPlus ? "+" : "";
  // Each WHEN opens a Choice whose last argument is the next one. Two branches and an ELSE give
  // "Choice(Sel(c1), a, Choice(Sel(c2), b, e))", and the closing parentheses are added at the end,
  // one for each condition.
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    text += "Choice(Sel(" + FWhenConditions[i]->EasyText() + "), ";
    if (i < FThenExpressions.size()) text += FThenExpressions[i]->QplText();
    text += ", ";
  }
  text += HasElse() ? FThenExpressions.back()->QplText() : "NULL";
  text.append(FWhenConditions.size(), ')');
  return text;
}

void TQvlSqlCaseOperation::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  // A visitor that answers false has dealt with this node and does not see anything below it.
  if (!visitor.PerformOperation(*this)) return;
  for (auto& condition : FWhenConditions)
    condition->TraverseDepthFirst(visitor);
  for (auto& expression : FThenExpressions)
    expression->TraverseDepthFirst(visitor);
}

void TQvlSqlCaseOperation::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  for (auto& condition : FWhenConditions)
    condition->ReplaceAlias(alias, internalName);
  for (auto& expression : FThenExpressions)
    expression->ReplaceAlias(alias, internalName);
}

// ---- sub-query comparisons -------------------------------------------------------------

TQvlSqlSubQueryComparison::TQvlSqlSubQueryComparison(const TQvlSqlSubQueryComparison& source)
    : TQvlBooleanFactor(source), FIsAll(source.FIsAll), FSubQuery(source.FSubQuery),
      FSubResultSet(source.FSubResultSet), FSubResultSetIndexNo(source.FSubResultSetIndexNo) {
  // A sub-query the source still owns is copied: the copy must not outlive it.
  if (source.FOwnedSubQuery) {
    // A source that owns no query shares its pointer instead: both then refer to a query owned
    // elsewhere, which has to outlive them.
    FOwnedSubQuery = source.FOwnedSubQuery->Clone();
    FSubQuery = FOwnedSubQuery.get();
  }
}

TQvlSqlSubQueryComparison::~TQvlSqlSubQueryComparison() = default;

std::unique_ptr<TQvlBooleanFactor> TQvlSqlSubQueryComparison::Clone() const {
  return std::unique_ptr<TQvlBooleanFactor>(new TQvlSqlSubQueryComparison(*this));
}

// Takes over the query and deletes one owned before. FSubQuery is set as well, since the other
// methods read the query through it.
void TQvlSqlSubQueryComparison::SetSubQuery(std::unique_ptr<TQvlSqlQuery> query) {
  FOwnedSubQuery = std::move(query);
  FSubQuery = FOwnedSubQuery.get();
}

// Gives up ownership but leaves FSubQuery pointing at the query. The new owner has to keep the
// query alive for as long as this comparison is used.
std::unique_ptr<TQvlSqlQuery> TQvlSqlSubQueryComparison::ExtractSubQuery() {
  return std::move(FOwnedSubQuery);
}

std::string TQvlSqlSubQueryComparison::GetSqlText() const {
  // The whole query, ORDER BY included: with TOP the order decides which rows count.
  const std::string query = FSubQuery ? FSubQuery->SqlText() : "";
  const std::string left = FExpressionLeft ? FExpressionLeft->SqlText() : "";
  // EXISTS has no left side. A comparison other than IN needs a quantifier and is written with ANY
  // unless FIsAll is set.
  switch (FComparisonOperator) {
  case tcoExists:
    return NotPrefix() + "Exists(" + query + ") ";
  case tcoIn:
    return NotPrefix() + left + " IN (" + query + ") ";
  default:
    return NotPrefix() + left + " " + ComparisonOperatorToSql(FComparisonOperator) +
           (FIsAll ? " ALL (" : " ANY (") + query + ") ";
  }
}

std::string TQvlSqlSubQueryComparison::GetEasyText() const {
  return "NOT YET IMPLEMENTED";
}

void TQvlSqlSubQueryComparison::ReplaceAlias(const std::string& alias,
                                             const std::string& internalName) {
  if (FExpressionLeft) FExpressionLeft->ReplaceAlias(alias, internalName);
  // The sub-query may refer to tables of the outer query, so the new name has to reach its
  // conditions too. The visitor finds them and lets each replace the alias within itself.
  if (FSubQuery) {
    TQvlReplaceOuterAliasVisitor visitor(alias, internalName);
    FSubQuery->TraverseDepthFirst(visitor);
  }
}

void TQvlSqlSubQueryComparison::Normalize() {
  TQvlBooleanFactor::Normalize();
  if (FSubQuery) FSubQuery->Optimize();
  // "= ANY" and IN mean the same, so both go on as IN and get the sorting below. "= ALL" is a
  // different test and stays as it is.
  if (FComparisonOperator == tcoEqual && !FIsAll) FComparisonOperator = tcoIn;
  if (FComparisonOperator != tcoIn || !FSubQuery) return;
  // Which values IN finds does not depend on their order, so an ORDER BY can be replaced. With TOP
  // the order decides which rows there are, and replacing it would change the result, hence the
  // error.
  if (FSubQuery->SortOrder().Count() > 0) {
    const TQvlSqlTableExpression* expression = FSubQuery->TableExpression();
    if (expression->IsSelect()) {
      const auto* select =
          static_cast<const TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive());
      if (select->TopCount() > 0) throw EQvlEngine(187, {"TOP in sub-query"});
    }
    FSubQuery->SortOrder().Clear();
  }
  // Sorts the sub-query by its first column, the one IN compares with. The old order was cleared
  // before, so this is the sole sort key, also when Normalize runs again.
  FSubQuery->SortOrder().Add(std::make_unique<TQvlSqlSortSpecification>("1", true));
}

// ---- full-text predicate ---------------------------------------------------------------

void TQvlSqlFulltextPredicate::AddSearchColumn(const std::string& tableName,
                                               const std::string& columnName) {
  // There is one table for all the search columns, so the name given last applies to all of them.
  FFullTextTable = tableName;
  FSearchColumnNames.push_back(columnName);
}

std::unique_ptr<TQvlBooleanFactor> TQvlSqlFulltextPredicate::Clone() const {
  return std::unique_ptr<TQvlBooleanFactor>(new TQvlSqlFulltextPredicate(*this));
}

std::string TQvlSqlFulltextPredicate::GetSqlText() const {
  // The columns are written out so that the predicate reads back as the same search.
  std::string columns;
  for (size_t i = 0; i < FSearchColumnNames.size(); ++i) {
    if (i > 0) columns += ", ";
    const std::string& column = FSearchColumnNames[i];
    // An empty column name stands for all columns and is written as "*", with the table in front
    // if one is known: [T].*.
    const std::string name = column.empty() ? "*" : SqlBracketedName(column);
    columns += FFullTextTable.empty() ? name : SqlBracketedName(FFullTextTable) + "." + name;
  }
  return NotPrefix() + "CONTAINS(" + (FExpressionLeft ? FExpressionLeft->SqlText() : "") + " IN " +
         columns + ")";
}

std::string TQvlSqlFulltextPredicate::GetEasyText() const {
  return "<Not yet implemented>";
}

void TQvlSqlFulltextPredicate::ReplaceAlias(const std::string& alias,
                                            const std::string& internalName) {
  if (FExpressionLeft) FExpressionLeft->ReplaceAlias(alias, internalName);
  // The table name is kept as plain text outside the expression, so it has to be compared and
  // replaced here as well.
  if (!FFullTextTable.empty() && DefaultCompareText(FFullTextTable, alias) == 0)
    FFullTextTable = internalName;
}

void TQvlSqlFulltextPredicate::DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  const bool hit = IsHit();
  // The two flags differ exactly when the answer is true: a hit without NOT, or no hit with NOT.
  // The result is true or false and not unknown.
  result = hit != FIsNot ? qtvTrue : qtvFalse;
  // Replaces the caller's set, as conditions do. The relation of the accessor is the one that
  // decides, and without an accessor index 0 is passed.
  rltnIdxs = RltnIdxSetOf(FAccessor ? AccessorRltnIdx(FAccessor) : 0);
}

// ---- visitors --------------------------------------------------------------------------

bool TQvlCheckCorrelatedVisitor::PerformOperation(TQvlSyntaxNode& node) {
  // The walk stops at a nested sub-query comparison, so outer references inside it do not count
  // for the query being checked.
  if (SyntaxNodeAs<TQvlSqlSubQueryComparison>(&node)) return false;
  if (auto* factor = SyntaxNodeAs<TQvlFactor>(&node); factor && factor->IsOuterReference())
    FIsCorrelated = true;
  // The walk goes on after a find. The flag is set here and not cleared, so a visitor used for a
  // second query would keep the first answer.
  return true;
}

bool TQvlReplaceOuterAliasVisitor::PerformOperation(TQvlSyntaxNode& node) {
  // A condition's replacement reaches everything below it.
  if (auto* condition = SyntaxNodeAs<TQvlSearchCondition>(&node)) {
    condition->ReplaceAlias(FAliasName, FInternalName);
    // Stops the walk here, as going on would meet the nested conditions again and replace in them
    // a second time.
    return false;
  }
  return true;
}
