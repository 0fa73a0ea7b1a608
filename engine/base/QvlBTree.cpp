#include "QvlBTree.h"

#include "QvlCommon.h"
#include "QvlPageMan.h"
#include "hvMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Layout, levels 4 and above (little-endian): the tree header at FOffset of page 0 holds
// page size (4), key size (2), item size (2), height (2), tree page count (4), order (2),
// page capacity (2), first free page (4) and 2 reserved bytes. A tree page holds the
// first child (4) and the item count (2), then the items, each a child page (4) and the
// key. Levels 1 to 3 use 16-bit fields throughout: page size, key size, item size,
// height, page count, order and capacity (14 bytes); pages hold a 16-bit first child, a
// 16-bit count and items of a 16-bit child and the key; level 3 keeps its free list in
// the last two bytes of page 0. A free page holds minus the next free page.

namespace {

// A structural fault found in a page (a count beyond the capacity, a child outside the
// tree); the public operations turn it into their own failure.
class ETreeFault : public Exception {
public:
  using Exception::Exception;
};

// A field of 2 bytes (unsigned) or 4 bytes (signed).
int32_t Get(const uint8_t* p, int32_t size) {
  return size == 2 ? int32_t(LoadLE<uint16_t>(p)) : LoadLE<int32_t>(p);
}

void Put(uint8_t* p, int32_t size, int32_t value) {
  if (size == 2)
    StoreLE(p, uint16_t(value));
  else
    StoreLE(p, value);
}

} // namespace

TQvlBTree::TQvlBTree(TQvlClientStorage* storage, int16_t version, int32_t offset, TVglFun less)
    : FStorage(storage), FVersion(version), FOffset(offset), FLess(less) {}

std::unique_ptr<TQvlBTree> TQvlBTree::CreateCopy(const TQvlBTree& tree,
                                                 TQvlClientStorage* storage) {
  auto copy = std::make_unique<TQvlBTree>(storage, tree.FVersion, tree.FOffset, tree.FLess);
  copy->FKeySize = tree.FKeySize;
  return copy;
}

std::unique_ptr<TQvlTreeBase> TQvlBTree::Clone(TQvlClientStorage* storage) {
  return CreateCopy(*this, storage);
}

TQvlBTree::~TQvlBTree() {
  Close();
}

bool TQvlBTree::IsOpen() const {
  return FStorage && FStorage->IsOpen();
}
int64_t TQvlBTree::GetSize() {
  return FStorage->Size();
}
int64_t TQvlBTree::MaxItemCount() {
  return int64_t(FStorage->PageCount()) * FPageCapacity;
}

int64_t TQvlBTree::CalcCapacityFor(int16_t version, int32_t pageSize, int32_t keySize) {
  if (version >= 4) return 2147483647;
  int32_t itemSize = keySize + 2;
  int64_t capacity = int64_t((pageSize - 4) / itemSize / 2) * 2;
  return capacity * 65535;
}

int32_t TQvlBTree::CalcPageSizeFor(int16_t version, int32_t maxKeySize, int64_t capacity) {
  const int32_t itemSize = maxKeySize + (version < 4 ? 2 : 4);
  const int32_t largest = version < 4 ? 16384 : 16777216;
  int32_t pageSize = 4096;
  while (pageSize < itemSize + 8 && pageSize < largest)
    pageSize *= 2;
  while (pageSize / itemSize < 39 && pageSize < largest)
    pageSize *= 2;
  while (CalcCapacityFor(version, pageSize, maxKeySize) < 2 * capacity && pageSize < largest)
    pageSize *= 2;
  return pageSize;
}

void TQvlBTree::Fail(int32_t treeError, const char* text) {
  FTreeError = treeError;
  throw ETreeFault(text);
}

// ---- header -----------------------------------------------------------------------------

// Header fields of 2 bytes (unsigned) or 4 bytes (signed), read and written by the page site.
int32_t TQvlBTree::HeaderInt(int32_t offset, int32_t size) {
  return size == 2 ? int32_t(FHeaderPage->ReadInt16(offset)) : FHeaderPage->ReadInt32(offset);
}

void TQvlBTree::SetHeaderInt(int32_t offset, int32_t size, int32_t value) {
  if (size == 2)
    FHeaderPage->WriteInt16(offset, uint16_t(value));
  else
    FHeaderPage->WriteInt32(offset, value);
}

int32_t TQvlBTree::GetHeight() {
  return FHeaderPage ? HeaderInt(FHeightOffset, 2) : 0;
}
void TQvlBTree::SetHeight(int32_t h) {
  SetHeaderInt(FHeightOffset, 2, h);
}
int32_t TQvlBTree::TreePageCount() {
  return HeaderInt(FPageCountOffset, Small() ? 2 : 4);
}
void TQvlBTree::SetTreePageCount(int32_t n) {
  SetHeaderInt(FPageCountOffset, Small() ? 2 : 4, n);
}

int32_t TQvlBTree::FreeListHead() {
  if (FVersion < 3) return 0;
  return HeaderInt(FNextPageOffset, Small() ? 2 : 4);
}

void TQvlBTree::SetFreeListHead(int32_t p) {
  if (FVersion >= 3) SetHeaderInt(FNextPageOffset, Small() ? 2 : 4, p);
}

void TQvlBTree::ComputeLayout() {
  FItemSize = FKeySize + ChildSize();
  FCountOffset = ChildSize();
  FDataOffset = Small() ? 4 : 6;
  if (Small()) {
    FHeightOffset = FOffset + 6;
    FPageCountOffset = FOffset + 8;
    FNextPageOffset = FPageSize - 2;
  } else {
    FHeightOffset = FOffset + 8;
    FPageCountOffset = FOffset + 10;
    FNextPageOffset = FOffset + 18;
  }
}

// ---- pages ------------------------------------------------------------------------------

int32_t TQvlBTree::Count(const uint8_t* m) const {
  return Get(m + FCountOffset, 2);
}
void TQvlBTree::SetCount(uint8_t* m, int32_t n) const {
  Put(m + FCountOffset, 2, n);
}
int32_t TQvlBTree::ChildAt(const uint8_t* p) const {
  return Get(p, ChildSize());
}
void TQvlBTree::SetChildAt(uint8_t* p, int32_t child) const {
  Put(p, ChildSize(), child);
}

// Whether a path page above depth is pageNo: a child pointing back up the path would
// make a descent go round, and a neighbour that is a path page would be merged into itself.
bool TQvlBTree::OnPath(int32_t depth, int32_t pageNo) const {
  for (int32_t d = 1; d < depth; ++d)
    if (FPathSites[size_t(d)] && FPathSites[size_t(d)]->PageNo() == pageNo) return true;
  return false;
}

uint8_t* TQvlBTree::LoadAt(int32_t depth, int32_t pageNo, bool prefetch) {
  FPlaceKept = false;
  if (depth < 0 || depth > MaxDepth + 1) Fail(1, "Tree too high");
  if (pageNo < 1 || pageNo > TreePageCount()) Fail(2, "Page number outside the tree");
  if (OnPath(depth, pageNo)) Fail(1, "A child page is its own ancestor");
  auto& site = FPathSites[size_t(depth)];
  if (!site) site = FStorage->CreatePageSite();
  site->LoadPage(pageNo);
  uint8_t* m = site->Memory();
  if (prefetch) PrefetchPage(m, FPageSize);
  if (Count(m) > FPageCapacity) Fail(1, "Item count beyond the page capacity");
  // Only the root of a one-level tree is ever empty (pages below the root keep at least
  // one key, the root of a taller tree one separator): an empty page is a damaged one
  // (a page of zeros) and must not read as a run of no keys.
  if (Count(m) == 0 && GetHeight() > 1) Fail(1, "Empty page in a tree of several levels");
  // Keys out of order within a page (or twice: keys are unique) send a search the wrong
  // way and a walk back to keys it has passed: checked once per reading of the page from
  // the file (the tree's own changes keep the order), not at every visit.
  if (!site->Verified(0)) {
    for (int32_t k = Count(m); k > 1; --k)
      if (!Less(KeyPtr(m, k - 1), KeyPtr(m, k))) Fail(1, "Keys out of order within a page");
    site->SetVerified(0);
  }
  return m;
}

uint8_t* TQvlBTree::PathPage(int32_t depth) {
  return FPathSites[size_t(depth)]->Memory();
}

int32_t TQvlBTree::SearchPage(uint8_t* m, const void* key, bool& found) {
  // The greatest index whose item is not greater than the key (0: below item 1).
  int32_t lo = 0, hi = Count(m);
  while (lo < hi) {
    int32_t mid = (lo + hi + 1) / 2;
    if (Less(key, KeyPtr(m, mid)))
      hi = mid - 1;
    else
      lo = mid;
  }
  found = lo > 0 && !Less(KeyPtr(m, lo), key);
  return lo;
}

bool TQvlBTree::Locate(const void* key, bool& found) {
  int32_t height = GetHeight();
  if (height > MaxDepth) Fail(1, "Tree too high");
  int32_t page = 1;
  for (int32_t depth = 1; depth <= height; ++depth) {
    uint8_t* m = LoadAt(depth, page);
    int32_t i = SearchPage(m, key, found);
    FPathIndex[size_t(depth)] = i;
    FDepth = depth;
    if (found || depth == height) return true;
    page = Child(m, i);
  }
  found = false;
  return false;
}

void TQvlBTree::LocateEnd() {
  const int32_t height = GetHeight();
  if (height > MaxDepth) Fail(1, "Tree too high");
  int32_t page = 1;
  for (int32_t depth = 1; depth <= height; ++depth) {
    // Only each page's last child and its count are read.
    uint8_t* m = LoadAt(depth, page, false);
    const int32_t i = Count(m);
    FPathIndex[size_t(depth)] = i;
    FDepth = depth;
    if (depth == height) return;
    page = Child(m, i);
  }
}

int32_t TQvlBTree::AllocPage() {
  int32_t page = FreeListHead();
  if (page > 0) {
    if (page > TreePageCount()) Fail(2, "Free page outside the tree");
    if (OnPath(FDepth + 1, page)) Fail(2, "A free page is in use");
    if (!FWork) FWork = FStorage->CreatePageSite();
    FWork->LoadPage(page);
    int32_t raw = Get(FWork->Memory(), ChildSize());
    // A free page holds minus the next one; anything else is a live page or garbage.
    int64_t next = Small() ? -int64_t(int16_t(raw)) : -int64_t(raw);
    if (next < 0 || next > TreePageCount() || next == page) Fail(2, "Damaged free page list");
    SetFreeListHead(int32_t(next));
    return page;
  }
  int32_t count = TreePageCount();
  if (count >= MaxPageCount()) throw EQvlEngine(171, {FStorage->Name()});
  SetTreePageCount(count + 1);
  if (!FWork) FWork = FStorage->CreatePageSite();
  FWork->InitPage(count + 1);
  return count + 1;
}

void TQvlBTree::FreePage(int32_t pageNo) {
  if (FVersion < 3) return; // levels 1 and 2 keep no free list
  if (!FWork) FWork = FStorage->CreatePageSite();
  FWork->LoadPage(pageNo);
  Put(FWork->Memory(), ChildSize(), -FreeListHead());
  FWork->Modify();
  SetFreeListHead(pageNo);
}

void TQvlBTree::CopyPage(int32_t fromPage, int32_t toPage) {
  if (!FWork) FWork = FStorage->CreatePageSite();
  FScratch.resize(size_t(FPageSize));
  FWork->LoadPage(fromPage);
  std::memcpy(FScratch.data(), FWork->Memory(), size_t(FPageSize));
  FWork->InitPage(toPage);
  std::memcpy(FWork->Memory(), FScratch.data(), size_t(FPageSize));
  FWork->Modify();
}

void TQvlBTree::CopyKey(const uint8_t* key, void* dest, int32_t size) const {
  std::memcpy(dest, key, size_t(std::min(size, FKeySize)));
}

void TQvlBTree::RemoveAt(uint8_t* m, int32_t k) {
  int32_t n = Count(m);
  std::memmove(ItemPtr(m, k), ItemPtr(m, k + 1), size_t((n - k) * FItemSize));
  SetCount(m, n - 1);
}

// ---- lifecycle --------------------------------------------------------------------------

void TQvlBTree::ReleasePath() {
  FPlaceKept = false;
  for (auto& site : FPathSites)
    if (site) site->UnloadPage();
  if (FWork) FWork->UnloadPage();
  FDepth = 0;
}

void TQvlBTree::New(int32_t pageSize, void* compareParam) {
  ReleasePath();
  FTreeError = 0;
  FCompareParam = compareParam;
  if (pageSize < 256 || pageSize > (Small() ? 16384 : 16777216)) {
    FTreeError = 98;
    return;
  }
  FPageSize = pageSize;
  ComputeLayout();
  FOrder = (pageSize - FDataOffset) / FItemSize / 2;
  if (FKeySize <= 0 || FOrder <= 0) {
    FTreeError = 98;
    return;
  }
  FPageCapacity = 2 * FOrder;
  try {
    if (FStorage->PageSize() != pageSize) FStorage->SetPageSize(pageSize);
    FStorage->SetPageCount(1);
    if (!FHeaderPage) FHeaderPage = FStorage->CreatePageSite();
    FHeaderPage->InitPage(0);
    int32_t w = Small() ? 2 : 4;
    SetHeaderInt(FOffset, w, pageSize);
    SetHeaderInt(FOffset + w, 2, FKeySize);
    SetHeaderInt(FOffset + w + 2, 2, FItemSize);
    SetHeight(0);
    SetTreePageCount(0);
    SetHeaderInt(FPageCountOffset + w, 2, FOrder);
    SetHeaderInt(FPageCountOffset + w + 2, 2, FPageCapacity);
    SetFreeListHead(0);
  } catch (...) {
    FTreeError = 3;
    throw;
  }
}

void TQvlBTree::Open(void* compareParam) {
  ReleasePath();
  FTreeError = 0;
  FCompareParam = compareParam;
  if (!FHeaderPage) FHeaderPage = FStorage->CreatePageSite();
  FHeaderPage->LoadPage(0);
  FHeaderPage->CheckRange(FOffset, GetHeaderSize());
  int32_t w = Small() ? 2 : 4;
  FPageSize = HeaderInt(FOffset, w);
  FKeySize = HeaderInt(FOffset + w, 2);
  ComputeLayout();
  int32_t itemSize = HeaderInt(FOffset + w + 2, 2);
  FOrder = HeaderInt(FPageCountOffset + w, 2);
  FPageCapacity = HeaderInt(FPageCountOffset + w + 2, 2);
  // A damaged header must not let a page be read past its end.
  if (FKeySize <= 0 || itemSize != FItemSize || FOrder <= 0 || FPageCapacity != 2 * FOrder ||
      FPageSize != FStorage->PageSize() ||
      int64_t(FDataOffset) + int64_t(FPageCapacity) * FItemSize > FPageSize ||
      GetHeight() > MaxDepth || TreePageCount() < 0 || FreeListHead() < 0 ||
      FreeListHead() > TreePageCount()) {
    FTreeError = 98;
    throw EQvlPageManager("Opening index tree: The tree header of \"" + FStorage->Name() +
                          "\" is damaged");
  }
  // Every page the header counts must be whole in the file: a file cut inside a page reads
  // the missing bytes as zeros, which look like an empty page.
  if (FStorage->Size() < (int64_t(TreePageCount()) + 1) * FPageSize) {
    FTreeError = 2;
    throw EQvlPageManager("Opening index tree: \"" + FStorage->Name() + "\" is too short");
  }
}

void TQvlBTree::Close() {
  for (auto& site : FPathSites)
    site.reset();
  FWork.reset();
  FHeaderPage.reset();
  FDepth = 0;
  FPlaceKept = false;
}

void TQvlBTree::Clear() {
  FStorage->NoteChange();
  ReleasePath();
  SetHeight(0);
  SetTreePageCount(0);
  SetFreeListHead(0);
}

void TQvlBTree::Flush() {
  if (FStorage->ReadOnly()) return;
  try {
    // The storage takes the tree's page count first, so that one flush carries the whole
    // change: the file never holds the new pages with the old length or the reverse.
    if (FStorage->PageCount() != TreePageCount() + 1) {
      ReleasePath();
      FStorage->SetPageCount(TreePageCount() + 1);
    }
    FStorage->Flush();
  } catch (...) {
    FTreeError = 3;
    throw;
  }
  // Everything reached the file: a write that failed before is behind the tree now.
  if (FTreeError == 3) FTreeError = 0;
}

void TQvlBTree::Undo() {
  ReleasePath();
  FStorage->Undo();
}

void TQvlBTree::Update() {
  ReleasePath();
  FStorage->Invalidate();
}

void TQvlBTree::UpdateDir() {
  FStorage->UpdateDir();
}

void TQvlBTree::Preload() {
  if (!FWork) FWork = FStorage->CreatePageSite();
  for (int32_t p = 1, n = TreePageCount(); p <= n; ++p)
    FWork->LoadPage(p);
}

void TQvlBTree::ReadUserData(int32_t offset, void* data, int32_t size) {
  FHeaderPage->CopyTo(FOffset + GetHeaderSize() + offset, data, 0, size);
}

void TQvlBTree::WriteUserData(int32_t offset, const void* data, int32_t size) {
  FHeaderPage->CopyFrom(data, 0, FOffset + GetHeaderSize() + offset, size);
}

// ---- insertion --------------------------------------------------------------------------

void TQvlBTree::Insert(const void* item, int32_t itemSize) {
  FStorage->NoteChange();
  FItem.assign(size_t(FItemSize), 0);
  std::memcpy(FItem.data() + ChildSize(), item, size_t(std::clamp(itemSize, 0, FKeySize)));
  try {
    if (GetHeight() == 0) {
      int32_t page = AllocPage();
      uint8_t* m = LoadAt(1, page);
      std::memset(m, 0, size_t(FPageSize));
      SetCount(m, 1);
      std::memcpy(ItemPtr(m, 1), FItem.data(), size_t(FItemSize));
      FPathSites[1]->Modify();
      SetHeight(1);
      return;
    }
    if (FInOrder) {
      LocateEnd();
    } else {
      bool found;
      Locate(FItem.data() + ChildSize(), found);
      if (found) return; // keys are unique
    }
    InsertAt(FDepth, FPathIndex[size_t(FDepth)], FItem.data());
  } catch (const ETreeFault&) {
    throw EQvlEngine(90, TQvlArgs{});
  }
}

// Inserts item (child and key) after position index of the path page at depth, splitting
// upwards as needed.
void TQvlBTree::InsertAt(int32_t depth, int32_t index, const uint8_t* item) {
  // Buffers kept between calls: an insert allocates nothing once they have grown.
  std::vector<uint8_t>& carry = FCarry;
  carry.assign(item, item + FItemSize);
  while (true) {
    uint8_t* m = PathPage(depth);
    int32_t n = Count(m);
    if (n < FPageCapacity) {
      std::memmove(ItemPtr(m, index + 2), ItemPtr(m, index + 1), size_t((n - index) * FItemSize));
      std::memcpy(ItemPtr(m, index + 1), carry.data(), size_t(FItemSize));
      SetCount(m, n + 1);
      FPathSites[size_t(depth)]->Modify();
      return;
    }
    // Split the n + 1 items: keep stay, the next one moves up, the rest go to a new right
    // page. Normally keep is the order m, so that both pages hold m items. Keys arriving in
    // order would leave every page half full that way: a new last item of the rightmost
    // page of its level leaves the page full (only the new item goes right), a new first
    // item of the leftmost page stays alone on the left. Any other full page but the root
    // spills into a neighbour instead (Spill), and splits alone only without one.
    int32_t order = FOrder;
    if (index == n && OnEdge(depth, true)) {
      order = n - 1;
    } else if (index == 0 && OnEdge(depth, false)) {
      order = 1;
    } else if (depth > 1) {
      int32_t parentIndex = 0;
      const TSpill spill = Spill(depth, index, parentIndex);
      if (spill == TSpill::Shared) return;
      if (spill == TSpill::Split) {
        --depth;
        index = parentIndex;
        continue;
      }
    }
    FScratch.resize(size_t((n + 1) * FItemSize));
    uint8_t* all = FScratch.data();
    std::memcpy(all, ItemPtr(m, 1), size_t(index * FItemSize));
    std::memcpy(all + index * FItemSize, carry.data(), size_t(FItemSize));
    std::memcpy(all + (index + 1) * FItemSize, ItemPtr(m, index + 1),
                size_t((n - index) * FItemSize));
    std::vector<uint8_t>& combined = FCombined;
    combined.assign(FScratch.begin(), FScratch.end());
    int32_t right = AllocPage();
    m = PathPage(depth);
    std::memcpy(ItemPtr(m, 1), combined.data(), size_t(order * FItemSize));
    SetCount(m, order);
    FPathSites[size_t(depth)]->Modify();
    const uint8_t* middle = combined.data() + order * FItemSize;
    uint8_t* r = FWork->Memory();
    std::memset(r, 0, size_t(FPageSize));
    SetChildAt(r, ChildAt(middle));
    std::memcpy(ItemPtr(r, 1), middle + FItemSize, size_t((n - order) * FItemSize));
    SetCount(r, n - order);
    FWork->Modify();
    carry.assign(middle, middle + FItemSize);
    SetChildAt(carry.data(), right);
    if (depth > 1) {
      --depth;
      index = FPathIndex[size_t(depth)];
      continue;
    }
    // The root stays page 1: its left half moves to a further page.
    int32_t left = AllocPage();
    CopyPage(1, left);
    m = LoadAt(1, 1);
    std::memset(m, 0, size_t(FPageSize));
    SetChildAt(m, left);
    std::memcpy(ItemPtr(m, 1), carry.data(), size_t(FItemSize));
    SetCount(m, 1);
    FPathSites[1]->Modify();
    SetHeight(GetHeight() + 1);
    ReleasePath();
    return;
  }
}

// Random inserts that split a full page into two halves leave pages about 69% full. A full
// page that is not the root first looks at its right neighbour, and at its left one when
// the right one is missing or nearly full: with room there, the two pages' items, their
// separator in the parent and the carried item are spread evenly over both, the middle
// one becoming the separator (no new page, the parent keeps its count). A neighbour with
// little room would be full again at once: then the two pages become three, each about
// two thirds full, and the second separator goes up to the parent like a split's. Pages
// then stay about 87% full. Answers None when the page has no neighbour (it then splits
// on its own), else what it did; after Split, parentIndex is the position in the parent
// after which the carried item goes.
TQvlBTree::TSpill TQvlBTree::Spill(int32_t depth, int32_t index, int32_t& parentIndex) {
  uint8_t* parent = PathPage(depth - 1);
  const int32_t pi = FPathIndex[size_t(depth - 1)]; // the page is child pi of its parent
  const int32_t pn = Count(parent);
  if (pn == 0) return TSpill::None;
  auto& sib = FPathSites[0];
  if (!sib) sib = FStorage->CreatePageSite();
  // Loads the right (or left) neighbour into the sibling site; answers its free slots.
  auto roomBeside = [&](bool right) {
    const int32_t no = Child(parent, right ? pi + 1 : pi - 1);
    if (OnPath(depth + 1, no)) Fail(1, "A neighbour page is on the path");
    return FPageCapacity - Count(LoadAt(0, no));
  };
  // Fewer free slots than this make the neighbour too full to share with.
  const int32_t enough = std::max(1, FPageCapacity / SpillRoomDivisor);
  bool toRight = pi < pn;
  int32_t room = roomBeside(toRight);
  if (room < enough && toRight && pi > 0) {
    toRight = false;
    room = roomBeside(false);
  }
  const int32_t sep = toRight ? pi + 1 : pi;
  const int32_t neighbourNo = sib->PageNo();
  const bool share = room >= enough;
  TQvlStoragePageSite* leftSite = toRight ? FPathSites[size_t(depth)].get() : sib.get();
  TQvlStoragePageSite* rightSite = toRight ? sib.get() : FPathSites[size_t(depth)].get();
  // The run in key order: the left page's items, the separator carrying the right page's
  // first child, the right page's items, and the carried item in its place among them.
  uint8_t* left = leftSite->Memory();
  uint8_t* right = rightSite->Memory();
  const int32_t nl = Count(left), nr = Count(right);
  const int32_t total = nl + nr + 2;
  const int32_t at = toRight ? index : nl + 1 + index;
  const size_t is = size_t(FItemSize);
  std::vector<uint8_t>& run = FCombined;
  run.resize(size_t(total) * is);
  uint8_t* r = run.data();
  std::memcpy(r, ItemPtr(left, 1), size_t(at < nl ? at : nl) * is);
  size_t k = size_t(at < nl ? at : nl);
  auto put = [&](const uint8_t* from, size_t count) {
    std::memcpy(r + k * is, from, count * is);
    k += count;
  };
  if (at <= nl) {
    put(FCarry.data(), 1);
    put(ItemPtr(left, at + 1), size_t(nl - at));
  }
  put(ItemPtr(parent, sep), 1);
  SetChildAt(r + (k - 1) * is, ChildAt(right));
  const int32_t rat = at - nl - 1; // the carried item's place among the right page's items
  if (rat >= 0) {
    put(ItemPtr(right, 1), size_t(rat));
    put(FCarry.data(), 1);
    put(ItemPtr(right, rat + 1), size_t(nr - rat));
  } else {
    put(ItemPtr(right, 1), size_t(nr));
  }
  // Writes count items of the run from first on as page m's items, the item before them
  // giving the page's first child.
  auto fill = [&](uint8_t* m, int32_t first, int32_t count) {
    SetChildAt(m, ChildAt(r + size_t(first - 1) * is));
    std::memcpy(ItemPtr(m, 1), r + size_t(first) * is, size_t(count) * is);
    SetCount(m, count);
  };
  if (share) {
    const int32_t a = (total - 1) / 2; // the left page keeps a items, the next goes up
    std::memcpy(ItemPtr(left, 1), r, size_t(a) * is);
    SetCount(left, a);
    fill(right, a + 1, total - 1 - a);
    std::memcpy(KeyPtr(parent, sep), r + size_t(a) * is + size_t(ChildSize()), size_t(FKeySize));
    leftSite->Modify();
    rightSite->Modify();
    FPathSites[size_t(depth - 1)]->Modify();
    return TSpill::Shared;
  }
  // Three pages: left keeps a items, the next replaces the separator, b go right, the
  // next goes up with the new page, which takes the rest.
  const int32_t a = (total - 2) / 3, b = (total - 2 - a) / 2, c = total - 2 - a - b;
  if (FreeListHead() == neighbourNo) Fail(2, "A free page is in use");
  const int32_t added = AllocPage();
  left = leftSite->Memory();
  right = rightSite->Memory();
  parent = PathPage(depth - 1);
  SetCount(left, a);
  std::memcpy(ItemPtr(left, 1), r, size_t(a) * is);
  fill(right, a + 1, b);
  std::memcpy(KeyPtr(parent, sep), r + size_t(a) * is + size_t(ChildSize()), size_t(FKeySize));
  uint8_t* m = FWork->Memory();
  std::memset(m, 0, size_t(FPageSize));
  fill(m, a + b + 2, c);
  leftSite->Modify();
  rightSite->Modify();
  FWork->Modify();
  FPathSites[size_t(depth - 1)]->Modify();
  FCarry.assign(r + size_t(a + b + 1) * is, r + size_t(a + b + 2) * is);
  SetChildAt(FCarry.data(), added);
  parentIndex = sep;
  return TSpill::Split;
}

bool TQvlBTree::OnEdge(int32_t depth, bool right) {
  for (int32_t d = 1; d < depth; ++d)
    if (FPathIndex[size_t(d)] != (right ? Count(PathPage(d)) : 0)) return false;
  return true;
}

// ---- deletion ---------------------------------------------------------------------------

bool TQvlBTree::Delete(const void* item) {
  FStorage->NoteChange();
  try {
    if (GetHeight() == 0) return false;
    bool found;
    Locate(item, found);
    if (!found) return false;
    RemoveLocated();
    return true;
  } catch (const ETreeFault&) {
    throw EQvlEngine(5, {FStorage->Name()});
  }
}

// Removes the key Locate found at the end of the path.
void TQvlBTree::RemoveLocated() {
  int32_t height = GetHeight();
  int32_t depth = FDepth;
  int32_t index = FPathIndex[size_t(depth)];
  if (depth < height) {
    // Replace the key by its successor and delete that from its leaf.
    int32_t page = Child(PathPage(depth), index);
    for (int32_t d = depth + 1; d <= height; ++d) {
      uint8_t* c = LoadAt(d, page);
      FPathIndex[size_t(d)] = 0;
      if (d < height) page = Child(c, 0);
    }
    uint8_t* leaf = PathPage(height);
    if (Count(leaf) == 0) Fail(1, "Empty leaf");
    std::memcpy(KeyPtr(PathPage(depth), index), KeyPtr(leaf, 1), size_t(FKeySize));
    FPathSites[size_t(depth)]->Modify();
    depth = height;
    index = 1;
  }
  RemoveAt(PathPage(depth), index);
  FPathSites[size_t(depth)]->Modify();
  Underflow(depth);
}

void TQvlBTree::Underflow(int32_t depth) {
  while (depth > 1 && Count(PathPage(depth)) < FOrder) {
    uint8_t* parent = PathPage(depth - 1);
    int32_t pi = FPathIndex[size_t(depth - 1)]; // the page is child pi of its parent
    int32_t sep = pi == 0 ? 1 : pi;
    if (sep > Count(parent)) Fail(1, "Inner page without a separator");
    int32_t leftNo = Child(parent, sep - 1), rightNo = Child(parent, sep);
    if (OnPath(depth + 1, pi == 0 ? rightNo : leftNo)) Fail(1, "A neighbour page is on the path");
    auto& sib = FPathSites[0];
    if (!sib) sib = FStorage->CreatePageSite();
    uint8_t* left;
    uint8_t* right;
    TQvlStoragePageSite* leftSite;
    TQvlStoragePageSite* rightSite;
    if (pi == 0) {
      left = PathPage(depth);
      leftSite = FPathSites[size_t(depth)].get();
      right = LoadAt(0, rightNo);
      rightSite = sib.get();
    } else {
      left = LoadAt(0, leftNo);
      leftSite = sib.get();
      right = PathPage(depth);
      rightSite = FPathSites[size_t(depth)].get();
    }
    int32_t nl = Count(left), nr = Count(right);
    if (nl + nr < FPageCapacity) {
      // Merge around the separator into the left page.
      uint8_t* s = ItemPtr(left, nl + 1);
      std::memcpy(s, ItemPtr(parent, sep), size_t(FItemSize));
      SetChildAt(s, ChildAt(right));
      std::memcpy(ItemPtr(left, nl + 2), ItemPtr(right, 1), size_t(nr * FItemSize));
      SetCount(left, nl + nr + 1);
      leftSite->Modify();
      rightSite->UnloadPage();
      if (pi != 0) FPathSites[size_t(depth)]->UnloadPage();
      FreePage(rightNo);
      parent = PathPage(depth - 1);
      RemoveAt(parent, sep);
      FPathSites[size_t(depth - 1)]->Modify();
      if (depth - 1 == 1 && Count(parent) == 0) {
        // The root lost its last key: its only child becomes the root.
        sib->UnloadPage();
        FPathSites[size_t(depth)]->UnloadPage();
        CopyPage(leftNo, 1);
        FreePage(leftNo);
        SetHeight(GetHeight() - 1);
        ReleasePath();
        return;
      }
      --depth;
      continue;
    }
    // Borrow one item through the parent.
    uint8_t* sepItem = ItemPtr(parent, sep);
    if (pi == 0) {
      uint8_t* s = ItemPtr(left, nl + 1);
      std::memcpy(s, sepItem, size_t(FItemSize));
      SetChildAt(s, ChildAt(right));
      SetCount(left, nl + 1);
      std::memcpy(sepItem + ChildSize(), KeyPtr(right, 1), size_t(FKeySize));
      SetChildAt(right, Child(right, 1));
      RemoveAt(right, 1);
    } else {
      std::memmove(ItemPtr(right, 2), ItemPtr(right, 1), size_t(nr * FItemSize));
      uint8_t* s = ItemPtr(right, 1);
      std::memcpy(s, sepItem, size_t(FItemSize));
      SetChildAt(s, ChildAt(right));
      SetChildAt(right, Child(left, nl));
      SetCount(right, nr + 1);
      std::memcpy(sepItem + ChildSize(), KeyPtr(left, nl), size_t(FKeySize));
      SetCount(left, nl - 1);
    }
    leftSite->Modify();
    rightSite->Modify();
    FPathSites[size_t(depth - 1)]->Modify();
    return;
  }
}

// ---- replacing --------------------------------------------------------------------------

// The old key's leaf takes the new key when the new key sorts within the leaf's first
// and last keys (the old one among them): the leaf's keys then all still lie between the
// separators above it. The keys between the two places shift by one: one descent and one
// changed page instead of a delete and an insert. Elsewhere the old key is removed where
// the descent found it and the new one inserted.
bool TQvlBTree::Replace(const void* oldItem, const void* newItem, int32_t newSize) {
  FStorage->NoteChange();
  try {
    if (GetHeight() > 0) {
      bool found;
      Locate(oldItem, found);
      if (found) {
        const int32_t depth = FDepth;
        const int32_t k = FPathIndex[size_t(depth)];
        uint8_t* m = PathPage(depth);
        const int32_t n = Count(m);
        FItem.assign(size_t(FItemSize), 0);
        uint8_t* key = FItem.data() + ChildSize();
        std::memcpy(key, newItem, size_t(std::clamp(newSize, 0, FKeySize)));
        if (depth == GetHeight() && !Less(key, KeyPtr(m, 1)) && !Less(KeyPtr(m, n), key)) {
          RemoveAt(m, k);
          bool taken;
          const int32_t j = SearchPage(m, key, taken);
          if (!taken) {
            // Keys are unique: a key already there stays alone, the old one just goes.
            std::memmove(ItemPtr(m, j + 2), ItemPtr(m, j + 1), size_t((n - 1 - j) * FItemSize));
            std::memcpy(ItemPtr(m, j + 1), FItem.data(), size_t(FItemSize));
            SetCount(m, n);
          }
          FPathSites[size_t(depth)]->Modify();
          if (taken) Underflow(depth);
          return true;
        }
        RemoveLocated();
      }
      Insert(newItem, newSize);
      return found;
    }
  } catch (const ETreeFault&) {
    throw EQvlEngine(5, {FStorage->Name()});
  }
  Insert(newItem, newSize);
  return false;
}

// ---- searches ---------------------------------------------------------------------------

int32_t TQvlBTree::Leftmost(int32_t depth, int32_t pageNo, bool last) {
  // Descends from pageNo at depth to a leaf along first (or last) children; answers the
  // leaf's depth with its path index set to the first (last) item.
  int32_t height = GetHeight();
  for (int32_t d = depth;; ++d) {
    uint8_t* m = LoadAt(d, pageNo);
    int32_t n = Count(m);
    FPathIndex[size_t(d)] = last ? n : 0;
    if (d >= height) return d;
    pageNo = Child(m, last ? n : 0);
  }
}

int32_t TQvlBTree::FindFirst(void* item, int32_t maxSize) {
  try {
    if (GetHeight() == 0) return 1;
    int32_t d = Leftmost(1, 1, false);
    uint8_t* m = PathPage(d);
    if (Count(m) == 0) return 1;
    CopyKey(KeyPtr(m, 1), item, maxSize);
    return 0;
  } catch (const ETreeFault&) {
    throw Exception("FindFirst");
  }
}

int32_t TQvlBTree::FindLast(void* item, int32_t maxSize) {
  try {
    if (GetHeight() == 0) return 1;
    int32_t d = Leftmost(1, 1, true);
    uint8_t* m = PathPage(d);
    int32_t n = Count(m);
    if (n == 0) return 1;
    CopyKey(KeyPtr(m, n), item, maxSize);
    return 0;
  } catch (const ETreeFault&) {
    throw Exception("FindFirst");
  }
}

// The first key after the path position at depth: in that page, else in the nearest
// ancestor that has one.
int32_t TQvlBTree::NextOnPath(int32_t depth, void* dest, int32_t size) {
  uint8_t* key = NextKeyOnPath(depth);
  if (!key) return 1;
  CopyKey(key, dest, size);
  return 0;
}

uint8_t* TQvlBTree::NextKeyOnPath(int32_t depth) {
  for (; depth >= 1; --depth) {
    uint8_t* m = PathPage(depth);
    int32_t i = FPathIndex[size_t(depth)];
    if (i < Count(m)) {
      KeepPlace(depth, i + 1);
      return KeyPtr(m, i + 1);
    }
  }
  return nullptr;
}

void TQvlBTree::KeepPlace(int32_t depth, int32_t index) {
  FDepth = depth;
  FPathIndex[size_t(depth)] = index;
  FPlaceKept = true;
  FPlaceChanges = FStorage->ChangeCount();
}

bool TQvlBTree::AtPlace(const void* item) {
  if (!FPlaceKept || FPlaceChanges != FStorage->ChangeCount()) return false;
  const int32_t d = FDepth;
  if (d < 1 || d > GetHeight() || !FPathSites[size_t(d)]) return false;
  uint8_t* m = PathPage(d);
  const int32_t i = FPathIndex[size_t(d)];
  return i >= 1 && i <= Count(m) && std::memcmp(KeyPtr(m, i), item, size_t(FKeySize)) == 0;
}

// A leaf holds one unbroken run of the tree's order, so a key strictly between its first
// and last key would be found (or missed) in that leaf by a descent from the root, along
// the path that leads there now. A search that moves on in key order (a detail's records
// under the next master record) then searches one page instead of the whole path.
bool TQvlBTree::LocateInKeptLeaf(const void* key, bool& found) {
  if (!FPlaceKept || FPlaceChanges != FStorage->ChangeCount()) return false;
  const int32_t height = GetHeight();
  if (height < 1 || FDepth != height || !FPathSites[size_t(height)]) return false;
  uint8_t* m = PathPage(height);
  const int32_t n = Count(m);
  if (n < 2 || !Less(KeyPtr(m, 1), key) || !Less(key, KeyPtr(m, n))) return false;
  FPathIndex[size_t(height)] = SearchPage(m, key, found);
  return true;
}

int32_t TQvlBTree::FindNext(const void* item, void* succItem, int32_t succSize) {
  try {
    bool found;
    if (GetHeight() == 0) return -1;
    // A walk steps from the key answered last: the path ends on it unless something changed.
    if (!AtPlace(item) && (!Locate(item, found) || !found)) return -1;
    int32_t height = GetHeight();
    int32_t d = FDepth, i = FPathIndex[size_t(d)];
    uint8_t* m = PathPage(d);
    uint8_t* next;
    bool otherPage = true;
    if (d < height) {
      int32_t leaf = Leftmost(d + 1, Child(m, i), false);
      if (Count(PathPage(leaf)) == 0) Fail(1, "Empty leaf");
      next = KeyPtr(PathPage(leaf), 1);
      KeepPlace(leaf, 1);
    } else if (!(next = NextKeyOnPath(d))) {
      return 1;
    } else {
      otherPage = FDepth != d;
    }
    // A walk ends only when every step moves on: a key on another page that does not
    // follow the one before (a damaged separator) would lead back to keys already passed.
    // Within a page the order was checked when the page was read. Compared before the
    // copy: the caller may hand the item's own buffer for the answer.
    if (otherPage && !Less(item, next)) Fail(1, "Keys out of order");
    CopyKey(next, succItem, succSize);
    return 0;
  } catch (const ETreeFault&) {
    throw Exception("FindNext");
  }
}

int32_t TQvlBTree::FindPrev(const void* item, void* prevItem, int32_t prevSize) {
  try {
    bool found;
    if (GetHeight() == 0 || !Locate(item, found) || !found) return -1;
    // As in FindNext: a step back to another page must lead to a key before the item.
    const auto answer = [&](uint8_t* key, bool otherPage = true) {
      if (otherPage && !Less(key, item)) Fail(1, "Keys out of order");
      CopyKey(key, prevItem, prevSize);
      return 0;
    };
    int32_t height = GetHeight();
    int32_t d = FDepth, i = FPathIndex[size_t(d)];
    uint8_t* m = PathPage(d);
    if (d < height) {
      int32_t leaf = Leftmost(d + 1, Child(m, i - 1), true);
      uint8_t* l = PathPage(leaf);
      if (Count(l) == 0) Fail(1, "Empty leaf");
      return answer(KeyPtr(l, Count(l)));
    }
    if (i > 1) return answer(KeyPtr(m, i - 1), false);
    for (--d; d >= 1; --d) {
      i = FPathIndex[size_t(d)];
      if (i >= 1) return answer(KeyPtr(PathPage(d), i));
    }
    return 1;
  } catch (const ETreeFault&) {
    throw Exception("FindPrev");
  }
}

int32_t TQvlBTree::Find(const void* item, void* foundItem, int32_t foundSize) {
  try {
    bool found;
    if (GetHeight() == 0 || (!LocateInKeptLeaf(item, found) && !Locate(item, found))) return -1;
    int32_t d = FDepth, i = FPathIndex[size_t(d)];
    uint8_t* m = PathPage(d);
    if (found) {
      CopyKey(KeyPtr(m, i), foundItem, foundSize);
      KeepPlace(d, i);
      return 0;
    }
    if (Count(m) == 0) return 1;
    return NextOnPath(d, foundItem, foundSize);
  } catch (const ETreeFault&) {
    // A damaged tree is an error, never a key that is not there.
    throw Exception("Find");
  }
}

// Visits the keys below pageNo in order. A sound tree visits each page once: pagesLeft ends
// a walk that pages shared by several parents would make endless.
bool TQvlBTree::Walk(int32_t depth, int32_t pageNo, int32_t& pagesLeft,
                     const std::function<bool(const uint8_t*)>& visit) {
  if (--pagesLeft < 0) Fail(1, "A page is the child of several pages");
  uint8_t* m = LoadAt(depth, pageNo);
  int32_t n = Count(m);
  bool leaf = depth >= GetHeight();
  for (int32_t k = 0; k <= n; ++k) {
    if (!leaf && !Walk(depth + 1, Child(m, k), pagesLeft, visit)) return false;
    if (k < n && !visit(KeyPtr(m, k + 1))) return false;
  }
  return true;
}

void TQvlBTree::WalkAll(const std::function<bool(const uint8_t*)>& visit) {
  int32_t pagesLeft = TreePageCount();
  Walk(1, 1, pagesLeft, visit);
}

int32_t TQvlBTree::CalcItemSequenceNo(const void* item) {
  if (GetHeight() == 0) return 0;
  int32_t pages = TreePageCount();
  int32_t position = 0, result = 0;
  try {
    if (pages > 1000) {
      bool found;
      uint8_t* root = LoadAt(1, 1);
      int32_t n = Count(root);
      if (n == 0) return 0;
      int32_t i = SearchPage(root, item, found);
      return int32_t(
          std::min<int64_t>(std::llround(double(pages) * 1.5 * FOrder * i / n) + 1, 2147483647));
    }
    WalkAll([&](const uint8_t* key) {
      ++position;
      if (Less(key, item)) return true;
      if (!Less(item, key)) result = position;
      return false;
    });
  } catch (const ETreeFault&) {
    ReleasePath();
    throw Exception("CalcItemSequenceNo");
  }
  ReleasePath();
  return result;
}

bool TQvlBTree::Check(int32_t& itemCount, int32_t& wrongSortCount) {
  itemCount = 0;
  wrongSortCount = 0;
  if (GetHeight() == 0) return true;
  std::vector<uint8_t> previous(static_cast<size_t>(FKeySize));
  try {
    WalkAll([&](const uint8_t* key) {
      if (itemCount > 0 && !Less(previous.data(), key)) ++wrongSortCount;
      std::memcpy(previous.data(), key, size_t(FKeySize));
      ++itemCount;
      return true;
    });
  } catch (const ETreeFault&) {
    ReleasePath();
    return false;
  }
  ReleasePath();
  return true;
}
