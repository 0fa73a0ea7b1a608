// The classic full-text index of a table of the catalog: the stop list is read from the
// table's own directory (a plain file name only), then the build runs over the table's
// Relation column, its relation table and its word table.
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlClassicFullText.h"
#include "QvlServices.h"
#include "hvDelCompat.h"

int16_t TQvlCatalog::CreateFullTextIndex(TQvlRltnIdx rltnIdx, const std::string& relationFieldName,
                                         const std::string& fields,
                                         const std::u16string& extendedCharSet, int16_t maskFieldNo,
                                         int32_t cut, const std::string& contraIndex, uint16_t mode,
                                         int32_t step, const TQvlProgFun& progressFunc,
                                         int32_t& sizeRelTable, int32_t& sizeIndexTable,
                                         int32_t& countRecordsRead) {
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table) return RecordError(155, {std::to_string(rltnIdx)});
  try {
    std::string dir, title, ext;
    SplitFileName(table->FileName(), dir, title, ext);
    const std::set<std::u16string> stopList = LoadWordList(*table->FileSystem(), dir, contraIndex);
    TClassicProgress progress;
    if (progressFunc)
      progress = [&progressFunc](int32_t done, int32_t total) { progressFunc(done, total); };
    return CreateClassicFullTextIndex(FServices->SessionHdl(), rltnIdx, relationFieldName, fields,
                                      extendedCharSet, maskFieldNo, stopList, cut, mode, step,
                                      progress, sizeRelTable, sizeIndexTable, countRecordsRead);
  } catch (const std::exception& e) {
    return int16_t(std::max<int32_t>(table->RecordException(e), -32768));
  }
}
