/*
 * Runs SQL text with parameters as an engine statement and shows its result table as a dataset. A
 * change of the text closes the query, drops the statement and, as a rule, parses the parameters
 * anew. Opening and executing prepare the statement if needed, hand over the parameter values and
 * execute; a statement prepared on the way is released after ExecSQL, while an open result keeps
 * it in FResultStmtHandle until InternalClose. A data link reopens the query when its master
 * moves, and provider and database calls use the same ExecSQL path.
 */
#include "QvlDbQuery.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlInterface.h"
#include "QvlTableText.h"
#include "SysConvert.h"
#include "hvNumberTexts.h"
#include "hvTextPositions.h"

#include <cmath>

namespace {

using QvlTableText::Wide;

// Two digits and more: "%d" of Format pads nothing.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  // Digits(7, 3) gives "007"; a number that is already wider stays whole.
  if (int(text.size()) < width) text.insert(0, size_t(width - int(text.size())), '0');
  return text;
}

std::string DateText(TDateTime value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  return Digits(d, 2) + "." + Digits(m, 2) + "." + Digits(y, 4);
}

std::string TimeText(TDateTime value) {
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(value, h, n, s, ms);
  return Digits(h, 2) + ":" + Digits(n, 2) + ":" + Digits(s, 2) + "." + Digits(ms, 3);
}

std::string TimeStampText(TDateTime value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  // Day and month go without leading zeros here, unlike in DateText, and an underscore joins date
  // and time, as in 5.3.0987_07:08:09.010.
  return std::to_string(d) + "." + std::to_string(m) + "." + Digits(y, 4) + "_" + TimeText(value);
}

// The part of the SQL text from the start of line row up to and including column col (the
// rest of the line when the column lies beyond it).
std::string ErrorLineStart(const std::string& text, int32_t row, int32_t col) {
  // Positions count from 1, and a value below 1 means that the text has no such row.
  const int start = LineColToPos(text, row, 1);
  if (start < 1) return std::string();
  const size_t from = size_t(start - 1);
  int end = col >= 1 ? LineColToPos(text, row, col) : -1;
  // A position counted from 1 and included equals an index counted from 0 and excluded, so end is
  // used as it is: in "SELECT x FROM", column 8 gives the range 0 to 8, "SELECT x".
  size_t to = end >= 1 ? size_t(end) : text.find_first_of("\r\n", from);
  if (to == std::string::npos || to > text.size()) to = text.size();
  return text.substr(from, to - from);
}

} // namespace

// --- The master link ---------------------------------------------------------------------

TDataSet* TQueryDataLink::GetDetailDataSet() const {
  return FQuery;
}

void TQueryDataLink::ActiveChanged() {
  // A closed detail query stays closed; opening the master does not open it.
  if (FQuery->Active()) FQuery->RefreshFromMaster();
}

void TQueryDataLink::RecordChanged(TField* field) {
  // A null field means that the record as a whole changed. Edits of single master fields do not
  // run the query again.
  if (!field && FQuery->Active()) FQuery->RefreshFromMaster();
}

void TQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

// --- The query ---------------------------------------------------------------------------

TQvlDbQuery::TQvlDbQuery(TComponent* owner)
    : TQvlDataSet(owner), FParams(std::make_unique<TParams>(this)),
      FSQL(std::make_unique<TStringList>()), FDataLink(std::make_unique<TQueryDataLink>(this)) {
  // Changes of the list arrive here however they are made, so the setters below leave the parsing
  // to QueryChanged.
  FSQL->OnChange = [this](TStrings&) { QueryChanged(); };
}

TQvlDbQuery::~TQvlDbQuery() {
  // The closing has to happen in this destructor: once it has finished, virtual calls no longer
  // reach this class's InternalClose, and the statement would stay open.
  Destroying();
  try {
    CloseAndUnprepare();
  } catch (...) {
    ApplicationHandleException(std::current_exception());
  }
  FDataLink->SetDataSource(nullptr);
}

void TQvlDbQuery::CloseAndUnprepare() {
  Close();
  UnPrepare();
}

void TQvlDbQuery::QueryChanged() {
  if (ComponentState() & csReading) {
    // Read from a form file: the parameters come with the component.
    TParams scratch;
    FText = scratch.ParseSQL(FSQL->Text(), false);
  } else {
    CloseAndUnprepare();
    if (FParamCheck || (ComponentState() & csDesigning)) {
      TParams list;
      FText = list.ParseSQL(FSQL->Text(), true);
      // The values of the old parameters are carried into the newly parsed list before it replaces
      // them, so a small edit of the text does not lose what was set.
      list.AssignValues(*FParams);
      FParams->Assign(list);
    } else {
      // Without parameter checking the text is taken as it stands and FParams is left alone.
      FText = FSQL->Text();
    }
    DataEvent(dePropertyChange, 0);
  }
  // While SetSQLW runs, FSQLW already holds the exact text; reading it back from the list could
  // change its line breaks.
  if (!FSQLWChanging) FSQLW = FSQL->Text();
}

void TQvlDbQuery::SetSQLW(const std::string& text) {
  // Setting the same text again keeps an open result and a prepared statement.
  if (text == FSQLW) return;
  CloseAndUnprepare();
  FSQLW = text;
  FSQLWChanging = true;
  try {
    // The update bracket merges clearing and filling of the list into one change, so the text is
    // parsed once and not in a half-filled state.
    FSQL->BeginUpdate();
    FSQL->SetText(text);
    FSQL->EndUpdate();
  } catch (...) {
    FSQLWChanging = false;
    throw;
  }
  FSQLWChanging = false;
}

void TQvlDbQuery::SetSQL(const TStrings& lines) {
  if (lines.Text() == FSQL->Text()) return;
  CloseAndUnprepare();
  FSQL->BeginUpdate();
  FSQL->Assign(lines);
  FSQL->EndUpdate();
}

void TQvlDbQuery::SetDataSource(TDataSource* source) {
  // A query that is its own master, directly or through others, would reopen itself without end.
  if (source && IsLinkedTo(source)) DatabaseErrorFmt(SQueryDataSourceLoop, {Name(), Name()});
  if (TDataSource* old = FDataLink->DataSource()) RemoveFreeNotification(old);
  FDataLink->SetDataSource(source);
  if (source) FreeNotification(source);
}

void TQvlDbQuery::Notification(TComponent* component, TOperation operation) {
  TQvlDataSet::Notification(component, operation);
  // The source is being destroyed, so the link has to let go of its pointer.
  if (operation == opRemove && component && component == FDataLink->DataSource())
    FDataLink->SetDataSource(nullptr);
}

// --- Preparing ---------------------------------------------------------------------------

void TQvlDbQuery::RaiseStatementError(int16_t code) {
  int32_t row = 0, col = 0;
  // The position belongs to the statement, so this must run before the handle is deleted; Prepare
  // deletes it in its catch block, after this has thrown.
  QvlStmtGetErrorPos(FStmtHandle, &row, &col);
  const std::string position = Format(QvlResultText(code), {int(row), int(col)});
  int16_t reason = 0;
  char16_t message[256] = {};
  QvlSessGetLastError(SessionHandle(), &reason, message, 255);
  throw EQuorvelSQLError::CreateFmt(
      code, reason, row, col, "%s: \r\n%s\r\n%s.",
      {position, ErrorLineStart(FSQLW, row, col), WideToUtf8(message)});
}

void TQvlDbQuery::CheckStatementResult(int32_t code, const std::string& operation) {
  // A syntax error gets the message with row, column and SQL excerpt; other codes take the general
  // way.
  if (code == QVL_ERR_SQL_SYNTAX) RaiseStatementError(int16_t(code));
  CheckDataSetResult(code, operation);
}

void TQvlDbQuery::Prepare() {
  if (FPrepared) UnPrepare();
  TQvlDatabase* database = CheckDatabase();
  const int16_t handle = QvlSessCreateStatement(database->Handle());
  // Checked in a local first, so that an error code does not end up in FStmtHandle.
  CheckDataSetResult(handle, "Preparing SQL statement");
  FStmtHandle = handle;
  try {
    CheckStatementResult(QvlStmtSetSqlText(FStmtHandle, Wide(FSQLW).c_str()),
                         "Preparing SQL statement");
    // Parameters are declared between setting the text and preparing, so their types and sizes are
    // known to the engine when it prepares.
    for (int i = 0; i < FParams->Count(); ++i) {
      const TParam& param = *FParams->Items(i);
      const int16_t type = FieldTypeToColumnType(param.DataType());
      int16_t size = 0;
      // Text needs a size: the declared one if it is at least 1, otherwise the length in bytes of
      // the current UTF-8 value.
      if (param.DataType() == ftString || param.DataType() == ftWideString)
        size = int16_t(param.Size() >= 1 ? param.Size() : int(param.AsString().size()));
      CheckDataSetResult(QvlStmtAddParam(FStmtHandle, Wide(param.Name()).c_str(), type, size),
                         "Preparing SQL statement");
    }
    CheckStatementResult(QvlStmtPrepare(FStmtHandle, CursorKind()), "Preparing SQL statement");
  } catch (...) {
    // A statement that failed to prepare is given back: the engine has few of them.
    QvlStmtDelete(FStmtHandle);
    FStmtHandle = 0;
    throw;
  }
  // Set last, so a failed attempt does not count as prepared.
  FPrepared = true;
}

void TQvlDbQuery::ReleaseStatement(int16_t& handle, bool prepared) {
  if (handle <= 0) return;
  // A statement has to be unprepared before it is deleted. The handle is set to 0 afterwards,
  // which makes a second call do nothing.
  if (prepared) QvlStmtUnprepare(handle);
  QvlStmtDelete(handle);
  handle = 0;
}

void TQvlDbQuery::UnPrepare() {
  const bool prepared = FPrepared;
  FPrepared = false;
  ReleaseStatement(FStmtHandle, prepared);
}

// --- Parameters --------------------------------------------------------------------------

TQvlParamValue TQvlDbQuery::ParamValue(const TParam& param) {
  TQvlParamValue result;
  const Variant& value = param.Value();
  const auto text = [&](const std::string& utf8) {
    result.Text = Wide(utf8);
    result.Size = int32_t(result.Text.size());
  };
  // Bytes travel as a wide buffer whose first character is 0 (the blob's 2-byte header),
  // followed by the data as it lies in memory (two bytes to a character, little-endian, an
  // odd last byte padded); the size is the data's size plus 2. The engine reads that many
  // bytes from the buffer.
  const auto bytes = [&](const std::vector<uint8_t>& data) {
    // The bytes 41 42 43 (hex) give three units, 0000 4241 0043, and a size of 5: the header's 2
    // and the data's 3.
    result.Text.assign(1 + (data.size() + 1) / 2, u'\0');
    for (size_t i = 0; i < data.size(); ++i)
      result.Text[1 + i / 2] = char16_t(result.Text[1 + i / 2] | (data[i] << (8 * (i % 2))));
    result.Size = int32_t(data.size() + 2);
  };
  // A null or unassigned value is passed on as the untouched default result.
  if (value.IsNull() || value.IsEmpty()) return result;
  if (value.IsBytes()) {
    if (param.DataType() == ftBlob)
      bytes(value.AsBytes());
    else
      text(value.AsString());
    return result;
  }
  switch (value.VarType()) {
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
  case varLongWord:
  case varInt64:
    text(std::to_string(value.AsInt64()));
    break;
  case varSingle:
  case varDouble:
  case varCurrency:
    text(FloatToShortestStr(value.AsDouble()));
    break;
  case varDate: {
    const TDateTime when = value.AsDateTime();
    // The whole part is the date and the fraction the time: 2.75 has both, 2.0 just a date, 0.75
    // just a time. 0.0 has neither and is sent as the time 00:00:00.000.
    const bool hasDate = std::trunc(when) != 0;
    const bool hasTime = when != std::trunc(when);
    // A declared time or date type wins over what the value contains; the other half is then
    // dropped.
    if (param.DataType() == ftTime)
      text(TimeText(when));
    else if (param.DataType() == ftDate)
      text(DateText(when));
    else if (!hasDate)
      text(TimeText(when));
    else if (!hasTime)
      text(DateText(when));
    else
      text(TimeStampText(when));
    break;
  }
  case varBoolean:
    text(value.AsBoolean() ? "true" : "false");
    break;
  case varOleStr:
  case varString:
    if (param.DataType() == ftBlob)
      bytes(value.AsBytes());
    else
      text(value.AsString());
    break;
  default:
    DatabaseError(SUnknownSQLParamType);
  }
  return result;
}

void TQvlDbQuery::SetParamsFromMaster() {
  TDataSource* source = FDataLink->DataSource();
  if (!source || !source->DataSet()) return;
  TDataSet* master = source->DataSet();
  master->FieldDefs().Update();
  for (int i = 0; i < FParams->Count(); ++i) {
    TParam& param = *FParams->Items(i);
    // A bound parameter was given its value explicitly and is not overwritten by the master.
    if (param.Bound()) continue;
    const TField* field = master->FieldByName(param.Name());
    param.AssignFieldValue(*field, field->Value());
    // Leaves the parameter unbound, so that the next master record can fill it again; a bound one
    // would be skipped above.
    param.SetBound(false);
  }
}

void TQvlDbQuery::SetParamValues() {
  // Values from an earlier execution of the same prepared statement are removed first.
  QvlStmtClearParams(FStmtHandle);
  for (int i = 0; i < FParams->Count(); ++i) {
    const TParam& param = *FParams->Items(i);
    const TQvlParamValue value = ParamValue(param);
    const int16_t r =
        QvlStmtSetParam(FStmtHandle, Wide(param.Name()).c_str(), value.Text.c_str(), value.Size);
    CheckDataSetResult(r, "Cannot set parameter \"%s\" to \"%s\"",
                       {param.Name(), WideToUtf8(value.Text)});
  }
}

// --- Opening and executing -----------------------------------------------------------------

void TQvlDbQuery::OpenHandle() {
  if (FSQLW.empty()) DatabaseError(SEmptySQLStatement, this);
  CheckDatabase();
  // Remembers who prepared the statement: one prepared earlier by the caller survives an error
  // here, one prepared on the way does not.
  const bool wasPrepared = FPrepared;
  if (!wasPrepared) Prepare();
  try {
    // Before SetParamValues, which sends what the parameters hold at that moment.
    SetParamsFromMaster();
    SetParamValues();
    int32_t r = QvlStmtExecute(FStmtHandle);
    int16_t handle = 0;
    if (r < 0) {
      FRowsAffected = -1;
    } else {
      FRowsAffected = r;
      handle = QvlStmtCreateResultTableHdl(FStmtHandle);
      // Either the execution error or the table handle is now in r, so one check covers both
      // steps.
      r = handle;
    }
    CheckDataSetResult(r, "Opening Quorvel query");
    // The statement ran but gave no table, as one that merely changes data does.
    if (handle == 0) throw ENoResultSet(FSQLW);
    SetTableHandle(handle);
  } catch (...) {
    if (!wasPrepared) UnPrepare();
    throw;
  }
  if (!wasPrepared) {
    // The result lives as long as its statement: keep it, unseen, until the query closes.
    FResultStmtHandle = FStmtHandle;
    // With the handle moved and FPrepared false, the query looks unprepared, and InternalClose
    // releases the statement once, through FResultStmtHandle.
    FStmtHandle = 0;
    FPrepared = false;
  }
}

void TQvlDbQuery::InternalOpen() {
  TQvlDataSet::InternalOpen();
  FCanModifyResult = FRequestLive;
}

void TQvlDbQuery::InternalClose() {
  // The table handle goes before its statement, so the engine never closes a handle the
  // dataset still holds; both go before the dataset leaves its database component, which
  // may close its session when its last client leaves.
  if (Handle() > 0) {
    QvlTableDelete(Handle());
    SetTableHandle(0);
  }
  ReleaseStatement(FResultStmtHandle, true);
  // A statement the caller prepared beforehand also ends with the close, so the next opening
  // prepares again.
  if (FPrepared) UnPrepare();
  TQvlDataSet::InternalClose();
}

void TQvlDbQuery::ExecSQL() {
  CheckInactive();
  if (FSQLW.empty()) DatabaseError(SEmptySQLStatement, this);
  CheckDatabase();
  const bool wasPrepared = FPrepared;
  // Stands before the registration and the try block: if it raises, it has already cleaned up
  // after itself and there is no registration to undo.
  if (!wasPrepared) Prepare();
  RegisterWithDatabase();
  try {
    // Unlike OpenHandle, this takes no values from a master; the parameters are sent as they
    // stand.
    SetParamValues();
    const int32_t r = QvlStmtExecute(FStmtHandle);
    FRowsAffected = r < 0 ? -1 : r;
    CheckDataSetResult(r, "Executing SQL statement");
  } catch (...) {
    if (!wasPrepared) UnPrepare();
    UnregisterFromDatabase();
    throw;
  }
  // The statement goes before the registration: an automatic database component may close
  // its session when its last client leaves.
  if (!wasPrepared) UnPrepare();
  UnregisterFromDatabase();
}

void TQvlDbQuery::RefreshFromMaster() {
  // Keeps attached controls from showing the moment between closing and opening. Both ways out
  // must enable them again.
  DisableControls();
  try {
    TDataSource* source = FDataLink->DataSource();
    TDataSet* master = source ? source->DataSet() : nullptr;
    // While a search key is being entered the master's values are no record to follow, so the
    // current result stays.
    if (master && master->Active() && master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// --- Provider support ----------------------------------------------------------------------

int TQvlDbQuery::PSExecuteStatement(const std::string& sql, TParams* params) {
  const bool wasActive = Active();
  const std::string oldSQL = FSQLW;
  TParams oldParams;
  oldParams.Assign(*FParams);
  const auto restore = [&] {
    // The order matters: setting the text parses a new parameter list, and the saved parameters
    // must replace that list afterwards. Reopening comes last, when both are back.
    SetSQLW(oldSQL);
    FParams->Assign(oldParams);
    if (wasActive) Open();
  };
  int result = 0;
  try {
    FParams->Clear();
    std::string text = sql;
    const int count = params ? params->Count() : 0;
    size_t from = 0;
    for (int i = 0; i < count; ++i) {
      const size_t pos = text.find('?', from);
      if (pos == std::string::npos) break;
      // Turns "a = ? and b = ?" into "a = :P0 and b = :P1".
      const std::string marker = Format(":%s", {Format("P%d", {i})});
      text.replace(pos, 1, marker);
      // The search goes on behind the inserted marker, not at its start.
      from = pos + marker.size();
    }
    SetSQLW(text);
    // Values are matched by position, bounded by both counts, since parsing may give fewer
    // parameters than were passed.
    for (int i = 0; i < count && i < FParams->Count(); ++i) {
      TParam& to = *FParams->Items(i);
      const TParam& from = *params->Items(i);
      to.SetValue(from.Value());
      to.SetDataType(from.DataType());
      to.SetParamType(from.ParamType());
    }
    ExecSQL();
    // Taken before restore, because reopening the query overwrites FRowsAffected.
    result = FRowsAffected;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

void TQvlDbQuery::PSSetParams(TParams& params) {
  // An empty list leaves the present parameters as they are. The close makes the next opening run
  // with the new values.
  if (params.Count() != 0) FParams->Assign(params);
  Close();
}

std::string TQvlDbQuery::PSGetTableName() {
  if (Handle() <= 0) return std::string();
  char16_t name[256] = {};
  // An error yields an empty name too, so the caller cannot tell it from a closed query.
  if (QvlTableGetRltnName(Handle(), name, 255, false) < 0) return std::string();
  return WideToUtf8(name);
}

// --- The database component's statement execution ------------------------------------------

int32_t TQvlDatabase::Execute(const std::string& sql, const TParams* params) {
  TQvlDbQuery query;
  query.SetDatabaseName(DatabaseName());
  // Before the parameters are assigned, since setting the text builds a list of its own that would
  // replace them.
  query.SetSQLW(sql);
  if (params)
    query.Params().Assign(*params);
  else
    query.Params().Clear();
  // The local query prepares, executes and releases the statement, and its destructor closes
  // whatever is left if this raises.
  query.ExecSQL();
  return query.RowsAffected();
}
