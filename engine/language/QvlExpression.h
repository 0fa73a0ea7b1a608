// Syntax trees of scalar expressions and search conditions, as the SQL parser builds them
// for SQL statements, SQL filter conditions and SQL calculated columns.
//
// A tree is prepared once against a context (columns resolved, parameters bound, literals
// converted, result types fixed), evaluated any number of times against the current
// records, and printed back as SQL text or as QuorvelPL text.
//
// Shape. An expression is a right-nested chain of additive steps (term, operator, rest of
// the chain); a term is a right-nested chain of multiplicative steps over operands. The
// parser inverts the first operator of the rest after a minus, so the right-nested
// additive chain keeps the left-to-right meaning of its text (a - b + c is stored as
// a - (b - c)); a multiplicative chain is evaluated from its head to its end, so
// a / b / c is (a / b) / c. A search condition is an OR list of AND lists of predicates;
// a predicate compares expressions or wraps a nested condition.
//
// Truth values of predicates are bytes: 0 true, 1 false, 2 unknown; a condition selects
// a row only when it is true.
//
// Ownership: a node owns the nodes below it. Data types are shared registry objects;
// accessors, variable lists and variables are never owned by a node.
#pragma once

#include "QplBase.h"
#include "QvlColumnAccess.h"
#include "QvlDataTypes.h"
#include "QvlNumericTypes.h"
#include "hvBlockPool.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlRecordAccess;
class TQvlCatalog;
class TQvlDataFunc;
class TQvlExpression;
class TQvlSearchCondition;
class TLocaleComparandA;

// The kinds of node that walks over a tree ask about; a node answers every kind it is
// (a sub-query comparison is also a predicate). One virtual call answers what a chain of
// dynamic casts per node would, which a walk over every node of every statement pays.
enum TQvlSyntaxNodeKind : uint32_t {
  snkFactor = 1u << 0,
  snkSimpleFactor = 1u << 1,
  snkBooleanFactor = 1u << 2,
  snkSearchCondition = 1u << 3,
  snkStdFunction = 1u << 4,
  snkSubQueryComparison = 1u << 5,
  snkFulltextPredicate = 1u << 6,
  snkTerm = 1u << 7,
  snkExpression = 1u << 8,
  snkBooleanTerm = 1u << 9,
  snkSelectExpression = 1u << 10,
};

// The common base of every syntax node, so that one visitor walks them all. Nodes come
// from the thread's pool of small blocks: a statement makes and frees dozens of them.
class TQvlSyntaxNode : public TPooledObject {
public:
  virtual ~TQvlSyntaxNode() = default;
  // The kinds this node is of (TQvlSyntaxNodeKind bits); 0 for a node of no asked kind.
  virtual uint32_t NodeKinds() const { return 0; }
};

// The node as T when it is of T's kind (T names its kind as NodeKind), else null: the
// dynamic_cast of the classes that carry a kind, at the price of one virtual call.
template <class T> T* SyntaxNodeAs(TQvlSyntaxNode* node) {
  return node && (node->NodeKinds() & T::NodeKind) ? static_cast<T*>(node) : nullptr;
}
template <class T> const T* SyntaxNodeAs(const TQvlSyntaxNode* node) {
  return node && (node->NodeKinds() & T::NodeKind) ? static_cast<const T*>(node) : nullptr;
}

// Sees each node before its children. In the expression and condition classes a false
// answer keeps the walk out of that node's children.
class TQvlSyntaxNodeVisitor {
public:
  virtual ~TQvlSyntaxNodeVisitor() = default;
  virtual bool PerformOperation(TQvlSyntaxNode& node) = 0;
};

// Offered by correlated sub-queries: resolves a column name that none of the query's own
// relations has into the variable carrying the enclosing query's value.
using TQvlOuterReferenceCallback =
    std::function<bool(const std::string& name, TQvlSqlVariable*& variable)>;

enum TSqlFactorSign : uint8_t { sfsNone, sfsMinus, sfsPlus };
enum TQvlSimpleFactorType : uint8_t {
  sftUnknown,
  sftFunction,
  sftExpression,
  sftLiteral,
  sftColumn,
  sftParameter,
  sftOuterReference
};

// Truth values of predicates and conditions.
enum : uint8_t { qtvTrue = 0, qtvFalse = 1, qtvUnknown = 2 };

// ---- operands --------------------------------------------------------------------------

class TQvlFactor : public TQvlSyntaxNode {
public:
  static constexpr uint32_t NodeKind = snkFactor;
  uint32_t NodeKinds() const override { return TQvlSyntaxNode::NodeKinds() | NodeKind; }
  TQvlFactor& operator=(const TQvlFactor&) = delete;

  TSqlFactorSign Sign() const { return FSign; }
  void SetSign(TSqlFactorSign sign) { FSign = sign; }
  const TQvlDataType* DataType() const { return FDataType; }

  bool IsAggregated() const { return GetIsAggregated(); }
  bool IsColumnName() const { return GetIsColumnName(); }
  bool IsConstant() const { return GetIsConstant(); }
  bool IsFunction() const { return GetIsFunction(); }
  bool IsParam() const { return GetIsParam(); }
  bool IsCaseOperation() const { return GetIsCaseOperation(); }
  bool IsLiteral() const { return GetIsLiteral(); }
  bool IsOuterReference() const { return GetIsOuterReference(); }
  std::string LiteralValue() const { return GetLiteralValue(); }
  std::string InvolvedTables() const { return GetInvolvedTables(); }
  std::string SqlText() const { return GetSqlText(); }
  std::string EasyText() const { return GetEasyText(); }

  // Evaluates with an emptied relation set.
  void Calculate(TQvlDataValue& value);

  virtual bool GetIsAggregated() const = 0;
  virtual bool GetIsColumnName() const = 0;
  virtual bool GetIsConstant() const = 0;
  virtual bool GetIsFunction() const = 0;
  virtual bool GetIsParam() const = 0;
  virtual bool GetIsCaseOperation() const = 0;
  virtual bool GetIsLiteral() const = 0;
  virtual bool GetIsOuterReference() const { return false; }
  virtual std::string GetLiteralValue() const = 0;
  // The literal's text in the process ANSI code page.
  virtual std::string GetLiteralValueAnsi() const = 0;
  virtual std::string GetInvolvedTables() const = 0;
  // Computes the value and adds every relation whose column it read to rltnIdxs.
  virtual void DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) = 0;
  // The value without a copy, where the operand has it at hand (a literal's converted
  // value, a column's bytes in the current record): a pointer to it, valid while the record
  // and scratch stay as they are; the relation read is added to rltnIdxs. Null when the
  // value must be computed with DoCalculate.
  virtual const TQvlDataValue* ValueInPlace(TQvlDataValue& /*scratch*/,
                                            TQvlRltnIdxSet& /*rltnIdxs*/) {
    return nullptr;
  }
  virtual std::string GetEasyText() const = 0;
  virtual std::string GetSqlText() const = 0;
  virtual std::unique_ptr<TQvlFactor> Clone() const = 0;
  virtual void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) = 0;
  virtual bool IsSyntacticallyEqual(const TQvlFactor& other) const = 0;
  virtual void ReplaceAlias(const std::string& alias, const std::string& internalName) = 0;
  // Types a literal or parameter operand by what it is compared with.
  virtual void SetReferenceExpression(TQvlExpression&) {}
  virtual void ConvertColumnsToOuterRefs() {}
  virtual void Prepare(TQplContext* context, TQvlPrepareOptions options,
                       const TQvlOuterReferenceCallback& outerReference) = 0;
  virtual void ResetAggregations() {}
  virtual void CalcAggregations() {}

protected:
  TQvlFactor() = default;
  // Copies sign, data type and working value.
  TQvlFactor(const TQvlFactor& source);
  // Applies the sign to a computed value.
  void ApplySign(TQvlDataValue& value) const;

  TSqlFactorSign FSign = sfsNone;
  const TQvlDataType* FDataType = nullptr;
  TQvlDataValue FValue;
};

class TQvlFunction;

// A column, literal, parameter, outer reference, parenthesised sub-expression or
// function call.
class TQvlSimpleFactor : public TQvlFactor {
public:
  static constexpr uint32_t NodeKind = snkSimpleFactor;
  uint32_t NodeKinds() const override { return TQvlFactor::NodeKinds() | NodeKind; }
  TQvlSimpleFactor() = default;
  static std::unique_ptr<TQvlSimpleFactor> CreateColumnReference(const std::string& columnName);
  static std::unique_ptr<TQvlSimpleFactor>
  CreateExpression(std::unique_ptr<TQvlExpression> expression);
  // A literal of a value; its text is "NULL" for null, else the type's text form.
  static std::unique_ptr<TQvlSimpleFactor> CreateLiteral(const TQvlDataValue& value,
                                                         const TQvlDataType* dataType);
  // A literal of a text, converted at Prepare: the approximate string type of the text's
  // length for String and WideString, else the type of the column type (level 6).
  static std::unique_ptr<TQvlSimpleFactor> CreateLiteral(const std::string& text,
                                                         int16_t columnType);
  ~TQvlSimpleFactor() override;

  TQvlSimpleFactorType Kind() const { return FType; }
  const std::string& ColumnNameOrLiteral() const { return FColumnNameOrLiteral; }
  const std::string& ParameterName() const { return FParameterName; }
  const TQvlDataValue& LiteralData() const { return FLiteralValue; }
  TQvlFunction* SqlFunction() const { return FSqlFunction.get(); }
  TQvlExpression* Expression() const { return FExpression.get(); }
  TQvlSqlVariable* Variable() const { return FVariable; }
  TQvlSqlVariableList* Variables() const { return FVariables; }
  TQvlRecordAccess* Accessor() const { return FAccessor; }
  TQvlRltnIdx RltnIdx() const;
  int16_t RltnPos() const { return FRltnPos; }
  int16_t FieldNo() const { return FFieldNo; }

  // Setters switch the kind.
  void SetColumnName(const std::string& name);
  void SetExpression(std::unique_ptr<TQvlExpression> expression);
  void SetLiteralValue(const TQvlDataValue& value, const TQvlDataType* dataType);
  // The text only; the value is converted at Prepare.
  void SetLiteralValue(const std::string& text, const TQvlDataType* dataType);
  void SetParameterName(const std::string& name);
  void SetSqlFunction(std::unique_ptr<TQvlFunction> function);
  // A prepared literal takes another literal's text, type and value, as the parser made
  // them, and is prepared again where it stands (its column kept). False when it then has
  // another type than before: what was prepared over it no longer holds.
  bool RetakeLiteral(const TQvlSimpleFactor& fresh, TQvlPrepareOptions options);
  void SetVariables(TQvlSqlVariableList* variables) { FVariables = variables; }

  // Writes a value into the column of a column operand (the current record).
  void AssignValue(const TQvlDataValue& value, const TQvlDataType* dataType);
  // Re-types a literal (its value converted) or a parameter (its variable re-typed) to
  // the language type of the column type.
  void ChangeType(int16_t columnType, TQvlPrepareOptions options);

  bool GetIsAggregated() const override;
  bool GetIsColumnName() const override { return FType == sftColumn; }
  bool GetIsConstant() const override;
  bool GetIsFunction() const override { return FSqlFunction != nullptr; }
  bool GetIsParam() const override { return FType == sftParameter; }
  bool GetIsCaseOperation() const override { return false; }
  bool GetIsLiteral() const override { return FType == sftLiteral; }
  bool GetIsOuterReference() const override { return FType == sftOuterReference; }
  std::string GetLiteralValue() const override;
  std::string GetLiteralValueAnsi() const override;
  std::string GetInvolvedTables() const override;
  void DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) override;
  const TQvlDataValue* ValueInPlace(TQvlDataValue& scratch, TQvlRltnIdxSet& rltnIdxs) override;
  // The bytes of a column operand without a sign in the current record, laid out as its
  // type, where the column was placed at Prepare; null otherwise (ValueInPlace or
  // DoCalculate then read it). Includes the column's relation in rltnIdxs.
  // A NOT NULL column is placed as the record holds it (PlacedType), while the operand's type
  // is its nullable form: its bytes serve readers that take the placed type's layout.
  const uint8_t* ColumnBytes(TQvlRltnIdxSet& rltnIdxs) {
    if (FColumnPosition < 0 || FType != sftColumn || FSign == sfsMinus) return nullptr;
    const TQvlRelation* relation = nullptr;
    const uint8_t* record = FAccessor->CurrentRecordBytes(relation);
    if (!record || relation != FPlacedRelation) return nullptr;
    IncludeRltnIdx(rltnIdxs, FPlacedRltnIdx);
    return record + FColumnPosition;
  }
  // The type whose layout ColumnBytes has: the operand's type, or for a NOT NULL column
  // (whose operand is nullable, for the missing side of an outer join) the column's own.
  const TQvlDataType* PlacedType() const { return FPlacedType ? FPlacedType : FDataType; }
  // Whether Prepare placed the column (ColumnBytes can read it in place).
  bool IsPlaced() const { return FColumnPosition >= 0; }
  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFactor> Clone() const override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;
  bool IsSyntacticallyEqual(const TQvlFactor& other) const override;
  void ReplaceAlias(const std::string& alias, const std::string& internalName) override;
  void SetReferenceExpression(TQvlExpression& expression) override;
  void ConvertColumnsToOuterRefs() override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;
  void ResetAggregations() override;
  void CalcAggregations() override;

protected:
  TQvlSimpleFactor(const TQvlSimpleFactor& source);

private:
  void ClearKind();
  void PrepareLiteral(TQvlPrepareOptions options);
  void PrepareOuterReference(const TQvlOuterReferenceCallback& outerReference,
                             const std::string& name);
  std::string LiteralSqlText() const;
  std::string LiteralEasyText() const;

  TQvlSqlVariableList* FVariables = nullptr;
  TQvlSimpleFactorType FType = sftUnknown;
  std::string FColumnNameOrLiteral;
  int32_t FLiteralSize = 0;
  TQvlDataValue FLiteralValue;
  std::string FParameterName;
  std::unique_ptr<TQvlExpression> FExpression;
  std::unique_ptr<TQvlFunction> FSqlFunction;
  TQvlSqlVariable* FVariable = nullptr;
  TQvlRecordAccess* FAccessor = nullptr;
  int16_t FRltnPos = 0;
  int16_t FFieldNo = 0;
  // Where a column lies in its relation's records (-1: not placed), for ColumnBytes.
  int32_t FColumnPosition = -1;
  const TQvlRelation* FPlacedRelation = nullptr;
  TQvlRltnIdx FPlacedRltnIdx = 0;
  const TQvlDataType* FPlacedType = nullptr;
};

// ---- chains ----------------------------------------------------------------------------

// One multiplicative step: an operand, the operator and the rest of the chain.
class TQvlTerm : public TQvlSyntaxNode {
public:
  static constexpr uint32_t NodeKind = snkTerm;
  uint32_t NodeKinds() const override { return TQvlSyntaxNode::NodeKinds() | NodeKind; }
  TQvlTerm() = default;
  explicit TQvlTerm(std::unique_ptr<TQvlFactor> factor);
  TQvlTerm& operator=(const TQvlTerm&) = delete;
  std::unique_ptr<TQvlTerm> Clone() const;

  TQvlFactor* Factor() const { return FFactor.get(); }
  void SetFactor(std::unique_ptr<TQvlFactor> factor) { FFactor = std::move(factor); }
  TQvlTerm* Term() const { return FTerm.get(); }
  void SetTerm(std::unique_ptr<TQvlTerm> term) { FTerm = std::move(term); }
  TQvlDataBinaryOperator Op() const { return FOperator; }
  void SetOp(TQvlDataBinaryOperator op) { FOperator = op; }
  // For the head of a chain the type of the whole chain; for a rest, the type of the value
  // accumulated from the head up to and including its operand.
  const TQvlDataType* DataType() const { return FDataType; }

  bool IsAggregated() const;
  bool IsColumnName() const { return !FTerm && FFactor->IsColumnName(); }
  bool IsConstant() const;
  bool IsLiteral() const { return !FTerm && FFactor->IsLiteral(); }
  std::string LiteralValue() const { return FTerm ? std::string() : FFactor->LiteralValue(); }
  std::string InvolvedTables() const;
  std::string SqlText() const;
  std::string EasyText() const;

  // Prepares the operands of the whole chain and fixes its types from the head on.
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference);
  void DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs);
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  bool IsSyntacticallyEqual(const TQvlTerm& other) const;
  void ReplaceAlias(const std::string& alias, const std::string& internalName);
  void ConvertColumnsToOuterRefs();
  void ResetAggregations();
  void CalcAggregations();

private:
  std::unique_ptr<TQvlFactor> FFactor;
  std::unique_ptr<TQvlTerm> FTerm;
  TQvlDataBinaryOperator FOperator = dboMultiply;
  const TQvlDataType* FDataType = nullptr;
};

// One additive step: a term, the operator and the rest of the chain.
class TQvlExpression : public TQvlSyntaxNode {
public:
  static constexpr uint32_t NodeKind = snkExpression;
  uint32_t NodeKinds() const override { return TQvlSyntaxNode::NodeKinds() | NodeKind; }
  TQvlExpression() = default;
  explicit TQvlExpression(std::unique_ptr<TQvlTerm> term) : FTerm(std::move(term)) {}
  TQvlExpression& operator=(const TQvlExpression&) = delete;
  static std::unique_ptr<TQvlExpression> CreateSimple(std::unique_ptr<TQvlFactor> factor);
  static std::unique_ptr<TQvlExpression> CreateLiteral(const TQvlDataValue& value,
                                                       const TQvlDataType* dataType);
  static std::unique_ptr<TQvlExpression> CreateLiteral(const std::string& text, int16_t columnType);
  // A literal of the default value of the language type of the column type.
  static std::unique_ptr<TQvlExpression> CreateDefaultValue(int16_t columnType);
  std::unique_ptr<TQvlExpression> Clone() const;

  TQvlTerm* Term() const { return FTerm.get(); }
  void SetTerm(std::unique_ptr<TQvlTerm> term) { FTerm = std::move(term); }
  TQvlExpression* Expression() const { return FExpression.get(); }
  void SetExpression(std::unique_ptr<TQvlExpression> rest) { FExpression = std::move(rest); }
  TQvlDataBinaryOperator BinaryOperator() const { return FOperator; }
  void SetBinaryOperator(TQvlDataBinaryOperator op) { FOperator = op; }
  // dboPlus becomes dboMinus and back; other operators stay.
  void InvertOperation();
  const TQvlDataType* DataType() const { return FDataType; }
  TQvlCatalog* Catalog() const { return FCatalog; }
  // The first operand of the chain.
  TQvlFactor* FirstFactor() const { return FTerm->Factor(); }
  // One term of one operand, no operator: a bare operand.
  bool IsSingleFactor() const { return !FExpression && !FTerm->Term(); }

  bool IsAggregated() const;
  bool IsColumnName() const { return !FExpression && FTerm->IsColumnName(); }
  bool IsConstant() const;
  bool IsLiteral() const { return !FExpression && FTerm->IsLiteral(); }
  std::string LiteralValue() const { return FExpression ? std::string() : FTerm->LiteralValue(); }
  std::string InvolvedTables() const;
  std::string SqlText() const;
  std::string QplText() const;

  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference = {});
  void Calculate(TQvlDataValue& value);
  void Calculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) { DoCalculate(value, rltnIdxs); }
  void DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs);
  // The value for reading, as DoCalculate computes it: a bare literal or column operand
  // hands out its value in place (no copy); anything else is computed into scratch. Valid
  // while the current record and scratch stay as they are.
  const TQvlDataValue& CalculateInPlace(TQvlDataValue& scratch, TQvlRltnIdxSet& rltnIdxs);
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  bool IsSyntacticallyEqual(const TQvlExpression& other) const;
  void ReplaceAlias(const std::string& alias, const std::string& internalName);
  void ConvertColumnsToOuterRefs();
  void ResetAggregations();
  void CalcAggregations();

  // Callers compute into it and read it.
  TQvlDataValue ResultValue;

private:
  void Step(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs);

  TQvlDataValue FIntermediateValue;
  TQvlCatalog* FCatalog = nullptr;
  std::unique_ptr<TQvlTerm> FTerm;
  std::unique_ptr<TQvlExpression> FExpression;
  TQvlDataBinaryOperator FOperator = dboPlus;
  const TQvlDataType* FDataType = nullptr;
};

// ---- function calls --------------------------------------------------------------------

class TQvlFunction : public TQvlSyntaxNode {
public:
  TQvlFunction() = default;
  TQvlFunction& operator=(const TQvlFunction&) = delete;

  const TQvlDataType* DataType() const { return FResultType; }
  bool IsConstant() const { return GetIsConstant(); }
  bool IsAggregation() const { return GetIsAggregation(); }
  bool IsAggregated() const;
  int32_t ArgumentCount() const { return static_cast<int32_t>(FArgumentList.size()); }
  TQvlExpression* GetArgument(int32_t index) const { return FArgumentList.at(index).get(); }
  std::string InvolvedTables() const;
  std::string SqlText() const { return GetSqlText(); }
  std::string EasyText() const { return GetEasyText(); }

  void AddArgument(std::unique_ptr<TQvlExpression> argument);
  // Prepares the expression, then appends it.
  void AddPreparedArgument(std::unique_ptr<TQvlExpression> argument, TQplContext* context,
                           const TQvlOuterReferenceCallback& outerReference,
                           TQvlPrepareOptions options);
  void Calculate(TQvlDataValue& result);

  virtual bool GetIsDeterministic() const { return true; }
  virtual bool GetIsConstant() const;
  virtual bool GetIsAggregation() const { return false; }
  // The column type an untyped parameter argument takes; negative for none.
  virtual int16_t GetParameterColumnType(int32_t paramIndex) const = 0;
  virtual void DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) = 0;
  virtual std::string GetEasyText() const = 0;
  virtual std::string GetSqlText() const = 0;
  virtual std::unique_ptr<TQvlFunction> Clone() const = 0;
  // The same function with the same number of arguments, equal in order.
  virtual bool IsSyntacticallyEqual(const TQvlFunction& other) const;
  // Whether other calls the same function (arguments aside).
  virtual bool IsSameFunction(const TQvlFunction& other) const = 0;
  virtual void Prepare(TQplContext* context, TQvlPrepareOptions options,
                       const TQvlOuterReferenceCallback& outerReference);
  virtual void ResetAggregations() = 0;
  virtual void CalcAggregations() = 0;
  // The node, then the arguments in order.
  virtual void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  virtual void ReplaceAlias(const std::string& alias, const std::string& internalName);
  virtual void ConvertColumnsToOuterRefs();

protected:
  // Copies the result type and every argument.
  TQvlFunction(const TQvlFunction& source);
  // The arguments' texts joined by ", " (SQL or QuorvelPL).
  std::string ArgumentsText(bool sql) const;

  bool FRaise = false;
  char FDecimalChar = '.';
  std::vector<std::unique_ptr<TQvlExpression>> FArgumentList;
  const TQvlDataType* FResultType = nullptr;
};

// A call of one of the engine's built-in scalar functions.
class TQuorvelPlFunction : public TQvlFunction {
public:
  explicit TQuorvelPlFunction(const TQvlDataFunc* dataFunc) : FDataFunc(dataFunc) {}
  const TQvlDataFunc* DataFunc() const { return FDataFunc; }

  bool GetIsConstant() const override;
  int16_t GetParameterColumnType(int32_t paramIndex) const override;
  void DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) override;
  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFunction> Clone() const override;
  bool IsSameFunction(const TQvlFunction& other) const override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;
  void ResetAggregations() override {}
  void CalcAggregations() override {}

private:
  TQuorvelPlFunction(const TQuorvelPlFunction& source) = default;
  const TQvlDataFunc* FDataFunc;
};

// The list of an IN predicate.
class TQvlSqlValueSet : public TQvlSyntaxNode {
public:
  TQvlSqlValueSet() = default;
  TQvlSqlValueSet& operator=(const TQvlSqlValueSet&) = delete;
  std::unique_ptr<TQvlSqlValueSet> Clone() const;

  int32_t ExpressionCount() const { return static_cast<int32_t>(FExpressions.size()); }
  TQvlExpression* Expressions(int32_t index) const { return FExpressions.at(index).get(); }
  void AddExpression(std::unique_ptr<TQvlExpression> expression);
  // "(" items joined by ", " ")"
  std::string SqlText() const;
  // The items' QuorvelPL texts joined by ", " (the brackets come from the predicate).
  std::string EasyText() const;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference);
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  void ReplaceAlias(const std::string& alias, const std::string& internalName);
  void ConvertColumnsToOuterRefs();

private:
  std::vector<std::unique_ptr<TQvlExpression>> FExpressions;
};

// ---- search conditions -----------------------------------------------------------------

enum TQvlComparisonOperator : uint8_t {
  tcoNone,
  tcoIsNull,
  tcoIsNotNull,
  tcoEqual,
  tcoEqualNull,
  tcoUnequal,
  tcoLess,
  tcoLessOrEqual,
  tcoGreater,
  tcoGreaterOrEqual,
  tcoIn,
  tcoBetween,
  tcoLike,
  tcoHas,
  tcoContains,
  tcoFullTextRank,
  tcoExists
};

// The SQL text of an operator; "<unknown op>" for those without one. The top bit of the
// operator byte is ignored by all three lookups.
std::string ComparisonOperatorToSql(TQvlComparisonOperator op);
// The operator of the negated predicate (tcoNone when there is none).
TQvlComparisonOperator NegateComparisonOperator(TQvlComparisonOperator op);
// The operator after the two operands change sides (tcoNone when there is none).
TQvlComparisonOperator MirrorComparisonOperator(TQvlComparisonOperator op);

// A predicate: a comparison of expressions, or a nested condition.
class TQvlBooleanFactor : public TQvlSyntaxNode {
public:
  static constexpr uint32_t NodeKind = snkBooleanFactor;
  uint32_t NodeKinds() const override { return TQvlSyntaxNode::NodeKinds() | NodeKind; }
  TQvlBooleanFactor() = default;
  // A predicate wrapping a condition (operator tcoEqual).
  TQvlBooleanFactor(std::unique_ptr<TQvlSearchCondition> condition, bool isNot);
  TQvlBooleanFactor& operator=(const TQvlBooleanFactor&) = delete;
  ~TQvlBooleanFactor() override;

  bool IsNot() const { return FIsNot; }
  void SetIsNot(bool isNot) { FIsNot = isNot; }
  bool IsFullText() const {
    return FComparisonOperator == tcoContains || FComparisonOperator == tcoFullTextRank;
  }
  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TQvlSearchCondition> condition);
  std::unique_ptr<TQvlSearchCondition> ExtractSearchCondition();
  TQvlExpression* ExpressionLeft() const { return FExpressionLeft.get(); }
  void SetExpressionLeft(std::unique_ptr<TQvlExpression> e) {
    FExpressionLeft = std::move(e);
    FNumberComparison.State = TNumberComparison::Unplanned;
  }
  std::unique_ptr<TQvlExpression> ExtractExpressionLeft() { return std::move(FExpressionLeft); }
  TQvlExpression* ExpressionRight() const { return FExpressionRight.get(); }
  void SetExpressionRight(std::unique_ptr<TQvlExpression> e) {
    FExpressionRight = std::move(e);
    FNumberComparison.State = TNumberComparison::Unplanned;
  }
  TQvlExpression* ExpressionRightEx() const { return FExpressionRightEx.get(); }
  void SetExpressionRightEx(std::unique_ptr<TQvlExpression> e) {
    FExpressionRightEx = std::move(e);
  }
  TQvlSqlValueSet* ValueSet() const { return FValueSet.get(); }
  void SetValueSet(std::unique_ptr<TQvlSqlValueSet> set) { FValueSet = std::move(set); }
  TQvlComparisonOperator ComparisonOperator() const { return FComparisonOperator; }
  void SetComparisonOperator(TQvlComparisonOperator op) {
    FComparisonOperator = op;
    FNumberComparison.State = TNumberComparison::Unplanned;
  }
  char16_t LikeEscapeChar() const { return FLikeEscapeChar; }
  void SetLikeEscapeChar(char16_t c) { FLikeEscapeChar = c; }
  TQvlPrepareOptions Options() const { return FOptions; }
  std::string SqlText() const { return GetSqlText(); }
  std::string EasyText() const { return GetEasyText(); }

  bool Evaluate();

  virtual std::string GetEasyText() const;
  virtual std::string GetSqlText() const;
  // The truth value, and the relations that decided it.
  virtual void DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result);
  virtual std::unique_ptr<TQvlBooleanFactor> Clone() const;
  virtual void ReplaceAlias(const std::string& alias, const std::string& internalName);
  virtual void Prepare(TQplContext* context, TQvlPrepareOptions options,
                       const TQvlOuterReferenceCallback& outerReference);
  virtual void Normalize();
  // Left, right, second right, the IN list, the nested condition.
  virtual void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);

protected:
  // Deep copy of the flag, the operator, the escape character and every operand.
  TQvlBooleanFactor(const TQvlBooleanFactor& source);
  // The comparison result of two computed operands for an operator.
  uint8_t CompareOperands(const TQvlDataValue& value1, const TQvlDataValue& value2,
                          const TQvlDataType* type1, const TQvlDataType* type2,
                          TQvlComparisonOperator op) const;
  // The truth of "left op right" for two computed operands: the comparisons, LIKE (right
  // is the pattern), HAS, and BETWEEN (right is the upper bound; the lower one is computed
  // from the second right operand when rltnIdxs is given). Other operators give false.
  uint8_t CompareWithOperator(const TQvlDataValue& left, const TQvlDataValue& right,
                              const TQvlDataType* leftType, const TQvlDataType* rightType,
                              TQvlComparisonOperator op, TQvlRltnIdxSet* rltnIdxs) const;
  // "NOT " when negated.
  std::string NotPrefix() const { return FIsNot ? "NOT " : ""; }

  std::unique_ptr<TQvlExpression> FExpressionRight;
  std::unique_ptr<TQvlExpression> FExpressionRightEx;
  std::unique_ptr<TQvlSqlValueSet> FValueSet;
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
  TQvlDataValue FLeftValue;
  TQvlDataValue FRightValue;
  TQvlPrepareOptions FOptions = 0;
  bool FIsNot = false;
  TQvlComparisonOperator FComparisonOperator = tcoEqual;
  char16_t FLikeEscapeChar = 0;
  std::unique_ptr<TQvlExpression> FExpressionLeft;

private:
  // A comparison of a bare column of whole numbers or floats with a number literal,
  // planned at its first evaluation after Prepare: the literal's number is taken once and
  // the column's bytes are read in the record, with the types' null, number and order
  // rules but without their calls. A bare ANSI text column compared with a text literal
  // is planned alike: the literal's text and collation are taken once (Text). Everything
  // else goes the general way.
  struct TNumberComparison {
    enum : uint8_t { Unplanned, Planned, General };
    uint8_t State = Unplanned;
    bool ColumnLeft = true; // the column is the left operand
    bool Floats = false;    // compared as floats at Precision, else as whole numbers
    std::shared_ptr<const TLocaleComparandA> Text; // compared as texts
    int16_t Precision = 0;
    TQvlNumberLayout Column;
    double LiteralFloat = 0;
    int64_t LiteralInteger = 0;
    // A parameter in place of the literal: the plan holds for its value of Changes.
    const TQvlSqlVariable* Parameter = nullptr;
    uint64_t ParameterChanges = 0;
    // An IN list of whole-number literals against a whole-number column: the numbers,
    // sorted (the literal is unused then).
    std::vector<int64_t> List;
  };
  void PlanNumberComparison();
  // The IN list form of the plan above.
  void PlanNumberList();

public:
  // Whether the comparison was planned (at its first evaluation) with its column placed:
  // its rows are compared on the column's bytes in the record.
  bool NumberComparisonInPlace() const;

private:
  // False when the general way must answer (the column not in place, an infinite float).
  bool EvaluateNumberComparison(TQvlRltnIdxSet& rltnIdxs, uint8_t& result);
  void EvaluateComparison(TQvlRltnIdxSet& rltnIdxs, uint8_t& result);
  std::string ComparisonEasyText() const;

  TNumberComparison FNumberComparison;
};

// An AND list: a predicate and the rest of the list.
class TQvlBooleanTerm : public TQvlSyntaxNode {
public:
  static constexpr uint32_t NodeKind = snkBooleanTerm;
  uint32_t NodeKinds() const override { return TQvlSyntaxNode::NodeKinds() | NodeKind; }
  TQvlBooleanTerm() = default;
  TQvlBooleanTerm(std::unique_ptr<TQvlBooleanFactor> factor, std::unique_ptr<TQvlBooleanTerm> term)
      : FBooleanFactor(std::move(factor)), FBooleanTerm(std::move(term)) {}
  TQvlBooleanTerm& operator=(const TQvlBooleanTerm&) = delete;
  std::unique_ptr<TQvlBooleanTerm> Clone() const;

  TQvlBooleanFactor* BooleanFactor() const { return FBooleanFactor.get(); }
  void SetBooleanFactor(std::unique_ptr<TQvlBooleanFactor> f) { FBooleanFactor = std::move(f); }
  std::unique_ptr<TQvlBooleanFactor> ExtractBooleanFactor() { return std::move(FBooleanFactor); }
  TQvlBooleanTerm* BooleanTerm() const { return FBooleanTerm.get(); }
  void SetBooleanTerm(std::unique_ptr<TQvlBooleanTerm> t) { FBooleanTerm = std::move(t); }
  std::string SqlText() const;
  std::string EasyText() const;

  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference);
  void DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result);
  void Normalize();
  // Removes that predicate object (freed) from the list; true when the list became empty.
  bool DeleteFactor(const TQvlBooleanFactor* factor);
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  void ReplaceAlias(const std::string& alias, const std::string& internalName);

private:
  std::unique_ptr<TQvlBooleanFactor> FBooleanFactor;
  std::unique_ptr<TQvlBooleanTerm> FBooleanTerm;
};

// An OR list: an AND list and the rest of the list.
class TQvlSearchCondition : public TQvlSyntaxNode {
public:
  static constexpr uint32_t NodeKind = snkSearchCondition;
  uint32_t NodeKinds() const override { return TQvlSyntaxNode::NodeKinds() | NodeKind; }
  TQvlSearchCondition() = default;
  explicit TQvlSearchCondition(std::unique_ptr<TQvlBooleanTerm> term,
                               std::unique_ptr<TQvlSearchCondition> rest = nullptr)
      : FBooleanTerm(std::move(term)), FSearchCondition(std::move(rest)) {}
  TQvlSearchCondition& operator=(const TQvlSearchCondition&) = delete;
  // A condition of one predicate.
  static std::unique_ptr<TQvlSearchCondition> CreateSimple(std::unique_ptr<TQvlBooleanFactor> f);
  std::unique_ptr<TQvlSearchCondition> Clone() const;

  TQvlBooleanTerm* BooleanTerm() const { return FBooleanTerm.get(); }
  void SetBooleanTerm(std::unique_ptr<TQvlBooleanTerm> t) { FBooleanTerm = std::move(t); }
  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TQvlSearchCondition> c) {
    FSearchCondition = std::move(c);
  }
  std::string SqlText() const;
  std::string EasyText() const;

  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference = {});
  // True only when the condition is true.
  bool Evaluate();
  bool Evaluate(TQvlRltnIdxSet& rltnIdxs);
  void DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result);
  // The syntactic normalisation run after parsing: redundant parentheses removed, the
  // null-safe equality recognised.
  void Optimize();
  // The conjunction of both conditions, each wrapped in a predicate; takes both over.
  static std::unique_ptr<TQvlSearchCondition>
  AppendFactor(std::unique_ptr<TQvlSearchCondition> first,
               std::unique_ptr<TQvlSearchCondition> other);
  // Removes that predicate object (freed) from the tree; true when the condition became
  // empty.
  bool DeleteFactor(const TQvlBooleanFactor* factor);
  // The index-th full-text predicate met depth first; currentIndex counts those visited.
  TQvlBooleanFactor* GetFullTextSearchCondition(int32_t index, int32_t& currentIndex) const;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  void ReplaceAlias(const std::string& alias, const std::string& internalName);

private:
  friend class TQvlBooleanTerm;

  std::unique_ptr<TQvlBooleanTerm> FBooleanTerm;
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
};

// ---- routines of the unit --------------------------------------------------------------

// Converts a text into a value of a column type. A given data type receives the value; a
// missing one is chosen by the column type. Raises EQvlEngine with the text as detail:
// 46 (number, integer, GUID), 44 (Boolean), 137 (date), 140 (time), 158 (time stamp),
// 50 (enumeration name).
void StringToDataValue(const std::string& text, int16_t columnType, TQvlDataValue& value,
                       bool localFormats, const TQvlDataType*& dataType);
// The engine's text of a value: empty for no value, "<null>" for null.
std::string DataValueToString(const TQvlDataValue& value, const TQvlDataType* dataType);

// Dates and time stamps of literals: the engine's date forms (d.m.y, m/d/y, y-m-d) and
// the fixed user form yyyy.mm.dd, optionally followed by "_" or a blank and a time.
// 0 on success.
int StrToLiteralDate(std::string_view text, int32_t& date);
int StrToLiteralTimeStamp(std::string_view text, TQvlTimeStamp& stamp);

// A name in SQL text as one bracketed reference ([A], an opening bracket doubled inside);
// in double quotes (the quote doubled) when the name holds a closing bracket.
std::string SqlBracketedName(const std::string& name);
// A text as an SQL string literal: single quotes, the quote doubled inside.
std::string SqlQuotedString(const std::string& text);
// A name list as a comma text: items joined by ",", an item holding a blank, a comma or
// a double quote enclosed in double quotes.
std::string CommaText(const std::vector<std::string>& items);
// Adds the names of a comma text to a sorted list without duplicates.
void AddInvolvedTables(std::vector<std::string>& tables, const std::string& commaText);
