// The engine's scalar functions over typed values: the process-wide registry of named
// functions that the language and SQL look calls up in, and the function bodies.
//
// Every body has one calling form: (result value, argument values, argument types,
// result type). It reads each argument only through the type that comes with it and
// writes the result only through the result type. A required argument that is null gives
// a null result (FuncAbs: null or the result type's default); a missing required
// argument raises engine error 177. Out-of-range arguments raise engine errors, never
// undefined behaviour.
#pragma once

#include "QvlDataTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The longest text a function gives into a result of unbounded length (Memo, WideMemo);
// asking for more raises engine error 81.
constexpr int64_t QvlMaxFuncTextLength = 16 * 1024 * 1024;

// The registry ids, in this order.
enum TQvlDataFuncId : uint8_t {
  dfiSin,
  dfiCos,
  dfiAtan,
  dfiAscii,
  dfiPos,
  dfiScan,
  dfiLeftStr,
  dfiRightStr,
  dfiFillStr,
  dfiHexStr,
  dfiYear,
  dfiMonth,
  dfiWeek,
  dfiDayOfWeek,
  dfiWeekDayNo,
  dfiDay,
  dfiHour,
  dfiMinute,
  dfiSecond,
  dfiMillisecond,
  dfiCombineDateTime,
  dfiMakeTime,
  dfiMakeDate,
  dfiMakeTimeStamp,
  dfiTimeStr,
  dfiDateStr,
  dfiDateTimeStr,
  dfiNewGuid
};

// The arguments of a call: values and their types, in parameter order.
using TQvlFuncValues = std::span<const TQvlDataValue>;
using TQvlFuncTypes = std::span<const TQvlDataType* const>;

// One named function of the registry.
class TQvlDataFunc {
public:
  TQvlDataFunc(TQvlDataFuncId id, std::string className, std::string name,
               std::vector<int16_t> parameterColumnTypes, int16_t minParameters,
               int16_t resultColumnType);
  TQvlDataFunc(const TQvlDataFunc&) = delete;
  TQvlDataFunc& operator=(const TQvlDataFunc&) = delete;

  TQvlDataFuncId Id() const { return FId; }
  const std::string& ClassName() const { return FClassName; }
  const std::string& Name() const { return FName; }
  int16_t MinParams() const { return FMinParameters; }
  int16_t MaxParams() const { return GetMaxParams(); }
  int16_t GetMaxParams() const { return static_cast<int16_t>(FParameterColumnTypes.size()); }
  // The declared result column type; a call's result type comes from CalcResultType.
  int16_t ResultColumnType() const { return FResultColumnType; }
  // The column type of the 0-based parameter; EListError beyond MaxParams.
  int16_t GetParameterColumnType(int32_t paramIndex) const;

  // The result type of a call with arguments of these types (shared registry types).
  const TQvlDataType* CalcResultType(TQvlFuncTypes parameterTypes) const;
  // Computes the function into result; the first MaxParams arguments are used.
  void Calculate(TQvlFuncValues parameters, TQvlFuncTypes parameterTypes, TQvlDataValue& result,
                 const TQvlDataType* resultType) const;

  // The first registry entry whose name equals name ignoring case and accents.
  static bool FindDataFunc(std::string_view name, const TQvlDataFunc*& dataFunc);
  // The registry in its order (read-only after start-up; safe from any thread).
  static int32_t DataFuncCount();
  static const TQvlDataFunc* GetDataFunc(int32_t index);

private:
  TQvlDataFuncId FId;
  std::string FClassName;
  std::string FName;
  std::vector<int16_t> FParameterColumnTypes;
  int16_t FMinParameters;
  int16_t FResultColumnType;
};

// ---- function bodies ----
#define QVL_DATA_FUNC_BODY(name)                                                                   \
  void name(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,                    \
            const TQvlDataType* resultType)

// Numbers
QVL_DATA_FUNC_BODY(FuncSin);
QVL_DATA_FUNC_BODY(FuncCos);
QVL_DATA_FUNC_BODY(FuncArcTan);
QVL_DATA_FUNC_BODY(FuncExp);
QVL_DATA_FUNC_BODY(FuncFrac);
QVL_DATA_FUNC_BODY(FuncAbs);
QVL_DATA_FUNC_BODY(FuncCeil);
QVL_DATA_FUNC_BODY(FuncFloor);
QVL_DATA_FUNC_BODY(FuncInt);
QVL_DATA_FUNC_BODY(FuncLn);
QVL_DATA_FUNC_BODY(FuncSqrt);
QVL_DATA_FUNC_BODY(FuncRoundTo);
QVL_DATA_FUNC_BODY(FuncRandom);
QVL_DATA_FUNC_BODY(FuncStrToFloat);
QVL_DATA_FUNC_BODY(FuncSpellDigits);
QVL_DATA_FUNC_BODY(FuncHexStr);
QVL_DATA_FUNC_BODY(FuncChr);
QVL_DATA_FUNC_BODY(FuncAscii);

// Texts (1-based positions; ANSI work when the first argument is an ANSI text)
QVL_DATA_FUNC_BODY(FuncPos);
QVL_DATA_FUNC_BODY(FuncScan);
QVL_DATA_FUNC_BODY(FuncLeftStr);
QVL_DATA_FUNC_BODY(FuncRightStr);
QVL_DATA_FUNC_BODY(FuncSubStr);
QVL_DATA_FUNC_BODY(FuncFillStr);
QVL_DATA_FUNC_BODY(FuncReplicate);
QVL_DATA_FUNC_BODY(FuncReplace);
QVL_DATA_FUNC_BODY(FuncLength);
QVL_DATA_FUNC_BODY(FuncUpper);
QVL_DATA_FUNC_BODY(FuncLower);
QVL_DATA_FUNC_BODY(FuncTrim);
QVL_DATA_FUNC_BODY(FuncTrimLeft);
QVL_DATA_FUNC_BODY(FuncTrimRight);
// X, Width, Decimals, ThousandsSep, PadChar, DecimalSep
QVL_DATA_FUNC_BODY(FuncNumStr);

// Dates and times
QVL_DATA_FUNC_BODY(FuncYear);
QVL_DATA_FUNC_BODY(FuncMonth);
QVL_DATA_FUNC_BODY(FuncDay);
QVL_DATA_FUNC_BODY(FuncWeek);
QVL_DATA_FUNC_BODY(FuncWeekDayNo);
QVL_DATA_FUNC_BODY(FuncDayOfWeek);
QVL_DATA_FUNC_BODY(FuncHour);
QVL_DATA_FUNC_BODY(FuncMinute);
QVL_DATA_FUNC_BODY(FuncSecond);
QVL_DATA_FUNC_BODY(FuncMillisecond);
QVL_DATA_FUNC_BODY(FuncCombineDateTime);
QVL_DATA_FUNC_BODY(FuncMakeDate);
QVL_DATA_FUNC_BODY(FuncMakeTime);
QVL_DATA_FUNC_BODY(FuncMakeDateTime);
QVL_DATA_FUNC_BODY(FuncTimeStr);
QVL_DATA_FUNC_BODY(FuncDateStr);
QVL_DATA_FUNC_BODY(FuncDateTimeStr);
QVL_DATA_FUNC_BODY(FuncCurrentDate);
QVL_DATA_FUNC_BODY(FuncCurrentTime);
QVL_DATA_FUNC_BODY(FuncCurrentTimeStamp);
QVL_DATA_FUNC_BODY(FuncNewGuid);

#undef QVL_DATA_FUNC_BODY

// A new random (version 4) GUID.
void NewRandomGuid(TGUID& guid);
