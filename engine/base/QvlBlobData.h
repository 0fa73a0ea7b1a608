// Memo and blob values carried beside a record.
#pragma once

#include "hvTexts.h"

#include <cstdint>
#include <vector>

struct TQvlBlobData {
  int32_t FieldNo = 0;
  AnsiString AnsiData;
  WideString WideData;
};
using TQvlBlobDataList = std::vector<TQvlBlobData>;

// Every entry's FieldNo 0 and both texts empty; the length is kept.
void ClearBlobDataList(TQvlBlobDataList& list);
