/*
 * Reads and writes dBase tables together with their memo files, all state being kept in one
 * TDBaseFile. To write, DbfCopyStructure lays out the fields, DbfCreate writes the header, and
 * then DbfInitRecord, DbfSetFieldString and DbfWriteRecord run once per record. To read, DbfOpen
 * checks the header, DbfReadRecord loads a record into the buffer E, and DbfGetFieldString takes
 * fields out of E. A record keeps only the block number of a memo; the text goes through
 * DbfWriteMemo and DbfReadMemo. Failures return a negative code and leave their message in
 * ErrorText.
 */
#include "QvlDBase.h"

#include "AnsiCodePage.h"
#include "OsFile.h"
#include "QvlExtTable.h"
#include "QvlFieldCodecs.h"
#include "hvDateUtils.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvMemory.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t ReadMode = fmOpenRead | fmShareDenyWrite;
constexpr uint32_t WriteMode = fmOpenReadWrite | fmShareDenyWrite;
constexpr uint8_t DescriptorEnd = 0x0D;
constexpr int32_t FptHeaderSize = 512;
// A memo field stores its block number as decimal text, so this is a count of digits and not the
// length of the memo.
constexpr int32_t MemoFieldWidth = 10;
constexpr int32_t MaxCharWidth = 255;
constexpr int32_t MemoReadChunk = 65536;

// DbfOpen refuses any other version byte before it interprets the rest of the header. The byte
// matters again later: 0x8B decides how a ".dbt" file is laid out.
bool IsReadableVersion(uint8_t version) {
  return version == 0x03 || version == 0x83 || version == 0x8B || version == 0xF5;
}

std::string HexByte(uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// What a version byte that is not read belongs to, for the refusal's text.
const char* VersionKind(uint8_t version) {
  switch (version) {
  case 0x02:
  case 0xFB:
    return "a FoxBASE table";
  case 0x04:
  case 0x8C:
    return "a dBase 7 table";
  case 0x30:
  case 0x31:
  case 0x32:
    return "a Visual FoxPro table";
  case 0x43:
  case 0x63:
  case 0xCB:
    return "a dBase IV SQL table";
  default:
    return "no dBase table this engine knows";
  }
}

// The language drivers of dBase and FoxPro. Where several name one code page, the one
// marked is written.
struct TLanguageDriver {
  uint8_t Id;
  uint16_t CodePage;
  // Reading accepts every entry of the table, but DbfLanguageDriverOf returns only entries with
  // this flag. Keep at most one flagged entry per code page, since the first one found wins.
  bool Written;
};

constexpr TLanguageDriver LanguageDrivers[] = {
    {0x01, 437, true},  {0x02, 850, true},   {0x03, 1252, true},  {0x04, 10000, true},
    {0x08, 865, true},  {0x09, 437, false},  {0x0A, 850, false},  {0x0B, 437, false},
    {0x0D, 437, false}, {0x0E, 850, false},  {0x0F, 437, false},  {0x10, 850, false},
    {0x11, 437, false}, {0x12, 850, false},  {0x13, 932, false},  {0x14, 850, false},
    {0x15, 437, false}, {0x16, 850, false},  {0x17, 865, false},  {0x18, 437, false},
    {0x19, 437, false}, {0x1A, 850, false},  {0x1B, 437, false},  {0x1C, 863, true},
    {0x1D, 850, false}, {0x1F, 852, false},  {0x22, 852, true},   {0x23, 852, false},
    {0x24, 860, true},  {0x25, 850, false},  {0x26, 866, true},   {0x37, 850, false},
    {0x40, 852, false}, {0x4D, 936, false},  {0x4E, 949, false},  {0x4F, 950, false},
    {0x50, 874, false}, {0x57, 1252, false}, {0x58, 1252, false}, {0x59, 1252, false},
    {0x64, 852, false}, {0x65, 866, false},  {0x66, 865, false},  {0x67, 861, true},
    {0x6A, 737, true},  {0x6B, 857, true},   {0x78, 950, true},   {0x79, 949, true},
    {0x7A, 936, true},  {0x7B, 932, true},   {0x7C, 874, true},   {0x7D, 1255, true},
    {0x7E, 1256, true}, {0x96, 10007, true}, {0x97, 10029, true}, {0x98, 10006, true},
    {0xC8, 1250, true}, {0xC9, 1251, true},  {0xCA, 1254, true},  {0xCB, 1253, true},
    {0xCC, 1257, true}};

// Codes are passed in positive and returned negated, so a caller can test for less than zero. That
// leaves positive results free for other meanings, such as the 1 with which DbfReadRecord reports
// the end of the table.
int16_t Fail(TDBaseFile& file, int16_t code, std::string text) {
  file.ErrorText = std::move(text);
  return static_cast<int16_t>(-code);
}

// A failed transfer of a stream: its (negative) result, with the file system's reason.
int16_t StreamFail(TDBaseFile& file, int16_t result, const std::string& what,
                   const std::string& fileName) {
  file.ErrorText = what + " \"" + fileName + "\". " +
                   ThvFileSystem::GetErrorMessage(file.FileSystem->GetLastError());
  // The result of a failure must be negative whatever was passed in, because callers test only the
  // sign; a value that is not negative becomes the general read error.
  return result < 0 ? result : static_cast<int16_t>(-qsReadError);
}

int16_t Damaged(TDBaseFile& file, const std::string& why) {
  return Fail(file, dbfDamaged, "Damaged dBase file \"" + file.FileName + "\": " + why + ".");
}

int16_t MemoDamaged(TDBaseFile& file, const std::string& why) {
  return Fail(file, dbfMemoDamaged,
              "Damaged memo file \"" + file.MemoFileName + "\": " + why + ".");
}

// Letter and width of the field that holds a column of an engine type.
void FieldOfColumnType(const TDbfColumnDecl& column, TDbfColumnDefinition& field, bool& memo) {
  // It returns nothing, which lets each case below end with "return set(...)". Decimals are not
  // touched, so they keep the value the field was constructed with unless a case sets them.
  auto set = [&field](char letter, int32_t width) {
    field.Typ = letter;
    field.Len = static_cast<uint8_t>(width);
  };
  // A text column wider than a field can be gets the widest field; its values are cut.
  const int32_t textWidth =
      column.Width <= 0 || column.Width > MaxCharWidth ? MaxCharWidth : column.Width;
  switch (column.ColumnType) {
  case qctChar:
    return set('C', 1);
  case qctString:
  case qctWideString:
    return set('C', textWidth);
  // The integer widths leave room for the longest value with its sign: "-32768" takes 6
  // characters, "-2147483648" takes 11 and "-9223372036854775808" takes 20. A narrower field would
  // make DbfSetFieldString refuse such values.
  case qctInt16:
    return set('N', 6);
  case qctFloat: {
    // The scale's decimals, in a field wide enough for the declared precision and for the
    // widest value, as far as dBase programs read.
    const int32_t decimals = DbfFloatDecimals(column.Width);
    // The 2 added to the precision leaves room for a sign and a decimal point. With precision 10,
    // 2 decimals and a ValueWidth of 8 the field gets max(12, 8) = 12 characters, if
    // dbfMaxNumberWidth allows it. The lower bound, decimals + 2, always has room for a leading
    // digit and the point, as in "0.25".
    const int32_t width =
        std::clamp<int32_t>(std::max<int32_t>(column.Precision + 2, column.ValueWidth),
                            decimals + 2, dbfMaxNumberWidth);
    set('N', width);
    field.Dezimal = static_cast<uint8_t>(decimals);
    return;
  }
  case qctByte:
    return set('N', 3);
  case qctBoolean:
    return set('L', 1);
  case qctDate:
  case qctDateTime:
    return set('D', 8);
  case qctMemo:
  case qctWideMemo:
    // One memo column is enough to set the flag, and it is never cleared here. DbfCopyStructure
    // turns it into version 0x83, which makes DbfCreate set up a memo file.
    memo = true;
    return set('M', MemoFieldWidth);
  case qctEnum:
    return set('C', 40);
  case qctRecordId:
  case qctLink:
    return set('N', 10);
  case qctBlob:
    return set('C', 9);
  case qctRelation:
    return set('C', 255);
  case qctTime:
    return set('C', 5);
  case qctLongInt:
    return set('N', 11);
  case qctInt64:
    return set('N', 20);
  case qctGuid:
    return set('C', 38);
  default: // a type without a dBase form still takes one field, so columns stay in step
    return set('C', textWidth);
  }
}

void SetFieldName(const std::string& columnName, TDbfColumnDefinition& field) {
  std::string name = Utf8ToAnsi(columnName);
  ExpandUmlautsA(name);
  // The cut to 10 bytes comes after the umlauts are expanded, because the expansion may change the
  // length. Cutting first could leave a name longer than the label holds.
  if (name.size() > 10) name.resize(10);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Zeroing the whole label first pads short names with zero bytes, which is where
  // DbfGetColumnName stops and what DbfCreate copies into the descriptor.
  std::memset(field.LabelString, 0, sizeof field.LabelString);
  std::memcpy(field.LabelString, name.data(), name.size());
}

// The table file name with another extension.
std::string WithExtension(const std::string& fileName, const char* ext) {
  std::string dir, title, oldExt;
  SplitFileName(fileName, dir, title, oldExt);
  return fileName.substr(0, fileName.size() - oldExt.size()) + ext;
}

// A blank memo field arrives here as empty text and gives block 0, which means "no memo".
// Otherwise the whole text must be a number that is not negative, so "12x" and "-3" fail. Blanks
// around the digits would fail too, hence the caller trims first.
bool ParseBlockNumber(std::string_view text, int64_t& block) {
  if (text.empty()) {
    block = 0;
    return true;
  }
  const auto res = std::from_chars(text.data(), text.data() + text.size(), block);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && block >= 0;
}

uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Opens the memo file beside the table: ".dbt", else ".fpt", in either letter case.
void OpenMemoFile(TDBaseFile& file) {
  // Set before the search, so it records the attempt and not its success. DbfOpen then searches
  // once however many memo fields there are, and a missing file is reported only when DbfReadMemo
  // needs it and finds MemoFile null.
  file.MemoOffen = true;
  for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT"}) {
    const std::string name = WithExtension(file.FileName, ext);
    auto stream = std::make_unique<ThvFileSystemQvlStream>(*file.FileSystem);
    if (stream->Reset(name, ReadMode) < 0) continue;
    file.MemoFile = std::move(stream);
    file.MemoFileName = name;
    file.IsDBT = ext[1] == 'd' || ext[1] == 'D';
    file.MemoFileSize = std::max<int64_t>(0, file.MemoFile->Size());
    file.MemoBlockSize = dbfDbtBlockSize;
    // A FoxPro memo block, and one in a dBase IV file, can start with an 8-byte header that holds
    // a length. A ".dbt" beside any other version has plain text blocks that run to an end mark.
    file.MemoHasHeader = !file.IsDBT || file.Struktur.Version == 0x8B;
    uint8_t head[22] = {};
    const int32_t have = static_cast<int32_t>(std::min<int64_t>(file.MemoFileSize, sizeof head));
    if (have > 0 && file.MemoFile->ReadNBytes(0, have, head, false) < 0) return;
    if (!file.IsDBT) {
      // FoxPro stores the block size high byte first, unlike the little-endian numbers of the
      // table itself. A file too short to hold it gets 0, which DbfReadMemo reports as damage
      // before using it.
      file.MemoBlockSize = have >= 8 ? (head[6] << 8 | head[7]) : 0;
    } else if (file.Struktur.Version == 0x8B && have >= 22) {
      const uint16_t size = LoadLE<uint16_t>(head + 20);
      // Only a multiple of the standard block size is accepted from a dBase IV header; for 0 or
      // any other value the standard size set above stays in force.
      if (size != 0 && size % dbfDbtBlockSize == 0) file.MemoBlockSize = size;
    }
    return;
  }
}

// An integer text (optional '-', digits) as its exact decimal form.
bool IntegerText(std::string_view text, std::string& out) {
  int64_t value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  out = IntText(value);
  return true;
}

} // namespace

int32_t DbfFloatDecimals(int32_t scale) {
  return std::clamp<int32_t>(scale, 0, dbfMaxDecimals);
}

std::string DbfNumberText(double value, int32_t decimals) {
  if (!std::isfinite(value)) return {};
  // Fixed notation can need over 300 digits before the point for the largest doubles, so the
  // buffer is far wider than any field. Whether the text fits its field is checked by the caller.
  char buffer[800];
  const auto res =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return res.ec == std::errc() ? std::string(buffer, res.ptr) : std::string();
}

// Returns 0 for an identifier that is not in the table, so callers must treat 0 as "unknown" and
// not as a code page.
uint16_t DbfLanguageDriverCodePage(uint8_t languageDriver) {
  for (const TLanguageDriver& driver : LanguageDrivers)
    if (driver.Id == languageDriver) return driver.CodePage;
  return 0;
}

// Picks the flagged driver where several share a code page: 932 gives 0x7B although 0x13 comes
// first in the table. Returns 0 if no flagged entry has the code page.
uint8_t DbfLanguageDriverOf(uint16_t codePage) {
  for (const TLanguageDriver& driver : LanguageDrivers)
    if (driver.CodePage == codePage && driver.Written) return driver.Id;
  return 0;
}

TDBaseFile::TDBaseFile() = default;
TDBaseFile::~TDBaseFile() = default;

// Fills Labels and Struktur in memory and touches no file. A positive columnCount limits the
// columns taken from the front of the list; 0 or a negative value takes them all.
int16_t DbfCopyStructure(TDBaseFile& file, const std::vector<TDbfColumnDecl>& columns,
                         int32_t columnCount) {
  size_t count = columns.size();
  if (columnCount > 0 && static_cast<size_t>(columnCount) < count)
    count = static_cast<size_t>(columnCount);
  file.Labels.assign(count, TDbfColumnDefinition());
  bool memo = false;
  // Byte 0 of a record is the deletion flag, so the first field starts at 1. Fields of 20 and 6
  // characters lie at 1 and 21, and the final offset, 27, is the record size including the flag.
  uint32_t offset = 1;
  for (size_t i = 0; i < count; ++i) {
    TDbfColumnDefinition& field = file.Labels[i];
    SetFieldName(columns[i].Name, field);
    FieldOfColumnType(columns[i], field, memo);
    field.RecOfs = offset;
    offset += field.Len;
  }
  file.DBFRec = static_cast<uint16_t>(std::min<size_t>(count, 0xFFFF));
  // This resets the whole header, the language driver included. A caller that wants a driver in
  // the file must set it after this call and before DbfCreate, which writes it to byte 29.
  file.Struktur = TDbfHeader();
  file.Struktur.Version = memo ? 0x83 : 0x03;
  // The header date is a constant and does not tell when the table was written.
  file.Struktur.Jahr = 90;
  file.Struktur.Monat = 6;
  file.Struktur.Tag = 26;
  // Checked by DbfCreate: the header size and the record size must fit 16 bits.
  const size_t headerSize = 32 * count + 33;
  file.Struktur.Offset = static_cast<uint16_t>(std::min<size_t>(headerSize, 0xFFFF));
  file.Struktur.RecSize = static_cast<uint16_t>(std::min<uint32_t>(offset, 0xFFFF));
  // With E empty, DbfWriteRecord refuses to write until DbfCreate has written the header and sized
  // the buffer.
  file.E.clear();
  return headerSize > 0xFFFF || offset > 0xFFFF
             ? Fail(file, dbfNoFields, "Too many fields for a dBase table.")
             : 0;
}

// Expects Labels and Struktur as DbfCopyStructure leaves them. The table stream stays open
// afterwards for DbfWriteRecord, and so does the memo stream if there is one.
int16_t DbfCreate(ThvFileSystem& fileSystem, const std::string& fileName, TDBaseFile& file) {
  file.FileSystem = &fileSystem;
  file.FileName = fileName;
  const size_t count = file.Labels.size();
  if (count == 0) return Fail(file, dbfNoFields, "A dBase table needs at least one field.");
  if (32 * count + 33 > 0xFFFF || file.Struktur.RecSize == 0)
    return Fail(file, dbfNoFields, "Too many fields for a dBase table.");

  file.m_f = std::make_unique<ThvFileSystemQvlStream>(fileSystem);
  int16_t result = file.m_f->Rewrite(fileName, WriteMode, 0);
  if (result < 0) return StreamFail(file, result, "Cannot create file", fileName);

  file.MemoBlockSize = dbfDbtBlockSize;
  if (file.Struktur.Version > 0x80) {
    file.MemoFileName = WithExtension(fileName, ".dbt");
    file.MemoFile = std::make_unique<ThvFileSystemQvlStream>(fileSystem);
    result = file.MemoFile->Rewrite(file.MemoFileName, WriteMode, 0);
    if (result < 0) return StreamFail(file, result, "Cannot create file", file.MemoFileName);
    file.MemoOffen = true;
    file.IsDBT = true;
    file.MemoHasHeader = false;
    std::vector<uint8_t> block0(dbfDbtBlockSize, 0);
    // Block 0 of the memo file holds the number of the next free block, so the first memo goes to
    // block 1. This is also what lets a memo field use 0 for "no memo".
    StoreLE<uint32_t>(block0.data(), 1);
    result = file.MemoFile->WriteNBytes(0, dbfDbtBlockSize, block0.data(), false);
    if (result < 0) return StreamFail(file, result, "Cannot write to file", file.MemoFileName);
    file.CurrentMemoBlockNo = 1;
  }

  // The header, the descriptors, their end mark and the end of file in one write.
  std::vector<uint8_t> head(32 * count + 34, 0);
  const TDbfHeader& h = file.Struktur;
  head[0] = h.Version;
  head[1] = h.Jahr;
  head[2] = h.Monat;
  head[3] = h.Tag;
  StoreLE<uint32_t>(&head[4], h.Anzahl);
  StoreLE<uint16_t>(&head[8], h.Offset);
  StoreLE<uint16_t>(&head[10], h.RecSize);
  head[29] = h.LanguageDriver;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* d = &head[32 * (i + 1)];
    const TDbfColumnDefinition& field = file.Labels[i];
    std::memcpy(d, field.LabelString, sizeof field.LabelString);
    d[11] = static_cast<uint8_t>(field.Typ);
    StoreLE<uint32_t>(d + 12, field.RecOfs);
    d[16] = field.Len;
    d[17] = field.Dezimal;
  }
  head[32 * count + 32] = DescriptorEnd;
  head[32 * count + 33] = dbfEndOfFile;
  result = file.m_f->WriteNBytes(0, static_cast<int32_t>(head.size()), head.data(), false);
  if (result < 0) return StreamFail(file, result, "Cannot write to file", fileName);
  file.E.assign(h.RecSize, ' ');
  return 0;
}

// Checks the whole layout before any record is read, and leaves E sized and blank. Call DbfClose
// before reusing a TDBaseFile: if MemoOffen were still set, the memo file of the new table would
// not be opened.
int16_t DbfOpen(ThvFileSystem& fileSystem, const std::string& fileName, TDBaseFile& file) {
  file.FileSystem = &fileSystem;
  file.FileName = fileName;
  file.m_f = std::make_unique<ThvFileSystemQvlStream>(fileSystem);
  int16_t result = file.m_f->Reset(fileName, ReadMode);
  if (result < 0) return StreamFail(file, result, "Cannot open file", fileName);
  const int64_t size = file.m_f->Size();
  if (size < 0) return StreamFail(file, static_cast<int16_t>(size), "Cannot read file", fileName);
  if (size < 32) return Damaged(file, "the file is shorter than its header");

  uint8_t h[32];
  result = file.m_f->ReadNBytes(0, 32, h, false);
  if (result < 0) return StreamFail(file, result, "Cannot read file", fileName);
  TDbfHeader& header = file.Struktur;
  header.Version = h[0];
  if (!IsReadableVersion(header.Version)) {
    file.m_f->Close();
    return Fail(file, dbfVersionRefused,
                "\"" + fileName + "\" is " + VersionKind(header.Version) + " (version byte " +
                    HexByte(header.Version) +
                    "); only dBase III, dBase IV and FoxPro 2 tables are read. Save it in one "
                    "of these formats and import it again.");
  }
  header.Jahr = h[1];
  header.Monat = h[2];
  header.Tag = h[3];
  header.Anzahl = LoadLE<uint32_t>(h + 4);
  header.Offset = LoadLE<uint16_t>(h + 8);
  header.RecSize = LoadLE<uint16_t>(h + 10);
  header.LanguageDriver = h[29];
  if (header.Offset < 64) return Damaged(file, "the header holds no field descriptors");
  if (header.Offset > size) return Damaged(file, "the header is longer than the file");

  // The descriptors up to their end mark, which must lie inside the header: a header size
  // that ends among the descriptors would read every record from the wrong place.
  const int32_t slots = (header.Offset - 33) / 32;
  std::vector<uint8_t> d(static_cast<size_t>(header.Offset) - 32);
  result = file.m_f->ReadNBytes(32, static_cast<int32_t>(d.size()), d.data(), false);
  if (result < 0) return StreamFail(file, result, "Cannot read file", fileName);
  int32_t count = 0;
  while (count < slots && d[32 * count] != DescriptorEnd)
    ++count;
  if (d[32 * count] != DescriptorEnd)
    return Damaged(file, "its header size (" + IntText(header.Offset) +
                             " bytes) ends inside the field descriptors");
  // The records start right after the end mark; some writers leave zero bytes between. Any
  // other byte there means the header size points past the first record's start, and every
  // record would be read shifted (or the first one skipped).
  const size_t descriptorsEnd = 32 * static_cast<size_t>(count) + 1;
  if (std::any_of(d.begin() + static_cast<ptrdiff_t>(descriptorsEnd), d.end(),
                  [](uint8_t b) { return b != 0; }))
    return Damaged(file, "its header size (" + IntText(header.Offset) +
                             " bytes) does not match the end of its field descriptors (" +
                             IntText(static_cast<int64_t>(descriptorsEnd) + 32) + " bytes)");
  file.Labels.clear();
  uint32_t offset = 1;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = &d[32 * i];
    TDbfColumnDefinition field;
    std::memcpy(field.LabelString, p, sizeof field.LabelString);
    field.Typ = static_cast<char>(p[11]);
    field.Len = p[16];
    field.Dezimal = p[17];
    field.RecOfs = offset; // the stored offset is not trusted: fields lie back to back
    offset += field.Len;
    file.Labels.push_back(field);
  }
  if (file.Labels.empty()) return Damaged(file, "the header holds no field descriptors");
  // Offsets are summed from the field widths, so they are right only if the sum agrees with the
  // record size. The check also guarantees that every field lies inside E, which the field
  // functions rely on without testing it again.
  if (offset != header.RecSize)
    return Damaged(file, "its fields take " + IntText(offset) +
                             " bytes of a record (with the deletion flag), its header says " +
                             IntText(header.RecSize));
  file.DBFRec = static_cast<uint16_t>(file.Labels.size());
  // A memo file that cannot be opened does not make the table unreadable: the other fields still
  // work, and only a memo field with a block number fails.
  for (const auto& field : file.Labels)
    if (field.Typ == 'M' && !file.MemoOffen) OpenMemoFile(file);
  file.E.assign(header.RecSize, ' ');
  return 0;
}

// Writes nothing, because DbfWriteRecord keeps the count and the end mark in the file current
// after each append. With the streams and E gone, DbfReadRecord reports the end of the table and
// DbfWriteRecord refuses.
void DbfClose(TDBaseFile& file) {
  file.Labels.clear();
  file.E.clear();
  file.m_f.reset();
  file.MemoFile.reset();
  file.MemoOffen = false;
}

// Records count from 1. Returns 0 with the record in E, 1 at the end of the table, or a negative
// code. The count in the header does not limit reading: a complete record behind the counted ones
// is still delivered.
int16_t DbfReadRecord(TDBaseFile& file, int32_t n) {
  if (!file.m_f || n < 1 || file.E.empty()) return 1;
  const TDbfHeader& h = file.Struktur;
  // The product is taken in 64 bits because it can exceed 32. With a header of 97 bytes and
  // records of 27, record 3 starts at 97 + 2 * 27 = 151.
  const int64_t pos = h.Offset + static_cast<int64_t>(n - 1) * h.RecSize;
  const int64_t size = file.m_f->Size();
  if (size < 0)
    return StreamFail(file, static_cast<int16_t>(size), "Cannot read file", file.FileName);
  if (pos >= size) return 1;
  int16_t result;
  if (size - pos < h.RecSize) {
    // Only the end mark left, or an append that never finished: the end of the table. A
    // counted record cut short is damage.
    if (static_cast<uint32_t>(n) > h.Anzahl) return 1;
    uint8_t last = 0;
    result = file.m_f->ReadNBytes(pos, 1, &last, false);
    if (result < 0) return StreamFail(file, result, "Cannot read file", file.FileName);
    // A lone end mark is accepted as the end even when the header counts more records; any other
    // remainder within the counted records is damage.
    if (size - pos == 1 && last == dbfEndOfFile) return 1;
    return Damaged(file, "record " + IntText(n) + " is cut short");
  }
  result = file.m_f->ReadNBytes(pos, h.RecSize, file.E.data(), false);
  if (result < 0) return StreamFail(file, result, "Cannot read file", file.FileName);
  // Reached when bytes follow the end mark, so that a full record's length could be read from
  // there. It must come before the check of the deletion flag, which would report the mark as
  // damage.
  if (file.E[0] == dbfEndOfFile) return 1;
  // A record begins with its deletion flag: a blank, or "*" for a deleted one. Any other
  // byte means the records are not where the header puts them.
  if (file.E[0] != ' ' && file.E[0] != '*')
    return Damaged(file, "record " + IntText(n) + " begins with the byte " + HexByte(file.E[0]) +
                             ", neither a blank nor the deletion mark \"*\"");
  return 0;
}

// Writes E as record n. Both -1 and one more than the current count append; a smaller n overwrites
// in place and leaves the count and the end mark alone. Higher numbers are refused, since they
// would leave a gap.
int16_t DbfWriteRecord(TDBaseFile& file, int32_t n) {
  TDbfHeader& h = file.Struktur;
  if (!file.m_f || file.E.size() != h.RecSize)
    return Fail(file, qsWriteError, "The dBase table is not open for writing.");
  if (n == -1) n = static_cast<int32_t>(h.Anzahl) + 1;
  if (n < 1 || static_cast<uint32_t>(n) > h.Anzahl + 1)
    return Fail(file, qsWriteError, "There is no record " + IntText(n) + " to write.");
  const int64_t pos = h.Offset + static_cast<int64_t>(n - 1) * h.RecSize;
  if (static_cast<uint32_t>(n) <= h.Anzahl) {
    const int16_t result = file.m_f->WriteNBytes(pos, h.RecSize, file.E.data(), false);
    return result < 0 ? StreamFail(file, result, "Cannot write to file", file.FileName) : 0;
  }
  std::vector<uint8_t> record(file.E);
  // The new end mark goes out in the same write as the record that overwrites the old one, so the
  // file does not depend on a second write for its end.
  record.push_back(dbfEndOfFile);
  int16_t result =
      file.m_f->WriteNBytes(pos, static_cast<int32_t>(record.size()), record.data(), false);
  if (result < 0) return StreamFail(file, result, "Cannot write to file", file.FileName);
  uint8_t count[4];
  StoreLE<uint32_t>(count, h.Anzahl + 1);
  // The count in bytes 4 to 7 is raised only after the record is in the file, so it does not cover
  // a record whose write failed. Anzahl in memory follows last, and a repeated append therefore
  // goes to the same position.
  result = file.m_f->WriteNBytes(4, 4, count, false);
  if (result < 0) return StreamFail(file, result, "Cannot write to file", file.FileName);
  ++h.Anzahl;
  return 0;
}

// Call it before filling a new record, or fields that are not set keep the values of the previous
// one. The blank in byte 0 also marks the record as not deleted.
void DbfInitRecord(TDBaseFile& file) {
  std::fill(file.E.begin(), file.E.end(), ' ');
}

bool DbfRecordDeleted(const TDBaseFile& file) {
  return !file.E.empty() && file.E[0] == '*';
}

std::string DbfGetColumnName(const TDBaseFile& file, int32_t n) {
  if (n < 1 || static_cast<size_t>(n) > file.Labels.size()) return {};
  const char* label = file.Labels[n - 1].LabelString;
  // The length is bounded because a label that fills all its bytes has no terminating zero.
  return std::string(label, strnlen(label, sizeof file.Labels[n - 1].LabelString));
}

// Reads field n, counted from 1, from the record now in E. Empty text with result 0 means the
// field is not set; a type without a case below gives the same. Character data is not converted
// from the table's code page here.
int16_t DbfGetFieldString(TDBaseFile& file, int32_t n, std::string& text) {
  text.clear();
  if (n < 1 || static_cast<size_t>(n) > file.Labels.size())
    return Fail(file, dbfDamaged, "There is no field " + IntText(n) + ".");
  const TDbfColumnDefinition& field = file.Labels[n - 1];
  const std::string_view raw(reinterpret_cast<const char*>(file.E.data()) + field.RecOfs,
                             field.Len);
  switch (field.Typ) {
  case 'C':
  case 'F':
  case 'N':
    text = TrimStrA(raw);
    return 0;
  case 'D': {
    // YYYYMMDD as DD.MM.YYYY; blanks and zeros are no date.
    if (raw.find_first_not_of(" 0") == std::string_view::npos) return 0;
    if (raw.size() != 8) {
      text = TrimStrA(raw);
      return 0;
    }
    // "20240131" is taken apart as day, month and year and becomes "31.01.2024". Only the length
    // was checked, so the digits need not form a real date.
    text = std::string(raw.substr(6, 2)) + "." + std::string(raw.substr(4, 2)) + "." +
           std::string(raw.substr(0, 4));
    return 0;
  }
  case 'L':
    if (raw.empty() || raw[0] == '?' || raw[0] == ' ') return 0; // not set
    text = std::string_view("TtJjYy").find(raw[0]) != std::string_view::npos ? "True" : "False";
    return 0;
  case 'M': {
    int64_t block = 0;
    const std::string number = TrimStrA(raw);
    if (!ParseBlockNumber(number, block))
      return Fail(file, dbfMemoDamaged,
                  "Damaged dBase file \"" + file.FileName + "\": the memo field " +
                      DbfGetColumnName(file, n) + " holds \"" + number + "\".");
    return block == 0 ? 0 : DbfReadMemo(file, block, text);
  }
  default:
    return 0;
  }
}

// Changes only E; the table file changes when DbfWriteRecord is called. Memo fields are the
// exception, since their text is written to the memo file at once.
int16_t DbfSetFieldString(TDBaseFile& file, int32_t n, std::string_view text) {
  if (n < 1 || static_cast<size_t>(n) > file.Labels.size())
    return Fail(file, dbfBadValue, "There is no field " + IntText(n) + ".");
  const TDbfColumnDefinition& field = file.Labels[n - 1];
  uint8_t* dest = file.E.data() + field.RecOfs;
  // Blanks the whole field first, so no remains of a longer old value stay behind. Values longer
  // than the field are cut without an error. Right alignment puts "42" in a field of 6 at position
  // 4, as numbers are stored.
  auto put = [&](std::string_view value, bool rightAligned) {
    std::memset(dest, ' ', field.Len);
    const size_t len = std::min<size_t>(value.size(), field.Len);
    std::memcpy(dest + (rightAligned ? field.Len - len : 0), value.data(), len);
  };
  auto badValue = [&](const std::string& why) {
    return Fail(file, dbfBadValue,
                "\"" + std::string(text) + "\" " + why + " dBase field " +
                    DbfGetColumnName(file, n) + ".");
  };
  switch (field.Typ) {
  case 'C':
    put(text, false);
    return 0;
  case 'D': {
    if (text.empty()) {
      put("", false);
      return 0;
    }
    int year, month, day;
    if (!ParseExtDateText(text, year, month, day)) return badValue("is no date for");
    char digits[9];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, day);
    put(digits, false);
    return 0;
  }
  case 'L':
    if (text.empty())
      put("?", false);
    else
      put(std::string_view("TtJj").find(text[0]) != std::string_view::npos ? "T" : "F", false);
    return 0;
  case 'M': {
    if (text.empty()) {
      put("", false);
      return 0;
    }
    // Each call takes new blocks, so setting the same memo field twice leaves the first text in
    // the memo file with no record pointing to it.
    const int32_t block = DbfWriteMemo(file, text);
    if (block < 0) return static_cast<int16_t>(block);
    put(IntText(block), true);
    return 0;
  }
  case 'F':
  case 'N': {
    if (text.empty()) {
      put("", false);
      return 0;
    }
    // Integers are written from their digits: a 64-bit value must not pass through a
    // double, which holds only 53 bits.
    std::string number;
    const std::string trimmed = TrimStrA(text);
    // Text with a fraction in a field without decimals is rounded: "12.6" is not an integer text
    // and becomes "13".
    if (field.Dezimal != 0 || !IntegerText(trimmed, number)) {
      number = DbfNumberText(StrToDoubleA(trimmed), field.Dezimal);
      if (number.empty()) return badValue("is no number for");
    }
    // Numbers must be refused here because the helper above would cut them, and a cut number is a
    // different value: "1234567" in a field of 6 would become "123456".
    if (number.empty() || number.size() > field.Len)
      return badValue("does not fit the " + IntText(field.Len) + " characters of");
    put(number, true);
    return 0;
  }
  default:
    return 0;
  }
}

// Returns the first block of the stored text, or a negative code. Only the ".dbt" form is written:
// plain text without a block header, ended by a mark. A 0 or 0x1A byte within the text would
// therefore end the memo early when it is read back.
int32_t DbfWriteMemo(TDBaseFile& file, std::string_view text) {
  if (!file.MemoFile || !file.IsDBT)
    return Fail(file, dbfNoMemoFile, "The dBase table \"" + file.FileName + "\" has no memo file.");
  // The extra block guarantees at least one end mark after the text. With blocks of 512 bytes, 511
  // bytes of text take one block, while 512 take two, the second holding nothing but marks.
  const int64_t blocks = static_cast<int64_t>(text.size()) / dbfDbtBlockSize + 1;
  const int64_t next = file.CurrentMemoBlockNo + blocks;
  // Keeps byte positions in the memo file within a signed 32-bit range, and block numbers within
  // the int32_t this function returns.
  if (next > std::numeric_limits<int32_t>::max() / dbfDbtBlockSize)
    return Fail(file, dbfMemoDamaged, "The memo file \"" + file.MemoFileName + "\" is full.");
  // The memo's bytes and 0x1A up to the end of its last block, in one write.
  std::string data(text);
  data.resize(static_cast<size_t>(blocks * dbfDbtBlockSize), static_cast<char>(dbfEndOfFile));
  int16_t result =
      file.MemoFile->WriteNBytes(int64_t(file.CurrentMemoBlockNo) * dbfDbtBlockSize,
                                 static_cast<int32_t>(data.size()), data.data(), false);
  if (result < 0) return StreamFail(file, result, "Cannot write to file", file.MemoFileName);
  uint8_t nextFree[4];
  StoreLE<uint32_t>(nextFree, static_cast<uint32_t>(next));
  // The counter in block 0 follows the text, and CurrentMemoBlockNo advances only when both writes
  // succeeded. After a failure the next memo starts at the same block again.
  result = file.MemoFile->WriteNBytes(0, 4, nextFree, false);
  if (result < 0) return StreamFail(file, result, "Cannot write to file", file.MemoFileName);
  const int32_t first = file.CurrentMemoBlockNo;
  file.CurrentMemoBlockNo = static_cast<int32_t>(next);
  return first;
}

// Text and result belong together: after a failed read in the loop, the text may already hold the
// first part of the memo.
int16_t DbfReadMemo(TDBaseFile& file, int64_t block, std::string& text) {
  text.clear();
  if (!file.MemoFile)
    return Fail(file, dbfNoMemoFile,
                "The memo file of dBase table \"" + file.FileName + "\" is missing: neither \"" +
                    WithExtension(file.FileName, ".dbt") + "\" nor \"" +
                    WithExtension(file.FileName, ".fpt") + "\" can be opened.");
  const int64_t blockSize = file.MemoBlockSize;
  if (blockSize <= 0) return MemoDamaged(file, "its block size is 0");
  // The block number comes from digits in the file and can be any 64-bit value, so the product
  // must be proved to fit before it is formed.
  if (block > std::numeric_limits<int64_t>::max() / blockSize)
    return MemoDamaged(file, "block " + IntText(block) + " lies beyond its end");
  int64_t pos = block * blockSize;
  // The header is one block in a ".dbt" file but 512 bytes in an ".fpt" file, whatever its block
  // size. With blocks of 64 bytes, block 7 starts at 448 and is refused, while block 8 starts at
  // 512 and is the first valid one.
  if (pos < (file.IsDBT ? blockSize : FptHeaderSize))
    return MemoDamaged(file, "block " + IntText(block) + " lies inside its header");
  if (pos >= file.MemoFileSize)
    return MemoDamaged(file, "block " + IntText(block) + " lies beyond its end");

  int64_t limit = std::numeric_limits<int64_t>::max();
  if (file.MemoHasHeader) {
    uint8_t head[8];
    if (file.MemoFileSize - pos < 8)
      return MemoDamaged(file, "block " + IntText(block) + " is cut short");
    const int16_t result = file.MemoFile->ReadNBytes(pos, 8, head, false);
    if (result < 0) return StreamFail(file, result, "Cannot read file", file.MemoFileName);
    if (!file.IsDBT) {
      // The FoxPro length, high byte first, counts the text alone, so nothing is subtracted as in
      // the dBase IV case below.
      limit = LoadBE32(head + 4);
      pos += 8;
    } else if (head[0] == 0xFF && head[1] == 0xFF) {
      // dBase IV counts the 8 bytes of the block header in the length.
      limit = std::max<int64_t>(0, int64_t(LoadLE<uint32_t>(head + 4)) - 8);
      pos += 8;
    } // else a dBase III memo in a dBase IV file: no header, up to its end mark
  }
  // Up to the length, the end of the file, or the first 0 or 0x1A byte.
  std::string chunk;
  while (static_cast<int64_t>(text.size()) < limit && pos < file.MemoFileSize) {
    // Each read is bounded by the chunk size, the rest of the length and the rest of the file. A
    // length of 100000 is read as 65536 and then 34464 bytes; a length reaching past the end of
    // the file is no error and gives the text that is there.
    const int64_t want =
        std::min<int64_t>({MemoReadChunk, limit - int64_t(text.size()), file.MemoFileSize - pos});
    chunk.resize(static_cast<size_t>(want));
    const int16_t result =
        file.MemoFile->ReadNBytes(pos, static_cast<int32_t>(want), chunk.data(), false);
    if (result < 0) return StreamFail(file, result, "Cannot read file", file.MemoFileName);
    // The length 2 must be given explicitly, because a search set built from the literal alone
    // would end at its leading zero byte and find nothing.
    const size_t end = chunk.find_first_of(std::string_view("\0\x1A", 2));
    if (end != std::string::npos) {
      text.append(chunk, 0, end);
      break;
    }
    text += chunk;
    pos += want;
  }
  return 0;
}
