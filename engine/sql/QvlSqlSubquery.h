// Sub-queries of a SELECT command and the predicates that reach beyond the current rows.
//
// Each sub-query of a comparison (IN, EXISTS, ANY, SOME, ALL) is taken out of the command's
// syntax tree into a SELECT command of its own (a sub-command) before the tables are
// opened; its result relation is then bound to the comparison, and the syntax object goes
// back to the comparison when the command is unprepared.
//
// A sub-query is computed when a comparison first reads it in an execution of the
// enclosing command, and again only when a value it reads from an enclosing query has
// changed since (a correlated sub-query). Such a value (an outer reference) is a column of
// an enclosing query's relation, carried into the sub-query by a variable: the query whose
// relation has the column owns it; every query between that one and the reader depends on
// it and counts its changes.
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

class TQvlQuery;
class TQvlRecordAccess;
class TQvlSqlFulltextPredicate;
class TQvlSqlSelectExpression;
class TQvlSqlSubQueryComparison;

// One column of an enclosing query read by sub-queries: the variable that carries its
// value from the query's current row, and how often that value has changed.
class TQvlOuterValue {
public:
  TQvlOuterValue(TQvlQuery* owner, const std::string& name, TQvlRecordAccess* access,
                 int16_t fieldNo);
  TQvlOuterValue(const TQvlOuterValue&) = delete;
  TQvlOuterValue& operator=(const TQvlOuterValue&) = delete;

  TQvlQuery* Owner() const { return FOwner; }
  const std::string& Name() const { return FVariable.Name(); }
  TQvlSqlVariable& Variable() { return FVariable; }
  // Reads the column in the owner's current row; a value other than the one carried (or
  // the first one) becomes the variable's value and counts as a change.
  void Refresh();
  uint64_t Changes() const { return FChanges; }

private:
  TQvlQuery* FOwner;
  TQvlRecordAccess* FAccess;
  int16_t FFieldNo;
  TQvlSqlVariable FVariable;
  uint64_t FChanges = 0;
};

class TQvlSubQueries {
public:
  explicit TQvlSubQueries(TQvlQuery& owner);
  ~TQvlSubQueries();
  TQvlSubQueries(const TQvlSubQueries&) = delete;
  TQvlSubQueries& operator=(const TQvlSubQueries&) = delete;

  // Takes the sub-query of every comparison in the block (select list, ON, WHERE, HAVING)
  // out into a sub-command, and lists the full-text predicates.
  void Split(TQvlSqlSelectExpression& select);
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

  // The callback of the owner's conditions: a name that none of the owner's relations has
  // is looked up in the enclosing queries, innermost first.
  bool ResolveOuterReference(const std::string& name, TQvlSqlVariable*& variable);
  // Refreshes the enclosing values the owner reads; one that changed since the owner last
  // looked marks its result stale. True when the owner reads such values.
  bool CheckOuterValues();

private:
  struct TSplit {
    TQvlSqlSubQueryComparison* Comparison;
    std::unique_ptr<TQvlQuery> Command;
  };
  struct TDependency {
    TQvlOuterValue* Value;
    uint64_t Seen;
  };
  // The outer value of a column of the owner's own relations; none when they lack it.
  TQvlOuterValue* OwnOuterValue(const std::string& name);
  void AddDependency(TQvlOuterValue* value);

  TQvlQuery& FOwner;
  std::vector<TSplit> FSplits;
  std::vector<TQvlSqlFulltextPredicate*> FFulltextPredicates;
  std::vector<std::unique_ptr<TQvlOuterValue>> FOuterValues;
  std::vector<TDependency> FDependencies;
};
