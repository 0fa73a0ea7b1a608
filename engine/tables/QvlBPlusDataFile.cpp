/*
 * Stores a table's records as items of a B+ tree, ordered by the record id in their first four
 * bytes, which also serves as the record number. Page 0 starts with the file's fixed fields and
 * the tree header; index names and the definition block follow, and the tree's pages begin at
 * FFirstTreePage. NewFile or Open must succeed before records are used. Record operations run
 * through TreeCall, which turns exceptions into negative codes, and several of them share
 * FTempItem as scratch space, so its content lasts only until the next call.
 */
#include "QvlBPlusDataFile.h"

#include "QvlBPlusTree.h"
#include "QvlColumnDefs.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "QvlTableBytes.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"

namespace {
// Byte offset used by both NewFile and Open; changing it would make existing files unreadable.
constexpr int64_t DefinitionPosition = 4535;

// The ids are compared as signed numbers, so a negative id sorts before 0.
bool IdLess(void*, const void* a, const void* b, void*) {
  return LoadLE<int32_t>(static_cast<const uint8_t*>(a)) <
         LoadLE<int32_t>(static_cast<const uint8_t*>(b));
}

// The tree header fields, relative to the tree's offset in page 0.
constexpr int32_t HeaderPageCount = 0, HeaderHeight = 4, HeaderRoot = 6, HeaderFree = 10,
                  HeaderPageSize = 14;
} // namespace

TQvlBPlusDataFile::TQvlBPlusDataFile(TQvlServices* services,
                                     std::unique_ptr<TQvlClientStorage> storage)
    : TQvlDataFile(services, std::move(storage)) {
  MakeTree();
}

TQvlBPlusDataFile::~TQvlBPlusDataFile() {
  try {
    Close();
  } catch (...) {
  }
}

void TQvlBPlusDataFile::MakeTree() {
  FTree = std::make_unique<TQvlBPlusTree>(FStorage.get(), 6, TreeOffset, TVglFun{&IdLess, nullptr});
  // The order reads a record's four-byte id; a damaged item shorter than that is compared
  // as a padded copy instead of being read past.
  FTree->SetItemReach(4);
}

// Picks the smallest doubling of 4096 in which four records, with eight bytes extra each, fit
// beside ten bytes. A record of 1013 bytes still gets 4096, since 4086 / 4 - 8 = 1013; one of 1014
// gets 8192. Open demands the same result, so a changed formula would reject existing files.
int32_t TQvlBPlusDataFile::TreePageSizeFor(int32_t recordSize) {
  int32_t size = 4096;
  while (size < (1 << 20) && (size - 10) / 4 - 8 < recordSize)
    size *= 2;
  return size;
}

bool TQvlBPlusDataFile::GetIsOpen() {
  return FTree && FTree->IsOpen();
}

int32_t TQvlBPlusDataFile::PageSize() const {
  return FStorage->PageSize();
}

// Widened to 64 bits before multiplying, so a file beyond 2 GB does not overflow.
int64_t TQvlBPlusDataFile::GetStorageSize() {
  return GetIsOpen() ? int64_t(FTree->PageCount()) * PageSize() + 1 : 0;
}

int32_t TQvlBPlusDataFile::GetRecordCount() {
  return GetIsOpen() ? int32_t(FTree->ItemCount()) : 0;
}

// An engine error keeps its own code, and other standard exceptions get the code passed in: 2 from
// reads, 3 from writes. The engine handler must stay first, or the general one would take its
// errors too.
template <class TOp> int32_t TQvlBPlusDataFile::TreeCall(int16_t code, TOp op) {
  try {
    return op();
  } catch (const EQvlEngine& e) {
    return FServices ? FServices->SetLastError(e) : int16_t(-e.Code());
  } catch (const std::exception&) {
    return SetError(code, {FileName()});
  }
}

int16_t TQvlBPlusDataFile::NewFile(int16_t level, ThvCryptor* cryptor, int32_t capacity,
                                   const std::string& collationName, TQvlNamedDefs* types,
                                   TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs,
                                   TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  FLevel = level;
  if (!columnDefs || columnDefs->Count() == 0 ||
      columnDefs->GetColumnDef(0)->ColumnType() != qctRecordId) {
    SetError(117, {FileName(), "First column must be a record id"});
    return -QvlSilentErrorCode;
  }
  if (columnDefs->Count() > MaxColumns) return SetError(134, {});
  int32_t r = CreateStorageFile();
  if (r < 0) return int16_t(r);
  FCryptor = cryptor;
  if (cryptor && !cryptor->Initialize()) throw EQvlEngine(186, TQvlArgs{});
  try {
    FRecordSize = uint16_t(columnDefs->RecordSize());
    const int32_t pageSize = TreePageSizeFor(FRecordSize);
    FTree->New(pageSize, nullptr);
    // The layout Open reads back: tag at 0, level at 4, next record id at 6, encryption method at
    // 10. The id is 0 for now and is set by WriteNextRecordId at the end.
    TByteWriter w;
    w.Put32(uint32_t(BPlusTag));
    w.Put16(uint16_t(level));
    w.Put32(0);
    w.Put8(EncryptionMethodOf(cryptor ? cryptor->EncryptionMethod() : emNone));
    if (WriteData(w.Bytes.data(), int32_t(w.Size()), false, 0) < 0)
      throw EQvlEngine(3, "Internal file creation error");
    TByteWriter names;
    BuildIndexNameArea(names);
    if (WriteData(names.Bytes.data(), int32_t(names.Size()), false, GetIndexNamesOffset()) < 0)
      throw EQvlEngine(3, "Internal file creation error");
    int64_t position = DefinitionPosition;
    WriteDefinitionBlock(position, capacity, collationName, foreignKeyDefs, keyDefs, checkDefs,
                         columnDefs, types);
    // Rounded up to a whole page. If the definitions end at 9000 with pages of 4096, (9000 + 4095)
    // / 4096 = 3, so pages 0 to 2 are kept from the tree.
    FFirstTreePage = int32_t((position + pageSize - 1) / pageSize);
    uint8_t count[4];
    // The new tree does not know of the definition pages. Raising its page count makes it allocate
    // behind them instead of over them.
    StoreLE<int32_t>(count, FFirstTreePage);
    if (WriteData(count, 4, false, TreeOffset + HeaderPageCount) < 0)
      throw EQvlEngine(3, "Internal file creation error");
    FStorage->SetPageCount(FFirstTreePage);
    if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(columnDefs->GetColumnDef(0)))
      WriteNextRecordId(id->StartValue);
    FTempItem.assign(FRecordSize, 0);
    return 0;
  } catch (const std::exception& e) {
    // The half-made file is deleted, after the tree and the page have let go of the storage.
    FTree->Close();
    FPage.reset();
    FStorage->Abandon();
    FStorage->FileSystem()->DeleteFile(FileName());
    if (auto* engine = dynamic_cast<const EQvlEngine*>(&e))
      return FServices ? FServices->SetLastError(*engine) : int16_t(-engine->Code());
    return SetError(3, {FileName()});
  }
}

void TQvlBPlusDataFile::Open(bool readOnly, bool exclusive, ThvCryptor* cryptor, int32_t& capacity,
                             std::string& collationName, TQvlNamedDefs* types,
                             TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs,
                             TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  (void)readOnly;
  (void)exclusive;
  try {
    FPage = FStorage->CreatePageSite();
    uint8_t head[TreeOffset + TQvlBPlusTree::HeaderSize];
    if (ReadData(head, sizeof head, false, 0) < 0) RaiseError(134, {});
    if (LoadLE<int32_t>(head) != BPlusTag) RaiseError(134, {});
    FLevel = LoadLE<int16_t>(head + 4);
    if (FLevel > 6 || FLevel < 1) RaiseError(134, {});
    FNextRecordId = LoadLE<int32_t>(head + 6);
    if (!cryptor || head[10] > temRijndael) RaiseError(38, {FileName()});
    cryptor->SetEncryptionMethod(CryptorMethodOf(TQvlEncryptionMethod(head[10])));
    if (!cryptor->Initialize()) RaiseError(38, {FileName()});
    FCryptor = cryptor;
    ReadIndexNames();
    int64_t position = DefinitionPosition;
    // A caller may pass no column list, but the first column still has to be checked.
    TQvlColumnDefs scratch;
    TQvlColumnDefs& defs = columnDefs ? *columnDefs : scratch;
    ReadDefinitionBlock(position, capacity, collationName, types, &defs, checkDefs, keyDefs,
                        foreignKeyDefs);
    // The tree orders records by the id in their first four bytes.
    if (defs.Count() == 0 || defs.GetColumnDef(0)->ColumnType() != qctRecordId) RaiseError(134, {});
    const uint8_t* tree = head + TreeOffset;
    const int32_t pageSize = LoadLE<int32_t>(tree + HeaderPageSize);
    // This also keeps a page size of 0 from reaching the division below.
    if (pageSize != TreePageSizeFor(FRecordSize)) RaiseError(134, {});
    FFirstTreePage = int32_t((position + pageSize - 1) / pageSize);
    // The tree must keep to its own pages.
    const int32_t count = LoadLE<int32_t>(tree + HeaderPageCount);
    const int32_t root = LoadLE<int32_t>(tree + HeaderRoot);
    const int32_t free = LoadLE<int32_t>(tree + HeaderFree);
    const int32_t height = LoadLE<uint16_t>(tree + HeaderHeight);
    // Height 0 means an empty tree, whose root is not checked, and a free page of 0 means none.
    // With a first tree page of 3, a root of 2 is refused, as it would lie among the definitions.
    if (count < FFirstTreePage || (height > 0 && root < FFirstTreePage) ||
        (free != 0 && free < FFirstTreePage))
      RaiseError(134, {});
    // Released before the page size changes, as the loaded page still has the old size.
    FPage->UnloadPage();
    if (FStorage->PageSize() != pageSize) FStorage->SetPageSize(pageSize);
    try {
      FTree->Open(nullptr);
    } catch (const EQvlPageManager&) {
      RaiseError(134, {});
    }
    FTempItem.assign(FRecordSize, 0);
  } catch (...) {
    // Everything is closed before the error goes on to the caller. A second failure while closing
    // is swallowed, so that the first one is reported.
    FTree->Close();
    FPage.reset();
    try {
      if (FStorage->IsOpen()) FStorage->Close();
    } catch (...) {
    }
    throw;
  }
}

void TQvlBPlusDataFile::Close() {
  if (FTree) FTree->Close();
  FTempItem.clear();
  TQvlDataFile::Close();
}

int32_t TQvlBPlusDataFile::Clear() {
  // The tree's own Clear would cut the file to page 0 and lose the definition block:
  // the header is reset to an empty tree over the same pages instead.
  return TreeCall(3, [&] {
    FTree->Close();
    // The order and widths must match the Header offsets: page count at 0, height at 4, root at 6,
    // free page at 10, page size at 14, then the item count.
    TByteWriter w;
    w.Put32(uint32_t(FFirstTreePage));
    w.Put16(0);
    w.Put32(0);
    w.Put32(0);
    w.Put32(uint32_t(PageSize()));
    w.Put32(0); // item count
    if (WriteData(w.Bytes.data(), int32_t(w.Size()), false, TreeOffset) < 0)
      throw Exception("header");
    FPage->UnloadPage();
    FStorage->SetPageCount(FFirstTreePage);
    FTree->Open(nullptr);
    return 0;
  });
}

int32_t TQvlBPlusDataFile::Flush() {
  return TreeCall(3, [&] {
    FTree->Flush();
    return 0;
  });
}

int32_t TQvlBPlusDataFile::Undo() {
  return TreeCall(2, [&] {
    if (FPage) FPage->UnloadPage();
    FTree->Undo();
    return 0;
  });
}

int32_t TQvlBPlusDataFile::Invalidate() {
  return TreeCall(2, [&] {
    if (FPage) FPage->UnloadPage();
    FTree->Update();
    return 0;
  });
}

void TQvlBPlusDataFile::UpdateDir() {
  FTree->UpdateDir();
}

// An empty tree gives -19 without setting the last error, so a scan can take it as its end.
int32_t TQvlBPlusDataFile::GetFirstRecordNo() {
  return TreeCall(2, [&] {
    return FTree->FindFirst(FTempItem.data(), FRecordSize) == 0 ? LoadLE<int32_t>(FTempItem.data())
                                                                : -19;
  });
}

int32_t TQvlBPlusDataFile::GetLastRecordNo() {
  return TreeCall(2, [&] {
    return FTree->FindLast(FTempItem.data(), FRecordSize) == 0 ? LoadLE<int32_t>(FTempItem.data())
                                                               : -19;
  });
}

// Find yields the first record at or after recNo, which need not exist itself. With ids 10, 20 and
// 30, next from 15 is 20, taken at once, and next from 20 is 30. Previous from 15 finds 20 and
// steps back to 10; previous from 35 finds nothing and takes the last, 30.
int32_t TQvlBPlusDataFile::Step(int32_t recNo, bool next) {
  return TreeCall(2, [&] {
    uint8_t key[4];
    StoreLE<int32_t>(key, recNo);
    std::vector<uint8_t> found(FRecordSize);
    const int32_t r = FTree->Find(key, found.data(), FRecordSize);
    if (r != 0) {
      // Nothing at or after recNo: the previous record is the last one.
      if (next || FTree->FindLast(found.data(), FRecordSize) != 0) return -19;
      return LoadLE<int32_t>(found.data());
    }
    const int32_t id = LoadLE<int32_t>(found.data());
    if (next && id > recNo) return id;
    const int32_t s = next ? FTree->FindNext(found.data(), FTempItem.data(), FRecordSize)
                           : FTree->FindPrev(found.data(), FTempItem.data(), FRecordSize);
    return s == 0 ? LoadLE<int32_t>(FTempItem.data()) : -19;
  });
}

int32_t TQvlBPlusDataFile::GetNextRecordNo(int32_t recNo) {
  return Step(recNo, true);
}

int32_t TQvlBPlusDataFile::GetPrevRecordNo(int32_t recNo) {
  return Step(recNo, false);
}

int32_t TQvlBPlusDataFile::ReadRecord(int32_t recNo, uint8_t* buffer) {
  return TreeCall(2, [&] {
    uint8_t key[4];
    StoreLE<int32_t>(key, recNo);
    // Find may stop at a higher id, so the id is compared as well. The caller's buffer is written
    // only on a match.
    if (FTree->Find(key, FTempItem.data(), FRecordSize) != 0 ||
        LoadLE<int32_t>(FTempItem.data()) != recNo)
      return int32_t(SetError(19, {}));
    std::copy_n(FTempItem.data(), FRecordSize, buffer);
    return 0;
  });
}

// No id is assigned here: the caller must have put it in the first four bytes.
int32_t TQvlBPlusDataFile::InsertRecord(const uint8_t* buffer) {
  return TreeCall(3, [&] {
    FTree->Insert(buffer, FRecordSize);
    return LoadLE<int32_t>(buffer);
  });
}

// recNo chooses the record to remove, but the new one is placed by the id in buffer. Both must
// agree, or the record changes its number.
int32_t TQvlBPlusDataFile::WriteRecord(int32_t recNo, const uint8_t* buffer) {
  return TreeCall(3, [&] {
    uint8_t key[4];
    StoreLE<int32_t>(key, recNo);
    FTree->Delete(key);
    FTree->Insert(buffer, FRecordSize);
    return 0;
  });
}

// Four bytes are enough as a key, since IdLess reads no further.
int32_t TQvlBPlusDataFile::DeleteRecord(int32_t recNo) {
  return TreeCall(3, [&] {
    uint8_t key[4];
    StoreLE<int32_t>(key, recNo);
    FTree->Delete(key);
    return 0;
  });
}
