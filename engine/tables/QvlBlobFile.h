// Memo and blob files: fixed-size blocks read and written through the page manager (one
// page is one block). A value is a chain of blocks; the record keeps the number of the
// chain's first block (0 for an empty value). Freed chains go onto one free chain.
//
// Block 0 (not enciphered, little-endian):
//   0  int32 NextBlock   first block of the free chain; LastBlock + 1 when none is free
//   4  int32 LastBlock   highest block in use or free (0 in an empty file)
//   8  int32 BlockSize   block size in bytes; 0 reads as 4096 (the memo file: always 256)
// Every other block is enciphered whole with the table's cipher. A free block holds the
// next free block in its first four bytes.
//
// Memo block: int32 NextBlock, then 252 ANSI text bytes; the text ends at the first byte 0
// or 26, and a block without one continues in NextBlock. Line breaks are stored as CR.
// Blob blocks: first int32 NextBlock, int32 BlobSize (total bytes), data from 8; later
// ones int32 NextBlock, data from 4. From version 5 on the last block of every chain has
// NextBlock -1; older files end a chain by its content (terminator, BlobSize).
//
// A new value is written as a fresh chain before the old chain is freed, so a failure
// leaves the record's old value readable and never hands out blocks still in use.
#pragma once

#include "hvTexts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlClientStorage;
class TQvlStoragePageSite;
class TQvlEncryption;

struct TBlobBlockListItem {
  int32_t BlobSize = 0;
  int32_t NextBlockNo = 0;
  int32_t RecordNo = 0;
  int32_t FieldNo = 0;
  bool IsLast = false;
};

class TQvlBlockedBinaryFile {
public:
  // Block numbers above this are never allocated (error 156).
  static constexpr int32_t MaxBlockNo = 0x0FFFFFFF;
  static constexpr int32_t MaxBlockSize = 65768;

  explicit TQvlBlockedBinaryFile(std::unique_ptr<TQvlClientStorage> storage);
  virtual ~TQvlBlockedBinaryFile();
  TQvlBlockedBinaryFile(const TQvlBlockedBinaryFile&) = delete;
  TQvlBlockedBinaryFile& operator=(const TQvlBlockedBinaryFile&) = delete;

  // Creates the file with the header {1, 0, block size}: 0, or -3 on any failure.
  int32_t NewFile();
  // 0, or -2 when the file cannot be opened or its header cannot be read or paged (the
  // storage is closed again). A header that is read but inconsistent opens the file as
  // damaged: reads work, writes are refused with -113.
  int32_t Open(bool readOnly, bool exclusive);
  void Close();
  // 0, or -3 when the page manager cannot write the blocks.
  int32_t Flush();
  void UpdateDir();
  // Drops cached blocks and reads the header again (another session changed the file).
  int32_t Update();
  // Discards unflushed changes and reads the header again.
  int32_t Undo();
  bool IsOpen() const;
  // Frees every block: the header {1, 0, block size}, the file cut to block 0.
  int32_t Empty();
  // Takes cipher, fixed-size flag, block size and damaged flag.
  void Assign(const TQvlBlockedBinaryFile& file);
  // Reads a value of file and writes it here as a new value: its first block, or a
  // negative code.
  int32_t CopyFrom(TQvlBlockedBinaryFile& file, int32_t blockIdx);

  // The value of the chain at blockIdx (memo: with CR LF line breaks): 0 or a negative
  // code. Block 0 is the empty value.
  virtual int32_t ReadString(int32_t blockIdx, AnsiString& s) = 0;
  // Writes s as a new chain, then frees the chain at blockIdx (0: none). The new first
  // block (0 for an empty value) or a negative code (the old value stays).
  virtual int32_t WriteString(int32_t blockIdx, const AnsiString& s) = 0;
  virtual int32_t Check() { return 0; }

  // Deferred frees: while set, the chain a new value replaces is only noted; its blocks
  // join the free chain at ReleaseDeferredFrees (the table's flush), so that until the
  // records that still name them are flushed no other value reuses them. Undo and Empty
  // forget the noted chains.
  void SetDeferFrees(bool defer) { FDeferFrees = defer; }
  bool HasDeferredFrees() const { return !FDeferredFrees.empty(); }
  // The chain at blockIdx is in use again (a change that replaced it failed).
  void CancelDeferredFree(int32_t blockIdx);
  // Frees every noted chain: 0 or the first negative code (the others stay noted).
  int32_t ReleaseDeferredFrees();
  // Makes the free chain anew from the chains still in use (their first blocks): every
  // block of 1 .. LastBlock that no chain uses becomes free, in ascending order, and the
  // last block of each used chain ends it again (version 5 on). Chains are followed by
  // their content (a memo's terminator, a blob's size), as an older file's are; a chain
  // that runs outside the file or into a block already taken ends where it goes wrong.
  // 0 or a negative code.
  int32_t RebuildFreeChain(const std::vector<int32_t>& chainHeads);

  // What a chain's block holds of its value: the value goes on past it, may end in it (a
  // memo block with a terminator: a memo holding NUL or Ctrl-Z goes on after it), or ends
  // in it (a blob block where the value's length is covered).
  enum TChainContent : uint8_t { ccGoesOn, ccMayEnd, ccEnds };
  // The one rule by which every walk along a chain (the readers and the table check) goes
  // on from a block with this link and content: the next block (> 0), 0 where the chain
  // ends, -1 where it is broken. From version 5 on a chain ends exactly at the block whose
  // link is -1, and only where its value may end; a blob block that covers the length
  // links to nothing else. Before version 5 the content alone ends a chain. Every other
  // link must name a block in 1 .. limit (its top four bits aside).
  static int32_t ChainStep(int16_t version, int32_t link, TChainContent content, int32_t limit);

  // For the table check: one item per block 1 .. countBlocks. A negative read error, 1 when
  // the file holds fewer blocks than LastBlock says, else 0.
  int32_t CreateBlockList(std::vector<TBlobBlockListItem>& blockList, int32_t& countBlocks,
                          int32_t& firstFreeBlock);

  int16_t Version() const { return FVersion; }
  void SetVersion(int16_t version) { FVersion = version; }
  TQvlEncryption* Encryption() const { return FEncryption; }
  void SetEncryption(TQvlEncryption* encryption) { FEncryption = encryption; }
  int32_t BlockSize() const { return FBlockSize; }
  // Before NewFile; the memo file's block size stays 256.
  void SetBlockSize(int32_t blockSize);
  bool FixedBlockSize() const { return FFixedBlockSize; }
  bool Damaged() const { return FDamaged; }
  int64_t FileSize() const;
  int32_t NextBlock() const { return FNextBlock; }
  int32_t LastBlock() const { return FLastBlock; }
  TQvlClientStorage* Storage() const { return FStorage.get(); }

protected:
  // Block n into buffer, deciphered: 0 or -2.
  int32_t ReadBlock(int32_t n, uint8_t* buffer);
  // Block n from buffer (enciphered on the way, buffer unchanged afterwards): 0 or -3.
  int32_t WriteBlock(int32_t n, uint8_t* buffer);
  int32_t WriteHeader();
  int32_t ReadHeader();
  // Writes buffer as the next block of a chain being built; the block number or a
  // negative code. The block's NextBlock is the block the following allocation returns
  // (-1 when last).
  int32_t AllocateBlock(uint8_t* buffer, bool last);
  // Puts the chain at b onto the free chain: 0 or a negative code.
  int32_t FreeChain(int32_t b);
  // The last block of a chain of a file before version 5, found from its content.
  virtual int32_t FindOldChainEnd(int32_t b, int32_t& last) = 0;
  virtual void FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) = 0;
  // Starts a chain write: remembers the header copies so a failure can restore them.
  void BeginChain();
  // Ends a chain write: on failure restores the header copies (unless the failure marked
  // the file damaged); on success frees the old chain and writes the header.
  int32_t EndChain(int32_t result, int32_t oldBlockIdx);
  // The next block of a chain: in 1 .. LastBlock, else -112 and the file is damaged.
  int32_t NextInChain(const uint8_t* block, int32_t& next);
  // The blocks a chain can use: none beyond LastBlock or beyond the file. Bounds every
  // walk along a chain and every size read from a block.
  int32_t BlockLimit() const;
  // Whether block lies on the free chain (a walk of it, bounded by the file's blocks).
  bool OnFreeChain(int32_t block);
  int32_t MarkDamaged(int32_t code) {
    FDamaged = true;
    return code;
  }

  std::unique_ptr<TQvlClientStorage> FStorage;
  std::unique_ptr<TQvlStoragePageSite> FPage;
  TQvlEncryption* FEncryption = nullptr;
  bool FFixedBlockSize = false;
  int32_t FBlockSize = 512;
  int16_t FVersion = 6;
  int32_t FNextBlock = 1;
  int32_t FLastBlock = 0;
  bool FDamaged = false;
  std::vector<uint8_t> FWorkBlock, FTempBlock;

private:
  void AllocateBuffers();
  int32_t FSavedNext = 0, FSavedLast = 0;
  bool FDeferFrees = false;
  std::vector<int32_t> FDeferredFrees;
};

class TQvlMemoFile : public TQvlBlockedBinaryFile {
public:
  static constexpr int32_t MemoBlockSize = 256;
  explicit TQvlMemoFile(std::unique_ptr<TQvlClientStorage> storage);

  int32_t ReadString(int32_t blockIdx, AnsiString& s) override;
  int32_t WriteString(int32_t blockIdx, const AnsiString& s) override;
  // maxLen < 0: no limit. CR reads as CR LF (a space with supressCrLf), LF as a space.
  int32_t ReadMemo(int32_t blockIdx, AnsiString& memo, int32_t maxLen, bool supressCrLf);
  // The length ReadString delivers, or a negative code.
  int32_t CalcMemoLength(int32_t blockIdx);

protected:
  int32_t FindOldChainEnd(int32_t b, int32_t& last) override;
  void FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) override;

private:
  // Walks the chain's text bytes until the terminator; visit answers false to stop.
  template <class TVisit> int32_t WalkText(int32_t blockIdx, TVisit visit);
};

class TQvlBlobFile : public TQvlBlockedBinaryFile {
public:
  explicit TQvlBlobFile(std::unique_ptr<TQvlClientStorage> storage);

  int32_t ReadString(int32_t blockIdx, AnsiString& s) override;
  int32_t WriteString(int32_t blockIdx, const AnsiString& s) override {
    return WriteData(blockIdx, s.data(), int32_t(s.size()));
  }
  int32_t WriteData(int32_t blockIdx, const void* data, int32_t size);
  // The first block's BlobSize, or -113 (damaged).
  int32_t CalcBlobLength(int32_t blockIdx);
  // The first two data bytes as a signed 16-bit number; 0 for a value shorter than 2.
  int32_t ReadBlobType(int32_t blockIdx);

protected:
  int32_t FindOldChainEnd(int32_t b, int32_t& last) override;
  void FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) override;

private:
  // BlobSize of the first block, checked against what LastBlock blocks can hold.
  int32_t ReadBlobSize(int32_t blockIdx, int32_t& size);
};
