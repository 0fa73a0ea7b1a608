/*
 * Moves byte ranges between memory and a table's paged storage, and turns the header parts shared
 * by levels 5 and 6 into bytes and back. Data passes through one page site, FPage, made when first
 * needed and dropped before the storage closes. The definition block has one fixed field order, so
 * WriteDefinitionBlock and ReadDefinitionBlock have to change together. Both need FLevel and
 * FCryptor set beforehand, since these choose the layout, the password's form and the cipher.
 * Reading a block builds its columns through CreateColumnDef and AddColumnDef and leaves the
 * record size in FRecordSize, which ReadRecords uses as its stride.
 */
#include "QvlDataFile.h"

#include "AnsiCodePage.h"
#include "OsRandom.h"
#include "QvlColumnDefs.h"
#include "QvlNumericTypes.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"
#include "QvlTableBytes.h"
#include "hvCrypt.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <random>

namespace {
// The check text holds these letters at these positions; all others are random.
constexpr int CheckPos[3] = {3, 17, 31};
constexpr char16_t CheckLetter[3] = {u'q', u'v', u'l'};

std::u16string W(const std::string& utf8) {
  return Utf8ToWide(utf8);
}
std::string U(const std::u16string& wide) {
  return WideToUtf8(wide);
}
} // namespace

// Fills all 40 places with random letters first and then overwrites the three fixed ones; the
// other order would lose them. The text need not be repeatable, because IsDefinitionCheckText
// looks at the fixed places alone.
std::u16string MakeDefinitionCheckText() {
  std::minstd_rand random(OsRandomSeed());
  std::u16string text(QvlCheckTextLength, u'a');
  for (char16_t& c : text)
    c = char16_t(u'a' + random() % 26);
  for (int i = 0; i < 3; ++i)
    text[size_t(CheckPos[i])] = CheckLetter[i];
  return text;
}

bool IsDefinitionCheckText(const std::u16string& text) {
  // The length test comes first: it keeps the highest position, 31, inside the text.
  if (text.size() != size_t(QvlCheckTextLength)) return false;
  for (int i = 0; i < 3; ++i)
    if (text[size_t(CheckPos[i])] != CheckLetter[i]) return false;
  return true;
}

TQvlDataFile::TQvlDataFile(TQvlServices* services, std::unique_ptr<TQvlClientStorage> storage)
    : FServices(services), FStorage(std::move(storage)) {}

TQvlDataFile::~TQvlDataFile() {
  try {
    // Named with its class because a derived part is already gone when this runs. An exception
    // must not leave a destructor, so a failing close is swallowed; the member order still frees
    // FPage before FStorage.
    TQvlDataFile::Close();
  } catch (...) {
  }
}

ThvFileSystem* TQvlDataFile::FileSystem() const {
  return FStorage->FileSystem();
}

const std::string& TQvlDataFile::FileName() const {
  return FStorage->Name();
}

void TQvlDataFile::Close() {
  FIndexNames.clear();
  // The page site came from the storage, so it goes before the storage closes. A second call finds
  // nothing left to do.
  FPage.reset();
  if (FStorage && FStorage->IsOpen()) FStorage->Close();
}

int32_t TQvlDataFile::Flush() {
  try {
    // A read-only storage has nothing to write and counts as flushed: the answer is 0.
    if (!FStorage->ReadOnly()) FStorage->Flush();
    return 0;
  } catch (const std::exception&) {
    return SetError(3, {FileName()});
  }
}

int32_t TQvlDataFile::Undo() {
  try {
    FStorage->Undo();
    return 0;
  } catch (const std::exception&) {
    return SetError(2, {FileName()});
  }
}

void TQvlDataFile::UpdateDir() {
  FStorage->UpdateDir();
}

// Without services nothing is recorded, but the caller still gets the negative code: 72 becomes
// -72.
int16_t TQvlDataFile::SetError(int16_t code, const TQvlArgs& args) {
  if (FServices) return FServices->SetLastError(code, args);
  return int16_t(-code);
}

void TQvlDataFile::RaiseError(int16_t code, const TQvlArgs& args) {
  throw EQvlEngine(code, args);
}

TQvlEncryption* TQvlDataFile::Cipher() const {
  // A table without encryption has a cipher that changes nothing: none at all here.
  TQvlEncryption* cipher = FCryptor ? FCryptor->Encryption() : nullptr;
  // Null stands both for no cryptor and for a cipher that does not encipher, so callers need test
  // only the pointer.
  return cipher && cipher->Enciphers() ? cipher : nullptr;
}

// A password that cannot be fetched counts as empty. ReadDefinitionBlock then answers 38 unless
// the stored password is empty too.
std::string TQvlDataFile::CryptorPassword() const {
  if (!FCryptor) return {};
  try {
    return FCryptor->Password();
  } catch (const std::exception&) {
    return {};
  }
}

int32_t TQvlDataFile::ReadData(void* dest, int32_t len, bool decipher, int64_t pos) {
  try {
    // The whole range is tested before the first byte is copied, so a range beyond the file leaves
    // dest untouched. A page that fails later can leave dest partly filled.
    if (len < 0 || pos < 0 || !FStorage->IsOpen() || pos + len > FStorage->Size())
      throw Exception("beyond the file");
    if (!FPage) FPage = FStorage->CreatePageSite();
    const int32_t pageSize = FStorage->PageSize();
    uint8_t* out = static_cast<uint8_t*>(dest);
    int32_t done = 0;
    // Copies page by page, each time up to the page's end or the range's end. With 4096-byte
    // pages, 10 bytes from position 4090 come as 6 bytes from page 0 at offset 4090, then 4 bytes
    // from page 1 at offset 0.
    while (done < len) {
      const int64_t at = pos + done;
      FPage->LoadPage(int32_t(at / pageSize));
      const int32_t offset = int32_t(at % pageSize);
      const int32_t n = std::min(pageSize - offset, len - done);
      FPage->CopyTo(offset, out, done, n);
      done += n;
    }
    // Deciphers once over the whole range, after the last page is copied, just as WriteData
    // enciphers its range in one call. Ask for a range as it was enciphered, not for a part of it.
    if (decipher && Cipher() && len > 0) Cipher()->DecryptBlock(dest, len);
    return 0;
  } catch (const std::exception&) {
    return SetError(2, {FileName()});
  }
}

int32_t TQvlDataFile::ReadRecords(int32_t firstRecNo, int32_t count, uint8_t* buffer) {
  for (int32_t i = 0; i < count; ++i) {
    // Records lie FRecordSize bytes apart in buffer, so the header must have been read and buffer
    // must hold count times that size. The 64-bit index keeps the offset from overflowing on large
    // reads. A count of 0 or less reads nothing and answers 0.
    const int32_t r = ReadRecord(firstRecNo + i, buffer + int64_t(i) * FRecordSize);
    if (r < 0) return r;
  }
  return 0;
}

int32_t TQvlDataFile::WriteData(const void* source, int32_t len, bool encipher, int64_t pos) {
  // Unlike ReadData, there is no test against the file's size: a write may go past the end, which
  // is how the file grows.
  if (len < 0 || pos < 0) return -3;
  // Enciphered in a copy (kept for the next write): a failed write leaves the caller's
  // buffer as it was.
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  if (encipher && Cipher() && len > 0) {
    FWriteCopy.assign(bytes, bytes + len);
    Cipher()->EncryptBlock(FWriteCopy.data(), len);
    bytes = FWriteCopy.data();
  }
  try {
    if (!FPage) FPage = FStorage->CreatePageSite();
    const int32_t pageSize = FStorage->PageSize();
    int32_t done = 0;
    while (done < len) {
      const int64_t at = pos + done;
      const int32_t page = int32_t(at / pageSize);
      // A page the storage already has is loaded first, so that its bytes around the written range
      // survive. A page at or past the count is started new: with 2 pages of 4096 bytes, a write
      // at position 8192 falls on page 2 and takes InitPage.
      if (page < FStorage->PageCount())
        FPage->LoadPage(page);
      else
        FPage->InitPage(page);
      const int32_t offset = int32_t(at % pageSize);
      const int32_t n = std::min(pageSize - offset, len - done);
      FPage->CopyFrom(bytes, done, offset, n);
      done += n;
    }
    return 0;
  } catch (const std::exception&) {
    // Pages before the failing one have already taken their bytes. No error is recorded here, so a
    // caller that wants one must record or raise it.
    return -3;
  }
}

int32_t TQvlDataFile::CreateStorageFile() {
  // Tested before NewStorage, so an existing file is reported and left as it is.
  if (FStorage->FileSystem()->FileExists(FileName())) return SetError(72, {FileName()});
  try {
    // The page size is set before the file is made; ReadData and WriteData later divide positions
    // by the storage's PageSize().
    FStorage->SetPageSize(4096);
    // Fresh: a new table's files are made under its alter plan, which deletes them when
    // the creation is cut short.
    FStorage->NewStorage(true);
    FPage = FStorage->CreatePageSite();
    return 0;
  } catch (const std::exception&) {
    return SetError(3, {FileName()});
  }
}

// ---- header fields --------------------------------------------------------------------

int32_t TQvlDataFile::ReadNextRecordId() {
  int32_t id = 0;
  if (ReadData(&id, 4, false, GetNextRecordIdOffset()) < 0) RaiseError(2, {FileName()});
  // The four bytes were read raw into id; loading them as little-endian gives the right number on
  // a machine of either byte order.
  return LoadLE<int32_t>(reinterpret_cast<uint8_t*>(&id));
}

void TQvlDataFile::WriteNextRecordId(int32_t recordId) {
  uint8_t b[4];
  StoreLE<int32_t>(b, recordId);
  if (WriteData(b, 4, false, GetNextRecordIdOffset()) < 0) RaiseError(3, {FileName()});
}

// With 41 in the header this answers 41 and leaves 42. The caller must keep other writers out
// between the read and the write, or two records could get the same id. A failed write raises, so
// an id is not handed out unless the header has moved on.
int32_t TQvlDataFile::ObtainNewRecordId() {
  const int32_t id = ReadNextRecordId();
  WriteNextRecordId(id + 1);
  return id;
}

void TQvlDataFile::RevokeRecordId(int32_t recordId) {
  // After id 41 was handed out the header holds 42, and revoking 41 puts 41 back. If 42 has been
  // handed out as well, the header holds 43 and stays, since stepping back would give 42 out
  // twice; the revoked id is then a gap.
  if (ReadNextRecordId() == recordId + 1) WriteNextRecordId(recordId);
}

// ---- index names ------------------------------------------------------------------------

void TQvlDataFile::BuildIndexNameArea(TByteWriter& w) {
  // Sizes are measured from here, so the area may follow other bytes already in the writer.
  const size_t start = w.Size();
  // WriteIndexNames refuses a longer list, but a direct caller gets the first 50 names. More slots
  // would overrun the area and make the unsigned padding size below wrap round.
  const int32_t count = std::min<int32_t>(int32_t(FIndexNames.size()), MaxIndexNames);
  w.Put16(uint16_t(count));
  for (int32_t i = 0; i < count; ++i) {
    std::u16string name = W(FIndexNames[size_t(i)]);
    // Identifiers are at most 39 characters; a longer name is cut to its slot.
    if (name.size() > 44) name.resize(44);
    // A slot is 2 bytes of length plus at most 44 characters of 2 bytes, exactly 90. The name "ab"
    // takes 6 bytes and is followed by 84 zeros.
    const size_t slot = w.Size();
    w.PutWP(name);
    w.Zeros(IndexNameSlot - (w.Size() - slot));
  }
  // Fills the unused slots. With 3 names 2 + 3 * 90 = 272 bytes are written, so an area of 4502
  // bytes gets 4230 zeros.
  w.Zeros(size_t(GetIndexNamesSize()) - (w.Size() - start));
}

void TQvlDataFile::ParseIndexNameArea(TByteReader& r) {
  // The old list goes first, so after a raise FIndexNames holds at most the names read before the
  // bad slot.
  FIndexNames.clear();
  const int16_t count = r.GetI16();
  if (count < 0 || count > MaxIndexNames) RaiseError(134, {});
  for (int32_t i = 0; i < count; ++i) {
    // Each slot gets a reader of its own, so r moves on by 90 bytes however short the name is.
    // Afterwards r stands behind the last used slot, not at the end of the area.
    TByteReader slot(r.Take(IndexNameSlot), IndexNameSlot);
    FIndexNames.push_back(U(slot.GetWP())); // a length beyond the slot raises 134
  }
}

void TQvlDataFile::ReadIndexNames() {
  std::vector<uint8_t> area(static_cast<size_t>(GetIndexNamesSize()));
  if (ReadData(area.data(), int32_t(area.size()), false, GetIndexNamesOffset()) < 0)
    RaiseError(2, {FileName()});
  TByteReader r(area);
  ParseIndexNameArea(r);
}

int32_t TQvlDataFile::WriteIndexNames() {
  // Too many names record error 67 and write nothing. A failed write below answers -3 without
  // recording an error.
  if (FIndexNames.size() > size_t(MaxIndexNames)) return SetError(67, {});
  TByteWriter w;
  BuildIndexNameArea(w);
  return WriteData(w.Bytes.data(), int32_t(w.Size()), false, GetIndexNamesOffset());
}

// ---- column definitions ---------------------------------------------------------------

std::unique_ptr<TQvlColumnDef> TQvlDataFile::CreateColumnDef(
    const std::string& name, int16_t columnType, const std::string& tableCollation, int16_t level,
    const std::string& extra, uint32_t options, int16_t precision, int16_t size) {
  // Stored fields that no type accepts (an unknown collation, a size no string has) make
  // a corrupt header, whatever the type factory raises.
  try {
    return MakeColumnDef(name, columnType, tableCollation, level, extra, options, precision, size);
  } catch (const EQvlEngine&) {
    // This handler stands first so that an engine error keeps its own code instead of being turned
    // into 134.
    throw;
  } catch (const std::exception&) {
    throw EQvlEngine(134, TQvlArgs{});
  }
}

// Picks the data type from the stored fields, then builds the column on it. What extra means
// depends on the type: a collation for strings and memos, the value list for an enumeration, the
// linked table for a Link or Relation column.
std::unique_ptr<TQvlColumnDef> TQvlDataFile::MakeColumnDef(
    const std::string& name, int16_t columnType, const std::string& tableCollation, int16_t level,
    const std::string& extra, uint32_t options, int16_t precision, int16_t size) {
  const bool nullable = (options & qcoNullable) != 0;
  const TQvlDataType* type = nullptr;
  switch (columnType) {
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo: {
    // A column stored without a collation takes the table's.
    const std::string collation = extra.empty() ? tableCollation : extra;
    const bool memo = columnType == qctMemo || columnType == qctWideMemo;
    // A memo has no length limit in its definition and passes 0; any other string column must come
    // out with room for at least one character, or the header counts as corrupt.
    const int32_t maxLength =
        memo ? 0 : TQvlStringType::CalcMaxLength(columnType, nullable, level, size);
    if (!memo && maxLength < 1) RaiseError(134, {});
    type = TQvlDataType::GetStringType(columnType, nullable, maxLength, collation, level);
    if (!type) RaiseError(134, {});
    auto def = TQvlColumnDef::CreateStringColumnDef(name, type, collation, options);
    return def;
  }
  case qctFloat:
    type = TQvlDataType::GetFloatType(columnType, nullable, precision, level);
    break;
  case qctDate:
  case qctTime:
  case qctDateTime:
    // ReadDefinitionBlock reads a precision byte for Time but not for Date and DateTime, so those
    // two arrive here with 0.
    type = TQvlDataType::GetDateTimeType(columnType, nullable, precision,
                                         (options & qcoHasNullByte) != 0, level);
    break;
  case qctEnum:
    // The line feed must stay the same separator that WriteDefinitionBlock passes to
    // CalcEnumValueList, or stored lists would no longer split into their values.
    type = TQvlDataType::GetEnumType(nullable, false, extra, '\n', '"', level);
    break;
  default:
    type = TQvlDataType::GetDataType(columnType, nullable, level);
    break;
  }
  auto def = TQvlColumnDef::CreateColumnDef(name, type, options);
  if (!def) RaiseError(134, {});
  if (auto* link = dynamic_cast<TQvlAdlColumnDef*>(def.get())) link->LinkedTable = extra;
  return def;
}

// A Link or Relation column keeps the table its stored text names ("@": the table itself),
// read as a table name: without directory and without a data file's extension. Only an
// empty text, which names no table, is taken as this table's own name.
void TQvlDataFile::AddColumnDef(TQvlColumnDefs& columnDefs, std::unique_ptr<TQvlColumnDef> def) {
  if (auto* link = dynamic_cast<TQvlAdlColumnDef*>(def.get()); link && link->LinkedTable != "@") {
    std::string dir, title, ext;
    SplitFileName(ExtractFileName(link->LinkedTable.empty() ? FileName() : link->LinkedTable), dir,
                  title, ext);
    // Only these two extensions are dropped: "Orders.dat" becomes "Orders", while "Orders.old"
    // keeps its ending, which is taken as part of the table's name.
    const bool tableExt =
        DefaultCompareText(ext, ".qvlt") == 0 || DefaultCompareText(ext, ".dat") == 0;
    link->LinkedTable = tableExt ? title : title + ext;
  }
  columnDefs.Add(std::move(def));
}

// ---- definition block -------------------------------------------------------------------

void TQvlDataFile::WriteDefinitionBlock(int64_t& position, int32_t capacity,
                                        const std::string& collationName,
                                        TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* keyDefs,
                                        TQvlNamedDefs* checkDefs, TQvlColumnDefs* columnDefs,
                                        TQvlNamedDefs* types) {
  // The block is built whole in memory, because its length goes in front of it and depends on all
  // the content. A list passed as null is written with count 0.
  TByteWriter w;
  w.PutWP(MakeDefinitionCheckText());
  // The password, scrambled, as a WP string padded with zero characters to 40.
  std::u16string password;
  // Level 6 scrambles the password as UTF-16. Level 5 scrambles its ANSI bytes and stores each
  // byte widened to one 16-bit character, so both levels fill the same kind of slot.
  if (FLevel >= 6) {
    password = ReverseInvertStrW(W(CryptorPassword()));
  } else {
    for (char c : ReverseInvertStrA(Utf8ToAnsi(CryptorPassword())))
      password += char16_t(uint8_t(c));
  }
  if (password.size() > 40) password.resize(40);
  const size_t passwordStart = w.Size();
  w.PutWP(password);
  // The slot is 2 bytes of length plus 40 characters of 2 bytes, 82 in all. A password of 5
  // characters takes 12 bytes and gets 70 zeros, so the collation starts at the same offset
  // whatever the password.
  w.Zeros(82 - (w.Size() - passwordStart));
  w.PutWP(W(collationName));
  w.Put32(uint32_t(capacity));
  // This field and the 16-bit zero after the record size are read and dropped by
  // ReadDefinitionBlock, but they must be written to keep the later fields in place.
  w.Put32(0);
  w.Put16(uint16_t(columnDefs ? columnDefs->RecordSize() : 0));
  w.Put16(0);
  TQvlRecordIdColumnDef* idColumn =
      columnDefs ? dynamic_cast<TQvlRecordIdColumnDef*>(columnDefs->FindFirst(qctRecordId))
                 : nullptr;
  const std::string idSpec = idColumn ? idColumn->IndexSpec : std::string();
  w.PutWP(W(idSpec));
  // The flag byte exists only when the index text is not empty; the reader makes the same choice
  // from the text it has just read.
  if (!idSpec.empty()) w.Put8(idColumn->UniqueIdInfo() ? 1 : 0);
  if (FLevel >= 6) {
    const int32_t n = types ? types->Count() : 0;
    w.Put16(uint16_t(n));
    for (int32_t i = 0; i < n; ++i) {
      auto* t = static_cast<TQvlTypeDef*>(types->GetItem(i));
      w.PutWP(W(t->Name()));
      w.Put16(uint16_t(t->TypeCode));
      w.Put16(uint16_t(t->SuperTypeCode));
    }
  }
  const int32_t columns = columnDefs ? columnDefs->Count() : 0;
  w.Put16(uint16_t(columns));
  for (int32_t i = 0; i < columns; ++i) {
    TQvlColumnDef* c = columnDefs->GetColumnDef(i);
    const int16_t code = c->ColumnType();
    w.Put8(uint8_t(code));
    w.PutWP(W(c->Name));
    w.Put32(c->Options);
    w.Put16(uint16_t(c->Size));
    // An empty text means that the column is not calculated; the reader tests for just that.
    w.PutWP(c->Calculation() ? W(TQvlServices::GetCalculationDef(*c->Calculation(), FLevel))
                             : std::u16string());
    // What follows the common fields depends on the type code and has no length of its own. A type
    // given a new field here needs the same case in ReadDefinitionBlock, or the reader loses its
    // place for the rest of the block.
    switch (code) {
    case qctString:
    case qctWideString:
      w.PutWP(W(c->Collation()));
      w.Put16(uint16_t(static_cast<TQvlTextColumnDef*>(c)->MaxLen()));
      break;
    case qctFloat:
      w.Put8(uint8_t(static_cast<TQvlNumberColumnDef*>(c)->Scale()));
      break;
    case qctMemo:
    case qctWideMemo:
      w.PutWP(W(c->Collation()));
      break;
    case qctEnum:
      w.PutWP(W(static_cast<TQvlEnumColumnDef*>(c)->CalcEnumValueList('\n')));
      break;
    case qctLink:
    case qctRelation:
      w.PutWP(W(static_cast<TQvlAdlColumnDef*>(c)->LinkedTable));
      break;
    case qctTime:
      w.Put8(uint8_t(static_cast<TQvlTimeColumnDef*>(c)->Precision()));
      break;
    default:
      break;
    }
  }
  const int32_t keys = keyDefs ? keyDefs->Count() : 0;
  w.Put16(uint16_t(keys));
  for (int32_t i = 0; i < keys; ++i) {
    auto* k = static_cast<TQvlCandidateKeyDef*>(keyDefs->GetItem(i));
    w.Put8(k->IsPrimaryKey() ? 1 : 0);
    w.PutWP(W(k->Name()));
    w.PutWP(W(k->ColumnNamesStr()));
  }
  const int32_t checks = checkDefs ? checkDefs->Count() : 0;
  w.Put16(uint16_t(checks));
  for (int32_t i = 0; i < checks; ++i) {
    auto* c = static_cast<TQvlCheckDef*>(checkDefs->GetItem(i));
    w.PutWP(W(c->Name()));
    w.PutWP(c->Condition() ? W(TQvlServices::GetConditionDef(*c->Condition(), FLevel))
                           : std::u16string());
    // An empty text closes each check; the reader takes it and drops it.
    w.PutWP(u"");
  }
  const int32_t foreign = foreignKeyDefs ? foreignKeyDefs->Count() : 0;
  w.Put16(uint16_t(foreign));
  for (int32_t i = 0; i < foreign; ++i) {
    auto* f = static_cast<TQvlForeignKeyDef*>(foreignKeyDefs->GetItem(i));
    w.PutWP(W(f->Name()));
    w.PutWP(f->ColumnNamesStr());
    w.PutWP(W(f->ParentTableName()));
    w.PutWP(f->ParentColumnNamesStr());
    w.Put8(f->UpdateAction());
    w.Put8(f->DeleteAction());
  }
  const int64_t content = int64_t(w.Size());
  // For position 4096 and content 1000: 4096 + 4 + 1000 + 16384 = 21484, divided by 8192 gives 2,
  // and 2 * 8192 - 4096 - 4 = 12284. The block then ends at 16384, with 11284 bytes of padding.
  const int64_t length = ((position + 4 + content + 16384) / 8192) * 8192 - position - 4;
  w.Zeros(size_t(length - content));
  // Enciphered here in place, padding included, since the writer's bytes are not needed again; so
  // WriteData is told not to encipher. The length in front stays plain, because a reader needs it
  // before it can decipher anything.
  if (Cipher()) Cipher()->EncryptBlock(w.Bytes.data(), int32_t(length));
  uint8_t l[4];
  StoreLE<int32_t>(l, int32_t(length));
  if (WriteData(l, 4, false, position) < 0 ||
      WriteData(w.Bytes.data(), int32_t(length), false, position + 4) < 0)
    throw EQvlEngine(3, "Internal file creation error");
  // Moves on only after both writes succeeded, to the multiple of 8192 where the block ends.
  position += 4 + length;
}

void TQvlDataFile::ReadDefinitionBlock(int64_t& position, int32_t& capacity,
                                       std::string& collationName, TQvlNamedDefs* types,
                                       TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs,
                                       TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  // Entries of a list passed as null are still read, to keep the reader in step. Columns and keys
  // replace what their lists held, while types, checks and foreign keys are added to it, so pass
  // those lists empty.
  uint8_t l[4];
  if (ReadData(l, 4, false, position) < 0) RaiseError(2, {FileName()});
  const int32_t length = LoadLE<int32_t>(l);
  // The block lies inside the file: its length never drives a larger allocation.
  if (length < 0 || position + 4 + length > FStorage->Size()) RaiseError(134, {});
  std::vector<uint8_t> block(static_cast<size_t>(length));
  if (ReadData(block.data(), length, true, position + 4) < 0) RaiseError(2, {FileName()});
  // Moves past the block before its content is checked, so position has changed even when a check
  // below raises.
  position += 4 + length;
  TByteReader r(block);
  // A wrong key deciphers to noise: the check text tells before anything else is read.
  uint16_t checkLength = 0;
  // A block too short for even the length leaves checkLength at 0, which ends in 38 like a wrong
  // key.
  if (r.Left() >= 2) checkLength = r.Get16();
  if (checkLength != QvlCheckTextLength || r.Left() < 2u * QvlCheckTextLength) RaiseError(38, {});
  std::u16string check(QvlCheckTextLength, u'\0');
  for (char16_t& c : check)
    c = r.Get16();
  if (!IsDefinitionCheckText(check)) RaiseError(38, {});
  {
    // The password has its own reader over the 82-byte slot, so the next field starts behind the
    // slot however short the password is.
    TByteReader p(r.Take(82), 82);
    const uint16_t n = p.Get16();
    if (n > 40) RaiseError(38, {});
    std::u16string stored(n, u'\0');
    for (char16_t& c : stored)
      c = p.Get16();
    bool same;
    // The scrambling function is applied again to undo itself, and the result is compared with the
    // cryptor's password in the form its level stores.
    if (FLevel >= 6) {
      same = ReverseInvertStrW(stored) == W(CryptorPassword());
    } else {
      std::string ansi;
      for (char16_t c : stored)
        ansi += char(uint8_t(c));
      same = ReverseInvertStrA(ansi) == Utf8ToAnsi(CryptorPassword());
    }
    if (!same) RaiseError(38, {});
  }
  collationName = U(r.GetWP());
  capacity = r.Get32();
  r.Get32();
  // Kept in the member for record access, and checked below against the size the columns add up
  // to.
  FRecordSize = r.Get16();
  r.Get16();
  const std::string idSpec = U(r.GetWP());
  uint8_t idInfo = 0;
  if (!idSpec.empty()) idInfo = r.Get8();
  if (FLevel >= 6) {
    const uint16_t n = r.Get16();
    for (uint16_t i = 0; i < n; ++i) {
      std::string name = U(r.GetWP());
      const int16_t code = r.GetI16();
      const int16_t super = r.GetI16();
      if (types) types->Add(new TQvlTypeDef(name, code, super));
    }
  }
  const uint16_t columns = r.Get16();
  if (columns == 0 || columns > MaxColumns || FRecordSize == 0 || FRecordSize >= 32768 ||
      capacity <= 0)
    RaiseError(134, {});
  // The columns are built even when the caller wants none, because the record size check and the
  // record-id settings need them.
  TQvlColumnDefs scratch;
  TQvlColumnDefs& defs = columnDefs ? *columnDefs : scratch;
  defs.Clear();
  for (uint16_t i = 0; i < columns; ++i) {
    const int16_t code = r.Get8();
    const std::string name = U(r.GetWP());
    const uint32_t options = uint32_t(r.Get32());
    const int16_t size = r.GetI16();
    const std::string calculation = U(r.GetWP());
    std::string extra;
    int16_t precision = 0;
    switch (code) {
    case qctString:
    case qctWideString:
      extra = U(r.GetWP());
      r.Get16(); // the stored maximum length is not used: the size tells it
      break;
    case qctFloat:
    case qctTime:
      precision = r.Get8();
      break;
    case qctMemo:
    case qctWideMemo:
    case qctEnum:
    case qctLink:
    case qctRelation:
      extra = U(r.GetWP());
      break;
    default:
      break;
    }
    auto def = CreateColumnDef(name, code, collationName, FLevel, extra, options, precision, size);
    // Has to come before AddColumnDef, which takes def over.
    if (!calculation.empty())
      def->SetCalculation(FServices->CreateCalculation(calculation, FLevel));
    AddColumnDef(defs, std::move(def));
  }
  // Differing sizes would put column values at wrong offsets in every record, so the header is
  // refused as corrupt.
  if (defs.Count() != columns || defs.RecordSize() != FRecordSize) RaiseError(134, {});
  // The index text stands before the columns in the block, so it can be applied only now. Without
  // a record-id column to carry it the header is corrupt.
  if (!idSpec.empty()) {
    auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(defs.FindFirst(qctRecordId));
    if (!id) RaiseError(134, {});
    id->SetIndexSpec(idSpec);
    id->SetUniqueIdInfo(idInfo != 0);
  }
  if (keyDefs) keyDefs->Clear();
  const uint16_t keys = r.Get16();
  for (uint16_t i = 0; i < keys; ++i) {
    const bool primary = r.Get8() != 0;
    std::string name = U(r.GetWP());
    std::string columnList = U(r.GetWP());
    if (keyDefs) keyDefs->Add(new TQvlCandidateKeyDef(name, primary, columnList));
  }
  const uint16_t checks = r.Get16();
  for (uint16_t i = 0; i < checks; ++i) {
    std::string name = U(r.GetWP());
    std::string condition = U(r.GetWP());
    r.GetWP();
    if (checkDefs)
      checkDefs->Add(new TQvlCheckDef(name, FServices->CreateCondition(condition, FLevel)));
  }
  const uint16_t foreign = r.Get16();
  for (uint16_t i = 0; i < foreign; ++i) {
    std::string name = U(r.GetWP());
    std::u16string columnList = r.GetWP();
    std::string parent = U(r.GetWP());
    std::u16string parentColumns = r.GetWP();
    const uint8_t update = r.Get8();
    const uint8_t remove = r.Get8();
    // Tested before the casts below, so no byte beyond the last known action becomes an enum
    // value.
    if (update > traCascade || remove > traCascade) RaiseError(134, {});
    // The foreign keys are the last content; the zeros after them are not looked at.
    if (foreignKeyDefs)
      foreignKeyDefs->Add(TQvlForeignKeyDef::CreateStr(name, columnList, parent, parentColumns,
                                                       TQvlReferentialAction(update),
                                                       TQvlReferentialAction(remove))
                              .release());
  }
}
