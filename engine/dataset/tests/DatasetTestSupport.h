// Helpers of the dataset component tests: engine sessions and databases in a fresh
// directory, made through the flat interface.
#pragma once

#include "AnsiCodePage.h"
#include "DbTypes.h"
#include "FieldSpecs.h"
#include "QvlInterface.h"
#include "TestDir.h"

#include <algorithm>
#include <functional>
#include <string>

inline TQvlFieldSpec MakeField(const std::string& name, int16_t type, int32_t param,
                               uint8_t options = 32, const std::string& selectOrLink = "") {
  return MakeFieldSpec(name, type, param, options, selectOrLink);
}

// Creates a directory database at location (its own session); true on success. A
// managed database keeps system tables, enciphered (Blowfish) under key when one is given.
inline bool CreateDirectoryDatabase(const std::string& location, const std::string& key = "",
                                    bool managed = false) {
  const int16_t sess = QvlCreateSession(U(location).c_str());
  if (sess <= 0) return false;
  const int16_t r = QvlSessCreateDatabase(sess, 0, U(location).c_str(), managed ? 1 : 0,
                                          key.empty() ? 0 : 5, U(key).c_str());
  QvlSessDelete(sess);
  return r == 0;
}

// Creates a level-6 table with a text and a number column in the open database of sess.
inline bool CreateSimpleTable(int16_t sess, const std::string& name) {
  TQvlFieldSpec fields[] = {MakeField("Name", 1, 20), MakeField("Amount", 3, 2)};
  TQvlTableInfo info{};
  FillSpecText(info.FileName, name);
  info.Level = 6;
  info.Capacity = 100;
  return QvlSessCreateTable(sess, &info, u"", 2, fields, 0, nullptr, 0, nullptr, 0, nullptr) == 0;
}

// The message of the EDatabaseError that action raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}
