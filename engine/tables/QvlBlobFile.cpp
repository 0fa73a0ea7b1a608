#include "QvlBlobFile.h"

#include "QvlPageMan.h"
#include "hvCrypt.h"
#include "hvMemory.h"

#include <algorithm>

namespace {
constexpr int32_t ReadFailed = -2;
constexpr int32_t WriteFailed = -3;
constexpr int32_t FileFull = -156;
constexpr int32_t BlobDamaged = -113;
constexpr int32_t MemoDamaged = -112;

int32_t Link(const uint8_t* block) {
  return LoadLE<int32_t>(block);
}
void SetLink(uint8_t* block, int32_t next) {
  StoreLE<int32_t>(block, next);
}

// The blocks of one chain as a reader follows it: a block met twice is a link turned back
// into the chain. A circle is seen while the walk goes on (Brent's method: within about
// twice its length, so a chain without its end stops early); the whole list, sorted when
// the value is read, sees a block met twice before the value's end.
class TChainBlocks {
public:
  explicit TChainBlocks(int32_t first) : FSaved(first) { FBlocks.push_back(first); }
  // False when the walk has come round to a block it met.
  bool Step(int32_t block) {
    if (block == FSaved) return false;
    if (++FRun == FPower) {
      FSaved = block;
      FPower *= 2;
      FRun = 0;
    }
    FBlocks.push_back(block);
    return true;
  }
  bool AllDistinct() {
    if (FBlocks.size() < 2) return true;
    std::sort(FBlocks.begin(), FBlocks.end());
    return std::adjacent_find(FBlocks.begin(), FBlocks.end()) == FBlocks.end();
  }

private:
  int32_t FSaved;
  int64_t FPower = 1, FRun = 0;
  std::vector<int32_t> FBlocks;
};
} // namespace

// ---- TQvlBlockedBinaryFile ------------------------------------------------------------

TQvlBlockedBinaryFile::TQvlBlockedBinaryFile(std::unique_ptr<TQvlClientStorage> storage)
    : FStorage(std::move(storage)) {}

TQvlBlockedBinaryFile::~TQvlBlockedBinaryFile() {
  try {
    Close();
  } catch (...) {
  }
}

void TQvlBlockedBinaryFile::SetBlockSize(int32_t blockSize) {
  if (!FFixedBlockSize) FBlockSize = blockSize;
}

bool TQvlBlockedBinaryFile::IsOpen() const {
  return FStorage && FStorage->IsOpen() && FPage;
}

int32_t TQvlBlockedBinaryFile::BlockLimit() const {
  const int64_t inFile = FBlockSize > 0 ? FileSize() / FBlockSize - 1 : 0;
  return int32_t(std::clamp<int64_t>(std::min<int64_t>(FLastBlock, inFile), 0, MaxBlockNo));
}

int64_t TQvlBlockedBinaryFile::FileSize() const {
  return FStorage && FStorage->IsOpen() ? FStorage->Size() : 0;
}

void TQvlBlockedBinaryFile::AllocateBuffers() {
  FWorkBlock.assign(size_t(FBlockSize), 0);
  FTempBlock.assign(size_t(FBlockSize), 0);
}

int32_t TQvlBlockedBinaryFile::NewFile() {
  try {
    if (FBlockSize <= 0) FBlockSize = 4096;
    FStorage->SetPageSize(FBlockSize);
    FStorage->NewStorage();
    FPage = FStorage->CreatePageSite();
    FPage->InitPage(0);
    std::fill_n(FPage->Memory(), FBlockSize, uint8_t(0));
    FPage->Modify();
    FNextBlock = 1;
    FLastBlock = 0;
    FDamaged = false;
    AllocateBuffers();
    return WriteHeader();
  } catch (const std::exception&) {
    FPage.reset();
    FStorage->Abandon();
    return WriteFailed;
  }
}

int32_t TQvlBlockedBinaryFile::ReadHeader() {
  // The header is read with the smallest block size first: a file's block size is
  // not known before it is read.
  uint8_t header[12];
  FPage->LoadPage(0);
  FPage->CopyTo(0, header, 0, 12);
  FNextBlock = LoadLE<int32_t>(header);
  FLastBlock = LoadLE<int32_t>(header + 4);
  if (!FFixedBlockSize) {
    int32_t size = LoadLE<int32_t>(header + 8);
    if (size == 0) size = 4096;
    if (size < 16 || size > MaxBlockSize) return ReadFailed;
    FBlockSize = size;
  }
  return 0;
}

int32_t TQvlBlockedBinaryFile::Open(bool readOnly, bool exclusive) {
  try {
    FDamaged = false;
    if (!FFixedBlockSize)
      FStorage->SetPageSize(16);
    else
      FStorage->SetPageSize(FBlockSize);
    FStorage->Open(readOnly, exclusive);
    FPage = FStorage->CreatePageSite();
    if (ReadHeader() < 0) throw Exception("block size");
    if (FStorage->PageSize() != FBlockSize) {
      FPage->UnloadPage();
      FStorage->SetPageSize(FBlockSize); // raises for a size the pages cannot hold
    }
    AllocateBuffers();
    const int64_t blocks = FStorage->Size() / FBlockSize;
    if (FLastBlock < 0 || FNextBlock < 1 || FNextBlock > int64_t(FLastBlock) + 1 ||
        blocks < FNextBlock || blocks < int64_t(FLastBlock) + 1)
      FDamaged = true;
    return 0;
  } catch (const std::exception&) {
    FPage.reset();
    try {
      if (FStorage->IsOpen()) FStorage->Close();
    } catch (...) {
    }
    return ReadFailed;
  }
}

void TQvlBlockedBinaryFile::Close() {
  FPage.reset();
  if (FStorage && FStorage->IsOpen()) FStorage->Close();
  FWorkBlock.clear();
  FTempBlock.clear();
}

int32_t TQvlBlockedBinaryFile::Flush() {
  try {
    if (IsOpen() && !FStorage->ReadOnly()) FStorage->Flush();
    return 0;
  } catch (const std::exception&) {
    return WriteFailed;
  }
}

void TQvlBlockedBinaryFile::UpdateDir() {
  if (IsOpen()) FStorage->UpdateDir();
}

int32_t TQvlBlockedBinaryFile::Update() {
  try {
    FPage->UnloadPage();
    FStorage->Invalidate();
    return ReadHeader();
  } catch (const std::exception&) {
    return ReadFailed;
  }
}

int32_t TQvlBlockedBinaryFile::Undo() {
  FDeferredFrees.clear();
  try {
    FPage->UnloadPage();
    FStorage->Undo();
    return ReadHeader();
  } catch (const std::exception&) {
    return ReadFailed;
  }
}

int32_t TQvlBlockedBinaryFile::Empty() {
  FDeferredFrees.clear();
  FNextBlock = 1;
  FLastBlock = 0;
  int32_t r = WriteHeader();
  if (r < 0) return r;
  try {
    FStorage->SetPageCount(1);
    return 0;
  } catch (const std::exception&) {
    return WriteFailed;
  }
}

void TQvlBlockedBinaryFile::Assign(const TQvlBlockedBinaryFile& file) {
  FEncryption = file.FEncryption;
  FFixedBlockSize = file.FFixedBlockSize;
  FBlockSize = file.FBlockSize;
  FDamaged = file.FDamaged;
}

int32_t TQvlBlockedBinaryFile::CopyFrom(TQvlBlockedBinaryFile& file, int32_t blockIdx) {
  AnsiString value;
  int32_t r = file.ReadString(blockIdx, value);
  if (r < 0) return r;
  return WriteString(0, value);
}

int32_t TQvlBlockedBinaryFile::WriteHeader() {
  try {
    FPage->LoadPage(0);
    FPage->WriteInt32(0, FNextBlock);
    FPage->WriteInt32(4, FLastBlock);
    FPage->WriteInt32(8, FBlockSize);
    return 0;
  } catch (const std::exception&) {
    return WriteFailed;
  }
}

int32_t TQvlBlockedBinaryFile::ReadBlock(int32_t n, uint8_t* buffer) {
  try {
    FPage->LoadPage(n);
    FPage->CopyTo(0, buffer, 0, FBlockSize);
  } catch (const std::exception&) {
    return ReadFailed;
  }
  if (FEncryption) FEncryption->DecryptBlock(buffer, FBlockSize);
  return 0;
}

int32_t TQvlBlockedBinaryFile::WriteBlock(int32_t n, uint8_t* buffer) {
  // Enciphered in a copy: the caller's buffer stays plain also when the write fails.
  std::vector<uint8_t> copy(buffer, buffer + FBlockSize);
  if (FEncryption) FEncryption->EncryptBlock(copy.data(), FBlockSize);
  try {
    if (n > FLastBlock)
      FPage->InitPage(n);
    else
      FPage->LoadPage(n);
    FPage->CopyFrom(copy.data(), 0, 0, FBlockSize);
    return 0;
  } catch (const std::exception&) {
    return WriteFailed;
  }
}

int32_t TQvlBlockedBinaryFile::AllocateBlock(uint8_t* buffer, bool last) {
  if (FNextBlock > MaxBlockNo) return FileFull;
  int32_t n;
  if (FNextBlock < 1 || FNextBlock > FLastBlock) {
    n = FLastBlock + 1;
    if (n > MaxBlockNo) return FileFull;
    SetLink(buffer, last ? -1 : n + 1);
    int32_t r = WriteBlock(n, buffer);
    if (r < 0) return r;
    FLastBlock = n;
    FNextBlock = n + 1;
    return n;
  }
  n = FNextBlock;
  int32_t r = ReadBlock(n, FTempBlock.data());
  if (r < 0) return r;
  const int32_t nextFree = Link(FTempBlock.data());
  if (nextFree < 1 || nextFree > FLastBlock + 1) {
    FNextBlock = FLastBlock + 1;
    return MarkDamaged(BlobDamaged);
  }
  SetLink(buffer, last ? -1 : nextFree);
  r = WriteBlock(n, buffer);
  if (r < 0) return r;
  FNextBlock = nextFree;
  return n;
}

int32_t TQvlBlockedBinaryFile::ChainStep(int16_t version, int32_t link, TChainContent content,
                                         int32_t limit) {
  if (version >= 5) {
    if (link == -1) return content == ccGoesOn ? -1 : 0;
    if (content == ccEnds) return -1;
  } else if (content != ccGoesOn) {
    return 0;
  }
  const int32_t next = link & MaxBlockNo;
  return next >= 1 && next <= limit ? next : -1;
}

int32_t TQvlBlockedBinaryFile::NextInChain(const uint8_t* block, int32_t& next) {
  next = Link(block) & MaxBlockNo;
  if (next < 1 || next > BlockLimit()) return MarkDamaged(MemoDamaged);
  return 0;
}

bool TQvlBlockedBinaryFile::OnFreeChain(int32_t block) {
  int32_t free = FNextBlock;
  for (int32_t steps = 0; free >= 1 && free <= FLastBlock && steps <= BlockLimit(); ++steps) {
    if (free == block) return true;
    if (ReadBlock(free, FTempBlock.data()) < 0) return false;
    free = Link(FTempBlock.data());
  }
  return false;
}

int32_t TQvlBlockedBinaryFile::FreeChain(int32_t b) {
  if (b < 1 || b > BlockLimit()) return MarkDamaged(MemoDamaged);
  int32_t last = b;
  if (FVersion >= 5) {
    // At most LastBlock steps: a chain that runs longer runs in a circle.
    for (int32_t steps = 0;; ++steps) {
      int32_t r = ReadBlock(last, FTempBlock.data());
      if (r < 0) return r;
      if (Link(FTempBlock.data()) == -1) break;
      if (steps >= BlockLimit()) return MarkDamaged(MemoDamaged);
      r = NextInChain(FTempBlock.data(), last);
      if (r < 0) return r;
    }
  } else {
    int32_t r = FindOldChainEnd(b, last);
    if (r < 0) return r;
    r = ReadBlock(last, FTempBlock.data());
    if (r < 0) return r;
  }
  SetLink(FTempBlock.data(), FNextBlock);
  int32_t r = WriteBlock(last, FTempBlock.data());
  if (r < 0) return r;
  FNextBlock = b;
  return WriteHeader();
}

void TQvlBlockedBinaryFile::BeginChain() {
  FSavedNext = FNextBlock;
  FSavedLast = FLastBlock;
}

int32_t TQvlBlockedBinaryFile::EndChain(int32_t result, int32_t oldBlockIdx) {
  if (result < 0) {
    // The blocks taken from the free chain kept their free links (every block but the
    // last was written with the link the allocation read), so giving the header copies
    // back returns them to the free chain unchanged.
    if (!FDamaged) {
      FNextBlock = FSavedNext;
      FLastBlock = FSavedLast;
    }
    return result;
  }
  if (oldBlockIdx > 0 && FDeferFrees) {
    FDeferredFrees.push_back(oldBlockIdx);
  } else if (oldBlockIdx > 0) {
    int32_t r = FreeChain(oldBlockIdx);
    // The new value is complete; a damaged old chain only leaks its blocks (the file is
    // marked damaged and refuses further writes until it is checked).
    (void)r;
  }
  int32_t r = WriteHeader();
  return r < 0 ? r : result;
}

void TQvlBlockedBinaryFile::CancelDeferredFree(int32_t blockIdx) {
  const auto it = std::find(FDeferredFrees.rbegin(), FDeferredFrees.rend(), blockIdx);
  if (it != FDeferredFrees.rend()) FDeferredFrees.erase(std::next(it).base());
}

int32_t TQvlBlockedBinaryFile::ReleaseDeferredFrees() {
  while (!FDeferredFrees.empty()) {
    const int32_t r = FreeChain(FDeferredFrees.back());
    if (r < 0 && !FDamaged) return r;
    // A damaged chain only leaks its blocks.
    FDeferredFrees.pop_back();
  }
  return 0;
}

int32_t TQvlBlockedBinaryFile::RebuildFreeChain(const std::vector<int32_t>& chainHeads) {
  FDeferredFrees.clear();
  const int32_t limit = BlockLimit();
  std::vector<uint8_t> used(size_t(limit) + 1, 0);
  for (const int32_t head : chainHeads) {
    if (head < 1 || head > limit || used[size_t(head)]) continue;
    int32_t last = head;
    const bool damaged = FDamaged;
    if (FindOldChainEnd(head, last) < 0) {
      FDamaged = damaged; // the record's value is reported by the check, not here
      continue;
    }
    // Walk the links from the head to the content's last block, at most limit steps.
    int32_t block = head;
    for (int32_t steps = 0; steps <= limit; ++steps) {
      if (block < 1 || block > limit || used[size_t(block)]) break;
      used[size_t(block)] = 1;
      if (block == last) {
        if (FVersion >= 5) {
          int32_t r = ReadBlock(block, FTempBlock.data());
          if (r < 0) return r;
          if (Link(FTempBlock.data()) != -1) {
            SetLink(FTempBlock.data(), -1);
            r = WriteBlock(block, FTempBlock.data());
            if (r < 0) return r;
          }
        }
        break;
      }
      int32_t r = ReadBlock(block, FTempBlock.data());
      if (r < 0) return r;
      block = Link(FTempBlock.data()) & MaxBlockNo;
    }
  }
  // The free blocks in ascending order, each naming the next; the last names LastBlock + 1.
  int32_t firstFree = FLastBlock + 1;
  for (int32_t n = limit; n >= 1; --n) {
    if (used[size_t(n)]) continue;
    std::fill(FTempBlock.begin(), FTempBlock.end(), uint8_t(0));
    SetLink(FTempBlock.data(), firstFree);
    const int32_t r = WriteBlock(n, FTempBlock.data());
    if (r < 0) return r;
    firstFree = n;
  }
  FNextBlock = firstFree;
  return WriteHeader();
}

int32_t TQvlBlockedBinaryFile::CreateBlockList(std::vector<TBlobBlockListItem>& blockList,
                                               int32_t& countBlocks, int32_t& firstFreeBlock) {
  // The blocks of the file, reduced to LastBlock: never more items than the file has blocks.
  countBlocks = BlockLimit();
  const bool short_ = int64_t(FLastBlock) + 1 > FileSize() / FBlockSize;
  firstFreeBlock = FNextBlock;
  blockList.assign(size_t(countBlocks), TBlobBlockListItem());
  for (int32_t n = 1; n <= countBlocks; ++n) {
    int32_t r = ReadBlock(n, FTempBlock.data());
    if (r < 0) return r;
    TBlobBlockListItem& item = blockList[size_t(n - 1)];
    item.NextBlockNo = Link(FTempBlock.data());
    FillBlockListItem(FTempBlock.data(), item);
  }
  return short_ ? 1 : 0;
}

// ---- TQvlMemoFile -----------------------------------------------------------------------

TQvlMemoFile::TQvlMemoFile(std::unique_ptr<TQvlClientStorage> storage)
    : TQvlBlockedBinaryFile(std::move(storage)) {
  FFixedBlockSize = true;
  FBlockSize = MemoBlockSize;
}

namespace {
constexpr int32_t MemoTextBytes = TQvlMemoFile::MemoBlockSize - 4;
bool IsTerminator(uint8_t c) {
  return c == 0 || c == 26;
}
} // namespace

template <class TVisit> int32_t TQvlMemoFile::WalkText(int32_t blockIdx, TVisit visit) {
  if (blockIdx == 0) return 0;
  if (blockIdx < 0 || blockIdx > BlockLimit()) return MarkDamaged(MemoDamaged);
  int32_t block = blockIdx;
  TChainBlocks chain(blockIdx);
  for (int32_t steps = 0;; ++steps) {
    int32_t r = ReadBlock(block, FWorkBlock.data());
    if (r < 0) return r;
    // The text ends at the block's first terminator; whatever the link says, it must be
    // one the chain rule allows (from version 5 on a block of zeros never ends a text, and
    // the last block of a chain always holds the terminator).
    const uint8_t* text = FWorkBlock.data() + 4;
    const uint8_t* end = std::find_if(text, text + MemoTextBytes, IsTerminator);
    const bool terminated = end != text + MemoTextBytes;
    const int32_t next = ChainStep(FVersion, Link(FWorkBlock.data()),
                                   terminated ? ccMayEnd : ccGoesOn, BlockLimit());
    if (next < 0) return MarkDamaged(MemoDamaged);
    for (const uint8_t* p = text; p < end; ++p)
      if (!visit(*p)) return 0;
    if (terminated) return chain.AllDistinct() ? 0 : MarkDamaged(MemoDamaged);
    if (steps >= BlockLimit() || !chain.Step(next)) return MarkDamaged(MemoDamaged);
    block = next;
  }
}

int32_t TQvlMemoFile::ReadMemo(int32_t blockIdx, AnsiString& memo, int32_t maxLen,
                               bool supressCrLf) {
  memo.clear();
  const size_t limit = maxLen < 0 ? SIZE_MAX : size_t(maxLen);
  return WalkText(blockIdx, [&](uint8_t c) {
    if (memo.size() >= limit) return false;
    if (c == 13) {
      if (supressCrLf) {
        memo += ' ';
      } else {
        if (memo.size() + 2 > limit) return false;
        memo += "\r\n";
      }
    } else if (c == 10) {
      memo += ' ';
    } else {
      memo += char(c);
    }
    return true;
  });
}

int32_t TQvlMemoFile::ReadString(int32_t blockIdx, AnsiString& s) {
  return ReadMemo(blockIdx, s, -1, false);
}

int32_t TQvlMemoFile::CalcMemoLength(int32_t blockIdx) {
  int64_t length = 0;
  int32_t r = WalkText(blockIdx, [&](uint8_t c) {
    length += c == 13 ? 2 : 1;
    return true;
  });
  return r < 0 ? r : int32_t(std::min<int64_t>(length, INT32_MAX));
}

int32_t TQvlMemoFile::WriteString(int32_t blockIdx, const AnsiString& s) {
  if (FDamaged) return BlobDamaged;
  if (s.empty()) return EndChain(0, blockIdx);
  BeginChain();
  uint8_t* buffer = FWorkBlock.data();
  int32_t first = 0, fill = 0, r = 0;
  auto put = [&](uint8_t c) -> int32_t {
    buffer[4 + fill++] = c;
    if (fill < MemoTextBytes) return 0;
    int32_t n = AllocateBlock(buffer, false);
    if (n < 0) return n;
    if (first == 0) first = n;
    fill = 0;
    return 0;
  };
  for (size_t i = 0; i < s.size() && r >= 0; ++i) {
    const uint8_t c = uint8_t(s[i]);
    if (c == 10) {
      r = put(13);
    } else if (c == 13) {
      r = put(13);
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      r = put(c);
    }
  }
  if (r >= 0) {
    std::fill(buffer + 4 + fill, buffer + FBlockSize, uint8_t(0));
    int32_t n = AllocateBlock(buffer, true);
    if (n < 0)
      r = n;
    else if (first == 0)
      first = n;
  }
  return EndChain(r < 0 ? r : first, blockIdx);
}

int32_t TQvlMemoFile::FindOldChainEnd(int32_t b, int32_t& last) {
  last = b;
  for (int32_t steps = 0;; ++steps) {
    int32_t r = ReadBlock(last, FTempBlock.data());
    if (r < 0) return r;
    const uint8_t* text = FTempBlock.data() + 4;
    if (std::any_of(text, text + MemoTextBytes, IsTerminator)) return 0;
    if (steps >= BlockLimit()) return MarkDamaged(MemoDamaged);
    r = NextInChain(FTempBlock.data(), last);
    if (r < 0) return r;
  }
}

void TQvlMemoFile::FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) {
  item.BlobSize = -1;
  item.IsLast = std::any_of(block + 4, block + FBlockSize, IsTerminator);
}

// ---- TQvlBlobFile -----------------------------------------------------------------------

TQvlBlobFile::TQvlBlobFile(std::unique_ptr<TQvlClientStorage> storage)
    : TQvlBlockedBinaryFile(std::move(storage)) {}

int32_t TQvlBlobFile::WriteData(int32_t blockIdx, const void* data, int32_t size) {
  if (FDamaged) return BlobDamaged;
  if (size <= 0) return EndChain(0, blockIdx);
  BeginChain();
  const uint8_t* source = static_cast<const uint8_t*>(data);
  uint8_t* buffer = FWorkBlock.data();
  StoreLE<int32_t>(buffer + 4, size);
  int32_t first = 0, offset = 8, done = 0, r = 0;
  while (done < size) {
    const int32_t piece = std::min(FBlockSize - offset, size - done);
    std::copy_n(source + done, piece, buffer + offset);
    std::fill(buffer + offset + piece, buffer + FBlockSize, uint8_t(0));
    done += piece;
    const int32_t n = AllocateBlock(buffer, done == size);
    if (n < 0) {
      r = n;
      break;
    }
    if (first == 0) first = n;
    offset = 4;
  }
  return EndChain(r < 0 ? r : first, blockIdx);
}

int32_t TQvlBlobFile::ReadBlobSize(int32_t blockIdx, int32_t& size) {
  if (blockIdx < 1 || blockIdx > BlockLimit()) return MarkDamaged(BlobDamaged);
  if (ReadBlock(blockIdx, FWorkBlock.data()) < 0) return MarkDamaged(BlobDamaged);
  size = LoadLE<int32_t>(FWorkBlock.data() + 4);
  // No chain can hold more than the blocks the file has, and an empty value has no chain:
  // a first block of length 0 is a block of zeros (or a file read past its end).
  const int64_t most = int64_t(BlockLimit()) * (FBlockSize - 4);
  if (size < 1 || size > most) return MarkDamaged(BlobDamaged);
  return 0;
}

int32_t TQvlBlobFile::ReadString(int32_t blockIdx, AnsiString& s) {
  s.clear();
  if (blockIdx == 0) return 0;
  int32_t size = 0;
  int32_t r = ReadBlobSize(blockIdx, size);
  if (r < 0) return r;
  s.resize(size_t(size));
  int32_t offset = 8, done = 0;
  TChainBlocks chain(blockIdx);
  while (true) {
    const int32_t piece = std::min(FBlockSize - offset, size - done);
    std::copy_n(FWorkBlock.data() + offset, piece, s.data() + done);
    done += piece;
    const int32_t link = Link(FWorkBlock.data());
    const int32_t next = ChainStep(FVersion, link, done >= size ? ccEnds : ccGoesOn, BlockLimit());
    if (done >= size) {
      // The block where the value ends ends its chain by the chain rule, or, in a chain
      // freed by a flush that the record's own file did not see yet, links on to the free
      // chain as it was then: a block on it, or its end (LastBlock + 1; freed blocks are
      // reused first, so the file has not grown since while the chain still reads). A
      // link on to anywhere else is a stored length lowered below what the chain holds.
      const bool ends = next == 0 || link == FLastBlock + 1 || OnFreeChain(link & MaxBlockNo);
      if (ends && chain.AllDistinct()) return 0;
      s.clear();
      return MarkDamaged(BlobDamaged);
    }
    // A chain that ends before the stored length does not hold it.
    if (next < 1 || !chain.Step(next) || ReadBlock(next, FWorkBlock.data()) < 0) {
      s.clear();
      return MarkDamaged(BlobDamaged);
    }
    offset = 4;
  }
}

int32_t TQvlBlobFile::CalcBlobLength(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  int32_t size = 0;
  int32_t r = ReadBlobSize(blockIdx, size);
  return r < 0 ? r : size;
}

int32_t TQvlBlobFile::ReadBlobType(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  int32_t size = 0;
  int32_t r = ReadBlobSize(blockIdx, size);
  if (r < 0) return r;
  return size < 2 ? 0 : LoadLE<int16_t>(FWorkBlock.data() + 8);
}

int32_t TQvlBlobFile::FindOldChainEnd(int32_t b, int32_t& last) {
  int32_t size = 0;
  int32_t r = ReadBlobSize(b, size);
  if (r < 0) return r;
  last = b;
  int64_t covered = FBlockSize - 8;
  while (covered < size) {
    r = NextInChain(FWorkBlock.data(), last);
    if (r < 0) return r;
    r = ReadBlock(last, FWorkBlock.data());
    if (r < 0) return r;
    covered += FBlockSize - 4;
  }
  return 0;
}

void TQvlBlobFile::FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) {
  item.BlobSize = LoadLE<int32_t>(block + 4);
  item.IsLast = false;
}
