/*
 * Implements a dataset over one engine table. Opening goes in two steps, first a relation handle
 * for the table and then a cursor on it, after which the order, the master link and the position
 * are set up. Orders, searches, ranges, filters and bulk deletions act on that cursor, and the
 * dataset's buffers are then brought back in line, usually through First or Resync. The index name
 * and the index field names exclude each other in their setters, and most order changes try to
 * keep the current record by its number. With a master attached, LinkToMaster limits the cursor to
 * the matching detail records and runs again when the master changes.
 */
#include "QvlTable.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlDbUtils.h"
#include "QvlTableText.h"
#include "SysConvert.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace QvlTableText;

namespace QvlTableText {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // The length test comes first, because the subtraction would wrap around for a text shorter than
  // the tail.
  return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

// Splits at separators outside a group, trims the parts and drops empty ones. With ';' and double
// quotes, a; "b;c" ;;d gives a, "b;c" and d. The group marks stay in the part, for Ungrouped to
// remove. A group that is not closed runs to the end of the text.
std::vector<std::string> SplitGrouped(std::string_view text, char separator, char open,
                                      char close) {
  std::vector<std::string> parts;
  std::string part;
  bool grouped = false;
  const auto flush = [&] {
    std::string trimmed = Trim(part);
    if (!trimmed.empty()) parts.push_back(std::move(trimmed));
    part.clear();
  };
  for (char c : text) {
    // The closing mark is tested before the opening one, since both may be the same character:
    // with quotes, the second one has to end the group and not start another.
    if (grouped) {
      if (c == close) grouped = false;
      part += c;
    } else if (c == open) {
      grouped = true;
      part += c;
    } else if (c == separator) {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return parts;
}

std::string Ungrouped(const std::string& name) {
  // At least two characters are needed, so that a lone quote is not taken for both ends of a pair.
  if (name.size() >= 2 &&
      ((name.front() == '"' && name.back() == '"') || (name.front() == '{' && name.back() == '}')))
    return name.substr(1, name.size() - 2);
  return name;
}

std::vector<std::string> FieldList(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string& part : SplitGrouped(text, ';', '"', '"'))
    names.push_back(Ungrouped(part));
  return names;
}

} // namespace QvlTableText

namespace {

// The file name of a table name without its ".dat" extension.
std::string TableBaseName(const std::string& tableName) {
  std::string name = std::filesystem::path(tableName).filename().string();
  if (EndsWithNoCase(name, ".dat")) name.resize(name.size() - 4);
  return name;
}

} // namespace

TQvlTable::TQvlTable(TComponent* owner)
    : TQvlDataSet(owner), EncryptionMethod(TQvlEncryptionMethod(0)),
      FIndexDefs(std::make_unique<TIndexDefs>(this)),
      FFulltextIndexDefs(std::make_unique<TQvlFulltextIndexDefs>(this)),
      FMasterLink(std::make_unique<TQvlMasterDataLink>(this)) {
  FMasterLink->OnMasterChange = [this] { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
}

TQvlTable::~TQvlTable() {
  // Announced before closing, so that the work done during Close can already see that the
  // component is going away.
  Destroying();
  // An exception leaving a destructor would end the program, so a failed close is handed to the
  // application's handler instead.
  try {
    Close();
  } catch (...) {
    ApplicationHandleException(std::current_exception());
  }
  // The link's callbacks capture this, so it goes before the other members and the base class are
  // torn down.
  FMasterLink.reset();
}

// --- Properties ------------------------------------------------------------------------------

void TQvlTable::SetTableName(const std::string& name) {
  // While the component is being loaded the name is taken over without the inactive check or the
  // change event.
  if (ComponentState() & csReading) {
    FTableName = name;
    return;
  }
  if (name == FTableName) return;
  CheckInactive();
  FTableName = name;
  DataEvent(dePropertyChange, 0);
}

void TQvlTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

void TQvlTable::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

void TQvlTable::SetTableLevel(int32_t level) {
  if (level < 1 || level > 6) DatabaseErrorFmt("Invalid table level %d", {level}, this);
  SetTableLevelValue(level);
}

bool TQvlTable::GetCanModify() const {
  return TQvlDataSet::GetCanModify() && !FReadOnly;
}

int16_t TQvlTable::SessionHdl() {
  return CheckDatabase()->Handle();
}

bool TQvlTable::Exists() {
  if (Active()) return true;
  if (FTableName.empty()) return false;
  return QvlSessExistsTable(SessionHdl(), Wide(FTableName).c_str()) == 1;
}

std::string TQvlTable::ShortName() const {
  std::string name = std::filesystem::path(FTableName).filename().string();
  if (EndsWithNoCase(name, ".dat"))
    name.resize(name.size() - 4);
  else if (EndsWithNoCase(name, ".qvlt"))
    name.resize(name.size() - 5);
  return UpperCase(name);
}

std::string TQvlTable::TableFileName() {
  // An open table asks the engine for its real file name; the rest of the method works one out
  // from the database and the table name.
  if (Active()) {
    TQvlTableInfo info{};
    CheckDataSetResult(QvlRltnGetTableInfo(FRltnHdl, &info), "Retrieving table info");
    return Narrow(info.FileName);
  }
  std::string folder;
  if (TQvlDatabase* database = FindDatabase(DatabaseName())) {
    // A lone backslash as folder marks a connected single-file database, whose tables have no
    // folder on disk. Such a table is named by a backslash followed by its name.
    folder = database->Connected() && QvlSessIsSingleFile(database->Handle()) == 1
                 ? "\\"
                 : database->Location();
  } else {
    folder = DatabaseName();
  }
  std::filesystem::path path(FTableName);
  if (!path.is_absolute() && !folder.empty() && folder != "\\")
    path = std::filesystem::path(folder) / path;
  else if (folder == "\\" && !path.is_absolute())
    path = std::filesystem::path("\\" + FTableName);
  std::string result = path.string();
  // An extension is added when the name has none: "orders" gets .qvlt at table level 6 and .dat at
  // level 5 or below.
  if (!path.has_extension()) result += TableLevel() > 5 ? ".qvlt" : ".dat";
  return result;
}

void TQvlTable::SetFullTextTable(TQvlTable* table) {
  // The notification moves from the old keyword table to the new one, so that Notification can
  // clear the pointer when the table is destroyed.
  if (FFullTextTable) FFullTextTable->RemoveFreeNotification(this);
  FFullTextTable = table;
  if (table) table->FreeNotification(this);
}

void TQvlTable::Notification(TComponent* component, TOperation operation) {
  TQvlDataSet::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FFullTextTable) FFullTextTable = nullptr;
  // Goes through the setter and does not just clear the pointer, because the master link has to
  // let go of the source as well.
  if (FMasterSource && component == FMasterSource) SetMasterSource(nullptr);
}

void TQvlTable::DefChanged(TDefCollection*) {
  FStoreDefs = true;
}

void TQvlTable::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TQvlTable*>(&source);
  // Something other than a table is left to the base class, which knows what else can be assigned.
  if (!other) {
    TQvlDataSet::Assign(source);
    return;
  }
  // This table has to be closed, while the source may be open. The members are then copied
  // directly, so most setters with their own checks and events are passed by.
  CheckInactive();
  SetDatabaseName(other->DatabaseName());
  FTableName = other->FTableName;
  EncryptionMethod = other->EncryptionMethod;
  Password = other->Password;
  FReadOnly = other->FReadOnly;
  FExclusive = other->FExclusive;
  FIndexName = other->FIndexName;
  FIndexFieldNames = other->FIndexFieldNames;
  FIndexDefs->Assign(*other->FIndexDefs);
  FFulltextIndexDefs->Assign(*other->FFulltextIndexDefs);
  FFulltextIndexName = other->FFulltextIndexName;
  FStoreDefs = other->FStoreDefs;
  SetFullTextTable(other->FFullTextTable);
  SetMasterSource(other->FMasterSource);
  FMasterFields = other->FMasterFields;
  FMasterLink->SetFieldNames(other->FMasterLink->FieldNames());
  FDetailFields = other->FDetailFields;
  LangDriver = other->LangDriver;
  FCollation = other->FCollation;
  Capacity = other->Capacity;
  FlushMode = other->FlushMode;
  OpenMode = other->OpenMode;
  SetTableLevelValue(other->TableLevel());
  // FieldDefsQvl has no const form, hence the cast; the source's definitions are just read.
  FieldDefsQvl().Assign(const_cast<TQvlTable*>(other)->FieldDefsQvl());
  SetFilterW(other->FilterW());
  SetWordFilter(other->WordFilter());
  SetFilterOptions(other->FilterOptions());
  SetFiltered(other->Filtered());
}

// --- Opening and closing -----------------------------------------------------------------------

namespace {
// Whether the engine refused the open for want of write access (a read-only file or
// folder). Any other refusal, another user's lock above all, is no reason to open the
// table for reading only: the caller learns it instead.
bool LacksWriteAccess(TQvlDatabase& database) {
  int16_t code = 0;
  char16_t message[256] = {};
  // If the engine cannot even tell its last error, the answer is no, and OpenRelation reports the
  // failure without a second attempt.
  if (QvlSessGetLastError(database.Handle(), &code, message, 255) < 0) return false;
  return code == -115;
}
} // namespace

int16_t TQvlTable::OpenRelation() {
  TQvlDatabase* database = CheckDatabase();
  if (FTableName.empty()) DatabaseErrorFmt("No table name defined for \"%s\".", {Name()});
  uint16_t flags = database->TableOpenFlags(FExclusive, QvlAllAccessRights, FlushMode);
  FRltnHdl = database->OpenRelation(FTableName, Password, flags, OpenMode == tomForce);
  // The second attempt is made when neither the table nor the database is set to read-only and the
  // refusal was about write access. It differs from the first in asking for no access rights.
  if (FRltnHdl == -1 && !FReadOnly && !database->ReadOnly() && LacksWriteAccess(*database)) {
    // No write access for us (a read-only file or folder): open it for reading only.
    flags = database->TableOpenFlags(FExclusive, 0, FlushMode);
    FRltnHdl = database->OpenRelation(FTableName, Password, flags, OpenMode == tomForce);
  }
  // A negative handle is itself the engine's error code. Zero carries no code, so the general
  // "cannot open" error stands in for it.
  if (FRltnHdl < 1)
    CheckDataSetResult(FRltnHdl < 0 ? FRltnHdl : int16_t(QVL_ERR_CANNOT_OPEN_TABLE),
                       "Opening table \"%s\"", {FTableName});
  return FRltnHdl;
}

std::string TQvlTable::CursorName() const {
  return Name().empty() ? "VCLTable_For_" + FTableName : "VCLTable_" + Name();
}

void TQvlTable::OpenHandle() {
  CheckDatabase();
  // The relation has to come first, because the cursor is created on FRltnHdl.
  OpenRelation();
  const int16_t handle = QvlTableCreate(FRltnHdl, Wide(CursorName()).c_str());
  if (handle <= 0)
    CheckDataSetResult(handle < 0 ? handle : int16_t(QVL_ERR_CANNOT_OPEN_TABLE),
                       "Opening Quorvel table %s", {FTableName});
  SetTableHandle(handle);
}

void TQvlTable::InternalOpen() {
  TQvlDataSet::InternalOpen();
  TQvlTableInfo info{};
  // A failure here is not reported: the collation, encryption method and capacity then keep the
  // values they had before.
  if (QvlRltnGetTableInfo(FRltnHdl, &info) >= 0) {
    FCollation = Narrow(info.Language);
    EncryptionMethod = TQvlEncryptionMethod(info.EncryptionMethod);
    Capacity = info.Capacity;
  }
  // The lookup, range start and range end keys have a record buffer apiece for as long as the
  // table is open. SetKeyFields writes into them and the searches and ranges read them.
  for (TKeyIndex index : {kiLookup, kiRangeStart, kiRangeEnd}) {
    TRecordBuffer buffer = AllocRecordBuffer();
    ClearDataSetBuffer(buffer);
    SetKeyBuffer(index, buffer);
  }
  // Clearing the updated mark first makes Update read the definitions again, so that none survive
  // from an earlier opening.
  FIndexDefs->SetUpdated(false);
  FIndexDefs->Update();
  FFulltextIndexDefs->SetUpdated(false);
  FFulltextIndexDefs->Update();
  ReadConstraints();
  ForeignKeyDefs().SetUpdated(false);
  ForeignKeyDefs().Update();
  // Field names take precedence over an index name. With neither set, the cursor keeps the order
  // it was created with.
  if (!FIndexFieldNames.empty())
    ApplySortOrder();
  else if (!FIndexName.empty())
    ApplyIndexName();
  // Linked after the order is applied, since ApplyIndexName may shorten FIndexName and the link
  // text is built from that name.
  if (FMasterSource) {
    SetupMasterLink();
    LinkToMaster();
  }
  // Comes last, because the order and the master link both change which record is the first.
  InternalFirst();
}

void TQvlTable::InternalClose() {
  // The cached link texts describe the relation being closed and must not be reused for the next
  // one.
  FMasterLinkTexts = {};
  for (TKeyIndex index : {kiLookup, kiRangeStart, kiRangeEnd}) {
    TRecordBuffer buffer = KeyBuffer(index);
    FreeRecordBuffer(buffer);
    // The slot is cleared together with its buffer, so no pointer to freed memory stays behind.
    SetKeyBuffer(index, nullptr);
  }
  TQvlDataSet::InternalClose();
}

// Runs body with a cursor but without opening the dataset. A cursor that is already there is used
// and kept; one made here is deleted again, also when body throws. The relation opened along with
// it stays open in FRltnHdl.
void TQvlTable::WithInfoCursor(const std::function<void()>& body) {
  if (Handle() > 0) {
    body();
    return;
  }
  OpenHandle();
  try {
    body();
  } catch (...) {
    QvlTableDelete(Handle());
    SetTableHandle(0);
    throw;
  }
  QvlTableDelete(Handle());
  SetTableHandle(0);
}

// Unlike WithInfoCursor this opens the dataset itself, with its fields and buffers. The earlier
// state is restored on success and on failure, so a table that was already open stays open.
void TQvlTable::WithActiveTable(const std::function<void()>& body) {
  const bool wasActive = Active();
  if (!wasActive) Open();
  try {
    body();
  } catch (...) {
    if (!wasActive) Close();
    throw;
  }
  if (!wasActive) Close();
}

// --- Orders ----------------------------------------------------------------------------------

std::string TQvlTable::NormaliseIndexName(const std::string& name) {
  // Index names may arrive as file names: Orders.ind and Orders.qvli both become Orders, which is
  // the form compared and handed to the engine.
  if (EndsWithNoCase(name, ".ind")) return name.substr(0, name.size() - 4);
  if (EndsWithNoCase(name, ".qvli")) return name.substr(0, name.size() - 5);
  return name;
}

void TQvlTable::ApplyIndexName() {
  // The shortened name is written back, so later comparisons and the link text cache see one
  // spelling. An empty name selects the record-number order.
  FIndexName = NormaliseIndexName(FIndexName);
  const int16_t r = QvlTableSetIndex(Handle(), Wide(FIndexName).c_str(), false);
  if (r == QVL_ERR_NO_INDEX) DatabaseErrorFmt("The index %s does not exist", {FIndexName});
  // The engine's own error (a damaged index file) says what is wrong with the index.
  if (r == QVL_ERR_ENGINE) CheckDataSetResult(r, "Index %s", {FIndexName});
  CheckDataSetResult(r, "The index %s does not exist", {FIndexName});
}

void TQvlTable::ApplySortOrder() {
  std::string order = FIndexFieldNames;
  // The property separates columns with semicolons, the engine with commas: Name;City is passed on
  // as Name,City.
  std::replace(order.begin(), order.end(), ';', ',');
  CheckDataSetResult(QvlTableSetSortOrder(Handle(), Wide(order).c_str()),
                     "Setting index field names");
}

void TQvlTable::SetIndexName(const std::string& name) {
  // The same name is no change only while no field names are set. Otherwise the table is ordered
  // by those fields, and setting the name has to bring the index back.
  if (name == FIndexName && FIndexFieldNames.empty()) return;
  if (Active()) CheckBrowseMode();
  FIndexFieldNames.clear();
  FIndexName = name;
  if (!Active()) return;
  // Taken before the order changes, because the record number identifies the record in either
  // order. An empty table gives -1, which sends ReorderedAt to First.
  const int32_t recNo = IsEmpty() ? -1 : RecordNo();
  ApplyIndexName();
  ReorderedAt(recNo);
}

void TQvlTable::SetIndexFieldNames(const std::string& names) {
  if (names == FIndexFieldNames && FIndexName.empty()) return;
  if (Active()) CheckBrowseMode();
  FIndexName.clear();
  FIndexFieldNames = names;
  if (!Active()) return;
  const int32_t recNo = IsEmpty() ? -1 : RecordNo();
  if (FIndexFieldNames.empty())
    ApplyIndexName(); // back to the record-number order
  else
    ApplySortOrder();
  ReorderedAt(recNo);
}

void TQvlTable::ReorderedAt(int32_t recNo) {
  // The position is read back after it is set, since a successful call alone does not show that
  // the cursor stands on that record. A number of zero or less, a failure or a mismatch leads to
  // the first record.
  if (recNo <= 0 || QvlTableSetRecNo(Handle(), recNo) < 0 || QvlTableGetRecNo(Handle()) != recNo) {
    First();
    return;
  }
  SetOutOfTableState(ootNone);
  Resync(rmExact | rmCenter);
}

// Gives the columns of the current order, without direction marks. With an index name they come
// from the index definitions, with field names from the description of the cursor's active order.
// Key searches and ranges use this list to place their values.
std::vector<std::string> TQvlTable::IndexColumnNames() {
  if (FIndexName.empty() && FIndexFieldNames.empty())
    DatabaseError("This operation requires an active index.", this);
  std::vector<std::string> columns;
  if (!FIndexName.empty()) {
    FIndexDefs->Update();
    const std::string name = NormaliseIndexName(FIndexName);
    int at = FIndexDefs->IndexOf(name);
    if (at < 0) {
      char16_t real[45] = {};
      // The name may be one the definitions do not list under that spelling, so the engine is
      // asked for the real name and the search is repeated once.
      if (QvlRltnGetRealIndexName(FRltnHdl, Wide(name).c_str(), real, 44) >= 0)
        at = FIndexDefs->IndexOf(NormaliseIndexName(Narrow(real)));
    }
    if (at < 0) DatabaseErrorFmt("The index %s does not exist", {FIndexName});
    return FieldList(FIndexDefs->Items(at)->Fields());
  }
  char16_t access[45] = {};
  CheckDataSetResult(QvlTableGetAccess(Handle(), access, 44), "Retrieven active index name");
  std::vector<char16_t> desc(1024, 0);
  CheckDataSetResult(QvlRltnGetIndexDesc(FRltnHdl, access, desc.data(), 1023, true, false),
                     "Retrieven active index name");
  std::string text = Narrow(desc);
  // A description such as $Name,-$City becomes " Name,- City". Splitting trims the parts to "Name"
  // and "- City", and removing the minus sign and trimming again leaves "City". Braces keep a part
  // with commas in one piece.
  std::replace(text.begin(), text.end(), '$', ' ');
  for (const std::string& column : SplitGrouped(text, ',', '{', '}')) {
    std::string name = column;
    if (!name.empty() && name.front() == '-') name = Trim(name.substr(1));
    columns.push_back(Ungrouped(name));
  }
  return columns;
}

TField* TQvlTable::IndexField(int index) {
  const std::vector<std::string> columns = IndexColumnNames();
  // Index counts from 0, so with two columns 0 and 1 are accepted and 2 raises the error.
  if (index < 0 || index >= int(columns.size()))
    DatabaseErrorFmt("Active index has only %d fields", {int(columns.size())}, this);
  return FieldByName(columns[size_t(index)]);
}

int TQvlTable::IndexFieldCount() {
  return int(IndexColumnNames().size());
}

void TQvlTable::GetIndexNames(TStrings& list) {
  // Marked as outdated first, so the list reflects indexes added or removed since the definitions
  // were last read.
  FIndexDefs->SetUpdated(false);
  FIndexDefs->Update();
  FIndexDefs->GetItemNames(list);
}

void TQvlTable::UpdateIndexDefs() {
  ReadIndexDefs(*FIndexDefs);
}

// --- Keys --------------------------------------------------------------------------------------

void TQvlTable::SetKeyFields(TKeyIndex index, const std::vector<Variant>& values) {
  const std::vector<std::string> columns = IndexColumnNames();
  // The count is checked and the fields are looked up before the dataset state is touched, so an
  // error up to here needs no clean-up.
  if (values.size() > columns.size())
    DatabaseErrorFmt("Active index has only %d fields", {int(columns.size())}, this);
  std::vector<TField*> fields;
  for (const std::string& column : columns)
    fields.push_back(FieldByName(column));
  const TKeyIndex savedIndex = CurrentKeyIndex();
  const TDataSetState state = SetTempState(dsSetKey);
  // Setting a field's value in key state writes into the buffer of the current key index, so the
  // index is switched first and put back afterwards.
  SetCurrentKeyIndex(index);
  try {
    // Cleared first, so columns beyond the given values hold nothing from an earlier search.
    ClearDataSetBuffer(KeyBuffer(index));
    for (size_t i = 0; i < values.size(); ++i)
      fields[i]->SetValue(values[i]);
  } catch (...) {
    // A value that does not suit its field throws here. Without this step the dataset would stay
    // in key state with the wrong key buffer selected.
    SetCurrentKeyIndex(savedIndex);
    RestoreState(state);
    throw;
  }
  SetCurrentKeyIndex(savedIndex);
  RestoreState(state);
}

void TQvlTable::SetKey() {
  EnterKeyMode(kiLookup, true);
}
void TQvlTable::EditKey() {
  EnterKeyMode(kiLookup, false);
}
void TQvlTable::SetRangeStart() {
  EnterKeyMode(kiRangeStart, true);
}
void TQvlTable::SetRangeEnd() {
  EnterKeyMode(kiRangeEnd, true);
}
void TQvlTable::EditRangeStart() {
  EnterKeyMode(kiRangeStart, false);
}
void TQvlTable::EditRangeEnd() {
  EnterKeyMode(kiRangeEnd, false);
}

bool TQvlTable::LocateKey(int16_t itemCount) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Tells the framework that the engine's cursor is about to move away from the active record, so
  // that UpdateCursorPos after a miss really moves it back.
  CursorPosChanged();
  // An order set through field names is not enough here; NearestKey does accept one.
  if (FIndexName.empty()) DatabaseError("GotoKey needs an active index", this);
  bool exact = true;
  const int32_t r = QvlTableLocateRec2(Handle(), Wide(FIndexName).c_str(), KeyBuffer(kiLookup),
                                       itemCount, &exact);
  CheckDataSetResult(r, "Searching record by key");
  // The cursor answers the nearest record with exact cleared when no key equals the
  // values: that is no hit, and the dataset stays where it was.
  if (r > 0 && exact) {
    // Reached on an exact hit. The buffers are rebuilt around the found record, and the
    // after-scroll event fires here, whereas a miss returns without it.
    SetOutOfTableState(ootNone);
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
  }
  UpdateCursorPos();
  return false;
}

bool TQvlTable::GotoKey() {
  return LocateKey(256);
}

bool TQvlTable::FindKey(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  // The number of given values goes along as the item count, so a search may use just the leading
  // columns of the index.
  return LocateKey(int16_t(values.size()));
}

void TQvlTable::NearestKey(int16_t itemCount) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  // Without an index name the cursor's active order (an order by columns) is searched.
  std::u16string index = Wide(FIndexName);
  if (index.empty()) {
    char16_t access[45] = {};
    if (QvlTableGetAccess(Handle(), access, 44) >= 0) index = access;
  }
  bool exact = false;
  const int32_t r =
      QvlTableLocateRec2(Handle(), index.c_str(), KeyBuffer(kiLookup), itemCount, &exact);
  CheckDataSetResult(r, "Searching nearest record");
  // No record was found near the key, so the dataset goes to the last one. An error code has
  // already been dealt with by the check above.
  if (r < 1) {
    Last();
    return;
  }
  SetOutOfTableState(ootNone);
  // Unlike LocateKey this does not ask for rmExact, as the nearest record is good enough; exact is
  // not looked at either.
  Resync(rmCenter);
  DoAfterScroll();
}

void TQvlTable::GotoNearest() {
  NearestKey(256);
}

void TQvlTable::FindNearest(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  NearestKey(int16_t(values.size()));
}

// --- Ranges ------------------------------------------------------------------------------------

bool TQvlTable::ApplyRangeInternal(int16_t startCount, int16_t endCount) {
  const int16_t r = QvlTableSetRange(Handle(), KeyBuffer(kiRangeStart), KeyBuffer(kiRangeEnd),
                                     RecordSize(), startCount, endCount);
  CheckDataSetResult(r, "Setting range");
  // Callers move to the first record when the engine answers exactly 0; another result that is no
  // error leaves the position alone.
  return r == 0;
}

void TQvlTable::ApplyRange() {
  CheckBrowseMode();
  if (ApplyRangeInternal(0, 0)) First();
}

void TQvlTable::SetRange(const std::vector<Variant>& startValues,
                         const std::vector<Variant>& endValues) {
  CheckBrowseMode();
  // Both key buffers have to be filled before the range is set, because the engine receives them
  // together. The value counts tell it how many columns to use on either side, for example one at
  // the start and two at the end.
  SetKeyFields(kiRangeStart, startValues);
  SetKeyFields(kiRangeEnd, endValues);
  if (ApplyRangeInternal(int16_t(startValues.size()), int16_t(endValues.size()))) First();
}

void TQvlTable::CancelRange() {
  CheckBrowseMode();
  // Puts the cursor on the dataset's active record, so that the number read next belongs to the
  // record the user sees. That record can then be found again in the wider set once the range is
  // gone.
  UpdateCursorPos();
  const int32_t recNo = IsEmpty() ? -1 : RecordNo();
  CheckDataSetResult(QvlTableClearRange(Handle()), "Setting range");
  ReorderedAt(recNo);
}

void TQvlTable::GotoCurrent(TQvlTable& other) {
  CheckBrowseMode();
  other.CheckBrowseMode();
  // Record numbers mean something just within one table, so both datasets have to name the same
  // database and the same table.
  if (!SameText(DatabaseName(), other.DatabaseName()) || ShortName() != other.ShortName())
    DatabaseError("Source and destination tables are incompatible", this);
  other.UpdateCursorPos();
  const int32_t recNo = other.RecordNo();
  QvlTableRefresh(Handle(), false);
  const int32_t r = QvlTableSetRecNo(Handle(), recNo);
  CheckDataSetResult(r, "Setting to record number %d", {recNo});
  // The engine may accept the number and still stand elsewhere, for instance when the record is
  // not in this cursor's set. The scroll events start after this check, so a failure does not fire
  // them.
  if (QvlTableGetRecNo(Handle()) != recNo) DatabaseErrorFmt("Record %d not found", {recNo}, this);
  DoBeforeScroll();
  SetOutOfTableState(ootNone);
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// --- Master-detail -----------------------------------------------------------------------------

void TQvlTable::SetMasterSource(TDataSource* source) {
  // Refuses a source that already depends on this table, since a change would otherwise run around
  // the circle without end.
  if (source && (source->IsLinkedTo(this) || IsLinkedTo(source)))
    DatabaseError(SCircularDataLink, this);
  if (FMasterSource) FMasterSource->RemoveFreeNotification(this);
  FMasterSource = source;
  if (source) source->FreeNotification(this);
  // Detaching takes effect at once. Attaching waits until the relation is open; before that
  // InternalOpen does the setup.
  if (!source || FRltnHdl > 0) SetupMasterLink();
}

void TQvlTable::SetMasterFields(const std::string& fields) {
  FMasterFields = fields;
  FMasterLink->SetFieldNames(fields);
}

std::string TQvlTable::MasterFields() const {
  if (!Active()) return FMasterFields;
  // For an automatic link the link's field names were worked out by SetupMasterLink and not
  // entered by the user, so an open table answers an empty text for them.
  return FMasterLink->IsAdlLink() ? std::string() : FMasterLink->FieldNames();
}

void TQvlTable::SetDetailFields(const std::string& fields) {
  if (fields == FDetailFields) return;
  FDetailFields = fields;
  if (Handle() > 0) SetupMasterLink();
}

void TQvlTable::SetupMasterLink() {
  FMasterLink->SetDataSource(FMasterSource);
  TDataSet* master = FMasterSource ? FMasterSource->DataSet() : nullptr;
  auto* masterTable = dynamic_cast<TQvlTable*>(master);
  // Given master fields, or a master that is no table, make an ordinary link by field names. The
  // engine's link model is consulted in the remaining case alone.
  if (!masterTable || !FMasterFields.empty()) {
    FMasterLink->SetIsAdlLink(false);
    FMasterLink->SetFieldNames(FMasterFields);
    return;
  }
  // A table master without master fields: the link model of the database decides.
  FMasterLink->SetIsAdlLink(true);
  if (FRltnHdl <= 0) OpenRelation();
  // The master may still be closed as a dataset. Its relation is then opened here, because the
  // engine compares two relation handles.
  const int16_t masterRltn =
      masterTable->RltnHdl() > 0 ? masterTable->RltnHdl() : masterTable->OpenRelation();
  std::vector<char16_t> parent(512, 0), child(512, 0);
  if (QvlRltnGetMasterLink(FRltnHdl, masterRltn, parent.data(), child.data(), 511, 511) > 0 &&
      masterTable->Active()) {
    // The link is given the names of the master's columns joined by semicolons, since no master
    // fields were set to say which ones matter.
    std::string names;
    for (int i = 0; i < masterTable->FieldCount(); ++i)
      names += (names.empty() ? "" : ";") + masterTable->Fields().Fields(i)->FieldName();
    FMasterLink->SetFieldNames(names);
  }
}

void TQvlTable::LinkColumnPairs(std::vector<std::string>& masterColumns,
                                std::vector<std::string>& detailColumns) const {
  masterColumns = FieldList(FMasterFields);
  // Without detail fields the master's names serve for both sides: CustNo;Site pairs CustNo with
  // CustNo and Site with Site. Callers pair the lists by position and stop at the shorter one.
  detailColumns = FieldList(FDetailFields.empty() ? FMasterFields : FDetailFields);
}

namespace {

// The automatic-number column of a table (engine type 9), read through a temporary
// cursor; empty when it has none.
std::string AutoIncColumn(TQvlTable& table) {
  const int16_t rltn = table.RltnHdl() > 0 ? table.RltnHdl() : table.OpenRelation();
  const int16_t handle = QvlTableCreate(rltn, u"FindAutoInc_Temp");
  if (handle <= 0) return std::string();
  std::string name;
  const int16_t count = QvlTableGetNumFields(handle);
  // Column numbers start at 1, and the loop ends at the first automatic-number column it finds.
  for (int16_t k = 1; k <= count && name.empty(); ++k) {
    TQvlFieldSpec spec{};
    if (QvlTableGetFieldSpec(handle, k, &spec) >= 0 && spec.FldType == 9) name = Narrow(spec.Name);
  }
  QvlTableDelete(handle);
  return name;
}

// A column list for a link text: each name trimmed, with '$' before it, joined by ','.
std::string LinkColumns(const std::string& names) {
  std::string text;
  for (const std::string& name : FieldList(names))
    text += (text.empty() ? "$" : ",$") + name;
  return text;
}

// The engine type and linked table of a column of a table's field definitions; false
// when the table has no such column.
bool LinkedTableOf(TQvlTable& table, const std::string& column, TQvlDbDataType& type,
                   std::string& linked) {
  TQvlFieldDefs& defs = table.FieldDefsQvl();
  // A table that has not been opened yet may have no definitions, so they are read on demand
  // before the column is looked up.
  if (defs.Count() == 0) table.FieldDefs().Update();
  const int at = defs.IndexOf(column);
  if (at < 0) return false;
  type = defs.Items(at)->DataTypeQvl();
  linked = TableBaseName(defs.Items(at)->Specification());
  // type and linked are filled for ordinary columns as well, so callers must not use them when the
  // answer is false.
  return type == dtLink || type == dtRelation;
}

} // namespace

// Builds the text that tells the engine how detail and master belong together. Detail field Cust
// in orders.dat and master field No in customers.dat give $orders[$Cust]=$customers[$No]. An empty
// text is returned when no master fields are set and the detail column does not link to the
// master.
std::string TQvlTable::BuildLinkSpec(TQvlTable& master) {
  const std::string detailName = TableBaseName(FTableName);
  const std::string masterName = TableBaseName(master.TableName());
  std::string detailColumns, masterColumns;
  TQvlDbDataType type = dtUnknown;
  std::string linked;
  if (FMasterFields.empty()) {
    if (FDetailFields.empty()) return std::string();
    const std::vector<std::string> detail = FieldList(FDetailFields);
    if (detail.empty() || !LinkedTableOf(*this, detail[0], type, linked) ||
        !SameText(linked, masterName))
      return std::string();
    detailColumns = FDetailFields;
    // A link column points at the master's automatic number, so that column is named. For a
    // relation column the master's brackets stay empty, as in $orders[$Cust]=$customers[].
    if (type == dtLink) masterColumns = AutoIncColumn(master);
  } else {
    masterColumns = FMasterFields;
    if (!FDetailFields.empty()) {
      detailColumns = FDetailFields;
    } else {
      const std::vector<std::string> masterList = FieldList(FMasterFields);
      // The link may also lie in the master: if its first field points at this table, the detail
      // side is this table's automatic number, or empty brackets for a relation. Otherwise both
      // sides use the same column names.
      if (!masterList.empty() && LinkedTableOf(master, masterList[0], type, linked) &&
          SameText(linked, detailName))
        detailColumns = type == dtLink ? AutoIncColumn(*this) : std::string();
      else
        detailColumns = FMasterFields;
    }
  }
  return "$" + detailName + "[" + LinkColumns(detailColumns) + "]=$" + masterName + "[" +
         LinkColumns(masterColumns) + "]";
}

const std::string& TQvlTable::MasterLinkIndexText() {
  TMasterLinkTexts& texts = FMasterLinkTexts;
  // The text is reused as long as the relation and the index name are unchanged, which saves an
  // engine call each time the master moves.
  if (texts.HasIndexText && texts.RltnHdl == FRltnHdl && texts.IndexName == FIndexName)
    return texts.IndexText;
  texts.IndexText.clear();
  if (!FIndexName.empty()) {
    std::vector<char16_t> desc(1024, 0);
    // A failed call leaves the text empty, and that result is cached like any other.
    if (QvlRltnGetIndexDesc(FRltnHdl, Wide(NormaliseIndexName(FIndexName)).c_str(), desc.data(),
                            1023, false, false) >= 0)
      texts.IndexText = Narrow(desc);
  }
  texts.WideIndexText = Wide(texts.IndexText);
  texts.RltnHdl = FRltnHdl;
  texts.IndexName = FIndexName;
  texts.HasIndexText = true;
  return texts.IndexText;
}

const std::string& TQvlTable::MasterLinkSpec(TQvlTable& master) {
  TMasterLinkTexts& texts = FMasterLinkTexts;
  // With both field lists given the text follows from the names alone; otherwise it
  // depends on the columns' types and is worked out every time.
  const bool named = !FMasterFields.empty() && !FDetailFields.empty();
  if (named && texts.HasSpec && texts.TableName == FTableName &&
      texts.MasterName == master.TableName() && texts.MasterFields == FMasterFields &&
      texts.DetailFields == FDetailFields)
    return texts.Spec;
  texts.Spec = BuildLinkSpec(master);
  texts.WideSpec = Wide(texts.Spec);
  // Marked as reusable just for the case with both field lists; a text that depends on column
  // types is rebuilt on the next call.
  texts.HasSpec = named;
  texts.TableName = FTableName;
  texts.MasterName = master.TableName();
  texts.MasterFields = FMasterFields;
  texts.DetailFields = FDetailFields;
  return texts.Spec;
}

void TQvlTable::LinkToMaster() {
  TDataSet* master = FMasterSource ? FMasterSource->DataSet() : nullptr;
  // Without an open master there is nothing to link to, and the cursor keeps its present set of
  // records.
  if (!master || !master->Active()) return;
  // The master's cursor has to stand on its active record before its number or field values are
  // taken for the link.
  master->UpdateCursorPos();
  const std::string& indexText = MasterLinkIndexText();
  if (auto* masterTable = dynamic_cast<TQvlTable*>(master)) {
    // Has to run before QvlTableLink: it also refreshes WideSpec, which that call passes to the
    // engine, just as MasterLinkIndexText refreshed WideIndexText.
    const std::string& spec = MasterLinkSpec(*masterTable);
    masterTable->BeginStoredProcedure();
    const int16_t r =
        QvlTableLink(Handle(), masterTable->Handle(), masterTable->RecordNo(),
                     FMasterLinkTexts.WideSpec.c_str(), FMasterLinkTexts.WideIndexText.c_str());
    CheckDataSetResult(r, "Linking to master table: %s", {spec});
  } else {
    if (FMasterFields.empty()) DatabaseError("You need to define a value for MasterFields", this);
    std::vector<std::string> masterColumns, detailColumns;
    LinkColumnPairs(masterColumns, detailColumns);
    // For a master that is no table the link becomes a filter over the detail columns. A master
    // with CustNo 12 and a null Site gives "CustNo = 12 and Site IS NULL".
    std::string condition;
    for (size_t i = 0; i < masterColumns.size() && i < detailColumns.size(); ++i) {
      TField* masterField = master->FieldByName(masterColumns[i]);
      const std::string& detail = detailColumns[i];
      std::string part;
      // A comparison with null by an equals sign matches no record in SQL, so a null master value
      // needs its own form.
      if (masterField->IsNull()) {
        part = detail + " IS NULL";
      } else {
        TQvlFieldDef* def = FieldDefsQvl().FieldByName(detail);
        try {
          part = detail + " = " +
                 VariantToLiteral(masterField->Value(), def->DataTypeQvl(), def->Precision());
        } catch (const EDatabaseError&) {
          // Database errors already carry a useful message and pass through; other exceptions are
          // turned into the general message about the field type.
          throw;
        } catch (...) {
          DatabaseError("Cannot use this field type for master-detail relationship", this);
        }
      }
      condition += (condition.empty() ? "" : " and ") + part;
    }
    int16_t r = QvlTableSetSQLFilter(Handle(), Wide(condition).c_str(), 1, true);
    // The filter is activated once it has been set without error; r carries whichever failure came
    // first to the check below.
    if (r >= 0) r = QvlTableActivateFilter(Handle(), true);
    CheckDataSetResult(r, "Opening Quorvel detail table %s", {FTableName});
    CheckDataSetResult(QvlTableSetSortOrder(Handle(), Wide(indexText).c_str()),
                       "Opening Quorvel detail table %s", {FTableName});
  }
  if (Handle() < 1)
    CheckDataSetResult(QVL_ERR_INVALID_TABLE_HANDLE, "Opening Quorvel detail table %s",
                       {FTableName});
}

void TQvlTable::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  // Remembered so the detail table can stay on its record if that one also belongs to the new
  // master record; otherwise it goes to the first.
  const int32_t recNo = IsEmpty() ? 0 : RecordNo();
  LinkToMaster();
  if (recNo <= 0 || QvlTableSetRecNo(Handle(), recNo) <= 0 || QvlTableGetRecNo(Handle()) != recNo) {
    First();
    return;
  }
  SetOutOfTableState(ootNone);
  Resync(0);
}

void TQvlTable::MasterDisabled() {
  if (!Active()) return;
  // The link is part of the cursor, so the cursor is replaced by a fresh one. Everything set on
  // the old cursor has to be set again: the change callback, the filter, the words and the order.
  QvlTableDelete(Handle());
  SetTableHandle(0);
  OpenHandle();
  QvlTableSetOnChangeProc(Handle(), &DispatchDatabaseNotification);
  // The new cursor knows no filter yet, so the mark from the old one must not suggest that it
  // does.
  SetFilterUpdated(false);
  TQvlDataSet::ApplyFilter(FilterW(), WordFilter(), FilterOptions());
  ApplyWordFilter(FilterW(), WordFilter());
  if (!FIndexFieldNames.empty())
    ApplySortOrder();
  else
    ApplyIndexName();
  First();
}

void TQvlTable::InternalInsert() {
  TDataSet* master = FMasterSource ? FMasterSource->DataSet() : nullptr;
  // Applies to a master that is another kind of Quorvel dataset too, not just to a table.
  if (auto* masterSet = dynamic_cast<TQvlDataSet*>(master); masterSet && masterSet->Active())
    masterSet->BeginStoredProcedure();
  TQvlDataSet::InternalInsert();
}

void TQvlTable::DoOnNewRecord() {
  TDataSet* master = FMasterSource ? FMasterSource->DataSet() : nullptr;
  if (master && master->Active() && !master->IsEmpty()) {
    // The key of the master's current record goes into the new detail record, so that it
    // belongs to the master it was entered under.
    std::vector<std::string> masterColumns, detailColumns;
    LinkColumnPairs(masterColumns, detailColumns);
    for (size_t i = 0; i < masterColumns.size() && i < detailColumns.size(); ++i) {
      // Guarded pair by pair, so a column whose value cannot be copied does not keep the following
      // ones from being filled. A name missing on either side is passed over by the null test.
      try {
        TField* detail = FindField(detailColumns[i]);
        TField* source = master->FindField(masterColumns[i]);
        if (detail && source) detail->SetValue(source->Value());
      } catch (const EDatabaseError&) {
      } catch (const Exception&) {
      }
    }
  }
  // Runs after the copying, so whatever the base class does for a new record finds the master's
  // key already in place.
  TQvlDataSet::DoOnNewRecord();
}

// --- Filters -----------------------------------------------------------------------------------

void TQvlTable::ApplyFilter(const std::string& filterText, const std::string& wordFilter,
                            TFilterOptions options) {
  // The field filter goes first, because the word filter is combined with it when there is a
  // filter text.
  TQvlDataSet::ApplyFilter(filterText, wordFilter, options);
  ApplyWordFilter(filterText, wordFilter);
}

void TQvlTable::SetFiltered(bool value) {
  // Worked out before the base call, which changes the Filtered state this test depends on.
  const bool switchingOn = Active() && value && !Filtered();
  TQvlDataSet::SetFiltered(value);
  // The cursor starts a word filter at once when it has no active filter, and activating
  // the filter afterwards would put the (empty) filter text in its place: the words go to
  // the cursor again now that its filter is active.
  if (switchingOn && !WordFilter().empty() && FilterW().empty()) {
    ApplyWordFilter(FilterW(), WordFilter());
    First();
  }
}

void TQvlTable::ApplyWordFilter(const std::string& filterText, const std::string& wordFilter) {
  if (wordFilter.empty()) return;
  // From level 4 on the table's own full-text index is searched by name; older tables take the
  // longer way through a keyword table below.
  if (TableLevel() >= 4) {
    // Makes this table the current one while the engine works and undoes that at the end of the
    // scope, on an exception as well.
    TQvlCurrentTableScope current(this);
    const int16_t r = QvlTableSetWordFilter(Handle(), Wide(FFulltextIndexName).c_str(),
                                            Wide(wordFilter).c_str(), filterText.empty() ? 1 : 6);
    CheckDataSetResult(r, "Setting word filter");
    return;
  }
  // An old table: the words are looked up in a separate keyword table.
  int16_t keywordRltn = 0;
  std::string keywordName;
  // A keyword table assigned to the property takes precedence and must be open. Otherwise the
  // first full-text index definition gives the name, and its relation is looked up in the session.
  // No handle from either way ends in the error below.
  if (FFullTextTable) {
    if (!FFullTextTable->Active())
      DatabaseError("Keyword table must be defined and active for keyword filtering", this);
    keywordRltn = FFullTextTable->RltnHdl();
    keywordName = FFullTextTable->ShortName();
  } else {
    FFulltextIndexDefs->Update();
    if (FFulltextIndexDefs->Count() > 0) {
      keywordName = FFulltextIndexDefs->FulltextIndexDef(0)->Name();
      keywordRltn = QvlSessFindRltnHdl(SessionHdl(), Wide(keywordName).c_str());
    }
  }
  if (keywordRltn <= 0)
    DatabaseError("Keyword table must be defined and active for keyword filtering", this);
  std::vector<char16_t> names(1024, 0);
  const int16_t r = QvlRltnFullTextIndexGetRelationNames(FRltnHdl, keywordRltn, names.data(), 1023);
  const std::vector<std::string> relations = SplitGrouped(Narrow(names), ',', '"', '"');
  if (r < 0 || relations.empty())
    DatabaseError("The full text table is not linked via a relation field or its first column is "
                  "not alphanumeric",
                  this);
  // If several relations connect the two tables, the first one listed is used.
  char16_t relationTable[45] = {};
  QvlRltnGetRelationTableName(FRltnHdl, Wide(relations[0]).c_str(), relationTable, 44);
  TQvlFullTextSearch search{};
  const auto fill = [](auto& field, const std::string& text) {
    const std::u16string wide = Utf8ToWide(text);
    // The text is cut to the size of the target array less one unit, so there is room for the
    // terminator.
    const size_t count = std::min(wide.size(), std::size(field) - 1);
    std::copy_n(wide.begin(), count, field);
    field[count] = 0;
  };
  fill(search.IndexTable, keywordName);
  std::copy_n(relationTable, 45, search.RelationList);
  fill(search.Expression, wordFilter);
  fill(search.ExtendedCharSet, "_0123456789");
  search.Mask = 0;
  TQvlCurrentTableScope current(this);
  CheckDataSetResult(
      QvlTableMarkFullText(Handle(), &search, !filterText.empty(), &ProgressOfCurrentTable),
      "Setting filter");
}

// --- Locks and bulk changes --------------------------------------------------------------------

void TQvlTable::LockTable(TQvlLockType type) {
  CheckActive();
  // Types other than tltWriteLock are passed as 2. UnlockTable maps them in the same way, so a
  // lock has to be released with the type it was taken with.
  CheckDataSetResult(QvlTableLock(Handle(), type == tltWriteLock ? 1 : 2, 100), "Locking table %s",
                     {FTableName});
}

void TQvlTable::UnlockTable(TQvlLockType type) {
  CheckActive();
  CheckDataSetResult(QvlTableUnlock(Handle(), type == tltWriteLock ? 1 : 2), "Unlocking table %s",
                     {FTableName});
}

void TQvlTable::GetUsage(TQvlDbTableUsage& usage) {
  CheckActive();
  CheckDataSetResult(QvlTableGetUsage(Handle(), &usage), "Retrieving table usage");
}

void TQvlTable::SetNextAutoIncValue(int16_t fieldNo, int32_t value) {
  CheckActive();
  CheckDataSetResult(QvlTableSetNextRecordId(Handle(), fieldNo, value), "Setting AutoInc value");
}

void TQvlTable::AfterBulkDelete() {
  // The buffers still hold records that no longer exist, so they are dropped before the move to
  // the first record; the attached controls are told last.
  ClearBuffers();
  First();
  DataEvent(deDataSetChange, 0);
}

void TQvlTable::EmptyTable() {
  const bool wasActive = Active();
  // A closed table is opened just for this and closed again on both ways out, so the caller finds
  // it as it was.
  if (!wasActive) Open();
  try {
    CheckBrowseMode();
    CheckDataSetResult(QvlTableEmpty(Handle()), "Emptying table %s", {FTableName});
    AfterBulkDelete();
  } catch (...) {
    if (!wasActive) Close();
    throw;
  }
  if (!wasActive) Close();
}

void TQvlTable::DeleteAll() {
  CheckBrowseMode();
  // The deletion below works on the records the filter selected, so a filter that has changed
  // since it was last applied has to reach the cursor first.
  if (!FilterUpdated()) ApplyFilter(FilterW(), WordFilter(), FilterOptions());
  int32_t r = 0;
  if (FilterW().empty()) {
    r = QvlTableEmpty(Handle());
  } else {
    // The cursor holds the filter's records as a list only for a static filter; an
    // incremental filter is given to the cursor as a static one for the deletion, so that
    // exactly the matching records go.
    const bool incremental = FilterMethod() == tfeIncremental;
    if (incremental) {
      SetFilterMethod(tfeStatic);
      try {
        TQvlDataSet::ApplyFilter(FilterW(), std::string(), FilterOptions());
      } catch (...) {
        // If the static filter cannot be set, the incremental method is put back and the filter
        // marked as not applied, so it is set anew before its next use.
        SetFilterMethod(tfeIncremental);
        SetFilterUpdated(false);
        throw;
      }
    }
    // The filter is switched off around the deletion and on again after it; r is kept and checked
    // once the filter has been restored, so a failure does not leave the table unfiltered.
    if (Filtered()) QvlTableActivateFilter(Handle(), false);
    r = QvlTableDeleteMarkedRecs(Handle(), nullptr, false);
    if (Filtered()) QvlTableActivateFilter(Handle(), true);
    if (incremental) {
      // Back to the user's filter method. The static filter set for the deletion is replaced by
      // applying the texts again, this time with the word filter.
      SetFilterMethod(tfeIncremental);
      SetFilterUpdated(false);
      ApplyFilter(FilterW(), WordFilter(), FilterOptions());
    }
  }
  CheckDataSetResult(r, "Emptying table %s", {FTableName});
  AfterBulkDelete();
}

// --- Providers ---------------------------------------------------------------------------------

std::string TQvlTable::PSGetKeyFields() {
  // The base class may already know the key. Otherwise the first unique index whose columns are
  // present as fields serves as one; an empty text means none was found.
  std::string result = TQvlDataSet::PSGetKeyFields();
  if (!result.empty() || !Exists()) return result;
  FIndexDefs->Update();
  for (int i = 0; i < FIndexDefs->Count(); ++i) {
    TIndexDef* def = FIndexDefs->Items(i);
    if (!(def->Options() & ixUnique)) continue;
    bool all = true;
    // Without fields there is nothing to compare with, so the first unique index is taken as it
    // is.
    if (FieldCount() > 0)
      for (const std::string& column : FieldList(def->Fields()))
        if (!FindField(column)) all = false;
    if (all) return def->Fields();
  }
  return std::string();
}
