// Filters, selections, Locate, Lookup and Replace of TQvlDataSet: every condition goes to
// the engine cursor, which evaluates it (at once into a list of records for a static
// filter, record by record for an incremental one); the component never tests records
// against a filter text itself.
#include "QvlDataSet.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlDbErrors.h"
#include "QvlInterface.h"
#include "QvlTableText.h"

namespace {

constexpr const char* SFieldExpressionCount = "Number of fields differs from number of expressions";

// The cursor's filter modes (the low byte of the mode argument).
enum : int16_t {
  // The low four bits hold one mode and the values from 0x10 up are flags added to it. The modes
  // share bits (fmIncremental has all four set), so a mode is recognised by comparing the masked
  // value as a whole, as LocateRecord does, and not by testing single bits.
  fmStatic = 0x01,
  fmRemoveFromSelection = 0x03,
  fmLocate = 0x05,
  fmIntersectSelection = 0x06,
  fmAddToSelection = 0x07,
  fmIncremental = 0x0F,
  fmCaseInsensitive = 0x10,
  fmPartialCompare = 0x20,
  fmLocalFormats = 0x40,
};

using QvlTableText::Wide;

// Cuts spaces and tabs only, at both ends. A text of nothing but blanks ends with a equal to b and
// gives an empty string, which Replace relies on to drop empty names.
std::string TrimBlanks(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return std::string(text.substr(a, b - a));
}

} // namespace

// --- Filter settings -------------------------------------------------------------------------

int16_t TQvlDataSet::FilterMode(TFilterOptions options) const {
  // foNoPartialCompare works in reverse: its absence sets the flag. A static filter with only
  // foCaseInsensitive therefore gives 0x40 + 0x01 + 0x10 + 0x20 = 0x71.
  int16_t mode = fmLocalFormats | (FFilterMethod == tfeIncremental ? fmIncremental : fmStatic);
  if (options & foCaseInsensitive) mode |= fmCaseInsensitive;
  if (!(options & foNoPartialCompare)) mode |= fmPartialCompare;
  return mode;
}

// Hands a filter text to the cursor. FFilterW and FWordFilter must still hold the previous texts
// here, since they decide whether an active filter is switched off first; callers therefore store
// the new texts only afterwards.
void TQvlDataSet::ApplyFilter(const std::string& filterText, const std::string& wordFilter,
                              TFilterOptions options) {
  const int16_t mode = FilterMode(options);
  // Another filter lets other records through: the event filter's count is counted again.
  FFilteredRecordCount = -1;
  if (Filtered() && (!FFilterW.empty() || !FWordFilter.empty())) QvlTableActivateFilter(FTableHdl, false);
  // The result is kept and tested only after the reactivation below, so that a refused text does
  // not skip that step. FFilterUpdated is set only when the engine has accepted the text.
  const int16_t r = QvlTableSetSQLFilter(FTableHdl, Wide(filterText).c_str(), mode, true);
  if (Filtered() && (!filterText.empty() || !wordFilter.empty())) QvlTableActivateFilter(FTableHdl, true);
  CheckDataSetResult(r, "Setting filter");
  FFilterUpdated = true;
}

// The filter settings can also be changed on a closed dataset, where there is no edit to finish.
void TQvlDataSet::CheckBrowseModeForFilter() {
  if (Active()) CheckBrowseMode();
}

// On a closed dataset only the flag is stored. On an open one a text that was changed while the
// filter was off is handed over now, which FFilterUpdated being false tells.
void TQvlDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  if (Filtered() == value) return;
  if (value) {
    FFilteredRecordCount = -1;
    // The flag goes first so that the filter is applied for a filtered dataset.
    if (!FFilterUpdated) ApplyFilter(FFilterW, FWordFilter, FilterOptions());
  }
  // The cursor is switched before the flag is stored: if the engine refuses, the exception leaves
  // Filtered() as it was.
  CheckDataSetResult(QvlTableActivateFilter(FTableHdl, value), "Setting filter");
  TDataSet::SetFiltered(value);
}

void TQvlDataSet::SetFilterOptions(TFilterOptions options) {
  CheckBrowseModeForFilter();
  // A filtered dataset gets the new options at once; an unfiltered one only marks the cursor's
  // filter as outdated, and SetFiltered(true) applies it later. The options are stored last, so a
  // refusal by the engine keeps the old ones.
  if (options != FilterOptions() && Active()) {
    if (Filtered())
      ApplyFilter(FFilterW, FWordFilter, options);
    else
      FFilterUpdated = false;
  }
  TDataSet::SetFilterOptions(options);
}

void TQvlDataSet::SetFilterW(const std::string& text) {
  CheckBrowseModeForFilter();
  if (text != FFilterW && Active()) {
    if (Filtered())
      ApplyFilter(text, FWordFilter, FilterOptions());
    else
      FFilterUpdated = false;
  }
  // Stored after ApplyFilter, which needs the old text, and only if the engine took the new one.
  // The base class keeps a copy of the text that has to stay equal to FFilterW.
  FFilterW = text;
  TDataSet::SetFilterText(text);
}

void TQvlDataSet::SetWordFilter(const std::string& words) {
  CheckBrowseModeForFilter();
  if (words == FWordFilter) return;
  if (Active()) {
    if (Filtered())
      ApplyFilter(FFilterW, words, FilterOptions());
    else
      FFilterUpdated = false;
  }
  FWordFilter = words;
  // The new filter may exclude the record the dataset stands on, so it starts again at the first
  // one.
  if (Active() && Filtered()) First();
}

void TQvlDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active() && Filtered()) {
    CheckBrowseMode();
    // The count belongs to the old handler. Nothing goes to the engine here, because the handler
    // is run by the component and not by the cursor.
    FFilteredRecordCount = -1;
  }
  TDataSet::SetOnFilterRecord(std::move(handler));
}

// --- Selections ---------------------------------------------------------------------------------

void TQvlDataSet::AddToSelection(int32_t recNo) {
  CheckActive();
  CheckDataSetResult(QvlTableAddMark(FTableHdl, recNo), "Adding to selection");
}

void TQvlDataSet::AddToSelection(const std::string& filter) {
  CheckActive();
  // The filter call also serves the selections; the mode alone tells the cursor to add the
  // matching records. It goes without the flags of FilterMode, so the dataset's filter options
  // have no effect on selections.
  CheckDataSetResult(QvlTableSetSQLFilter(FTableHdl, Wide(filter).c_str(), fmAddToSelection, true),
                     "Adding to selection");
}

void TQvlDataSet::RemoveFromSelection(int32_t recNo) {
  CheckActive();
  CheckDataSetResult(QvlTableRemoveMark(FTableHdl, recNo), "Removing record from selection");
}

void TQvlDataSet::RemoveFromSelection(const std::string& filter) {
  CheckActive();
  CheckDataSetResult(
      QvlTableSetSQLFilter(FTableHdl, Wide(filter).c_str(), fmRemoveFromSelection, true),
      "Removing from selection");
}

void TQvlDataSet::IntersectSelection(const std::string& filter) {
  CheckActive();
  CheckDataSetResult(
      QvlTableSetSQLFilter(FTableHdl, Wide(filter).c_str(), fmIntersectSelection, true),
      "Intersecting selection");
}

void TQvlDataSet::ClearSelection() {
  CheckActive();
  CheckDataSetResult(QvlTableUnmark(FTableHdl), "Clearing selection");
}

bool TQvlDataSet::IsSelected(int32_t recNo) {
  CheckActive();
  const int16_t r = QvlTableIsMarked(FTableHdl, recNo);
  CheckDataSetResult(r, "Testing selection");
  // Positive means marked and zero not marked.
  return r > 0;
}

void TQvlDataSet::ActivateSelection() {
  CheckActive();
  // SetFiltered(true) would return at once for a dataset that is already filtered, so the cursor
  // is activated directly.
  if (Filtered()) {
    CheckDataSetResult(QvlTableActivateFilter(FTableHdl, true), "Activating selection");
    First();
  } else {
    // The selection is the cursor's filter now: switching Filtered on must not replace it
    // with the filter text.
    FFilterUpdated = true;
    SetFiltered(true);
  }
}

// --- Locate and Lookup --------------------------------------------------------------------------

std::string TQvlDataSet::LocateCondition(std::string_view keyFields, const Variant& keyValues,
                                         TLocateOptions options) {
  // Builds one comparison per key field, joined by "and". For a string field Name with the value
  // Ab, loPartialKey, and a field Town with a null value, the result is "$Name like ", the literal
  // of "Ab%", and then " and  Town is null".
  std::string condition;
  const std::vector<std::string> names = SplitFieldNames(keyFields);
  for (size_t i = 0; i < names.size(); ++i) {
    // Only the dataset's own fields enter the condition, under their own names.
    TField* field = FieldByName(TrimBlanks(names[i]));
    const std::string& name = field->FieldName();
    // An array supplies one value per field by position and so needs at least as many items as
    // there are fields; a single value is compared with every field.
    const Variant value = keyValues.IsArray() ? keyValues.ArrayItem(int(i)) : keyValues;
    const TQvlFieldDef* def = ColumnDef(field);
    // A field without a column definition takes its engine type from the dataset's field type,
    // with precision 0.
    const TQvlDbDataType type = def ? def->DataTypeQvl() : FieldTypeToDataType(field->DataType());
    const int precision = def ? def->Precision() : 0;
    std::string part;
    // Tested before the type, so that no literal is ever made from a missing value.
    if (value.IsNull() || value.IsEmpty())
      part = " " + name + " is null";
    else if (type == dtEnum)
      part = " " + name + " = " + VariantToLiteral(value, type, precision);
    else if ((type == dtString || type == dtWideString) && (options & loPartialKey))
      part = "$" + name + " like " + VariantToLiteral(Variant(value.AsString() + "%"), type, precision);
    else
      part = "$" + name + "=" + VariantToLiteral(value, type, precision);
    if (!condition.empty()) condition += " and ";
    condition += part;
  }
  return condition;
}

int16_t TQvlDataSet::LocateMode(TLocateOptions options) const {
  // The engine's own locate knows nothing of an OnFilterRecord handler, so with an active one the
  // condition is set as a static filter instead. Without a handler, both options together give
  // 0x05 + 0x10 + 0x20 = 0x35.
  int16_t mode = Filtered() && OnFilterRecord() ? fmStatic : fmLocate;
  if (options & loCaseInsensitive) mode |= fmCaseInsensitive;
  if (options & loPartialKey) mode |= fmPartialCompare;
  return mode;
}

bool TQvlDataSet::LocateRecord(const std::string& condition, int16_t mode) {
  // The mask removes the option flags: 0x35 becomes 0x05, which is fmLocate.
  if ((mode & 0x0F) == fmLocate) {
    const int16_t r = QvlTableLocateRec3(FTableHdl, Wide(condition).c_str(), mode);
    CheckDataSetResult(r, "Locating in dataset %s", {Name()});
    return r > 0;
  }
  // Under an event filter the condition becomes the cursor's static filter, whose records
  // are walked until the handler accepts one.
  CheckDataSetResult(QvlTableSetSQLFilter(FTableHdl, Wide(condition).c_str(), mode, true),
                     "Locating in dataset %s", {Name()});
  // The filter text no longer is what the cursor holds.
  FFilterUpdated = false;
  return MoveWithFilter(1, true, true) >= 0;
}

bool TQvlDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                         TLocateOptions options) {
  CheckBrowseMode();
  CursorPosChanged();
  const std::string condition = LocateCondition(keyFields, keyValues, options);
  const bool found = LocateRecord(condition, LocateMode(options));
  if (found) {
    FOutOfTableState = ootNone;
    DoBeforeScroll();
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  } else {
    // The search may have moved the engine cursor, so it is set back to the dataset's current
    // record.
    UpdateCursorPos();
  }
  return found;
}

// Reads fields of a matching record without moving the dataset: the record goes into a temporary
// buffer, and the cursor is put back at the end. The search runs without options, so the key must
// match exactly. The result is Null when no record is found.
Variant TQvlDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                            std::string_view resultFields) {
  CheckBrowseMode();
  CursorPosChanged();
  const std::string condition = LocateCondition(keyFields, keyValues, 0);
  const bool found = LocateRecord(condition, LocateMode(0));
  Variant result = Null();
  if (found) {
    FOutOfTableState = ootNone;
    TRecordBuffer buffer = TempBuffer();
    FillRecordBuffer(buffer);
    // In this state the fields read the buffer given to CalculateFields instead of the current
    // record. The former state has to come back on both paths, or the dataset would stay in
    // dsCalcFields after an exception.
    const TDataSetState state = SetTempState(dsCalcFields);
    try {
      CalculateFields(buffer);
      result = FieldValues(resultFields);
    } catch (...) {
      RestoreState(state);
      throw;
    }
    RestoreState(state);
  }
  // The cursor left the current record: it goes back before the next move.
  CursorPosChanged();
  UpdateCursorPos();
  return result;
}

// --- Replace ---------------------------------------------------------------------------------------

int32_t TQvlDataSet::Replace(const std::string& filter, const std::string& fieldNames,
                             const std::string& expressions) {
  CheckActive();
  std::vector<std::string> names;
  size_t start = 0;
  // The loop also runs with start at the very end, as after a trailing comma; that empty name is
  // dropped. "A, B" gives A and B.
  while (start <= fieldNames.size()) {
    const size_t comma = fieldNames.find(',', start);
    const std::string name = TrimBlanks(fieldNames.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<std::string> values;
  size_t position = 0;
  std::string expression;
  while (NextExpression(expressions, position, expression)) {
    values.push_back(expression);
    expression.clear();
  }
  // Names and expressions are paired by position, so unequal counts stop here, before the engine
  // is asked anything.
  if (names.size() != values.size()) DatabaseError(SFieldExpressionCount);
  // The engine's replacement: a QuorvelPL statement block of "column := expression;"
  // assignments; the columns are the dataset's own fields.
  std::string assignments;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!assignments.empty()) assignments += " ";
    // The names A and B with the expressions 1 and B+1 give "A := 1; B := B+1;".
    assignments += FieldByName(names[i])->FieldName() + " := " + values[i] + ";";
  }
  CheckDataSetResult(QvlTableCheckReplacement(FTableHdl, Wide(assignments).c_str()),
                     "Checking replacement expression %s", {assignments});
  if (!filter.empty()) {
    // The tokens are not used afterwards; the call serves only to have the condition checked
    // before the replacement starts.
    std::vector<uint8_t> tokens(1024);
    const TQvlTableHdlList list = FTableHdl;
    const int16_t r = QvlSessTokenizeSelection(SessionHandle(), &list, 1, 0, tokens.data(),
                                               Wide(filter).c_str(), int32_t(tokens.size()));
    // An engine that cannot tokenize a condition apart checks it in the replace itself,
    // before any record changes.
    if (r != QVL_ERR_NOT_SUPPORTED) CheckDataSetResult(r, "Checking filter expression %s", {filter});
  }
  int32_t count = 0;
  try {
    // The progress callback is a plain function without an object argument, so the scope names
    // this table as the current one while the engine runs.
    TQvlCurrentTableScope scope(this);
    count = QvlTableReplace(FTableHdl, Wide(filter).c_str(), Wide(assignments).c_str(),
                            &ProgressOfCurrentTable, true);
    // The engine answers with the number of records or an error code in the same value. The check
    // stands inside the try block so that a failure also realigns cursor and buffers.
    CheckDataSetResult(count, "Replacing %s", {assignments});
  } catch (...) {
    UpdateCursorPos();
    Resync(0);
    throw;
  }
  UpdateCursorPos();
  Resync(0);
  return count;
}
