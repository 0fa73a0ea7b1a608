#include "QplCompiler.h"

#include "QvlExpression.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <algorithm>

void ParseLiteralDescription(const std::string& text, TQvlDataValue& value,
                             const TQvlDataType*& dataType) {
  const auto count = [&](char c) { return std::count(text.begin(), text.end(), c); };
  const auto underscores = count('_'), colons = count(':'), stops = count('.');
  TQvlDataValue result;
  const TQvlDataType* type;
  if (underscores > 0 || stops == 2 || colons > 0) {
    TQvlTimeStamp stamp;
    if (StrToLiteralTimeStamp(text, stamp) != 0) throw EQvlEngine(158, text);
    if (underscores > 0) {
      type = TQvlDataType::GetQuorvelPLDataType(qctDateTime);
      type->SetTimeStamp(result, stamp);
    } else if (stops == 2) {
      type = TQvlDataType::GetQuorvelPLDataType(qctDate);
      type->SetDate(result, stamp.Date);
    } else {
      type = TQvlDataType::GetQuorvelPLDataType(qctTime);
      type->SetTime(result, MsToTicks(stamp.Time));
    }
  } else {
    const auto same = [&](std::string_view word) {
      return text.size() == word.size() &&
             std::equal(text.begin(), text.end(), word.begin(),
                        [](char a, char b) { return (a | 0x20) == b; });
    };
    int64_t integer;
    double number;
    if (same("true") || same("false")) {
      type = TQvlDataType::GetQuorvelPLDataType(qctBoolean);
      type->SetInteger(result, same("true") ? 1 : 0);
    } else if (stops > 2) {
      throw EQvlEngine(41, TQvlArgs{});
    } else if (TryTextToInt64(text, integer)) {
      type = TQvlDataType::GetQuorvelPLDataType(qctInt64);
      type->SetInteger(result, integer);
    } else if (TryStrToDoubleA(text, number)) {
      type = TQvlDataType::GetQuorvelPLDataType(qctFloat);
      type->SetDouble(result, number);
    } else {
      throw EQvlEngine(46, text);
    }
  }
  value = std::move(result);
  dataType = type;
}
