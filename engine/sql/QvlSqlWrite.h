// The write commands: INSERT (a VALUES list or the rows of a query), UPDATE (SET values,
// also from a sub-query, for the records WHERE selects) and DELETE (the records WHERE
// selects, or all). Each opens its target table writable under the accessor
// "WriteCommand_Base"; the statement write-locks the target for its whole execution, so
// the changes of one statement reach the files together at the next flush.
//
// Execute answers the rows changed, or a negative code with the engine error recorded.
// A failure part-way undoes nothing: the rows changed before it stay changed, and
// RowsDone tells how many they are (UPDATE and DELETE change whole records, one after
// the other, so the table holds the old or the new state of every record).
#pragma once

#include "QvlCatalog.h"
#include "QvlStatement.h"

class TQvlAccessor;
class TQvlAccessorSet;
class TQvlSubQueries;

// The write command for an INSERT, UPDATE or DELETE syntax object; none for another kind
// (the object is then left where it was).
std::unique_ptr<TQvlCommand> CreateWriteCommand(TQvlCatalog* catalog,
                                                std::unique_ptr<TQvlSqlCommand>& sqlCommand);

// A table name of an SQL command names a table inside the database directory: a plain
// name without a directory part, drive or "..".
bool IsPlainSqlTableName(const std::string& name);

// Whether a foreign key of an open table names the table as its parent; with
// writingRulesOnly, one whose rule writes the child rows (cascade or SET NULL).
bool IsNamedByForeignKey(TQvlCatalog& catalog, TQvlRelation* table, bool writingRulesOnly);

class TQvlWriteCommand : public TQvlCommand {
public:
  TQvlWriteCommand(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand);
  ~TQvlWriteCommand() override;

  // Sub-commands are set up, the target table opened, the parameters bound and the
  // values prepared: 0 or negative (recorded).
  int16_t SetupTables(TQvlSqlVariableList& parameters) override;
  // The conditions prepared: 0 or negative (recorded).
  int16_t InitExecution() override;
  void Unprepare() override;
  // The sub-commands' and sub-queries' relations read, the target written.
  void GetTouchedRelations(TQvlTouchedRelations& touched) override;

protected:
  // Opens the target table and makes the context with the accessor "WriteCommand_Base".
  virtual int16_t OpenTables();
  // The first preparation phase after OpenTables: raises on failure.
  virtual void PreparePhase1() {}
  virtual void PreparePhase2() {}
  // Sub-queries taken out into queries of their own, before the target is opened.
  virtual int16_t SplitSubQueries() { return 0; }
  // The sub-commands executed (their rows computed): 0 or negative (recorded).
  int16_t ExecuteSubCommands();
  // Runs a step that raises, recording an exception: the step's result or the negated code.
  template <class TStep> int32_t Guarded(TStep step);

  TQvlAccessor* TargetAccessor() const { return FTarget; }
  TQvlRltnIdx TargetRltnIdx() const { return FTargetRltnIdx; }
  TQvlQuery* AddSubQuery(std::unique_ptr<TQvlSqlQuery> query, TQvlCursorType cursorType);

  // Queries that give the command its rows (INSERT's source, DELETE's selection).
  std::vector<std::unique_ptr<TQvlQuery>> FSubCommands;
  // Queries that read the command's rows: an UPDATE's WHERE comparisons and SET values,
  // computed on demand and again when a column of the target they read changes.
  std::unique_ptr<TQvlSubQueries> FSubQueries;
  std::unique_ptr<TQvlAccessorSet> FAccessors;
  TQvlAccessor* FTarget = nullptr;
  TQvlRltnIdx FTargetRltnIdx = 0;
  // The child tables whose foreign keys name the target, held open while the command is
  // prepared so that every row's change meets their rules (an INSERT changes no parent row).
  TQvlCatalog::TQvlRuleTables FRuleTables;
  bool FChangesParentRows = true;
};

class TQvlInsertCommand : public TQvlWriteCommand {
public:
  TQvlInsertCommand(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand)
      : TQvlWriteCommand(catalog, std::move(sqlCommand)) {
    FChangesParentRows = false;
  }
  TQvlSqlInsertCommand* SqlInsertCommand() const {
    return static_cast<TQvlSqlInsertCommand*>(FSqlCommand.get());
  }
  int32_t Execute() override;
  void Unprepare() override;

protected:
  int16_t SplitSubQueries() override;
  int16_t OpenTables() override;
  void PreparePhase1() override;

private:
  int32_t ExecuteValues();
  int32_t ExecuteQuery();
  // The column names the INSERT fills (its list, or the table's first columns).
  std::vector<std::string> FColumnNames;
  // Column expressions added for an INSERT that lists none, removed at Unprepare.
  int32_t FAddedColumns = 0;
};

class TQvlUpdateCommand : public TQvlWriteCommand {
public:
  using TQvlWriteCommand::TQvlWriteCommand;
  TQvlSqlUpdateCommand* SqlUpdateCommand() const {
    return static_cast<TQvlSqlUpdateCommand*>(FSqlCommand.get());
  }
  int32_t Execute() override;
  void Unprepare() override;

protected:
  int16_t SplitSubQueries() override;
  int16_t OpenTables() override;
  void PreparePhase1() override;
  void PreparePhase2() override;

private:
  // The SET positions whose sub-query became a sub-command, in order, with that
  // sub-command and the accessor of its result in the command's context.
  std::vector<int32_t> FSubQueryPositions;
  std::vector<TQvlQuery*> FValueCommands;
  std::vector<TQvlAccessor*> FValueAccessors;
};

class TQvlDeleteCommand : public TQvlWriteCommand {
public:
  using TQvlWriteCommand::TQvlWriteCommand;
  TQvlSqlDeleteCommand* SqlDeleteCommand() const {
    return static_cast<TQvlSqlDeleteCommand*>(FSqlCommand.get());
  }
  int32_t Execute() override;

protected:
  int16_t SplitSubQueries() override;

private:
  // DELETE without WHERE, record by record through the target's accessor.
  int32_t DeleteOneByOne();
};
