// One SQL statement run through the flat interface, for the tests that drive a session by
// its handle alone.
#pragma once

#include "AnsiCodePage.h"
#include "QvlInterface.h"

#include <string>

// Creates, prepares, executes and deletes a statement: its result (rows affected or found),
// or a negative code.
inline int32_t ExecStatement(int16_t sess, const std::string& sql) {
  const int16_t stmt = QvlSessCreateStatement(sess);
  if (stmt <= 0) return stmt;
  int32_t r = QvlStmtSetSqlText(stmt, Utf8ToWide(sql).c_str());
  if (r >= 0) r = QvlStmtPrepare(stmt, 0);
  if (r >= 0) r = QvlStmtExecute(stmt);
  QvlStmtDelete(stmt);
  return r;
}
