#include "QvlIndexFile.h"

#include "AnsiCodePage.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"
#include "QvlIndexKeys.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "QvlTableBytes.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>

TQvlIndexFile::TQvlIndexFile(TQvlServices* services, int16_t version,
                             std::unique_ptr<TQvlClientStorage> storage)
    : FServices(services), FVersion(version), FIndexDef(std::make_unique<TQvlSortDef>("")),
      FStorage(std::move(storage)) {}

TQvlIndexFile::~TQvlIndexFile() {
  try {
    Close();
  } catch (...) {
  }
}

const std::string& TQvlIndexFile::FileName() const {
  return FStorage->Name();
}

int16_t TQvlIndexFile::Fail(int16_t code, const std::string& arg) {
  if (FOnError)
    FOnError(code, {arg});
  else if (FServices)
    FServices->SetLastError(code, TQvlArgs{arg});
  return int16_t(-code);
}

std::string TQvlIndexFile::Whereabouts() const {
  std::string where = " (";
  if (!FTableName.empty()) where += "table \"" + FTableName + "\", ";
  return where + "file \"" + ExtractFileName(FileName()) + "\")";
}

bool TQvlIndexFile::FileIsThere() const {
  return FStorage->FileSystem()->FileExists(FileName());
}

std::string TQvlIndexFile::CorruptText() const {
  return std::string(EQvlEngine(95, TQvlArgs{FName}).what()) + Whereabouts();
}

int16_t TQvlIndexFile::FailDamaged(int16_t code, const std::string& arg) {
  Fail(code, arg);
  if (FOnError || !FServices || FServices->LastErrorCode() != code) return int16_t(-code);
  return FServices->SetLastErrorMsgPos(code, FServices->LastErrorMsg() + Whereabouts(), 0,
                                       std::string());
}

int16_t TQvlIndexFile::SetIndexDefinition(std::unique_ptr<TQvlSortDef> indexDef) {
  if (!indexDef || indexDef->LevelCount > (FVersion < 4 ? 10 : 256)) return -61;
  FIndexDef = std::move(indexDef);
  return 0;
}

void TQvlIndexFile::SetPrimary(bool primary) {
  FIsPrimary = primary;
  if (primary) FIndexDef->IsUnique = true;
}

namespace {
// An index name without the index file extension (".ind" or ".qvli", any case) it may carry:
// the part from the last "." of its last path element. A view of the name, for the look-up
// by name that runs for every statement.
std::string_view WithoutIndexExt(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return name;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos && slash > dot) return name;
  const std::string_view ext = name.substr(dot);
  const bool known = DefaultCompareText(ext, ".ind") == 0 || DefaultCompareText(ext, ".qvli") == 0;
  return known ? name.substr(0, dot) : name;
}
} // namespace

// Below level 4 an index keeps its file's name ("byname.ind"): either side may carry the
// extension.
bool TQvlIndexFile::IsSameName(const std::string& name) const {
  return DefaultCompareText(WithoutIndexExt(name), WithoutIndexExt(FName)) == 0;
}

int32_t TQvlIndexFile::IndSize() const {
  return IndexInfoSize(*FIndexDef, FVersion);
}

// The most bytes a key comparison reads from a key: the record number and the whole key
// size. A variable-size key is shorter and its parts say where it ends, but the parts of a
// damaged stored key may say more than the key holds.
bool TQvlIndexFile::DistinctItems() const {
  // The relations' key order compares the record number after the key: a record is
  // indexed once, so no two items are equal.
  return FCompareFunction.Fn == &IndexLessFunction;
}

bool TQvlIndexFile::SameKey(const uint8_t* a, const uint8_t* b) const {
  if (std::memcmp(a, b, 4) != 0) return false;
  void* param = FIndexDef.get();
  return !FCompareFunction(a, b, param) && !FCompareFunction(b, a, param);
}

int32_t TQvlIndexFile::KeyReach() const {
  return std::max(IndSize(), 4 + FIndexDef->Size());
}

int32_t TQvlIndexFile::CalcPageSizeForCapacity(int64_t capacity) const {
  return TQvlBTree::CalcPageSizeFor(FVersion, IndSize(), capacity);
}

std::unique_ptr<uint8_t[]> TQvlIndexFile::CreateLongIndexInfo() const {
  return std::make_unique<uint8_t[]>(size_t(IndSize()));
}

uint8_t* TQvlIndexFile::GetWorkInfo(int32_t index) {
  auto& info = FWorkInfos.at(size_t(index));
  if (!info) info = CreateLongIndexInfo();
  return info.get();
}

int32_t TQvlIndexFile::ItemCount() {
  if (!IsOpen) return 0;
  try {
    FPageSite->LoadPage(0);
    return FPageSite->ReadInt32(FItemCountOffset);
  } catch (const std::exception&) {
    return 0;
  }
}

void TQvlIndexFile::SetItemCount(int32_t count) {
  FPageSite->LoadPage(0);
  if (FPageSite->ReadInt32(FItemCountOffset) != count)
    FPageSite->WriteInt32(FItemCountOffset, count);
}

void TQvlIndexFile::WriteTrailer() {
  const TQvlSortDef& def = *FIndexDef;
  const int32_t h = BTree->Offset() + BTree->HeaderSize();
  TByteWriter w;
  if (FVersion < 4) {
    uint8_t vector[QvlSortDefVectorSize];
    def.GetVectorData(vector);
    w.PutBytes(vector, sizeof vector);
    w.Put8(0);
    w.Put32(0);
    w.Put32(uint32_t(IndSize()));
  } else {
    w.Put32(0);
    w.Put8(0);
    w.Put8(def.IsCalculated ? 1 : 0);
    w.Put8(def.IsUnique ? 1 : 0);
    w.Put16(uint16_t(def.LevelCount));
    if (def.IsCalculated) {
      w.Put8(def.Items[1].ColumnType);
      w.Put16(uint16_t(def.Items[1].Size));
      const std::u16string source = Utf8ToWide(
          def.Calculation() ? TQvlServices::GetCalculationDef(*def.Calculation(), FVersion)
                            : def.Source());
      w.PutWP(source);
    } else {
      for (int16_t i = 1; i <= def.LevelCount; ++i) {
        const TQvlSortLevel& l = def.Items[size_t(i)];
        w.Put16(uint16_t(l.ColumnNo | (l.Descending ? 0x8000 : 0)));
        w.Put16(uint16_t(l.Size));
        w.Put8(l.ColumnType);
      }
    }
    w.Put16(uint16_t(IndSize()));
  }
  FPageSite->LoadPage(0);
  FPageSite->CopyFrom(w.Bytes.data(), 0, h, int32_t(w.Size()));
}

std::unique_ptr<TQvlSortDef> TQvlIndexFile::ReadTrailer(int32_t h) {
  const int32_t pageSize = FStorage->PageSize();
  if (h < 0 || h >= pageSize) throw EQvlEngine(134, TQvlArgs{});
  std::vector<uint8_t> bytes(static_cast<size_t>(pageSize - h));
  FPageSite->LoadPage(0);
  FPageSite->CopyTo(h, bytes.data(), 0, int32_t(bytes.size()));
  TByteReader r(bytes);
  auto def = std::make_unique<TQvlSortDef>(FName);
  if (FVersion < 4) {
    auto create = [&](const std::string& source, int16_t level) {
      if (!FServices) throw EQvlEngine(52, "expression index without a session");
      return FServices->CreateCalculation(source, level);
    };
    def->SetVectorData(r.Take(QvlSortDefVectorSize), create, FVersion);
    def->SetName(FName);
    r.Skip(1);
    FItemCountOffset = h + QvlSortDefVectorSize + 1;
    return def;
  }
  FItemCountOffset = h;
  r.Skip(5);
  const bool calculated = r.Get8() != 0;
  const bool unique = r.Get8() != 0;
  const int16_t levels = r.GetI16();
  if (levels < 0 || levels > QvlMaxSortLevels) throw EQvlEngine(134, TQvlArgs{});
  if (calculated) {
    const uint8_t type = r.Get8();
    const int16_t size = r.GetI16();
    const std::string source = WideToUtf8(r.GetWP());
    if (!FServices) throw EQvlEngine(52, "expression index without a session");
    def = std::make_unique<TQvlSortDef>(FName, FServices->CreateCalculation(source, FVersion),
                                        unique);
    def->IsCalculated = true;
    def->LevelCount = 0;
    def->AddLevel(type, 0, size, false);
    def->SetSize(size);
  } else {
    def->IsUnique = unique;
    int32_t total = 0;
    for (int16_t i = 0; i < levels; ++i) {
      const uint16_t column = r.Get16();
      const int16_t size = r.GetI16();
      const uint8_t type = r.Get8();
      if (size <= 0) throw EQvlEngine(134, TQvlArgs{});
      def->AddLevel(type, int16_t(column & 0x7FFF), size, (column & 0x8000) != 0);
      total += size;
    }
    def->SetSize(total);
  }
  const int16_t keySize = r.GetI16();
  if (def->Size() <= 0 || def->Size() > GetMaxIndSize(FVersion) || keySize <= 4)
    throw EQvlEngine(134, TQvlArgs{});
  return def;
}

int16_t TQvlIndexFile::NewStorage(int16_t version, int32_t pageSize) {
  if (!FCompareFunction.Fn) return Fail(4, FName); // the keys need an order
  try {
    FStorage->SetPageSize(pageSize);
    // Fresh: its first flush is the empty tree's header page, and a file that no header
    // lists yet is replaced by the next index of its name, one that a header lists is
    // rebuilt when it does not read.
    FStorage->NewStorage(true);
    InitTree(version, pageSize);
    return 0;
  } catch (const std::exception&) {
    BTree.reset();
    FPageSite.reset();
    FStorage->Abandon();
    return Fail(4, FName);
  }
}

int16_t TQvlIndexFile::Renew() {
  if (!IsOpen || !BTree || FStorage->ReadOnly()) return Fail(90, FName);
  const int32_t pageSize = FStorage->PageSize();
  try {
    // Nothing of the old pages is read: the file is cut to nothing in the cache and the
    // empty tree written from page 0, so damaged tree pages cannot stand in the way.
    BTree->Close();
    BTree.reset();
    FPageSite.reset();
    FStorage->SetPageCount(0);
    // The cut keeps the first tile, and pages sharing it with page 0 would show the new
    // tree their old bytes (which it reads before it clears a page it allocates): they are
    // cleared first.
    {
      std::unique_ptr<TQvlStoragePageSite> site = FStorage->CreatePageSite();
      for (int32_t page = 0; page < std::max(1, FStorage->TileSize() / pageSize); ++page) {
        site->InitPage(page);
        std::memset(site->Memory(), 0, size_t(pageSize));
        site->Modify();
      }
    }
    InitTree(FVersion, pageSize);
    return 0;
  } catch (const std::exception&) {
    // Back to the file as it was flushed last; the next use opens it again.
    IsOpen = false;
    BTree.reset();
    FPageSite.reset();
    FStorage->Abandon();
    return Fail(90, FName);
  }
}

void TQvlIndexFile::InitTree(int16_t version, int32_t pageSize) {
  FVersion = version;
  FPageSite = FStorage->CreatePageSite();
  int32_t offset = 0;
  if (version > 5 && FIndexDef->IsVarSize) {
    offset = 6;
    auto tree = std::make_unique<TQvlBPlusTree>(FStorage.get(), version, offset, FCompareFunction);
    TuneTree(*tree);
    BTree = std::move(tree);
  } else {
    offset = version > 3 ? 6 : 0;
    auto tree = std::make_unique<TQvlBTree>(FStorage.get(), version, offset, FCompareFunction);
    tree->SetItemSize(IndSize());
    BTree = std::move(tree);
  }
  // Page 0's tag, version and definition around the tree's header. They go in before the
  // tree writes its empty header too: a tree that flushes that header at once (the B+tree)
  // then leaves a whole empty index, never a page 0 without its definition.
  const auto writeHead = [&] {
    FPageSite->InitPage(0);
    if (offset == 6) {
      const bool bplus = dynamic_cast<TQvlBPlusTree*>(BTree.get()) != nullptr;
      FPageSite->WriteInt32(0, int32_t(bplus ? BPlusTag : BTreeTag));
      FPageSite->WriteInt16(4, uint16_t(version));
    }
    WriteTrailer();
    FItemCountOffset = offset + BTree->HeaderSize() + (version < 4 ? 51 : 0);
    FPageSite->WriteInt32(FItemCountOffset, 0);
  };
  writeHead();
  BTree->New(pageSize, FIndexDef.get());
  if (auto* b = dynamic_cast<TQvlBTree*>(BTree.get()); b && b->TreeError() != 0)
    throw EQvlEngine(4, FName);
  writeHead();
  IsOpen = true;
  IsLost = false;
}

int16_t TQvlIndexFile::Open() {
  if (!FStorage->FileSystem()->FileExists(FileName())) {
    IsLost = true;
    return Fail(37, FileName());
  }
  if (!FCompareFunction.Fn) return Fail(28, FileName()); // the keys need an order
  try {
    OpenHead();
    BTree->Open(FIndexDef.get());
    if (auto* b = dynamic_cast<TQvlBTree*>(BTree.get())) {
      if (b->TreeError() != 0 || b->KeySize() != IndSize()) throw EQvlEngine(134, TQvlArgs{});
    }
    // A tree that reads as empty while page 0 counts keys: its root page is zeros (a page
    // overwritten, or a file cut where the tree's own header still fits). A search would
    // answer "no such key" for every key.
    FPageSite->LoadPage(0);
    if (FPageSite->ReadInt32(FItemCountOffset) > 0) {
      std::vector<uint8_t> first(size_t(KeyReach()), 0);
      if (BTree->FindFirst(first.data(), int32_t(first.size())) != 0)
        throw EQvlEngine(134, TQvlArgs{});
    }
    IsOpen = true;
    IsLost = false;
    return 0;
  } catch (const std::exception&) {
    CloseHead();
    IsLost = true;
    return FailDamaged(28, FileName());
  }
}

int16_t TQvlIndexFile::ReadDefinition() {
  if (IsOpen) return 0;
  if (!FStorage->FileSystem()->FileExists(FileName())) return Fail(37, FileName());
  if (!FCompareFunction.Fn) return Fail(28, FileName());
  try {
    OpenHead();
    CloseHead();
    return 0;
  } catch (const std::exception&) {
    CloseHead();
    return FailDamaged(28, FileName());
  }
}

void TQvlIndexFile::CloseHead() {
  BTree.reset();
  FPageSite.reset();
  try {
    if (FStorage->IsOpen()) FStorage->Close();
  } catch (...) {
  }
}

void TQvlIndexFile::OpenHead() {
  FStorage->SetPageSize(4096);
  FStorage->Open(FReadOnly, FExclusive);
  FPageSite = FStorage->CreatePageSite();
  FPageSite->LoadPage(0);
  const uint32_t tag = uint32_t(FPageSite->ReadInt32(0));
  int32_t offset = 6, pageSize;
  if (tag == BPlusTag || tag == BTreeTag) {
    FVersion = int16_t(FPageSite->ReadInt16(4));
    if (FVersion < 4 || FVersion > 6) throw EQvlEngine(134, TQvlArgs{});
    pageSize = FPageSite->ReadInt32(offset + (tag == BPlusTag ? 14 : 0));
  } else {
    offset = 0;
    FVersion = 1;
    pageSize = int32_t(FPageSite->ReadInt16(0));
  }
  if (tag == BPlusTag)
    BTree = std::make_unique<TQvlBPlusTree>(FStorage.get(), FVersion, offset, FCompareFunction);
  else
    BTree = std::make_unique<TQvlBTree>(FStorage.get(), FVersion, offset, FCompareFunction);
  // The page size the tree was made with; a size the storage cannot page is refused.
  if (pageSize < 128 || pageSize > (1 << 24)) throw EQvlEngine(134, TQvlArgs{});
  FPageSite->UnloadPage();
  if (pageSize != FStorage->PageSize()) FStorage->SetPageSize(pageSize);
  // The definition is read before the tree opens: the tree compares with it.
  auto def = ReadTrailer(offset + BTree->HeaderSize());
  if (tag == BPlusTag) def->IsVarSize = true;
  // Read into the definition object the file already has: keys computed with it since
  // the file was made or last opened stay valid across a close and reopen.
  FIndexDef->TakeFrom(std::move(*def));
  if (auto* b = dynamic_cast<TQvlBPlusTree*>(BTree.get())) TuneTree(*b);
}

void TQvlIndexFile::TuneTree(TQvlBPlusTree& tree) const {
  tree.SetItemReach(KeyReach());
  tree.SetDistinctItems(DistinctItems());
  // A stored key begins with the number of its record, which is never 0.
  tree.SetItemsNumbered(DistinctItems());
}

int16_t TQvlIndexFile::Close() {
  if (!IsOpen) return 0;
  IsOpen = false;
  for (auto& info : FWorkInfos)
    info.reset();
  try {
    if (BTree) BTree->Close();
    BTree.reset();
    FPageSite.reset();
    FStorage->Close();
    return 0;
  } catch (const std::exception&) {
    return Fail(10, FName);
  }
}

int16_t TQvlIndexFile::Flush() {
  if (!IsOpen || FStorage->ReadOnly()) return 0;
  try {
    BTree->Flush();
    if (auto* b = dynamic_cast<TQvlBTree*>(BTree.get()); b && b->TreeError() == 3)
      return Fail(90, FName);
    return 0;
  } catch (const std::exception&) {
    return Fail(90, FName);
  }
}

int16_t TQvlIndexFile::Undo() {
  try {
    if (FPageSite) FPageSite->UnloadPage();
    BTree->Undo();
    return 0;
  } catch (const std::exception&) {
    return Fail(91, FName);
  }
}

int16_t TQvlIndexFile::Update() {
  try {
    if (FPageSite) FPageSite->UnloadPage();
    BTree->Update();
    return 0;
  } catch (const std::exception&) {
    return Fail(91, FName);
  }
}

void TQvlIndexFile::UpdateDir() {
  FStorage->UpdateDir();
}

template <class TOp> int16_t TQvlIndexFile::KeyCall(int16_t code, TOp op) {
  if (!IsOpen) return Fail(code, FName);
  try {
    return int16_t(op());
  } catch (const std::exception&) {
    return FailDamaged(code, FName);
  }
}

int16_t TQvlIndexFile::Suche_Index(uint8_t* key) {
  return KeyCall(91, [&] { return BTree->Find(key, key, IndSize()); });
}
// The tree reads the current key while it writes the next one: it works on a copy, kept
// for the next step.
int16_t TQvlIndexFile::Naechster_Index(uint8_t* key) {
  return KeyCall(91, [&] {
    FStepKey.assign(key, key + IndSize());
    return BTree->FindNext(FStepKey.data(), key, IndSize());
  });
}
int16_t TQvlIndexFile::Vorheriger_Index(uint8_t* key) {
  return KeyCall(91, [&] {
    FStepKey.assign(key, key + IndSize());
    return BTree->FindPrev(FStepKey.data(), key, IndSize());
  });
}
int16_t TQvlIndexFile::WalkKeys(uint8_t* key, const std::function<bool()>& visit) {
  return KeyCall(91, [&] {
    BTree->WalkItems(key, IndSize(), visit);
    return 0;
  });
}
int16_t TQvlIndexFile::Erster_Index(uint8_t* key) {
  return KeyCall(91, [&] { return BTree->FindFirst(key, IndSize()); });
}
int16_t TQvlIndexFile::Letzter_Index(uint8_t* key) {
  return KeyCall(91, [&] { return BTree->FindLast(key, IndSize()); });
}
int16_t TQvlIndexFile::KeyAt(int32_t position, uint8_t* key) {
  return KeyCall(91, [&] { return BTree->FindAt(position, key, IndSize()); });
}

int16_t TQvlIndexFile::Add_Index(const uint8_t* item, int32_t itemSize) {
  return KeyCall(90, [&] {
    BTree->Insert(item, itemSize);
    SetItemCount(ItemCount() + 1);
    return 0;
  });
}

int16_t TQvlIndexFile::Loesche_Index(const uint8_t* key) {
  return KeyCall(90, [&] {
    if (BTree->Delete(key)) SetItemCount(ItemCount() - 1);
    return 0;
  });
}

int16_t TQvlIndexFile::Replace_Index(const uint8_t* oldKey, const uint8_t* newItem,
                                     int32_t itemSize) {
  return KeyCall(90, [&] {
    if (!BTree->Replace(oldKey, newItem, itemSize)) SetItemCount(ItemCount() + 1);
    return 0;
  });
}

int16_t TQvlIndexFile::Clear_Index() {
  return KeyCall(90, [&] {
    BTree->Clear();
    SetItemCount(0);
    return 0;
  });
}

int16_t TQvlIndexFile::BulkInsert(void* param, int32_t count,
                                  const TQvlGetIndexItemFunction& getItem,
                                  const TQvlProgressFunction& progress) {
  std::vector<uint8_t> key(static_cast<size_t>(IndSize()));
  try {
    if (progress) progress(0, count);
    int16_t size = 0;
    bool ordered = false;
    int32_t done = 0;
    while (getItem(param, key.data(), size, ordered)) {
      BTree->Insert(key.data(), size);
      SetItemCount(ItemCount() + 1);
      if (++done % 1000 == 0 && progress) progress(done, count);
    }
    if (progress) progress(count, count);
    return 0;
  } catch (const EQvlEngine& e) {
    return FServices ? FServices->SetLastError(e) : int16_t(-e.Code());
  } catch (const std::exception& e) {
    return FServices ? FServices->SetLastError(52, TQvlArgs{e.what()}) : int16_t(-52);
  }
}
