// The table the crash tests of the flat interface change: "Items" (level 6) with a text
// column Name and a number column Qty, and a non-unique index ByName on Name.
#pragma once

#include "FaultFileSystem.h"
#include "QvlInterface.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The Name of the n-th row a crash run writes.
inline std::string NameOf(int n) {
  return "item" + std::to_string(1000 + n);
}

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

// The start of a crash run: "Items" of the database at location opened in a session of its
// own whose data files lie behind faulty (the session owns it), with the table handle
// cursorName on it, and the kill and the failures armed counting from the changes made so
// far. Answers the table handle; -1000 when the database does not open, -1001 without a
// handle.
struct TItemsUnderFaults {
  int16_t Sess = 0;
  int16_t Rltn = 0;
  TFaultFileSystem* Faulty = nullptr;
};
inline int16_t OpenItemsUnderFaults(const std::u16string& location,
                                    std::unique_ptr<TFaultFileSystem> faulty,
                                    const char16_t* cursorName, int64_t killAt, int64_t failFrom,
                                    TItemsUnderFaults& run) {
  run.Sess = QvlCreateSession(location.c_str());
  if (run.Sess < 1 || QvlSessOpenDb(run.Sess, location.c_str(), u"", u"", 0, 0) != 0)
    return -1000;
  run.Faulty = faulty.get();
  LocalSessionOfHandle(run.Sess)->Services()->SetDataFileSystem(std::move(faulty));
  run.Rltn = QvlSessOpenTable(run.Sess, u"Items", u"", 15, true, false);
  const int16_t t = QvlTableCreate(run.Rltn, cursorName);
  if (t < 1) return -1001;
  if (killAt > 0) run.Faulty->KillAt(run.Faulty->Changes() + killAt);
  if (failFrom >= 0) run.Faulty->FailFrom(run.Faulty->Changes() + failFrom);
  return t;
}
