// The table the crash tests of the flat interface change: "Items" (level 6) with a text
// column Name and a number column Qty, and a non-unique index ByName on Name.
#pragma once

#include "QvlInterface.h"
#include "QvlInterfaceFrame.h"

#include <gtest/gtest.h>

#include <string>

// Creates and opens "Items" in the session's database: its relation handle.
inline void CreateItemsTable(int16_t sess, int16_t& rltn) {
  TQvlFieldSpec fields[2] = {};
  QvlFillField(fields[0].Name, "Name");
  fields[0].FldType = 1;
  fields[0].Param = 20;
  QvlFillField(fields[1].Name, "Qty");
  fields[1].FldType = 16;
  TQvlTableInfo info{};
  QvlFillField(info.FileName, "Items");
  info.Level = 6;
  info.Capacity = 100;
  ASSERT_EQ(QvlSessCreateTable(sess, &info, u"", 2, fields, 0, nullptr, 0, nullptr, 0, nullptr), 0);
  rltn = QvlSessOpenTable(sess, u"Items", u"", 15, true, false);
  ASSERT_GT(rltn, 0);
  ASSERT_EQ(QvlRltnCreateIndex(rltn, u"ByName", u"Name", false, 100, nullptr), 0);
}

// Opens "Items" of the database at location again in a session of its own, with the table
// handle "Check" on it: the start of the checks after a crash run.
inline void OpenItemsForCheck(const std::u16string& location, int16_t& sess, int16_t& rltn,
                              int16_t& table) {
  sess = QvlCreateSession(location.c_str());
  ASSERT_GT(sess, 0);
  ASSERT_EQ(QvlSessOpenDb(sess, location.c_str(), u"", u"", 0, 0), 0);
  rltn = QvlSessOpenTable(sess, u"Items", u"", 15, true, false);
  ASSERT_GT(rltn, 0);
  table = QvlTableCreate(rltn, u"Check");
}
