// The relation that holds a query's result without copying data: each row is the record
// numbers of the query's relations (one per accessor of its accessor set, in the set's
// order; 0 or less: that relation has no record in the row, its columns read NULL). A
// column's value is computed when the row is read: taken from its base relation's
// current record, or calculated from an expression. Cursors and accessors read it like a
// table; a result over one relation is live: appending, changing and deleting its rows
// changes that relation.
//
// Rows are held in one vector (row n at n-1), so reading row n costs the same for every
// n. ORDER BY is a sort definition over the result's own columns; TOP stops the plan
// early without a sort and keeps the first rows after it otherwise. A sort over plain
// number and date columns of the only relation takes its keys from the base records in
// place, as byte strings whose unsigned order is the sort order.
#pragma once

#include "QvlAccessorSet.h"
#include "QvlIndexDefs.h"
#include "QvlQueryPlan.h"
#include "QvlRelation.h"

#include <memory>
#include <string>
#include <vector>

class TQvlCatalog;
class TQvlExpression;
class TQvlSqlVariableList;

enum TCursorColumnKind : uint8_t { qckData, qckCalculated, qckAggregate };

// Where a result column comes from: a base column (its definition's BaseRltnIdx and
// BaseFieldNo), or an expression prepared against the result's accessors (not owned: it
// stays in the query's syntax tree).
struct TQvlColumnOrigin {
  TCursorColumnKind Kind = qckData;
  TQvlExpression* Expression = nullptr;
};

// The pseudo index number of a result's own row order.
constexpr TQvlSortNo QvlResultOrderIndexNo = 100;

class TQvlResultSet : public TQvlRelation {
public:
  TQvlResultSet(TQvlCatalog* catalog, std::string name);
  ~TQvlResultSet() override;

  // Takes the set over (freed with the result); none lets go of it.
  void SetAccessors(std::unique_ptr<TQvlAccessorSet> accessors);
  TQvlAccessorSet* AccessorSet() const { return FAccessors.get(); }
  void SetVariables(std::unique_ptr<TQvlSqlVariableList> variables);
  TQvlSqlVariableList* Parameters() const { return FVariables.get(); }
  // For each variable of the list, the parameter of the same name takes its type when it
  // has none yet, and its value.
  void UpdateVariableValues(const TQvlSqlVariableList& variables);
  // Takes the columns (each with its origin); raises 117 for a calculated long column.
  void SetSchema(std::vector<std::unique_ptr<TQvlColumnDef>> columnDefs,
                 std::vector<TQvlColumnOrigin> origins);
  // Takes the plan; the row-deletion handler is hooked into the first relation's accessor.
  void SetQueryExecutionPlan(std::unique_ptr<TQvlQueryExecutionPlan> plan);
  TQvlQueryExecutionPlan* QueryExecutionPlan() const { return FQEP.get(); }
  void SetTopCount(int32_t value) { FTopCount = value; }
  int32_t TopCount() const { return FTopCount; }
  // The engine's sort text ("${NAME}, -${2}"): 0, or -50 for an item that names no column.
  int16_t SetSortOrder(const std::string& sortOrder);
  const TQvlSortDef& SortDef() const { return FIndexDef; }
  // Runs the plan and fills the rows: 0 or a negative code (recorded).
  int16_t Recalc();
  // Runs the plan without keeping rows: visit is called with the accessors on each row
  // until it answers false. The relations are read-locked meanwhile, as by Recalc. 0 or a
  // negative code (recorded; an exception of visit passes after the locks are given back).
  int16_t ForEachRow(const std::function<bool()>& visit);
  // Runs a plan of one relation like ForEachRow, giving visit its rows' base records: a
  // run of count records of size bytes each, one after the other, and their record
  // numbers. When the plan's rows are the relation's records in record-number order (one
  // relation stepped along its record numbers: no condition, filter, range, bookmarks,
  // reverse order or edit of the accessor), they are read from the relation in batches
  // under the read lock held for the run; otherwise each row's current record is given
  // alone. 0 or a negative code (recorded), as ForEachRow.
  using TBaseRecordsVisit = std::function<void(const uint8_t* records, size_t size,
                                               const int32_t* recNos, int32_t count)>;
  int16_t ForEachBaseRecord(const TBaseRecordsVisit& visit);
  // The columns (all, or the listed ones) computed from the accessors' current records
  // into a zeroed buffer: 0 or the negated code of the last failed calculation (that
  // column stays NULL).
  int16_t ComputeRecord(uint8_t* recBuffer, const std::vector<int16_t>* columns = nullptr);
  bool IsLive();
  const TQvlColumnOrigin& GetColumnOrigin(int16_t fieldNo) const {
    return FOrigins.at(size_t(fieldNo - 1));
  }
  // The record number of relation position rltnPos (in the accessor set's order) in row n.
  int32_t RowEntry(int32_t rowNo, int32_t rltnPos) const {
    return FRows[size_t(rowNo - 1) * FRowWidth + size_t(rltnPos)];
  }
  // The record of row n of the accessor set's first relation; -1 when there is no row n.
  int32_t BaseRecordNo(int32_t rowNo) const;
  // How many combinations the plan was asked for at the last Recalc.
  int64_t PlanRowsRead() const { return FPlanRowsRead; }
  // The last Recalc computed its sort keys from the base records in place (one relation,
  // every key a plain number or date column of it) instead of through result records.
  bool SortedInPlace() const { return FSortedInPlace; }
  // The last Recalc read the base records in batches (ForEachBaseRecord's batched path).
  bool ReadInBatches() const { return FReadInBatches; }

  // ---- the relation ----
  bool GetActive() override { return FUsingRowList; }
  bool GetReadOnly() override { return (FRights & 7) == 0; }
  bool GetExclusive() override { return (FRights & 256) != 0; }
  std::string GetFullName() override { return FName; }
  std::string GetName() override { return FName; }
  int16_t GetLevel() override { return FTableLevel; }
  int32_t GetRecordSize() override;
  int32_t GetRecordCount() override { return RowCount(); }
  int32_t GetConstraintCount() override { return 0; }
  TQvlCheckDef* GetConstraint(int32_t) override { return nullptr; }
  int32_t GetIntegrityRuleCount() override { return 0; }
  TQvlForeignKeyDef* GetIntegrityRule(int32_t) override { return nullptr; }
  int16_t DoOpen(bool force) override;
  void UpdateColumnInfo() override;
  int16_t DoClose() override;
  int16_t InitIndex(const std::string&, const TQvlSortDef*) override;
  int16_t NewIndex(const std::string&, const TQvlSortDef&, int32_t, const TQvlProgFun&) override;
  int32_t GetCapacity() override { return 100000; }
  int16_t GetBaseField(int16_t fieldNo, std::string& tableName, std::string& columnName) override;
  int16_t FindColumn(const std::string& name, bool caseSensitive) override;
  std::string GetPhysicalColumnName(int16_t fieldNo) override;
  TQvlSortDef* GetNativeSortDef() override { return &FIndexDef; }
  TQvlSortNo FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                       bool& reverse) override;
  int32_t GetFirstRecordNo() override { return RowCount() > 0 ? 1 : QvlNoRow; }
  int32_t GetNextRecordNo(int32_t recNo) override {
    return recNo >= 0 && recNo < RowCount() ? recNo + 1 : QvlNoRow;
  }
  int32_t GetPrevRecordNo(int32_t recNo) override {
    return recNo >= 2 && recNo <= RowCount() + 1 ? recNo - 1 : QvlNoRow;
  }
  int32_t GetLastRecordNo() override { return RowCount() > 0 ? RowCount() : QvlNoRow; }
  int16_t ReadRecord(int32_t recNo, uint8_t* recBuffer) override;
  int16_t InitRecord(uint8_t* recBuffer, bool preset) override;
  int32_t AppendRecord(uint8_t* recBuffer, const TQvlBlobDataList& blobs) override;
  int16_t ReplaceRecord(uint8_t* recBuffer, uint8_t* origRecBuffer, const TQvlBlobDataList& blobs,
                        int32_t recNo) override;
  int16_t DeleteRecord(uint8_t* recBuffer, int32_t recNo) override;
  // Deletes the rows' records from the highest record number down and stops at the first
  // failure: the number deleted, or that failure's code (LastClearedRows tells how many
  // went before it).
  int32_t ClearDat() override;
  int32_t LastClearedRows() const { return FLastClearedRows; }
  int16_t Flush(int64_t value) override;
  void CancelAutoNum(int32_t) override {}
  int16_t BerechneFormeln(uint8_t*, TQvlCalculationPurposes) override { return 0; }
  int32_t ReadNextRecordId() override { return 0; }
  int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx) override;
  int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                         AnsiString& memo) override;
  int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, AnsiString& data) override;
  int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, WideString& data) override;
  int16_t BeginRead(bool wait) override;
  void EndRead() override;
  int16_t BeginUpgrade(bool wait) override;
  int16_t BeginWrite(bool wait) override;
  int16_t BeginExclusive() override;
  void EndUpgrade() override;
  void EndWrite() override;
  void EndExclusive() override;
  int16_t CountReadLocks() override;
  int16_t CountWriteLocks() override;
  int16_t CheckUpdate() override;
  int16_t CheckEdit(int32_t recNo, IRelationListener* listener) override;
  int16_t SwitchEdit(int32_t oldRecNo, int32_t newRecNo) override;
  int16_t EndEdit(int32_t recNo) override;
  int16_t Check(TQvlRelation*, const TQvlProgFun&) override { return 0; }
  bool CanRealDelete() override { return true; }
  int16_t Setup(bool) override { return 0; }
  int16_t Undo() override;
  int16_t NetUsers() override;
  void RemoveInd(TQvlIndexNo) override;

private:
  static constexpr int32_t QvlNoRow = -19;
  int32_t RowCount() const { return FRowWidth ? int32_t(FRows.size() / FRowWidth) : 0; }
  TQvlRelation* PrimaryBaseRelation() const;
  TQvlAccessor* PrimaryAccessor() const;
  // Takes the read locks of the row relations, runs body, gives the locks back and puts
  // the accessors before their first record (also when body throws).
  int16_t RunPlanLocked(const std::function<void()>& body);
  // The relation records of a plan that steps only the accessor's record-number path, in
  // batches (see ForEachBaseRecord): false when the accessor's path is another one.
  bool VisitRecordOrderInBatches(TQvlAccessor& accessor, const TBaseRecordsVisit& visit);
  [[noreturn]] void Refuse(const std::string& what) const;
  // Positions every accessor on row n (1-based).
  int16_t GotoRow(int32_t rowNo);
  // The result record's columns of the primary relation written into the primary
  // accessor's record being edited.
  int16_t TransferToPrimary(const uint8_t* recBuffer, const TQvlBlobDataList& blobs);
  void RowDeleted(int32_t deletedRecordNo, int32_t movedRecordNo);
  void ForRelations(const std::function<void(TQvlRelation&)>& action);

  TQvlCatalog* FCatalog;
  std::string FName;
  int16_t FTableLevel = 6;
  int32_t FLastClearedRows = 0;
  int32_t FTopCount = 0;
  std::vector<TQvlColumnOrigin> FOrigins;
  std::unique_ptr<TQvlAccessorSet> FAccessors;
  std::unique_ptr<TQvlSqlVariableList> FVariables;
  std::unique_ptr<TQvlQueryExecutionPlan> FQEP;
  TQvlSortDef FIndexDef{"ResultOrder"};
  bool FUsingRowList = false;
  // Row n at entries (n-1)*FRowWidth .. n*FRowWidth-1.
  std::vector<int32_t> FRows;
  size_t FRowWidth = 0;
  // The accessors of the set in its order.
  std::vector<TQvlAccessor*> FRowAccessors;
  int64_t FPlanRowsRead = 0;
  bool FSortedInPlace = false;
  bool FReadInBatches = false;
};
