// Helpers shared by the language and SQL tests: parameters with typed values, the
// evaluation of texts over them, and the error text of a failing step.
#pragma once

#include "TreeDump.h"
#include "ValueTestSupport.h"
#include "hvDateUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// What f answers, or "#<code>: <message>" of the engine error it raises.
template <class F> std::string TextOrEngineError(F f) {
  try {
    return f();
  } catch (const EQvlEngine& e) {
    return "#" + std::to_string(e.Code()) + ": " + e.Message();
  }
}

// Parameters with typed values, and the evaluation of texts over them.
class TEvaluator {
public:
  TQvlSqlVariableList Variables;
  TQplContext Context{nullptr, nullptr};
  TQvlPrepareOptions Options = 0;

  TQvlSqlVariable& Variable(const std::string& name, int16_t columnType) {
    TQvlSqlVariable* v = Variables.FindVariable(name);
    if (!v)
      v = Variables.AddVariable(
          std::make_unique<TQvlSqlVariable>(name, TQvlDataType::GetQuorvelPLDataType(columnType)));
    return *v;
  }
  void SetInt(const std::string& name, int64_t value) {
    TQvlSqlVariable& v = Variable(name, qctInt64);
    TQvlDataValue d;
    v.DataType()->SetInteger(d, value);
    v.SetValue(d, v.DataType());
  }
  void SetFloat(const std::string& name, double value) {
    TQvlSqlVariable& v = Variable(name, qctFloat);
    TQvlDataValue d;
    v.DataType()->SetDouble(d, value);
    v.SetValue(d, v.DataType());
  }
  void SetText(const std::string& name, const std::string& value) {
    TQvlSqlVariable& v = Variable(name, qctWideString);
    TQvlDataValue d;
    v.DataType()->SetWideString(d, Utf8ToWide(value));
    v.SetValue(d, v.DataType());
  }
  void SetDate(const std::string& name, int year, int month, int day) {
    TQvlSqlVariable& v = Variable(name, qctDate);
    TQvlDataValue d;
    v.DataType()->SetDate(d, PackDate(year, month, day));
    v.SetValue(d, v.DataType());
  }
  void SetNull(const std::string& name, int16_t columnType) {
    TQvlSqlVariable& v = Variable(name, columnType);
    v.SetNull();
  }

  // The prepared condition; it is kept so that its data types stay alive with it.
  std::unique_ptr<TQvlSearchCondition> Prepare(const std::string& text) {
    auto condition = ParseConditionText(text, (Options & tpoLocalFormats) != 0);
    TBindVariables bind(&Variables);
    condition->TraverseDepthFirst(bind);
    condition->Optimize();
    condition->Prepare(&Context, Options);
    return condition;
  }
  // 0 true, 1 false, 2 unknown.
  uint8_t Truth(const std::string& text) {
    auto condition = Prepare(text);
    TQvlRltnIdxSet rltnIdxs;
    uint8_t result = 9;
    condition->DoEvaluate(rltnIdxs, result);
    return result;
  }
  std::unique_ptr<TQvlExpression> PrepareExpression(const std::string& text) {
    auto expression = ParseExpressionText(text);
    TBindVariables bind(&Variables);
    expression->TraverseDepthFirst(bind);
    expression->Prepare(&Context, Options);
    return expression;
  }
  // The value's engine text ("<null>" for null).
  std::string Value(const std::string& text) {
    auto expression = PrepareExpression(text);
    TQvlDataValue value;
    expression->Calculate(value);
    return DataValueToString(value, expression->DataType());
  }
};
