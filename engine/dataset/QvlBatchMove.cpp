/*
 * Moves records between an engine dataset and either a file or a second dataset. Execute checks
 * the settings, publishes the object in a thread-local pointer for the engine's callback, and then
 * branches: DataSetMove when DataSet is set, FileMove otherwise. A file move hands the engine an
 * array with one source number for each table column, while a dataset move builds a similar map of
 * field positions and lets MoveRecords loop over the source. The Mappings lines are turned into
 * these arrays, where an entry left at 0 stands for a column without a source.
 */
#include "QvlBatchMove.h"

#include "AnsiCodePage.h"
#include "DataSet.h"
#include "DbFields.h"
#include "QvlDataSet.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlDefinitions.h"
#include "QvlIdentifiers.h"
#include "QvlInterface.h"
#include "QvlTableText.h"
#include "SysConvert.h"

#include <cmath>

namespace {

// The batch move that runs now on this thread; the engine's progress callback (called on
// the thread that runs the import or export) reports to it.
thread_local TQvlBatchMove* RunningBatchMove = nullptr;

using QvlTableText::Wide;

// One mapping line: the part before the first "=" and the part after it (a line without
// "=" is all target).
struct TMappingLine {
  std::string Target;
  std::string Source;
  bool HasSeparator = false;
};

// The first "=" splits, so "A=B=C" gives target "A" and source "B=C". Both "A" and "A=" leave
// Source empty, which ColumnMap and RecreateTarget take as "same name on both sides". Blanks are
// kept; a caller that tolerates them trims the parts itself.
TMappingLine SplitMapping(const std::string& line) {
  TMappingLine result;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) {
    result.Target = line;
  } else {
    result.Target = line.substr(0, eq);
    result.Source = line.substr(eq + 1);
    result.HasSeparator = true;
  }
  return result;
}

// A field named by its name or by "$" and its position from 1; none when there is none.
TField* FieldOf(TDataSet& dataSet, const std::string& text) {
  // "$3" gives Fields()[2]. A lone "$", "$0" or a number past the last field is no position and is
  // looked up as a name with its "$" in place.
  if (text.size() > 1 && text[0] == '$') {
    int64_t position = 0;
    if (TryStrToInt64(std::string_view(text).substr(1), position) && position >= 1 &&
        position <= dataSet.FieldCount())
      return dataSet.Fields()[int(position - 1)];
  }
  return dataSet.FindField(text);
}

// Disables a dataset's controls for a scope.
class TControlsOff {
public:
  // A null dataset is accepted and makes both ends of the guard do nothing. Execute and
  // DataSetMove can hold guards on the same dataset at once, so each disable needs exactly one
  // enable.
  explicit TControlsOff(TDataSet* dataSet) : FDataSet(dataSet) {
    if (FDataSet) FDataSet->DisableControls();
  }
  ~TControlsOff() {
    if (FDataSet) FDataSet->EnableControls();
  }
  // A copied guard would enable the controls twice after one disable.
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

private:
  TDataSet* FDataSet;
};

} // namespace

TQvlBatchMove::TQvlBatchMove(TComponent* owner)
    : TComponent(owner), FMappings(std::make_unique<TStringList>()) {}

TQvlBatchMove::~TQvlBatchMove() {
  // A move destroyed while it is registered must not leave the engine's callback with a dangling
  // pointer.
  if (RunningBatchMove == this) RunningBatchMove = nullptr;
}

void TQvlBatchMove::SetQvlDataSet(TQvlDataSet* dataSet) {
  // One dataset may stand in both properties. Its free notification is dropped just when the other
  // property no longer refers to it; otherwise the remaining pointer would not be cleared when the
  // dataset is freed.
  if (FQvlDataSet && FQvlDataSet != FDataSet) RemoveFreeNotification(FQvlDataSet);
  FQvlDataSet = dataSet;
  if (dataSet) FreeNotification(dataSet);
}

void TQvlBatchMove::SetDataSet(TDataSet* dataSet) {
  if (FDataSet && FDataSet != FQvlDataSet) RemoveFreeNotification(FDataSet);
  FDataSet = dataSet;
  if (dataSet) FreeNotification(dataSet);
}

void TQvlBatchMove::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // Two separate tests, not an else, because the freed component can be held by both pointers.
  if (component == FDataSet) FDataSet = nullptr;
  if (component == FQvlDataSet) FQvlDataSet = nullptr;
}

// --- Progress ------------------------------------------------------------------------------

int TQvlBatchMove::ProgressPercent(int32_t done, int32_t total) {
  // With an unknown total, 5 done reads as 5 of 5, which is 100 percent; 0 of 0 leaves early and
  // avoids the division by zero.
  if (total == 0) total = done;
  if (total == 0) return 0;
  // In double the product cannot overflow, as it would in 32 bits from 21,474,837 records on.
  // Under the default rounding mode 1 of 8 (12.5) gives 12 and 3 of 8 (37.5) gives 38.
  return int(std::nearbyint(double(done) * 100.0 / double(total)));
}

// The callback signature carries no user pointer, so the move is found through RunningBatchMove.
// Without a running move or a handler it answers 0, and the engine goes on.
int16_t TQvlBatchMove::EngineProgress(int32_t done, int32_t total) {
  TQvlBatchMove* running = RunningBatchMove;
  if (!running || !running->OnProgress) return 0;
  bool stop = false;
  try {
    running->OnProgress(*running, ProgressPercent(done, total), stop);
  } catch (...) {
    // The engine cannot carry an exception back: an event that fails stops the move.
    return 1;
  }
  return stop ? 1 : 0;
}

// --- Execute -------------------------------------------------------------------------------

void TQvlBatchMove::Execute() {
  // These checks come before RunningBatchMove is set, so they can throw with nothing to undo.
  if (!FQvlDataSet) DatabaseErrorFmt("No Quorvel data set defined for batch move %s.", {Name()});
  if (!FQvlDataSet->Database())
    DatabaseErrorFmt("Quorvel data set %s must be open or have database set.",
                     {FQvlDataSet->Name()});
  if (FileName.empty() && !FDataSet)
    DatabaseErrorFmt("%s: Either FileName or DataSet must be set for batch move.", {Name()});
  // A batch move started from another's progress event runs inside it: the outer one is
  // the running one again afterwards.
  TQvlBatchMove* const outer = RunningBatchMove;
  RunningBatchMove = this;
  // The outer move is put back before the refresh, so a refresh that throws still leaves the
  // pointer right. An import stores records behind the dataset's row buffers, hence the refresh.
  // FQvlDataSet is tested again because Notification can clear it while events run.
  const auto finish = [this, outer] {
    RunningBatchMove = outer;
    if (Direction == bmdImport && FQvlDataSet && FQvlDataSet->Active()) FQvlDataSet->Refresh();
  };
  try {
    // The guard ends with the try block, so the controls are enabled again by the time finish
    // refreshes the dataset.
    TControlsOff off(FQvlDataSet);
    // DataSet wins when a file name is set as well.
    if (FDataSet)
      DataSetMove();
    else
      FileMove();
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The move's own error is the one to report.
    }
    // The inner handler has ended here, so this rethrows the move's error and not one from finish.
    throw;
  }
  finish();
}

// --- File moves ----------------------------------------------------------------------------

void TQvlBatchMove::FileMove() {
  if (!FQvlDataSet->Active()) DatabaseError("Quorvel data set for batch move is not open.");
  // The engine answers with a count or a negative error code. It is checked before it sizes the
  // vector, since a negative number cast to size_t would ask for a huge one.
  const int16_t count = QvlTableGetNumFields(FQvlDataSet->Handle());
  CheckEngineResult(count, FQvlDataSet->SessionHandle(), "Reading field definitions");
  std::vector<int16_t> columns(size_t(count), 0);
  if (Direction == bmdExport)
    ExportToFile(columns);
  else
    ImportFromFile(columns);
}

// Passes all table columns in their own order, {1, 2, 3} for three columns; the Mappings lines are
// not consulted for a file export.
void TQvlBatchMove::ExportToFile(std::vector<int16_t>& columns) {
  if (FileType > tffQvl) DatabaseError("Cannot export to this data format.");
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i] = int16_t(i + 1);
  const int16_t handle = FQvlDataSet->Handle();
  // The converted strings live in locals because the engine gets bare pointers that must stay
  // valid for the whole call.
  const std::u16string file = Wide(FileName), filter = Wide(Filter);
  const int32_t n = int32_t(columns.size());
  int32_t r = 0;
  switch (FileType) {
  case tffDBase:
    r = QvlTableExportToDBase(handle, file.c_str(), CharSet, columns.data(), n, filter.c_str(),
                              &EngineProgress);
    break;
  case tffSDF:
    // Where char is signed, a quote such as 0xA7 is negative and would widen to 0xFFA7; going
    // through uint8_t keeps it 0x00A7.
    r = QvlTableExportToText(handle, file.c_str(), char16_t(uint8_t(Quote)),
                             char16_t(uint8_t(Separator)), ColumnNames, CharSet, columns.data(), n,
                             filter.c_str(), &EngineProgress);
    break;
  case tffMyBase:
    r = QvlTableExportToXml(handle, file.c_str(), columns.data(), n, filter.c_str(),
                            &EngineProgress);
    break;
  default:
    r = QvlTableExportToQvl(handle, file.c_str(), columns.data(), n, filter.c_str(),
                            &EngineProgress);
    break;
  }
  // Tested ahead of the general check so that the user reads which kinds of dataset cannot be
  // exported.
  if (r == QVL_ERR_INVALID_TABLE_HANDLE)
    DatabaseErrorFmt(
        "%s: \"%s\" must be an open database table (not a result set and not a detail table).",
        {Name(), FQvlDataSet->Name()});
  CheckEngineResult(r, FQvlDataSet->SessionHandle(),
                    "Exporting from data set component \"%s\" into file \"%s\"",
                    {FQvlDataSet->Name(), FileName});
  // The same number carries either an error code or the count of records, so it becomes the count
  // after the check has passed.
  FMovedCount = r;
}

// Fills columns so that columns[table column - 1] is the number of the file column to read, then
// calls the import routine of the format. With mapping lines just the listed columns get a number;
// without them the columns pair up by position.
void TQvlBatchMove::ImportFromFile(std::vector<int16_t>& columns) {
  if (FileType == tffMyBase || FileType > tffQvl)
    DatabaseError("Cannot import from this table format.");
  const int16_t handle = FQvlDataSet->Handle();
  if (FMappings->Count() > 0) {
    for (int i = 0; i < FMappings->Count(); ++i) {
      const TMappingLine line = SplitMapping(FMappings->Strings(i));
      const std::string target = Trim(line.Target);
      // The name is tried first and "$n" second, so a column whose real name starts with "$" keeps
      // precedence. The line "$2=$5" sets columns[1] to 5.
      int16_t column = QvlTableGetFieldNo(handle, Wide(target).c_str());
      if (column <= 0 && !target.empty() && target[0] == '$') {
        int64_t number = 0;
        // The range is tested on the 64-bit number, before the cast to int16_t could wrap a large
        // one into a valid column.
        column = TryStrToInt64(std::string_view(target).substr(1), number) && number >= 1 &&
                         number <= int64_t(columns.size())
                     ? int16_t(number)
                     : int16_t(0);
      }
      if (column <= 0 || column > int16_t(columns.size()))
        DatabaseErrorFmt("Wrong target column name '%s'", {line.Target});
      const std::string source = Trim(line.Source);
      // The columns of a file are addressed by number, so the source part has to have the form
      // "$n".
      if (source.empty() || source[0] != '$')
        DatabaseErrorFmt("Wrong source column name '%s'", {line.Source});
      if (QvlTableGetDataType(handle, column) == 9 && RecalcAutoInc) {
        // The buffer is zeroed and one unit longer than the length passed, which leaves room for
        // the terminator after a 40-character name.
        char16_t name[41] = {};
        QvlTableGetFieldName(handle, column, name, 40);
        DatabaseErrorFmt(
            "Must not import into AutoInc field \"%s\" if property RecalcAutoInc is set",
            {WideToUtf8(name)});
      }
      const int32_t fileColumn = StrToInt(std::string_view(source).substr(1));
      // Keeps the number inside int16_t. "$0" passes and leaves the entry at 0, as for a column
      // that is not mapped.
      if (fileColumn < 0 || fileColumn > INT16_MAX)
        DatabaseErrorFmt("Wrong source column name '%s'", {line.Source});
      columns[size_t(column - 1)] = int16_t(fileColumn);
    }
  } else {
    TQvlFieldDefs& defs = FQvlDataSet->FieldDefsQvl();
    // An AutoInc column keeps its 0 and the others keep their own position. For ID (AutoInc), Name
    // and City the result is {0, 2, 3}: file column 1 is skipped, and the rest do not move up.
    for (size_t i = 0; i < columns.size(); ++i)
      if (int(i) >= defs.Count() || defs.Items(int(i))->DataTypeQvl() != dtAutoInc)
        columns[i] = int16_t(i + 1);
  }
  const std::u16string file = Wide(FileName), filter = Wide(Filter);
  const int32_t n = int32_t(columns.size());
  int32_t problems = 0;
  int32_t r = 0;
  switch (FileType) {
  case tffDBase:
    r = QvlTableImportFromDBase(handle, file.c_str(), Mode, CharSet, columns.data(), n,
                                filter.c_str(), 0, !RecalcAutoInc, &EngineProgress, &problems);
    break;
  case tffSDF:
    r = QvlTableImportFromText(handle, file.c_str(), Mode, char16_t(uint8_t(Quote)),
                               char16_t(uint8_t(Separator)), ColumnNames, CharSet, columns.data(),
                               n, filter.c_str(), 0, !RecalcAutoInc, &EngineProgress, &problems);
    break;
  default:
    r = QvlTableImportFromQvl(handle, file.c_str(), u"", 0, Mode, columns.data(), n, filter.c_str(),
                              0, !RecalcAutoInc, &EngineProgress, &problems);
    break;
  }
  // Stored before the check, so the problem count can be read even when the import ends in an
  // error.
  FProblemCount = problems;
  CheckEngineResult(r, FQvlDataSet->SessionHandle(), "Importing from file %s into table %s",
                    {FileName, FQvlDataSet->Name()});
  FMovedCount = r;
}

// --- Dataset moves ---------------------------------------------------------------------------

void TQvlBatchMove::DataSetMove() {
  TDataSet* source = Direction == bmdExport ? static_cast<TDataSet*>(FQvlDataSet) : FDataSet;
  TDataSet* target = Direction == bmdExport ? FDataSet : static_cast<TDataSet*>(FQvlDataSet);
  auto* targetTable = dynamic_cast<TQvlBatchMoveTable*>(target);
  // Beyond this test targetTable is non-null in the modes that dereference it: copy just below,
  // and the key searches in MoveRecords.
  if (Mode != tbmAppend && !targetTable)
    DatabaseError("Export to non-Quorvel table only works in append mode");
  if (!source->Active()) DatabaseError("Source data set must be open for the batch move");
  TControlsOff sourceOff(source);
  TControlsOff targetOff(target);
  // Copy differs from append in this step alone; MoveRecords then appends to the fresh, empty
  // table.
  if (Mode == tbmCopy) RecreateTarget(*source, *target, *targetTable);
  target->Open();
  const std::string oldFilter = source->Filter();
  const bool oldFiltered = source->Filtered();
  const auto restore = [&] {
    // With RecalcAutoInc off, AutoInc values may have been taken over from the source, so the
    // engine is told to recalculate the table's AutoInc state.
    if (!RecalcAutoInc) {
      if (auto* engineTarget = dynamic_cast<TQvlDataSet*>(target);
          engineTarget && engineTarget->Handle() > 0)
        QvlRltnRecalcAutoInc(QvlTableGetRltnHdl(engineTarget->Handle()));
    }
    source->SetFilter(oldFilter);
    source->SetFiltered(oldFiltered);
  };
  try {
    MoveRecords(*source, *target, targetTable);
  } catch (...) {
    // What was moved stays; the source gets its filter back. The move's error is reported.
    if (target->State() == dsInsert || target->State() == dsEdit || target->State() == dsSetKey) {
      try {
        target->Cancel();
      } catch (...) {
      }
    }
    try {
      restore();
    } catch (...) {
    }
    throw;
  }
  restore();
}

// The result is indexed by target field and holds the source position plus one. With target (ID,
// Name), source (Name, City) and the line "Name=City" it is {0, 2}. If two lines name the same
// target, the later one counts.
std::vector<int> TQvlBatchMove::ColumnMap(TDataSet& source, TDataSet& target) {
  std::vector<int> map(size_t(target.FieldCount()), 0);
  if (FMappings->Count() > 0) {
    for (int i = 0; i < FMappings->Count(); ++i) {
      const TMappingLine line = SplitMapping(FMappings->Strings(i));
      const std::string sourceName = line.Source.empty() ? line.Target : line.Source;
      TField* to = FieldOf(target, line.Target);
      if (!to) DatabaseErrorFmt("Unknown target column name \"%s\".", {line.Target});
      TField* from = FieldOf(source, sourceName);
      if (!from) DatabaseErrorFmt("Unknown source column name \"%s\".", {sourceName});
      if (RecalcAutoInc && to->DataType() == ftAutoInc)
        DatabaseErrorFmt(
            "QvlBatchMove cannot assign to AutoInc field \"%s\", if property RecalcAutoInc is set",
            {to->FieldName()});
      map[size_t(target.Fields().IndexOf(to))] = source.Fields().IndexOf(from) + 1;
    }
  } else {
    for (int i = 0; i < target.FieldCount(); ++i) {
      // Pairs fields by position. Target fields beyond the source's last one stay at 0, and a
      // skipped AutoInc field leaves a gap without shifting the fields after it.
      if (i >= source.FieldCount()) break;
      if (target.Fields()[i]->DataType() == ftAutoInc && RecalcAutoInc) continue;
      map[size_t(i)] = i + 1;
    }
  }
  return map;
}

void TQvlBatchMove::MoveRecords(TDataSet& source, TDataSet& target,
                                TQvlBatchMoveTable* targetTable) {
  // Built first, so that a wrong mapping line fails before the filter is replaced or a record is
  // written.
  const std::vector<int> map = ColumnMap(source, target);
  // An engine dataset refuses to store into a read-only field, so the flag is lifted on the fields
  // about to be written.
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] > 0) target.Fields()[int(i)]->SetReadOnly(false);
  source.SetFilter(Filter);
  source.SetFiltered(true);
  FMovedCount = 0;
  bool stop = false;
  if (OnProgress) {
    // The opening call at 0 percent cannot stop the move; its flag is dropped.
    bool ignored = false;
    OnProgress(*this, 0, ignored);
  }
  source.First();
  // Taken once, before the loop. It bounds the number of rows read, so the loop ends even if the
  // source grows meanwhile, as when both datasets show the same table.
  const int recordCount = source.RecordCount();
  const auto assign = [&](bool keysOnly) {
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] <= 0) continue;
      TField& to = *target.Fields()[int(i)];
      // Blob values take no part in a key search, so they are left out while the key is filled.
      if (keysOnly && to.IsBlob()) continue;
      WriteValue(target, to, ReadValue(source, *source.Fields()[map[i] - 1]));
    }
  };
  int read = 0;
  while (!stop && !source.Eof() && read < recordCount) {
    // Each source row first fills the lookup key. A hit is deleted or edited; after a miss,
    // append-or-update appends, and update and delete pass on to the next row.
    if (Mode == tbmUpdate || Mode == tbmAppendUpdate || Mode == tbmDelete) {
      targetTable->SetKey();
      assign(true);
      if (targetTable->GotoKey()) {
        if (Mode == tbmDelete)
          target.Delete();
        else
          target.Edit();
      } else if (Mode == tbmAppendUpdate) {
        target.Append();
      }
    } else {
      target.Append();
    }
    // A deletion or a miss leaves the target in neither state, so nothing is posted and
    // FMovedCount does not grow.
    if (target.State() == dsInsert || target.State() == dsEdit) {
      assign(false);
      target.Post();
      ++FMovedCount;
    }
    ++read;
    // Integer division cuts off: 2 of 3 rows report 66, where ProgressPercent would give 67.
    if (OnProgress) OnProgress(*this, recordCount > 0 ? read * 100 / recordCount : 100, stop);
    source.Next();
  }
}

// With tamRecordId a link is read as its number and a relation as Null. Otherwise the field's
// value travels, which for both kinds is the displayed text. IsNull is asked first so that an
// unset link stays Null and does not become a number.
Variant TQvlBatchMove::ReadValue(TDataSet& source, TField& field) const {
  if (auto* engine = dynamic_cast<TQvlDataSet*>(&source)) {
    if (const TQvlFieldDef* def = engine->ColumnDef(&field); def && AdlBatchMode == tamRecordId) {
      if (def->DataTypeQvl() == dtLink) return field.IsNull() ? Null() : Variant(field.AsInteger());
      if (def->DataTypeQvl() == dtRelation) return Null();
    }
  }
  return field.Value();
}

void TQvlBatchMove::WriteValue(TDataSet& target, TField& field, const Variant& value) const {
  if (auto* engine = dynamic_cast<TQvlDataSet*>(&target)) {
    if (const TQvlFieldDef* def = engine->ColumnDef(&field)) {
      const TQvlDbDataType type = def->DataTypeQvl();
      const bool null = value.IsNull() || value.IsEmpty();
      // In tables below level 4 a null text is stored as an empty string.
      if ((type == dtString || type == dtMemo || type == dtWideString || type == dtWideMemo) &&
          engine->TableLevel() < 4 && null) {
        field.SetAsString(std::string());
        return;
      }
      // The counterpart of ReadValue: the number goes in as an integer, so no record is looked up
      // by its text. A relation is cleared, since its links do not travel in this mode.
      if (AdlBatchMode == tamRecordId && type == dtLink) {
        if (null)
          field.Clear();
        else
          field.SetAsInteger(value.AsInteger());
        return;
      }
      if (AdlBatchMode == tamRecordId && type == dtRelation) {
        field.Clear();
        return;
      }
    }
  }
  field.SetValue(value);
}

void TQvlBatchMove::RecreateTarget(TDataSet& source, TDataSet& target,
                                   TQvlBatchMoveTable& targetTable) {
  // The table is closed before it is deleted, and the old definitions are cleared before new ones
  // are added. Otherwise the new table would mix the columns of both.
  target.Close();
  if (targetTable.Exists()) targetTable.DeleteTable();
  auto* sourceTable = dynamic_cast<TQvlBatchMoveTable*>(&source);
  // A source that is a table component passes its level on; for other sources the engine's current
  // level applies.
  const int32_t level = sourceTable ? sourceTable->DeclaredTableLevel() : QvlGetTableLevel();
  targetTable.SetTableLevel(level);
  auto* engineTarget = dynamic_cast<TQvlDataSet*>(&target);
  auto* engineSource = dynamic_cast<TQvlDataSet*>(&source);
  if (engineTarget) engineTarget->FieldDefsQvl().Clear();
  target.FieldDefs().Clear();
  targetTable.ClearTableDefinitions();
  target.Constraints().Clear();

  // A copy of one source column definition, under targetName when one is given.
  const auto copyColumn = [&](const std::string& sourceName, const std::string& targetName) {
    const int index = source.FieldDefs().IndexOf(sourceName);
    if (index < 0) DatabaseErrorFmt("Unknown source column name \"%s\".", {sourceName});
    // The engine's definition list is built over this base list. The code counts on the new entry
    // showing up there at the same index, hence Items(Count() - 1).
    TFieldDef* base = target.FieldDefs().AddFieldDef();
    if (engineSource && engineTarget)
      engineTarget->FieldDefsQvl()
          .Items(target.FieldDefs().Count() - 1)
          ->Assign(*engineSource->FieldDefsQvl().Items(index));
    else
      base->Assign(*source.FieldDefs().Items(index));
    // A target such as "$2" is a position and no name, so the column keeps the source's name.
    if (!targetName.empty() && targetName[0] != '$') base->SetName(targetName);
  };
  if (FMappings->Count() > 0) {
    for (int i = 0; i < FMappings->Count(); ++i) {
      const TMappingLine line = SplitMapping(FMappings->Strings(i));
      const std::string sourceName = Trim(line.Source.empty() ? line.Target : line.Source);
      copyColumn(sourceName, Trim(line.Target));
    }
  } else if (engineSource && engineTarget) {
    engineTarget->FieldDefsQvl().Assign(engineSource->FieldDefsQvl());
  } else {
    target.FieldDefs().Assign(source.FieldDefs());
  }
  // Up to level 3 a column name has to be a valid identifier, so names that fail the check are
  // converted before the table is created. Higher levels keep them as they are.
  if (level <= 3) {
    for (int i = 0; i < target.FieldDefs().Count(); ++i) {
      TFieldDef* def = target.FieldDefs().Items(i);
      if (CheckIdentifier(def->Name()) != 0) def->SetName(MakeIdentifier(def->Name()));
    }
  }
  targetTable.CreateTable();
}

// --- The dataset's file export -------------------------------------------------------------

int32_t TQvlDataSet::SaveToFile(const std::string& fileName, TQvlTableFormat format) {
  // A temporary without an owner does the work. What is not set here keeps its default: all
  // records, the ANSI character set and, for text, no row of column names.
  TQvlBatchMove move;
  move.SetQvlDataSet(this);
  move.FileName = fileName;
  move.FileType = format;
  move.Direction = bmdExport;
  // The engine refuses a delimited text without quote and separator characters.
  move.Quote = '"';
  move.Separator = ',';
  // Wired just when there is a listener; without a handler the engine's callback returns at once.
  if (OnProgress)
    move.OnProgress = [this](TQvlBatchMove&, int percent, bool& stop) {
      OnProgress(*this, percent, stop);
    };
  move.Execute();
  return move.MovedCount();
}
