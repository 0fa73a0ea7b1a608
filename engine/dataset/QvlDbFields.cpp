/*
 * Moves blob, link and relation values between the engine's table cursor and caches tied to the
 * dataset's record buffers. A buffer carries one slot number for cached blobs and one for cached
 * relations; a slot is taken on first use and given back by the release methods. Loading a blob
 * moves the cursor to the buffer's record. Blob and relation edits change the cache, and
 * WriteBlobs and WriteRelations later hand the active buffer's entries to the engine, while a link
 * column's record id lies in the record buffer itself. The blob stream and field classes at the
 * end work through these dataset methods.
 */
#include "QvlDbFields.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlDefinitions.h"
#include "QvlFieldCodecs.h"
#include "QvlInterface.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* SLinkedBlobMissing = "Linked blob file \"%s\" does not exist.";
constexpr const char* SLinkedBlobOutside =
    "Linked blob file \"%s\" is not inside the database directory.";
constexpr const char* SLinkedBlobUnreadable = "Linked blob file \"%s\" cannot be read.";
constexpr const char* SLinkNameEmpty = "Blob file name to link must not be empty";
constexpr const char* SWideMemoOdd =
    "Wide memo \"%s\" is invalid, must have even number of bytes.";
constexpr const char* SNotLinkField = "Field %s is not a link field";
constexpr const char* SNoValidEntry = "\"%s\" is no valid entry for field \"%s\"";

// The engine's own link-table routines unless a program sets others.
TQvlRelationTableRoutines& RelationRoutines() {
  // A function-local static is built on the first call, so SetRelationTableRoutines may run during
  // another file's static initialization.
  static TQvlRelationTableRoutines routines{&QvlTableCreateRelTable, &QvlTableChangeRelEntry};
  return routines;
}

uint16_t Load16(const std::vector<uint8_t>& data, size_t at) {
  // Low byte first, whatever the machine's own byte order. There is no range check: the caller
  // must know that at + 1 lies inside data.
  return uint16_t(data[at] | (data[at + 1] << 8));
}

// The states in which field data may be changed. Blob streams, LinkBlob and SetLinkData share this
// test, so they accept and refuse the same states.
bool IsWritableState(TDataSetState s) {
  return s == dsEdit || s == dsInsert || s == dsSetKey || s == dsCalcFields || s == dsFilter ||
         s == dsNewValue || s == dsInternalCalc;
}

namespace fs = std::filesystem;

// Whether path (absolute, normal) names something inside directory.
bool IsInside(const fs::path& path, const fs::path& directory) {
  // The comparison goes by path components, not by text: against /db, the path /db2/x becomes
  // ../db2/x and is outside, though its text begins with /db. An empty result means that no
  // relative path exists, and "." is the directory itself, which does not count as inside.
  const fs::path relative = path.lexically_relative(directory.lexically_normal());
  if (relative.empty() || relative == ".") return false;
  return *relative.begin() != "..";
}

} // namespace

TQvlBlobHeader DecodeBlobHeader(const std::vector<uint8_t>& contents) {
  TQvlBlobHeader header;
  if (contents.size() < 2) return header;
  const uint16_t h = Load16(contents, 0);
  // Undoes format * 2 - 1 + embedded: a stored 3 gives (3 + 1) / 2 = 2 with remainder 0, so format
  // 2, linked; a stored 4 gives format 2 with remainder 1, embedded. Numbers above the last known
  // format are cut to tbfPNG.
  header.Format = TQvlBlobFormat(std::min((h + 1) / 2, int(tbfPNG)));
  header.Embedded = (h + 1) % 2 != 0;
  // An embedded payload follows the 2 header bytes. A linked one follows 4 bytes and the name, and
  // without a complete length field there is no payload, so the start is the end.
  if (header.Embedded)
    header.Start = 2;
  else
    header.Start = contents.size() >= 4 ? 4 + int64_t(Load16(contents, 2)) : int64_t(contents.size());
  // A name length that reaches past the contents would put the start behind the end; the cut turns
  // that into an empty payload.
  header.Start = std::min<int64_t>(header.Start, int64_t(contents.size()));
  return header;
}

std::string LinkedBlobName(const std::vector<uint8_t>& contents) {
  // An odd header means linked. With 4 bytes or fewer there is no room for a name after the header
  // and the length.
  if (contents.size() <= 4 || (Load16(contents, 0) & 1) == 0) return std::string();
  // The stored length may claim more than is there, so the name is cut to the bytes present.
  const size_t length = std::min<size_t>(Load16(contents, 2), contents.size() - 4);
  return std::string(contents.begin() + 4, contents.begin() + 4 + long(length));
}

std::string ResolveLinkedBlobPath(const std::string& directory, const std::string& name) {
  const fs::path base = fs::path(directory).lexically_normal();
  const fs::path path = (base / fs::path(name)).lexically_normal();
  // Joining an absolute name to the base drops the base, so an absolute name that happens to lie
  // inside would pass IsInside; it is therefore refused by its own test.
  if (fs::path(name).is_absolute() || !IsInside(path, base))
    DatabaseErrorFmt(SLinkedBlobOutside, {path.string()});
  // Judged again with symbolic links followed: a link inside the directory that leads to a
  // file outside it is outside.
  std::error_code ec;
  // weakly_canonical follows the part of the path that exists and keeps the rest as text, so a
  // file that is not there passes this check and LoadBlob reports it as missing.
  const fs::path realBase = fs::weakly_canonical(base, ec);
  // A successful call clears ec, so the second one runs only after the first succeeded; otherwise
  // it could wipe out the first one's error.
  const fs::path real = ec ? fs::path() : fs::weakly_canonical(path, ec);
  if (ec || !IsInside(real, realBase)) DatabaseErrorFmt(SLinkedBlobOutside, {path.string()});
  return path.string();
}

void SetRelationTableRoutines(const TQvlRelationTableRoutines& routines) {
  RelationRoutines() = routines;
}

// --- TRelations ---------------------------------------------------------------------------

void TRelations::RemoveAllLinks() {
  // The entries and their OldRecordId stay, because WriteRelations needs the pair (old id, 0) to
  // tell the engine which link goes.
  for (auto& entry : FRelationList)
    if (entry) entry->NewRecordId = 0;
}

void TRelations::SetLink(int index, int32_t recordId, const std::string& indication) {
  if (index < 0) return;
  // Growing the list leaves null entries between the old end and index, which is why the other
  // loops over the list test for null.
  if (size_t(index) >= FRelationList.size()) FRelationList.resize(size_t(index) + 1);
  auto& entry = FRelationList[size_t(index)];
  if (!entry) entry = std::make_unique<TRelation>();
  // OldRecordId is left alone: the difference between the two ids is the change that
  // WriteRelations passes on.
  entry->NewRecordId = recordId;
  entry->Indication = indication;
}

void TRelations::AddStored(int32_t recordId, const std::string& indication) {
  auto entry = std::make_unique<TRelation>();
  // Equal ids describe an entry as it is stored; a later SetLink or RemoveAllLinks makes them
  // differ.
  entry->OldRecordId = recordId;
  entry->NewRecordId = recordId;
  entry->Indication = indication;
  FRelationList.push_back(std::move(entry));
}

std::string TRelations::Text() const {
  std::string text;
  for (const auto& entry : FRelationList) {
    // Gaps, removed links and empty indications add neither text nor a slash: "A", a removed entry
    // and "C" give "A/C".
    if (!entry || entry->NewRecordId <= 0 || entry->Indication.empty()) continue;
    if (!text.empty()) text += '/';
    text += entry->Indication;
  }
  return text;
}

// --- Blob cache ----------------------------------------------------------------------------

int TQvlDataSet::BlobFieldIndex(const TField* field) const {
  const int fieldNo = field->FieldNo();
  // Field numbers count from 1. Numbers outside the table yield -1, which the callers take as "no
  // blob column".
  if (fieldNo < 1 || size_t(fieldNo) > FBlobFieldIndexes.size()) return -1;
  return FBlobFieldIndexes[size_t(fieldNo - 1)];
}

TBlobInfo* TQvlDataSet::BlobInfo(TField* field, TRecordBuffer buffer) {
  const int index = BlobFieldIndex(field);
  // Null covers three cases: no buffer, no blob column, and a buffer that has no cache slot yet.
  // The pointer leads into the slot and dies when ReleaseBlobCache clears it.
  if (!buffer || index < 0 || BlobSlot(buffer) < 0) return nullptr;
  auto& slot = FBlobInfoList[size_t(BlobSlot(buffer))];
  return size_t(index) < slot.size() ? &slot[size_t(index)] : nullptr;
}

std::vector<uint8_t>& TQvlDataSet::GetBlobData(TField* field, TRecordBuffer buffer) {
  TBlobInfo* info = BlobInfo(field, buffer);
  if (!info || !info->Loaded) {
    // LoadBlob finishes before the cache is touched, so a failed load leaves the entry unloaded
    // and the next call tries again. An empty blob is marked loaded too and is not read a second
    // time.
    SetBlobData(field, buffer, LoadBlob(field, buffer));
    // Looked up again because the first lookup gives null when the buffer had no slot, and
    // SetBlobData has taken one since.
    info = BlobInfo(field, buffer);
  }
  if (!info) DatabaseErrorFmt(SFieldNotFound, {field->FieldName()}, this);
  info->Loaded = true;
  return info->Data;
}

void TQvlDataSet::SetBlobData(TField* field, TRecordBuffer buffer, std::vector<uint8_t> bytes) {
  if (TBlobInfo* info = BlobInfo(field, buffer)) {
    info->Data = std::move(bytes);
    // Modified is not set here, since loading comes this way too; code that edits must set it
    // itself or WriteBlobs passes the column over.
    info->Loaded = true;
    return;
  }
  WriteBlobBytes(field, buffer, bytes.size(), bytes.data(), 0);
}

void TQvlDataSet::WriteBlobBytes(TField* field, TRecordBuffer buffer, size_t count,
                                 const void* source, size_t position) {
  const int index = BlobFieldIndex(field);
  if (index < 0) DatabaseErrorFmt(SFieldNotFound, {field->FieldName()}, this);
  if (BlobSlot(buffer) < 0) {
    size_t free = 0;
    // An empty slot is a free one. The list grows by 100 when none is left: with 100 slots taken,
    // free is 100, the list becomes 200 long and slot 100 is used.
    while (free < FBlobInfoList.size() && !FBlobInfoList[free].empty())
      ++free;
    if (free == FBlobInfoList.size()) FBlobInfoList.resize(FBlobInfoList.size() + 100);
    // At least one element, since a slot of length 0 would still look free and could be given to a
    // second buffer.
    FBlobInfoList[free].resize(size_t(std::max(FBlobFieldCount, 1)));
    BlobSlot(buffer) = int32_t(free);
  }
  TBlobInfo& info = FBlobInfoList[size_t(BlobSlot(buffer))][size_t(index)];
  // The contents end where this write ends: 3 bytes written at position 2 of 10 leave 5. A
  // position beyond the old end fills the gap with zeros.
  info.Data.resize(position + count);
  info.Loaded = true;
  // An empty source may come with a null pointer, which memcpy does not permit even for 0 bytes.
  if (count > 0) std::memcpy(info.Data.data() + position, source, count);
}

void TQvlDataSet::ReleaseBlobCache(TRecordBuffer buffer) {
  if (!FCacheBlobs || BlobSlot(buffer) < 0) return;
  // Clearing also marks the slot free for WriteBlobBytes. Changes not yet written go with it.
  FBlobInfoList[size_t(BlobSlot(buffer))].clear();
  BlobSlot(buffer) = -1;
}

std::string TQvlDataSet::BlobDirectory() {
  TQvlDatabase* database = CheckDatabase();
  std::error_code ec;
  fs::path location = database->Location().empty() ? fs::current_path(ec)
                                                    : fs::absolute(database->Location(), ec);
  // The location of a single-file database ends in the file itself, so /data/shop.db gives /data.
  // Linked names are resolved against this directory.
  if (QvlSessIsSingleFile(database->Handle()) == 1) location = location.parent_path();
  return location.lexically_normal().string();
}

std::vector<uint8_t> TQvlDataSet::LoadBlob(TField* field, TRecordBuffer buffer) {
  std::vector<uint8_t> data;
  const int16_t fieldNo = int16_t(field->FieldNo());
  const int16_t type = QvlTableGetDataType(FTableHdl, fieldNo);
  const int32_t savedRecNo = QvlTableGetRecNo(FTableHdl);
  const TOutOfTableState savedOut = FOutOfTableState;
  // The cursor goes to the buffer's record and back, whatever happens in between.
  struct TRestore {
    TQvlDataSet& DataSet;
    int32_t RecNo;
    TOutOfTableState Out;
    // As a destructor this also runs when a check below raises, so a failed read does not leave
    // the dataset on another record. The record number is compared first to spare a needless move.
    ~TRestore() {
      if (QvlTableGetRecNo(DataSet.FTableHdl) != RecNo) QvlTableSetRecNo(DataSet.FTableHdl, RecNo);
      DataSet.FOutOfTableState = Out;
    }
  } restore{*this, savedRecNo, savedOut};
  // A cleared buffer holds no record; an inserted one (0) is the cursor's new record.
  if (RecInfo(buffer).RecordNo < 0) return data;
  // The engine reads blobs from the cursor's record, which need not be the record of this buffer.
  SyncCursor(RecInfo(buffer).RecordNo);
  uint16_t blobType = 0;
  // The first call tells the size and the type word, the second delivers the bytes; the buffer can
  // be sized only between the two.
  const int32_t n = QvlTableInitGetBlob(FTableHdl, fieldNo, -1, &blobType);
  CheckDataSetResult(n, "Reading blob");
  // No header is made up for an empty blob; DecodeBlobHeader reads such contents as embedded with
  // no payload.
  if (n == 0) return data;
  // Memos are cached as plain bytes without a header, so their payload starts at 0.
  if (type == qctMemo || type == qctWideMemo) {
    data.resize(size_t(n));
    CheckDataSetResult(QvlTablePerformGetBlob(FTableHdl, data.data(), n), "Reading memo");
    return data;
  }
  // The engine hands out the type word apart from the bytes. Putting it in front gives blob
  // columns the cached layout that DecodeBlobHeader and LinkedBlobName expect.
  data.resize(2 + size_t(n));
  data[0] = uint8_t(blobType & 0xFF);
  data[1] = uint8_t(blobType >> 8);
  CheckDataSetResult(QvlTablePerformGetBlob(FTableHdl, data.data() + 2, n), "Reading blob");
  if ((blobType & 1) == 0) return data;
  // A linked file: the name after the header and its length, relative to the database;
  // only files inside the database directory are linked files.
  const std::string name = LinkedBlobName(data);
  const size_t length = name.size();
  const std::string path = ResolveLinkedBlobPath(BlobDirectory(), AnsiToUtf8(name));
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) DatabaseErrorFmt(SLinkedBlobMissing, {path});
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) DatabaseErrorFmt(SLinkedBlobUnreadable, {path});
  // Whatever follows the name is dropped, so the file's bytes begin where DecodeBlobHeader looks
  // for them: with the 7-byte name pic.png, at 4 + 7 = 11.
  data.resize(4 + length);
  data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) DatabaseErrorFmt(SLinkedBlobUnreadable, {path});
  return data;
}

void TQvlDataSet::WriteBlobs() {
  TRecordBuffer buffer = ActiveBuffer();
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()[i];
    TBlobInfo* info = BlobInfo(field, buffer);
    // Columns that were merely read are passed over, which saves writing unchanged blobs back.
    if (!info || !info->Modified) continue;
    const std::vector<uint8_t>& data = GetBlobData(field, buffer);
    const int16_t type = QvlTableGetDataType(FTableHdl, int16_t(field->FieldNo()));
    // UTF-16 units take two bytes, so an odd size would end in half a character. Columns earlier
    // in the loop have been handed over by the time this raises.
    if (type == qctWideMemo && data.size() % 2 != 0)
      DatabaseErrorFmt(SWideMemoOdd, {field->Name().empty() ? field->FieldName() : field->Name()});
    // A blob column's data goes out with its 2-byte header still in front, a memo's without one.
    if (type == qctMemo || type == qctBlob || type == qctWideMemo)
      CheckDataSetResult(QvlTableSetBlob(FTableHdl, int16_t(field->FieldNo()), data.data(),
                                         int32_t(data.size())),
                         "Writing blob");
  }
}

std::unique_ptr<TStream> TQvlDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode != bmRead && !IsWritableState(State())) DatabaseError(SNotEditing, this);
  if (!field->IsBlob()) DatabaseErrorFmt(SNotABlobField, {field->FieldName()}, this);
  // The stream keeps plain pointers to the field and to the current record buffer, so the caller
  // must destroy it before either goes away.
  return std::make_unique<TQvlBlobStream>(field, mode);
}

void TQvlDataSet::LinkBlob(TField* field, const std::string& fileName) {
  if (fileName.empty()) DatabaseError(SLinkNameEmpty);
  const std::string directory = BlobDirectory();
  // A full path names a file by its place; it must still lie in the database directory.
  const fs::path given(fileName);
  // A full path on another root has no relative form and gives an empty name; the original name is
  // then passed on, so that ResolveLinkedBlobPath raises the error.
  const std::string name =
      given.is_absolute() ? given.lexically_normal().lexically_relative(fs::path(directory).lexically_normal()).string()
                          : fileName;
  const fs::path full = ResolveLinkedBlobPath(directory, name.empty() ? fileName : name);
  // The name is stored relative to the database directory, so links still hold after that
  // directory is moved as a whole.
  const std::string relative =
      Utf8ToAnsi(full.lexically_relative(fs::path(directory).lexically_normal()).string());
  // The length field has 2 bytes and holds at most 65535.
  if (relative.size() > 0xFFFF) DatabaseErrorFmt(SLinkedBlobOutside, {full.string()});
  TRecordBuffer buffer = GetActiveRecBuf();
  if (!buffer || !IsWritableState(State())) DatabaseError(SNotEditing, this);
  // The header 1 is format 1, linked (1 * 2 - 1 + 0), low byte first. The length follows the same
  // way: 300 becomes 44, 1.
  std::vector<uint8_t> data = {1, 0, uint8_t(relative.size() & 0xFF), uint8_t(relative.size() >> 8)};
  data.insert(data.end(), relative.begin(), relative.end());
  // This marks the entry as loaded with just the name, so the linked file itself is read when the
  // cache has been dropped and the blob is loaded anew.
  SetBlobData(field, buffer, std::move(data));
  // Without this flag WriteBlobs would skip the column and the link would be lost.
  if (TBlobInfo* info = BlobInfo(field, buffer)) info->Modified = true;
  if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->SetModified(true);
  FieldChanged(field);
}

std::string TQvlDataSet::GetLinkedBlobFileName(TField* field) {
  TRecordBuffer buffer = GetActiveRecBuf();
  if (!buffer) return std::string();
  TBlobInfo* info = BlobInfo(field, buffer);
  // The name is read from the contents as stored, without following the link.
  std::vector<uint8_t> stored;
  // Loaded contents come first, so a name set by LinkBlob and not yet written is found as well.
  const std::vector<uint8_t>* data = info && info->Loaded ? &info->Data : nullptr;
  if (!data) {
    const int16_t fieldNo = int16_t(field->FieldNo());
    if (RecInfo(buffer).RecordNo < 0) return std::string();
    SyncCursor(RecInfo(buffer).RecordNo);
    uint16_t blobType = 0;
    const int32_t n = QvlTableInitGetBlob(FTableHdl, fieldNo, -1, &blobType);
    // Unlike LoadBlob, this answers an engine error with an empty name instead of raising. A
    // linked file that is missing does no harm here either.
    if (n <= 0) return std::string();
    // Built like the cached layout, type word first, so that LinkedBlobName can read it.
    stored.resize(2 + size_t(n));
    stored[0] = uint8_t(blobType & 0xFF);
    stored[1] = uint8_t(blobType >> 8);
    if (QvlTablePerformGetBlob(FTableHdl, stored.data() + 2, n) < 0) return std::string();
    data = &stored;
  }
  return AnsiToUtf8(LinkedBlobName(*data));
}

// --- Links ---------------------------------------------------------------------------------

std::string TQvlDataSet::LinkText(int16_t tableHdl, int16_t fieldNo, int32_t recordId) {
  // The zero fill makes the test for text[0] valid even if the engine writes nothing; passing 255
  // leaves a unit for the terminator.
  char16_t text[256] = {};
  const int16_t r = QvlTableGetLinkInfo1(tableHdl, fieldNo, recordId, text, 255);
  // A link to no record (gone, or never there) shows its id, as does one whose record
  // has an empty indication: a link is never shown as no text.
  if (r == QVL_ERR_UNKNOWN_COLUMN || (r >= 0 && text[0] == 0))
    return "(" + std::to_string(recordId) + ")";
  CheckDataSetResult(r, "Reading Data");
  return WideToUtf8(text);
}

bool TQvlDataSet::ResolveLink(TField* field, const std::string& text, int32_t& recordId,
                              bool failIfUnresolved) {
  int16_t kind = 0;
  const int32_t r = QvlTableFindLinkedRecordId(FTableHdl, int16_t(field->FieldNo()),
                                               Utf8ToWide(text).c_str(), &kind);
  // Text that matches no record is an ordinary outcome, left to the handler below; other errors
  // raise.
  if (r < 0 && r != QVL_ERR_RECORD_NOT_FOUND) CheckDataSetResult(r, "Finding linked record");
  recordId = r < 0 ? 0 : r;
  if (r < 0) kind = 0;
  if (kind < 2 || FResolveAlways) {
    // Cancel starts as true, so without a handler an unresolved text is refused. With
    // FResolveAlways the handler is asked about found records too, and without a handler those are
    // refused as well.
    bool cancel = true;
    if (OnResolveLink) OnResolveLink(*this, field->FieldNo(), text, recordId, cancel);
    if (cancel) {
      // recordId has been overwritten by this time, so a caller must look at the result before
      // using it.
      if (!failIfUnresolved) return false;
      throw EConvertError(Format(SNoValidEntry, {text, field->DisplayName()}));
    }
  }
  return true;
}

int32_t TQvlDataSet::GetLinkData(TField* field) {
  const TQvlFieldDef* def = ColumnDef(field);
  if (!def || def->DataTypeQvl() != dtLink) DatabaseErrorFmt(SNotLinkField, {field->FieldName()});
  TRecordBuffer buffer = GetActiveRecBuf();
  int32_t id = 0;
  // A link column keeps its record id in the buffer as an auto-increment column keeps its number,
  // so the same accessor serves. Null reads as 0, meaning no link.
  if (!buffer || !GetAutoIncField(buffer, def->BufPosition(), true, id)) return 0;
  return id;
}

void TQvlDataSet::SetLinkData(TField* field, int32_t recordId) {
  const TQvlFieldDef* def = ColumnDef(field);
  if (!def || def->DataTypeQvl() != dtLink) DatabaseErrorFmt(SNotLinkField, {field->FieldName()});
  if (!IsWritableState(State())) DatabaseError(SNotEditing, this);
  TRecordBuffer buffer = GetActiveRecBuf();
  if (!buffer) return;
  // 0 is stored as null, the counterpart of GetLinkData returning 0 for null.
  SetAutoIncField(buffer, def->BufPosition(), recordId == 0, recordId);
  FieldChanged(field);
}

// --- Relation columns -------------------------------------------------------------------------

void TQvlDataSet::ReleaseRelations(TRecordBuffer buffer) {
  const int32_t slot = RelationSlot(buffer);
  if (slot < 0) return;
  FRelationInfoList[size_t(slot)].clear();
  // Use is kept in a separate flag because a slot in use can still hold an empty list, for
  // instance after ReadRelations raised; emptiness, the test for blob slots, would not do here.
  FRelationSlotUsed[size_t(slot)] = false;
  RelationSlot(buffer) = -1;
}

TRelations& TQvlDataSet::GetRelations(TField* field, TRecordBuffer buffer) {
  if (RelationSlot(buffer) < 0) {
    size_t free = 0;
    while (free < FRelationSlotUsed.size() && FRelationSlotUsed[free])
      ++free;
    if (free == FRelationSlotUsed.size()) {
      FRelationInfoList.resize(FRelationInfoList.size() + 100);
      FRelationSlotUsed.resize(FRelationSlotUsed.size() + 100, false);
    }
    FRelationSlotUsed[free] = true;
    RelationSlot(buffer) = int32_t(free);
  }
  auto& slot = FRelationInfoList[size_t(RelationSlot(buffer))];
  const size_t index = size_t(std::max(field->FieldNo(), 1) - 1);
  // Leaves room for ten more columns: field number 3 has index 2 and gives a length of 13. The
  // elements are pointers, so references returned earlier survive the growth and last until
  // ReleaseRelations.
  if (slot.size() <= index) slot.resize(index + 11);
  if (!slot[index]) {
    auto relations = std::make_unique<TRelations>();
    // The object enters the slot only once it is filled; if reading raises, the pointer stays null
    // and the next call reads again.
    ReadRelations(field, buffer, *relations);
    slot[index] = std::move(relations);
  }
  return *slot[index];
}

namespace {

// A relation table handle, closed when the scope ends.
struct TRelationTable {
  int16_t Hdl;
  // OpenRelationTable raises unless the handle is positive, so there is something to close here.
  // Copying this struct would close the handle twice.
  ~TRelationTable() { QvlTableDelete(Hdl); }
};

} // namespace

int16_t TQvlDataSet::OpenRelationTable(TField* field, TRecordBuffer buffer) {
  // Both routines or none: a relation table that opens must take its changes too.
  const auto create = RelationRoutines().ChangeRelEntry ? RelationRoutines().CreateRelTable : nullptr;
  const int16_t relHdl = create ? create(FTableHdl, buffer, Utf8ToWide(field->FieldName()).c_str())
                                : int16_t(QVL_ERR_NOT_SUPPORTED);
  // A result of 0 is no error to CheckDataSetResult, yet it is no usable handle, so it is turned
  // into an error code. The caller owns the returned handle and must close it.
  if (relHdl <= 0)
    CheckDataSetResult(relHdl == 0 ? int32_t(QVL_ERR_NO_RELATION_TABLE) : relHdl,
                       "Creating access to relations");
  return relHdl;
}

void TQvlDataSet::ReadRelations(TField* field, TRecordBuffer buffer, TRelations& relations) {
  const TRelationTable table{OpenRelationTable(field, buffer)};
  const int16_t relHdl = table.Hdl;
  // At least 8 bytes, because the linked id is taken from bytes 4 to 7 of the row.
  const int16_t rowSize = std::max<int16_t>(QvlTableGetRecordSize(relHdl), 8);
  std::vector<uint8_t> row(size_t(rowSize), 0);
  // A negative result from either move ends the loop, so an empty table adds nothing.
  for (int32_t r = QvlTableFirst(relHdl); r >= 0; r = QvlTableMoveBy(relHdl, 1)) {
    if (QvlTableGetRecord(relHdl, row.data(), rowSize) < 0) break;
    int32_t id = 0;
    std::memcpy(&id, row.data() + 4, 4);
    relations.AddStored(id, LinkText(relHdl, 2, id));
  }
}

void TQvlDataSet::WriteRelations() {
  TRecordBuffer buffer = ActiveBuffer();
  // Without a slot no relation of this record was looked at, so none can have changed.
  if (RelationSlot(buffer) < 0) return;
  // The number of the owning record, passed with each change below; it stays 0 in a table without
  // an auto-increment column.
  int32_t autoNo = 0;
  for (int i = 0; i < FFieldDefsQvl->Count(); ++i) {
    const TQvlFieldDef* def = FFieldDefsQvl->Items(i);
    if (def->DataTypeQvl() == dtAutoInc) GetAutoIncField(buffer, def->BufPosition(), false, autoNo);
  }
  auto& slot = FRelationInfoList[size_t(RelationSlot(buffer))];
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()[i];
    const TQvlFieldDef* def = ColumnDef(field);
    if (!def || def->DataTypeQvl() != dtRelation) continue;
    const size_t index = size_t(field->FieldNo() - 1);
    // Columns whose relations were not loaded are passed over.
    if (index >= slot.size() || !slot[index]) continue;
    const TRelationTable table{OpenRelationTable(field, buffer)};
    // Not null here: OpenRelationTable raises when this routine is missing.
    const auto change = RelationRoutines().ChangeRelEntry;
    for (auto& entry : slot[index]->Items()) {
      if (!entry) continue;
      CheckDataSetResult(change(table.Hdl, autoNo, entry->OldRecordId, entry->NewRecordId),
                         "Writing relations");
      // Once written, the new id is the stored one: an entry going from 5 to 8 becomes 8 and 8, so
      // a repeated write does not ask to replace 5 again. After an error, entries already written
      // keep this state.
      entry->OldRecordId = entry->NewRecordId;
    }
  }
}

// --- Blob stream ---------------------------------------------------------------------------

TQvlBlobStream::TQvlBlobStream(TField* field, TBlobStreamMode mode) : FField(field) {
  FDataSet = dynamic_cast<TQvlDataSet*>(field->DataSet());
  if (!FDataSet) return;
  FBuffer = FDataSet->GetActiveRecBuf();
  // Leaving early keeps FOpened false; Read and Write then return 0 and the destructor does
  // nothing.
  if (!FBuffer) return;
  const TQvlFieldDef* def = FDataSet->ColumnDef(field);
  FBlobColumn = def && def->DataTypeQvl() == dtBlob;
  if (mode != bmRead) {
    if (field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
    if (!IsWritableState(FDataSet->State())) DatabaseError(SNotEditing, FDataSet);
    FEmbedded = true;
    FFormat = tbfUnknown;
    // The old contents go at once, and FModified is set below, so opening for writing and closing
    // without a Write empties the field.
    FDataSet->SetBlobData(field, FBuffer, {});
    FReadOnly = false;
    FModified = true;
  } else {
    const std::vector<uint8_t>& data = FDataSet->GetBlobData(field, FBuffer);
    // Memo columns have no header, so their start stays at 0.
    if (FBlobColumn) {
      const TQvlBlobHeader header = DecodeBlobHeader(data);
      FFormat = header.Format;
      FEmbedded = header.Embedded;
      FStartPos = header.Start;
    }
    FPosition = FStartPos;
  }
  FOpened = true;
}

TQvlBlobStream::~TQvlBlobStream() {
  // A stream that was read from tells nobody of a change.
  if (!FOpened || !FModified) return;
  try {
    if (auto* blob = dynamic_cast<TBlobField*>(FField)) blob->SetModified(true);
    if (TBlobInfo* info = FDataSet->BlobInfo(FField, FBuffer)) info->Modified = true;
    // Told once at the end and not in Write, so listeners see the finished contents. An exception
    // must not leave a destructor, hence the catch.
    FDataSet->FieldChanged(FField);
  } catch (...) {
    ApplicationHandleException(std::current_exception());
  }
}

std::vector<uint8_t>* TQvlBlobStream::Contents() {
  if (!FDataSet || !FBuffer) return nullptr;
  // Fetched anew on each call instead of kept, so contents whose cache was released are loaded
  // again.
  return &FDataSet->GetBlobData(FField, FBuffer);
}

int32_t TQvlBlobStream::Read(void* buffer, int32_t count) {
  std::vector<uint8_t>* data = Contents();
  if (!data || count <= 0 || FPosition < 0) return 0;
  // Negative after a Seek beyond the end, which the next line turns into 0. With 12 bytes,
  // position 10 and a count of 5, 2 are available and 2 are read.
  const int64_t available = int64_t(data->size()) - FPosition;
  const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, available)));
  if (n > 0) std::memcpy(buffer, data->data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int32_t TQvlBlobStream::Write(const void* buffer, int32_t count) {
  if (!FOpened || FReadOnly || !FBuffer || count < 0) return 0;
  // The first write of a blob column puts the header in front, so SetFormat has to be called
  // before it. Format 1, embedded, gives 1 * 2 - 1 + 1 = 2.
  if (FBlobColumn && FPosition == 0) {
    const uint16_t header = uint16_t(FFormat * 2 - 1 + (FEmbedded ? 1 : 0));
    const uint8_t bytes[2] = {uint8_t(header & 0xFF), uint8_t(header >> 8)};
    FDataSet->WriteBlobBytes(FField, FBuffer, 2, bytes, 0);
    FPosition = 2;
    // From now on a Seek to the beginning lands behind the header, and this branch is not taken
    // again there.
    FStartPos = 2;
  }
  // WriteBlobBytes ends the contents behind this block, so writing after a Seek back drops what
  // followed.
  FDataSet->WriteBlobBytes(FField, FBuffer, size_t(count), buffer, size_t(std::max<int64_t>(FPosition, 0)));
  FPosition += count;
  FModified = true;
  if (auto* blob = dynamic_cast<TBlobField*>(FField)) blob->SetModified(true);
  if (TBlobInfo* info = FDataSet->BlobInfo(FField, FBuffer)) info->Modified = true;
  return count;
}

int64_t TQvlBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
  case TSeekOrigin::soBeginning:
    FPosition = FStartPos + offset;
    break;
  case TSeekOrigin::soCurrent:
    FPosition += offset;
    break;
  case TSeekOrigin::soEnd: {
    std::vector<uint8_t>* data = Contents();
    // The payload ends where the contents end, so FStartPos is not added here.
    FPosition = int64_t(data ? data->size() : 0) + offset;
    break;
  }
  }
  // With a start of 2 and 12 bytes of contents, seeking to the end returns 10, the payload's size.
  // Positions are not limited to the contents; Read copes with that.
  return FPosition - FStartPos;
}

int32_t TQvlBlobStream::ReadWideString(std::u16string& text, int32_t byteCount) {
  text.clear();
  std::vector<uint8_t>* data = Contents();
  if (!data || byteCount <= 0) return 0;
  // Counts from the first byte of the contents and neither uses nor moves FPosition. Odd sizes
  // round up: 7 bytes asked of 5 gives min(4, 3) = 3 units, the last with a high byte of 0.
  const size_t units = std::min<size_t>(size_t(byteCount + 1) / 2, (data->size() + 1) / 2);
  text.resize(units);
  for (size_t i = 0; i < units; ++i) {
    const uint8_t lo = (*data)[2 * i];
    const uint8_t hi = 2 * i + 1 < data->size() ? (*data)[2 * i + 1] : 0;
    text[i] = char16_t(lo | (hi << 8));
  }
  return int32_t(units);
}

// --- Field classes -------------------------------------------------------------------------

namespace {

TQvlDataSet* LinkDataSet(const TField* field) {
  auto* dataSet = dynamic_cast<TQvlDataSet*>(field->DataSet());
  if (!dataSet) return nullptr;
  const TQvlFieldDef* def = dataSet->ColumnDef(field);
  // Null for a foreign dataset as for a column of another type; the callers report both as false,
  // and the field classes then fall back to their base class.
  return def && def->DataTypeQvl() == dtLink ? dataSet : nullptr;
}

} // namespace

bool GetLinkFieldId(const TField* field, int32_t& id) {
  TQvlDataSet* dataSet = LinkDataSet(field);
  if (!dataSet) return false;
  // GetLinkData takes a non-const field, though it just reads from it.
  id = dataSet->GetLinkData(const_cast<TField*>(field));
  return true;
}

bool SetLinkFieldId(TField* field, int32_t id) {
  TQvlDataSet* dataSet = LinkDataSet(field);
  if (!dataSet) return false;
  dataSet->SetLinkData(field, id);
  return true;
}

bool TQvlBlobField::IsWideMemo() const {
  auto* dataSet = dynamic_cast<TQvlDataSet*>(DataSet());
  // A field without a dataset or a column definition counts as an ordinary blob.
  const TQvlFieldDef* def = dataSet ? dataSet->ColumnDef(this) : nullptr;
  return def && def->DataTypeQvl() == dtWideMemo;
}

std::string TQvlBlobField::GetAsString() const {
  // The contents are UTF-16, so they are converted to UTF-8 here instead of going through the base
  // class's byte text.
  if (IsWideMemo()) return WideToUtf8(GetAsWideString());
  return TBlobField::GetAsString();
}
void TQvlBlobField::SetAsString(const std::string& value) {
  if (IsWideMemo())
    SetAsWideString(Utf8ToWide(value));
  else
    TBlobField::SetAsString(value);
}
std::u16string TQvlBlobField::GetAsWideString() const {
  return TBlobField::GetAsWideString();
}
void TQvlBlobField::SetAsWideString(const std::u16string& value) {
  TBlobField::SetAsWideString(value);
}
Variant TQvlBlobField::GetAsVariant() const {
  // Null is kept apart from an empty text, which GetAsWideString alone could not show.
  if (IsWideMemo()) return IsNull() ? Null() : Variant(GetAsWideString());
  return TBlobField::GetAsVariant();
}
void TQvlBlobField::SetVarValue(const Variant& value) {
  // A wide string goes through the wide setter whatever the column's type, which avoids a detour
  // through UTF-8.
  if (value.VarType() == varOleStr)
    SetAsWideString(value.AsWideString());
  else
    TBlobField::SetVarValue(value);
}
