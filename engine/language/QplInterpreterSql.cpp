// The interpreter's statements over tables: for-each loops, select and update.
//
// A for-each loop and a select read their tables through accessors of their own (one per
// relation, tagged "ForEachFrom"), in an accessor set of their own with a query execution
// plan over it: the relations are cross-joined in the order named and the condition,
// rebuilt from its expression code into an SQL search condition, filters the row
// combinations. Variables in that code are read once, when the statement starts; columns
// read through the loop. The loop and everything it owns go with LeaveLoop, with an
// error that unwinds past it, or with the machine's reset.
//
// A select runs its plan to the end and assigns the value of its expression on the last
// row to the local variable; without a row the variable keeps its value. An update runs
// its own text as an SQL statement with the procedure's local variables and parameters as
// statement parameters; a failing statement raises the silent condition 9999 (the
// session's last error tells why).
#include "QplInterpreter.h"

#include "QvlAccessor.h"
#include "QvlAccessorScope.h"
#include "QvlAccessorSet.h"
#include "QvlCatalog.h"
#include "QvlColumnAccess.h"
#include "QvlExpression.h"
#include "QvlQueryPlan.h"
#include "QvlStatement.h"

class TQplLoop {
public:
  // Declared in the order they depend on each other: they go in reverse.
  std::unique_ptr<TQvlAccessorSet> Accessors;
  std::unique_ptr<TQvlAccessorScope> Scope;
  std::unique_ptr<TQplContext> Context;
  std::unique_ptr<TQvlSearchCondition> Condition;
  std::unique_ptr<TQvlQueryExecutionPlan> Plan;
};

void TQplLoopDeleter::operator()(TQplLoop* loop) const {
  delete loop;
}

namespace {

TQvlCatalog* CatalogOf(TQplContext* context) {
  TQvlCatalog* catalog = ContextCatalog(context);
  if (!catalog) throw EQvlEngine(52, {"no catalog for a statement over tables"});
  return catalog;
}

TQvlRelation* RelationOf(TQvlCatalog* catalog, TQvlRltnIdx rltnIdx) {
  TQvlRelation* relation = catalog->GetRelation(rltnIdx);
  if (!relation) throw EQvlEngine(88, {std::to_string(rltnIdx)});
  return relation;
}

// An operand in parentheses: a chain of one operand around the whole node.
std::unique_ptr<TQvlSimpleFactor> Parenthesised(std::unique_ptr<TQvlExpression> node) {
  return TQvlSimpleFactor::CreateExpression(std::move(node));
}

std::unique_ptr<TQvlBooleanFactor> Predicate(std::unique_ptr<TQvlSearchCondition> condition,
                                             bool isNot = false) {
  return std::make_unique<TQvlBooleanFactor>(std::move(condition), isNot);
}

} // namespace

// Rebuilds checked tree code at position into an SQL tree; position moves past it.
void TQplInterpreter::RebuildTree(int32_t& position, bool wantScalar, TQvlCatalog* catalog,
                                  std::unique_ptr<TQvlExpression>& scalar,
                                  std::unique_ptr<TQvlSearchCondition>& condition) {
  const TQPlProgram& program = *FCode;
  TQplMachine& m = *FMachine;
  std::vector<std::unique_ptr<TQvlExpression>> scalars;
  std::vector<std::unique_ptr<TQvlSearchCondition>> conditions;
  const auto popScalar = [&] {
    auto node = std::move(scalars.back());
    scalars.pop_back();
    return node;
  };
  const auto popCondition = [&] {
    auto node = std::move(conditions.back());
    conditions.pop_back();
    return node;
  };
  int32_t failAddress = 0;
  const int32_t after = ReadTreeCode(
      program, position, program.Size() + 1, wantScalar, !wantScalar, failAddress,
      [&](const TQplTreeItem& item) {
        switch (item.Code) {
        case pcoPushLiteral: {
          int32_t at = item.Operands;
          const TQvlDataType* type = nullptr;
          TQvlDataValue value;
          program.ExtractLiteral(at, type, value);
          scalars.push_back(TQvlExpression::CreateLiteral(value, type));
          break;
        }
        case pcoPushColumn: {
          TQvlRelation* relation = RelationOf(catalog, item.First);
          if (item.Second > relation->ColumnCount())
            throw EQvlEngine(50, {std::to_string(item.Second)});
          scalars.push_back(TQvlExpression::CreateSimple(TQvlSimpleFactor::CreateColumnReference(
              relation->StdName() + "." + relation->GetColumnDef(int16_t(item.Second))->Name)));
          break;
        }
        case pcoPushLocal:
        case pcoPushLocalRef:
        case pcoPushParam:
        case pcoPushParamRef:
        case pcoPushGlobal:
        case pcoPushGlobalRef: {
          // The variable's value now, as a literal.
          if (m.FCallStack.empty()) throw Exception("Program is defect");
          const TQvlDataType* type;
          TQvlDataValue* value;
          m.LookupVariable(item.Code, item.First, type, value);
          if (type->ColumnType() == qctQplObject)
            throw EQvlEngine(44, {type->QplName() + "->SQL"});
          scalars.push_back(TQvlExpression::CreateLiteral(*value, type));
          break;
        }
        case pcoAdd:
        case pcoSubtract: {
          auto right = popScalar();
          auto left = popScalar();
          auto node = std::make_unique<TQvlExpression>(
              std::make_unique<TQvlTerm>(Parenthesised(std::move(left))));
          node->SetBinaryOperator(item.Code == pcoAdd ? dboPlus : dboMinus);
          node->SetExpression(TQvlExpression::CreateSimple(Parenthesised(std::move(right))));
          scalars.push_back(std::move(node));
          break;
        }
        case pcoMultiply:
        case pcoDivide: {
          auto right = popScalar();
          auto left = popScalar();
          auto term = std::make_unique<TQvlTerm>(Parenthesised(std::move(left)));
          term->SetOp(item.Code == pcoMultiply ? dboMultiply : dboDivide);
          term->SetTerm(std::make_unique<TQvlTerm>(Parenthesised(std::move(right))));
          scalars.push_back(std::make_unique<TQvlExpression>(std::move(term)));
          break;
        }
        case pcoAnd: {
          auto right = popCondition();
          auto left = popCondition();
          conditions.push_back(
              std::make_unique<TQvlSearchCondition>(std::make_unique<TQvlBooleanTerm>(
                  Predicate(std::move(left)),
                  std::make_unique<TQvlBooleanTerm>(Predicate(std::move(right)), nullptr))));
          break;
        }
        case pcoOr: {
          auto right = popCondition();
          auto left = popCondition();
          conditions.push_back(std::make_unique<TQvlSearchCondition>(
              std::make_unique<TQvlBooleanTerm>(Predicate(std::move(left)), nullptr),
              std::make_unique<TQvlSearchCondition>(
                  std::make_unique<TQvlBooleanTerm>(Predicate(std::move(right)), nullptr))));
          break;
        }
        case pcoNot:
          conditions.push_back(TQvlSearchCondition::CreateSimple(Predicate(popCondition(), true)));
          break;
        default: { // the comparisons
          static const TQvlComparisonOperator operators[] = {
              tcoEqual, tcoLess, tcoLessOrEqual, tcoGreater, tcoGreaterOrEqual, tcoUnequal};
          auto predicate = std::make_unique<TQvlBooleanFactor>();
          predicate->SetExpressionRight(popScalar());
          predicate->SetExpressionLeft(popScalar());
          predicate->SetComparisonOperator(operators[item.Code - pcoEqual]);
          conditions.push_back(TQvlSearchCondition::CreateSimple(std::move(predicate)));
          break;
        }
        }
      });
  if (after < 0) throw Exception("Program is defect");
  position = after;
  if (wantScalar) {
    scalar = std::move(scalars.back());
  } else if (!conditions.empty()) {
    condition = std::move(conditions.back());
    condition->Optimize();
  }
}

// A loop over the cross product of the relations, filtered by the condition code at
// position (which it reads past): rewound, not yet on a row.
std::unique_ptr<TQplLoop, TQplLoopDeleter>
TQplInterpreter::OpenLoop(const std::vector<TQvlRltnIdx>& relations, int32_t& position) {
  TQvlCatalog* catalog = CatalogOf(FContext);
  std::unique_ptr<TQplLoop, TQplLoopDeleter> loop(new TQplLoop);
  loop->Accessors = std::make_unique<TQvlAccessorSet>(catalog, false);
  for (TQvlRltnIdx rltnIdx : relations) {
    auto accessor = std::make_unique<TQvlAccessor>(RelationOf(catalog, rltnIdx), "ForEachFrom");
    accessor->SetName("ForEachFrom");
    loop->Accessors->AddAccessor(std::move(accessor));
  }
  loop->Scope = std::make_unique<TQvlAccessorScope>(catalog, loop->Accessors.get());
  loop->Context = std::make_unique<TQplContext>(FContext->QplLibrary(), loop->Accessors.get());
  loop->Context->SetColumnScope(loop->Scope.get());
  loop->Plan = std::make_unique<TQvlQueryExecutionPlan>(catalog);
  loop->Plan->BeginBuild(loop->Accessors.get());
  for (size_t i = 0; i < relations.size(); ++i) {
    loop->Plan->AddRelation(relations[i]);
    if (i > 0) loop->Plan->AddOperator(tjtCrossJoin, nullptr);
  }
  loop->Plan->EndBuild();
  std::unique_ptr<TQvlExpression> none;
  RebuildTree(position, false, catalog, none, loop->Condition);
  if (loop->Condition) {
    loop->Condition->Prepare(loop->Context.get(), 0);
    loop->Plan->SetSearchCondition(loop->Condition.get());
  }
  loop->Plan->Reset();
  return loop;
}

// pcoForEachBegin: word r, r relation indexes, the condition code.
void TQplInterpreter::ForEachBegin(int32_t& position) {
  const TQPlProgram& program = *FCode;
  const uint16_t count = program.ExtractWord(position);
  std::vector<TQvlRltnIdx> relations;
  for (uint16_t i = 0; i < count; ++i)
    relations.push_back(TQvlRltnIdx(program.ExtractWord(position)));
  TQplMachine& m = *FMachine;
  if (int32_t(m.FLoops.size()) >= TQplMachine::MaxOpenLoops)
    throw Exception("Stack overflow: Too many open loops");
  m.FLoops.push_back(OpenLoop(relations, position));
}

// pcoForEachNext: true with a row (the body runs); false when the loop is done and closed.
bool TQplInterpreter::ForEachNext() {
  TQplMachine& m = *FMachine;
  if (m.FLoops.empty()) throw Exception("Program is defect");
  if (m.FLoops.back()->Plan->FindNext()) return true;
  m.LeaveLoop();
  return false;
}

TQvlRecordAccess* TQplInterpreter::LoopRecordAccess(TQvlRltnIdx rltnIdx) const {
  const TQplMachine& m = *FMachine;
  for (auto loop = m.FLoops.rbegin(); loop != m.FLoops.rend(); ++loop)
    if ((*loop)->Accessors->GetAccessor(rltnIdx))
      return (*loop)->Scope->GetRecordAccess(rltnIdx);
  return nullptr;
}

// pcoSqlSelect: the expression code, pcoAssign local, pcoPop 1, the relation index, the
// condition code.
void TQplInterpreter::SqlSelect(int32_t& position) {
  const TQPlProgram& program = *FCode;
  TQplMachine& m = *FMachine;
  // The operands are read first: where the target and the relation are.
  int32_t at = position;
  {
    int32_t failAddress = 0;
    at = ReadTreeCode(program, at, program.Size() + 1, true, false, failAddress,
                      [](const TQplTreeItem&) {});
    if (at < 0 || program.ExtractPCode(at) != pcoAssign) throw Exception("Assignment expected");
  }
  program.ExtractWord(at); // the kind: a local variable
  const uint16_t target = program.ExtractWord(at);
  at += 4; // the count, then pcoPop
  at += 2; // its count
  const TQvlRltnIdx rltnIdx = TQvlRltnIdx(program.ExtractWord(at));
  if (m.FCallStack.empty() || !m.FCallStack.back().Procedure)
    throw Exception("Program is defect");
  const TQvlDataType* targetType;
  TQvlDataValue* targetValue;
  m.LookupVariable(pcoPushLocal, target, targetType, targetValue);

  // The value code comes before the assignment, the condition after the relation.
  std::unique_ptr<TQvlExpression> value;
  int32_t valueAt = position;
  TQvlCatalog* catalog = CatalogOf(FContext);
  std::unique_ptr<TQvlSearchCondition> unused;
  RebuildTree(valueAt, true, catalog, value, unused);
  int32_t conditionAt = at;
  std::unique_ptr<TQplLoop, TQplLoopDeleter> loop = OpenLoop({rltnIdx}, conditionAt);
  value->Prepare(loop->Context.get(), 0);
  bool found = false;
  TQvlDataValue last;
  while (loop->Plan->FindNext()) {
    value->DataType()->DoneValue(last);
    last.ReleaseStorage();
    value->Calculate(last);
    found = true;
  }
  if (found) {
    AssignConverted(targetType, *targetValue, last, value->DataType());
    value->DataType()->DoneValue(last);
  }
  position = conditionAt;
}

// pcoSqlUpdate: the statement's text.
void TQplInterpreter::SqlUpdate(int32_t& position) {
  const std::string text = FCode->ExtractString(position);
  TQplMachine& m = *FMachine;
  TQvlStatement statement(CatalogOf(FContext));
  if (statement.SetText(text) < 0) throw EQvlEngine(9999, {""});
  TQplProcedure* procedure = m.FCallStack.empty() ? nullptr : m.FCallStack.back().Procedure;
  struct TParameter {
    std::string Name;
    const TQvlDataType* Type;
    const TQvlDataValue* Value;
  };
  std::vector<TParameter> parameters;
  if (procedure) {
    const TQvlDataType* type;
    TQvlDataValue* value;
    for (int32_t i = 0; i < procedure->LocalVariableCount(); ++i) {
      m.LookupVariable(pcoPushLocal, uint16_t(i), type, value);
      parameters.push_back({procedure->LocalVariable(i)->Name(), type, value});
    }
    for (int32_t i = 0; i < procedure->ParameterCount(); ++i) {
      m.LookupVariable(pcoPushParam, uint16_t(i), type, value);
      parameters.push_back({procedure->GetParameter(i)->Name(), type, value});
    }
  }
  // Objects (arrays, files) are no SQL values.
  std::erase_if(parameters,
                [](const TParameter& p) { return p.Type->ColumnType() == qctQplObject; });
  for (const TParameter& p : parameters) {
    int32_t spec = 0;
    if (p.Type->ColumnType() == qctString && !p.Type->IsNull(*p.Value))
      spec = int32_t(p.Type->ConvertToString(*p.Value).size());
    if (statement.AddParameter(p.Name, int8_t(p.Type->ColumnType() & 0xFF), spec) < 0)
      throw EQvlEngine(9999, {""});
  }
  if (statement.Prepare() < 0) throw EQvlEngine(9999, {""});
  for (const TParameter& p : parameters)
    if (statement.SetParamValue(p.Name, *p.Value, p.Type) < 0) throw EQvlEngine(9999, {""});
  if (statement.Execute() < 0) throw EQvlEngine(9999, {""});
  statement.Unprepare();
}
