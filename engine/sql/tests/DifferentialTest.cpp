// The differential run: SELECT statements generated from a fixed seed over small random
// tables (integers, texts, NULLs) run on this engine and on SQLite, whose results must
// agree (as multisets, or in order where ORDER BY fixes it). A statement that SQLite's
// dialect writes differently (quantified comparisons, SUBSTRING, CHAR_LENGTH, TOP) is
// given to SQLite in its own words with the same meaning. Then UPDATE and DELETE
// statements (with sub-queries in WHERE and SET) change both databases: the counts they
// report and every table's rows afterwards must agree.
//
// 1,200 statements and 360 writes always; 6,000 and 1,800 under ORMIDAL_LONG_TESTS=1.
#include "KillHarness.h"
#include "SqlTestSupport.h"
#include "SqliteTestSupport.h"

#include <algorithm>
#include <random>

namespace {

// One piece of SQL in this engine's words and in SQLite's.
struct TSql {
  std::string Engine;
  std::string Lite;
};

TSql Same(const std::string& text) {
  return {text, text};
}

TSql operator+(const TSql& a, const TSql& b) {
  return {a.Engine + b.Engine, a.Lite + b.Lite};
}

TSql operator+(const TSql& a, const std::string& b) {
  return {a.Engine + b, a.Lite + b};
}

TSql operator+(const std::string& a, const TSql& b) {
  return {a + b.Engine, a + b.Lite};
}

const char* const Texts[] = {"a", "b", "ab", "ba", "abc", "bc", "c"};

struct TTableData {
  std::vector<std::optional<int>> A, B;
  std::vector<std::optional<std::string>> C;
};

// One generated statement.
struct TStatement {
  TSql Text;
  bool Ordered = false;
};

class TGenerator {
public:
  TGenerator(uint32_t seed, std::vector<std::string> tables)
      : FRandom(seed), FTables(std::move(tables)) {}

  TStatement Next() {
    FAliasCount = 0;
    TStatement statement;
    std::vector<std::string> scope;
    const TSql from = From(scope);
    std::vector<std::string> none;
    TSql where;
    if (Pick(4) != 0) where = " WHERE " + Condition(2, scope, none, 0);
    const int shape = Pick(8);
    if (shape == 0) {
      statement.Text = Grouped(scope, from, where);
      return statement;
    }
    const bool distinct = shape == 1;
    TSql list;
    int columns = 0;
    if (Pick(8) == 0) {
      list = Same("*");
    } else {
      columns = 1 + Pick(3);
      FSelectList = true;
      for (int i = 0; i < columns; ++i) {
        if (i > 0) list = list + ", ";
        list = list + (Pick(3) == 0 ? TextExpression(1, scope) : IntExpression(1, scope));
      }
      FSelectList = false;
    }
    TSql order;
    int top = 0;
    if (columns > 0 && Pick(3) == 0) {
      // Every column a key: equal keys are equal rows, so the order is fixed.
      statement.Ordered = true;
      std::vector<int> positions(static_cast<size_t>(columns), 0);
      for (int i = 0; i < columns; ++i)
        positions[size_t(i)] = i + 1;
      std::shuffle(positions.begin(), positions.end(), FRandom);
      for (int i = 0; i < columns; ++i)
        order = order + (i == 0 ? " ORDER BY " : ", ") + std::to_string(positions[size_t(i)]) +
                (Pick(2) ? " DESC" : "");
      if (!distinct && Pick(3) == 0) top = 1 + Pick(4);
    }
    const std::string topText = top > 0 ? "TOP " + std::to_string(top) + " " : "";
    const TSql head = Same(distinct ? "SELECT DISTINCT " : "SELECT ") + TSql{topText, ""};
    statement.Text = head + list + " FROM " + from + where + order;
    if (top > 0) statement.Text.Lite += " LIMIT " + std::to_string(top);
    return statement;
  }

  // Aggregates grouped by one or two computed whole-number keys (arithmetic of columns
  // and literals, ABS, CHAR_LENGTH, CASE), over any FROM, perhaps with WHERE.
  TSql NextGroupedByExpression() {
    FAliasCount = 0;
    std::vector<std::string> scope;
    const TSql from = From(scope);
    std::vector<std::string> none;
    TSql where;
    if (Pick(3) == 0) where = " WHERE " + Condition(1, scope, none, 0);
    // A bare literal would be a column position to SQLite.
    auto key = [&] {
      TSql k;
      do
        k = IntExpression(1 + Pick(2), scope);
      while (k.Engine.find_first_not_of("-0123456789") == std::string::npos);
      return k;
    };
    const TSql first = key();
    TSql list = first, groupBy = " GROUP BY " + first;
    if (Pick(3) == 0) {
      const TSql second = key();
      if (second.Engine != first.Engine) {
        list = list + ", " + second;
        groupBy = groupBy + ", " + second;
      }
    }
    const int aggregates = 1 + Pick(3);
    for (int i = 0; i < aggregates; ++i)
      list = list + ", " + Aggregate(scope, false);
    return "SELECT " + list + " FROM " + from + where + groupBy;
  }

  // An UPDATE or DELETE of one of the tables, which it names in target. WHERE reads the
  // written table's row (by the table's name) and may hold sub-queries, also over the
  // written table; a SET value from a query reads other tables (an aggregate: one row).
  TSql NextWrite(std::string& target) {
    FAliasCount = 0;
    target = FTables[size_t(Pick(int(FTables.size())))];
    const std::vector<std::string> scope = {target}, none;
    const TSql where = Pick(5) != 0 ? " WHERE " + Condition(2, scope, none, 0) : Same("");
    if (Pick(3) == 0) return "DELETE FROM " + target + where;
    TSql value;
    if (Pick(2)) {
      value = IntExpression(1, scope);
      // A value that begins with "(" is read as a sub-query here.
      if (value.Engine[0] == '(') value = "0 + " + value;
    } else {
      FExcluded = target;
      value = ValueQuery(scope);
      FExcluded.clear();
    }
    TSql set = std::string(Pick(2) ? "A" : "B") + " = " + value;
    if (Pick(3) == 0) set = set + ", C = " + (Pick(4) == 0 ? Same("NULL") : TextLiteral());
    return "UPDATE " + target + " SET " + set + where;
  }

private:
  int Pick(int n) { return int(FRandom() % uint32_t(n)); }

  // COUNT, SUM, MIN or MAX over a column of the scope (integers only when asked).
  TSql Aggregate(const std::vector<std::string>& scope, bool integer) {
    const std::string& alias = AnyOf(scope);
    switch (Pick(integer ? 4 : 6)) {
    case 0:
      return Same("COUNT(*)");
    case 1:
      return "COUNT(" + Column(alias, Pick(3) == 0 ? "C" : "A") + ")";
    case 2:
      return "SUM(" + Column(alias, Pick(2) ? "A" : "B") + ")";
    case 3:
      return std::string(Pick(2) ? "MIN(" : "MAX(") + Column(alias, Pick(2) ? "A" : "B") + ")";
    default:
      return std::string(Pick(2) ? "MIN(" : "MAX(") + Column(alias, "C") + ")";
    }
  }

  // Aggregates, by up to two grouping columns or over all rows, perhaps with HAVING.
  TSql Grouped(const std::vector<std::string>& scope, const TSql& from, const TSql& where) {
    const int keys = Pick(3);
    TSql list, groupBy;
    for (int i = 0; i < keys; ++i) {
      const TSql key = Column(AnyOf(scope), Pick(3) == 0 ? "C" : Pick(2) ? "A" : "B");
      list = list + (i > 0 ? ", " : "") + key;
      groupBy = groupBy + (i > 0 ? ", " : " GROUP BY ") + key;
    }
    const int aggregates = 1 + Pick(3);
    for (int i = 0; i < aggregates; ++i)
      list = list + (keys > 0 || i > 0 ? ", " : "") + Aggregate(scope, false);
    TSql having;
    if (keys > 0 && Pick(3) == 0)
      having = " HAVING " + Aggregate(scope, true) + " " + Operator(Pick(6)) + " " + IntLiteral();
    return "SELECT " + list + " FROM " + from + where + groupBy + having;
  }

  // The first column of an aggregate's only row: a SET value that may read the row being
  // updated in its WHERE.
  TSql ValueQuery(const std::vector<std::string>& enclosing) {
    std::vector<std::string> scope;
    const TSql from = Table(scope);
    const TSql column = Aggregate(scope, true);
    const TSql where = Pick(4) != 0 ? " WHERE " + Condition(1, scope, enclosing, 1) : Same("");
    return "(SELECT " + column + " FROM " + from + where + ")";
  }

  std::string NewAlias(std::vector<std::string>& scope) {
    const std::string alias = "q" + std::to_string(++FAliasCount);
    scope.push_back(alias);
    return alias;
  }

  TSql Table(std::vector<std::string>& scope) {
    std::string table = FTables[size_t(Pick(int(FTables.size())))];
    while (table == FExcluded)
      table = FTables[size_t(Pick(int(FTables.size())))];
    return Same(table + " " + NewAlias(scope));
  }

  TSql From(std::vector<std::string>& scope) {
    switch (Pick(6)) {
    case 0:
    case 1:
      return Table(scope);
    case 2: {
      TSql from = Table(scope);
      return from + ", " + Table(scope);
    }
    default: {
      static const char* const joins[] = {
          " INNER JOIN ", " LEFT OUTER JOIN ", " RIGHT OUTER JOIN ", " FULL OUTER JOIN ",
          " JOIN ",       " LEFT JOIN "};
      TSql from = Table(scope);
      from = from + joins[Pick(6)] + Table(scope);
      std::vector<std::string> none;
      // An ON condition over both sides, mostly an equality.
      TSql on = Pick(3) != 0 ? Column(scope[scope.size() - 2], "A") + " = " +
                                   Column(scope.back(), Pick(2) ? "A" : "B")
                             : Condition(1, scope, none, 2);
      if (Pick(3) == 0) on = "(" + on + " AND " + Condition(0, scope, none, 2) + ")";
      if (Pick(6) == 0) on = "(" + on + " AND " + SubQuery(1, scope, 1) + ")";
      from = from + " ON " + on;
      if (Pick(4) == 0) from = from + ", " + Table(scope);
      return from;
    }
    }
  }

  static TSql Column(const std::string& alias, const char* column) {
    return Same(alias + "." + column);
  }

  const std::string& AnyOf(const std::vector<std::string>& scope) {
    return scope[size_t(Pick(int(scope.size())))];
  }

  TSql IntLiteral() { return Same(std::to_string(Pick(7) - 2)); }

  TSql TextLiteral() { return Same(std::string("'") + Texts[Pick(7)] + "'"); }

  TSql IntExpression(int depth, const std::vector<std::string>& scope) {
    const int choice = depth > 0 ? Pick(9) : Pick(3);
    switch (choice) {
    case 0:
    case 1:
      return Column(AnyOf(scope), Pick(2) ? "A" : "B");
    case 2:
      return IntLiteral();
    case 3:
      return "(" + IntExpression(depth - 1, scope) + " + " + IntExpression(depth - 1, scope) + ")";
    case 4:
      return "(" + IntExpression(depth - 1, scope) + " - " + IntExpression(depth - 1, scope) + ")";
    case 5:
      return "(" + IntExpression(depth - 1, scope) + " * " + IntLiteral() + ")";
    case 6:
      return "ABS(" + IntExpression(depth - 1, scope) + ")";
    case 7: {
      const TSql text = TextExpression(0, scope);
      return TSql{"CHAR_LENGTH(" + text.Engine + ")", "LENGTH(" + text.Lite + ")"};
    }
    default: {
      std::vector<std::string> none;
      // In a select list the condition may hold a sub-query (read when the row is).
      const TSql when =
          FSelectList && Pick(3) == 0 ? Condition(1, scope, none, 1) : Condition(0, scope, none, 2);
      return "(CASE WHEN " + when + " THEN " + IntExpression(depth - 1, scope) + " ELSE " +
             IntExpression(depth - 1, scope) + " END)";
    }
    }
  }

  TSql TextExpression(int depth, const std::vector<std::string>& scope) {
    const int choice = depth > 0 ? Pick(5) : Pick(2);
    switch (choice) {
    case 0:
      return Column(AnyOf(scope), "C");
    case 1:
      return Pick(2) ? Column(AnyOf(scope), "C") : TextLiteral();
    case 2:
      return "UPPER(" + TextExpression(depth - 1, scope) + ")";
    case 3:
      return "LOWER(" + TextExpression(depth - 1, scope) + ")";
    default: {
      const TSql text = TextExpression(depth - 1, scope);
      const std::string start = std::to_string(1 + Pick(3)), length = std::to_string(Pick(3));
      return TSql{"SUBSTRING(" + text.Engine + " FROM " + start + " FOR " + length + ")",
                  "SUBSTR(" + text.Lite + ", " + start + ", " + length + ")"};
    }
    }
  }

  static const char* Operator(int n) {
    static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    return ops[n];
  }

  // A condition over the scope's aliases; a sub-query may read the outer ones as well.
  TSql Condition(int depth, const std::vector<std::string>& scope,
                 const std::vector<std::string>& outer, int nesting) {
    std::vector<std::string> visible = scope;
    visible.insert(visible.end(), outer.begin(), outer.end());
    const int kinds = depth > 0 ? (nesting < 2 ? 14 : 11) : 8;
    switch (Pick(kinds)) {
    case 0:
    case 1:
      return IntExpression(1, visible) + " " + Operator(Pick(6)) + " " + IntExpression(1, visible);
    case 2:
      // Texts compare under the column's collation, which ignores case: no UPPER or LOWER
      // inside conditions.
      return TextExpression(0, visible) + " " + Operator(Pick(6)) + " " +
             TextExpression(0, visible);
    case 3:
      return Column(AnyOf(visible), Pick(3) == 0 ? "C"
                                    : Pick(2)    ? "A"
                                                 : "B") +
             (Pick(2) ? " IS NULL" : " IS NOT NULL");
    // The generator's picks keep the order the plain forms had (each piece is captured
    // where it is made), so the run generates the same statements.
    case 4: {
      // This engine reads the upper bound first: above it false, a null there unknown, and
      // within it the lower bound decides. SQLite is given that as a CASE.
      TSql value, low, high;
      bool negated = false;
      const TSql engine = (value = IntExpression(0, visible)) +
                          ((negated = Pick(3) == 0) ? " NOT" : "") + " BETWEEN " +
                          (low = IntExpression(0, visible)) + " AND " +
                          (high = IntExpression(0, visible));
      const std::string upper = "(" + value.Lite + ") <= (" + high.Lite + ")";
      const std::string lite = "(CASE WHEN " + upper + " THEN (" + value.Lite + ") >= (" +
                               low.Lite + ") ELSE " + upper + " END)";
      return TSql{engine.Engine, negated ? "NOT " + lite : lite};
    }
    case 5: {
      // This engine's IN list stops at the first item equal to the value, else the last
      // comparison decides: for SQLite, true when some item is equal, else the last item's.
      TSql value, last, items;
      bool negated = false;
      TSql list =
          (value = IntExpression(0, visible)) + ((negated = Pick(3) == 0) ? " NOT IN (" : " IN (");
      const int count = 1 + Pick(4);
      for (int i = 0; i < count; ++i) {
        list = list + (i > 0 ? ", " : "") + (last = Pick(6) == 0 ? Same("NULL") : IntLiteral());
        items = items + (i > 0 ? ", " : "") + last;
      }
      const std::string lite = "(CASE WHEN (" + value.Lite + ") IN (" + items.Lite +
                               ") THEN 1 ELSE (" + value.Lite + ") = " + last.Lite + " END)";
      return TSql{list.Engine + ")", negated ? "NOT " + lite : lite};
    }
    case 6: {
      // LIKE is two-valued here: a null does not match.
      static const char* const patterns[] = {"a%", "%b", "_", "a_", "%c%", "__%", "b%c"};
      TSql value;
      bool negated = false;
      std::string pattern;
      const TSql engine = (value = TextExpression(0, visible)) +
                          ((negated = Pick(3) == 0) ? " NOT LIKE '" : " LIKE '") +
                          (pattern = patterns[Pick(7)]) + "'";
      const std::string lite = "COALESCE((" + value.Lite + ") LIKE '" + pattern + "', 0)";
      return TSql{engine.Engine, negated ? "NOT " + lite : lite};
    }
    case 7:
      return "NOT (" + Condition(depth - 1, scope, outer, nesting) + ")";
    case 8:
      return "(" + Condition(depth - 1, scope, outer, nesting) + " AND " +
             Condition(depth - 1, scope, outer, nesting) + ")";
    case 9:
    case 10:
      return "(" + Condition(depth - 1, scope, outer, nesting) + " OR " +
             Condition(depth - 1, scope, outer, nesting) + ")";
    default:
      return SubQuery(depth, visible, nesting);
    }
  }

  // A sub-query comparison: IN, EXISTS or a quantified comparison; correlated when its
  // condition reads the enclosing aliases.
  TSql SubQuery(int depth, const std::vector<std::string>& enclosing, int nesting) {
    std::vector<std::string> scope;
    TSql from = Table(scope);
    if (Pick(5) == 0) {
      from = from + (Pick(2) ? " INNER JOIN " : " LEFT OUTER JOIN ") + Table(scope);
      from = from + " ON " + Column(scope[0], "B") + " = " + Column(scope[1], "A");
    }
    TSql where;
    const bool hasWhere = Pick(4) != 0;
    if (hasWhere) where = Condition(depth - 1, scope, enclosing, nesting + 1);
    const TSql whereText = hasWhere ? " WHERE " + where : Same("");
    const bool text = Pick(4) == 0;
    const TSql column = text ? Column(scope.back(), "C")
                        : Pick(4) == 0
                            ? "(" + Column(AnyOf(scope), "A") + " + " + IntLiteral() + ")"
                            : Column(scope.back(), Pick(2) ? "A" : "B");
    const TSql left = text ? TextExpression(0, enclosing) : IntExpression(0, enclosing);
    switch (Pick(4)) {
    case 0: {
      // The values of IN may come from a DISTINCT or grouped query.
      TSql head = Same("SELECT "), tail;
      const int shape = Pick(5);
      if (shape == 0) head = Same("SELECT DISTINCT ");
      if (shape == 1 && !text) {
        // Here a grouping column is a column of the result too (after the compared one).
        const TSql key = Column(scope.front(), "C");
        head = Same(Pick(2) ? "SELECT MAX(" : "SELECT MIN(");
        tail = TSql{"), " + key.Engine, ")"} + " FROM " + from + whereText + " GROUP BY " + key;
      } else {
        tail = " FROM " + from + whereText;
      }
      return left + (Pick(3) == 0 ? " NOT IN (" : " IN (") + head + column + tail + ")";
    }
    case 1:
      return std::string(Pick(3) == 0 ? "NOT " : "") + "EXISTS (SELECT * FROM " + from + whereText +
             ")";
    default: {
      // x op ANY/SOME/ALL (SELECT y ...): SQLite has no quantified comparisons; it is given
      // their definition row by row in three-valued logic.
      const std::string op = Operator(Pick(6));
      const int quantifier = Pick(3);
      const bool all = quantifier == 2;
      const TSql rows =
          " FROM " + from + " WHERE " + (hasWhere ? "(" + where + ")" : Same("1 = 1"));
      const std::string compare = "((" + left.Lite + ") " + op + " (" + column.Lite + "))";
      auto exists = [&](const std::string& test) {
        return "EXISTS (SELECT 1" + rows.Lite + " AND " + compare + " " + test + ")";
      };
      std::string lite;
      if (all)
        lite = "(CASE WHEN NOT EXISTS (SELECT 1" + rows.Lite + ") THEN 1 WHEN " +
               exists("IS FALSE") + " THEN 0 WHEN " + exists("IS NULL") + " THEN NULL ELSE 1 END)";
      else
        lite = "(CASE WHEN " + exists("IS TRUE") + " THEN 1 WHEN " + exists("IS NULL") +
               " THEN NULL ELSE 0 END)";
      static const char* const words[] = {" ANY", " SOME", " ALL"};
      const std::string engine = left.Engine + " " + op + words[quantifier] + " (SELECT " +
                                 column.Engine + " FROM " + from.Engine + whereText.Engine + ")";
      const bool negated = Pick(4) == 0;
      return TSql{(negated ? "NOT " : "") + engine, (negated ? "NOT " : "") + lite};
    }
    }
  }

  std::mt19937 FRandom;
  std::vector<std::string> FTables;
  int FAliasCount = 0;
  bool FSelectList = false;
  // A table no sub-query reads (a SET value's query leaves the written table alone: its
  // rows change while the statement runs, and the order of the changes is the engine's).
  std::string FExcluded;
};

} // namespace

class DifferentialTest : public SqlTest {
protected:
  void TearDown() override {
    if (FLite) sqlite3_close(FLite);
    SqlTest::TearDown();
  }

  // A table of columns A, B (integers) and C (text) here and in SQLite; an index on A when
  // asked.
  void MakeBoth(const std::string& name, const std::vector<TRow>& rows, bool indexA) {
    if (!FLite) {
      EXPECT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
      Lite("PRAGMA case_sensitive_like = ON");
    }
    std::string inserts;
    for (const TRow& row : rows)
      inserts += "INSERT INTO " + name + " VALUES (" + (row[0] ? *row[0] : "NULL") + ", " +
                 (row[1] ? *row[1] : "NULL") + ", " + (row[2] ? "'" + *row[2] + "'" : "NULL") +
                 ");";
    MakeTable(name,
              {{"A", qctLongInt, 0, qcoNullable, "", ""},
               {"B", qctLongInt, 0, qcoNullable, "", ""},
               {"C", qctString, 8, qcoNullable, "", ""}},
              rows,
              indexA ? std::vector<std::pair<std::string, std::string>>{{"ia", "A"}}
                     : std::vector<std::pair<std::string, std::string>>{});
    Lite("CREATE TABLE " + name + " (A INTEGER, B INTEGER, C TEXT)");
    if (!inserts.empty()) Lite(inserts);
  }

  // Three tables of one database, named with the suffix.
  std::vector<std::string> MakeDatabase(std::mt19937& random, int number) {
    std::vector<std::string> names;
    for (int t = 1; t <= 3; ++t) {
      const std::string name = "T" + std::to_string(t) + "_" + std::to_string(number);
      names.push_back(name);
      const int count = int(random() % 8);
      std::vector<TRow> rows;
      for (int i = 0; i < count; ++i) {
        auto number_ = [&]() -> TCell {
          const int n = int(random() % 7);
          return n == 0 ? TCell() : TCell(std::to_string(n - 2));
        };
        const TCell a = number_(), b = number_();
        const int c = int(random() % 8);
        rows.push_back({a, b, c == 7 ? TCell() : TCell(Texts[c])});
      }
      MakeBoth(name, rows, t == 2);
    }
    return names;
  }

  // The statement's rows here and in SQLite agree (in order when ordered).
  void ExpectAgreement(const TSql& text, bool ordered) {
    std::vector<std::string> ours = Query(text.Engine);
    std::vector<std::string> theirs = LiteRows(text.Lite);
    if (!ordered) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(ours, theirs) << text.Engine << "\nSQLite: " << text.Lite;
  }

  void Lite(const std::string& text) { LiteExec(FLite, text); }
  std::vector<std::string> LiteRows(const std::string& text) { return LiteQuery(FLite, text); }

  // A write here and in SQLite: the same count, and then the same rows in every table.
  void ExpectWriteAgreement(const TSql& text, const std::vector<std::string>& tables) {
    const std::string ours = Exec(text.Engine);
    std::string theirs;
    char* message = nullptr;
    if (sqlite3_exec(FLite, text.Lite.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
      theirs = std::to_string(sqlite3_changes(FLite));
    else
      theirs = std::string("sqlite error ") + (message ? message : "");
    sqlite3_free(message);
    EXPECT_EQ(ours, theirs) << text.Engine << "\nSQLite: " << text.Lite
                            << "\nlast error: " << Services->LastErrorMsg();
    for (const std::string& table : tables)
      ExpectAgreement(Same("SELECT * FROM " + table), false);
  }

  // Runs the statements of perDatabase, then the writes of writesPerDatabase, over each
  // of the databases.
  void Run(int databases, int perDatabase, int writesPerDatabase) {
    std::mt19937 random(20261214);
    for (int d = 1; d <= databases; ++d) {
      const std::vector<std::string> tables = MakeDatabase(random, d);
      TGenerator generator(uint32_t(1000 + d), tables);
      for (int i = 0; i < perDatabase; ++i) {
        const TStatement statement = generator.Next();
        ExpectAgreement(statement.Text, statement.Ordered);
      }
      TGenerator writes(uint32_t(5000 + d), tables);
      for (int i = 0; i < writesPerDatabase; ++i) {
        std::string target;
        const TSql write = writes.NextWrite(target);
        ExpectWriteAgreement(write, tables);
      }
    }
  }

  sqlite3* FLite = nullptr;
};

TEST_F(DifferentialTest, GeneratedStatementsAgreeWithSqlite) {
  // 1,200 statements over 12 databases (a few seconds); 6,000 over 60 in the long run.
  if (LongTestsWanted())
    Run(60, 100, 30);
  else
    Run(12, 100, 30);
}

// Grouping keys computed per row are computed straight from the records where they can
// be: the groups agree with SQLite's for keys of every shape, NULLs and joins included.
TEST_F(DifferentialTest, GroupsByComputedKeysAgreeWithSqlite) {
  std::mt19937 random(20261215);
  for (int d = 1; d <= 6; ++d) {
    const std::vector<std::string> tables = MakeDatabase(random, d);
    TGenerator generator(uint32_t(9000 + d), tables);
    for (int i = 0; i < 40; ++i)
      ExpectAgreement(generator.NextGroupedByExpression(), false);
  }
}

// Each fault the run found, in the smallest tables that show it.
TEST_F(DifferentialTest, FaultsTheRunFoundStayMended) {
  MakeBoth("P", {{"1", "1", "bc"}, {"2", std::nullopt, "abc"}, {std::nullopt, "3", "b"}}, false);
  MakeBoth("Q", {{"5", "1", "a"}, {"6", "1", "b"}, {"7", "9", "c"}}, true);
  // A CASE operand reports the relations its conditions read: the plan moved on the outer
  // relation alone when such a comparison failed, skipping rows that pass.
  ExpectAgreement(Same("SELECT p.A, q.A FROM P p, Q q WHERE q.B > (CASE WHEN p.C LIKE 'b%' THEN "
                       "p.A ELSE p.B END)"),
                  false);
  // ORDER BY 1 is the first column, also when a calculated column's text is "1".
  ExpectAgreement(Same("SELECT p.C, 1 FROM P p ORDER BY 1, 2"), true);
  ExpectAgreement(Same("SELECT p.A, 1, 2 FROM P p ORDER BY 2, 3, 1 DESC"), true);
  // Also in a DISTINCT or UNION result, whose order comes from the result table's index.
  ExpectAgreement(Same("SELECT DISTINCT 2, ABS(p.A) FROM P p ORDER BY 1, 2 DESC"), true);
  ExpectAgreement(Same("SELECT 2, p.A FROM P p UNION SELECT 2, q.A FROM Q q ORDER BY 1, 2 DESC"),
                  true);
  // A right join whose WHERE fails on the left row alone still logs the right rows that
  // join it: the outer pass gave them once more with the left side NULL.
  ExpectAgreement(
      Same("SELECT p.A, q.A FROM P p RIGHT OUTER JOIN Q q ON p.B = q.B WHERE p.C IS NULL"), false);
  // The first right row of the outer pass is a row: a cross join after it saw none and gave
  // that row with its first partner only.
  ExpectAgreement(Same("SELECT p.A, q.A, r.A FROM P p RIGHT OUTER JOIN Q q ON p.A = q.A, P r"),
                  false);
  ExpectAgreement(
      Same("SELECT p.A, q.A FROM P p FULL OUTER JOIN Q q ON p.B = q.B WHERE p.C IS NULL"), false);
}
