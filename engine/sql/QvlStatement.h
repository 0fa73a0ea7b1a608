// The engine's unit of SQL work on one open database: a statement holds its text (one
// or more commands separated by ";"), its named parameters and one executable command
// per parsed command. It is driven in this order: set the text, declare parameters (or
// let the parameters the text names be declared untyped), prepare, set parameter
// values, execute, read the result relation, unprepare.
//
// Results are signed 16-bit codes: 0 or a count for success, otherwise negative with the
// engine error recorded as the session's last error. The statement's own results use the
// flat interface's codes: -46 executed before prepared, -59 parse error, -60 a command
// failed, -64 a preparation step failed, -71 a parameter declared twice, -43 and -100 for
// parameter values.
#pragma once

#include "QplBase.h"
#include "QvlAccessorScope.h"
#include "QvlResultSet.h"
#include "QvlSqlCommand.h"

#include <memory>
#include <string>
#include <vector>

class TQvlCatalog;
class TQvlServices;
class TQvlSqlGrouping;
class TQvlSqlSetOperation;
class TQvlOuterValue;
class TQvlSubQueries;

enum TQvlCursorType : uint8_t { tctUnspecified, tctStatic, tctFirehouse, tctKeySet, tctLiveResult };

enum TQvlQueryType : uint8_t { tqtDirect, tqtUnion, tqtIntersect, tqtSimple, tqtGrouping };

// The relations a statement's commands touch: those they read, those they write (locked
// by the statement for its whole execution) and those a definition command manages (the
// restructuring takes what it needs; the statement locks them in neither way).
struct TQvlTouchedRelations {
  TQvlRltnIdxVector Read, Write, Managed;
  int ReadCount = 0, WriteCount = 0, ManagedCount = 0;
  void AddRead(TQvlRltnIdx rltnIdx) { AddToRltnIdxVector(Read, ReadCount, rltnIdx); }
  void AddWrite(TQvlRltnIdx rltnIdx) { AddToRltnIdxVector(Write, WriteCount, rltnIdx); }
  void AddManaged(TQvlRltnIdx rltnIdx) { AddToRltnIdxVector(Managed, ManagedCount, rltnIdx); }
};

// One executable command over its syntax object (owned).
class TQvlCommand {
public:
  TQvlCommand(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand);
  virtual ~TQvlCommand();
  TQvlCommand(const TQvlCommand&) = delete;
  TQvlCommand& operator=(const TQvlCommand&) = delete;

  TQvlSqlCommand* SqlCommand() const { return FSqlCommand.get(); }
  // Hands the syntax object back (a sub-query returning to its predicate).
  std::unique_ptr<TQvlSqlCommand> ReleaseSqlCommand() { return std::move(FSqlCommand); }
  TQplContext* Context() const { return FContext.get(); }

  // Opens the command's tables and builds its result: 0 or negative (recorded).
  virtual int16_t SetupTables(TQvlSqlVariableList& parameters) = 0;
  // The second preparation phase and the execution plan: 0 or negative (recorded).
  virtual int16_t InitExecution() = 0;
  // Rows returned or affected, or negative (recorded).
  virtual int32_t Execute() = 0;
  virtual void Unprepare();
  // Adds the relations the command reads, writes or manages.
  virtual void GetTouchedRelations(TQvlTouchedRelations&) {}
  // The rows the last Execute changed, also when it failed part-way (how far it got).
  int32_t RowsDone() const { return FRowsDone; }

protected:
  // The exception recorded as the session's last error: its negated code.
  int16_t RecordError(const std::exception& e) const;

  TQvlCatalog* FCatalog;
  std::unique_ptr<TQvlSqlCommand> FSqlCommand;
  std::unique_ptr<TQvlAccessorScope> FScope;
  std::unique_ptr<TQplContext> FContext;
  int32_t FRowsDone = 0;
};

// The SELECT command: a query syntax object turned into a result relation (a result set
// registered in the catalog) and its execution plan.
class TQvlQuery : public TQvlCommand {
public:
  TQvlQuery(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand);
  ~TQvlQuery() override;

  TQvlSqlQuery* SqlQuery() const { return static_cast<TQvlSqlQuery*>(FSqlCommand.get()); }
  TQvlCursorType RequestedCursorType() const { return FRequestedCursorType; }
  void SetRequestedCursorType(TQvlCursorType type) { FRequestedCursorType = type; }
  TQvlQueryType QueryType() const { return FQueryType; }
  // The result relation's index; 0 when none.
  TQvlRltnIdx ResultRltnIdx() const;
  // The result set of the plan: the result itself, or the rows a grouping reads.
  TQvlResultSet* ResultSet() const { return FResultSet; }
  // The grouping of a grouped, aggregated or DISTINCT select; null for other commands.
  const TQvlSqlGrouping* Grouping() const { return FGrouping.get(); }
  // The result's index in which a cursor reads it; 255 = record order.
  uint8_t LiveResultIndexNo() const;
  bool IsCorrelated();
  // The sub-queries taken out of the command's conditions, the outer references of its
  // own columns and the full-text predicates (QvlSqlSubquery); their parent is the
  // sub-queries of the command that holds this one as a sub-query.
  TQvlSubQueries& SubQueries() { return *FSubQueries; }

  int16_t SetupTables(TQvlSqlVariableList& parameters) override;
  int16_t InitExecution() override;
  int32_t Execute() override;
  void Unprepare() override;
  void GetTouchedRelations(TQvlTouchedRelations& touched) override;

private:
  int16_t OpenTables();
  int16_t ResolveTable(TQvlSqlTableReference* reference, TQvlSqlSelectExpression* select,
                       const std::string& tableName, const std::string& alias);
  int16_t ExpandSelectList(TQvlSqlSelectExpression& select);
  void PreparePhase1(TQvlSqlSelectExpression& select);
  void PreparePhase2(TQvlSqlSelectExpression& select);
  int16_t PrepareResult();
  // The columns of a result: of a plain select (tskSimple); of a grouping's intermediate
  // rows, aggregated elements left out (tskIntermediate); of a grouping's result table,
  // every element a nullable stored column (tskGroupResult).
  enum TSchemaKind : uint8_t { tskSimple, tskIntermediate, tskGroupResult };
  void BuildResultSchema(TQvlSqlSelectExpression* select,
                         std::vector<std::unique_ptr<TQvlColumnDef>>& columns,
                         std::vector<TQvlColumnOrigin>& origins, TSchemaKind kind = tskSimple);
  void BuildExecutionPlan();
  // Resolves a column name that none of a sub-query's relations has.
  TQvlOuterReferenceCallback OuterReferenceCallback();

  TQvlCursorType FRequestedCursorType = tctLiveResult;
  TQvlQueryType FQueryType = tqtDirect;
  // The relations opened for the command ("AliasFor" virtual relations), in FROM order.
  std::vector<TQvlRltnIdx> FUsedRelations;
  std::unique_ptr<TQvlAccessorSet> FAccessors; // until the result set takes it over
  TQvlAccessorSet* FAccessorSet = nullptr;
  TQvlResultSet* FResultSet = nullptr; // owned by the catalog's slot
  TQvlRltnIdx FResultRltnIdx = 0;
  uint8_t FLiveResultIndexNo = 255;
  // Grouped, aggregated and DISTINCT selects: the result table filled from FResultSet.
  std::unique_ptr<TQvlSqlGrouping> FGrouping;
  // UNION, EXCEPT, INTERSECT.
  std::unique_ptr<TQvlSqlSetOperation> FSetOperation;
  std::unique_ptr<TQvlSubQueries> FSubQueries;
  // Whether the prepared command reads outer rows, found once its plan is built (a walk
  // of its whole tree) and kept until it is unprepared: -1 not known yet.
  int8_t FCorrelated = -1;
};

class TQvlCommandList {
public:
  // Creates the command for the syntax object's kind.
  void AddSqlCommand(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand);
  void Clear() { FCommands.clear(); }
  int32_t CommandCount() const { return int32_t(FCommands.size()); }
  TQvlCommand* GetCommand(int32_t index) const { return FCommands.at(size_t(index)).get(); }

private:
  std::vector<std::unique_ptr<TQvlCommand>> FCommands;
};

class TQvlStatement {
public:
  explicit TQvlStatement(TQvlCatalog* catalog);
  ~TQvlStatement();
  TQvlStatement(const TQvlStatement&) = delete;
  TQvlStatement& operator=(const TQvlStatement&) = delete;

  TQvlCatalog* Catalog() const { return FCatalog; }
  TQvlCursorType RequestedCursorType() const { return FRequestedCursorType; }
  void SetRequestedCursorType(TQvlCursorType type) { FRequestedCursorType = type; }
  int32_t LastErrorRow() const { return FLastErrorRow; }
  int32_t LastErrorCol() const { return FLastErrorCol; }
  TQvlSqlVariableList& Parameters() { return FParameters; }
  TQvlCommandList& Commands() { return FCommands; }

  // Parses the text command by command: 0, or -59 with the parse error recorded and its
  // row and column kept. A prepared statement is unprepared first.
  int16_t SetText(const std::string& text);
  // One ready syntax object in place of the commands.
  void SetSqlCommand(std::unique_ptr<TQvlSqlCommand> sqlCommand);
  // Above 0: "?" parameters (named Param1, Param2 ...) and the ODBC dialect.
  int16_t SetCompat(int16_t compat) {
    FCompat = compat;
    return 0;
  }
  // 0, or -71 when the name is declared already. Type codes as the flat interface's.
  int16_t AddParameter(const std::string& name, int8_t paramType, int32_t paramSpec);
  // Every parameter's value dropped; the declarations stay.
  void ClearParams();
  // The flat interface's form: the value as text; size -1 for null. 0, -43 or -100.
  int16_t SetParamValue(const std::string& name, const std::string& paramValue, int32_t paramSize);
  // A typed value: 0, or -43 for an unknown name (engine error 50 recorded).
  int16_t SetParamValue(const std::string& name, const TQvlDataValue& value,
                        const TQvlDataType* dataType);
  // The parameter at a position (from 1): the "?" parameter of that position (named
  // "Param" and the position), else the parameter at that place in declaration order.
  int16_t SetParamValue(int32_t position, const TQvlDataValue& value, const TQvlDataType* dataType);

  int16_t Prepare();
  bool IsPrepared() const { return FPrepared; }
  // Rows affected or returned; -46 before Prepare, -47 when a table to write or read is
  // locked by somebody else (nothing executed), -60 when a command failed. The write
  // locks of every written table, then the read locks of every read table are held for
  // the whole execution; a failure undoes nothing already written.
  int32_t Execute();
  // The rows the last Execute changed, also when it failed part-way: how far it got.
  int32_t RowsAffected() const { return FRowsAffected; }
  void Unprepare();

  // A text read for TakeLiterals: its shape (every token but its literals) and its literals
  // as the parser makes them.
  struct TLiteralText {
    std::string Shape;
    std::vector<std::unique_ptr<TQvlSimpleFactor>> Literals;
    int16_t Compat = 0;
  };
  // Reads a text for TakeLiterals in this statement's dialect; false when it does not cut
  // into tokens.
  bool ReadLiterals(const std::string& text, TLiteralText& read) const;
  // The shape of a one-row INSERT of literal values (the same for every text that reads
  // alike but for the literals' values); empty for any other statement.
  const std::string& LiteralShape();
  // A prepared one-row INSERT of literal values takes the values of a text of its shape
  // and stays prepared, so that a run of such INSERTs is read and prepared once. False,
  // with the statement as it was, when the text is not of its shape or reads a value of
  // another type; false, unprepared, when a value cannot be prepared where the last one
  // stood (its column's type takes it otherwise or not at all): the text is then to be
  // set anew.
  bool TakeLiterals(const TLiteralText& read);

  // The result relation of the last SELECT command; 0 when none.
  TQvlRltnIdx ResultRltnIdx() const;
  uint8_t ResultIndexNo() const;
  // The last SELECT command's execution plan in words; empty when none. A grouping that has
  // run adds a line with the way it found its groups ("GROUP BY hash", "GROUP BY sort",
  // "GROUP BY index order", "GROUP BY index alone").
  std::string PlanText() const;

private:
  TQvlQuery* LastQuery() const;
  // Parameters the commands name but nobody declared become untyped parameters.
  void DeclareNamedParameters();
  // Notes the values of a one-row INSERT of literal values, for TakeLiterals; forgets them
  // when the commands go.
  void NoteLiterals(const std::string& text);
  void ForgetLiterals();

  TQvlCatalog* FCatalog;
  TQvlCursorType FRequestedCursorType = tctUnspecified;
  int16_t FCompat = 0;
  TQvlSqlVariableList FParameters;
  TQvlCommandList FCommands;
  int32_t FLastErrorRow = 0;
  int32_t FLastErrorCol = 0;
  int32_t FRowsAffected = 0;
  bool FPrepared = false;
  // A one-row INSERT of literal values: each value's literal, with the type and text it
  // was read with, and the text; its shape once a TakeLiterals has read it.
  struct TLiteral {
    TQvlSimpleFactor* Factor;
    const TQvlDataType* ReadType;
    std::string ReadText;
  };
  std::vector<TLiteral> FLiterals;
  std::string FLiteralText;
  std::string FLiteralShape;
};
