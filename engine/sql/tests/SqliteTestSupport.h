// SQLite beside the engine in tests that compare answers: statements run for their
// effect, and a query's rows as texts in the engine tests' form (fields joined by "|",
// NULL for a missing value).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

inline void LiteExec(sqlite3* lite, const std::string& text) {
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(lite, text.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << "\n"
      << text;
  sqlite3_free(message);
}

// The rows in SQLite's order; a failure as one row "sqlite error ..." at its place.
inline std::vector<std::string> LiteQuery(sqlite3* lite, const std::string& text) {
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(lite, text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    return {std::string("sqlite error ") + sqlite3_errmsg(lite)};
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::string line;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      if (c > 0) line += "|";
      switch (sqlite3_column_type(statement, c)) {
      case SQLITE_NULL:
        line += "NULL";
        break;
      case SQLITE_INTEGER:
        line += std::to_string(sqlite3_column_int64(statement, c));
        break;
      default:
        line += reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        break;
      }
    }
    rows.push_back(line);
  }
  if (step != SQLITE_DONE) rows.push_back(std::string("sqlite error ") + sqlite3_errmsg(lite));
  sqlite3_finalize(statement);
  return rows;
}
