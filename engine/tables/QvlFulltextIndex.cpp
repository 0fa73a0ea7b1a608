/*
 * Finds which records of a table contain given words, and keeps the on-disk data for that. Text is
 * cut at separator characters into words, whose count changes are staged per record in a sorted
 * buffer. ApplyScan then turns each changed word into a record number of the dictionary relation
 * and merges the changes into B-tree entries keyed by word id and record number. Searches run the
 * other way: a parsed condition is prepared against the index and evaluated into a bit list of
 * records. A file must be opened or created before the dictionary is set, and staged words reach
 * the tree only through ApplyScan, which Flush does not call.
 */
#include "QvlFulltextIndex.h"

#include "AnsiCodePage.h"
#include "QvlBTree.h"
#include "QvlBitArray.h"
#include "QvlFulltextSearch.h"
#include "QvlIndexFile.h"
#include "QvlPageMan.h"
#include "QvlRelation.h"
#include "QvlTableBytes.h"
#include "hvFileSystem.h"

#include <algorithm>
#include <cstring>
#include <limits>

// ---- search results ----------------------------------------------------------------------------

TQvlFulltextResult::TQvlFulltextResult(int32_t maxRecordCount)
    : FHitList(std::make_unique<TQvlBitArray>(std::max(maxRecordCount, 0))) {}

// A negative record count gives an empty list here, as in the other constructor, so a result can
// be built before the number of records is known.
TQvlFulltextResult::TQvlFulltextResult(TQvlFulltextColumns columns, std::string searchExpression,
                                       int32_t maxRecordCount)
    : FColumns(std::move(columns)), FSearchText(std::move(searchExpression)),
      FHitList(std::make_unique<TQvlBitArray>(std::max(maxRecordCount, 0))) {}

TQvlFulltextResult::~TQvlFulltextResult() = default;

// The new list is built with the source's length first, so the bit copy works on two lists of
// equal size.
std::unique_ptr<TQvlFulltextResult> TQvlFulltextResult::CreateCopy(const TQvlFulltextResult& s) {
  auto copy = std::make_unique<TQvlFulltextResult>(s.FColumns, s.FSearchText, s.MaxRecordCount());
  TQvlBitArray::AssignBitArray(*copy->FHitList, *s.FHitList);
  return copy;
}

int32_t TQvlFulltextResult::MaxRecordCount() const {
  return FHitList->Length();
}

// The bits are copied into a fresh list that replaces the old one at the end, so an exception
// while allocating leaves the result unchanged.
void TQvlFulltextResult::SetMaxRecordCount(int32_t count) {
  // A shorter list loses the bits beyond its end.
  auto list = std::make_unique<TQvlBitArray>(std::max(count, 0));
  for (int32_t i = 0; i < list->Length() && i < FHitList->Length(); ++i)
    if (FHitList->TestBit(i)) list->SetBit(i);
  FHitList = std::move(list);
}

void TQvlFulltextResult::Clear() {
  FHitList->Clear();
}

void TQvlFulltextResult::Fill() {
  FHitList->Fill();
}

// Record numbers count from 1 and bits from 0: with a maximum of 10, record 10 sets bit 9, while
// records 0 and 11 are ignored without an error. The second argument is not used, and the answer
// is 0 in both cases.
int32_t TQvlFulltextResult::AppendReference(int32_t recordNo, int32_t) {
  if (recordNo >= 1 && recordNo <= MaxRecordCount()) FHitList->SetBit(recordNo - 1);
  return 0;
}

void TQvlFulltextResult::RemoveReference(int32_t recordNo) {
  if (recordNo >= 1 && recordNo <= MaxRecordCount()) FHitList->ResetBit(recordNo - 1);
}

bool TQvlFulltextResult::IsIncluded(int32_t recordNo) const {
  return recordNo >= 1 && recordNo <= MaxRecordCount() && FHitList->TestBit(recordNo - 1);
}

// Counts by testing each bit, so the cost grows with the record count and not with the number of
// hits; keep the value instead of calling this in a loop.
int32_t TQvlFulltextResult::HitCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < MaxRecordCount(); ++i)
    n += FHitList->TestBit(i) ? 1 : 0;
  return n;
}

// The record numbers come out in ascending order without duplicates, because the bits are walked
// from the lowest up.
std::vector<int32_t> TQvlFulltextResult::Hits() const {
  std::vector<int32_t> hits;
  for (int32_t i = 0; i < MaxRecordCount(); ++i)
    if (FHitList->TestBit(i)) hits.push_back(i + 1);
  return hits;
}

void TQvlFulltextResult::AndFTResult(const TQvlFulltextResult& other) {
  TQvlBitArray::AndBitArray(*FHitList, *other.FHitList);
}

void TQvlFulltextResult::OrFTResult(const TQvlFulltextResult& other) {
  TQvlBitArray::OrBitArray(*FHitList, *other.FHitList);
}

// Adds the records that the other result does not contain. With 10 records held in 2 bytes,
// inverting also sets bits 10 to 15, which are then reset.
void TQvlFulltextResult::OrNotFTResult(const TQvlFulltextResult& other) {
  TQvlBitArray::OrNotBitArray(*FHitList, *other.FHitList);
  // The inverted bits beyond the length are no records.
  for (int32_t i = MaxRecordCount(); i < FHitList->MaxBytes() * 8; ++i)
    FHitList->ResetBit(i);
}

// The argument uses the same numbering as the hit list: bit 0 stands for record 1.
// CopyFromBitArray reads it the same way.
void TQvlFulltextResult::IntersectWithBitArray(const TQvlBitArray& bits) {
  for (int32_t i = 0; i < MaxRecordCount(); ++i)
    if (!bits.TestBit(i)) FHitList->ResetBit(i);
}

void TQvlFulltextResult::CopyFromBitArray(const TQvlBitArray& bits) {
  for (int32_t i = 0; i < MaxRecordCount(); ++i)
    FHitList->AssignBit(i, bits.TestBit(i));
}

// Mode 1 replaces the bookmarks with the hits, 2 flips the hits, 3 removes the hits and 6 keeps
// only bookmarks that are also hits. Any other mode leaves the list as it is.
void TQvlFulltextResult::ApplyToBookmarks(TQvlBookmarkList& bookmarks, int32_t mode) const {
  switch (mode) {
  case 1:
    bookmarks.Clear();
    for (int32_t recNo : Hits())
      bookmarks.Append(recNo);
    break;
  case 2:
    for (int32_t recNo : Hits())
      bookmarks.Flip(recNo);
    break;
  case 3:
    for (int32_t recNo : Hits())
      bookmarks.Delete(recNo);
    break;
  case 6: {
    // The records to drop are gathered first and deleted afterwards, so the list does not change
    // while FindNext is still walking it by position.
    std::vector<int32_t> drop;
    for (int32_t i = bookmarks.FindFirst(); i >= 0; i = bookmarks.FindNext(i)) {
      const int32_t recNo = bookmarks.GetItem(i);
      if (!IsIncluded(recNo)) drop.push_back(recNo);
    }
    for (int32_t recNo : drop)
      bookmarks.Delete(recNo);
    break;
  }
  default:
    break;
  }
}

// ---- the keyword buffer ------------------------------------------------------------------------

TKeywordBuffer::TKeywordBuffer() : FKeywords(TWordLess{this}) {}

// The map is emptied before the collation changes, because its nodes are sorted by the old rules
// and lookups under new ones would go astray. Words staged so far are lost.
void TKeywordBuffer::SetCollation(uint32_t localeId, TStrCmpOptions options) {
  FKeywords.clear();
  FLocaleId = localeId;
  FStrCmpOptions = options;
}

// The dictionary column's order: the common part decides, and a word that is the start
// of the other is the smaller.
bool TKeywordBuffer::TWordLess::operator()(const std::u16string& a, const std::u16string& b) const {
  // Words that compare equal under the collation share one node, and the spelling that came first
  // stays as its key. The comparison reads the settings through Owner, so it must keep pointing at
  // the buffer that holds the map.
  const int c = LocaleCompareW(a, b, Owner->FStrCmpOptions, Owner->FLocaleId);
  return c < 0;
}

// Stages one occurrence change. Touched collects the column bits to be rewritten in the stored
// entry and Present their new values, while FrequencyChange sums the counts over the columns. Only
// the last reference is compared with recordNo, so a record's changes have to arrive together;
// coming back to it after another record starts a second reference.
void TKeywordBuffer::ChangeWordFrequency(const std::u16string& word, int32_t recordNo,
                                         uint64_t columnMask, int16_t columnNo, int32_t delta) {
  TNode& node = FKeywords[word];
  // Counts are held in 16 bits and stop at the limits instead of wrapping round to the opposite
  // sign.
  auto clamp16 = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
  if (node.References.empty() || node.References.back().RecordNo != recordNo) {
    node.References.push_back(TReference{recordNo, clamp16(delta), columnNo, clamp16(delta),
                                         columnMask, delta >= 0 ? columnMask : 0});
    // Frequency counts references that began with an addition. A record whose first change is a
    // removal, as in an update, does not raise it.
    if (delta > 0) ++node.Frequency;
    return;
  }
  TReference& ref = node.References.back();
  ref.FrequencyChange = clamp16(ref.FrequencyChange + delta);
  if (delta < 0) {
    // Count belongs to the column named in Column and starts afresh when the column changes. It
    // serves to notice that a removal and an addition in one column cancel out.
    if (ref.Column == columnNo) {
      ref.Count = clamp16(ref.Count + delta);
    } else {
      ref.Column = columnNo;
      ref.Count = clamp16(delta);
    }
    ref.Touched |= columnMask;
    ref.Present &= ~columnMask;
    return;
  }
  if (ref.Column == columnNo) {
    ref.Count = clamp16(ref.Count + delta);
    // For a word found once in column 3 before and after an update, -1 sets the Touched bit and +1
    // brings Count back to 0 and clears it. If the new text has the word twice, the next +1 makes
    // Count 1 and sets both bits again, with a FrequencyChange of 1.
    if (ref.Count == 0) {
      // Removed and added again in the same column: nothing changes there.
      ref.Touched &= ~columnMask;
      ref.Present &= ~columnMask;
      return;
    }
  } else {
    ref.Column = columnNo;
    ref.Count = clamp16(delta);
  }
  ref.Touched |= columnMask;
  ref.Present |= columnMask;
}

// ---- the index ------------------------------------------------------------------------------------

namespace {

const char16_t Level5Separators[] = {0x20, 0x09, 0x0A, 0x0D, 0xB0, 0x5E, 0x21, 0x22, 0xA7,
                                     0x24, 0x25, 0x26, 0x2F, 0x5C, 0x28, 0x29, 0x5B, 0x5D,
                                     0x7B, 0x7D, 0x3D, 0xB4, 0x60, 0x2B, 0x2D, 0x7E, 0x27,
                                     0x23, 0x2C, 0x2E, 0x3B, 0x3A, 0x40, 0x7C};
const char16_t Level6Separators[] = {0x20,   0xB0,   0x5E,   0x21,   0x3F, 0x27, 0x22, 0xAB, 0xBB,
                                     0x201E, 0x201C, 0x201A, 0x2018, 0xA7, 0x24, 0x25, 0x26, 0x2F,
                                     0x5C,   0x28,   0x29,   0x5B,   0x5D, 0x7B, 0x7D, 0x3C, 0x3E,
                                     0x3D,   0xB4,   0x60,   0x2B,   0x2D, 0x2A, 0x7E, 0x23, 0x2C,
                                     0x2E,   0x3B,   0x3A,   0x40,   0x7C};

// Characters 1 to 31 and U+00A0: at level 6 always separators, stored in front.
std::u16string ControlSet() {
  std::u16string s;
  for (char16_t c = 1; c <= 31; ++c)
    s += c;
  s += char16_t(0xA0);
  return s;
}

bool IsControl(char16_t c) {
  return (c >= 1 && c <= 31) || c == 0xA0;
}

// Tree entries: word id, then record number.
bool EntryLess(void*, const void* a, const void* b, void*) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  const int32_t wx = LoadLE<int32_t>(x + 4), wy = LoadLE<int32_t>(y + 4);
  if (wx != wy) return wx < wy;
  return LoadLE<int32_t>(x) < LoadLE<int32_t>(y);
}

TVglFun EntryOrder() {
  TVglFun f;
  f.Fn = &EntryLess;
  return f;
}

const char* NoWordIndexText = "Full-text index needs index on keyword column in dictionary table";

} // namespace

TQvlFulltextIndex::TQvlFulltextIndex(std::string name, std::unique_ptr<TQvlClientStorage> storage,
                                     int16_t tableLevel)
    : FName(std::move(name)), FTableLevel(tableLevel), FStorage(std::move(storage)),
      FSeparators(DefaultSeparators(tableLevel)) {
  // The parameter has already been moved from, so the name is read through the member.
  if (FStorage) FFileName = FStorage->Name();
}

// An exception leaving a destructor would end the program, so a failed close goes unreported here.
// Callers that need to know of it call Close themselves.
TQvlFulltextIndex::~TQvlFulltextIndex() {
  try {
    Close();
  } catch (...) {
  }
}

void TQvlFulltextIndex::SetFileName(const std::string& fileName) {
  FFileName = fileName;
  if (FStorage) FStorage->SetName(fileName);
}

std::u16string TQvlFulltextIndex::DefaultSeparators(int16_t level) {
  if (level >= 6)
    return ControlSet() + std::u16string(std::begin(Level6Separators), std::end(Level6Separators));
  return std::u16string(std::begin(Level5Separators), std::end(Level5Separators));
}

// Returns the separators without the control characters that the index adds itself, so the answer
// can be passed back to SetSeparators without doubling them.
std::u16string TQvlFulltextIndex::Separators() const {
  const std::u16string control = ControlSet();
  if (FTableLevel >= 6 && FSeparators.compare(0, control.size(), control) == 0)
    return FSeparators.substr(control.size());
  std::u16string s;
  for (char16_t c : FSeparators)
    if (!IsControl(c)) s += c;
  return s;
}

// Control characters are filtered out of the argument because they already stand in front, and a
// null character is dropped. The 32 characters in front count towards the limit, which leaves room
// for 968 others. Entries already in the tree are not split again.
void TQvlFulltextIndex::SetSeparators(const std::u16string& separators) {
  if (FTableLevel < 6) throw EQvlEngine(117, {FName, "Configurable separators"});
  std::u16string s = ControlSet();
  for (char16_t c : separators)
    if (!IsControl(c) && c != 0) s += c;
  // The header keeps them in page 0.
  if (s.size() > 1000) throw EQvlEngine(117, {FName, "Separators > 1000 characters"});
  FSeparators = s;
}

bool TQvlFulltextIndex::IsSeparator(char16_t c) const {
  return FSeparators.find(c) != std::u16string::npos;
}

// This width and MaskWidth fix the layout of a tree entry behind its eight key bytes. At level 6,
// 5 columns need 8 + 1 + 1 = 10 bytes and 20 columns need 8 + 2 + 4 = 14; below level 6 there is
// no mask and 8 + 2 = 10 are used.
int32_t TQvlFulltextIndex::FrequencyWidth() const {
  return FTableLevel >= 6 && Columns.size() <= 8 ? 1 : 2;
}

int32_t TQvlFulltextIndex::MaskWidth() const {
  if (FTableLevel < 6) return 0;
  const size_t n = Columns.size();
  return n <= 8 ? 1 : n <= 16 ? 2 : n <= 32 ? 4 : 8;
}

// The limit comes from the 64-bit column mask. The columns decide the entry layout, so they have
// to be set before NewFile; Open replaces them with those of the file. The column map is not
// rebuilt here.
void TQvlFulltextIndex::SetColumns(const TQvlFulltextColumns& columns) {
  if (columns.size() > 64) throw EQvlEngine(117, {FName, "Full-text > 64 columns"});
  Columns = columns;
}

// A column's bit is its position in Columns, not its number. Columns {4, 2} give column 4 the mask
// 1 and column 2 the mask 2, so the map becomes {0, 2, 0, 1}. Reordering the columns would thus
// change the meaning of stored masks.
void TQvlFulltextIndex::BuildColumnMap() {
  FColumnMap.clear();
  for (size_t j = 0; j < Columns.size(); ++j) {
    const int16_t c = Columns[j];
    if (c < 1) continue;
    if (FColumnMap.size() < size_t(c)) FColumnMap.resize(size_t(c), 0);
    FColumnMap[size_t(c - 1)] |= uint64_t(1) << j;
  }
}

bool TQvlFulltextIndex::IncludesColumn(int16_t columnNo) const {
  return std::find(Columns.begin(), Columns.end(), columnNo) != Columns.end();
}

// An empty list means no restriction. Columns outside the index add no bit, so a list made up of
// such columns gives 0, which matches no entry in HasEntry or NextEntry.
uint64_t TQvlFulltextIndex::CalcColumnMask(const TQvlFulltextColumns& columnNos) const {
  if (columnNos.empty()) return ~uint64_t(0);
  uint64_t mask = 0;
  for (int16_t c : columnNos)
    if (c >= 1 && size_t(c) <= FColumnMap.size()) mask |= FColumnMap[size_t(c - 1)];
  return mask;
}

// The old dictionary is dropped before the checks, so a failed call leaves none set. The first
// column must be a string with a usable index that is not reversed, because FindWord depends on
// words coming in ascending order.
void TQvlFulltextIndex::SetDictionary(TQvlRelation* dictionary) {
  FDictionary = nullptr;
  FWordIndexNo = -1;
  if (!dictionary || dictionary->ColumnCount() < 1) throw Exception(NoWordIndexText);
  const TQvlColumnDef* word = dictionary->GetColumnDef(1);
  const int16_t type = word->ColumnType();
  if (type != qctString && type != qctWideString) throw Exception(NoWordIndexText);
  bool reverse = false;
  const TQvlSortNo no =
      dictionary->FindIndex(word->Name, TQvlIndexFindOptions(tifoNoReverse), reverse);
  if (no < 0 || no >= QvlNativeSortNo) throw Exception(NoWordIndexText);
  FDictionary = dictionary;
  FWordIndexNo = no;
  FWideDictionary = type == qctWideString;
  FWordSize = word->Size;
  // The buffer takes over the word column's collation, so words the dictionary treats as equal are
  // merged while staging. This also discards whatever was staged before.
  FKeywordBuffer.SetCollation(word->LocaleId(), word->StrCmpOptions());
  FWordRecord.assign(size_t(std::max(dictionary->RecordSize(), 1)), 0);
}

// Dictionary lookups pass through here, so a missing dictionary or an index that cannot be opened
// ends them with an exception before the index file is used.
int16_t TQvlFulltextIndex::WordIndexNo() {
  if (!FDictionary || FWordIndexNo < 0 || !FDictionary->CheckIndexOpen(FWordIndexNo, false))
    throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  return FWordIndexNo;
}

// ---- the file ---------------------------------------------------------------------------------------

void TQvlFulltextIndex::WriteHeader() {
  TByteWriter w;
  w.Put16(uint16_t(Columns.size()));
  for (int16_t c : Columns)
    w.Put16(uint16_t(c));
  if (FTableLevel >= 6) w.PutWP(FSeparators);
  w.PutWA(Utf8ToAnsi(FDictionaryName));
  w.Put16(FAutoInsert ? 1 : 0);
  const int32_t at = TreeOffset + FTree->HeaderSize();
  if (at + int32_t(w.Size()) > FStorage->PageSize()) throw EQvlEngine(117, {FName, "header"});
  FPageSite->LoadPage(0);
  FPageSite->CopyFrom(w.Bytes.data(), 0, at, int32_t(w.Size()));
}

void TQvlFulltextIndex::ReadHeader() {
  // The position comes from the static size function because there is no tree object yet: its item
  // size depends on the columns read here. FTableLevel must already hold the level of the file.
  const int32_t at = TreeOffset + TQvlBTree::HeaderSizeOf(FTableLevel);
  const int32_t pageSize = FStorage->PageSize();
  if (at >= pageSize) throw EQvlEngine(134, TQvlArgs{});
  // The header ends well inside the first 4096 bytes.
  std::vector<uint8_t> bytes(size_t(std::min(pageSize - at, DefaultPageSize - at)));
  FPageSite->LoadPage(0);
  FPageSite->CopyTo(at, bytes.data(), 0, int32_t(bytes.size()));
  TByteReader r(bytes);
  const int16_t n = r.GetI16();
  if (n < 0 || n > 64) throw EQvlEngine(134, TQvlArgs{});
  TQvlFulltextColumns columns;
  for (int16_t i = 0; i < n; ++i) {
    const int16_t c = r.GetI16();
    if (c < 1) throw EQvlEngine(134, TQvlArgs{});
    columns.push_back(c);
  }
  // Columns is replaced once the whole list has been read, so a damaged list does not leave half
  // of it behind.
  Columns = columns;
  FSeparators = FTableLevel >= 6 ? r.GetWP() : DefaultSeparators(FTableLevel);
  FDictionaryName = AnsiToUtf8(r.GetWA());
  FAutoInsert = (r.Get16() & 1) != 0;
}

// The column map and the entry size are derived from Columns and the level, so both must be final
// at this point. Any standard exception gives up the new storage and is reported as error 4.
void TQvlFulltextIndex::NewFile() {
  try {
    BuildColumnMap();
    FStorage->SetPageSize(DefaultPageSize);
    FStorage->NewStorage();
    FPageSite = FStorage->CreatePageSite();
    FTree = std::make_unique<TQvlBTree>(FStorage.get(), FTableLevel, TreeOffset, EntryOrder());
    FTree->SetItemSize(EntrySize());
    FTree->New(DefaultPageSize, nullptr);
    if (FTree->TreeError() != 0) throw EQvlEngine(4, {FName});
    FPageSite->InitPage(0);
    // Page 0 holds the tag at offset 0, the level at 4, the tree's header at TreeOffset and the
    // index's fields behind that. Open reads the same places.
    FPageSite->WriteInt32(0, int32_t(Tag));
    FPageSite->WriteInt16(4, uint16_t(FTableLevel));
    WriteHeader();
    FPageSize = DefaultPageSize;
    FIsOpen = true;
  } catch (const std::exception&) {
    FTree.reset();
    FPageSite.reset();
    FStorage->Abandon();
    FIsOpen = false;
    throw EQvlEngine(4, {FName});
  }
}

void TQvlFulltextIndex::Open() {
  if (FIsOpen) return;
  try {
    if (!FStorage->FileSystem()->FileExists(FFileName)) throw EQvlEngine(37, {FFileName});
    // The page size is stored inside the file, so page 0 is first read with the default size. The
    // true size is then taken from the start of the tree's header.
    FStorage->SetPageSize(DefaultPageSize);
    FStorage->Open(FReadOnly, FExclusive);
    FPageSite = FStorage->CreatePageSite();
    FPageSite->LoadPage(0);
    if (uint32_t(FPageSite->ReadInt32(0)) != Tag) throw EQvlEngine(134, TQvlArgs{});
    const int16_t level = int16_t(FPageSite->ReadInt16(4));
    if (level < 4 || level > 6) throw EQvlEngine(134, TQvlArgs{});
    // The level of the file overrides the one given to the constructor, and ReadHeader and the
    // entry widths depend on it from here on.
    FTableLevel = level;
    // Full-text files are written with pages of 4096 bytes; a page size far from that is
    // a damaged header, not a reason to page the file in megabytes.
    const int32_t pageSize = FPageSite->ReadInt32(TreeOffset);
    if (pageSize < 512 || pageSize > MaxPageSize) throw EQvlEngine(134, TQvlArgs{});
    // The page was loaded under the default size and has to be let go before the size can change.
    FPageSite->UnloadPage();
    if (pageSize != FStorage->PageSize()) FStorage->SetPageSize(pageSize);
    ReadHeader();
    FTree = std::make_unique<TQvlBTree>(FStorage.get(), FTableLevel, TreeOffset, EntryOrder());
    FTree->SetItemSize(EntrySize());
    FTree->Open(nullptr);
    // The key size kept by the tree must agree with the one worked out from the column list;
    // otherwise entries would be read with the wrong widths.
    if (FTree->TreeError() != 0 || FTree->KeySize() != EntrySize())
      throw EQvlEngine(134, TQvlArgs{});
    FPageSize = pageSize;
    BuildColumnMap();
    // SetDictionary has to run after this point, or a wide word column would be handled as ANSI.
    FWideDictionary = false;
    FIsOpen = true;
  } catch (const std::exception&) {
    FTree.reset();
    FPageSite.reset();
    // The close gets its own handler so that a second failure cannot replace error 28, which names
    // the file.
    try {
      if (FStorage->IsOpen()) FStorage->Close();
    } catch (...) {
    }
    FIsOpen = false;
    throw EQvlEngine(28, {FFileName});
  }
}

void TQvlFulltextIndex::Close() {
  if (!FIsOpen) return;
  // The flag is cleared first, so that a later call, such as the destructor's, returns at once if
  // one of the steps below throws. Staged words not yet applied are discarded.
  FIsOpen = false;
  FKeywordBuffer.Reset();
  if (FTree) FTree->Close();
  FTree.reset();
  FPageSite.reset();
  FStorage->Close();
}

// The header is rewritten here and in NewFile only, so changed separators or a changed dictionary
// name need a Flush to be stored. A read-only index is skipped silently.
void TQvlFulltextIndex::Flush() {
  if (!FIsOpen || FStorage->ReadOnly()) return;
  try {
    WriteHeader();
    FTree->Flush();
    if (FTree->TreeError() == 3) throw EQvlEngine(90, {FName});
  } catch (const std::exception&) {
    throw EQvlEngine(90, {FName});
  }
}

void TQvlFulltextIndex::Undo() {
  if (!FIsOpen) return;
  FKeywordBuffer.Reset();
  // Letting go of the page makes the next header access load it again instead of using a copy from
  // before the undo.
  if (FPageSite) FPageSite->UnloadPage();
  FTree->Undo();
}

// Unlike Undo, this keeps the staged words.
void TQvlFulltextIndex::Update() {
  if (!FIsOpen) return;
  if (FPageSite) FPageSite->UnloadPage();
  FTree->Update();
}

void TQvlFulltextIndex::UpdateDir() {
  if (FIsOpen) FStorage->UpdateDir();
}

// Empties the tree only. Words stay in the dictionary and staged changes stay in the buffer.
void TQvlFulltextIndex::Clear() {
  if (!FIsOpen) throw EQvlEngine(90, {FName});
  FTree->Clear();
}

bool TQvlFulltextIndex::CheckTree(int32_t& itemCount, int32_t& wrongSortCount) {
  itemCount = wrongSortCount = 0;
  if (!FIsOpen) return false;
  return FTree->Check(itemCount, wrongSortCount);
}

// ---- staging -----------------------------------------------------------------------------------------

void TQvlFulltextIndex::ScanText(const std::u16string& text, int16_t columnNo, int32_t recordNo,
                                 int32_t delta) {
  const uint64_t mask =
      columnNo >= 1 && size_t(columnNo) <= FColumnMap.size() ? FColumnMap[size_t(columnNo - 1)] : 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i]))
      ++i;
    const size_t start = i;
    while (i < text.size() && !IsSeparator(text[i]))
      ++i;
    if (i > start)
      FKeywordBuffer.ChangeWordFrequency(
          ExpandLigaturesW(std::u16string_view(text).substr(start, i - start),
                           FKeywordBuffer.LocaleId()),
          recordNo, mask, columnNo, delta);
  }
}

void TQvlFulltextIndex::ScanEntry(const TQvlBlobData& entry, int32_t recordNo, int32_t delta) {
  // The range is tested before the cast, since a larger number would turn into some other column
  // in 16 bits.
  if (entry.FieldNo < 1 || entry.FieldNo > 32767 || !IncludesColumn(int16_t(entry.FieldNo)))
    return;
  if (!entry.AnsiData.empty()) ScanText(AnsiToWide(entry.AnsiData), int16_t(entry.FieldNo), recordNo, delta);
  if (!entry.WideData.empty()) ScanText(entry.WideData, int16_t(entry.FieldNo), recordNo, delta);
}

void TQvlFulltextIndex::InsertStrings(const TQvlBlobDataList& strings, int32_t recordNo) {
  for (const TQvlBlobData& entry : strings)
    ScanEntry(entry, recordNo, +1);
}

void TQvlFulltextIndex::RemoveStrings(const TQvlBlobDataList& strings, int32_t recordNo) {
  for (const TQvlBlobData& entry : strings)
    ScanEntry(entry, recordNo, -1);
}

// The old words are all taken out before the new ones are added, so that unchanged words cancel in
// the buffer and cause no tree access. For a word in several columns the bits do not cancel, but
// are rewritten as present with a frequency change of 0. Only the first entry of a column counts
// on either side.
void TQvlFulltextIndex::UpdateStrings(const TQvlBlobDataList& origStrings,
                                      const TQvlBlobDataList& newStrings, int32_t recordNo) {
  int32_t n = 0;
  for (const TQvlBlobData& e : origStrings)
    n = std::max(n, e.FieldNo);
  for (const TQvlBlobData& e : newStrings)
    n = std::max(n, e.FieldNo);
  auto first = [](const TQvlBlobDataList& list, int32_t column) -> const TQvlBlobData* {
    for (const TQvlBlobData& e : list)
      if (e.FieldNo == column) return &e;
    return nullptr;
  };
  for (int32_t c = 1; c <= n && c <= 32767; ++c)
    if (IncludesColumn(int16_t(c)))
      if (const TQvlBlobData* e = first(origStrings, c)) ScanEntry(*e, recordNo, -1);
  for (int32_t c = 1; c <= n && c <= 32767; ++c)
    if (IncludesColumn(int16_t(c)))
      if (const TQvlBlobData* e = first(newStrings, c)) ScanEntry(*e, recordNo, +1);
}

// The word keeps its node and its Frequency but loses its references, so ApplyScan neither looks
// it up nor writes entries for it.
void TQvlFulltextIndex::EliminateFrequentWords(int32_t limit) {
  for (auto& [word, node] : FKeywordBuffer.Keywords())
    if (node.Frequency > limit) node.References.clear();
}

// ---- the dictionary --------------------------------------------------------------------------------

void TQvlFulltextIndex::SetWordField(uint8_t* record, const std::u16string& word) {
  // Words are cut to the column's size both when stored and when looked up. With a size of 5,
  // "mountain" becomes "mount" and shares its id with other words that begin that way.
  const std::u16string cut = word.substr(0, size_t(std::max<int16_t>(FWordSize, 0)));
  if (FWideDictionary)
    FDictionary->SetWideString(record, 1, cut, false);
  else
    FDictionary->SetAnsiString(record, 1, WideToAnsi(cut), false);
}

std::u16string TQvlFulltextIndex::GetWordField(const uint8_t* record) {
  if (FWideDictionary) {
    WideString w;
    FDictionary->GetWideString(record, 1, w);
    return w;
  }
  AnsiString a;
  FDictionary->GetAnsiString(record, 1, a);
  return AnsiToWide(a);
}

// The word id is the number of its dictionary record; 0 means not found. With add set a missing
// word is appended, which is why ApplyScan calls this between WaitWrite and EndWrite.
int32_t TQvlFulltextIndex::LookupWord(const std::u16string& word, bool add) {
  const int16_t indexNo = WordIndexNo();
  TQvlIndexFile* file = FDictionary->GetIndexFile(indexNo);
  const TQvlSortDef& def = file->IndexDef();
  auto key = std::make_unique<TQvlLongIndexInfo>();
  auto found = std::make_unique<TQvlLongIndexInfo>();
  std::fill(FWordRecord.begin(), FWordRecord.end(), 0);
  SetWordField(FWordRecord.data(), word);
  const int32_t size = FDictionary->CalcIndexInfo(FWordRecord.data(), def, 0, *key);
  if (size < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  // The search overwrites the buffer it is given with the entry it lands on, so the wanted key is
  // kept apart for the comparison. That entry may belong to another word.
  std::memcpy(found.get(), key.get(), size_t(file->IndSize()));
  const int16_t r = file->Suche_Index(reinterpret_cast<uint8_t*>(found.get()));
  if (r < -1) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  if (r == 0 && FDictionary->IsSameIndexKey(reinterpret_cast<uint8_t*>(key.get()),
                                            reinterpret_cast<uint8_t*>(found.get()), def))
    return found->DateiVerweis;
  if (!add) return 0;
  int16_t ir = FDictionary->InitRecord(FWordRecord.data(), true);
  if (ir < 0) throw EQvlRecorded(ir);
  // InitRecord has refilled the record used for the lookup, so the word must be set again.
  SetWordField(FWordRecord.data(), word);
  const int32_t recNo = FDictionary->AppendRecord(FWordRecord.data(), {});
  if (recNo < 0) throw EQvlRecorded(int16_t(recNo));
  FWordsAdded = true;
  return recNo;
}

// Frequencies stop at the largest value that fits: 300 is stored as 255 in one byte. The mask is
// written lowest byte first in MaskWidth bytes, so 0x0102 in two bytes becomes 02 01. EntrySize
// must cover the key, the frequency and the mask.
void TQvlFulltextIndex::PutEntry(uint8_t* item, int32_t recordNo, int32_t wordId,
                                 int32_t frequency, uint64_t mask) const {
  std::memset(item, 0, size_t(EntrySize()));
  StoreLE<int32_t>(item, recordNo);
  StoreLE<int32_t>(item + 4, wordId);
  if (FrequencyWidth() == 1)
    item[8] = uint8_t(std::min(frequency, 255));
  else
    StoreLE<int16_t>(item + 8, int16_t(std::min(frequency, 32767)));
  uint8_t* m = item + 8 + FrequencyWidth();
  for (int32_t i = 0; i < MaskWidth(); ++i)
    m[i] = uint8_t(mask >> (8 * i));
}

void TQvlFulltextIndex::GetEntry(const uint8_t* item, int32_t& frequency, uint64_t& mask) const {
  frequency = FrequencyWidth() == 1 ? item[8] : LoadLE<int16_t>(item + 8);
  // Entries below level 6 carry no column information and answer for all columns, so a search
  // limited to some columns cannot rule them out.
  if (FTableLevel < 6) {
    frequency = std::min(frequency, 255);
    mask = ~uint64_t(0);
    return;
  }
  mask = 0;
  const uint8_t* m = item + 8 + FrequencyWidth();
  for (int32_t i = 0; i < MaskWidth(); ++i)
    mask |= uint64_t(m[i]) << (8 * i);
}

// Merges the staged changes into the tree under the dictionary's write lock. The buffer is reset
// only on success; after an exception the staged words remain beside entries that may already have
// changed, and Undo acts on both.
void TQvlFulltextIndex::ApplyScan(const TProgress& progress, int32_t progressFrom,
                                  int32_t progressTo, int32_t progressTotal) {
  auto& keywords = FKeywordBuffer.Keywords();
  if (keywords.empty()) return;
  if (!FIsOpen || !FDictionary) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  const int16_t lock = FDictionary->WaitWrite();
  if (lock < 0) throw EQvlRecorded(lock);
  try {
    const int32_t size = EntrySize();
    FItem.assign(size_t(size), 0);
    FFound.assign(size_t(size), 0);
    const int32_t count = int32_t(keywords.size());
    int32_t done = 0;
    FWordsAdded = false;
    for (auto& [word, node] : keywords) {
      // A word whose changes cancelled out is not looked up, so it cannot be added to the
      // dictionary for nothing.
      bool touched = false;
      for (const auto& ref : node.References)
        touched = touched || ref.Touched != 0;
      // Without auto-insert an unknown word gets id 0 and its changes are dropped.
      const int32_t wordId = touched ? LookupWord(word, FAutoInsert) : 0;
      if (wordId > 0) {
        for (const auto& ref : node.References) {
          if (ref.Touched == 0) continue;
          PutEntry(FItem.data(), ref.RecordNo, wordId, 0, 0);
          int32_t frequency = 0;
          uint64_t mask = 0;
          // Find can land on a neighbouring entry, so the eight key bytes are compared before the
          // entry is taken as the old one. It is deleted and inserted again because frequency and
          // mask are part of the item.
          if (FTree->Find(FItem.data(), FFound.data(), size) == 0 &&
              std::memcmp(FFound.data(), FItem.data(), 8) == 0) {
            GetEntry(FFound.data(), frequency, mask);
            FTree->Delete(FFound.data());
          }
          frequency += ref.FrequencyChange;
          // No occurrences are left, so the entry just deleted is not put back.
          if (frequency <= 0) continue;
          // Touched columns take their new state and the others keep the old one. With an old mask
          // of 011, Touched 110 and Present 100, the result is 100 | 001 = 101.
          mask = (ref.Present & ref.Touched) | (mask & ~ref.Touched);
          PutEntry(FItem.data(), ref.RecordNo, wordId, frequency, mask);
          FTree->Insert(FItem.data(), size);
        }
      }
      if (++done % 100 == 0 && progress)
        progress(progressFrom + int32_t(int64_t(progressTo - progressFrom) * done / count),
                 progressTotal);
    }
    if (FTree->TreeError() != 0) throw EQvlEngine(90, {FName});
    // The new words reach the disk before any entry naming them can: the entries are
    // written with the table's files, later.
    if (FWordsAdded) {
      const int16_t flushed = FDictionary->Flush(0);
      if (flushed < 0) throw EQvlRecorded(flushed);
    }
  } catch (...) {
    FDictionary->EndWrite();
    throw;
  }
  FKeywordBuffer.Reset();
  FDictionary->EndWrite();
}

// ---- searching --------------------------------------------------------------------------------------

int32_t TQvlFulltextIndex::FindWord(const std::u16string& pattern, std::u16string& word,
                                    int32_t& recNo) {
  const size_t wild = pattern.find_first_of(u"*?");
  // The text before the first wildcard narrows the walk; without a wildcard it is the whole
  // pattern.
  const std::u16string prefix = pattern.substr(0, wild);
  recNo = recNo > 0 ? recNo + 1 : 1;
  const int16_t indexNo = WordIndexNo();
  TQvlIndexFile* file = FDictionary->GetIndexFile(indexNo);
  const TQvlSortDef& def = file->IndexDef();
  const uint32_t locale = FKeywordBuffer.LocaleId();
  const TStrCmpOptions options = FKeywordBuffer.StrCmpOptions();
  const int16_t lock = FDictionary->WaitRead();
  if (lock < 0) throw EQvlRecorded(lock);
  // Ends the read lock on every way out, including the exceptions thrown below.
  struct TEnd {
    TQvlRelation* R;
    ~TEnd() { R->EndRead(); }
  } end{FDictionary};
  auto found = std::make_unique<TQvlLongIndexInfo>();
  auto* item = reinterpret_cast<uint8_t*>(found.get());
  const std::u16string& from = word.empty() ? prefix : word;
  int16_t r;
  // A pattern that starts with a wildcard gives no starting point, so the walk begins at the first
  // index entry.
  if (from.empty()) {
    r = file->Erster_Index(item);
  } else {
    std::fill(FWordRecord.begin(), FWordRecord.end(), 0);
    SetWordField(FWordRecord.data(), from);
    if (FDictionary->CalcIndexInfo(FWordRecord.data(), def, recNo, *found) < 0)
      throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    r = file->Suche_Index(item);
  }
  std::vector<uint8_t> record(FWordRecord.size());
  auto check = std::make_unique<TQvlLongIndexInfo>();
  // Every dictionary entry is visited at most once.
  for (int64_t steps = 0; r == 0 && steps <= int64_t(file->ItemCount()) + 1; ++steps) {
    if (FDictionary->ReadRecord(found->DateiVerweis, record.data()) < 0)
      throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    // An entry whose key is not its record's (a damaged dictionary, or one written past
    // this index) would send the caller's walk back to a word it has passed: an error.
    if (FDictionary->CalcIndexInfo(record.data(), def, found->DateiVerweis, *check) < 0 ||
        !FDictionary->IsSameIndexKey(item, reinterpret_cast<const uint8_t*>(check.get()), def))
      throw EQvlEngine(91, {FDictionary->StdName()});
    const std::u16string w = GetWordField(record.data());
    // The index is sorted, so once the front of a word is greater than the prefix no later word
    // can match. For "ab*" the walk passes "abacus" and "abbey" and stops at "ac".
    if (!prefix.empty() &&
        LocaleCompareW(std::u16string_view(w).substr(0, prefix.size()), prefix, options, locale) > 0)
      break;
    if (WildcardMatchW(w, pattern, 0, u'*', u'?', options, locale)) {
      word = w;
      recNo = found->DateiVerweis;
      return recNo;
    }
    r = file->Naechster_Index(item);
  }
  if (r < -1) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  return 0;
}

// Visits the entries of a word from record number fromRecNo on, in record order, until
// visit answers false.
void TQvlFulltextIndex::WalkEntries(int32_t wordId, int32_t fromRecNo,
                                    const std::function<bool(int32_t, uint64_t)>& visit) {
  if (!FIsOpen) throw EQvlEngine(91, {FName});
  const int32_t size = EntrySize();
  // The buffers are local, so a visit that calls HasEntry, which fills FItem and FFound, does not
  // disturb the walk.
  std::vector<uint8_t> a(static_cast<size_t>(size)), b(static_cast<size_t>(size));
  PutEntry(a.data(), fromRecNo, wordId, 0, 0);
  int32_t r = FTree->Find(a.data(), b.data(), size);
  // The step limit ends the walk even if a damaged tree leads round in a circle.
  const int64_t bound = FTree->ItemCount() + 1;
  for (int64_t steps = 0; r == 0 && steps <= bound; ++steps) {
    if (LoadLE<int32_t>(b.data() + 4) != wordId) break;
    int32_t frequency;
    uint64_t mask;
    GetEntry(b.data(), frequency, mask);
    if (!visit(LoadLE<int32_t>(b.data()), mask)) return;
    // The entry just visited becomes the key from which FindNext goes on.
    a.swap(b);
    r = FTree->FindNext(a.data(), b.data(), size);
  }
  if (FTree->TreeError() != 0) throw EQvlEngine(91, {FName});
}

void TQvlFulltextIndex::ForEachEntry(int32_t wordId,
                                     const std::function<void(int32_t, uint64_t)>& visit) {
  WalkEntries(wordId, 0, [&](int32_t recordNo, uint64_t mask) {
    visit(recordNo, mask);
    return true;
  });
}

// True if the word occurs in the record in at least one of the given columns. Find may return a
// neighbour, hence the comparison of word id and record number.
bool TQvlFulltextIndex::HasEntry(int32_t wordId, int32_t recordNo, uint64_t columnMask) {
  if (!FIsOpen) throw EQvlEngine(91, {FName});
  const int32_t size = EntrySize();
  FItem.assign(size_t(size), 0);
  FFound.assign(size_t(size), 0);
  PutEntry(FItem.data(), recordNo, wordId, 0, 0);
  if (FTree->Find(FItem.data(), FFound.data(), size) != 0 ||
      std::memcmp(FFound.data(), FItem.data(), 8) != 0)
    return false;
  int32_t frequency;
  uint64_t mask;
  GetEntry(FFound.data(), frequency, mask);
  return (mask & columnMask) != 0;
}

// Returns the first record after afterRecNo that has the word in one of the columns, or 0 if there
// is none. Starting with 0 and passing each answer back lists a word's records in ascending order.
int32_t TQvlFulltextIndex::NextEntry(int32_t wordId, int32_t afterRecNo, uint64_t columnMask) {
  // Adding 1 to the largest number would overflow, and no record can follow it.
  if (afterRecNo == std::numeric_limits<int32_t>::max()) return 0;
  int32_t next = 0;
  WalkEntries(wordId, afterRecNo + 1, [&](int32_t recordNo, uint64_t mask) {
    if ((mask & columnMask) == 0 || recordNo <= afterRecNo) return true;
    next = recordNo;
    return false;
  });
  return next;
}

namespace {

// The query gets the index's full separator set, control characters included, so that it is
// divided by the same characters as the indexed text.
std::unique_ptr<TQvlFullTextSearchCondition> ParseExpression(const std::string& expression,
                                                             int16_t level, uint32_t locale,
                                                             const std::u16string& separators) {
  TQvlFullTextSearchConditionParser parser(level, separators);
  parser.SetSearchConditionText(ExpandLigaturesW(Utf8ToWide(expression), locale));
  return parser.ParseSearchCondition();
}

} // namespace

// Prepare ties the condition to this index and has to come before Evaluate. The result is not
// cleared here, and its record limit is the one the caller gave it.
void TQvlFulltextIndex::Search(const std::string& searchExpression, uint64_t columnMask,
                               TQvlFulltextResult& result) {
  auto condition =
      ParseExpression(searchExpression, FTableLevel, FKeywordBuffer.LocaleId(), FSeparators);
  condition->Prepare(this);
  condition->Evaluate(columnMask, result);
  condition->Unprepare();
}

// Answers for a single record, which avoids building a hit list for the whole table.
bool TQvlFulltextIndex::TestRecord(const std::string& searchExpression, uint64_t columnMask,
                                   int32_t recordNo) {
  auto condition =
      ParseExpression(searchExpression, FTableLevel, FKeywordBuffer.LocaleId(), FSeparators);
  condition->Prepare(this);
  const bool holds = condition->TestRecord(recordNo, columnMask);
  condition->Unprepare();
  return holds;
}
