/*
 * Holds the syntax tree of SQL statements and what can be done with it: print it back as SQL, copy
 * it, rename aliases, walk it with a visitor, simplify it, and turn column and check definitions
 * into engine objects. A query owns a chain of UNION/EXCEPT levels, each level a chain of
 * INTERSECT terms, and each term one primitive: a SELECT block, a named table or a nested
 * expression. Parents own their children through unique_ptr, so Replace and Remove methods hand
 * the old node to the caller. Names of tables travel between the levels as comma-separated lists
 * of quoted names. Several classes keep parallel vectors that must grow and shrink together.
 */
#include "QvlSqlCommand.h"

#include "QvlColumnAccess.h"
#include "QvlColumnDefs.h"
#include "QvlServices.h"
#include "QvlSqlExpressions.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// A name of a table, alias or internal-name list.
std::string QuotedName(const std::string& name) {
  // TQvlSqlTableTerm::Optimize gets the bare name back by cutting one character off each end, so
  // the form must stay exactly two quotes around the name.
  return "\"" + name + "\"";
}

// A nested expression has an empty table list, so a plain join with a comma could leave one
// hanging at either end.
std::string JoinLists(const std::string& first, const std::string& rest) {
  if (rest.empty()) return first;
  if (first.empty()) return rest;
  return first + "," + rest;
}

// " ALL" and " CORRESPONDING BY (...)" of a set operation.
std::string SetOptionsText(bool all, const std::vector<std::string>* corresponding) {
  // Each part starts with its own space, so the text can follow INTERSECT, UNION or EXCEPT
  // directly. ALL with the columns a and b gives ALL CORRESPONDING BY (a, b); a null list adds
  // nothing.
  std::string text = all ? " ALL" : "";
  // CORRESPONDING without a list matches every column of the left operand by name.
  if (corresponding && corresponding->empty()) {
    text += " CORRESPONDING";
  } else if (corresponding) {
    text += " CORRESPONDING BY (";
    for (size_t i = 0; i < corresponding->size(); ++i)
      text += (i > 0 ? ", " : "") + SqlName((*corresponding)[i]);
    text += ")";
  }
  return text;
}

std::unique_ptr<std::vector<std::string>>
CopyNames(const std::unique_ptr<std::vector<std::string>>& names) {
  // Null and empty must stay distinct in the copy: null means no CORRESPONDING at all, empty means
  // CORRESPONDING without a list.
  return names ? std::make_unique<std::vector<std::string>>(*names) : nullptr;
}

// The alias must be followed by a dot: for alias T, T.City matches while Total and a bare T do
// not. The size test comes first because it guards the index of the dot.
bool StartsWithAlias(const std::string& name, const std::string& alias) {
  return !alias.empty() && name.size() > alias.size() && name[alias.size()] == '.' &&
         DefaultCompareText(std::string_view(name).substr(0, alias.size()), alias) == 0;
}

// A column that is not a simple factor has no name of its own, so its SQL text stands in.
std::string ColumnNameOf(const TQvlExpression* column) {
  const auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(column->FirstFactor());
  return factor ? factor->ColumnNameOrLiteral() : column->SqlText();
}

// Computes each value and writes it into its column of the current record.
void AssignColumns(const std::vector<std::unique_ptr<TQvlExpression>>& columns,
                   const std::vector<std::unique_ptr<TQvlExpression>>& values) {
  // Pairs columns and values by position and stops at the shorter list. Each value is calculated
  // and stored before the next one is calculated.
  for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    // UPDATE keeps a null here for a column that is set from a subquery.
    if (!values[i]) continue;
    values[i]->Calculate(values[i]->ResultValue);
    auto* column = SyntaxNodeAs<TQvlSimpleFactor>(columns[i]->FirstFactor());
    // The target must be a plain column. Columns assigned before the throw keep their new values
    // in the record.
    if (!column) throw EQvlEngine(14, columns[i]->SqlText());
    column->AssignValue(values[i]->ResultValue, values[i]->DataType());
    // ResultValue belongs to the expression, which lives on from row to row, so its storage is
    // given back after each use.
    values[i]->ResultValue.ReleaseStorage();
  }
}

} // namespace

// ---- command base ----------------------------------------------------------------------

TQvlSqlCommand::~TQvlSqlCommand() = default;

// A plain command names its one target table; INSERT and the query class answer with longer lists.
std::string TQvlSqlCommand::GetTableList() const {
  return QuotedName(FTableName);
}

bool TQvlSqlCommand::UsesTable(const std::string& tableName) const {
  return CatalogIsTableNameEqual(FCatalog, tableName, FTableName);
}

// The default visits the command alone; commands with expressions or queries below them override
// it and go on downwards.
void TQvlSqlCommand::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
}

// ---- ORDER BY --------------------------------------------------------------------------

std::string TQvlSqlSortSpecification::SqlText() const {
  return SqlBracketedName(FColumnNameOrIdx) + (FAsc ? "" : " DESC");
}

// The minus sign stands before the braces for a descending column: City DESC becomes -${City},
// ascending City becomes ${City}.
std::string TQvlSqlSortSpecification::EasyText() const {
  return (FAsc ? "${" : "-${") + FColumnNameOrIdx + "}";
}

void TQvlSqlSortSpecification::ReplaceAlias(const std::string& alias,
                                            const std::string& internalName) {
  // The rest is cut at the alias length, so the dot is kept: with alias C and internal name
  // Customer, C.City becomes Customer.City. A column number such as 2 has no dot and is left
  // alone.
  if (StartsWithAlias(FColumnNameOrIdx, alias))
    FColumnNameOrIdx = internalName + FColumnNameOrIdx.substr(alias.size());
}

// The caller takes over the item. A bad index throws in at() before the list is changed.
std::unique_ptr<TQvlSqlSortSpecification> TQvlSqlSortSpecificationList::RemoveAt(int32_t index) {
  auto item = std::move(FItems.at(index));
  FItems.erase(FItems.begin() + index);
  return item;
}

std::string TQvlSqlSortSpecificationList::GetSqlText() const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i)
    text += (i > 0 ? ", " : "") + FItems[i]->SqlText();
  return text;
}

std::string TQvlSqlSortSpecificationList::GetQvlText() const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i)
    text += (i > 0 ? ", " : "") + FItems[i]->EasyText();
  return text;
}

// ---- FROM items ------------------------------------------------------------------------

TQvlSqlTableReference::TQvlSqlTableReference(std::string tableName)
    : FTableAlias(tableName), FTableName(std::move(tableName)) {}

// A join node carries no table name or alias of its own; these belong to the tables at its leaves.
TQvlSqlTableReference::TQvlSqlTableReference(std::unique_ptr<TQvlSqlTableReference> left,
                                             std::unique_ptr<TQvlSqlTableReference> right,
                                             TQvlJoinType joinType)
    : FIsJoinedTable(true), FJoinType(joinType), FLeft(std::move(left)), FRight(std::move(right)) {}

TQvlSqlTableReference::~TQvlSqlTableReference() = default;

// Copies the whole join tree with its conditions. The constructor sets the alias to the table
// name, so the real alias has to be assigned after it.
std::unique_ptr<TQvlSqlTableReference> TQvlSqlTableReference::Clone() const {
  auto copy = std::make_unique<TQvlSqlTableReference>(FTableName);
  copy->FIsJoinedTable = FIsJoinedTable;
  copy->FJoinType = FJoinType;
  copy->FTableAlias = FTableAlias;
  copy->FInternalName = FInternalName;
  if (FLeft) copy->FLeft = FLeft->Clone();
  if (FRight) copy->FRight = FRight->Clone();
  if (FSearchCondition) copy->FSearchCondition = FSearchCondition->Clone();
  return copy;
}

// Joins list their left side before their right side. A single table answers with its internal
// name, not with FTableName.
std::string TQvlSqlTableReference::TableList() const {
  if (FJoinType >= tjtCrossJoin && FJoinType <= tjtFullOuterJoin && FLeft && FRight)
    return FLeft->TableList() + "," + FRight->TableList();
  return QuotedName(InternalName());
}

// Walks the same left-to-right order as InternalNameList, so equal positions in the two lists mean
// the same table.
std::string TQvlSqlTableReference::TableAliasList() const {
  if (FIsJoinedTable && FLeft && FRight)
    return FLeft->TableAliasList() + "," + FRight->TableAliasList();
  return QuotedName(FTableAlias);
}

std::string TQvlSqlTableReference::InternalNameList() const {
  if (FIsJoinedTable && FLeft && FRight)
    return FLeft->InternalNameList() + "," + FRight->InternalNameList();
  return QuotedName(InternalName());
}

std::string TQvlSqlTableReference::SqlText() const {
  std::string text;
  if (FIsJoinedTable && FLeft && FRight) {
    // The index is the join type, so this table must follow the order of TQvlJoinType. A type past
    // the full outer join takes the empty entry.
    static const char* const keywords[] = {
        "", "CROSS JOIN", "INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN", "FULL OUTER JOIN"};
    // The right operand of a join reads on greedily; a cross join (which ends in no ON)
    // standing on the left is parenthesised so that the next join does not join into it.
    const bool wrapLeft = FLeft->FIsJoinedTable && FLeft->FJoinType == tjtCrossJoin;
    text = wrapLeft ? "(" + FLeft->SqlText() + ")" : FLeft->SqlText();
    text += " ";
    text += keywords[FJoinType <= tjtFullOuterJoin ? FJoinType : 0];
    text += " " + FRight->SqlText();
    if (FSearchCondition) text += "\n\rON (" + FSearchCondition->SqlText() + ")";
  } else {
    text = SqlName(FTableName);
  }
  // An alias equal to the table name is the default set by the constructor and is not printed.
  if (FTableAlias != FTableName) text += " " + SqlName(FTableAlias);
  return text;
}

// Writes a join as a path of linked columns instead of SQL. That form can express just an equality
// between two expressions of one table each, so other conditions throw.
std::string TQvlSqlTableReference::EasyText() const {
  if (!FIsJoinedTable || !FLeft || !FRight) return InternalName();
  // One letter for each join type, in the same order as the keywords in SqlText.
  static const char letters[] = {'X', 'C', 'I', 'L', 'R', 'F'};
  const char letter = letters[FJoinType <= tjtFullOuterJoin ? FJoinType : 0];
  const TQvlBooleanFactor* comparison = FSearchCondition && FSearchCondition->BooleanTerm()
                                            ? FSearchCondition->BooleanTerm()->BooleanFactor()
                                            : nullptr;
  if (!comparison || comparison->ComparisonOperator() != tcoEqual ||
      !comparison->ExpressionLeft() || !comparison->ExpressionRight())
    throw ESqlCommand(56,
                      {"=", comparison ? ComparisonOperatorToSql(comparison->ComparisonOperator())
                                       : std::string("<unknown op>")});
  // When the left side is itself a join, the new link starts from that join's right operand: in (A
  // join B) join C, it runs from B to C.
  const TQvlSqlTableReference* leftTable =
      FLeft->FIsJoinedTable && FLeft->FRight ? FLeft->FRight.get() : FLeft.get();
  const std::string leftName = leftTable->TableName();
  const std::string rightName = FRight->TableName();
  const TQvlExpression* first = comparison->ExpressionLeft();
  const TQvlExpression* second = comparison->ExpressionRight();
  auto oneTable = [](const TQvlExpression* e) {
    // InvolvedTables separates names by commas, so a non-empty list without a comma is exactly one
    // table.
    const std::string tables = e->InvolvedTables();
    return !tables.empty() && tables.find(',') == std::string::npos;
  };
  if (!oneTable(first) || !oneTable(second)) throw ESqlCommand(151, TQvlArgs{});
  // The condition may be written either way round. The side that mentions the left table must come
  // first, because the left name is printed before it.
  if (first->QplText().find(leftName + ".") == std::string::npos) std::swap(first, second);
  auto side = [](const TQvlExpression* e) {
    // A calculated side gets parentheses inside the brackets; a plain one goes in as it is.
    return e->Expression() ? "[(" + e->QplText() + ")]" : "[" + e->QplText() + "]";
  };
  // For tables A and B in an inner join, the result is A,IA[x]=IB[y], where x and y are the texts
  // of the two sides. A longer chain puts the text of its left join in front.
  return FLeft->EasyText() + "," + letter + leftName + side(first) +
         ComparisonOperatorToSql(comparison->ComparisonOperator()) + letter + rightName +
         side(second);
}

// A join asks both of its sides; a single table matches by its real name, its internal name or its
// alias.
bool TQvlSqlTableReference::ContainsTableName(const std::string& tableName,
                                              const TQvlCatalog* catalog) const {
  if (FIsJoinedTable)
    return (FLeft && FLeft->ContainsTableName(tableName, catalog)) ||
           (FRight && FRight->ContainsTableName(tableName, catalog));
  return CatalogIsTableNameEqual(catalog, tableName, FTableName) ||
         CatalogIsTableNameEqual(catalog, tableName, InternalName()) ||
         CatalogIsTableNameEqual(catalog, tableName, FTableAlias);
}

// Exchanges the operands without changing the rows: A LEFT OUTER JOIN B equals B RIGHT OUTER JOIN
// A, so those two types change places. Cross, inner and full joins are symmetric and keep theirs.
void TQvlSqlTableReference::Swap() {
  std::swap(FLeft, FRight);
  if (FJoinType == tjtLeftOuterJoin)
    FJoinType = tjtRightOuterJoin;
  else if (FJoinType == tjtRightOuterJoin)
    FJoinType = tjtLeftOuterJoin;
}

// The reference itself is not given to the visitor; it just leads to the join conditions, the
// inner joins before the outer ones.
void TQvlSqlTableReference::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  if (FLeft) FLeft->TraverseDepthFirst(visitor);
  if (FRight) FRight->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

// Renames inside the join conditions; the alias and internal name of the table itself are left
// alone.
void TQvlSqlTableReference::ReplaceAlias(const std::string& alias,
                                         const std::string& internalName) {
  if (FLeft) FLeft->ReplaceAlias(alias, internalName);
  if (FRight) FRight->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
}

// An item that is a join adds several names, so the number of names can exceed the number of
// items.
std::string TQvlSqlTableReferenceList::TableList() const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i)
    text += (i > 0 ? "," : "") + FItems[i]->TableList();
  return text;
}

std::string TQvlSqlTableReferenceList::AliasList() const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i)
    text += (i > 0 ? "," : "") + FItems[i]->TableAliasList();
  return text;
}

std::string TQvlSqlTableReferenceList::GetInternalNameList() const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i)
    text += (i > 0 ? "," : "") + FItems[i]->InternalNameList();
  return text;
}

// Finds a single table by its place from left to right, counted from 0 and skipping the join
// nodes: in A JOIN B, C the numbers are A 0, B 1 and C 2. A number out of range gives null.
TQvlSqlTableReference*
TQvlSqlTableReferenceList::FindTableReferenceBySequenceNo(int32_t sequenceNo) const {
  int32_t count = 0;
  std::vector<TQvlSqlTableReference*> stack;
  // Pushed in reverse, so that the first FROM item is on top of the stack.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    TQvlSqlTableReference* item = stack.back();
    stack.pop_back();
    if (item->IsJoinedTable()) {
      // The right side goes in before the left, so that the left one comes off first; the other
      // order would number the tables backwards.
      if (item->TableReferenceRight()) stack.push_back(item->TableReferenceRight());
      if (item->TableReferenceLeft()) stack.push_back(item->TableReferenceLeft());
      continue;
    }
    if (count++ == sequenceNo) return item;
  }
  return nullptr;
}

// ---- SELECT lists ----------------------------------------------------------------------

std::unique_ptr<TQvlSqlSelectElement> TQvlSqlSelectElement::Clone() const {
  // An element is either an expression or an asterisk, and the expression decides which: without
  // one, just the table name of the asterisk needs copying.
  if (FScalarExpression) return std::make_unique<TQvlSqlSelectElement>(FScalarExpression->Clone());
  return std::make_unique<TQvlSqlSelectElement>(FTableName);
}

// Without an expression the element is an asterisk: T.* when a table name is set, a bare * when it
// is empty.
std::string TQvlSqlSelectElement::SqlText() const {
  if (FScalarExpression) return FScalarExpression->SqlText();
  if (!FTableName.empty()) return SqlName(FTableName) + ".*";
  return "*";
}

// An expression renames its own columns. A T.* changes when its name equals the alias character
// for character.
void TQvlSqlSelectElement::ReplaceAlias(const std::string& alias, const std::string& internalName) {
  if (FScalarExpression)
    FScalarExpression->ReplaceAlias(alias, internalName);
  else if (!FTableName.empty() && FTableName == alias)
    FTableName = internalName;
}

// ---- simple primitives -----------------------------------------------------------------

TQvlSqlTableSimplePrimitive::TQvlSqlTableSimplePrimitive(
    std::unique_ptr<TQvlSqlTableExpression> expression)
    : FTableExpression(std::move(expression)) {}

TQvlSqlTableSimplePrimitive::~TQvlSqlTableSimplePrimitive() = default;

void TQvlSqlTableSimplePrimitive::SetTableExpression(
    std::unique_ptr<TQvlSqlTableExpression> expression) {
  FTableExpression = std::move(expression);
}

// Turns the node from a nested expression into a named table and hands the expression to the
// caller, who owns it from then on.
std::unique_ptr<TQvlSqlTableExpression>
TQvlSqlTableSimplePrimitive::ReplaceTableExpression(const std::string& tableName) {
  FTableName = tableName;
  return std::move(FTableExpression);
}

// A nested expression reports no tables, even though it reads some; JoinLists drops the empty
// text.
std::string TQvlSqlTableSimplePrimitive::GetTableList() const {
  return FTableExpression ? std::string() : QuotedName(FTableName);
}

std::string TQvlSqlTableSimplePrimitive::GetAliasList() const {
  return QuotedName(AliasName());
}

std::string TQvlSqlTableSimplePrimitive::GetInternalNameList() const {
  return QuotedName(GetInternalName());
}

// A named table on its own is written as TABLE name, the form that stands for a whole query.
std::string TQvlSqlTableSimplePrimitive::GetSqlText() const {
  if (FTableExpression) return "(" + FTableExpression->SqlText() + ") ";
  return "TABLE " + SqlName(FTableName);
}

std::unique_ptr<TQvlSqlTablePrimitive> TQvlSqlTableSimplePrimitive::Clone() const {
  auto copy = std::make_unique<TQvlSqlTableSimplePrimitive>(FTableName);
  copy->FAliasName = FAliasName;
  if (FTableExpression) copy->FTableExpression = FTableExpression->Clone();
  return copy;
}

void TQvlSqlTableSimplePrimitive::Optimize() {
  if (FTableExpression) FTableExpression->Optimize();
}

void TQvlSqlTableSimplePrimitive::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  if (FTableExpression) FTableExpression->TraverseDepthFirst(visitor);
}

// ---- SELECT blocks ---------------------------------------------------------------------

TQvlSqlSelectExpression::~TQvlSqlSelectExpression() = default;

// One aggregate in the select list is enough, even without GROUP BY: the rows then form a single
// group. Asterisks are skipped because they have no expression to ask.
bool TQvlSqlSelectExpression::IsAggregated() const {
  if (!FGroupBy.empty()) return true;
  for (const auto& element : FSelectElements)
    if (element->IsScalarExpression() && element->ScalarExpression()->IsAggregated()) return true;
  return false;
}

void TQvlSqlSelectExpression::AddSelectElement(std::unique_ptr<TQvlSqlSelectElement> element) {
  FSelectElements.push_back(std::move(element));
  // Labels are kept in a vector parallel to the elements, with an empty text for no label.
  // GetSqlText indexes both with one counter, so each element needs its entry.
  FLabelList.emplace_back();
}

void TQvlSqlSelectExpression::AddLabelForSelectElement(const std::string& label,
                                                       const TQvlSqlSelectElement* element) {
  // The element is found by its address, so a clone or an equal expression does not match. An
  // element from elsewhere changes nothing.
  for (size_t i = 0; i < FSelectElements.size(); ++i)
    if (FSelectElements[i].get() == element) FLabelList[i] = label;
}

// Removes element and label together, so the later labels stay with their elements. The caller
// owns the element, and a bad index throws before either vector changes.
std::unique_ptr<TQvlSqlSelectElement> TQvlSqlSelectExpression::RemoveSelectElement(int32_t index) {
  auto element = std::move(FSelectElements.at(index));
  FSelectElements.erase(FSelectElements.begin() + index);
  FLabelList.erase(FLabelList.begin() + index);
  return element;
}

void TQvlSqlSelectExpression::AddGroupByExpression(std::unique_ptr<TQvlExpression> expression) {
  FGroupBy.push_back(std::move(expression));
}

void TQvlSqlSelectExpression::DeleteFactor(const TQvlBooleanFactor* factor) {
  // A true answer means that the condition must go as a whole; without a condition no WHERE is
  // printed.
  if (FSearchCondition && FSearchCondition->DeleteFactor(factor)) FSearchCondition.reset();
}

// Puts one table in the place of the whole FROM list and drops WHERE. Select list, grouping and
// HAVING stay and will apply to the rows of the new table.
void TQvlSqlSelectExpression::ReplaceUngroupedTable(const std::string& tableName) {
  FTableReferences.Clear();
  FSearchCondition.reset();
  FTableReferences.Add(std::make_unique<TQvlSqlTableReference>(tableName));
}

// Carries a rename into the parts of the block that can name a column: join conditions, select
// list, WHERE, grouping and HAVING. A part left out would still refer to the old alias.
void TQvlSqlSelectExpression::ReplaceAlias(const std::string& alias,
                                           const std::string& internalName) {
  if (alias == internalName) return;
  for (int32_t i = 0; i < FTableReferences.Count(); ++i)
    FTableReferences.GetItem(i)->ReplaceAlias(alias, internalName);
  for (auto& element : FSelectElements)
    element->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
  for (auto& expression : FGroupBy)
    expression->ReplaceAlias(alias, internalName);
  // End and step of the raster belong to its begin and are looked at just when there is one.
  if (FGroupByRasterBegin) {
    FGroupByRasterBegin->ReplaceAlias(alias, internalName);
    if (FGroupByRasterEnd) FGroupByRasterEnd->ReplaceAlias(alias, internalName);
    if (FGroupByRasterStep) FGroupByRasterStep->ReplaceAlias(alias, internalName);
  }
  if (FHavingCondition) FHavingCondition->ReplaceAlias(alias, internalName);
}

std::string TQvlSqlSelectExpression::GetSqlText() const {
  std::string text = "SELECT ";
  // A count of 0 means no limit.
  if (FTopCount > 0) text += "TOP " + IntText(FTopCount) + " ";
  if (FDistinct) text += "DISTINCT ";
  for (size_t i = 0; i < FSelectElements.size(); ++i) {
    if (i > 0) text += ", ";
    text += FSelectElements[i]->SqlText();
    if (!FLabelList[i].empty()) text += " " + SqlName(FLabelList[i]);
  }
  text += " FROM ";
  for (int32_t i = 0; i < FTableReferences.Count(); ++i)
    text += (i > 0 ? ", " : "") + FTableReferences.GetItem(i)->SqlText();
  if (FSearchCondition) text += " WHERE " + FSearchCondition->SqlText();
  if (!FGroupBy.empty()) {
    text += " GROUP BY ";
    for (size_t i = 0; i < FGroupBy.size(); ++i)
      text += (i > 0 ? ", " : "") + FGroupBy[i]->SqlText();
  }
  if (FHavingCondition) text += " HAVING " + FHavingCondition->SqlText();
  return text;
}

std::unique_ptr<TQvlSqlTablePrimitive> TQvlSqlSelectExpression::Clone() const {
  auto copy = std::make_unique<TQvlSqlSelectExpression>(FCatalog);
  for (const auto& element : FSelectElements)
    copy->FSelectElements.push_back(element->Clone());
  // The labels are copied as a whole, since the elements above went in without AddSelectElement
  // and its empty label; the two vectors end up equally long.
  copy->FLabelList = FLabelList;
  for (int32_t i = 0; i < FTableReferences.Count(); ++i)
    copy->FTableReferences.Add(FTableReferences.GetItem(i)->Clone());
  if (FSearchCondition) copy->FSearchCondition = FSearchCondition->Clone();
  for (const auto& expression : FGroupBy)
    copy->FGroupBy.push_back(expression->Clone());
  if (FGroupByRasterBegin) copy->FGroupByRasterBegin = FGroupByRasterBegin->Clone();
  if (FGroupByRasterEnd) copy->FGroupByRasterEnd = FGroupByRasterEnd->Clone();
  if (FGroupByRasterStep) copy->FGroupByRasterStep = FGroupByRasterStep->Clone();
  if (FHavingCondition) copy->FHavingCondition = FHavingCondition->Clone();
  copy->FDistinct = FDistinct;
  copy->FVirtualRelations = FVirtualRelations;
  copy->FTopCount = FTopCount;
  return copy;
}

// Just the two conditions are simplified; select list and tables stay as written.
void TQvlSqlSelectExpression::Optimize() {
  if (FSearchCondition) FSearchCondition->Optimize();
  if (FHavingCondition) FHavingCondition->Optimize();
}

// The block comes before its parts, so a visitor knows which SELECT it is in when it reaches the
// expressions.
void TQvlSqlSelectExpression::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  for (auto& element : FSelectElements)
    if (element->IsScalarExpression()) element->ScalarExpression()->TraverseDepthFirst(visitor);
  for (int32_t i = 0; i < FTableReferences.Count(); ++i)
    FTableReferences.GetItem(i)->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
  if (FHavingCondition) FHavingCondition->TraverseDepthFirst(visitor);
}

// ---- INTERSECT levels ------------------------------------------------------------------

TQvlSqlTableTerm::~TQvlSqlTableTerm() = default;

// Copies the term and, by recursion, the whole chain of INTERSECT operands behind it.
std::unique_ptr<TQvlSqlTableTerm> TQvlSqlTableTerm::Clone() const {
  auto copy = std::make_unique<TQvlSqlTableTerm>(FTablePrimitive->Clone());
  if (FTableTerm) copy->FTableTerm = FTableTerm->Clone();
  copy->FAll = FAll;
  copy->FCorrespondingFields = CopyNames(FCorrespondingFields);
  return copy;
}

// The call itself has a meaning: it leaves an empty list behind, which is CORRESPONDING without
// names, until the caller adds some.
std::vector<std::string>& TQvlSqlTableTerm::AddCorrespondingFields() {
  if (!FCorrespondingFields) FCorrespondingFields = std::make_unique<std::vector<std::string>>();
  return *FCorrespondingFields;
}

std::string TQvlSqlTableTerm::TableList() const {
  return JoinLists(FTablePrimitive->TableList(), FTableTerm ? FTableTerm->TableList() : "");
}

std::string TQvlSqlTableTerm::AliasList() const {
  return JoinLists(FTablePrimitive->AliasList(), FTableTerm ? FTableTerm->AliasList() : "");
}

std::string TQvlSqlTableTerm::InternalNameList() const {
  return JoinLists(FTablePrimitive->InternalNameList(),
                   FTableTerm ? FTableTerm->InternalNameList() : "");
}

// Operands are printed from the head of the chain, with the options of each INTERSECT taken from
// the term on its left.
std::string TQvlSqlTableTerm::SqlText() const {
  std::string text = FTablePrimitive->SqlText();
  if (FTableTerm)
    text += " INTERSECT" + SetOptionsText(FAll, FCorrespondingFields.get()) + " " +
            FTableTerm->SqlText();
  return text;
}

void TQvlSqlTableTerm::Optimize() {
  // The loop visits each term of the INTERSECT chain, so the terms are not optimized by recursion.
  for (TQvlSqlTableTerm* term = this; term; term = term->FTableTerm.get()) {
    // SELECT * FROM T X, and nothing more, is the plain table T with alias X.
    if (auto* select = SyntaxNodeAs<TQvlSqlSelectExpression>(term->FTablePrimitive.get())) {
      const std::string tables = select->TableList();
      const std::string aliases = select->AliasList();
      // Each test rules out something a plain table could not express: DISTINCT, TOP, chosen
      // columns, a second table, WHERE, grouping or HAVING. The comma test also catches joins, and
      // the size tests make sure there are two quotes to cut.
      if (!select->IsDistinct() && select->TopCount() == 0 && select->SelectElementCount() == 1 &&
          select->GetSelectElement(0)->IsUnqualifiedAsterisk() &&
          tables.find(',') == std::string::npos && tables.size() >= 2 && aliases.size() >= 2 &&
          !select->SearchCondition() && select->GroupByExpressionCount() == 0 &&
          !select->HavingCondition()) {
        // For SELECT * FROM Orders O the lists are "Orders" and "O" with their quotes; cutting
        // these leaves Orders as the table and O as its alias.
        auto plain =
            std::make_unique<TQvlSqlTableSimplePrimitive>(tables.substr(1, tables.size() - 2));
        plain->SetAliasName(aliases.substr(1, aliases.size() - 2));
        // This destroys the SELECT block, so select must not be used after it.
        term->FTablePrimitive = std::move(plain);
      }
    }
    // Runs on whatever the term holds now, so a nested expression is simplified as well.
    term->FTablePrimitive->Optimize();
  }
}

// The term is visited before its primitive, and the primitive before the following operands, which
// is the order of the text.
void TQvlSqlTableTerm::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  FTablePrimitive->TraverseDepthFirst(visitor);
  if (FTableTerm) FTableTerm->TraverseDepthFirst(visitor);
}

// ---- UNION / EXCEPT levels -------------------------------------------------------------

TQvlSqlTableExpression::~TQvlSqlTableExpression() = default;

// Copies this level and all levels after it, with the kind and options of each set operation.
std::unique_ptr<TQvlSqlTableExpression> TQvlSqlTableExpression::Clone() const {
  auto copy = std::make_unique<TQvlSqlTableExpression>(FTableTerm->Clone());
  copy->FIsUnion = FIsUnion;
  if (FTableExpression) copy->FTableExpression = FTableExpression->Clone();
  copy->FAll = FAll;
  copy->FCorrespondingFields = CopyNames(FCorrespondingFields);
  return copy;
}

std::vector<std::string>& TQvlSqlTableExpression::AddCorrespondingFields() {
  if (!FCorrespondingFields) FCorrespondingFields = std::make_unique<std::vector<std::string>>();
  return *FCorrespondingFields;
}

std::string TQvlSqlTableExpression::TableList() const {
  return JoinLists(FTableTerm->TableList(), FTableExpression ? FTableExpression->TableList() : "");
}

std::string TQvlSqlTableExpression::AliasList() const {
  return JoinLists(FTableTerm->AliasList(), FTableExpression ? FTableExpression->AliasList() : "");
}

std::string TQvlSqlTableExpression::InternalNameList() const {
  return JoinLists(FTableTerm->InternalNameList(),
                   FTableExpression ? FTableExpression->InternalNameList() : "");
}

// True for a single SELECT block without UNION, EXCEPT or INTERSECT. TQvlSqlQuery::UsesTable
// relies on this for its static_cast.
bool TQvlSqlTableExpression::IsSelect() const {
  return !FTableExpression && !FTableTerm->TableTerm() &&
         SyntaxNodeAs<TQvlSqlSelectExpression>(FTableTerm->TablePrimitive()) != nullptr;
}

std::string TQvlSqlTableExpression::SqlText() const {
  std::string text = FTableTerm->SqlText();
  if (FTableExpression)
    text += std::string(FIsUnion ? " UNION" : " EXCEPT") +
            SetOptionsText(FAll, FCorrespondingFields.get()) + " " + FTableExpression->SqlText();
  return text;
}

void TQvlSqlTableExpression::Optimize() {
  for (TQvlSqlTableExpression* level = this; level; level = level->FTableExpression.get()) {
    // A level whose only operand is a parenthesised table expression becomes that
    // expression: (A UNION B) is read as A UNION B.
    auto* simple = dynamic_cast<TQvlSqlTableSimplePrimitive*>(level->FTableTerm->TablePrimitive());
    // With a second operand at this level the parentheses may decide the order of the set
    // operations, so they are left in place.
    if (!level->FTableExpression && !level->FTableTerm->TableTerm() && simple &&
        simple->TableExpression()) {
      // The nested expression must be taken out first: it is owned by the primitive inside
      // level->FTableTerm, which is destroyed when that term is replaced below.
      std::unique_ptr<TQvlSqlTableExpression> nested = simple->ReplaceTableExpression("");
      level->FIsUnion = nested->FIsUnion;
      level->FAll = nested->FAll;
      level->FCorrespondingFields = std::move(nested->FCorrespondingFields);
      level->FTableTerm = std::move(nested->FTableTerm);
      // The level had no following level, as tested above, so nothing is lost. The loop then goes
      // on through the levels that came out of the parentheses.
      level->FTableExpression = std::move(nested->FTableExpression);
    }
    level->FTableTerm->Optimize();
  }
}

void TQvlSqlTableExpression::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  FTableTerm->TraverseDepthFirst(visitor);
  if (FTableExpression) FTableExpression->TraverseDepthFirst(visitor);
}

// ---- query -----------------------------------------------------------------------------

TQvlSqlQuery::TQvlSqlQuery(TQvlCatalog* catalog,
                           std::unique_ptr<TQvlSqlTableExpression> tableExpression,
                           TQvlSqlCommand* parentCommand)
    : TQvlSqlCommand(catalog), FParentCommand(parentCommand),
      FTableExpression(std::move(tableExpression)) {}

TQvlSqlQuery::~TQvlSqlQuery() = default;

// The copy has no parent command, and the recalculation callback is not carried over. Whoever
// needs either must set it on the copy.
std::unique_ptr<TQvlSqlQuery> TQvlSqlQuery::Clone() const {
  auto copy = std::make_unique<TQvlSqlQuery>(FCatalog, FTableExpression->Clone(), nullptr);
  for (int32_t i = 0; i < FSortSpecificationList.Count(); ++i)
    copy->FSortSpecificationList.Add(FSortSpecificationList.GetItem(i)->Clone());
  return copy;
}

// Wider than IsSelect: one operand without a set operation, which may also be a named table or a
// nested expression.
bool TQvlSqlQuery::IsPrimitiveQuery() const {
  return !FTableExpression->TableExpression() && !FTableExpression->TableTerm()->TableTerm();
}

bool TQvlSqlQuery::IsSelect() const {
  return FTableExpression->IsSelect();
}

// Walks the whole query on each call; the answer is not kept.
bool TQvlSqlQuery::IsCorrelated() {
  TQvlCheckCorrelatedVisitor visitor;
  TraverseDepthFirst(visitor);
  return visitor.IsCorrelated();
}

// The flag is cleared after the callback, so one that throws leaves the query marked for
// recalculation and the count unchanged. Without a callback the count still goes up.
void TQvlSqlQuery::Recalc() {
  if (FOnRecalc) FOnRecalc();
  FMustRecalc = false;
  ++FRecalcCount;
}

std::string TQvlSqlQuery::GetTableList() const {
  return FTableExpression->TableList();
}

std::string TQvlSqlQuery::GetAliasList() const {
  return FTableExpression->AliasList();
}

// The sort list belongs to the query and not to a SELECT block, so ORDER BY comes after the last
// set operation.
std::string TQvlSqlQuery::GetSqlText() const {
  std::string text = FTableExpression->SqlText();
  if (FSortSpecificationList.Count() > 0)
    text += " ORDER BY " + FSortSpecificationList.GetSqlText();
  return text;
}

// Looks through the FROM list of a single SELECT, joins included. For a query with set operations,
// or a named table, the answer is false.
bool TQvlSqlQuery::UsesTable(const std::string& tableName) const {
  if (!FTableExpression->IsSelect()) return false;
  const auto* select =
      static_cast<const TQvlSqlSelectExpression*>(FTableExpression->TableTerm()->TablePrimitive());
  const TQvlSqlTableReferenceList& list = select->TableReferenceList();
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.GetItem(i)->ContainsTableName(tableName, FCatalog)) return true;
  return false;
}

// Reaches the table expression; the sort items are names or numbers and are not visited.
void TQvlSqlQuery::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  FTableExpression->TraverseDepthFirst(visitor);
}

void TQvlSqlQuery::Optimize() {
  FTableExpression->Optimize();
}

// ---- INSERT ----------------------------------------------------------------------------

TQvlSqlInsertCommand::~TQvlSqlInsertCommand() = default;

std::string TQvlSqlInsertCommand::GetColumnName(int32_t index) const {
  return ColumnNameOf(FColumns.at(index).get());
}

std::unique_ptr<TQvlSqlQuery>
TQvlSqlInsertCommand::ReplaceSourceQuery(const std::string& tableName) {
  // The old query goes to the caller, while the new one reads the named table as a whole, as in
  // INSERT INTO T TABLE name. It gets no parent command.
  auto previous = std::move(FSourceQuery);
  FSourceQuery = std::make_unique<TQvlSqlQuery>(
      FCatalog,
      std::make_unique<TQvlSqlTableExpression>(std::make_unique<TQvlSqlTableTerm>(
          std::make_unique<TQvlSqlTableSimplePrimitive>(tableName))),
      nullptr);
  return previous;
}

void TQvlSqlInsertCommand::ExecuteAssignment() {
  // Fills the current record from the VALUES list. With a source query and no values there is
  // nothing to assign.
  AssignColumns(FColumns, FValues);
}

// The target table comes first, then the tables of the source. A source without table names adds
// no comma.
std::string TQvlSqlInsertCommand::GetTableList() const {
  const std::string source = FSourceQuery ? FSourceQuery->TableList() : "";
  return source.empty() ? QuotedName(FTableName) : QuotedName(FTableName) + "," + source;
}

std::string TQvlSqlInsertCommand::GetSqlText() const {
  std::string text = "INSERT INTO " + SqlName(FTableName);
  if (!FColumns.empty()) {
    text += " (";
    for (size_t i = 0; i < FColumns.size(); ++i)
      text += (i > 0 ? ", " : "") + SqlName(ColumnNameOf(FColumns[i].get()));
    text += ") ";
  }
  // A source query takes precedence over values. An empty value list gives the bare word VALUES
  // without parentheses.
  if (FSourceQuery) return text + " " + FSourceQuery->SqlText();
  if (FValues.empty()) return text + " VALUES";
  text += " VALUES(";
  for (size_t i = 0; i < FValues.size(); ++i)
    text += (i > 0 ? ", " : "") + FValues[i]->SqlText();
  return text + ") ";
}

void TQvlSqlInsertCommand::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  // The visitor goes either into the source query or into the values, the same choice that
  // GetSqlText makes.
  if (FSourceQuery) {
    FSourceQuery->TraverseDepthFirst(visitor);
    return;
  }
  for (auto& value : FValues)
    value->TraverseDepthFirst(visitor);
}

void TQvlSqlInsertCommand::Optimize() {
  if (FSourceQuery) FSourceQuery->Optimize();
}

// ---- UPDATE ----------------------------------------------------------------------------

TQvlSqlUpdateCommand::~TQvlSqlUpdateCommand() = default;

// Expressions and subqueries lie in two vectors with one slot for each assigned column. Each Add
// call fills one and puts a null in the other, so an index means the same column in both.
void TQvlSqlUpdateCommand::AddExpression(std::unique_ptr<TQvlExpression> value) {
  FExpressions.push_back(std::move(value));
  FSubQueries.push_back(nullptr);
}

void TQvlSqlUpdateCommand::AddSubQuery(std::unique_ptr<TQvlSqlQuery> query) {
  FExpressions.push_back(nullptr);
  FSubQueries.push_back(std::move(query));
}

bool TQvlSqlUpdateCommand::HasSubQueries() const {
  return std::any_of(FSubQueries.begin(), FSubQueries.end(),
                     [](const auto& query) { return query != nullptr; });
}

// The subquery slot is left alone. When both slots are filled, GetSqlText prints the expression,
// and ExecuteAssignment uses it too.
void TQvlSqlUpdateCommand::ReplaceExpression(int32_t index,
                                             std::unique_ptr<TQvlExpression> expression) {
  FExpressions.at(index) = std::move(expression);
}

// Either the old or the new query may be null: passing null clears the slot and hands the old
// query to the caller.
std::unique_ptr<TQvlSqlQuery>
TQvlSqlUpdateCommand::ReplaceSubquery(int32_t index, std::unique_ptr<TQvlSqlQuery> query) {
  auto previous = std::move(FSubQueries.at(index));
  FSubQueries.at(index) = std::move(query);
  return previous;
}

// Columns with a null expression are skipped, so a value from a subquery must first be put in
// place through ReplaceExpression.
void TQvlSqlUpdateCommand::ExecuteAssignment() {
  AssignColumns(FColumns, FExpressions);
}

std::string TQvlSqlUpdateCommand::GetSqlText() const {
  std::string text = "UPDATE " + SqlName(FTableName) + " SET ";
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (i > 0) text += ", ";
    text += FColumns[i]->SqlText() + " = ";
    // The size tests allow for a column that has been added before its value; its text then ends
    // after the equals sign.
    if (i < FExpressions.size() && FExpressions[i])
      text += FExpressions[i]->SqlText();
    else if (i < FSubQueries.size() && FSubQueries[i])
      text += "(" + FSubQueries[i]->SqlText() + ")";
  }
  if (FSearchCondition) text += " WHERE " + FSearchCondition->SqlText();
  return text;
}

// Null slots of either vector are skipped. The subqueries come last, after WHERE, so the visiting
// order differs from the order of the text.
void TQvlSqlUpdateCommand::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  for (auto& value : FExpressions)
    if (value) value->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
  for (auto& query : FSubQueries)
    if (query) query->TraverseDepthFirst(visitor);
}

void TQvlSqlUpdateCommand::Optimize() {
  if (FSearchCondition) FSearchCondition->Optimize();
}

// ---- DELETE ----------------------------------------------------------------------------

TQvlSqlDeleteCommand::~TQvlSqlDeleteCommand() = default;

std::string TQvlSqlDeleteCommand::GetSqlText() const {
  std::string text = "DELETE FROM " + SqlName(FTableName);
  // Without a condition the statement covers all rows of the table.
  if (FSearchCondition) text += " WHERE " + FSearchCondition->SqlText();
  return text;
}

void TQvlSqlDeleteCommand::TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

void TQvlSqlDeleteCommand::Optimize() {
  if (FSearchCondition) FSearchCondition->Optimize();
}

// ---- column definitions ----------------------------------------------------------------

std::unique_ptr<TQvlSqlColumnDefinition> TQvlSqlColumnDefinition::Clone() const {
  // The constructor takes name and type; each other property must be copied here by hand, so a new
  // field needs a line of its own.
  auto copy = std::make_unique<TQvlSqlColumnDefinition>(FColumnName, FSqlType);
  copy->FSize = FSize;
  copy->FPrecision = FPrecision;
  copy->FStringParam = FStringParam;
  copy->FMayBeNull = FMayBeNull;
  copy->FExpressionIsDefault = FExpressionIsDefault;
  if (FExpression) copy->FExpression = FExpression->Clone();
  return copy;
}

// Translates the SQL type and its parameters into an engine type. Null means that there is none,
// which makes CreateColumnDef return null as well.
const TQvlDataType* TQvlSqlColumnDefinition::GetDataType() const {
  const int16_t columnType = GetQvlColumnType(FSqlType);
  switch (FSqlType) {
  case sqlNone:
    return nullptr;
  case sqlDouble:
    return TQvlDataType::GetFloatType(qctFloat, FMayBeNull, static_cast<int16_t>(FPrecision), 6);
  case sqlChar:
  case sqlVarChar:
  case sqlWChar:
  case sqlVarWChar:
    // FStringParam changes its meaning with the type: a collation here, the names of an enum, the
    // index text of an AUTOINC column, or the linked table of a link.
    return TQvlDataType::GetStringType(columnType, FMayBeNull, FSize, FStringParam, 6);
  case sqlTime:
    return TQvlDataType::GetDateTimeType(qctTime, FMayBeNull, static_cast<int16_t>(FPrecision), 6);
  case sqlEnum:
    return TQvlDataType::GetEnumType(FMayBeNull, false, FStringParam, ',', '"', 6);
  default:
    // The code 255 marks an SQL type without a column type of its own.
    if (columnType == 255) return nullptr;
    return TQvlDataType::GetDataType(columnType, FMayBeNull, 6);
  }
}

std::unique_ptr<TQvlColumnDef>
TQvlSqlColumnDefinition::CreateColumnDef(TQvlServices& services) const {
  const TQvlDataType* type = GetDataType();
  if (!type) return nullptr;
  uint32_t options = 0;
  // For AUTOINC, FMayBeNull does not mean nullable but UNIQUE, as TypeText prints it, so it sets a
  // different option.
  if (FMayBeNull) options |= FSqlType == sqlAutoInc ? qcoUniqueIdInfo : qcoNullable;
  // An expression that is not just a default marks the column as calculated. The flag alone
  // decides, whether or not an expression is present.
  if (!FExpressionIsDefault) options |= qcoCalcWhen;
  std::unique_ptr<TQvlColumnDef> def = TQvlColumnDef::CreateColumnDef(FColumnName, type, options);
  if (!def) return nullptr;
  // The cast tells by the object that was made, not by the SQL type, whether there is an index
  // text to set.
  if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(def.get())) {
    std::string spec = FStringParam;
    // Column names stand in square brackets in the SQL text, while the index text wants braces:
    // [City] becomes {City}.
    std::replace(spec.begin(), spec.end(), '[', '{');
    std::replace(spec.begin(), spec.end(), ']', '}');
    id->SetIndexSpec(spec);
  }
  if (auto* link = dynamic_cast<TQvlAdlColumnDef*>(def.get())) link->LinkedTable = FStringParam;
  // The expression is handed over as SQL text and compiled anew, so the column does not depend on
  // this syntax tree.
  if (FExpression)
    def->SetCalculation(services.CreateCalculation(tesQuorvelSQL, FExpression->SqlText()));
  return def;
}

std::string TQvlSqlColumnDefinition::TypeText() const {
  std::string text = GetSqlTypeName(FSqlType);
  switch (FSqlType) {
  case sqlDouble:
    // A precision of 4 is not printed; 2, for example, adds (2).
    if (FPrecision != 4) text += "(" + IntText(FPrecision) + ")";
    break;
  case sqlChar:
  case sqlVarChar:
  case sqlWChar:
  case sqlVarWChar:
    text += "(" + IntText(FSize) + ")";
    if (!FStringParam.empty()) text += " COLLATE " + SqlName(FStringParam);
    break;
  case sqlTime:
    if (FPrecision != 0) text += "(" + IntText(FPrecision) + ")";
    break;
  case sqlAutoInc:
    // Index text and number are both optional, and a number of 1 is not printed: without index
    // text, 10 gives (10) and 1 gives nothing.
    if (!FStringParam.empty())
      text += "(" + SqlQuotedString(FStringParam) +
              (FPrecision != 1 ? ", " + IntText(FPrecision) : std::string()) + ")";
    else if (FPrecision != 1)
      text += "(" + IntText(FPrecision) + ")";
    // Returns early, so that NOT NULL is not added: for this type the flag stands for UNIQUE.
    return FMayBeNull ? text + " UNIQUE" : text;
  case sqlLink:
  case sqlRelation:
    text += "(" + SqlName(FStringParam) + ")";
    break;
  case sqlEnum: {
    text += "(";
    // The names are stored as one comma-separated text. They are split so that each one can be
    // written as an SQL name.
    const std::vector<std::string> names = SplitCommaText(FStringParam);
    for (size_t i = 0; i < names.size(); ++i)
      text += (i > 0 ? ", " : "") + SqlName(names[i]);
    text += ")";
    break;
  }
  default:
    break;
  }
  return FMayBeNull ? text : text + " NOT NULL";
}

std::unique_ptr<TQvlCheckDef> TQvlSqlConstraints::CreateCheckDef(int32_t index, int16_t level,
                                                                 TQvlServices& services) const {
  const TQvlSqlCheckConstraint& check = *FCheckConstraints.at(index);
  const TQvlSearchCondition* condition = check.SearchCondition();
  std::unique_ptr<TQvlCondition> made;
  // Levels 1 to 4 take the condition in the PL language, all other levels in SQL. The engine tag
  // and the text must change together, or the condition would be read by the wrong parser. A check
  // without a condition gets an empty text.
  if (level >= 1 && level <= 4)
    made = services.CreateCondition(tesQuorvelPL, condition ? condition->EasyText() : "");
  else
    made = services.CreateCondition(tesQuorvelSQL, condition ? condition->SqlText() : "");
  return std::make_unique<TQvlCheckDef>(check.Name(), std::move(made));
}

// ---- definition commands ---------------------------------------------------------------

TQvlSqlCreateTableCommand::~TQvlSqlCreateTableCommand() = default;

// Null comes back when the definition has no engine type, so the caller must test the result.
std::unique_ptr<TQvlColumnDef>
TQvlSqlCreateTableCommand::CreateColumnDef(int32_t index, TQvlServices& services) const {
  return FColumnDefinitions.at(index)->CreateColumnDef(services);
}

TQvlSqlAlterTableCommand::~TQvlSqlAlterTableCommand() = default;

// The old name and the new definition share an index in two vectors. The definition may be null,
// so the getters below test it before use.
void TQvlSqlAlterTableCommand::AddColumnAlteration(std::string oldName,
                                                   std::unique_ptr<TQvlSqlColumnDefinition> def) {
  FColumnNames.push_back(std::move(oldName));
  FColumnDefinitions.push_back(std::move(def));
}

// An empty name, like sqlNone from GetNewColumnType, tells that this alteration brings no new
// definition.
std::string TQvlSqlAlterTableCommand::GetNewColumnName(int32_t index) const {
  const auto& def = FColumnDefinitions.at(index);
  return def ? def->ColumnName() : std::string();
}

TQvlSqlType TQvlSqlAlterTableCommand::GetNewColumnType(int32_t index) const {
  const auto& def = FColumnDefinitions.at(index);
  return def ? def->SqlType() : sqlNone;
}

std::unique_ptr<TQvlColumnDef>
TQvlSqlAlterTableCommand::CreateColumnDef(int32_t index, TQvlServices& services) const {
  const auto& def = FColumnDefinitions.at(index);
  // Null has two causes here: an alteration without a new definition, or a definition without an
  // engine type.
  return def ? def->CreateColumnDef(services) : nullptr;
}

TQvlSqlCreateIndexCommand::~TQvlSqlCreateIndexCommand() = default;

// Writes the index columns with a minus sign before the braces of descending ones: A, B DESC
// becomes {A},-{B}. Unlike GetQvlText, it uses no dollar sign and no space after the comma.
std::string TQvlSqlCreateIndexCommand::GetQvlIndexExpression() const {
  std::string text;
  for (size_t i = 0; i < FSortSpecifications.size(); ++i) {
    const TQvlSqlSortSpecification& item = *FSortSpecifications[i];
    text +=
        (i > 0 ? "," : "") + std::string(item.Asc() ? "{" : "-{") + item.ColumnNameOrIdx() + "}";
  }
  return text;
}
