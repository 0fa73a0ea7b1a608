/*
 * Empties the entries of a blob list in place, so the list can be filled again.
 */
#include "QvlBlobData.h"

void ClearBlobDataList(TQvlBlobDataList& list) {
  for (TQvlBlobData& d : list) {
    d.FieldNo = 0;
    d.AnsiData.clear();
    d.WideData.clear();
  }
}
