// Any bytes as a table file: opening them as a heap data file, a B+tree data file, an
// index file, a memo file or a blob file, then reading, stepping, searching and changing
// what opened must end in an engine error or a result, never a crash, an out-of-bounds
// access, a hang or an allocation beyond the file.
//
// Input: byte 0 chooses the file kind (value mod 5: heap data file, B+tree data file,
// index file, memo file, blob file) and varies the keys and values written; the rest is
// the file.
//
// With ORMIDAL_TABLE_SEEDS=<dir> in the environment the target first writes valid small
// files of every kind (and every heap level) into <dir>, to start a corpus from.
#include "MemoryFileSystem.h"
#include "QvlBPlusDataFile.h"
#include "QvlBlobFile.h"
#include "QvlColumnDefs.h"
#include "QvlCommon.h"
#include "QvlFieldCodecs.h"
#include "QvlHeapDataFile.h"
#include "QvlIndexFile.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "hvCrypt.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The order is fixed by the names table in LLVMFuzzerTestOneInput, which is indexed by these
// values. WriteSeeds also stores them as the first byte of its files, so reordering would turn
// saved inputs into other kinds.
enum TKind { fkHeap, fkBPlus, fkIndex, fkMemo, fkBlob };

// One manager serves all inputs of the process. It is made on first use and not deleted, so no
// destructor of it runs at exit while something might still refer to it.
TQvlPageManager& Manager() {
  static TQvlPageManager* pm = [] {
    auto* m = new TQvlPageManager;
    m->RegisterClient(1, 4096);
    return m;
  }();
  return *pm;
}

// The storage gets the address of fs, so fs has to outlive it. It comes back unopened: RunDataFile
// opens it itself, the index and block runs go through the file object's Open.
std::unique_ptr<TQvlClientStorage> Storage(TMemoryFileSystem& fs, const std::string& name) {
  auto s = std::make_unique<TQvlClientStorage>(&Manager(), nullptr, 1, &fs);
  s->SetName(name);
  return s;
}

// The order of the columns matters: WriteSeeds writes a record id into the first four bytes of a
// record and fetches NAME as column 1. N is a qctInt16 below level 3 and a qctLongInt from there
// on.
void MakeColumns(TQvlColumnDefs& columns, int16_t level) {
  columns.Add(TQvlColumnDef::CreateColumnDef(
      "_XXX", TQvlDataType::GetDataType(qctRecordId, false, level), 0));
  columns.Add(TQvlColumnDef::CreateStringColumnDef(
      "NAME", TQvlDataType::GetStringType(qctString, true, 20, "Quorvel", level), "Quorvel",
      qcoNullable));
  columns.Add("N", TQvlDataType::GetDataType(level >= 3 ? qctLongInt : qctInt16, false, level), 0);
}

void UseDataFile(TQvlDataFile& f, TQvlColumnDefs& columns, uint8_t selector) {
  const int32_t size = columns.RecordSize();
  // The columns were read from the input, so the size can be anything. Below 4 the StoreLE further
  // down would write past the record.
  if (size < 4 || size >= 32768) return;
  std::vector<uint8_t> record(size_t(size), selector);
  int32_t recNo = f.GetFirstRecordNo();
  // Damaged links may lead in a circle, so the walk ends after 64 records even if the file still
  // names a next one.
  for (int steps = 0; recNo > 0 && steps < 64; ++steps) {
    f.ReadRecord(recNo, record.data());
    recNo = f.GetNextRecordNo(recNo);
  }
  f.GetPrevRecordNo(f.GetLastRecordNo());
  f.ReadRecord(selector, record.data());
  // Selector 6 gives id 1006, and DeleteRecord below is passed the same number. The bytes after
  // the id stay as the buffer last held them.
  StoreLE<int32_t>(record.data(), 1000 + selector);
  f.InsertRecord(record.data());
  f.WriteRecord(1, record.data());
  f.DeleteRecord(1000 + selector);
  f.IndexNames().push_back("fuzzed");
  f.WriteIndexNames();
  // Caught here so that Clear and Flush still run. An engine error from the other calls ends the
  // whole run in LLVMFuzzerTestOneInput.
  try {
    f.ObtainNewRecordId();
  } catch (const EQvlEngine&) {
  }
  // Bit 0 is independent of the kind: selectors 0 and 10 keep a heap file's records, 5 and 15
  // clear them.
  if (selector & 1) f.Clear();
  f.Flush();
}

void RunDataFile(TMemoryFileSystem& fs, bool bplus, uint8_t selector) {
  TQvlServices services(1);
  ThvCryptor cryptor;
  // Bit 1 picks the key, again for both kinds: 10 (heap) and 6 (B+tree) use the first one, 0 and 1
  // the second.
  cryptor.SetKey(selector & 2 ? "fuzz" : "");
  auto storage = Storage(fs, "t.qvlt");
  try {
    storage->Open(false, false);
  } catch (const std::exception&) {
    return;
  }
  std::unique_ptr<TQvlDataFile> f;
  if (bplus)
    f = std::make_unique<TQvlBPlusDataFile>(&services, std::move(storage));
  else
    f = std::make_unique<TQvlHeapDataFile>(&services, std::move(storage));
  // Empty until Open fills them from the file. UseDataFile then sizes its record by these columns
  // and not by those of MakeColumns.
  TQvlColumnDefs columns;
  TQvlNamedDefs types, checks, keys, foreign;
  int32_t capacity = 0;
  std::string collation;
  try {
    f->Open(false, false, &cryptor, capacity, collation, &types, &columns, &checks, &keys,
            &foreign);
  } catch (const EQvlEngine&) {
    return;
  }
  UseDataFile(*f, columns, selector);
}

void RunIndexFile(TMemoryFileSystem& fs, uint8_t selector) {
  TQvlServices services(1);
  TQvlColumnDefs columns;
  MakeColumns(columns, 6);
  // The compare function keeps the address of order, and order that of columns, so both are
  // declared before f and outlive it.
  TQvlKeyOrder order{&columns, 6, 0, QuorvelLocale};
  TQvlIndexFile f(&services, 6, Storage(fs, "t!i.qvli"));
  f.SetName("i");
  f.SetCompareFunction(TVglFun{&IndexLessFunction, &order});
  if (f.Open() != 0) return;
  // The file's version is known only after Open. The compare function sees the change through its
  // pointer, so the calls below compare keys at the file's own level instead of the assumed 6.
  order.Level = f.Version();
  const int32_t size = f.IndSize();
  // IndSize comes from the opened file and sizes the key buffer, so the upper bound also limits
  // what a damaged header can make this function allocate.
  if (size <= 4 || size > 40000) return;
  std::vector<uint8_t> key(size_t(size), 0);
  // Both walks share the counter, which bounds them on a circular chain. The first makes at most
  // 199 steps forward; if it ends at step 3, the backward walk may still make 396.
  int steps = 0;
  if (f.Erster_Index(key.data()) == 0)
    while (++steps < 200 && f.Naechster_Index(key.data()) == 0) {
    }
  if (f.Letzter_Index(key.data()) == 0)
    while (++steps < 400 && f.Vorheriger_Index(key.data()) == 0) {
    }
  std::fill(key.begin(), key.end(), selector);
  f.Suche_Index(key.data());
  // Filled again because the search gets a writable pointer and may have changed the key.
  std::fill(key.begin(), key.end(), selector);
  f.Add_Index(key.data(), size);
  f.Loesche_Index(key.data());
  f.ItemCount();
  f.Flush();
  f.Close();
}

void RunBlockFile(TMemoryFileSystem& fs, bool memo, uint8_t selector) {
  std::unique_ptr<TQvlBlockedBinaryFile> f;
  if (memo)
    f = std::make_unique<TQvlMemoFile>(Storage(fs, "t.qvlm"));
  else
    f = std::make_unique<TQvlBlobFile>(Storage(fs, "t.qvlb"));
  // Set before Open. Both kinds meet both versions: memo selectors 3 and 8 give 6 and 4, blob
  // selectors 9 and 4 likewise.
  f->SetVersion(selector & 1 ? 6 : 4);
  if (f->Open(false, false) != 0) return;
  AnsiString s;
  // Blocks are read from 1, so a last block of zero or less skips the loop; 32 bounds the work on
  // a large file.
  const int32_t last = std::min(f->LastBlock(), 32);
  for (int32_t b = 1; b <= last; ++b) {
    f->ReadString(b, s);
    // The same flag chose the class above, which is what makes the static_cast valid.
    if (memo)
      static_cast<TQvlMemoFile&>(*f).CalcMemoLength(b);
    else
      static_cast<TQvlBlobFile&>(*f).ReadBlobType(b);
  }
  // Block 0 asks for a new value, another number rewrites the value there. The length is at least
  // 1 and grows with the selector: 3 writes 10 characters, 254 writes 763.
  f->WriteString(last >= 1 ? 1 : 0, std::string(size_t(selector) * 3 + 1, 'v'));
  f->WriteString(0, "short\nvalue");
  std::vector<TBlobBlockListItem> list;
  int32_t count, firstFree;
  f->CreateBlockList(list, count, firstFree);
  f->Flush();
  f->Close();
}

// Writes the layout that LLVMFuzzerTestOneInput reads: selector byte, then the file. The directory
// must exist, since ofstream creates none.
void WriteSeed(const std::string& dir, const std::string& name, uint8_t selector,
               const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(selector));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteSeeds(const char* dir) {
  TQvlServices services(1);
  for (int16_t level = 1; level <= 6; ++level) {
    TMemoryFileSystem fs;
    ThvCryptor cryptor;
    TQvlColumnDefs columns;
    MakeColumns(columns, level);
    TQvlHeapDataFile f(&services, Storage(fs, "t.qvlt"));
    if (f.NewFile(level, &cryptor, 100, "", nullptr, &columns, nullptr, nullptr, nullptr) != 0)
      continue;
    std::vector<uint8_t> record(size_t(columns.RecordSize()), 0x31);
    f.InsertRecord(record.data());
    f.InsertRecord(record.data());
    // Flushed before fs.File is read, so that the seed holds the inserted records and not only
    // what had reached the storage so far.
    f.Flush();
    WriteSeed(dir, "heap" + std::to_string(level), fkHeap, fs.File("t.qvlt"));
  }
  {
    TMemoryFileSystem fs;
    ThvCryptor cryptor;
    TQvlColumnDefs columns;
    MakeColumns(columns, 6);
    TQvlBPlusDataFile f(&services, Storage(fs, "t.qvlt"));
    if (f.NewFile(6, &cryptor, 100, "", nullptr, &columns, nullptr, nullptr, nullptr) == 0) {
      std::vector<uint8_t> record(size_t(columns.RecordSize()), 0x31);
      for (int32_t id = 1; id <= 40; ++id) {
        // Each record gets its own id, 1 to 40, while the heap seed above inserts identical bytes
        // twice.
        StoreLE<int32_t>(record.data(), id);
        f.InsertRecord(record.data());
      }
      f.Flush();
      WriteSeed(dir, "bplus", fkBPlus, fs.File("t.qvlt"));
    }
  }
  for (int16_t level : {6, 5, 3}) {
    TMemoryFileSystem fs;
    TQvlColumnDefs columns;
    MakeColumns(columns, level);
    TQvlKeyOrder order{&columns, level, 0, QuorvelLocale};
    TQvlIndexFile f(&services, level, Storage(fs, "t!i.qvli"));
    auto def = std::make_unique<TQvlSortDef>("i");
    BuildFieldListDefinition("NAME,-N", columns, level, false, *def);
    f.SetIndexDefinition(std::move(def));
    f.SetName("i");
    f.SetCompareFunction(TVglFun{&IndexLessFunction, &order});
    if (f.NewStorage(level, level == 6 ? 4096 : 1024) != 0) continue;
    for (int32_t i = 1; i <= 60; ++i) {
      std::vector<uint8_t> record(size_t(columns.RecordSize()), 0);
      // Names come unsorted and repeat: i = 1 gives n7, i = 2 n14, i = 5 n4, and i = 32 gives n7
      // again. Entries with equal names differ only by the i handed to CalcIndexInfoH.
      const std::string name = "n" + std::to_string(i * 7 % 31);
      SetAnsiStrField(record.data(), columns.GetColumnDef(1)->Position,
                      columns.GetColumnDef(1)->Size, false, name.data(), int32_t(name.size()),
                      level, true);
      TQvlLongIndexInfo info;
      const int32_t size = CalcIndexInfoH(record.data(), f.IndexDef(), i, info, columns, level);
      // The key is zeroed to the full entry size and only the computed part copied in, so a
      // fixed-size index gets defined bytes after it. A variable-size index is passed just the
      // computed length.
      std::vector<uint8_t> key(size_t(f.IndSize()), 0);
      std::memcpy(key.data(), &info, size_t(size));
      f.Add_Index(key.data(), f.IndexDef().IsVarSize ? size : f.IndSize());
    }
    f.Flush();
    f.Close();
    WriteSeed(dir, "index" + std::to_string(level), fkIndex, fs.File("t!i.qvli"));
  }
  for (bool memo : {true, false}) {
    TMemoryFileSystem fs;
    std::unique_ptr<TQvlBlockedBinaryFile> f;
    if (memo)
      f = std::make_unique<TQvlMemoFile>(Storage(fs, "t.m"));
    else
      f = std::make_unique<TQvlBlobFile>(Storage(fs, "t.m"));
    f->SetBlockSize(64);
    if (f->NewFile() != 0) continue;
    // With blocks of 64 bytes, 300 characters need several blocks. Rewriting the value at a with 8
    // characters then gives the seed a value that has shrunk.
    const int32_t a = f->WriteString(0, std::string(300, 'a'));
    f->WriteString(0, "b\nc");
    f->WriteString(a, "replaced");
    f->Flush();
    f->Close();
    WriteSeed(dir, memo ? "memo" : "blob", memo ? fkMemo : fkBlob, fs.File("t.m"));
  }
}

} // namespace

// libFuzzer calls this once before the first input; fuzzing goes on after the seeds are written.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ORMIDAL_TABLE_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t selector = data[0];
  TMemoryFileSystem fs;
  const TKind kind = TKind(selector % 5);
  // Indexed by TKind. Each name must match the one its Run function opens; both data file kinds
  // share t.qvlt.
  static const char* const names[] = {"t.qvlt", "t.qvlt", "t!i.qvli", "t.qvlm", "t.qvlb"};
  // A one-byte input stores an empty file. The file system is new for each input, so changes made
  // to the file do not reach the next one.
  fs.Store()->Files[names[kind]] = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
  // Only engine and page manager errors count as a refusal. Another exception type leaves the
  // function, and libFuzzer reports it as a crash.
  try {
    switch (kind) {
    case fkHeap:
    case fkBPlus:
      RunDataFile(fs, kind == fkBPlus, selector);
      break;
    case fkIndex:
      RunIndexFile(fs, selector);
      break;
    case fkMemo:
    case fkBlob:
      RunBlockFile(fs, kind == fkMemo, selector);
      break;
    }
  } catch (const EQvlEngine&) {
  } catch (const EQvlPageManager&) {
  }
  return 0;
}
