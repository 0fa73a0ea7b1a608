// The grouped count queries of the distribution and summary windows: one text column of a
// register, the number of records per value (the alias C followed by the column's name,
// or the member's own) and optionally sums, grouped by the column, with no ORDER BY; a
// filter drops the empty value and any group that counts nothing. The number of rows that
// pass the filter is the number of distinct non-empty values.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

class TQvlDbQuery;

// A sum of a grouped query: SUM(Expression) as Alias.
struct TGroupSum {
  std::string_view Expression{}; // "SUMNETT"
  std::string_view Alias{};      // "SNETT"
};

// The grouped query of one column.
struct TGroupQuerySpec {
  std::string_view Table{};        // as the FROM line spells it, "In_Szamla"
  std::string_view Field{};        // the grouped column, "SZALL"
  std::string_view CountAlias{};   // empty: "C" followed by Field
  std::array<TGroupSum, 3> Sums{}; // in SELECT order; unused: empty Alias
  std::string_view Filter{};       // empty: "<Field> <> '' and <CountAlias> > 0"
};

std::string CountAliasOf(const TGroupQuerySpec& spec);
// The three SQL lines: "SELECT F, COUNT(F) as CF[, SUM(x) as S…]", "FROM T", "GROUP BY F".
std::array<std::string, 3> GroupSqlLines(const TGroupQuerySpec& spec);
std::string GroupFilter(const TGroupQuerySpec& spec);

// A read-only query component on the connection that holds the register's table (the
// invoice tables have one of their own), its SQL and filter set, Filtered on, inactive.
std::unique_ptr<TQvlDbQuery> MakeGroupQuery(const TGroupQuerySpec& spec, const char* name);
