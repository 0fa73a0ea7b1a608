// Parsing texts into trees, binding parameter variables, and a canonical dump of a tree
// that tells two trees apart by what they mean, not by the parentheses the printing adds
// around the rest of an additive chain. Shared by the language and SQL tests and the
// parser fuzz target (so it needs no test framework).
#pragma once

#include "AnsiCodePage.h"
#include "QplBase.h"
#include "QvlDataFuncs.h"
#include "QvlExpression.h"
#include "QvlSqlCommand.h"
#include "QvlSqlExpressions.h"
#include "QvlSqlParser.h"

#include <memory>
#include <string>

// Gives every simple operand of a tree the variable list its parameters read.
class TBindVariables : public TQvlSyntaxNodeVisitor {
public:
  // The list is only pointed to, not owned by the visitor.
  explicit TBindVariables(TQvlSqlVariableList* variables) : FVariables(variables) {}
  // Nodes of other kinds pass through unchanged, and the result is true for each node.
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (auto* factor = dynamic_cast<TQvlSimpleFactor*>(&node)) factor->SetVariables(FVariables);
    return true;
  }

private:
  TQvlSqlVariableList* FVariables;
};

inline std::unique_ptr<TQvlSearchCondition> ParseConditionText(const std::string& text,
                                                               bool localFormats = false) {
  TSqlParser parser;
  parser.SetAllowLocalFormats(localFormats);
  parser.SetStatementText(text);
  auto condition = parser.ParseCondition(nullptr);
  parser.ParseEnd();
  return condition;
}

inline std::unique_ptr<TQvlExpression> ParseExpressionText(const std::string& text) {
  TSqlParser parser;
  parser.SetStatementText(text);
  parser.InitParsing(nullptr);
  auto expression = parser.ParseExpression();
  parser.ParseEnd();
  return expression;
}

// Unlike the two helpers above, this makes no ParseEnd call after the parse: only the first
// statement is asked for.
inline std::unique_ptr<TQvlSqlCommand> ParseStatementText(const std::string& text) {
  TSqlParser parser;
  parser.SetStatementText(text);
  return parser.ParseFirstStatement(nullptr);
}

// ---- canonical dump --------------------------------------------------------------------

std::string Dump(const TQvlExpression* e);
// Declared ahead because the dumps call each other: a CASE factor holds conditions, a condition
// holds expressions, and a subquery comparison holds a whole query.
std::string Dump(const TQvlSearchCondition* c);
std::string Dump(const TQvlSqlQuery* q);

// The operator's value is the index, so the names must stay in the order of
// TQvlDataBinaryOperator, and a new operator needs its entry here.
inline std::string DumpOp(TQvlDataBinaryOperator op) {
  static const char* const names[] = {"+", "-", "*", "/", " DIV ", " MOD ", " AND ", " OR "};
  return names[op];
}

inline std::string DumpFunction(const TQvlFunction* f) {
  std::string args;
  for (int32_t i = 0; i < f->ArgumentCount(); ++i)
    args += (i > 0 ? ", " : "") + Dump(f->GetArgument(i));
  if (auto* q = dynamic_cast<const TQuorvelPlFunction*>(f))
    return "Q:" + q->DataFunc()->Name() + "(" + args + ")";
  if (auto* c = dynamic_cast<const TSqlCastFunction*>(f))
    return "CAST(" + args + " AS " + c->TargetType()->TypeText() + ")";
  if (auto* r = dynamic_cast<const TSqlCurrentRecordIdFunction*>(f))
    return "CRID(" + r->TableName() + ")";
  // A function class without a branch above ends as "?FUNCTION" whatever its arguments, so a new
  // class needs its own branch for two of its calls to be told apart.
  auto* s = dynamic_cast<const TSqlStdFunction*>(f);
  if (!s) return "?FUNCTION";
  TFunctionId id = s->SqlFunction();
  if (id == sftChar_Length) id = sftLen; // both print as CHAR_LENGTH
  // The literal's value is dropped on purpose of comparison: COUNT(1) and COUNT(*) held as one
  // literal argument both give "COUNT(*)".
  if (id == sftCount && f->ArgumentCount() == 1 && f->GetArgument(0)->IsLiteral())
    return "COUNT(*)";
  return "F" + std::to_string(id) + "(" + (s->IsDistinctAggregate() ? "DISTINCT " : "") + args +
         ")";
}

// A plus sign is kept as well as a minus, so +A gives "+C:A" and differs from plain A, "C:A".
inline std::string DumpFactor(const TQvlFactor* f) {
  const std::string sign = f->Sign() == sfsMinus ? "-" : f->Sign() == sfsPlus ? "+" : "";
  if (auto* c = dynamic_cast<const TQvlSqlCaseOperation*>(f)) {
    std::string s = sign + "CASE[";
    for (int32_t i = 0; i < c->WhenConditionCount(); ++i)
      s += Dump(c->GetWhenCondition(i)) + " => " + Dump(c->GetThenExpression(i)) + "; ";
    // The ELSE value is the last of the THEN expressions: with two WHEN branches and an ELSE it
    // has index 2, just past those the loop read.
    if (c->HasElse()) s += "ELSE " + Dump(c->GetThenExpression(c->ThenExpressionCount() - 1));
    return s + "]";
  }
  auto* s = dynamic_cast<const TQvlSimpleFactor*>(f);
  if (!s) return "?FACTOR";
  switch (s->Kind()) {
  case sftExpression:
    // Unsigned parentheses leave no mark of their own, so (A) dumps like A. Under a sign the
    // content is marked: -(A) gives "-<C:A>", while -A gives "-C:A".
    return sign.empty() ? Dump(s->Expression()) : sign + "<" + Dump(s->Expression()) + ">";
  case sftFunction:
    return sign + DumpFunction(s->SqlFunction());
  case sftLiteral: {
    const TQvlDataType* t = s->DataType();
    // Tested before the sign is used, so a signed NULL dumps as plain "NULL".
    if (t && t->ColumnType() == qctNull) return "NULL";
    const int16_t code = t ? t->ColumnType() : -2;
    // All string type codes share the S form, so literals differing only in string type dump
    // alike; other literals carry their code, or -2 when they have no type.
    if (TQvlDataType::IsStringCode(code)) return sign + "S'" + s->ColumnNameOrLiteral() + "'";
    return sign + "L" + std::to_string(code) + ":" + s->ColumnNameOrLiteral();
  }
  case sftColumn:
    return sign + "C:" + s->ColumnNameOrLiteral();
  case sftParameter:
    return sign + "P:" + s->ParameterName();
  case sftOuterReference:
    return sign + "O:" + s->ColumnNameOrLiteral();
  default:
    return sign + "?";
  }
}

// An additive chain nests to the right: A+B+C gives "(C:A + (C:B + C:C))". A+(B+C) gives the same
// text, since the unsigned parentheses vanish in DumpFactor and the inner chain brings its own.
inline std::string Dump(const TQvlExpression* e) {
  if (!e) return "~";
  auto dumpTerm = [](const TQvlTerm* t) {
    if (!t->Term()) return DumpFactor(t->Factor());
    std::string s = "{" + DumpFactor(t->Factor());
    // Each node's operator stands between its factor and the next node's, so the chain is written
    // flat: A*B/C gives "{C:A*C:B/C:C}". The last node has no next term and its operator is not
    // read.
    for (const TQvlTerm* node = t; node->Term(); node = node->Term())
      s += DumpOp(node->Op()) + DumpFactor(node->Term()->Factor());
    return s + "}";
  };
  if (!e->Expression()) return dumpTerm(e->Term());
  return "(" + dumpTerm(e->Term()) + " " + DumpOp(e->BinaryOperator()) + " " +
         Dump(e->Expression()) + ")";
}

// The special kinds are tested before the general form at the end, which would leave out their
// subquery or column names. Each return must carry isNot, or a negated predicate would dump like
// the plain one.
inline std::string DumpPredicate(const TQvlBooleanFactor* f) {
  const std::string isNot = f->IsNot() ? "!" : "";
  if (f->SearchCondition()) return isNot + "(" + Dump(f->SearchCondition()) + ")";
  const std::string op = std::to_string(f->ComparisonOperator());
  if (auto* q = dynamic_cast<const TQvlSqlSubQueryComparison*>(f))
    return isNot + "SUBQ" + op + (q->IsAll() ? "ALL" : "") + "(" + Dump(f->ExpressionLeft()) +
           "; " + Dump(q->SubQuery()) + ")";
  if (auto* t = dynamic_cast<const TQvlSqlFulltextPredicate*>(f)) {
    std::string columns;
    for (const std::string& c : t->SearchColumnNames())
      columns += c + ",";
    return isNot + "CONTAINS(" + Dump(f->ExpressionLeft()) + " IN " + t->FullTextTable() + ":" +
           columns + ")";
  }
  // The three operand places are always written, a missing one as "~", so an operand cannot be
  // mistaken for its neighbour.
  std::string s = isNot + "P" + op + "(" + Dump(f->ExpressionLeft()) + ", " +
                  Dump(f->ExpressionRight()) + ", " + Dump(f->ExpressionRightEx());
  // An empty value set still writes ", []", which keeps it apart from no set at all.
  if (f->ValueSet()) {
    s += ", [";
    for (int32_t i = 0; i < f->ValueSet()->ExpressionCount(); ++i)
      s += Dump(f->ValueSet()->Expressions(i)) + ";";
    s += "]";
  }
  // Written as a character code, so a backslash gives " ESC 92"; zero means no escape character
  // and writes nothing.
  if (f->LikeEscapeChar()) s += " ESC " + std::to_string(f->LikeEscapeChar());
  return s + ")";
}

inline std::string Dump(const TQvlSearchCondition* c) {
  if (!c) return "~";
  std::string s;
  // The outer chain links the OR alternatives and the inner one the AND factors of each, so p OR q
  // AND r becomes "[p OR q AND r]" with the predicates' dumps in place of the letters.
  for (const TQvlSearchCondition* node = c; node; node = node->SearchCondition()) {
    if (node != c) s += " OR ";
    for (const TQvlBooleanTerm* t = node->BooleanTerm(); t; t = t->BooleanTerm())
      s += (t != node->BooleanTerm() ? " AND " : "") + DumpPredicate(t->BooleanFactor());
  }
  return "[" + s + "]";
}

// Joins recurse into both sides, so the nesting shows the join order. A join without a condition
// writes "~" in its place.
inline std::string DumpReference(const TQvlSqlTableReference* r) {
  if (!r->IsJoinedTable()) return "R(" + r->TableName() + "/" + r->TableAlias() + ")";
  return "J" + std::to_string(r->JoinType()) + "(" + DumpReference(r->TableReferenceLeft()) + ", " +
         DumpReference(r->TableReferenceRight()) + ", " + Dump(r->JoinCondition()) + ")";
}

// A null list writes nothing but an empty one writes " BY()", so the two stay distinct.
inline std::string DumpNames(const std::vector<std::string>* names) {
  if (!names) return "";
  std::string s = " BY(";
  for (const std::string& n : *names)
    s += n + ",";
  return s + ")";
}

// Needed ahead of DumpPrimitive, because a primitive may be a table expression in parentheses.
std::string Dump(const TQvlSqlTableExpression* e);

inline std::string DumpPrimitive(const TQvlSqlTablePrimitive* p) {
  if (auto* simple = dynamic_cast<const TQvlSqlTableSimplePrimitive*>(p))
    return simple->TableExpression()
               ? "(" + Dump(simple->TableExpression()) + ")"
               : "TABLE(" + simple->TableName() + "/" + simple->AliasName() + ")";
  // A primitive that is not a simple one must be a select expression here; another kind needs its
  // own branch before this line.
  auto* select = dynamic_cast<const TQvlSqlSelectExpression*>(p);
  std::string s = "SELECT{top " + std::to_string(select->TopCount()) +
                  (select->IsDistinct() ? " distinct" : "") + ";";
  for (int32_t i = 0; i < select->SelectElementCount(); ++i) {
    const TQvlSqlSelectElement* element = select->GetSelectElement(i);
    s += " " + (element->IsScalarExpression() ? Dump(element->ScalarExpression())
                                              : element->TableName() + ".*");
    // The label list runs parallel to the select elements and needs an entry for each, empty where
    // there is no label.
    if (!select->LabelList()[static_cast<size_t>(i)].empty())
      s += " AS " + select->LabelList()[static_cast<size_t>(i)];
    s += ",";
  }
  s += "; FROM";
  for (int32_t i = 0; i < select->TableReferenceList().Count(); ++i)
    s += " " + DumpReference(select->TableReferenceList().GetItem(i));
  s += "; WHERE " + Dump(select->SearchCondition()) + "; GROUP";
  for (int32_t i = 0; i < select->GroupByExpressionCount(); ++i)
    s += " " + Dump(select->GetGroupByExpression(i));
  return s + "; HAVING " + Dump(select->HavingCondition()) + "}";
}

inline std::string Dump(const TQvlSqlTableExpression* e) {
  std::string s;
  // Duplicates and field names stored on a term belong to the INTERSECT between it and the next
  // term, so they are written only when a next term exists.
  for (const TQvlSqlTableTerm* t = e->TableTerm(); t; t = t->TableTerm()) {
    s += DumpPrimitive(t->TablePrimitive());
    if (t->TableTerm())
      s += std::string(" INTERSECT") + (t->WithDuplicates() ? " ALL" : "") +
           DumpNames(t->CorrespondingFields()) + " ";
  }
  // The rest goes in angle brackets, which shows the grouping: a UNION b UNION c, nested to the
  // right, gives "a UNION <b UNION <c>>".
  if (e->TableExpression())
    s += std::string(e->IsUnion() ? " UNION" : " EXCEPT") + (e->WithDuplicates() ? " ALL" : "") +
         DumpNames(e->CorrespondingFields()) + " <" + Dump(e->TableExpression()) + ">";
  return s;
}

inline std::string Dump(const TQvlSqlQuery* q) {
  if (!q) return "~";
  std::string s = Dump(q->TableExpression());
  // Only descending order is marked: K descending, then NAME, gives " ORDER K DESC,NAME".
  for (int32_t i = 0; i < q->SortOrder().Count(); ++i)
    s += (i == 0 ? " ORDER " : ",") + q->SortOrder().GetItem(i)->ColumnNameOrIdx() +
         (q->SortOrder().GetItem(i)->Asc() ? "" : " DESC");
  return s;
}

inline std::string DumpCommand(const TQvlSqlCommand* c) {
  if (auto* q = dynamic_cast<const TQvlSqlQuery*>(c)) return Dump(q);
  if (auto* i = dynamic_cast<const TQvlSqlInsertCommand*>(c)) {
    std::string s = "INSERT " + i->TableName() + " (";
    for (int32_t k = 0; k < i->ColumnCount(); ++k)
      s += i->GetColumnName(k) + ",";
    s += ") ";
    // A source query takes the place of the value list, so values are written only without one.
    if (i->SourceQuery()) return s + Dump(i->SourceQuery());
    for (int32_t k = 0; k < i->ValueCount(); ++k)
      s += Dump(i->GetValue(k)) + ";";
    return s;
  }
  if (auto* u = dynamic_cast<const TQvlSqlUpdateCommand*>(c)) {
    std::string s = "UPDATE " + u->TableName();
    // A column without an expression must have a subquery, which goes in angle brackets.
    for (int32_t k = 0; k < u->ColumnCount(); ++k)
      s += " " + Dump(u->GetColumn(k)) + "=" +
           (u->GetExpression(k) ? Dump(u->GetExpression(k)) : "<" + Dump(u->GetSubQuery(k)) + ">");
    return s + " WHERE " + Dump(u->SearchCondition());
  }
  if (auto* d = dynamic_cast<const TQvlSqlDeleteCommand*>(c))
    return "DELETE " + d->TableName() + " WHERE " + Dump(d->SearchCondition());
  // Other commands are compared by their SQL text, not by their structure.
  return c->SqlText();
}
