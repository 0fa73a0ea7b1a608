// Sub-queries of a command (a SELECT, or an UPDATE's WHERE and SET values) and the
// predicates that reach beyond the current rows.
//
// Each sub-query of a comparison (IN, EXISTS, ANY, SOME, ALL) is taken out of the command's
// syntax tree into a SELECT command of its own (a sub-command) before the tables are
// opened; its result relation is then bound to the comparison, and the syntax object goes
// back to the comparison when the command is unprepared. An UPDATE's SET value from a
// query is a sub-command of the same kind, bound to no comparison.
//
// A sub-query is computed when a comparison first reads it in an execution of the
// enclosing command, and again only when a value it reads from an enclosing command has
// changed since (a correlated sub-query). Such a value (an outer reference) is a column of
// an enclosing command's relation, carried into the sub-query by a variable: the command
// whose relation has the column owns it; every query between that one and the reader
// depends on it and counts its changes.
//
// The full-text predicates of the command run their searches at each execution, before
// the rows are read.
#pragma once

#include "QplBase.h"
#include "QvlExpression.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlCommand;
class TQvlQuery;
class TQvlRecordAccess;
class TQvlSqlFulltextPredicate;
class TQvlSubQueries;
struct TQvlTouchedRelations;
class TQvlSqlQuery;
class TQvlSqlSelectExpression;
class TQvlSqlSubQueryComparison;

// One column of an enclosing command read by sub-queries: the variable that carries its
// value from the command's current row, and how often that value has changed.
class TQvlOuterValue {
public:
  TQvlOuterValue(TQvlSubQueries* owner, const std::string& name, TQvlRecordAccess* access,
                 int16_t fieldNo);
  TQvlOuterValue(const TQvlOuterValue&) = delete;
  TQvlOuterValue& operator=(const TQvlOuterValue&) = delete;

  // The sub-queries of the command whose row carries the value.
  TQvlSubQueries* Owner() const { return FOwner; }
  const std::string& Name() const { return FVariable.Name(); }
  TQvlSqlVariable& Variable() { return FVariable; }
  // Reads the column in the owner's current row; a value other than the one carried (or
  // the first one) becomes the variable's value and counts as a change.
  void Refresh();
  uint64_t Changes() const { return FChanges; }

private:
  TQvlSubQueries* FOwner;
  TQvlRecordAccess* FAccess;
  int16_t FFieldNo;
  TQvlSqlVariable FVariable;
  uint64_t FChanges = 0;
};

class TQvlSubQueries {
public:
  explicit TQvlSubQueries(TQvlCommand& owner);
  ~TQvlSubQueries();
  TQvlSubQueries(const TQvlSubQueries&) = delete;
  TQvlSubQueries& operator=(const TQvlSubQueries&) = delete;

  // The sub-queries of the command that holds the owner as a sub-command; none at top level.
  TQvlSubQueries* Parent() const { return FParent; }

  // Takes the sub-query of every comparison in the tree (a SELECT's block: select list,
  // ON, WHERE, HAVING; an UPDATE's WHERE) out into a sub-command, and lists the full-text
  // predicates.
  void Split(TQvlSqlSelectExpression& select);
  void Split(TQvlSearchCondition& condition);
  // A query whose first column's first row is a value of the owner (an UPDATE's SET value)
  // becomes a sub-command, set up, prepared and computed on demand like the others.
  TQvlQuery* AddValueQuery(std::unique_ptr<TQvlSqlQuery> query);
  // Computes a value query again when it is stale or an enclosing value it reads changed:
  // true when it was computed (its result's readers must go to the first row again).
  bool RefreshValueQuery(TQvlQuery& command);
  // Sets up every sub-command (its own sub-queries first) and binds its result to the
  // comparison: 0 or a negative code (recorded).
  int16_t SetupTables(TQvlSqlVariableList& parameters);
  // The second preparation phase of every sub-command: 0 or a negative code (recorded).
  int16_t InitExecution();
  // Before the owner computes its rows: every sub-query is marked stale (computed again
  // when first read) and the full-text searches run. 0 or a negative code (recorded).
  int16_t BeginExecution();
  // The sub-commands are unprepared and freed, each sub-query going back to its
  // comparison; outer references and dependencies are dropped.
  void Unprepare();
  int32_t Count() const { return static_cast<int32_t>(FSplits.size()); }
  TQvlQuery* GetSubCommand(int32_t index) const { return FSplits.at(size_t(index)).Command.get(); }
  // The relations the sub-commands read.
  void GetTouchedRelations(TQvlTouchedRelations& touched);

  // The callback of the owner's conditions: a name that none of the owner's relations has
  // is looked up in the enclosing queries, innermost first.
  bool ResolveOuterReference(const std::string& name, TQvlSqlVariable*& variable);
  // Refreshes the enclosing values the owner reads; one that changed since the owner last
  // looked marks its result stale. True when the owner reads such values.
  bool CheckOuterValues();

private:
  struct TSplit {
    TQvlSqlSubQueryComparison* Comparison; // none for a value query
    std::unique_ptr<TQvlQuery> Command;
  };
  struct TDependency {
    TQvlOuterValue* Value;
    uint64_t Seen;
  };
  // The outer value of a column of the owner's own relations; none when they lack it.
  TQvlOuterValue* OwnOuterValue(const std::string& name);
  void AddDependency(TQvlOuterValue* value);
  template <class TTree> void SplitTree(TTree& tree);
  // A sub-command of the owner over the query, reading the owner's columns as outer values.
  std::unique_ptr<TQvlQuery> MakeSubCommand(std::unique_ptr<TQvlSqlQuery> query);

  TQvlCommand& FOwner;
  TQvlSubQueries* FParent = nullptr;
  std::vector<TSplit> FSplits;
  std::vector<TQvlSqlFulltextPredicate*> FFulltextPredicates;
  std::vector<std::unique_ptr<TQvlOuterValue>> FOuterValues;
  std::vector<TDependency> FDependencies;
};
