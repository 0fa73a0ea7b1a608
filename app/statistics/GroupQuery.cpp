/*
 * Turns a TGroupQuerySpec into a filtered query that is left closed. CountAliasOf serves both the
 * SELECT line and the default filter, so the two name the same count column.
 */
#include "GroupQuery.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlDbQuery.h"
#include "Schema.h"

#include <QString>

std::string CountAliasOf(const TGroupQuerySpec& spec) {
  return spec.CountAlias.empty() ? "C" + std::string(spec.Field) : std::string(spec.CountAlias);
}

// Field "SZALL" with the sum SUMNETT as SNETT gives "SELECT SZALL, COUNT(SZALL) as CSZALL,
// SUM(SUMNETT) as SNETT".
std::array<std::string, 3> GroupSqlLines(const TGroupQuerySpec& spec) {
  const std::string field(spec.Field);
  std::string select = "SELECT " + field + ", COUNT(" + field + ") as " + CountAliasOf(spec);
  for (const TGroupSum& sum : spec.Sums)
    if (!sum.Alias.empty())
      select += ", SUM(" + std::string(sum.Expression) + ") as " + std::string(sum.Alias);
  return {select, "FROM " + std::string(spec.Table), "GROUP BY " + field};
}

std::string GroupFilter(const TGroupQuerySpec& spec) {
  // The member's own filter replaces the default entirely, including its test for the empty value.
  // For "SZALL" the default is "SZALL <> '' and CSZALL > 0".
  if (!spec.Filter.empty()) return std::string(spec.Filter);
  return std::string(spec.Field) + " <> '' and " + CountAliasOf(spec) + " > 0";
}

namespace {
// The connection of a table named in any letter case, as the engine resolves names.
std::string DatabaseOf(std::string_view table) {
  const QString wanted = QString::fromUtf8(table.data(), qsizetype(table.size()));
  for (const Schema::TTable& candidate : Schema::Tables())
    if (QString::fromStdString(candidate.Name).compare(wanted, Qt::CaseInsensitive) == 0)
      return candidate.DatabaseName();
  // A table the schema does not list falls back to the connection of QvlDatabase1.
  return DataModule2().QvlDatabase1->DatabaseName();
}
} // namespace

std::unique_ptr<TQvlDbQuery> MakeGroupQuery(const TGroupQuerySpec& spec, const char* name) {
  auto query = std::make_unique<TQvlDbQuery>();
  query->SetName(name);
  query->SetDatabaseName(DatabaseOf(spec.Table));
  query->SetRequestLive(false);
  for (const std::string& line : GroupSqlLines(spec))
    query->SQL().Add(line);
  query->SetFilter(GroupFilter(spec));
  query->SetFiltered(true);
  return query;
}
