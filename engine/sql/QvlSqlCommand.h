// The syntax objects of SQL commands: the query tree (query command, UNION/EXCEPT and
// INTERSECT levels, table primitives, SELECT blocks, FROM items and joins, ORDER BY
// items), the data-changing commands INSERT, UPDATE and DELETE, and the data-definition
// commands. Every node prints itself back as SQL text, lists the tables, aliases and
// internal names it uses (quoted names joined by ","), copies itself deeply and can be
// walked by a visitor.
//
// The SQL text of a command reads back as the same command: names that are no plain
// identifiers are bracketed, TOP, ALL and CORRESPONDING BY are printed, and a cross join
// standing as the left operand of another join is parenthesised.
#pragma once

#include "QvlColumnDefs.h"
#include "QvlExpression.h"
#include "QvlNamedDefs.h"
#include "QvlSqlParser.h"
#include "hvCrypt.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlCatalog;
class TQvlRelation;
class TQvlServices;
class TQvlSqlQuery;
class TQvlSqlTableExpression;

enum TQvlJoinType : uint8_t {
  tjtNone,
  tjtCrossJoin,
  tjtInnerJoin,
  tjtLeftOuterJoin,
  tjtRightOuterJoin,
  tjtFullOuterJoin
};

// One column of an enclosing query read by a correlated sub-query, with the variable that
// carries its value into the sub-query.
class TSqlOuterReference {
public:
  TSqlOuterReference(TQvlSqlQuery* subQuery, TQvlSqlVariable* variable, TQvlRltnIdx rltnIdx,
                     int16_t fieldNo)
      : FSubQuery(subQuery), FRltnIdx(rltnIdx), FFieldNo(fieldNo), FVariable(variable) {}
  void UpdateValueIfNeeded() {}
  TQvlSqlQuery* SubQuery() const { return FSubQuery; }
  TQvlRltnIdx RltnIdx() const { return FRltnIdx; }
  int16_t FieldNo() const { return FFieldNo; }
  TQvlSqlVariable* Variable() const { return FVariable; }

private:
  TQvlSqlQuery* FSubQuery;
  TQvlRltnIdx FRltnIdx;
  int16_t FFieldNo;
  TQvlSqlVariable* FVariable;
};

// The base of every SQL command.
class TQvlSqlCommand : public TQvlSyntaxNode {
public:
  explicit TQvlSqlCommand(TQvlCatalog* catalog) : FCatalog(catalog) {}
  TQvlSqlCommand(const TQvlSqlCommand&) = delete;
  TQvlSqlCommand& operator=(const TQvlSqlCommand&) = delete;
  ~TQvlSqlCommand() override;

  TQvlCatalog* Catalog() const { return FCatalog; }
  TQplContext* Context() const { return FContext; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string name) { FTableName = std::move(name); }
  bool IsPrepared() const { return FIsPrepared; }
  int32_t OuterReferenceCount() const { return static_cast<int32_t>(FOuterReferences.size()); }
  TSqlOuterReference* GetOuterReference(int32_t i) const { return FOuterReferences.at(i).get(); }

  std::string TableList() const { return GetTableList(); }
  std::string AliasList() const { return GetAliasList(); }
  std::string SqlText() const { return GetSqlText(); }

  // The target table as a quoted name.
  virtual std::string GetTableList() const;
  // An empty quoted name.
  virtual std::string GetAliasList() const { return "\"\""; }
  virtual std::string GetSqlText() const = 0;
  virtual bool UsesTable(const std::string& tableName) const;
  virtual void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  // The syntactic rewrites run once after parsing.
  virtual void Optimize() {}

protected:
  TQvlCatalog* FCatalog;
  TQplContext* FContext = nullptr;
  std::string FTableName;
  std::vector<std::unique_ptr<TSqlOuterReference>> FOuterReferences;
  bool FIsPrepared = false;
};

// ---- ORDER BY --------------------------------------------------------------------------

class TQvlSqlSortSpecification : public TQvlSyntaxNode {
public:
  TQvlSqlSortSpecification() = default;
  TQvlSqlSortSpecification(std::string columnNameOrIdx, bool asc)
      : FColumnNameOrIdx(std::move(columnNameOrIdx)), FAsc(asc) {}
  std::unique_ptr<TQvlSqlSortSpecification> Clone() const {
    return std::make_unique<TQvlSqlSortSpecification>(FColumnNameOrIdx, FAsc);
  }

  const std::string& ColumnNameOrIdx() const { return FColumnNameOrIdx; }
  bool Asc() const { return FAsc; }
  // "[name]", " DESC" when descending.
  std::string SqlText() const;
  // "${name}", "-" before it when descending.
  std::string EasyText() const;
  void ReplaceAlias(const std::string& alias, const std::string& internalName);

private:
  std::string FColumnNameOrIdx;
  bool FAsc = true;
};

class TQvlSqlSortSpecificationList {
public:
  void Add(std::unique_ptr<TQvlSqlSortSpecification> item) { FItems.push_back(std::move(item)); }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TQvlSqlSortSpecification* GetItem(int32_t index) const { return FItems.at(index).get(); }
  void DeleteAt(int32_t index) { FItems.erase(FItems.begin() + index); }
  std::unique_ptr<TQvlSqlSortSpecification> RemoveAt(int32_t index);
  std::string GetSqlText() const;
  // The engine-language sort text: "${A}, -${B}".
  std::string GetQvlText() const;

private:
  std::vector<std::unique_ptr<TQvlSqlSortSpecification>> FItems;
};

// ---- FROM items ------------------------------------------------------------------------

class TQvlSqlTableReference : public TQvlSyntaxNode {
public:
  // A plain reference: table name and alias both tableName.
  explicit TQvlSqlTableReference(std::string tableName);
  // A join of two references.
  TQvlSqlTableReference(std::unique_ptr<TQvlSqlTableReference> left,
                        std::unique_ptr<TQvlSqlTableReference> right, TQvlJoinType joinType);
  TQvlSqlTableReference& operator=(const TQvlSqlTableReference&) = delete;
  ~TQvlSqlTableReference() override;
  std::unique_ptr<TQvlSqlTableReference> Clone() const;

  bool IsJoinedTable() const { return FIsJoinedTable; }
  const std::string& TableAlias() const { return FTableAlias; }
  void SetTableAlias(std::string alias) { FTableAlias = std::move(alias); }
  const std::string& InternalName() const {
    return FInternalName.empty() ? FTableName : FInternalName;
  }
  void SetInternalName(std::string name) { FInternalName = std::move(name); }
  const std::string& TableName() const { return FTableName; }
  TQvlJoinType JoinType() const { return FJoinType; }
  TQvlSqlTableReference* TableReferenceLeft() const { return FLeft.get(); }
  TQvlSqlTableReference* TableReferenceRight() const { return FRight.get(); }
  void SetTableReferenceLeft(std::unique_ptr<TQvlSqlTableReference> r) { FLeft = std::move(r); }
  void SetTableReferenceRight(std::unique_ptr<TQvlSqlTableReference> r) { FRight = std::move(r); }
  TQvlSearchCondition* JoinCondition() const { return FSearchCondition.get(); }
  void SetJoinCondition(std::unique_ptr<TQvlSearchCondition> condition) {
    FSearchCondition = std::move(condition);
  }

  std::string TableList() const;
  std::string TableAliasList() const;
  std::string InternalNameList() const;
  std::string SqlText() const;
  // The engine language's link notation of a join: "A,IA[A.X]=IB[B.Y]".
  std::string EasyText() const;
  // Whether the name is this reference's table name, internal name or alias (of any
  // plain reference below a join).
  bool ContainsTableName(const std::string& tableName, const TQvlCatalog* catalog) const;
  // Exchanges the operands; a left outer join becomes a right outer join and back.
  void Swap();
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);
  void ReplaceAlias(const std::string& alias, const std::string& internalName);

private:
  bool FIsJoinedTable = false;
  std::string FTableAlias;
  std::string FInternalName;
  std::string FTableName;
  TQvlJoinType FJoinType = tjtNone;
  std::unique_ptr<TQvlSqlTableReference> FLeft;
  std::unique_ptr<TQvlSqlTableReference> FRight;
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
};

class TQvlSqlTableReferenceList {
public:
  void Add(std::unique_ptr<TQvlSqlTableReference> item) { FItems.push_back(std::move(item)); }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TQvlSqlTableReference* GetItem(int32_t index) const { return FItems.at(index).get(); }
  std::string TableList() const;
  std::string AliasList() const;
  std::string GetInternalNameList() const;
  // The plain reference of that sequence number, counting plain references from 0 in
  // order (inside a join its left, then its right operand); none when there are fewer.
  TQvlSqlTableReference* FindTableReferenceBySequenceNo(int32_t sequenceNo) const;

private:
  std::vector<std::unique_ptr<TQvlSqlTableReference>> FItems;
};

// ---- SELECT lists ----------------------------------------------------------------------

class TQvlSqlSelectElement : public TQvlSyntaxNode {
public:
  // An expression element.
  explicit TQvlSqlSelectElement(std::unique_ptr<TQvlExpression> expression)
      : FScalarExpression(std::move(expression)) {}
  // "*" for an empty table name, else a qualified asterisk.
  explicit TQvlSqlSelectElement(std::string tableName) : FTableName(std::move(tableName)) {}
  std::unique_ptr<TQvlSqlSelectElement> Clone() const;

  const std::string& TableName() const { return FTableName; }
  TQvlExpression* ScalarExpression() const { return FScalarExpression.get(); }
  bool IsScalarExpression() const { return FScalarExpression != nullptr; }
  bool IsQualifiedAsterisk() const { return !FScalarExpression && !FTableName.empty(); }
  bool IsUnqualifiedAsterisk() const { return !FScalarExpression && FTableName.empty(); }
  std::string SqlText() const;
  void ReplaceAlias(const std::string& alias, const std::string& internalName);

private:
  std::string FTableName;
  std::unique_ptr<TQvlExpression> FScalarExpression;
};

// ---- table primitives, terms and levels ------------------------------------------------

class TQvlSqlTablePrimitive : public TQvlSyntaxNode {
public:
  TQvlSqlTablePrimitive& operator=(const TQvlSqlTablePrimitive&) = delete;

  std::string TableList() const { return GetTableList(); }
  std::string AliasList() const { return GetAliasList(); }
  std::string InternalNameList() const { return GetInternalNameList(); }
  std::string InternalName() const { return GetInternalName(); }
  void SetInternalName(std::string name) { FInternalName = std::move(name); }
  std::string SqlText() const { return GetSqlText(); }
  bool IsTrivial() const { return GetIsTrivial(); }

  virtual std::string GetTableList() const = 0;
  virtual std::string GetAliasList() const = 0;
  virtual std::string GetInternalNameList() const = 0;
  virtual std::string GetInternalName() const { return FInternalName; }
  virtual std::string GetSqlText() const = 0;
  virtual bool GetIsTrivial() const = 0;
  virtual std::unique_ptr<TQvlSqlTablePrimitive> Clone() const = 0;
  virtual void Optimize() = 0;
  virtual void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) = 0;

protected:
  TQvlSqlTablePrimitive() = default;
  TQvlSqlTablePrimitive(const TQvlSqlTablePrimitive&) : TQvlSyntaxNode() {}
  std::string FInternalName;
};

// A plain table (TABLE name), or a parenthesised table expression.
class TQvlSqlTableSimplePrimitive : public TQvlSqlTablePrimitive {
public:
  explicit TQvlSqlTableSimplePrimitive(std::string tableName) : FTableName(std::move(tableName)) {}
  explicit TQvlSqlTableSimplePrimitive(std::unique_ptr<TQvlSqlTableExpression> expression);
  ~TQvlSqlTableSimplePrimitive() override;

  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string name) { FTableName = std::move(name); }
  std::string AliasName() const { return FAliasName.empty() ? FTableName : FAliasName; }
  void SetAliasName(std::string alias) { FAliasName = std::move(alias); }
  TQvlSqlTableExpression* TableExpression() const { return FTableExpression.get(); }
  void SetTableExpression(std::unique_ptr<TQvlSqlTableExpression> expression);
  // Detaches the nested expression and makes this a plain table of that name.
  std::unique_ptr<TQvlSqlTableExpression> ReplaceTableExpression(const std::string& tableName);

  std::string GetTableList() const override;
  std::string GetAliasList() const override;
  std::string GetInternalNameList() const override;
  std::string GetInternalName() const override {
    return FInternalName.empty() ? FTableName : FInternalName;
  }
  std::string GetSqlText() const override;
  bool GetIsTrivial() const override { return FTableExpression == nullptr; }
  std::unique_ptr<TQvlSqlTablePrimitive> Clone() const override;
  void Optimize() override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;

private:
  std::string FTableName;
  std::string FAliasName;
  std::unique_ptr<TQvlSqlTableExpression> FTableExpression;
};

// One SELECT block.
class TQvlSqlSelectExpression : public TQvlSqlTablePrimitive {
public:
  static constexpr uint32_t NodeKind = snkSelectExpression;
  uint32_t NodeKinds() const override { return TQvlSqlTablePrimitive::NodeKinds() | NodeKind; }
  explicit TQvlSqlSelectExpression(TQvlCatalog* catalog) : FCatalog(catalog) {}
  ~TQvlSqlSelectExpression() override;

  TQvlCatalog* Catalog() const { return FCatalog; }
  int32_t SelectElementCount() const { return static_cast<int32_t>(FSelectElements.size()); }
  TQvlSqlSelectElement* GetSelectElement(int32_t index) const {
    return FSelectElements.at(index).get();
  }
  const std::vector<std::string>& LabelList() const { return FLabelList; }
  TQvlSqlTableReferenceList& TableReferenceList() { return FTableReferences; }
  const TQvlSqlTableReferenceList& TableReferenceList() const { return FTableReferences; }
  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  int32_t GroupByExpressionCount() const { return static_cast<int32_t>(FGroupBy.size()); }
  TQvlExpression* GetGroupByExpression(int32_t index) const { return FGroupBy.at(index).get(); }
  TQvlExpression* GroupByRasterBegin() const { return FGroupByRasterBegin.get(); }
  TQvlExpression* GroupByRasterEnd() const { return FGroupByRasterEnd.get(); }
  TQvlExpression* GroupByRasterStep() const { return FGroupByRasterStep.get(); }
  void SetGroupByRasterBegin(std::unique_ptr<TQvlExpression> e) {
    FGroupByRasterBegin = std::move(e);
  }
  void SetGroupByRasterEnd(std::unique_ptr<TQvlExpression> e) { FGroupByRasterEnd = std::move(e); }
  void SetGroupByRasterStep(std::unique_ptr<TQvlExpression> e) {
    FGroupByRasterStep = std::move(e);
  }
  TQvlSearchCondition* HavingCondition() const { return FHavingCondition.get(); }
  bool IsDistinct() const { return FDistinct; }
  void SetIsDistinct(bool value) { FDistinct = value; }
  const TQvlRltnIdxSet& VirtualRelations() const { return FVirtualRelations; }
  void SetVirtualRelations(const TQvlRltnIdxSet& set) { FVirtualRelations = set; }
  int32_t TopCount() const { return FTopCount; }
  void SetTopCount(int32_t count) { FTopCount = count; }
  bool IsAggregated() const;
  bool IsRastered() const { return FGroupByRasterBegin != nullptr; }

  // Appends the element with an empty label.
  void AddSelectElement(std::unique_ptr<TQvlSqlSelectElement> element);
  // Stores the label at the element's index; nothing when the element is not listed.
  void AddLabelForSelectElement(const std::string& label, const TQvlSqlSelectElement* element);
  std::unique_ptr<TQvlSqlSelectElement> RemoveSelectElement(int32_t index);
  void AddGroupByExpression(std::unique_ptr<TQvlExpression> expression);
  void SetSearchCondition(std::unique_ptr<TQvlSearchCondition> c) {
    FSearchCondition = std::move(c);
  }
  void SetHavingCondition(std::unique_ptr<TQvlSearchCondition> c) {
    FHavingCondition = std::move(c);
  }
  std::unique_ptr<TQvlSearchCondition> ExtractSearchCondition() {
    return std::move(FSearchCondition);
  }
  std::unique_ptr<TQvlSearchCondition> ExtractHavingCondition() {
    return std::move(FHavingCondition);
  }
  void DeleteHavingCondition() { FHavingCondition.reset(); }
  // Removes one predicate from WHERE; the condition goes when it becomes empty.
  void DeleteFactor(const TQvlBooleanFactor* factor);
  // Every FROM item and WHERE freed; one plain reference to tableName left.
  void ReplaceUngroupedTable(const std::string& tableName);
  // Replaces alias by internalName in the FROM items, select elements, WHERE, GROUP BY,
  // raster expressions and HAVING; nothing when the two are equal.
  void ReplaceAlias(const std::string& alias, const std::string& internalName);

  std::string GetTableList() const override { return FTableReferences.TableList(); }
  std::string GetAliasList() const override { return FTableReferences.AliasList(); }
  std::string GetInternalNameList() const override {
    return FTableReferences.GetInternalNameList();
  }
  std::string GetSqlText() const override;
  bool GetIsTrivial() const override { return false; }
  std::unique_ptr<TQvlSqlTablePrimitive> Clone() const override;
  void Optimize() override;
  // The block, the expression of every scalar element, every FROM item, WHERE, HAVING.
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;

private:
  TQvlCatalog* FCatalog;
  std::vector<std::unique_ptr<TQvlSqlSelectElement>> FSelectElements;
  std::vector<std::string> FLabelList;
  TQvlSqlTableReferenceList FTableReferences;
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
  std::vector<std::unique_ptr<TQvlExpression>> FGroupBy;
  std::unique_ptr<TQvlExpression> FGroupByRasterBegin;
  std::unique_ptr<TQvlExpression> FGroupByRasterEnd;
  std::unique_ptr<TQvlExpression> FGroupByRasterStep;
  std::unique_ptr<TQvlSearchCondition> FHavingCondition;
  bool FDistinct = false;
  TQvlRltnIdxSet FVirtualRelations;
  int32_t FTopCount = 0;
};

// One INTERSECT level: a primitive and the rest of the chain.
class TQvlSqlTableTerm : public TQvlSyntaxNode {
public:
  explicit TQvlSqlTableTerm(std::unique_ptr<TQvlSqlTablePrimitive> primitive)
      : FTablePrimitive(std::move(primitive)) {}
  TQvlSqlTableTerm& operator=(const TQvlSqlTableTerm&) = delete;
  ~TQvlSqlTableTerm() override;
  std::unique_ptr<TQvlSqlTableTerm> Clone() const;

  TQvlSqlTablePrimitive* TablePrimitive() const { return FTablePrimitive.get(); }
  void ReplaceTablePrimitive(std::unique_ptr<TQvlSqlTablePrimitive> p) {
    FTablePrimitive = std::move(p);
  }
  TQvlSqlTableTerm* TableTerm() const { return FTableTerm.get(); }
  void SetTableTerm(std::unique_ptr<TQvlSqlTableTerm> term) { FTableTerm = std::move(term); }
  bool WithDuplicates() const { return FAll; }
  void SetWithDuplicates(bool value) { FAll = value; }
  const std::vector<std::string>* CorrespondingFields() const { return FCorrespondingFields.get(); }
  std::vector<std::string>& AddCorrespondingFields();

  std::string TableList() const;
  std::string AliasList() const;
  std::string InternalNameList() const;
  bool IsTrivial() const { return !FTableTerm && FTablePrimitive->IsTrivial(); }
  std::string SqlText() const;
  void Optimize();
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);

private:
  std::unique_ptr<TQvlSqlTablePrimitive> FTablePrimitive;
  std::unique_ptr<TQvlSqlTableTerm> FTableTerm;
  bool FAll = false;
  std::unique_ptr<std::vector<std::string>> FCorrespondingFields;
};

// One UNION or EXCEPT level: a term and the rest of the chain.
class TQvlSqlTableExpression : public TQvlSyntaxNode {
public:
  explicit TQvlSqlTableExpression(std::unique_ptr<TQvlSqlTableTerm> term)
      : FTableTerm(std::move(term)) {}
  TQvlSqlTableExpression& operator=(const TQvlSqlTableExpression&) = delete;
  ~TQvlSqlTableExpression() override;
  std::unique_ptr<TQvlSqlTableExpression> Clone() const;

  TQvlSqlTableTerm* TableTerm() const { return FTableTerm.get(); }
  void ReplaceTableTerm(std::unique_ptr<TQvlSqlTableTerm> term) { FTableTerm = std::move(term); }
  TQvlSqlTableExpression* TableExpression() const { return FTableExpression.get(); }
  void SetTableExpression(std::unique_ptr<TQvlSqlTableExpression> rest) {
    FTableExpression = std::move(rest);
  }
  bool IsUnion() const { return FIsUnion; }
  void SetIsUnion(bool value) { FIsUnion = value; }
  bool WithDuplicates() const { return FAll; }
  void SetWithDuplicates(bool value) { FAll = value; }
  const std::vector<std::string>* CorrespondingFields() const { return FCorrespondingFields.get(); }
  std::vector<std::string>& AddCorrespondingFields();

  std::string TableList() const;
  std::string AliasList() const;
  std::string InternalNameList() const;
  bool IsTrivial() const { return !FTableExpression && FTableTerm->IsTrivial(); }
  // No rest, no INTERSECT operand, and a SELECT block as primitive.
  bool IsSelect() const;
  std::string SqlText() const;
  void Optimize();
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor);

private:
  std::unique_ptr<TQvlSqlTableTerm> FTableTerm;
  std::unique_ptr<TQvlSqlTableExpression> FTableExpression;
  bool FIsUnion = false;
  bool FAll = false;
  std::unique_ptr<std::vector<std::string>> FCorrespondingFields;
};

// ---- the query command -----------------------------------------------------------------

class TQvlSqlQuery : public TQvlSqlCommand {
public:
  TQvlSqlQuery(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlTableExpression> tableExpression,
               TQvlSqlCommand* parentCommand);
  ~TQvlSqlQuery() override;
  // A deep copy (table expression and ORDER BY) without parent, result or handler.
  std::unique_ptr<TQvlSqlQuery> Clone() const;

  TQvlSqlCommand* ParentCommand() const { return FParentCommand; }
  void SetParentCommand(TQvlSqlCommand* parent) { FParentCommand = parent; }
  TQvlSqlTableExpression* TableExpression() const { return FTableExpression.get(); }
  TQvlSqlSortSpecificationList& SortOrder() { return FSortSpecificationList; }
  const TQvlSqlSortSpecificationList& SortOrder() const { return FSortSpecificationList; }
  TQvlRelation* ResultSet() const { return FResultSet; }
  void SetResultSet(TQvlRelation* resultSet) { FResultSet = resultSet; }
  const std::function<void()>& OnRecalc() const { return FOnRecalc; }
  void SetOnRecalc(std::function<void()> handler) { FOnRecalc = std::move(handler); }
  // No second UNION/EXCEPT operand and no INTERSECT operand.
  bool IsPrimitiveQuery() const;
  // The table expression is a single SELECT block.
  bool IsSelect() const;
  // Whether an outer-reference operand appears anywhere outside nested sub-query
  // comparisons.
  bool IsCorrelated();
  bool MustRecalc() const { return FMustRecalc; }
  void OuterReferenceModified() { FMustRecalc = true; }
  void Recalc();
  // How many times Recalc has computed the result: a reader of the result that keeps
  // something derived from it knows when to derive it again.
  uint32_t RecalcCount() const { return FRecalcCount; }
  // Refreshes the values of enclosing queries' columns that this query reads; one that
  // changed marks the result stale. True when the query reads such values.
  bool CheckOuterReferences() { return FOnCheckOuterReferences && FOnCheckOuterReferences(); }
  void SetOnCheckOuterReferences(std::function<bool()> handler) {
    FOnCheckOuterReferences = std::move(handler);
  }

  std::string GetTableList() const override;
  std::string GetAliasList() const override;
  std::string GetSqlText() const override;
  bool UsesTable(const std::string& tableName) const override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;
  void Optimize() override;

private:
  TQvlSqlCommand* FParentCommand;
  std::unique_ptr<TQvlSqlTableExpression> FTableExpression;
  TQvlSqlSortSpecificationList FSortSpecificationList;
  TQvlRelation* FResultSet = nullptr;
  std::function<void()> FOnRecalc;
  std::function<bool()> FOnCheckOuterReferences;
  bool FMustRecalc = false;
  uint32_t FRecalcCount = 0;
};

// ---- INSERT, UPDATE, DELETE ------------------------------------------------------------

class TQvlSqlInsertCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;
  ~TQvlSqlInsertCommand() override;

  void AddColumn(std::unique_ptr<TQvlExpression> column) { FColumns.push_back(std::move(column)); }
  // The columns from index on go (those a write command added for an INSERT without list).
  void DeleteColumns(int32_t from) { FColumns.resize(size_t(std::max(from, 0))); }
  void AddValue(std::unique_ptr<TQvlExpression> value) { FValues.push_back(std::move(value)); }
  int32_t ColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
  TQvlExpression* GetColumn(int32_t index) const { return FColumns.at(index).get(); }
  // The name text of the column operand.
  std::string GetColumnName(int32_t index) const;
  int32_t ValueCount() const { return static_cast<int32_t>(FValues.size()); }
  TQvlExpression* GetValue(int32_t index) const { return FValues.at(index).get(); }
  TQvlSqlQuery* SourceQuery() const { return FSourceQuery.get(); }
  void SetSourceQuery(std::unique_ptr<TQvlSqlQuery> query) { FSourceQuery = std::move(query); }
  // The source query becomes a query over the plain table tableName; the previous one is
  // handed back (the statement has taken it over as a sub-command).
  std::unique_ptr<TQvlSqlQuery> ReplaceSourceQuery(const std::string& tableName);
  // Each value computed and written into its column of the current record.
  void ExecuteAssignment();

  std::string GetTableList() const override;
  std::string GetSqlText() const override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;
  void Optimize() override;

private:
  std::vector<std::unique_ptr<TQvlExpression>> FColumns;
  std::vector<std::unique_ptr<TQvlExpression>> FValues;
  std::unique_ptr<TQvlSqlQuery> FSourceQuery;
};

class TQvlSqlUpdateCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;
  ~TQvlSqlUpdateCommand() override;

  void AddColumn(std::unique_ptr<TQvlExpression> column) { FColumns.push_back(std::move(column)); }
  // An expression value (none at the same sub-query position).
  void AddExpression(std::unique_ptr<TQvlExpression> value);
  // A sub-query value (none at the same expression position).
  void AddSubQuery(std::unique_ptr<TQvlSqlQuery> query);
  TQvlExpression* GetColumn(int32_t index) const { return FColumns.at(index).get(); }
  int32_t ColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
  TQvlExpression* GetExpression(int32_t index) const { return FExpressions.at(index).get(); }
  int32_t ExpressionCount() const { return static_cast<int32_t>(FExpressions.size()); }
  TQvlSqlQuery* GetSubQuery(int32_t index) const { return FSubQueries.at(index).get(); }
  int32_t SubQueryCount() const { return static_cast<int32_t>(FSubQueries.size()); }
  bool HasSubQueries() const;
  void ReplaceExpression(int32_t index, std::unique_ptr<TQvlExpression> expression);
  // Takes the sub-query at index out (handed back) and stores the new one.
  std::unique_ptr<TQvlSqlQuery> ReplaceSubquery(int32_t index, std::unique_ptr<TQvlSqlQuery> query);
  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TQvlSearchCondition> c) {
    FSearchCondition = std::move(c);
  }
  void ExecuteAssignment();

  std::string GetSqlText() const override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;
  void Optimize() override;

private:
  std::vector<std::unique_ptr<TQvlExpression>> FColumns;
  std::vector<std::unique_ptr<TQvlExpression>> FExpressions;
  std::vector<std::unique_ptr<TQvlSqlQuery>> FSubQueries;
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
};

class TQvlSqlDeleteCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;
  ~TQvlSqlDeleteCommand() override;

  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TQvlSearchCondition> c) {
    FSearchCondition = std::move(c);
  }

  std::string GetSqlText() const override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;
  void Optimize() override;

private:
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
};

// ---- data definition -------------------------------------------------------------------

// One column as written in CREATE TABLE, ALTER TABLE or CAST.
class TQvlSqlColumnDefinition {
public:
  TQvlSqlColumnDefinition(std::string columnName, TQvlSqlType sqlType)
      : FColumnName(std::move(columnName)), FSqlType(sqlType) {}
  TQvlSqlColumnDefinition& operator=(const TQvlSqlColumnDefinition&) = delete;
  std::unique_ptr<TQvlSqlColumnDefinition> Clone() const;

  const std::string& ColumnName() const { return FColumnName; }
  TQvlSqlType SqlType() const { return FSqlType; }
  void SetSqlType(TQvlSqlType type) { FSqlType = type; }
  int32_t Size() const { return FSize; }
  void SetSize(int32_t size) { FSize = size; }
  int32_t Precision() const { return FPrecision; }
  void SetPrecision(int32_t precision) { FPrecision = precision; }
  const std::string& StringParam() const { return FStringParam; }
  void SetStringParam(std::string text) { FStringParam = std::move(text); }
  bool MayBeNull() const { return FMayBeNull; }
  void SetMayBeNull(bool value) { FMayBeNull = value; }
  TQvlExpression* Expression() const { return FExpression.get(); }
  void SetExpression(std::unique_ptr<TQvlExpression> expression) {
    FExpression = std::move(expression);
  }
  bool ExpressionIsDefault() const { return FExpressionIsDefault; }
  void SetExpressionIsDefault(bool value) { FExpressionIsDefault = value; }

  // The value type (table level 6, nullable as written); none for sqlNone.
  const TQvlDataType* GetDataType() const;
  // The engine's column definition, with its calculation made by the session.
  std::unique_ptr<TQvlColumnDef> CreateColumnDef(TQvlServices& services) const;
  // The data type as the parser reads it back (name, size or precision, collation,
  // parameters, nullability).
  std::string TypeText() const;

private:
  std::string FColumnName;
  TQvlSqlType FSqlType;
  int32_t FSize = 0;
  int32_t FPrecision = 0;
  std::string FStringParam;
  bool FMayBeNull = true;
  std::unique_ptr<TQvlExpression> FExpression;
  bool FExpressionIsDefault = true;
};

class TQvlSqlCheckConstraint {
public:
  TQvlSqlCheckConstraint(TQvlCatalog* catalog, std::string name)
      : FCatalog(catalog), FName(std::move(name)) {}
  const std::string& Name() const { return FName; }
  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TQvlSearchCondition> c) {
    FSearchCondition = std::move(c);
  }
  TQvlCatalog* Catalog() const { return FCatalog; }

private:
  TQvlCatalog* FCatalog;
  std::string FName;
  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
};

// The constraint lists that CREATE TABLE and ALTER TABLE share.
class TQvlSqlConstraints {
public:
  void AddCandidateKey(std::unique_ptr<TQvlNamedDef> key) { FCandidateKeys.Add(std::move(key)); }
  void AddForeignKey(std::unique_ptr<TQvlNamedDef> key) { FForeignKeys.Add(std::move(key)); }
  void AddCheck(std::unique_ptr<TQvlSqlCheckConstraint> check) {
    FCheckConstraints.push_back(std::move(check));
  }
  int32_t CandidateKeyCount() const { return FCandidateKeys.Count(); }
  int32_t ForeignKeyCount() const { return FForeignKeys.Count(); }
  int32_t CheckCount() const { return static_cast<int32_t>(FCheckConstraints.size()); }
  const TQvlNamedDefs& CandidateKeys() const { return FCandidateKeys; }
  const TQvlNamedDefs& ForeignKeys() const { return FForeignKeys; }
  TQvlSqlCheckConstraint* GetCheck(int32_t index) const {
    return FCheckConstraints.at(index).get();
  }
  // A check of a table level from 1 to 4 is made from the condition's QuorvelPL text,
  // of any other level from its SQL text, by the session's condition factory.
  std::unique_ptr<TQvlCheckDef> CreateCheckDef(int32_t index, int16_t level,
                                               TQvlServices& services) const;

private:
  TQvlNamedDefs FCandidateKeys;
  TQvlNamedDefs FForeignKeys;
  std::vector<std::unique_ptr<TQvlSqlCheckConstraint>> FCheckConstraints;
};

class TQvlSqlCreateTableCommand : public TQvlSqlCommand, public TQvlSqlConstraints {
public:
  using TQvlSqlCommand::TQvlSqlCommand;
  ~TQvlSqlCreateTableCommand() override;

  int16_t Level() const { return FLevel; }
  void SetLevel(int16_t level) { FLevel = level; }
  const std::string& Language() const { return FLanguage; }
  void SetLanguage(std::string language) { FLanguage = std::move(language); }
  TQvlEncryptionMethod SecurityLevel() const { return FSecurityLevel; }
  void SetEncryptionMethod(TQvlEncryptionMethod method) { FSecurityLevel = method; }
  TQvlEncryptionMethod EncryptionMethod() const { return FSecurityLevel; }
  const std::string& Key() const { return FKey; }
  void SetKey(std::string key) { FKey = std::move(key); }
  int32_t Capacity() const { return FCapacity; }
  void AddColumnDefinition(std::unique_ptr<TQvlSqlColumnDefinition> definition) {
    FColumnDefinitions.push_back(std::move(definition));
  }
  int32_t ColumnCount() const { return static_cast<int32_t>(FColumnDefinitions.size()); }
  TQvlSqlColumnDefinition* GetColumnDefinition(int32_t index) const {
    return FColumnDefinitions.at(index).get();
  }
  std::unique_ptr<TQvlColumnDef> CreateColumnDef(int32_t index, TQvlServices& services) const;
  std::unique_ptr<TQvlCheckDef> CreateCheckDef(int32_t index, TQvlServices& services) const {
    return TQvlSqlConstraints::CreateCheckDef(index, FLevel, services);
  }

  std::string GetSqlText() const override { return "CREATE TABLE..."; }

private:
  int16_t FLevel = 6;
  std::string FLanguage;
  TQvlEncryptionMethod FSecurityLevel = temDefault;
  std::string FKey;
  int32_t FCapacity = 1000000;
  std::vector<std::unique_ptr<TQvlSqlColumnDefinition>> FColumnDefinitions;
};

class TQvlSqlAlterTableCommand : public TQvlSqlCommand, public TQvlSqlConstraints {
public:
  using TQvlSqlCommand::TQvlSqlCommand;
  ~TQvlSqlAlterTableCommand() override;

  int16_t Level() const { return FLevel; }
  void SetLevel(int16_t level) { FLevel = level; }
  TQvlEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  void SetEncryptionMethod(TQvlEncryptionMethod method) {
    FEncryptionMethod = method;
    FEncryptionGiven = true;
  }
  // Whether the command carries an ENCRYPTION clause (without one the table keeps its
  // method and key).
  bool EncryptionGiven() const { return FEncryptionGiven; }
  const std::string& Key() const { return FKey; }
  void SetKey(std::string key) { FKey = std::move(key); }
  const std::string& Language() const { return FLanguage; }
  void SetLanguage(std::string language) { FLanguage = std::move(language); }
  int32_t Capacity() const { return FCapacity; }

  // One column alteration: the old name (empty for ADD) and the new definition (none
  // for DROP).
  void AddColumnAlteration(std::string oldName, std::unique_ptr<TQvlSqlColumnDefinition> def);
  void AddConstraintNameToDelete(std::string name) {
    FDeletedConstraintNames.push_back(std::move(name));
  }
  int32_t GetColumnDefinitionCount() const { return static_cast<int32_t>(FColumnNames.size()); }
  const std::string& GetOldColumnName(int32_t index) const { return FColumnNames.at(index); }
  std::string GetNewColumnName(int32_t index) const;
  TQvlSqlColumnDefinition* GetColumnDefinition(int32_t index) const {
    return FColumnDefinitions.at(index).get();
  }
  TQvlSqlType GetNewColumnType(int32_t index) const;
  int32_t GetDeletedConstraintCount() const {
    return static_cast<int32_t>(FDeletedConstraintNames.size());
  }
  const std::string& GetDeletedConstraintName(int32_t index) const {
    return FDeletedConstraintNames.at(index);
  }
  int32_t GetCheckConstraintCount() const { return CheckCount(); }
  std::unique_ptr<TQvlColumnDef> CreateColumnDef(int32_t index, TQvlServices& services) const;
  // Checks are made for the table's level (the new level when the command sets one).
  std::unique_ptr<TQvlCheckDef> CreateCheckDef(int32_t index, int16_t tableLevel,
                                               TQvlServices& services) const {
    return TQvlSqlConstraints::CreateCheckDef(index, FLevel != 0 ? FLevel : tableLevel, services);
  }

  std::string GetSqlText() const override { return "ALTER TABLE..."; }

private:
  int16_t FLevel = 0;
  TQvlEncryptionMethod FEncryptionMethod = temNone;
  bool FEncryptionGiven = false;
  std::string FKey;
  std::string FLanguage;
  int32_t FCapacity = 0;
  std::vector<std::string> FColumnNames;
  std::vector<std::unique_ptr<TQvlSqlColumnDefinition>> FColumnDefinitions;
  std::vector<std::string> FDeletedConstraintNames;
};

class TQvlSqlCreateIndexCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;
  ~TQvlSqlCreateIndexCommand() override;

  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(std::string name) { FIndexName = std::move(name); }
  bool Unique() const { return FUnique; }
  void SetUnique(bool value) { FUnique = value; }
  void AddSortSpecification(std::unique_ptr<TQvlSqlSortSpecification> item) {
    FSortSpecifications.push_back(std::move(item));
  }
  int32_t SortSpecificationCount() const {
    return static_cast<int32_t>(FSortSpecifications.size());
  }
  TQvlSqlSortSpecification* GetSortSpecification(int32_t index) const {
    return FSortSpecifications.at(index).get();
  }
  // "{NAME},-{DATE}"
  std::string GetQvlIndexExpression() const;

  std::string GetSqlText() const override { return "CREATE INDEX..."; }

private:
  std::string FIndexName;
  bool FUnique = false;
  std::vector<std::unique_ptr<TQvlSqlSortSpecification>> FSortSpecifications;
};

class TQvlSqlCreateFulltextIndexCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;

  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(std::string name) { FIndexName = std::move(name); }
  const std::vector<std::string>& FieldNames() const { return FFieldNames; }
  void AddFieldName(std::string name) { FFieldNames.push_back(std::move(name)); }
  const std::string& DictionaryName() const { return FDictionaryName; }
  void SetDictionaryName(std::string name) { FDictionaryName = std::move(name); }
  bool CreateDictionary() const { return FCreateDictionary; }
  void SetCreateDictionary(bool value) { FCreateDictionary = value; }
  bool UpdateDictionary() const { return FUpdateDictionary; }
  void SetUpdateDictionary(bool value) { FUpdateDictionary = value; }
  const std::string& Separators() const { return FSeparators; }
  void SetSeparators(std::string separators) { FSeparators = std::move(separators); }

  std::string GetSqlText() const override { return "CREATE FULLTEXT INDEX..."; }

private:
  std::string FIndexName;
  std::vector<std::string> FFieldNames;
  std::string FDictionaryName;
  bool FCreateDictionary = false;
  bool FUpdateDictionary = false;
  std::string FSeparators;
};

class TQvlSqlUpdateIndexCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;

  // An index name, or "*" for every index.
  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(std::string name) { FIndexName = std::move(name); }
  bool IsFulltext() const { return FIsFulltext; }
  void SetIsFulltext(bool value) { FIsFulltext = value; }

  std::string GetSqlText() const override { return "UPDATE INDEX..."; }

private:
  std::string FIndexName;
  bool FIsFulltext = false;
};

class TQvlSqlDropCommand : public TQvlSqlCommand {
public:
  using TQvlSqlCommand::TQvlSqlCommand;

  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(std::string name) { FIndexName = std::move(name); }
  bool ForIndex() const { return !FIndexName.empty(); }

  std::string GetSqlText() const override { return "DROP..."; }

private:
  std::string FIndexName;
};
