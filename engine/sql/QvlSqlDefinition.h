// The definition commands: CREATE TABLE, CREATE INDEX and CREATE FULLTEXTINDEX, ALTER
// TABLE, UPDATE INDEX and UPDATE FULLTEXTINDEX, DROP TABLE, DROP INDEX and DROP
// FULLTEXTINDEX. Each works on one table of the database directory (a plain name: no
// directory part, drive or ".."). The statement does not lock that table: the catalog's
// and the table's restructuring take the exclusive use they need.
//
// Execute answers 0 (or the operation's non-negative result) or a negative code with the
// engine error recorded.
#pragma once

#include "QvlStatement.h"

class TQvlBaseTable;

// The definition command for a data-definition syntax object; none for another kind.
std::unique_ptr<TQvlCommand> CreateDefinitionCommand(TQvlCatalog* catalog,
                                                     std::unique_ptr<TQvlSqlCommand>& sqlCommand);

class TQvlDdlCommand : public TQvlCommand {
public:
  using TQvlCommand::TQvlCommand;

  // Opens the command's table where the command needs it open: 0 or negative (recorded).
  int16_t SetupTables(TQvlSqlVariableList& parameters) override;
  int16_t InitExecution() override { return 0; }
  void GetTouchedRelations(TQvlTouchedRelations& touched) override;

protected:
  // Whether the table is opened at preparation.
  virtual bool OpensTable() const { return true; }
  // TryOpenTable with the command's rights: a relation index, or negative (recorded).
  TQvlRltnIdx OpenTable(bool withRelTables);
  // The open base table of the command's table name; none (88 recorded) when there is none.
  TQvlBaseTable* FindTable();
  virtual bool WithRelTables() const { return true; }
};

// CREATE TABLE, CREATE INDEX and CREATE FULLTEXTINDEX.
class TQvlCreateCommand : public TQvlDdlCommand {
public:
  using TQvlDdlCommand::TQvlDdlCommand;
  int32_t Execute() override;

protected:
  bool OpensTable() const override;

private:
  int32_t CreateTable(TQvlSqlCreateTableCommand& create);
  int32_t CreateIndex(TQvlSqlCreateIndexCommand& create);
  int32_t CreateFulltextIndex(TQvlSqlCreateFulltextIndexCommand& create);
};

class TQvlAlterTableCommand : public TQvlDdlCommand {
public:
  using TQvlDdlCommand::TQvlDdlCommand;
  TQvlSqlAlterTableCommand* SqlAlterTableCommand() const {
    return static_cast<TQvlSqlAlterTableCommand*>(FSqlCommand.get());
  }
  int32_t Execute() override;
};

class TQvlUpdateIndexCommand : public TQvlDdlCommand {
public:
  using TQvlDdlCommand::TQvlDdlCommand;
  TQvlSqlUpdateIndexCommand* SqlUpdateIndexCommand() const {
    return static_cast<TQvlSqlUpdateIndexCommand*>(FSqlCommand.get());
  }
  int32_t Execute() override;

protected:
  bool WithRelTables() const override { return false; }
};

class TQvlDropCommand : public TQvlDdlCommand {
public:
  using TQvlDdlCommand::TQvlDdlCommand;
  TQvlSqlDropCommand* SqlDropCommand() const {
    return static_cast<TQvlSqlDropCommand*>(FSqlCommand.get());
  }
  int32_t Execute() override;
};
