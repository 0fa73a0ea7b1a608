#include "QvlBPlusTree.h"

#include "QvlPageMan.h"
#include "hvMemory.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>

// Tree header (22 bytes at FOffset of page 0, little-endian): page count including page 0
// (4), height (2), root page (4), first free page (4), page size (4), item count (4).
// A page holds a prefix (inner: the first child, 4 bytes; leaf: previous and next leaf,
// 4 bytes each), then the items packed upwards, and at its end a table growing
// downwards: the last 2 bytes hold the item count n, the 16-bit value at
// page size - 2 - 2k (k = 1..n) the end offset of item k - 1. An inner item is a key
// followed by the 4-byte child that holds the items not less than that key. A free page
// holds the next free page at 0.

namespace {

constexpr int32_t InnerPrefix = 4;
constexpr int32_t LeafPrefix = 8;

// Counts and sizes are unsigned 16-bit, page numbers signed 32-bit.
int32_t Get16(const uint8_t* p) {
  return LoadLE<uint16_t>(p);
}
void Put16(uint8_t* p, int32_t v) {
  StoreLE(p, uint16_t(v));
}
int32_t Get32(const uint8_t* p) {
  return LoadLE<int32_t>(p);
}
void Put32(uint8_t* p, int32_t v) {
  StoreLE(p, v);
}

[[noreturn]] void Damaged(const std::string& what) {
  throw EQvlPageManager("Reading B+tree page: " + what);
}

} // namespace

TQvlBPlusTree::TQvlBPlusTree(TQvlClientStorage* storage, int16_t, int32_t offset, TVglFun less)
    : FStorage(storage), FOffset(offset), FOnIsLess(less), FItemReach(less.ByteKeySize) {}

TQvlBPlusTree::TQvlBPlusTree(TQvlClientStorage* storage, const TQvlBPlusTree& source)
    : FStorage(storage), FOffset(source.FOffset), FOnIsLess(source.FOnIsLess),
      FItemReach(source.FItemReach), FDistinctItems(source.FDistinctItems),
      FItemsNumbered(source.FItemsNumbered) {}

TQvlBPlusTree::~TQvlBPlusTree() {
  Close();
}

std::unique_ptr<TQvlTreeBase> TQvlBPlusTree::Clone(TQvlClientStorage* storage) {
  return std::make_unique<TQvlBPlusTree>(storage, *this);
}

// ---- header -----------------------------------------------------------------------------

// Header fields of 2 bytes (unsigned) or 4 bytes (signed), read and written by the page site.
int32_t TQvlBPlusTree::HeaderInt(int32_t offset, int32_t size) {
  offset += FOffset;
  return size == 2 ? int32_t(FHeaderPageSite->ReadInt16(offset))
                   : FHeaderPageSite->ReadInt32(offset);
}

void TQvlBPlusTree::SetHeaderInt(int32_t offset, int32_t size, int32_t value) {
  offset += FOffset;
  if (size == 2)
    FHeaderPageSite->WriteInt16(offset, uint16_t(value));
  else
    FHeaderPageSite->WriteInt32(offset, value);
}

int32_t TQvlBPlusTree::GetHeight() {
  return FHeaderPageSite ? HeaderInt(4, 2) : 0;
}
int64_t TQvlBPlusTree::GetItemCount() {
  return FHeaderPageSite ? uint32_t(HeaderInt(18, 4)) : 0;
}
int32_t TQvlBPlusTree::GetPageSize() {
  return FHeaderPageSite ? HeaderInt(14, 4) : 0;
}
int32_t TQvlBPlusTree::PageCount() {
  return HeaderInt(0, 4);
}
int32_t TQvlBPlusTree::MaxItemSize() {
  return (FPageSize - 10) / 4 - 8;
}

// ---- page layout ------------------------------------------------------------------------

int32_t TQvlBPlusTree::Count(const uint8_t* m) const {
  return Get16(m + PS() - 2);
}
void TQvlBPlusTree::SetCount(uint8_t* m, int32_t n) const {
  Put16(m + PS() - 2, n);
}
int32_t TQvlBPlusTree::End(const uint8_t* m, int32_t k) const {
  return Get16(m + PS() - 4 - 2 * k);
}
void TQvlBPlusTree::SetEnd(uint8_t* m, int32_t k, int32_t end) const {
  Put16(m + PS() - 4 - 2 * k, end);
}
int32_t TQvlBPlusTree::Start(const uint8_t* m, int32_t prefix, int32_t k) const {
  return k == 0 ? prefix : End(m, k - 1);
}
int32_t TQvlBPlusTree::Used(const uint8_t* m, int32_t prefix) const {
  int32_t n = Count(m);
  return n == 0 ? prefix : End(m, n - 1);
}
int32_t TQvlBPlusTree::FreeSpace(const uint8_t* m, int32_t prefix) const {
  return PS() - 2 - 2 * Count(m) - Used(m, prefix);
}
int32_t TQvlBPlusTree::Fill(const uint8_t* m, int32_t prefix) const {
  return (Used(m, prefix) + 2 * Count(m) + 2) * 100 / PS();
}

// The page's item table must describe items packed in order between the prefix and the
// table before a change moves bytes by it.
void TQvlBPlusTree::CheckPage(const uint8_t* m, int32_t prefix) const {
  const int32_t n = Count(m);
  const int32_t limit = PS() - 2 - 2 * n;
  if (limit < prefix) Damaged("item count too large");
  if (n == 0) return;
  // The table holds End(n - 1) first and End(0) last, so in address order the ends must
  // not rise; with the first at least the prefix and the last at most the limit, every
  // item lies in order inside the page. Every page read from the file is checked: eight
  // ends at a time, with no branch per item.
  const uint8_t* table = m + limit;
  bool rising = false;
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000)); // unsigned order by signed compares
  __m128i any = _mm_setzero_si128();
  for (; i + 8 < n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 2 * i + 2));
    any = _mm_or_si128(any, _mm_cmpgt_epi16(_mm_xor_si128(b, flip), _mm_xor_si128(a, flip)));
  }
  rising = _mm_movemask_epi8(any) != 0;
#endif
  for (; i + 1 < n; ++i)
    rising |= Get16(table + 2 * i + 2) > Get16(table + 2 * i);
  if (rising || End(m, 0) < prefix || End(m, n - 1) > limit) Damaged("item outside its page");
}

void TQvlBPlusTree::CheckNumbered(const uint8_t* m) const {
  for (int32_t k = 0, n = Count(m); k < n; ++k) {
    const int32_t start = Start(m, LeafPrefix, k);
    if (End(m, k) - start < 4 || Get32(m + start) == 0) Damaged("an item without its number");
  }
}

void TQvlBPlusTree::CheckItem(const uint8_t* m, int32_t prefix, int32_t k) const {
  int32_t s = Start(m, prefix, k), e = End(m, k);
  if (s < prefix || e < s || e > PS() - 2 - 2 * Count(m)) Damaged("item outside its page");
}

const uint8_t* TQvlBPlusTree::ItemAt(const uint8_t* m, int32_t prefix, int32_t k,
                                     int32_t& size) const {
  CheckItem(m, prefix, k);
  int32_t s = Start(m, prefix, k);
  size = End(m, k) - s;
  return m + s;
}

const uint8_t* TQvlBPlusTree::LeafItem(const uint8_t* m, int32_t k) const {
  int32_t size;
  const uint8_t* p = ItemAt(m, LeafPrefix, k, size);
  return Bounded(p, size);
}

bool TQvlBPlusTree::SameBytes(const void* item, const uint8_t* m, int32_t k) const {
  int32_t size;
  const uint8_t* p = ItemAt(m, LeafPrefix, k, size);
  // The order reads FItemReach bytes of every item it compares, the given one too: as far
  // the two must be the same, the leaf's item padded with zeros as Bounded pads it.
  if (size > FItemReach) return false;
  const auto* given = static_cast<const uint8_t*>(item);
  if (std::memcmp(given, p, size_t(size)) != 0) return false;
  for (int32_t i = size; i < FItemReach; ++i)
    if (given[i] != 0) return false;
  return true;
}

int32_t TQvlBPlusTree::ChildOf(const uint8_t* m, int32_t k) const {
  if (k == 0) return Get32(m);
  CheckItem(m, InnerPrefix, k - 1);
  if (End(m, k - 1) - Start(m, InnerPrefix, k - 1) < 4) Damaged("inner item too short");
  return Get32(m + End(m, k - 1) - 4);
}

// InsertBytes and RemoveItem work on pages whose item table was checked as they were read
// (LoadChecked), or that this tree wrote itself.
void TQvlBPlusTree::InsertBytes(uint8_t* m, int32_t prefix, int32_t index, const uint8_t* data,
                                int32_t size) {
  int32_t n = Count(m);
  if (index < 0 || index > n || FreeSpace(m, prefix) < size + 2) Damaged("no room for the item");
  int32_t used = Used(m, prefix);
  int32_t s = index == n ? used : Start(m, prefix, index);
  std::memmove(m + s + size, m + s, size_t(used - s));
  std::memcpy(m + s, data, size_t(size));
  for (int32_t k = n; k > index; --k)
    SetEnd(m, k, End(m, k - 1) + size);
  SetEnd(m, index, s + size);
  SetCount(m, n + 1);
}

void TQvlBPlusTree::RemoveItem(uint8_t* m, int32_t prefix, int32_t index) {
  int32_t n = Count(m);
  if (index < 0 || index >= n) Damaged("item index outside its page");
  int32_t s = Start(m, prefix, index), e = End(m, index);
  int32_t used = Used(m, prefix);
  std::memmove(m + s, m + e, size_t(used - e));
  for (int32_t k = index; k < n - 1; ++k)
    SetEnd(m, k, End(m, k + 1) - (e - s));
  SetCount(m, n - 1);
}

// The order gets item pointers without sizes and reads as far as an item's content says
// (an index key's part lengths), up to its reach. A damaged item may say more than it
// holds: an item shorter than the reach is compared as a copy of its bytes with zeros
// behind, so that no comparison reads past an item, whatever the page holds. Items of
// fixed byte keys and of fixed-size index keys are never shorter than the reach and cost
// one comparison of sizes; the short items of variable-size keys cost a copy of their
// few bytes, small beside the comparison of their parts. The copy's zeros stay: only the
// bytes the previous copy wrote are cleared.
const uint8_t* TQvlBPlusTree::PaddedCopy(const uint8_t* p, int32_t size) const {
  if (FPadded.size() < size_t(FItemReach)) {
    FPadded.assign(size_t(FItemReach), 0);
    FPaddedUsed = 0;
  }
  if (FPaddedUsed > size) std::memset(FPadded.data() + size, 0, size_t(FPaddedUsed - size));
  std::memcpy(FPadded.data(), p, size_t(size));
  FPaddedUsed = size;
  return FPadded.data();
}

// Upper: the number of items not greater than the key; else the number less than it.
int32_t TQvlBPlusTree::Bound(const uint8_t* m, bool leaf, const void* key, bool upper) const {
  const int32_t prefix = leaf ? LeafPrefix : InnerPrefix;
  int32_t lo = -1, hi = Count(m);
  // CheckItem's test, inline: the probes are the hot path of every search.
  const int32_t limit = PS() - 2 - 2 * hi;
  // Items of one size (fixed-size keys) lie where the first item's size says: a probe then
  // reads its item and its table entries at once, instead of the entries first and the item
  // after them. The table still decides: a probe whose entries say otherwise takes them.
  const int32_t width = hi > 0 ? End(m, 0) - prefix : 0;
  while (lo + 1 < hi) {
    const int32_t mid = (lo + hi) / 2;
    // Reckoned wide: a damaged first item must not make the product overflow. A place kept
    // equals the table's.
    const int64_t place = prefix + int64_t(mid) * width;
    int32_t start = int32_t(place), end = int32_t(place + width);
    if (width <= 0 || Start(m, prefix, mid) != start || End(m, mid) != end) {
      start = Start(m, prefix, mid);
      end = End(m, mid);
    }
    if (start < prefix || end < start || end > limit) Damaged("item outside its page");
    const uint8_t* p = Bounded(m + start, end - start);
    if (upper ? Less(key, p) : !Less(p, key))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

// ---- path -------------------------------------------------------------------------------

TQvlBPlusTree::TPath& TQvlBPlusTree::Level(int32_t level) {
  if (size_t(level) >= FPages.size()) FPages.resize(size_t(level) + 4);
  TPath& p = FPages[size_t(level)];
  if (!p.Site) p.Site = FStorage->CreatePageSite();
  return p;
}

uint8_t* TQvlBPlusTree::Mem(int32_t level) {
  return FPages[size_t(level)].Site->Memory();
}

// Whether one of the path pages above level is pageNo: a child pointing back up the path
// would make the descent go round.
bool TQvlBPlusTree::OnPath(int32_t level, int32_t pageNo) const {
  for (int32_t l = 0; l < level && size_t(l) < FPages.size(); ++l)
    if (FPages[size_t(l)].Site && FPages[size_t(l)].Site->PageNo() == pageNo) return true;
  return false;
}

uint8_t* TQvlBPlusTree::LoadLevel(int32_t level, int32_t pageNo) {
  return LoadLevel(level, pageNo, PageCount(), GetHeight());
}

uint8_t* TQvlBPlusTree::LoadLevel(int32_t level, int32_t pageNo, int32_t pageCount,
                                  int32_t height) {
  if (pageNo < 1 || pageNo >= pageCount) Damaged("page number outside the tree");
  if (OnPath(level, pageNo)) Damaged("a child page is its own ancestor");
  uint8_t* m = LoadChecked(*Level(level).Site, pageNo, level == height - 1);
  // A leaf left empty by a delete is merged with a neighbour, which always has room for
  // nothing: only a leaf without neighbours (its parent holds no separator, when merging
  // inner pages found no room) stays empty, and a later merge or share of its parent may
  // move it beside others. An empty leaf beside others is sound only then.
  if (level > 0 && level == height - 1 && Count(m) == 0 && Count(Mem(level - 1)) > 0)
    CheckEmptyLeaf();
  return m;
}

void TQvlBPlusTree::CheckEmptyLeaf() {
  const uint64_t changes = FStorage->ChangeCount();
  if (FLeavesWholeAt == changes) return;
  // The leftmost leaf, then the leaves' chain, on a site of its own: the path stays.
  std::unique_ptr<TQvlStoragePageSite> site = FStorage->CreatePageSite();
  const int32_t height = GetHeight(), pages = PageCount();
  int32_t page = Root();
  for (int32_t l = 0; l < height - 1; ++l) {
    if (page < 1 || page >= pages) Damaged("page number outside the tree");
    page = ChildOf(LoadChecked(*site, page, false), 0);
  }
  int64_t items = 0;
  for (int32_t left = pages; page != 0; --left) {
    if (left <= 0 || page < 1 || page >= pages) Damaged("the leaves' chain leaves the tree");
    const uint8_t* m = LoadChecked(*site, page, true);
    items += Count(m);
    page = Get32(m + 4);
  }
  if (items != GetItemCount())
    Damaged("an empty leaf, and the leaves hold fewer items than the tree counts");
  FLeavesWholeAt = changes;
}

uint8_t* TQvlBPlusTree::LoadChecked(TQvlStoragePageSite& site, int32_t pageNo, bool leaf) {
  // A page the site holds already is in the processor's cache from the last visit.
  const bool again = site.PageNo() == pageNo;
  site.LoadPage(pageNo);
  uint8_t* m = site.Memory();
  if (!again) PrefetchPage(m, PS());
  // The whole item table is checked once per reading of the page, not at every change.
  if (!site.Verified(leaf)) {
    CheckPage(m, leaf ? LeafPrefix : InnerPrefix);
    if (leaf && FItemsNumbered) CheckNumbered(m);
    site.SetVerified(leaf);
  }
  return m;
}

bool TQvlBPlusTree::OnEdge(int32_t level, bool right) {
  for (int32_t l = 0; l < level; ++l)
    if (FPages[size_t(l)].Index != (right ? Count(Mem(l)) : 0)) return false;
  return true;
}

void TQvlBPlusTree::Descend(const void* key, bool lowerBound, bool rightmost) {
  // The header's fields once per descent: no page of the descent changes them.
  const int32_t height = GetHeight(), pageCount = PageCount();
  if (height > 64) Damaged("tree too high");
  int32_t page = Root();
  for (int32_t l = 0; l < height; ++l) {
    uint8_t* m = LoadLevel(l, page, pageCount, height);
    if (l < height - 1) {
      const int32_t u = rightmost    ? Count(m)
                        : lowerBound ? LowerBound(m, false, key)
                                     : UpperBound(m, false, key);
      FPages[size_t(l)].Index = u;
      page = ChildOf(m, u);
    }
  }
}

bool TQvlBPlusTree::AtOrAfterLast(const uint8_t* m, bool leaf, const void* key) const {
  const int32_t n = Count(m);
  if (n == 0) return false;
  int32_t size;
  const uint8_t* p = ItemAt(m, leaf ? LeafPrefix : InnerPrefix, n - 1, size);
  return !Less(key, Bounded(p, size));
}

void TQvlBPlusTree::UnloadPath() {
  for (auto& p : FPages)
    if (p.Site) p.Site->UnloadPage();
  if (FWorkPageSite) FWorkPageSite->UnloadPage();
  if (FSiblingSite) FSiblingSite->UnloadPage();
}

int32_t TQvlBPlusTree::NewPage(TQvlStoragePageSite& site) {
  int32_t page = HeaderInt(10, 4);
  if (page != 0) {
    if (page < 1 || page >= PageCount()) Damaged("free page outside the tree");
    if (OnPath(GetHeight(), page)) Damaged("a free page is in use");
    site.LoadPage(page);
    SetHeaderInt(10, 4, Get32(site.Memory()));
  } else {
    page = PageCount();
    SetHeaderInt(0, 4, page + 1);
    site.InitPage(page);
  }
  std::memset(site.Memory(), 0, size_t(PS()));
  site.Modify();
  return page;
}

void TQvlBPlusTree::ReleasePage(int32_t pageNo) {
  int32_t count = PageCount();
  if (pageNo == count - 1) {
    SetHeaderInt(0, 4, count - 1);
    FStorage->SetPageCount(count - 1);
    return;
  }
  FWorkPageSite->LoadPage(pageNo);
  FWorkPageSite->WriteInt32(0, HeaderInt(10, 4));
  SetHeaderInt(10, 4, pageNo);
}

// ---- lifecycle --------------------------------------------------------------------------

void TQvlBPlusTree::New(int32_t pageSize, void* compareParam) {
  Close();
  if (FStorage->PageSize() != pageSize) FStorage->SetPageSize(pageSize);
  FStorage->SetPageCount(1);
  FHeaderPageSite = FStorage->CreatePageSite();
  FHeaderPageSite->InitPage(0);
  FHeaderPageSite->CheckRange(FOffset, HeaderSize);
  SetHeaderInt(14, 4, pageSize);
  SetHeaderInt(4, 2, 0);
  SetHeaderInt(0, 4, 1);
  SetHeaderInt(6, 4, 0);
  SetHeaderInt(10, 4, 0);
  SetHeaderInt(18, 4, 0);
  FStorage->Flush();
  Open(compareParam);
}

void TQvlBPlusTree::Open(void* compareParam) {
  ForgetPlace();
  FIsLessParam = compareParam;
  FWorkPageSite = FStorage->CreatePageSite();
  FSiblingSite = FStorage->CreatePageSite();
  if (!FHeaderPageSite) FHeaderPageSite = FStorage->CreatePageSite();
  FHeaderPageSite->LoadPage(0);
  FHeaderPageSite->CheckRange(FOffset, HeaderSize);
  FValueSize = 0;
  FPageSize = HeaderInt(14, 4);
  int32_t height = GetHeight(), count = PageCount(), root = Root();
  if (FPageSize != FStorage->PageSize() || FPageSize < 128 || count < 1 ||
      count > FStorage->PageCount() || height > 64 || (height > 0 && (root < 1 || root >= count))) {
    std::string name = FStorage->Name();
    Close();
    throw EQvlPageManager("Opening B+tree: The tree header of \"" + name + "\" is damaged");
  }
  // Every page the header counts must be whole in the file: a file cut inside a page reads
  // the missing bytes as zeros, which look like an empty page.
  if (int64_t(count) * FPageSize > FStorage->Size()) {
    std::string name = FStorage->Name();
    Close();
    throw EQvlPageManager("Opening B+tree: \"" + name + "\" is too short");
  }
  FPages.clear();
  FPages.resize(10);
}

void TQvlBPlusTree::Close() {
  ForgetPlace();
  FPages.clear();
  FWorkPageSite.reset();
  FSiblingSite.reset();
  FHeaderPageSite.reset();
}

void TQvlBPlusTree::Flush() {
  if (FStorage->ReadOnly()) return;
  // The storage takes the tree's page count first, so that one flush carries the whole
  // change: the file never holds the new pages with the old length or the reverse.
  if (FStorage->PageCount() != PageCount()) {
    UnloadPath();
    FStorage->SetPageCount(PageCount());
  }
  FStorage->Flush();
}

void TQvlBPlusTree::Undo() {
  UnloadPath();
  FStorage->Undo();
}

void TQvlBPlusTree::Update() {
  UnloadPath();
  if (FHeaderPageSite) FHeaderPageSite->UnloadPage();
  FStorage->Invalidate();
  if (FHeaderPageSite) FHeaderPageSite->LoadPage(0);
}

void TQvlBPlusTree::UpdateDir() {
  FStorage->UpdateDir();
}

void TQvlBPlusTree::Preload() {
  for (int32_t p = 1, n = PageCount(); p < n; ++p)
    FWorkPageSite->LoadPage(p);
}

void TQvlBPlusTree::Clear() {
  FStorage->NoteChange();
  UnloadPath();
  SetHeight(0);
  SetRoot(1);
  SetHeaderInt(10, 4, 0);
  SetHeaderInt(0, 4, 1);
  SetHeaderInt(18, 4, 0);
  FStorage->SetPageCount(1);
}

// ---- insertion --------------------------------------------------------------------------

void TQvlBPlusTree::Insert(const void* item, int32_t itemSize) {
  if (itemSize <= 0 || itemSize > MaxItemSize())
    throw EQvlPageManager("Inserting item: An item of " + std::to_string(itemSize) +
                          " bytes does not fit the pages of " + std::to_string(PS()) +
                          " bytes of \"" + FStorage->Name() + "\"");
  const uint64_t changes = FStorage->ChangeCount();
  FStorage->NoteChange();
  if (GetHeight() == 0) {
    int32_t page = NewPage(*Level(0).Site);
    SetRoot(page);
    SetHeight(1);
  }
  // While items come in ascending order they are tried against the last item of the tree
  // first: the path of last children leads to it without a comparison, and an item not
  // below it goes after it, at a cost of one comparison instead of a search of each page.
  const int32_t leaf = GetHeight() - 1;
  bool appended = false;
  if (FInOrder) {
    if (!EdgeKept(changes)) Descend(item, false, true);
    appended = true;
  } else if (FAscending) {
    Descend(item, false, true);
    appended = AtOrAfterLast(Mem(leaf), true, item);
  }
  if (!appended) Descend(item);
  const uint8_t* m = Mem(leaf);
  const bool edge = OnEdge(leaf, true);
  const int32_t u = appended ? Count(m) : UpperBound(m, true, item);
  FAscending = edge && u == Count(m);
  const int32_t leafPage = FPages[size_t(leaf)].Site->PageNo();
  FEdgePages.clear();
  InsertAt(leaf, u, static_cast<const uint8_t*>(item), itemSize);
  AddItemCount(1);
  // The path is kept when the item went into the leaf the descent found (no split).
  if (FInOrder && edge && GetHeight() == leaf + 1 &&
      FPages[size_t(leaf)].Site->PageNo() == leafPage && Count(Mem(leaf)) == u + 1) {
    for (int32_t l = 0; l <= leaf; ++l)
      FEdgePages.push_back(FPages[size_t(l)].Site->PageNo());
    FEdgeChanges = FStorage->ChangeCount();
  }
}

bool TQvlBPlusTree::EdgeKept(uint64_t changes) {
  const int32_t height = GetHeight();
  if (changes != FEdgeChanges || height < 1 || FEdgePages.size() != size_t(height) ||
      FPages.size() < size_t(height))
    return false;
  for (int32_t l = 0; l < height; ++l) {
    TPath& p = FPages[size_t(l)];
    if (!p.Site || p.Site->PageNo() != FEdgePages[size_t(l)]) return false;
    const uint8_t* m = LoadChecked(*p.Site, FEdgePages[size_t(l)], l == height - 1);
    if (l < height - 1 && p.Index != Count(m)) return false;
  }
  return true;
}

void TQvlBPlusTree::AddItemCount(int32_t delta) {
  // The count is unsigned in the file and wraps like it.
  SetHeaderInt(18, 4, int32_t(uint32_t(HeaderInt(18, 4)) + uint32_t(delta)));
}

// Inserts data (an item, or a separator key with its child) at index of the path page at
// level, splitting the page first when it has no room.
void TQvlBPlusTree::InsertAt(int32_t level, int32_t index, const uint8_t* data, int32_t size) {
  bool leaf = level == GetHeight() - 1;
  int32_t prefix = leaf ? LeafPrefix : InnerPrefix;
  uint8_t* m = Mem(level);
  if (FreeSpace(m, prefix) >= size + 2) {
    InsertBytes(m, prefix, index, data, size);
    FPages[size_t(level)].Site->Modify();
    return;
  }
  // Keys arriving in order would leave every page half full: a new last item of the
  // rightmost page of its level leaves the page full and starts the new page alone (a
  // leaf keeps all its items, its separator is the new item; an inner page gives up only
  // its last separator); a new first item of the leftmost page stays alone on the left.
  const int32_t n = Count(m);
  const bool ascending = index == n && n >= 1 && OnEdge(level, true);
  const bool descending = !ascending && index == 0 && n >= 1 && OnEdge(level, false);
  if (level > 0 && !ascending && !descending && Share(level, index, data, size)) return;
  if (level == 0) {
    // A new root above the old one; the path moves one level down.
    TPath top;
    top.Site = FStorage->CreatePageSite();
    int32_t root = NewPage(*top.Site);
    Put32(top.Site->Memory(), Root());
    top.Site->Modify();
    SetRoot(root);
    SetHeight(GetHeight() + 1);
    FPages.insert(FPages.begin(), std::move(top));
    level = 1;
  }
  TQvlStoragePageSite& site = *FPages[size_t(level)].Site;
  const int32_t pageNo = site.PageNo();
  m = site.Memory();
  const int32_t middle = (prefix + Used(m, prefix)) / 2;
  int32_t first = 0;
  while (first < n - 1 && End(m, first) < middle)
    ++first;
  const int32_t lo = 1, hi = leaf ? n - 1 : std::max(1, n - 2);
  const int32_t used = Used(m, prefix);
  // Whether the page that takes the new item has room for it after splitting at s.
  auto fits = [&](int32_t s) {
    int32_t bytes, count;
    if (index <= s) {
      bytes = Start(m, prefix, s) - prefix;
      count = s;
    } else {
      bytes = used - (leaf ? Start(m, prefix, s) : End(m, s));
      count = leaf ? n - s : n - s - 1;
    }
    return prefix + bytes + 2 * count + 2 + size + 2 <= PS();
  };
  int32_t split = -1;
  if (ascending)
    split = leaf ? n : n - 1;
  else if (descending)
    split = 0;
  const int32_t preferred = std::clamp(index == first ? first : first - 1, lo, hi);
  for (int32_t d = 0; split < 0 && d <= hi - lo; ++d) {
    if (preferred - d >= lo && fits(preferred - d))
      split = preferred - d;
    else if (preferred + d <= hi && fits(preferred + d))
      split = preferred + d;
  }
  if (split < 0) Damaged("no split leaves room for the item");
  const bool goRight = index > split || (leaf && ascending);

  const int32_t right = NewPage(*FSiblingSite);
  uint8_t* r = FSiblingSite->Memory();
  m = site.Memory();
  int32_t sepSize = size;
  const uint8_t* sep = data;
  if (!(leaf && ascending)) sep = ItemAt(m, prefix, split, sepSize);
  if (!leaf) sepSize -= 4;
  std::vector<uint8_t> separator(sep, sep + sepSize);
  separator.resize(size_t(sepSize) + 4);
  Put32(separator.data() + sepSize, right);
  int32_t from = split;
  if (!leaf) {
    Put32(r, ChildOf(m, split + 1));
    from = split + 1;
  }
  for (int32_t k = from; k < n; ++k) {
    int32_t sz;
    const uint8_t* p = ItemAt(m, prefix, k, sz);
    InsertBytes(r, prefix, k - from, p, sz);
  }
  SetCount(m, split);
  if (leaf) {
    int32_t next = Get32(m + 4);
    Put32(r, pageNo);
    Put32(r + 4, next);
    Put32(m + 4, right);
    if (next != 0) {
      FWorkPageSite->LoadPage(next);
      FWorkPageSite->WriteInt32(0, right);
    }
  }
  site.Modify();
  FSiblingSite->Modify();

  const int32_t height = GetHeight();
  InsertAt(level - 1, FPages[size_t(level - 1)].Index, separator.data(), int32_t(separator.size()));
  level += GetHeight() - height;
  TQvlStoragePageSite& target = *FPages[size_t(level)].Site;
  if (goRight) {
    target.LoadPage(right);
    index -= leaf ? split : split + 1;
  }
  InsertBytes(target.Memory(), prefix, index, data, size);
  target.Modify();
}

// A full page that is not the root first shares with a neighbour under the same parent,
// the right one where there is one: when the neighbour has at least 1/ShareRoom of a page
// free, the items of both pages and the new one are spread over the two so that they end
// about equally full by bytes, and the parent's separator between them becomes the one a
// split at the new boundary would make (inner items turn through the parent, as a merge
// followed by a split would move them). Random inserts then leave pages fuller than the
// halves that splits alone leave, and the leaves' chain stays as it is. False, with
// nothing changed, when neither neighbour has the room or takes a separator that fits
// the parent: then the page splits.
bool TQvlBPlusTree::Share(int32_t level, int32_t index, const uint8_t* data, int32_t size) {
  const bool leaf = level == GetHeight() - 1;
  const int32_t prefix = leaf ? LeafPrefix : InnerPrefix;
  TQvlStoragePageSite& site = *FPages[size_t(level)].Site;
  TQvlStoragePageSite& parent = *FPages[size_t(level - 1)].Site;
  const int32_t a = FPages[size_t(level - 1)].Index;
  uint8_t* pm = parent.Memory();
  if (index < 0 || index > Count(site.Memory())) Damaged("item index outside its page");
  for (const bool toRight : {true, false}) {
    if (toRight ? a >= Count(pm) : a <= 0) continue;
    const int32_t otherNo = ChildOf(pm, toRight ? a + 1 : a - 1);
    if (otherNo < 1 || otherNo >= PageCount()) Damaged("child outside the tree");
    if (otherNo == site.PageNo() || OnPath(GetHeight(), otherNo))
      Damaged("a child page appears twice");
    uint8_t* om = LoadChecked(*FSiblingSite, otherNo, leaf);
    if (FreeSpace(om, prefix) < PS() / ShareRoom) continue;
    uint8_t* lm = toRight ? site.Memory() : om;
    uint8_t* rm = toRight ? om : site.Memory();
    const int32_t sepIndex = toRight ? a : a - 1;
    int32_t oldSepSize;
    const uint8_t* oldSep = ItemAt(pm, InnerPrefix, sepIndex, oldSepSize);
    if (oldSepSize < 4) Damaged("inner item too short");

    // The items in order, copied: the left page's, for inner pages the parent's separator
    // over the right page's first child, the right page's; the new one at its place.
    std::vector<uint8_t>& bytes = FScratch;
    bytes.clear();
    FShareEnds.clear();
    const int32_t at = toRight ? index : Count(lm) + (leaf ? 0 : 1) + index;
    auto append = [&](const uint8_t* p, int32_t sz) {
      if (int32_t(FShareEnds.size()) == at) {
        bytes.insert(bytes.end(), data, data + size);
        FShareEnds.push_back(int32_t(bytes.size()));
      }
      bytes.insert(bytes.end(), p, p + sz);
      FShareEnds.push_back(int32_t(bytes.size()));
    };
    auto appendPage = [&](const uint8_t* m) {
      for (int32_t k = 0, n = Count(m); k < n; ++k) {
        int32_t sz;
        const uint8_t* p = ItemAt(m, prefix, k, sz);
        if (!leaf && sz < 4) Damaged("inner item too short");
        append(p, sz);
      }
    };
    appendPage(lm);
    if (!leaf) {
      std::vector<uint8_t> down(oldSep, oldSep + oldSepSize);
      Put32(down.data() + oldSepSize - 4, Get32(rm));
      append(down.data(), oldSepSize);
    }
    appendPage(rm);
    if (int32_t(FShareEnds.size()) == at) {
      bytes.insert(bytes.end(), data, data + size);
      FShareEnds.push_back(int32_t(bytes.size()));
    }
    const auto& ends = FShareEnds;
    const int32_t total = int32_t(ends.size());
    auto start = [&](int32_t k) { return k == 0 ? 0 : ends[size_t(k - 1)]; };

    // The boundary s: leaves keep items before s on the left and from s on the right, its
    // copy the separator; inner pages lift item s's key into the parent, its child the
    // right page's first. Each page takes its items' bytes and 2 table bytes per item.
    int32_t best = -1, bestGap = 0;
    for (int32_t s = 1; s < (leaf ? total : total - 1); ++s) {
      const int32_t left = start(s) + 2 * s;
      const int32_t from = leaf ? s : s + 1;
      const int32_t right = ends.back() - start(from) + 2 * (total - from);
      if (prefix + left + 2 > PS() || prefix + right + 2 > PS()) continue;
      const int32_t gap = std::abs(left - right);
      if (best < 0 || gap < bestGap) {
        best = s;
        bestGap = gap;
      }
    }
    if (best < 0) continue;
    const int32_t rightNo = toRight ? otherNo : site.PageNo();
    int32_t sepSize = ends[size_t(best)] - start(best) - (leaf ? 0 : 4);
    if (FreeSpace(pm, InnerPrefix) + oldSepSize < sepSize + 4) continue;
    std::vector<uint8_t> separator(bytes.data() + start(best),
                                   bytes.data() + start(best) + sepSize);
    separator.resize(size_t(sepSize) + 4);
    Put32(separator.data() + sepSize, rightNo);

    auto refill = [&](uint8_t* m, int32_t from, int32_t to) {
      SetCount(m, 0);
      for (int32_t k = from; k < to; ++k)
        InsertBytes(m, prefix, k - from, bytes.data() + start(k), ends[size_t(k)] - start(k));
    };
    refill(lm, 0, best);
    if (!leaf) Put32(rm, Get32(bytes.data() + ends[size_t(best)] - 4));
    refill(rm, leaf ? best : best + 1, total);
    RemoveItem(pm, InnerPrefix, sepIndex);
    InsertBytes(pm, InnerPrefix, sepIndex, separator.data(), int32_t(separator.size()));
    site.Modify();
    FSiblingSite->Modify();
    parent.Modify();
    return true;
  }
  return false;
}

// ---- deletion ---------------------------------------------------------------------------

bool TQvlBPlusTree::Delete(const void* item) {
  FStorage->NoteChange();
  const int32_t k = Locate(item);
  if (k < 0) return false;
  RemoveLocated(k);
  return true;
}

// Descends to the last item equal to item and answers its index in the leaf at the
// path's end, or -1 when there is none.
int32_t TQvlBPlusTree::Locate(const void* item) {
  const int32_t height = GetHeight();
  if (height == 0) return -1;
  Descend(item);
  uint8_t* m = Mem(height - 1);
  int32_t u = UpperBound(m, true, item);
  if (u == 0) {
    // An equal item may end the previous leaf, left of an equal separator.
    if (!Edge(height - 2, false)) return -1;
    m = Mem(height - 1);
    u = Count(m);
  }
  if (u == 0 || Less(LeafItem(m, u - 1), item)) return -1;
  return u - 1;
}

// Removes item k of the leaf at the path's end.
void TQvlBPlusTree::RemoveLocated(int32_t k) {
  const int32_t leaf = GetHeight() - 1;
  uint8_t* m = Mem(leaf);
  RemoveItem(m, LeafPrefix, k);
  FPages[size_t(leaf)].Site->Modify();
  AddItemCount(-1);
  if (Fill(m, LeafPrefix) < 30) Rebalance(leaf);
}

void TQvlBPlusTree::Rebalance(int32_t level) {
  if (level == 0) {
    uint8_t* m = Mem(0);
    if (Count(m) > 0) return;
    const int32_t height = GetHeight();
    const int32_t root = Root();
    const int32_t child = height > 1 ? ChildOf(m, 0) : 0;
    FPages[0].Site->UnloadPage();
    ReleasePage(root);
    SetRoot(child);
    SetHeight(height - 1);
    if (height > 1) FPages.erase(FPages.begin());
    return;
  }
  const int32_t a = FPages[size_t(level - 1)].Index;
  const int32_t n = Count(Mem(level - 1));
  bool merged = a < n && Merge(level, a);
  if (!merged && a > 0) Merge(level, a - 1);
}

// Merges child left + 1 of the parent into child left, when it fits.
bool TQvlBPlusTree::Merge(int32_t level, int32_t left) {
  const bool leaf = level == GetHeight() - 1;
  const int32_t prefix = leaf ? LeafPrefix : InnerPrefix;
  uint8_t* pm = Mem(level - 1);
  const int32_t leftNo = ChildOf(pm, left), rightNo = ChildOf(pm, left + 1);
  if (leftNo < 1 || rightNo < 1 || leftNo >= PageCount() || rightNo >= PageCount())
    Damaged("child outside the tree");
  if (leftNo == rightNo || OnPath(level, leftNo) || OnPath(level, rightNo))
    Damaged("a child page appears twice");
  uint8_t* lm = LoadChecked(*FWorkPageSite, leftNo, leaf);
  uint8_t* rm = LoadChecked(*FSiblingSite, rightNo, leaf);
  const int32_t nl = Count(lm), nr = Count(rm);
  // An empty neighbour of the leaf being rebalanced is checked as LoadLevel checks one:
  // merging a leaf that lost its items would make the loss for good.
  const int32_t own = FPages[size_t(level)].Site->PageNo();
  if (leaf && ((leftNo != own && nl == 0) || (rightNo != own && nr == 0))) {
    CheckEmptyLeaf();
    lm = LoadChecked(*FWorkPageSite, leftNo, leaf);
    rm = LoadChecked(*FSiblingSite, rightNo, leaf);
  }
  int64_t need =
      int64_t(prefix) + (Used(lm, prefix) - prefix) + (Used(rm, prefix) - prefix) + 2 * (nl + nr);
  int32_t sepSize = 0;
  const uint8_t* sep = nullptr;
  if (leaf) {
    need += 2;
  } else {
    sep = ItemAt(pm, InnerPrefix, left, sepSize);
    sepSize -= 4;
    need += sepSize + 8;
  }
  if (need > PS()) return false;
  int32_t at = nl;
  if (!leaf) {
    std::vector<uint8_t> item(sep, sep + sepSize);
    item.resize(size_t(sepSize) + 4);
    Put32(item.data() + sepSize, Get32(rm));
    InsertBytes(lm, prefix, at++, item.data(), int32_t(item.size()));
  }
  for (int32_t k = 0; k < nr; ++k) {
    int32_t sz;
    const uint8_t* p = ItemAt(rm, prefix, k, sz);
    InsertBytes(lm, prefix, at++, p, sz);
  }
  if (leaf) Put32(lm + 4, Get32(rm + 4));
  FWorkPageSite->Modify();
  FSiblingSite->UnloadPage();
  FPages[size_t(level)].Site->UnloadPage();
  ReleasePage(rightNo);
  pm = Mem(level - 1);
  RemoveItem(pm, InnerPrefix, left);
  FPages[size_t(level - 1)].Site->Modify();
  if (Fill(pm, InnerPrefix) < 50) Rebalance(level - 1);
  return true;
}

// ---- replacing --------------------------------------------------------------------------

// The old item's leaf takes the new item when the new item sorts strictly between the
// leaf's first and last items (the old one among them) and fits in the room the old one
// leaves: the separators above stay right. One descent and one changed page instead of a
// delete and an insert; the new item goes after its equals, as an insert puts it.
// Elsewhere the old item is removed where the descent found it and the new one inserted.
bool TQvlBPlusTree::Replace(const void* oldItem, const void* newItem, int32_t newSize) {
  FStorage->NoteChange();
  const int32_t k = Locate(oldItem);
  if (k < 0) {
    Insert(newItem, newSize);
    return false;
  }
  const int32_t leaf = GetHeight() - 1;
  uint8_t* m = Mem(leaf);
  const int32_t n = Count(m);
  int32_t oldSize = 0;
  ItemAt(m, LeafPrefix, k, oldSize);
  const auto* item = static_cast<const uint8_t*>(newItem);
  if (newSize > 0 && newSize <= MaxItemSize() && FreeSpace(m, LeafPrefix) + oldSize >= newSize &&
      Less(LeafItem(m, 0), item) && Less(item, LeafItem(m, n - 1))) {
    RemoveItem(m, LeafPrefix, k);
    InsertBytes(m, LeafPrefix, UpperBound(m, true, item), item, newSize);
    FPages[size_t(leaf)].Site->Modify();
    if (Fill(m, LeafPrefix) < 30) Rebalance(leaf);
    return true;
  }
  RemoveLocated(k);
  Insert(newItem, newSize);
  return true;
}

// ---- searches ---------------------------------------------------------------------------

int32_t TQvlBPlusTree::CopyOut(int32_t level, int32_t k, void* dest, int32_t size) {
  int32_t sz;
  const uint8_t* p = ItemAt(Mem(level), LeafPrefix, k, sz);
  if (FStepDir != 0 && FDistinctItems) {
    const uint8_t* answer = LeafItem(Mem(level), k);
    if (FStepDir > 0 ? !Less(FStepFrom, answer) : !Less(answer, FStepFrom))
      Damaged("items out of order");
  }
  std::memcpy(dest, p, size_t(std::min(sz, size)));
  // A (damaged) item shorter than the order reads is compared padded with zeros: so is
  // the copy, or a step from it would start from other bytes than the item's.
  if (sz < FItemReach && sz < size)
    std::memset(static_cast<uint8_t*>(dest) + sz, 0, size_t(std::min(FItemReach, size) - sz));
  FPlacePage = FPages[size_t(level)].Site->PageNo();
  FPlaceSlot = k;
  FPlaceChanges = FStorage->ChangeCount();
  return 0;
}

// A descent for the successor of item finds the first item greater than item and answers
// it when the one before it equals item; for the predecessor it finds the same first
// greater item and answers the one two before it. When the item at the place equals item
// and its neighbour to the side of the step is greater (next) or the place is followed by
// a greater item (prior), the descent would land right beside the place: the answer is
// the neighbour. The place's leaf is still a leaf of this tree while the storage's change
// count stands, and the leaves' chain (each leaf naming its neighbours both ways) leads to
// the next non-empty leaf. Anything else is left to the descent.
int32_t TQvlBPlusTree::StepFromPlace(const void* item, bool next, void* dest, int32_t size) {
  const int32_t height = GetHeight();
  if (FPlacePage < 1 || height == 0 || FPlaceChanges != FStorage->ChangeCount()) return 2;
  const int32_t pages = PageCount();
  if (FPlacePage >= pages) return 2;
  const int32_t leaf = height - 1;
  TQvlStoragePageSite& site = *Level(leaf).Site;
  uint8_t* m = LoadChecked(site, FPlacePage, true);
  int32_t n = Count(m);
  int32_t k = FPlaceSlot;
  if (k >= n) return 2;
  if (!SameBytes(item, m, k) && (Less(item, LeafItem(m, k)) || Less(LeafItem(m, k), item)))
    return 2;
  // In a tree of distinct items every item after the place is greater than it.
  if (next) {
    if (k + 1 < n) {
      if (!FDistinctItems && !Less(item, LeafItem(m, k + 1))) return 2;
      return CopyOut(leaf, k + 1, dest, size);
    }
  } else {
    // The item after the place must be greater, or the descent lands further right.
    if (k + 1 >= n || (!FDistinctItems && !Less(item, LeafItem(m, k + 1)))) return 2;
    if (k > 0) return CopyOut(leaf, k - 1, dest, size);
  }
  // Over to the neighbouring leaf. An empty one is left to the descent, which knows its
  // parent: only a leaf without neighbours under its parent may be empty.
  const int32_t to = Get32(m + (next ? 4 : 0));
  if (to < 1 || to >= pages) return 2;
  m = LoadChecked(site, to, true);
  if (Get32(m + (next ? 0 : 4)) != FPlacePage) return 2;
  n = Count(m);
  if (n == 0) return 2;
  if (next && !FDistinctItems && !Less(item, LeafItem(m, 0))) return 2;
  return CopyOut(leaf, next ? 0 : n - 1, dest, size);
}

// Moves the leaf of the path to the next (or previous) non-empty leaf by climbing to the
// first level with a child to that side; false when there is none.
bool TQvlBPlusTree::Edge(int32_t fromLevel, bool next) {
  const int32_t height = GetHeight();
  // A sound tree has fewer empty leaves than pages: more means pages shared by several
  // parents, which would keep the search going.
  int32_t pagesLeft = PageCount();
  for (int32_t l = fromLevel; l >= 0; --l) {
    uint8_t* m = Mem(l);
    int32_t i = FPages[size_t(l)].Index;
    if (next ? i >= Count(m) : i <= 0) continue;
    i += next ? 1 : -1;
    FPages[size_t(l)].Index = i;
    int32_t page = ChildOf(m, i);
    for (int32_t d = l + 1; d < height; ++d) {
      uint8_t* c = LoadLevel(d, page);
      if (d < height - 1) {
        int32_t ci = next ? 0 : Count(c);
        FPages[size_t(d)].Index = ci;
        page = ChildOf(c, ci);
      }
    }
    if (Count(Mem(height - 1)) > 0) return true;
    if (--pagesLeft < 0) Damaged("a page is the child of several pages");
    l = height - 1; // an empty leaf: keep going from it
  }
  return false;
}

int32_t TQvlBPlusTree::FindFirst(void* item, int32_t maxSize) {
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  int32_t page = Root();
  for (int32_t l = 0; l < height; ++l) {
    uint8_t* m = LoadLevel(l, page);
    if (l < height - 1) {
      FPages[size_t(l)].Index = 0;
      page = ChildOf(m, 0);
    }
  }
  if (Count(Mem(height - 1)) == 0 && !Edge(height - 2, true)) return 1;
  return CopyOut(height - 1, 0, item, maxSize);
}

// Along the leaves' chain from the nearer end, reading each leaf's item count only (no item
// is compared): about one cached page per hundred items passed, where stepping would
// compare and copy each one. The item found becomes the place the next step starts from.
int32_t TQvlBPlusTree::FindAt(int64_t position, void* item, int32_t maxSize) {
  const int32_t height = GetHeight();
  const int64_t count = GetItemCount();
  if (height == 0 || position < 0 || position >= count) return 1;
  const bool fromEnd = position >= count / 2;
  int64_t pass = fromEnd ? count - 1 - position : position;
  int32_t page = Root();
  for (int32_t l = 0; l < height - 1; ++l) {
    uint8_t* m = LoadLevel(l, page);
    FPages[size_t(l)].Index = fromEnd ? Count(m) : 0;
    page = ChildOf(m, FPages[size_t(l)].Index);
  }
  const int32_t leaf = height - 1;
  const int32_t pages = PageCount();
  int32_t from = 0;
  // A sound chain visits fewer leaves than the tree has pages.
  for (int32_t left = pages; left > 0; --left) {
    if (page < 1 || page >= pages) Damaged("the leaves' chain leaves the tree");
    uint8_t* m = LoadChecked(*Level(leaf).Site, page, true);
    if (from != 0 && Get32(m + (fromEnd ? 4 : 0)) != from) Damaged("the leaves' chain is broken");
    const int32_t n = Count(m);
    if (pass < n) return CopyOut(leaf, int32_t(fromEnd ? n - 1 - pass : pass), item, maxSize);
    pass -= n;
    from = page;
    page = Get32(m + (fromEnd ? 0 : 4));
  }
  Damaged("the leaves hold fewer items than the tree counts");
}

int32_t TQvlBPlusTree::FindLast(void* item, int32_t maxSize) {
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  int32_t page = Root();
  for (int32_t l = 0; l < height; ++l) {
    uint8_t* m = LoadLevel(l, page);
    if (l < height - 1) {
      FPages[size_t(l)].Index = Count(m);
      page = ChildOf(m, Count(m));
    }
  }
  if (Count(Mem(height - 1)) == 0 && !Edge(height - 2, false)) return 1;
  return CopyOut(height - 1, Count(Mem(height - 1)) - 1, item, maxSize);
}

namespace {
// Marks a step of FindNext or FindPrev for CopyOut while it runs.
struct TStepScope {
  TStepScope(const void*& from, int32_t& dir, const void* item, int32_t direction) : Dir(dir) {
    from = item;
    dir = direction;
  }
  ~TStepScope() { Dir = 0; }
  int32_t& Dir;
};
} // namespace

int32_t TQvlBPlusTree::FindNext(const void* item, void* succItem, int32_t succSize) {
  const TStepScope step(FStepFrom, FStepDir, item, 1);
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  if (StepFromPlace(item, true, succItem, succSize) == 0) return 0;
  Descend(item);
  uint8_t* m = Mem(height - 1);
  int32_t u = UpperBound(m, true, item);
  if (u == 0) {
    // Equal items end the previous leaf; their successor starts this one.
    const int32_t here = FPages[size_t(height - 1)].Site->PageNo();
    if (!Edge(height - 2, false)) return -1;
    m = Mem(height - 1);
    const int32_t n = Count(m);
    if (Less(LeafItem(m, n - 1), item)) return -1;
    LoadLevel(height - 1, here);
    return CopyOut(height - 1, 0, succItem, succSize);
  }
  if (Less(LeafItem(m, u - 1), item)) return -1;
  if (u < Count(m)) return CopyOut(height - 1, u, succItem, succSize);
  if (!Edge(height - 2, true)) return 1;
  return CopyOut(height - 1, 0, succItem, succSize);
}

int32_t TQvlBPlusTree::FindPrev(const void* item, void* prevItem, int32_t prevSize) {
  const TStepScope step(FStepFrom, FStepDir, item, -1);
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  if (StepFromPlace(item, false, prevItem, prevSize) == 0) return 0;
  Descend(item);
  uint8_t* m = Mem(height - 1);
  int32_t u = UpperBound(m, true, item);
  if (u == 0) {
    if (!Edge(height - 2, false)) return -1;
    m = Mem(height - 1);
    u = Count(m);
  }
  if (Less(LeafItem(m, u - 1), item)) return -1;
  if (u >= 2) return CopyOut(height - 1, u - 2, prevItem, prevSize);
  if (!Edge(height - 2, false)) return 1;
  return CopyOut(height - 1, Count(Mem(height - 1)) - 1, prevItem, prevSize);
}

int32_t TQvlBPlusTree::Find(const void* item, void* foundItem, int32_t foundSize) {
  const int32_t height = GetHeight();
  if (height == 0) return 1;
  // Equal items may lie left of an equal separator: descend to the leftmost candidate.
  Descend(item, true);
  uint8_t* m = Mem(height - 1);
  const int32_t n = Count(m);
  const int32_t hi = LowerBound(m, true, item);
  if (hi < n) return CopyOut(height - 1, hi, foundItem, foundSize);
  if (!Edge(height - 2, true)) return 1;
  return CopyOut(height - 1, 0, foundItem, foundSize);
}

// Visits the items below pageNo in order. Each page of the file is visited at most once in
// a sound tree: pagesLeft ends a walk that pages shared by several parents would make
// endless.
bool TQvlBPlusTree::Walk(int32_t level, int32_t pageNo, int32_t& pagesLeft,
                         const std::function<bool(const uint8_t*, int32_t)>& visit) {
  if (--pagesLeft < 0) Damaged("a page is the child of several pages");
  uint8_t* m = LoadLevel(level, pageNo);
  const int32_t n = Count(m);
  if (level == GetHeight() - 1) {
    for (int32_t k = 0; k < n; ++k) {
      int32_t sz;
      const uint8_t* p = ItemAt(m, LeafPrefix, k, sz);
      if (!visit(p, sz)) return false;
    }
    return true;
  }
  for (int32_t k = 0; k <= n; ++k)
    if (!Walk(level + 1, ChildOf(m, k), pagesLeft, visit)) return false;
  return true;
}

void TQvlBPlusTree::WalkAll(const std::function<bool(const uint8_t*, int32_t)>& visit) {
  int32_t pagesLeft = PageCount();
  Walk(0, Root(), pagesLeft, visit);
}

void TQvlBPlusTree::WalkItems(void* item, int32_t maxSize, const std::function<bool()>& visit) {
  if (GetHeight() == 0) return;
  WalkAll([&](const uint8_t* p, int32_t sz) {
    std::memcpy(item, p, size_t(std::min(sz, maxSize)));
    return visit();
  });
}

int32_t TQvlBPlusTree::CalcItemSequenceNo(const void* item) {
  if (GetHeight() == 0) return 0;
  int32_t position = 0, result = 0;
  WalkAll([&](const uint8_t* p, int32_t sz) {
    ++position;
    p = Bounded(p, sz);
    if (Less(p, item)) return true;
    if (!Less(item, p)) result = position;
    return false;
  });
  return result;
}

bool TQvlBPlusTree::Check(int32_t& itemCount, int32_t& wrongSortCount) {
  itemCount = 0;
  wrongSortCount = 0;
  if (GetHeight() == 0) return true;
  // The copy of the previous item is padded with zeros like Bounded's.
  std::vector<uint8_t> previous(size_t(std::max(PS(), FItemReach)), 0);
  int32_t previousSize = 0;
  try {
    WalkAll([&](const uint8_t* p, int32_t sz) {
      if (itemCount > 0 && !Less(previous.data(), Bounded(p, sz))) ++wrongSortCount;
      std::memcpy(previous.data(), p, size_t(sz));
      if (sz < previousSize) std::memset(previous.data() + sz, 0, size_t(previousSize - sz));
      previousSize = sz;
      ++itemCount;
      return true;
    });
  } catch (const EQvlPageManager&) {
    return false;
  }
  return true;
}
