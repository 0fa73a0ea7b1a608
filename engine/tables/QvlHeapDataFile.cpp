/*
 * Keeps a table's records in one file as fixed-size records behind a header, record n starting at
 * FFileOffset + (n - 1) * FRecordSize. NewFile or Open must come first, since they settle the
 * level, the cipher, the record size and the offset that the record methods rely on. Levels 1 to 4
 * use an old header that is built and parsed here in one piece; levels 5 and 6 have fixed fields,
 * an index-name area and a definition block handled by the base class. FFileSize is the record
 * count in memory, and its copy in the header may lag behind after uncounted inserts until
 * FCountUnstored is settled.
 */
#include "QvlHeapDataFile.h"

#include "AnsiCodePage.h"
#include "QvlColumnDefs.h"
#include "QvlIndexKeys.h"
#include "QvlNumericTypes.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"
#include "QvlTableBytes.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <random>

namespace {
// The fixed fields written by NewFile take 4 + 2 + 1 + 4 + 4 + 4 + 4 = 23 bytes. The index-name
// area of 4502 bytes follows, which puts the definition block at 23 + 4502 = 4525.
constexpr int32_t Level56Area = 23;
constexpr int64_t Level56Definition = 4525;
// Bytes per index name in the name area of levels 1 to 4.
constexpr int32_t OldSlot = 45;
// Positions of the record size and the column count in the level-4 check text.
constexpr int OldCheckSizePos = 5;
constexpr int OldCheckCountPos = 23;

// Two bytes of count and then slots of 45 bytes: 67 bytes hold 1 name, 677 hold 15 and 2252 hold
// 50.
int32_t OldAreaSize(int16_t level) {
  return level == 1 ? 67 : level < 4 ? 677 : 2252;
}
// Tag 4, level 2, record count 4, record size 2 and column count 2 make 14. Level 3 adds 4 bytes
// of collation name, level 4 another 4 of capacity.
int32_t OldAreaOffset(int16_t level) {
  return level < 3 ? 14 : level == 3 ? 18 : 22;
}

// Option nibble of levels 1 to 3 (and the reading of level-4 options without bit 7).
uint8_t OptionNibble(uint32_t options) {
  // Option 64 does not fit in four bits and travels as bit 3: options 65 become 9.
  // OptionsFromNibble turns that back for record-id and link columns.
  return (options & 64) ? uint8_t((options & 7) | 8) : uint8_t(options & 15);
}

// Looks up the nullable form of the type and asks whether it does without a null byte. Types that
// cannot be nullable at this level, or are not found, answer false.
bool KeepsNoNullByte(int16_t code, int16_t level) {
  if (!MayBeNullable(code, level)) return false;
  const TQvlDataType* t = (code == qctString || code == qctWideString)
                              ? TQvlDataType::GetStringType(code, true, 10, "", level)
                              : TQvlDataType::GetDataType(code, true, level);
  return t && !t->HasNullByte();
}

// The reverse of OptionNibble, as far as four bits allow. Bit 3 makes a column nullable, and so
// does a type whose nullable form has no null byte, even with the bit off. On record-id and link
// columns bit 3 also stands for option 64, so nibble 9 keeps bit 0, gains 64 and loses 8.
uint32_t OptionsFromNibble(uint8_t nibble, int16_t code, int16_t level) {
  uint32_t options = nibble & 15;
  if ((nibble & 8) || KeepsNoNullByte(code, level)) options |= qcoNullable;
  if ((code == qctRecordId || code == qctLink) && (nibble & 8)) {
    options |= 64;
    options &= ~8u;
  }
  return options;
}

bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || uint8_t(c) >= 0x80;
}

// The column name of a stored descriptor text: the leading run of identifier characters
// and points, trailing underscores removed; the linked table between '(' and ')'.
void SplitDescriptorName(const std::string& text, std::string& name, std::string& linked) {
  // "Order_(Customer)" gives the name Order and the linked table Customer: the run stops at the
  // parenthesis and the underscore at its end is dropped.
  size_t n = 0;
  while (n < text.size() && IsIdentChar(text[n]))
    ++n;
  name = text.substr(0, n);
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  linked.clear();
  const size_t open = text.find('('), close = text.find(')');
  if (open != std::string::npos && close != std::string::npos && close > open)
    linked = text.substr(open + 1, close - open - 1);
}

// The text for the header's password field, from which ParseOldHeader later tells the cipher.
// Three methods leave a fixed tag, emProtection and emClassic1 leave the key or password to
// compare with, and other methods or no cryptor leave it empty. Upper-casing at levels 1 to 3 does
// not touch the tags, because NewFile refuses those methods below level 4.
std::string MarkerOf(ThvCryptor* cryptor, const std::string& password, int16_t level) {
  std::string text;
  switch (cryptor ? cryptor->EncryptionMethod() : emNone) {
  case emProtection:
    text = cryptor->Key();
    break;
  case emClassic1:
    text = password;
    break;
  case emFast:
    text = "_en:qv_";
    break;
  case emBlowfish:
    text = "_en:bf_";
    break;
  case emRijndael:
    text = "_en:rj_";
    break;
  default:
    break;
  }
  text = Utf8ToAnsi(text);
  if (level <= 3)
    for (char& c : text)
      c = char(EngineUpperA(c));
  // BuildOldHeader gives the marker a field of 11 bytes, so it keeps at most ten characters.
  if (text.size() > 10) text.resize(10);
  return text;
}
} // namespace

TQvlHeapDataFile::~TQvlHeapDataFile() {
  // Destructors are noexcept by default, so an exception leaving Close here would end the program.
  try {
    Close();
  } catch (...) {
  }
}

bool TQvlHeapDataFile::GetIsOpen() {
  return FStorage && FStorage->IsOpen();
}

int32_t TQvlHeapDataFile::GetIndexNamesOffset() {
  if (FLevel >= 5 && FLevel <= 6) return Level56Area;
  return FLevel >= 1 && FLevel <= 4 ? OldAreaOffset(FLevel) : 0;
}
int32_t TQvlHeapDataFile::GetIndexNamesSize() {
  if (FLevel >= 5 && FLevel <= 6) return 4502;
  return FLevel >= 1 && FLevel <= 4 ? OldAreaSize(FLevel) : 0;
}
// The count follows tag and level at offset 6; from level 3 the 4-byte collation name pushes it to
// 10. At levels 5 and 6 the encryption method byte comes first, hence 7.
int32_t TQvlHeapDataFile::GetRecordCountOffset() {
  if (FLevel >= 5 && FLevel <= 6) return 7;
  return FLevel >= 1 && FLevel <= 4 ? (FLevel < 3 ? 6 : 10) : 0;
}
// In old files the next record id lies behind sections of variable length, so its place is noted
// while the header is built or parsed. It is 0 if the table has no record-id column.
int32_t TQvlHeapDataFile::GetNextRecordIdOffset() {
  if (FLevel >= 5 && FLevel <= 6) return 15;
  return FLevel >= 1 && FLevel <= 4 ? FOldNextIdOffset : 0;
}

void TQvlHeapDataFile::Close() {
  // Records added by InsertRecordUncounted are not yet in the header's count; without this write
  // they would be missing at the next Open.
  if (FCountUnstored && FStorage && FStorage->IsOpen() && !FStorage->ReadOnly())
    StoreRecordCount();
  FCountUnstored = false;
  FBerList.clear();
  TQvlDataFile::Close();
}

// The record count in the header; the file grows with the records at once but is cut
// only by Truncate (a cut of the page count walks every cached tile of the file, too much
// for every deleted record).
int32_t TQvlHeapDataFile::StoreRecordCount() {
  uint8_t b[4];
  StoreLE<int32_t>(b, FFileSize);
  if (WriteData(b, 4, false, GetRecordCountOffset()) < 0) return -3;
  // Cleared only after a successful write, so that a failed one leaves the count due.
  FCountUnstored = false;
  return GrowToRecords();
}

// Only ever adds pages, and turns an exception of the storage into -3 for callers that work with
// return codes.
int32_t TQvlHeapDataFile::GrowToRecords() {
  try {
    const int32_t pages = PagesForRecords();
    if (pages > FStorage->PageCount()) FStorage->SetPageCount(pages);
    return 0;
  } catch (const std::exception&) {
    return -3;
  }
}

int32_t TQvlHeapDataFile::PagesForRecords() const {
  // Computed in 64 bits, then rounded up to whole pages. With an offset of 5000, 100 records of 50
  // bytes and pages of 4096, 10000 bytes need (10000 + 4095) / 4096 = 3 pages.
  const int64_t bytes = FFileOffset + int64_t(FFileSize) * FRecordSize;
  const int32_t pageSize = FStorage->PageSize();
  return int32_t((bytes + pageSize - 1) / pageSize);
}

// Gives back the pages that StoreRecordCount leaves behind after deletions. A closed or read-only
// storage, or one with no page to spare, is left as it is and counts as success.
int32_t TQvlHeapDataFile::Truncate() {
  try {
    if (FStorage->IsOpen() && !FStorage->ReadOnly() && PagesForRecords() < FStorage->PageCount())
      FStorage->SetPageCount(PagesForRecords());
    return 0;
  } catch (const std::exception&) {
    return -3;
  }
}

int32_t TQvlHeapDataFile::ReadRecord(int32_t recNo, uint8_t* buffer) {
  if (recNo < 1 || recNo > FFileSize) return SetError(2, {FileName()});
  return ReadData(buffer, FRecordSize, true, FFileOffset + int64_t(recNo - 1) * FRecordSize);
}

int32_t TQvlHeapDataFile::ReadRecords(int32_t firstRecNo, int32_t count, uint8_t* buffer) {
  // Each record is deciphered on its own (its blocks start at the record).
  if (Cipher() || count < 1 || firstRecNo < 1 || firstRecNo > FFileSize ||
      count > FFileSize - firstRecNo + 1 || int64_t(count) * FRecordSize > INT32_MAX)
    return TQvlDataFile::ReadRecords(firstRecNo, count, buffer);
  // Without a cipher the whole run comes in with one read. The test above sends everything else to
  // the base class, including a run past the end: of 10 records at most 3 can be read from record
  // 8 on.
  return ReadData(buffer, int32_t(int64_t(count) * FRecordSize), false,
                  FFileOffset + int64_t(firstRecNo - 1) * FRecordSize);
}

int32_t TQvlHeapDataFile::WriteRecord(int32_t recNo, const uint8_t* buffer) {
  // There is no upper bound here, because Append writes record FFileSize + 1 before it is counted.
  if (recNo < 1) return -3;
  return WriteData(buffer, FRecordSize, true, FFileOffset + int64_t(recNo - 1) * FRecordSize);
}

int32_t TQvlHeapDataFile::InsertRecord(const uint8_t* buffer) {
  return Append(buffer, true);
}

int32_t TQvlHeapDataFile::InsertRecordUncounted(const uint8_t* buffer) {
  return Append(buffer, false);
}

// Writes the record behind the last one and only then counts it, so a failed write changes no
// count, and a failure while storing or growing takes the count back. The answer is the new record
// number or a negative code.
int32_t TQvlHeapDataFile::Append(const uint8_t* buffer, bool counted) {
  if (!CanAppend()) return -3;
  int32_t r = WriteRecord(FFileSize + 1, buffer);
  if (r < 0) return r;
  ++FFileSize;
  r = counted ? StoreRecordCount() : GrowToRecords();
  if (r < 0) {
    --FFileSize;
    return r;
  }
  // The header still holds the old count; Flush, Close, Invalidate or the next StoreRecordCount
  // brings it up to date.
  if (!counted) FCountUnstored = true;
  return FFileSize;
}

int32_t TQvlHeapDataFile::Flush() {
  // The count has to be in the storage before the base class flushes it, or the file would go out
  // with records its header does not count.
  if (FCountUnstored && !FStorage->ReadOnly() && StoreRecordCount() < 0)
    return SetError(3, {FileName()});
  return TQvlDataFile::Flush();
}

// The record number plays no part: the count drops by one, so it is the last record that leaves
// the file. The file keeps its pages until Truncate.
int32_t TQvlHeapDataFile::DeleteRecord(int32_t) {
  if (FFileSize <= 0) return -19;
  --FFileSize;
  return StoreRecordCount();
}

// The zero count is stored before the cut. The other way round, a failed write would leave a
// header that counts records the file no longer holds.
int32_t TQvlHeapDataFile::Clear() {
  FFileSize = 0;
  const int32_t r = StoreRecordCount();
  return r < 0 ? r : Truncate();
}

int32_t TQvlHeapDataFile::Invalidate() {
  // The cache is read again from the file: a count not yet in it is written first.
  if (FCountUnstored && StoreRecordCount() < 0) return SetError(3, {FileName()});
  try {
    FStorage->Invalidate();
  } catch (const std::exception&) {
    return SetError(2, {FileName()});
  }
  uint8_t b[4];
  if (ReadData(b, 4, false, GetRecordCountOffset()) < 0) return -2;
  const int32_t count = LoadLE<int32_t>(b);
  // Another process's count: never more records than the file holds.
  const int64_t fit = FRecordSize ? (FStorage->Size() - FFileOffset) / FRecordSize : 0;
  // A header count of 12 in a file with room for 10 records becomes 10; a negative count, or a
  // file shorter than its header, becomes 0.
  FFileSize = int32_t(std::clamp<int64_t>(count, 0, std::max<int64_t>(fit, 0)));
  return 0;
}

// indexNo counts from 1, and a number out of range changes nothing. Only the list in memory
// changes; WriteIndexNames stores it.
void TQvlHeapDataFile::DeleteIndexName(int32_t indexNo) {
  if (indexNo >= 1 && size_t(indexNo) <= FIndexNames.size())
    FIndexNames.erase(FIndexNames.begin() + (indexNo - 1));
}

// Writes the area at its full size whatever the number of names, since the header fields behind it
// must not move when names are added or removed.
void TQvlHeapDataFile::OldIndexNameArea(TByteWriter& w) const {
  const size_t start = w.Size();
  const int32_t area = OldAreaSize(FLevel);
  const int32_t slots = (area - 2) / OldSlot;
  const int32_t count = std::min<int32_t>(int32_t(FIndexNames.size()), slots);
  w.Put16(uint16_t(count));
  for (int32_t i = 0; i < count; ++i)
    w.PutShort(Utf8ToAnsi(FIndexNames[size_t(i)]), OldSlot);
  w.Zeros(size_t(area) - (w.Size() - start));
}

void TQvlHeapDataFile::ReadIndexNames() {
  if (FLevel >= 5) return TQvlDataFile::ReadIndexNames();
  FIndexNames.clear();
  std::vector<uint8_t> area(static_cast<size_t>(OldAreaSize(FLevel)));
  if (ReadData(area.data(), int32_t(area.size()), false, FOldNameAreaOffset) < 0) return;
  TByteReader r(area);
  // The stored count is limited to the slots of the area, so a damaged count cannot lead to
  // reading beyond it.
  const int32_t count = std::min<int32_t>(r.GetI16(), (int32_t(area.size()) - 2) / OldSlot);
  for (int32_t i = 0; i < count; ++i)
    FIndexNames.push_back(AnsiToUtf8(r.GetShort(OldSlot)));
}

int32_t TQvlHeapDataFile::WriteIndexNames() {
  if (FLevel >= 5) return TQvlDataFile::WriteIndexNames();
  // OldIndexNameArea would drop surplus names without a word, so a list that is too long, such as
  // 51 names at level 4, is refused first.
  if (FIndexNames.size() > size_t((OldAreaSize(FLevel) - 2) / OldSlot)) return SetError(67, {});
  TByteWriter w;
  OldIndexNameArea(w);
  return WriteData(w.Bytes.data(), int32_t(w.Size()), false, FOldNameAreaOffset);
}

// ---- creating -----------------------------------------------------------------------------

int16_t TQvlHeapDataFile::NewFile(int16_t level, ThvCryptor* cryptor, int32_t capacity,
                                  const std::string& collationName, TQvlNamedDefs* types,
                                  TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs,
                                  TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  FLevel = level;
  if (level < 1 || level > 6 || !columnDefs || columnDefs->Count() == 0 ||
      columnDefs->Count() > MaxColumns)
    return SetError(134, {});
  const ThvEncryptionMethod method = cryptor ? cryptor->EncryptionMethod() : emNone;
  // Levels 1 to 3 take no strong cipher and levels from 4 on no classic one; emProtection and
  // emNone pass at every level.
  if (level < 4 &&
      (method == emClassic5 || method == emFast || method == emBlowfish || method == emRijndael))
    return SetError(117, {FileName(), "Strong encryption"});
  if (level >= 4 && (method == emClassic1 || method == emClassic5))
    return SetError(117, {FileName(), "Classic encryption"});
  if (cryptor && !cryptor->Initialize()) return SetError(186, {});
  FCryptor = cryptor;
  // The file is created after the checks of level, columns and cipher, so a call they refuse
  // leaves no file behind.
  int32_t r = CreateStorageFile();
  if (r < 0) return int16_t(r);
  try {
    if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(columnDefs->FindFirst(qctRecordId)))
      FNextRecordId = id->StartValue;
    FRecordSize = uint16_t(columnDefs->RecordSize());
    FFileSize = 0;
    TByteWriter w;
    if (level >= 5) {
      // The order fixes the offsets used elsewhere: record count at 7, next record id at 15, index
      // names from 23.
      w.Put32(HeapTag);
      w.Put16(uint16_t(level));
      w.Put8(EncryptionMethodOf(method));
      w.Put32(0);
      w.Put32(0);
      w.Put32(uint32_t(FNextRecordId));
      w.Put32(0);
      BuildIndexNameArea(w);
      if (WriteData(w.Bytes.data(), int32_t(w.Size()), false, 0) < 0)
        throw EQvlEngine(3, "Internal file creation error");
      int64_t position = Level56Definition;
      WriteDefinitionBlock(position, capacity, collationName, foreignKeyDefs, keyDefs, checkDefs,
                           columnDefs, nullptr);
      // WriteDefinitionBlock has moved position to the end of the definition, which is where
      // record 1 starts.
      FFileOffset = position;
    } else {
      BuildOldHeader(w, capacity, collationName, *columnDefs, checkDefs, keyDefs, foreignKeyDefs);
      if (WriteData(w.Bytes.data(), int32_t(w.Size()), false, 0) < 0)
        throw EQvlEngine(3, "Internal file creation error");
      FFileOffset = int64_t(w.Size());
    }
    (void)types;
    return 0;
  } catch (const EQvlEngine& e) {
    // A half-written file must not remain: the page site is let go first, then the storage is
    // abandoned and the file deleted.
    FPage.reset();
    FStorage->Abandon();
    FStorage->FileSystem()->DeleteFile(FileName());
    return FServices ? FServices->SetLastError(e) : int16_t(-e.Code());
  }
}

// Writes the sections in exactly the order in which ParseOldHeader reads them. Most have no tag or
// offset of their own, so the two methods must change together; a field added here alone would
// shift all that follows. The offsets of the name area and the next record id are noted on the way
// for later updates in place.
void TQvlHeapDataFile::BuildOldHeader(TByteWriter& w, int32_t capacity,
                                      const std::string& collationName, TQvlColumnDefs& columnDefs,
                                      TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                                      TQvlNamedDefs* foreignKeyDefs) {
  const int16_t level = FLevel;
  const int32_t columns = columnDefs.Count();
  w.Put32(HeapTag);
  w.Put16(uint16_t(level));
  // Three characters hold only a short collation name; a longer one (the engine's own
  // "Quorvel" included) is stored empty, which reads as the engine collation.
  if (level >= 3) w.PutShort(collationName.size() <= 3 ? Utf8ToAnsi(collationName) : "", 4);
  w.Put32(0);
  w.Put16(FRecordSize);
  w.Put16(uint16_t(columns));
  if (level == 4) w.Put32(uint32_t(capacity));
  FOldNameAreaOffset = int32_t(w.Size());
  OldIndexNameArea(w);
  for (int32_t i = 0; i < columns; ++i) {
    TQvlColumnDef* c = columnDefs.GetColumnDef(i);
    const int16_t code = c->ColumnType();
    const bool adl = code == qctLink || code == qctRelation;
    std::string linked = adl ? Utf8ToAnsi(static_cast<TQvlAdlColumnDef*>(c)->LinkedTable) : "";
    std::string name = Utf8ToAnsi(c->Name);
    int16_t extra = 0;
    if (code == qctFloat) extra = int16_t(static_cast<TQvlNumberColumnDef*>(c)->Scale());
    if (code == qctTime) extra = static_cast<TQvlTimeColumnDef*>(c)->Precision();
    if (code == qctEnum)
      extra = int16_t(static_cast<const TQvlEnumType*>(c->DataType)->ItemCount());
    // Sizes are stored less one, so that 1 to 256 fit the single byte of levels 1 and 2. A
    // relation stores 0.
    const uint16_t sizeM1 = code == qctRelation ? 0 : uint16_t(c->Size - 1);
    if (level <= 3) {
      // Levels 1 to 3 have no field for the linked table, so it rides in the name as "name(table)"
      // and SplitDescriptorName takes it apart again.
      if (adl) name = name + "(" + linked + ")";
      const size_t start = w.Size();
      w.Put16(0);
      w.PutShort(name.substr(0, level <= 2 ? 35 : 40), 41);
      // For a float the low four bits carry the scale: scale 2 is stored as 0xF2 and read back
      // with & 15. For a time the reader goes by the stored size and not by this value.
      int16_t byte44 = code == qctFloat  ? int16_t((extra & 15) | 0xF0)
                       : code == qctEnum ? extra
                       : code == qctTime ? 5
                                         : 0;
      if (level <= 2) {
        w.Put8(uint8_t(sizeM1));
        w.Put8(uint8_t(byte44));
        // Type code and options share one byte: code 3 with option nibble 9 gives 0x93.
        w.Put8(uint8_t((code & 15) | (OptionNibble(c->Options) << 4)));
      } else {
        w.Put16(sizeM1);
        w.Put16(uint16_t(byte44));
        w.Put8(uint8_t(code));
        w.Put8(OptionNibble(c->Options));
        w.Zeros(5);
      }
      (void)start;
    } else {
      w.PutWA(name);
      w.Put16(sizeM1);
      w.Put8(uint8_t(code));
      // Bit 7 says that the options are stored in full. Without it ParseOldHeader reads just the
      // low four bits as an option nibble.
      w.Put32(c->Options | 128);
      if (adl) w.PutWA(linked);
      if (code == qctFloat || code == qctTime || code == qctEnum) w.Put16(uint16_t(extra));
    }
  }
  const std::string password = CryptorPassword();
  w.PutShort(ReverseInvertStrA(MarkerOf(FCryptor, password, level)), 11);
  if (level == 4) {
    // Record size and column count are planted in the check text before it is enciphered. Opening
    // with a wrong key deciphers them to other numbers, which do not agree with the plain header.
    std::u16string check = MakeDefinitionCheckText();
    check[OldCheckSizePos] = char16_t(FRecordSize);
    check[OldCheckCountPos] = char16_t(columns);
    TByteWriter c;
    for (char16_t ch : check)
      c.Put16(ch);
    if (Cipher()) Cipher()->EncryptBlock(c.Bytes.data(), int32_t(c.Size()));
    w.Put16(QvlCheckTextLength);
    w.PutBytes(c.Bytes.data(), c.Size());
  }
  // Enum names come after all columns, in column order. Their number per column is the extra value
  // written with the column.
  for (int32_t i = 0; i < columns; ++i) {
    TQvlColumnDef* c = columnDefs.GetColumnDef(i);
    if (c->ColumnType() != qctEnum) continue;
    auto* e = static_cast<const TQvlEnumType*>(c->DataType);
    for (int32_t k = 0; k < e->ItemCount(); ++k)
      w.PutShort(Utf8ToAnsi(e->GetEnumName(k)), 21);
  }
  if (level <= 3) {
    for (int32_t i = 0; i < columns; ++i) {
      TQvlColumnDef* c = columnDefs.GetColumnDef(i);
      // Each column with option bit 0 gets a slot of 256 bytes, even if it has no calculation,
      // because the reader takes one slot per such column.
      if (c->Options & 1)
        w.PutShort(c->Calculation() ? Utf8ToAnsi(c->CalculationSource()) : "", 256);
    }
  } else {
    // Level 4 lists only the columns that have a calculation, each with its number counted from 1.
    std::vector<int32_t> calculated;
    for (int32_t i = 0; i < columns; ++i)
      if (columnDefs.GetColumnDef(i)->Calculation()) calculated.push_back(i);
    w.Put16(uint16_t(calculated.size()));
    for (int32_t i : calculated) {
      w.Put16(uint16_t(i + 1));
      w.PutWP(Utf8ToWide(columnDefs.GetColumnDef(i)->CalculationSource()));
    }
  }
  for (int32_t i = 0; i < columns; ++i) {
    if (!(columnDefs.GetColumnDef(i)->Options & 2)) continue;
    // A column with option bit 1 but no entry in FBerList still writes two default bounds; the
    // reader expects a pair for each such column.
    TRangeBounds bounds;
    for (const TRangeBounds& b : FBerList)
      if (b.B_Nr == i + 1) bounds = b;
    w.PutDouble(bounds.B_von);
    w.PutDouble(bounds.B_bis);
  }
  if (level == 4) {
    // A missing list is written as a count of 0, so the reader finds the section in any case.
    const int32_t keys = keyDefs ? keyDefs->Count() : 0;
    w.Put16(uint16_t(keys));
    for (int32_t i = 0; i < keys; ++i) {
      auto* k = static_cast<TQvlCandidateKeyDef*>(keyDefs->GetItem(i));
      w.Put8(k->IsPrimaryKey() ? 1 : 0);
      w.PutWA(Utf8ToAnsi(k->Name()));
      w.PutWA(Utf8ToAnsi(k->ColumnNamesStr()));
    }
    const int32_t checks = checkDefs ? checkDefs->Count() : 0;
    w.Put16(uint16_t(checks));
    for (int32_t i = 0; i < checks; ++i) {
      auto* c = static_cast<TQvlCheckDef*>(checkDefs->GetItem(i));
      w.PutWA(Utf8ToAnsi(c->Name()));
      w.PutWP(c->Condition() ? Utf8ToWide(c->Condition()->Source()) : u"");
    }
    const int32_t foreign = foreignKeyDefs ? foreignKeyDefs->Count() : 0;
    w.Put16(uint16_t(foreign));
    for (int32_t i = 0; i < foreign; ++i) {
      auto* f = static_cast<TQvlForeignKeyDef*>(foreignKeyDefs->GetItem(i));
      w.PutWA(Utf8ToAnsi(f->Name()));
      w.PutWA(Utf8ToAnsi(f->ParentTableName()));
      w.PutWP(f->ParentColumnNamesStr());
      w.PutWP(f->ColumnNamesStr());
      // Three action bytes: ParseOldHeader passes over the first and takes the update and the
      // delete action from the other two.
      w.Put8(f->UpdateAction());
      w.Put8(f->UpdateAction());
      w.Put8(f->DeleteAction());
    }
  }
  FOldNextIdOffset = 0;
  if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(columnDefs.FindFirst(qctRecordId))) {
    // The index definition stays all zeros if the column has no index or its text gives no valid
    // definition. Its size is fixed, so the next record id follows at a known distance.
    uint8_t vector[QvlSortDefVectorSize] = {};
    TQvlSortDef def("");
    if (!id->IndexSpec.empty() &&
        BuildFieldListDefinition(id->IndexSpec, columnDefs, level, id->UniqueIdInfo(), def) == 0)
      def.GetVectorData(vector);
    w.PutBytes(vector, sizeof vector);
    FOldNextIdOffset = int32_t(w.Size());
    w.Put32(uint32_t(FNextRecordId));
  }
}

// ---- opening -------------------------------------------------------------------------------

void TQvlHeapDataFile::Open(bool readOnly, bool exclusive, ThvCryptor* cryptor, int32_t& capacity,
                            std::string& collationName, TQvlNamedDefs* types,
                            TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs,
                            TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  (void)readOnly;
  (void)exclusive;
  try {
    FCryptor = cryptor;
    FPage = FStorage->CreatePageSite();
    uint8_t head[6];
    // These six bytes, tag and level, are laid out alike at all levels; the level then decides how
    // the rest is read.
    if (ReadData(head, 6, false, 0) < 0) RaiseError(124, {FileName()});
    if (LoadLE<uint32_t>(head) != HeapTag) RaiseError(124, {FileName()});
    FLevel = LoadLE<int16_t>(head + 4);
    if (FLevel > 6 || FLevel < 1) RaiseError(134, {});
    // The header cannot be parsed without column definitions, so a caller that passes none gets a
    // local set that is thrown away.
    TQvlColumnDefs scratch;
    TQvlColumnDefs& defs = columnDefs ? *columnDefs : scratch;
    if (FLevel >= 5) {
      OpenCurrent(capacity, collationName, types, &defs, checkDefs, keyDefs, foreignKeyDefs);
    } else {
      // The old header is read as one piece; its size is known only after it is parsed,
      // so the piece grows until the parse no longer runs out of bytes.
      const int64_t fileSize = FStorage->Size();
      int64_t want = std::min<int64_t>(fileSize, 65536);
      while (true) {
        std::vector<uint8_t> bytes(static_cast<size_t>(want));
        if (ReadData(bytes.data(), int32_t(want), false, 0) < 0) RaiseError(2, {FileName()});
        TByteReader r(bytes);
        try {
          ParseOldHeader(r, capacity, collationName, defs, checkDefs, keyDefs, foreignKeyDefs);
          // The records start right where the parse stopped.
          FFileOffset = int64_t(r.Pos());
          break;
        } catch (const EQvlEngine& e) {
          // Only a parse that ran out of bytes is repeated, from the start, with 65536 bytes, then
          // 262144 and so on up to the file size. Other errors, and a shortage with the whole file
          // in hand, go to the caller.
          if (e.Code() != 134 || !r.Short() || want >= fileSize) throw;
          want = std::min<int64_t>(fileSize, want * 4);
        }
      }
    }
    // Never more records than the file holds after the header. In a file of level 5 and
    // above (each flush extends the file with the count it writes) a count beyond the file
    // is a damaged header, never a number of records to read; older files are mended.
    // A file longer than its records need is no sign of damage: tiles beyond the last
    // flush's end are written early while a change is under way.
    if (FRecordSize <= 0) RaiseError(134, {FileName()});
    // The division rounds down, so a partly written last record does not count.
    const int64_t fit = (FStorage->Size() - FFileOffset) / FRecordSize;
    FLostRecords = 0;
    if (fit < FFileSize) {
      // With 100 records in the header and room for 97, a file of level 5 or 6 is refused, unless
      // FKeepWholeRecords is set; then 97 are kept and FLostRecords is 3. Older files get the
      // lower count stored at once if they are writable.
      if (FLevel >= 5 && !FKeepWholeRecords) RaiseError(134, {FileName()});
      const int64_t whole = std::max<int64_t>(fit, 0);
      if (FLevel >= 5) FLostRecords = int32_t(FFileSize - whole);
      FFileSize = int32_t(whole);
      if (FLevel < 5 && !FStorage->ReadOnly()) StoreRecordCount();
    }
  } catch (...) {
    // A failed opening leaves no open storage behind; the caller still gets the original error.
    Close();
    throw;
  }
}

void TQvlHeapDataFile::OpenCurrent(int32_t& capacity, std::string& collationName,
                                   TQvlNamedDefs* types, TQvlColumnDefs* columnDefs,
                                   TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                                   TQvlNamedDefs* foreignKeyDefs) {
  uint8_t head[Level56Area];
  if (ReadData(head, Level56Area, false, 0) < 0) RaiseError(2, {FileName()});
  if (!FCryptor) RaiseError(38, {FileName()});
  // The byte comes from the file, so its range is checked before it is cast to the enumeration.
  if (head[6] > temRijndael) RaiseError(134, {});
  // The method stored in the file replaces whatever the caller's cryptor was set to, and this
  // happens before the definition block is read.
  FCryptor->SetEncryptionMethod(CryptorMethodOf(TQvlEncryptionMethod(head[6])));
  if (!FCryptor->Initialize()) RaiseError(38, {FileName()});
  FFileSize = LoadLE<int32_t>(head + 7);
  FNextRecordId = LoadLE<int32_t>(head + 15);
  if (FFileSize < 0) RaiseError(134, {});
  TQvlDataFile::ReadIndexNames();
  int64_t position = Level56Definition;
  ReadDefinitionBlock(position, capacity, collationName, types, columnDefs, checkDefs, keyDefs,
                      foreignKeyDefs);
  FFileOffset = position;
}

// Reads front to back what BuildOldHeader writes, so each field must be taken from the reader even
// when the caller has no use for it. The cipher is settled last, because the marker and check text
// can be judged only with the password and the column count at hand. Open may run this again from
// the start with a larger piece of the file.
void TQvlHeapDataFile::ParseOldHeader(TByteReader& r, int32_t& capacity, std::string& collationName,
                                      TQvlColumnDefs& defs, TQvlNamedDefs* checkDefs,
                                      TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  const int16_t level = FLevel;
  r.Skip(6);
  collationName = level >= 3 ? AnsiToUtf8(r.GetShort(4)) : std::string();
  {
    uint32_t locale;
    TStrCmpOptions options;
    // A collation name that cannot be understood is treated as empty, which stands for the engine
    // collation.
    if (!ParseCollationName(collationName, locale, options)) collationName.clear();
  }
  FFileSize = r.Get32();
  FRecordSize = r.Get16();
  int32_t columns = r.Get16() & 0x7FFF;
  // Below level 4 the header has no capacity field, so a fixed one is assumed.
  capacity = level == 4 ? r.Get32() : 10000000;
  // Checked before the columns are read, so that damaged numbers end here and do not steer the
  // loops below.
  if (columns == 0 || columns > MaxColumns || FRecordSize == 0 || FRecordSize >= 32768 ||
      capacity <= 0 || FFileSize < 0)
    RaiseError(134, {});
  FOldNameAreaOffset = int32_t(r.Pos());
  {
    // The area gets its own reader, which leaves r at the end of the area however many names are
    // in it.
    TByteReader area(r.Take(size_t(OldAreaSize(level))), size_t(OldAreaSize(level)));
    FIndexNames.clear();
    const int32_t count = std::clamp<int32_t>(area.GetI16(), 0, (OldAreaSize(level) - 2) / OldSlot);
    for (int32_t i = 0; i < count; ++i)
      FIndexNames.push_back(AnsiToUtf8(area.GetShort(OldSlot)));
  }
  defs.Clear();
  std::vector<int32_t> enumCounts;
  int32_t kept = 0;
  for (int32_t i = 0; i < columns; ++i) {
    std::string text;
    int32_t sizeM1 = 0, extra = 0, code = 0;
    uint32_t options = 0;
    if (level <= 3) {
      r.Skip(2);
      text = r.GetShort(41);
      if (level <= 2) {
        sizeM1 = r.Get8();
        extra = r.Get8();
        const uint8_t b = r.Get8();
        code = b & 15;
        options = OptionsFromNibble(uint8_t(b >> 4), int16_t(code), level);
      } else {
        sizeM1 = r.Get16();
        extra = r.GetI16();
        code = r.Get8();
        options = OptionsFromNibble(r.Get8(), int16_t(code), level);
        r.Skip(5);
      }
    } else {
      text = r.GetWA();
      sizeM1 = r.Get16();
      code = r.Get8();
      options = uint32_t(r.Get32());
      // Without bit 7 just the low nibble counts and is widened as at levels 1 to 3; the bit
      // itself is a storage mark and is taken off afterwards.
      if (!(options & 128))
        options = OptionsFromNibble(uint8_t(options & 15), int16_t(code), level);
      options &= ~128u;
    }
    std::string name, linked;
    SplitDescriptorName(text, name, linked);
    if (level == 4 && (code == qctLink || code == qctRelation)) linked = r.GetWA();
    int16_t precision = 0;
    if (level <= 3) {
      if (code == qctFloat) precision = int16_t(extra & 15);
      // The precision of a time is derived from its size: up to 3 bytes mean 2, more mean 3.
      if (code == qctTime) precision = sizeM1 < 3 ? 2 : 3;
      if (code == qctEnum) extra &= 15;
    } else if (code == qctFloat || code == qctTime || code == qctEnum) {
      extra = r.Get16() & 15;
      precision = int16_t(extra);
    }
    if (code == 14 || code == 15) continue; // dropped: the column count shrinks
    if (code > 21) RaiseError(134, {});
    if (code == qctMemo && sizeM1 + 1 != 4) RaiseError(124, {FileName()});
    int16_t size = int16_t(sizeM1 + 1);
    if (code == qctRelation && level != 3) size = 0;
    ++kept;
    if (name.empty()) name = "Column" + std::to_string(kept + 1);
    std::string enumList;
    if (code == qctEnum) {
      // The real names stand behind all columns, so the column is first built with default names.
      // enumCounts remembers how many names to read for it later.
      enumList = TQvlEnumType::CalcDefaultEnumNames(std::max(extra, 1), '\n', '"');
      enumCounts.push_back(extra);
    }
    auto def =
        CreateColumnDef(AnsiToUtf8(name), int16_t(code), collationName, level,
                        code == qctEnum ? enumList : AnsiToUtf8(linked), options, precision, size);
    AddColumnDef(defs, std::move(def));
  }
  // The record size worked out from the columns must equal the stored one; otherwise the fields
  // would be looked for at the wrong places in each record.
  if (defs.RecordSize() != FRecordSize) RaiseError(134, {});
  // The same function that BuildOldHeader applied is applied again and gives back the plain
  // marker.
  const std::string marker = ReverseInvertStrA(r.GetShort(11));
  std::u16string check;
  if (level == 4) {
    if (r.Get16() != QvlCheckTextLength) RaiseError(38, {});
    const uint8_t* p = r.Take(2 * QvlCheckTextLength);
    std::vector<uint8_t> c(p, p + 2 * QvlCheckTextLength);
    check.resize(QvlCheckTextLength);
    // Deciphered below, once the cipher is known.
    for (int k = 0; k < QvlCheckTextLength; ++k)
      check[size_t(k)] = LoadLE<uint16_t>(&c[size_t(2 * k)]);
  }
  size_t enumIndex = 0;
  for (int32_t i = 0; i < defs.Count(); ++i) {
    // enumIndex moves on with enum columns only, matching the order in which enumCounts was
    // filled. A column without stored names keeps the default ones.
    TQvlColumnDef* c = defs.GetColumnDef(i);
    if (c->ColumnType() != qctEnum) continue;
    std::string names;
    for (int32_t k = 0; k < enumCounts[enumIndex]; ++k)
      names += (k ? "\n" : "") + AnsiToUtf8(r.GetShort(21));
    ++enumIndex;
    if (names.empty()) continue;
    defs.Replace(
        i, CreateColumnDef(c->Name, qctEnum, collationName, level, names, c->Options, 0, c->Size));
  }
  if (level <= 3) {
    for (int32_t i = 0; i < defs.Count(); ++i) {
      TQvlColumnDef* c = defs.GetColumnDef(i);
      if (!(c->Options & 1)) continue;
      const std::string source = AnsiToUtf8(r.GetShort(256));
      if (!source.empty()) c->SetCalculation(FServices->CreateCalculation(source, level));
    }
  } else {
    const uint16_t n = r.Get16();
    for (uint16_t k = 0; k < n; ++k) {
      const int16_t no = r.GetI16();
      const std::string source = WideToUtf8(r.GetWP());
      // The column number comes from the file and counts from 1, so it is checked before it serves
      // as an index.
      if (no < 1 || no > defs.Count()) RaiseError(134, {});
      defs.GetColumnDef(no - 1)->SetCalculation(FServices->CreateCalculation(source, level));
    }
  }
  FBerList.clear();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    if (!(defs.GetColumnDef(i)->Options & 2)) continue;
    TRangeBounds b;
    b.B_Nr = int16_t(i + 1);
    b.B_von = r.GetDouble();
    b.B_bis = r.GetDouble();
    FBerList.push_back(b);
  }
  if (keyDefs) keyDefs->Clear();
  if (level == 4) {
    const uint16_t keys = r.Get16();
    for (uint16_t k = 0; k < keys; ++k) {
      const bool primary = r.Get8() != 0;
      const std::string name = AnsiToUtf8(r.GetWA());
      const std::string list = AnsiToUtf8(r.GetWA());
      // Name and column list have been read by now even if keyDefs is null; skipping them would
      // put the reader out of step.
      if (keyDefs) keyDefs->Add(new TQvlCandidateKeyDef(name, primary, list));
    }
    const uint16_t checks = r.Get16();
    for (uint16_t k = 0; k < checks; ++k) {
      const std::string name = AnsiToUtf8(r.GetWA());
      const std::string condition = WideToUtf8(r.GetWP());
      if (checkDefs)
        checkDefs->Add(new TQvlCheckDef(name, FServices->CreateCondition(condition, level)));
    }
    const uint16_t foreign = r.Get16();
    for (uint16_t k = 0; k < foreign; ++k) {
      const std::string name = AnsiToUtf8(r.GetWA());
      const std::string parent = AnsiToUtf8(r.GetWA());
      const std::u16string parentColumns = r.GetWP();
      const std::u16string columnList = r.GetWP();
      r.Get8();
      const uint8_t update = r.Get8(), remove = r.Get8();
      // Both values are checked before the casts below, so no undefined action gets into a
      // definition.
      if (update > traCascade || remove > traCascade) RaiseError(134, {});
      if (foreignKeyDefs)
        foreignKeyDefs->Add(TQvlForeignKeyDef::CreateStr(name, columnList, parent, parentColumns,
                                                         TQvlReferentialAction(update),
                                                         TQvlReferentialAction(remove))
                                .release());
    }
  }
  FOldNextIdOffset = 0;
  FNextRecordId = 0;
  if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(defs.FindFirst(qctRecordId))) {
    const uint8_t* vector = r.Take(QvlSortDefVectorSize);
    TQvlSortDef def("");
    // A sort definition that cannot be decoded, or does not fit the columns, is reported as a
    // damaged header.
    try {
      def.SetVectorData(vector, nullptr, level);
      id->SetIndexSpec(def.LevelCount > 0 ? def.CalcSpecification(defs, true, false, 0, false)
                                          : std::string());
    } catch (const EQvlEngine&) {
      RaiseError(134, {});
    }
    // StoreRecordCount has a fixed place for its field, but this one depends on all sections
    // before it, so it is noted for later writes.
    FOldNextIdOffset = int32_t(r.Pos());
    FNextRecordId = r.Get32();
  }
  // Duplicate names become name_2, name_3 ... (at most 40 characters).
  for (int32_t i = 1; i < defs.Count(); ++i) {
    TQvlColumnDef* c = defs.GetColumnDef(i);
    auto taken = [&](const std::string& name) {
      for (int32_t k = 0; k < defs.Count(); ++k)
        if (k != i && DefaultCompareText(defs.GetColumnDef(k)->Name, name) == 0) return true;
      return false;
    };
    if (!taken(c->Name)) continue;
    for (int n = 2;; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      // The name is shortened to make room for the suffix: 40 characters are cut to 38 before
      // "_2". Three columns named A become A, A_2 and A_3, since A_2 is already taken when the
      // third is reached.
      std::string base = c->Name.substr(0, 40 - std::min<size_t>(40, suffix.size()));
      if (!taken(base + suffix)) {
        c->Name = base + suffix;
        break;
      }
    }
  }
  // The cipher follows from the password field.
  if (!FCryptor) RaiseError(38, {FileName()});
  const std::string password = Utf8ToAnsi(CryptorPassword());
  bool ok = true;
  // An empty marker means no cipher, and the three tags name theirs. Any other text is a password
  // marker, whose method follows from the level and from CanBeClassic; if it does not match, ok
  // turns false and error 38 follows.
  if (marker.empty()) {
    FCryptor->SetEncryptionMethod(emNone);
  } else if (marker == "_en:qv_") {
    FCryptor->SetEncryptionMethod(emFast);
  } else if (marker == "_en:bf_") {
    FCryptor->SetEncryptionMethod(emBlowfish);
  } else if (marker == "_en:rj_") {
    FCryptor->SetEncryptionMethod(emRijndael);
  } else if (level == 4) {
    FCryptor->SetEncryptionMethod(emProtection);
    ok = marker == Utf8ToAnsi(CryptorPassword());
  } else if (FCryptor->CanBeClassic()) {
    FCryptor->SetEncryptionMethod(emClassic1);
    ok = marker == Utf8ToAnsi(CryptorPassword());
  } else {
    FCryptor->SetEncryptionMethod(emProtection);
    // Levels 1 to 3 store the marker in upper case, so the password is raised the same way before
    // the comparison.
    std::string upper = Utf8ToAnsi(CryptorPassword());
    for (char& ch : upper)
      ch = char(EngineUpperA(ch));
    ok = marker == upper;
  }
  (void)password;
  if (!ok || !FCryptor->Initialize()) RaiseError(38, {});
  if (level == 4) {
    TByteWriter c;
    for (char16_t ch : check)
      c.Put16(ch);
    if (Cipher()) Cipher()->DecryptBlock(c.Bytes.data(), int32_t(c.Size()));
    // Each character takes two bytes, so positions 5 and 23 lie at bytes 10 and 46. The values
    // agree with the header only if the text was deciphered with the right key; otherwise error 38
    // is raised before a record is read.
    const uint16_t size = LoadLE<uint16_t>(&c.Bytes[2 * OldCheckSizePos]);
    const uint16_t count = LoadLE<uint16_t>(&c.Bytes[2 * OldCheckCountPos]);
    if (size != FRecordSize || count != defs.Count()) RaiseError(38, {});
  }
}
