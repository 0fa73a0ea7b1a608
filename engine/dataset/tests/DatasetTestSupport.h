// Helpers of the dataset component tests: engine sessions and databases in a fresh
// directory, made through the flat interface.
#pragma once

#include "AnsiCodePage.h"
#include "DbTypes.h"
#include "QvlInterface.h"
#include "TestDir.h"

#include <algorithm>
#include <functional>
#include <string>

inline std::u16string U(const std::string& text) {
  return Utf8ToWide(text);
}

template <size_t N> void FillText(char16_t (&field)[N], const std::string& text) {
  const std::u16string wide = U(text);
  const size_t count = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), count, field);
  field[count] = 0;
}

inline TQvlFieldSpec MakeField(const std::string& name, int16_t type, int32_t param,
                               uint8_t options = 32, const std::string& selectOrLink = "") {
  TQvlFieldSpec f{};
  FillText(f.Name, name);
  f.FldType = type;
  f.Param = param;
  f.Options = options;
  FillText(f.SelectOrLink, selectOrLink);
  return f;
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
  FillText(info.FileName, name);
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
