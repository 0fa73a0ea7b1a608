#include "QvlImportExport.h"

#include "AnsiCodePage.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlCursor.h"
#include "QvlExtTable.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexDefs.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlServices.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int16_t MapEntry(const TQvlColumnMap& columnMap, int16_t fieldNo) {
  return size_t(fieldNo) <= columnMap.size() ? columnMap[size_t(fieldNo - 1)] : int16_t(0);
}

int32_t Clamp32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// An SQL condition prepared on one relation alone; none for an empty text.
std::unique_ptr<TQvlCondition> PrepareCondition(TQvlServices& services, TQvlRltnIdx rltnIdx,
                                                const std::string& source) {
  if (source.empty()) return nullptr;
  std::unique_ptr<TQvlCondition> condition = services.CreateCondition(tesQuorvelSQL, source);
  TQvlRltnIdxSet available;
  IncludeRltnIdx(available, rltnIdx);
  condition->Prepare(available, rltnIdx, 0);
  return condition;
}

bool LosesLeadingBlanks(int16_t type) {
  return type == qctInt16 || type == qctFloat || type == qctByte || type == qctLongInt;
}

// True when a column of the type keeps every character of text: wide columns hold all,
// the other text columns the characters of the process ANSI code page (a text that is no
// value of a number or date column is refused by its assignment).
bool ColumnHolds(int16_t type, const std::u16string& text) {
  if (type != qctChar && type != qctString && type != qctMemo && type != qctEnum) return true;
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return true;
  return AnsiToWide(WideToAnsi(text)) == text;
}

// False when text is a number that a whole-number column of the type cannot hold: the
// column's assignment would clamp or wrap it into another value without a word. A text that
// is no number is left to the assignment, which refuses it.
bool NumberFits(int16_t type, const std::u16string& text) {
  double lo;
  double hi;
  switch (type) {
  case qctByte:
    lo = 0;
    hi = 255;
    break;
  case qctInt16:
    lo = -32768;
    hi = 32767;
    break;
  case qctLongInt:
    lo = -2147483648.0;
    hi = 2147483647.0;
    break;
  case qctRecordId:
  case qctLink:
    lo = 0;
    hi = 2147483647.0;
    break;
  default:
    return true;
  }
  if (text.empty()) return true;
  double x;
  try {
    x = StrToExtendedA(WideToAnsi(text));
  } catch (const std::exception&) {
    return true;
  }
  x = std::nearbyint(x);
  return x >= lo && x <= hi;
}

// Why an external table failed, for the error text.
std::string ReasonOf(const std::exception& e) {
  auto* tableError = dynamic_cast<const ETable*>(&e);
  return tableError ? tableError->Reason() : std::string(e.what());
}

} // namespace

TQvlColumnMap QvlColumnMap(const int16_t* columns, int32_t count) {
  if (!columns || count <= 0) return {};
  return TQvlColumnMap(columns, columns + std::min<int32_t>(count, 32767));
}

void ExportCursorRow(TQvlCursor& cursor, TExternalTable& table, const TQvlColumnMap& columnMap,
                     bool measuring) {
  TQvlRelation& relation = *cursor.Relation();
  TQvlAccessor& accessor = cursor.Accessor();
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    const int16_t target = MapEntry(columnMap, fieldNo);
    if (target <= 0 || (measuring && !table.MeasuresColumn(target - 1))) continue;
    const int16_t type = relation.GetDataType(fieldNo);
    if (type == qctBlob) {
      table.SetFieldString(target - 1, std::u16string());
      continue;
    }
    WideString text;
    const int16_t r = accessor.GetAsString(fieldNo, text);
    if (r < 0) return;
    if (r == 0) text.clear();
    if (LosesLeadingBlanks(type)) text.erase(0, text.find_first_not_of(u' '));
    table.SetFieldString(target - 1, text);
  }
}

int32_t ExportCursorToExternalTable(TQvlCursor& cursor, TExternalTable& table,
                                    const TQvlColumnMap& columnMap, TQvlProgressFunc progressFunc,
                                    const std::string& conditionText) {
  TQvlLocalSession& session = *cursor.Session();
  TQvlServices& services = *session.Services();
  TQvlCatalog& catalog = *cursor.Catalog();
  const TQvlRltnIdx rltnIdx = cursor.RltnIdx();
  TQvlRltnIdxSet files;
  IncludeRltnIdx(files, rltnIdx);
  bool failed = false;
  int32_t written = 0;
  session.CtrlU = false;

  const int32_t lock = catalog.WaitReadFiles(files);
  if (lock < 0) {
    services.SetLastError(int16_t(-lock), TQvlArgs{cursor.Relation()->Name()});
    failed = true;
  } else {
    std::unique_ptr<TQvlCondition> condition;
    try {
      condition = PrepareCondition(services, rltnIdx, conditionText);
    } catch (const EQvlEngine& e) {
      services.SetLastError(e);
      failed = true;
    }
    if (!failed) {
      const int32_t total = cursor.RowCount();
      const int32_t step = std::max<int32_t>(total / 100, 1);
      int32_t visited = 0;
      if (progressFunc) progressFunc(0, total);
      int32_t rowNo = 0; // the row being written, in the cursor's order; 0 outside a row
      try {
        table.SetWriting(true);
        TQvlAccessor& accessor = cursor.Accessor();
        auto selected = [&] {
          return !condition || condition->Evaluate(rltnIdx, accessor.RecordPtrExc());
        };
        if (table.MeasuresRows()) {
          // The table sees every value before it writes one.
          int32_t measured = 0;
          for (int16_t r = cursor.First(); r == 1;
               r = cursor.Next() == 0 ? int16_t(1) : int16_t(0)) {
            ++measured;
            if (!selected()) continue;
            table.StartMeasuredRow(measured);
            ExportCursorRow(cursor, table, columnMap, true);
          }
        }
        table.Open();
        for (int16_t r = cursor.First(); r == 1 && !session.CtrlU;
             r = cursor.Next() == 0 ? int16_t(1) : int16_t(0)) {
          if (selected()) {
            rowNo = visited + 1;
            table.Append();
            ExportCursorRow(cursor, table, columnMap);
            table.Post();
            rowNo = 0;
            if (++written % 100 == 0) table.Flush();
          }
          ++visited;
          if (progressFunc && visited % step == 0 && progressFunc(visited, total) == 1)
            session.CtrlU = true;
        }
        table.Close();
      } catch (const std::exception& e) {
        try {
          table.Close();
        } catch (...) {
          // The first failure is the one reported.
        }
        // A file kind's own code where it has one, an engine error as it is, else 52; a
        // failure inside a row names the row.
        const std::string inRow = rowNo > 0 ? " (row " + std::to_string(rowNo) + ")" : "";
        auto* tableError = dynamic_cast<const ETable*>(&e);
        auto* engineError = dynamic_cast<const EQvlEngine*>(&e);
        if (tableError && tableError->ErrorCode() > 0)
          services.SetLastErrorMsgPos(tableError->ErrorCode(), e.what() + inRow, 0, std::string());
        else if (engineError && engineError->Code() != QvlSilentErrorCode)
          services.SetLastError(*engineError);
        else if (!engineError)
          services.SetLastError(52, TQvlArgs{e.what() + inRow});
        failed = true;
      }
      if (progressFunc) progressFunc(visited, total);
    }
    catalog.EndReadFiles(files);
  }
  if (session.CtrlU)
    services.SetLastError(114, TQvlArgs{});
  else if (failed)
    services.SetLastErrorMsgPos(services.LastErrorCode(), services.LastErrorMsg(), 0,
                                QvlExportedText + std::to_string(written));
  session.CtrlU = false;
  return failed ? int32_t(QVL_ERR_EXPORT) : written;
}

namespace {

// One import run: the table's relation written through an accessor of the import's own
// that walks the cursor's access path, and a second one on the same path that finds the
// record of a key.
class TImportRun {
public:
  TImportRun(TQvlCursor& cursor, TExternalTable& table, TQvlBatchMode mode,
             const TQvlColumnMap& columnMap, bool keepIds, int32_t& problems)
      : FCursor(cursor), FTable(table), FMode(mode), FColumnMap(columnMap), FKeepIds(keepIds),
        FProblems(problems), FRelation(*cursor.Relation()), FRltnIdx(cursor.RltnIdx()),
        FServices(*cursor.Session()->Services()), FWriter(&FRelation, "Import"),
        FFinder(&FRelation, "ImportFind") {}

  int32_t Run(const std::string& conditionText, TQvlProgressFunc progressFunc);

private:
  // The steps of one row; false when the import ends (FCode set).
  bool ImportRow();
  // The record of the current index with the new record's key, 0 when none.
  int32_t FindByKey();
  void Fail(int16_t code, bool noteTable, std::string reason = std::string()) {
    FCode = code;
    if (noteTable) FNotedName = FTable.TableName();
    FReason = std::move(reason);
  }

  TQvlCursor& FCursor;
  TExternalTable& FTable;
  TQvlBatchMode FMode;
  const TQvlColumnMap& FColumnMap;
  bool FKeepIds;
  int32_t& FProblems;
  TQvlRelation& FRelation;
  TQvlRltnIdx FRltnIdx;
  TQvlServices& FServices;
  TQvlAccessor FWriter;
  TQvlAccessor FFinder;
  std::unique_ptr<TQvlCondition> FCondition;
  int32_t FImported = 0;
  int16_t FCode = 0;      // the engine code of a failure; 0 while none
  bool FRecorded = false; // the failure's own message is recorded already
  std::string FNotedName;
  std::string FReason; // what the external table said, added to the code's text
  std::u16string FLastValue;
};

int32_t TImportRun::FindByKey() {
  if (FWriter.AccessType() != tatIndex) return 0;
  TQvlSortDef* def = FWriter.CurrentSortDef();
  uint8_t* record = FWriter.RecordPtr();
  if (!def || !record) return 0;
  TQvlLongIndexInfo key{};
  if (FRelation.CalcIndexInfo(record, *def, 0, key) < 0) return 0;
  bool exact = true;
  const int32_t found = FFinder.LocateRecord2(
      FWriter.CurrentIndexNo(), reinterpret_cast<const uint8_t*>(&key), def->LevelCount, exact);
  return found > 0 && exact ? found : 0;
}

bool TImportRun::ImportRow() {
  int16_t r = FWriter.Append();
  if (r < 0) {
    FRecorded = true;
    Fail(int16_t(-r), false);
    return false;
  }
  const int32_t columns = FTable.GetColumnCount();
  bool assigned = true;
  for (int16_t fieldNo = 1; fieldNo <= FRelation.ColumnCount(); ++fieldNo) {
    const int16_t source = MapEntry(FColumnMap, fieldNo);
    if (source <= 0 || source > columns) continue;
    if (!FKeepIds && FRelation.GetDataType(fieldNo) == qctRecordId) continue;
    FLastValue = FTable.GetFieldString(source - 1);
    // A character the column cannot hold is a problem, never silently replaced; so is a
    // number beyond the column's range.
    const int16_t type = FRelation.GetDataType(fieldNo);
    if (!ColumnHolds(type, FLastValue) || !NumberFits(type, FLastValue) ||
        FWriter.SetAsStringW(fieldNo, FLastValue, FLastValue.empty()) < 0) {
      ++FProblems;
      assigned = false;
      break;
    }
  }
  // A row with a value that does not fit is left out unless a condition takes it.
  const bool take = FCondition ? FCondition->Evaluate(FRltnIdx, FWriter.RecordPtrExc()) : assigned;
  if (!take) {
    FWriter.Cancel();
    return true;
  }
  const int32_t found =
      FMode == tbmUpdate || FMode == tbmAppendUpdate || FMode == tbmDelete ? FindByKey() : 0;
  bool done = false;
  if (FMode == tbmAppend || FMode == tbmCopy || (FMode == tbmAppendUpdate && found == 0)) {
    r = FWriter.Post();
    done = true;
  } else if ((FMode == tbmUpdate || FMode == tbmAppendUpdate) && found > 0) {
    r = 0;
    if (FRelation.HasRecordId() && !FKeepIds) {
      // The replaced record keeps its record id.
      std::vector<uint8_t> stored(size_t(FRelation.RecordSize()));
      r = FRelation.ReadRecord(found, stored.data());
      int32_t recordId = 0;
      if (r >= 0) r = FRelation.GetRecordId(stored.data(), recordId);
      if (r >= 0) r = FWriter.SetRecordId(recordId);
    }
    // The replaced record's calculated columns are computed as for an edit.
    if (r >= 0) r = FRelation.BerechneFormeln(FWriter.RecordPtrExc(), clpUpdating);
    if (r >= 0) r = FWriter.WriteTo(found);
    FWriter.Cancel();
    done = true;
  } else if (FMode == tbmDelete && found > 0) {
    FWriter.Cancel();
    r = FFinder.GotoRecord(found);
    if (r >= 0) r = FFinder.DeleteRecord();
    done = true;
  } else {
    FWriter.Cancel();
  }
  if (!done) return true;
  if (r < 0) {
    ++FProblems;
    FRecorded = true;
    Fail(int16_t(-r), false);
    return false;
  }
  ++FImported;
  return true;
}

int32_t TImportRun::Run(const std::string& conditionText, TQvlProgressFunc progressFunc) {
  TQvlLocalSession& session = *FCursor.Session();
  try {
    // Only the cursor's index matters here: the keys of the update and delete modes.
    const TQvlAccessor& walk = FCursor.Accessor();
    if (walk.AccessType() == tatIndex) {
      FWriter.SetAccess(tatIndex, walk.CurrentIndexNo(), walk.Reverse());
      FFinder.SetAccess(tatIndex, walk.CurrentIndexNo(), walk.Reverse());
    }
    FCondition = PrepareCondition(FServices, FRltnIdx, conditionText);
  } catch (const EQvlEngine& e) {
    FServices.SetLastError(e);
    return QVL_ERR_IMPORT;
  }
  session.CtrlU = false;
  FProblems = 0;
  int64_t size = 0;
  try {
    FTable.SetWriting(false);
    FTable.Open();
    size = FTable.GetSize();
  } catch (const std::exception& e) {
    Fail(1, true, ReasonOf(e));
  }
  if (FCode == 0) {
    if (progressFunc) progressFunc(0, Clamp32(size));
    const int16_t lock = FRelation.WaitWrite();
    if (lock < 0) {
      FRecorded = FServices.LastErrorCode() == -lock;
      Fail(int16_t(-lock), !FRecorded);
    } else {
      if (FMode == tbmCopy) {
        const int32_t cleared = FRelation.ClearDat();
        if (cleared < 0) {
          FRecorded = FServices.LastErrorCode() == -cleared;
          Fail(int16_t(-cleared), false);
        }
      }
      try {
        if (FCode == 0) FTable.First();
        while (FCode == 0 && !session.CtrlU && !FTable.Eof()) {
          if (!ImportRow()) break;
          if (progressFunc && progressFunc(Clamp32(FTable.GetPosition()), Clamp32(size)) > 0)
            session.CtrlU = true;
          FTable.Next();
        }
      } catch (const EQvlEngine& e) {
        FWriter.Cancel();
        FServices.SetLastError(e);
        FRecorded = true;
        Fail(e.Code(), false);
      } catch (const std::exception& e) {
        FWriter.Cancel();
        Fail(2, true, ReasonOf(e));
      }
      if (FKeepIds && FRelation.HasRecordId())
        if (auto* baseTable = dynamic_cast<TQvlBaseTable*>(&FRelation)) baseTable->RecalcAutoInc();
      const int16_t flushed = FRelation.Flush(0);
      if (flushed < 0 && FCode == 0) {
        FRecorded = FServices.LastErrorCode() == -flushed;
        Fail(int16_t(-flushed), false);
      }
      if (FCode != 0 || FImported > 0) FRelation.NotifyRelationChanged();
      if (FCode == 0 && FImported > 0 && progressFunc) progressFunc(100, 100);
      FRelation.EndWrite();
    }
    try {
      FTable.Close();
    } catch (const std::exception& e) {
      if (FCode == 0) Fail(2, true, ReasonOf(e));
    }
  }
  if (session.CtrlU) {
    session.CtrlU = false;
    FServices.SetLastError(114, TQvlArgs{});
    return QVL_ERR_IMPORT;
  }
  if (FCode == 0) return FImported;
  // The failure's own message when it was recorded, else the code's text with the noted
  // table name; the source line tells how far the import came.
  const std::string line =
      QvlImportedText + std::to_string(FImported) + ", Feld: " + WideToUtf8(FLastValue);
  if (FRecorded && FServices.LastErrorCode() == FCode) {
    FServices.SetLastErrorMsgPos(FCode, FServices.LastErrorMsg(), 0, line);
  } else {
    FServices.SetLastErrorPos(FCode, FNotedName, 0, line, true);
    if (!FReason.empty())
      FServices.SetLastErrorMsgPos(FCode, FServices.LastErrorMsg() + ": " + FReason, 0, line);
  }
  return QVL_ERR_IMPORT;
}

} // namespace

int32_t ImportExternalTableIntoCursor(TQvlCursor& cursor, TExternalTable& table, TQvlBatchMode mode,
                                      const TQvlColumnMap& columnMap, const std::string& condition,
                                      bool keepIds, TQvlProgressFunc progressFunc,
                                      int32_t& problems) {
  problems = 0;
  if (!cursor.CanModify()) {
    cursor.Session()->Services()->SetLastError(34, TQvlArgs{});
    return QVL_ERR_READ_ONLY;
  }
  TImportRun run(cursor, table, mode, columnMap, keepIds, problems);
  return run.Run(condition, progressFunc);
}

int32_t TQvlCursor::ExportInto(TQvlAccessor& destination, TQvlCondition* selection,
                               const std::vector<int16_t>& sourceColumns, int16_t mode, bool,
                               TQvlProgressFunc progressFunc) {
  FSession->CtrlU = false;
  if (progressFunc) progressFunc(0, RowCount());
  TQvlRelation& target = *destination.Relation();
  TQvlRelation& source = *Relation();
  int32_t r = target.WaitWrite();
  if (r < 0) return r;
  r = source.WaitRead();
  if (r < 0) {
    target.EndWrite();
    return r;
  }
  int32_t count = 0;
  int32_t failure = 0;
  try {
    for (int16_t at = First(); at == 1 && mode == 1 && !FSession->CtrlU && failure == 0;
         at = Next() == 0 ? int16_t(1) : int16_t(0)) {
      if (selection && !selection->Evaluate(FRltnIdx, FAccessor->RecordPtrExc())) continue;
      failure = destination.Append();
      for (int16_t i = 1; failure == 0 && i <= target.ColumnCount(); ++i) {
        const int16_t from = size_t(i) <= sourceColumns.size() ? sourceColumns[size_t(i - 1)] : 0;
        const int16_t type = target.GetDataType(i);
        if (from <= 0 || type == qctRecordId) continue;
        // A null value stays null: as an empty text a number or date column would refuse it.
        if (type == qctWideString || type == qctWideMemo) {
          WideString text;
          const bool isNull = FAccessor->GetAsString(from, text) <= 0;
          failure = std::min<int16_t>(destination.SetAsStringW(i, text, isNull), 0);
        } else {
          AnsiString text;
          const bool isNull = FAccessor->GetAsString(from, text) <= 0;
          failure = std::min<int16_t>(destination.SetAsStringA(i, text, isNull), 0);
        }
      }
      // Posting computes the destination's calculated columns.
      if (failure == 0) failure = destination.Post();
      if (failure < 0)
        destination.Cancel();
      else
        ++count;
    }
  } catch (...) {
    destination.Cancel();
    source.EndRead();
    target.Flush(0);
    target.EndWrite();
    FSession->CtrlU = false;
    throw;
  }
  source.EndRead();
  target.Flush(0);
  target.EndWrite();
  const bool stopped = FSession->CtrlU;
  FSession->CtrlU = false;
  if (stopped) FSession->Services()->SetLastError(114, TQvlArgs{});
  if (stopped || failure < 0) return failure;
  if (progressFunc) progressFunc(100, 100);
  return count;
}
