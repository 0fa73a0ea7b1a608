// Shared helpers of the language's tests.
#pragma once

#include "QplSystem.h"
#include "QvlCommon.h"
#include "hvStrUtils.h"

#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <utility>

// The message and engine code of what a call raises.
template <typename F> std::pair<std::string, int> Raised(F f) {
  try {
    f();
  } catch (const EQvlEngine& e) {
    return {e.what(), e.Code()};
  } catch (const std::exception& e) {
    return {e.what(), 0};
  }
  return {"nothing", -1};
}

// Bytes as upper-case hex pairs separated by blanks.
inline std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Two open tables: Partner (relation 1: NEV String, TIP enumeration, OSSZEG Float, DATUM
// Date) and Szamla (relation 2: SZLASZ String, ERTEK Integer); the value name "Vevo" of an
// enumeration column is 2. Partner is the available relation.
class TFakeEnvironment : public TQplDbEnvironment {
public:
  TFakeEnvironment() : TQplDbEnvironment(&QplSystemLibrary(), nullptr) {
    TQvlRltnIdxSet available;
    IncludeRltnIdx(available, 1);
    SetAvailableRltnIdxs(available);
    SetPrimaryRltnIdx(1);
  }
  bool FindCursor(const std::string& name, TQvlRltnIdx& rltnIdx) const override {
    rltnIdx = DefaultCompareText(name, "Partner") == 0  ? 1
              : DefaultCompareText(name, "Szamla") == 0 ? 2
                                                        : 0;
    return rltnIdx > 0;
  }
  bool FindTableColumn(TQvlRltnIdx rltnIdx, const std::string& name, int16_t& columnNo,
                       const TQvlDataType*& type) const override {
    static const std::map<std::pair<int, std::string>, std::pair<int16_t, int16_t>> columns = {
        {{1, "NEV"}, {1, qctWideString}},
        {{1, "TIP"}, {2, qctEnum}},
        {{1, "OSSZEG"}, {3, qctFloat}},
        {{2, "SZLASZ"}, {1, qctWideString}},
        {{2, "ERTEK"}, {2, qctInt64}}};
    for (const auto& [key, column] : columns)
      if (key.first == rltnIdx && DefaultCompareText(key.second, name) == 0) {
        columnNo = column.first;
        type = TQvlDataType::GetQuorvelPLDataType(column.second);
        return true;
      }
    return false;
  }
  bool FindTableColumn(const std::string& name, TQvlRltnIdx& rltnIdx, int16_t& columnNo,
                       const TQvlDataType*& type) const override {
    rltnIdx = 1;
    return FindTableColumn(1, name, columnNo, type);
  }
  bool FindDbEnumValue(const std::string& name, int32_t& value) const override {
    value = DefaultCompareText(name, "Vevo") == 0 ? 2 : 0;
    return value > 0;
  }
};
