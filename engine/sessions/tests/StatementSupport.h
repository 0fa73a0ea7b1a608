// One SQL statement through the flat interface's statement routines, for the tests that
// drive a session by SQL.
#pragma once

#include "AnsiCodePage.h"
#include "QvlInterface.h"

#include <string>

// Creates, prepares and executes the statement on the session and deletes it again: the
// execution's result (the rows it returned or changed), or the first negative code.
inline int32_t ExecStatement(int16_t sess, const std::string& sql) {
  const int16_t stmt = QvlSessCreateStatement(sess);
  if (stmt <= 0) return stmt;
  int32_t r = QvlStmtSetSqlText(stmt, Utf8ToWide(sql).c_str());
  if (r >= 0) r = QvlStmtPrepare(stmt, 0);
  if (r >= 0) r = QvlStmtExecute(stmt);
  QvlStmtDelete(stmt);
  return r;
}
