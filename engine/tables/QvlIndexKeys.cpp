/*
 * Turns index numbers, names and field lists into definitions and file names, and turns records
 * into key bytes that can be ordered. A specification text becomes a TQvlSortDef, which is then
 * checked against the columns; the key builder copies a record's fields in that definition's level
 * order, and the comparison walks the same levels over two finished keys. Both sides have to agree
 * on where a part ends and where its null indicator lies, and both depend on the table level: the
 * indicator leads a part from level 6 on (except for Char) and ends it below. The comparison takes
 * column settings from the cache in TQvlKeyOrder when that has been filled, otherwise from the
 * column definitions.
 */
#include "QvlIndexKeys.h"

#include "AnsiCodePage.h"
#include "QvlColumnDefs.h"
#include "QvlStringTypes.h"
#include "hvDelCompat.h"
#include "hvMemory.h"
#include "hvStrUtils.h"
#include "hvUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int16_t GetMaxIndexNo(int16_t level) {
  return level <= 3 ? 15 : 50;
}
int32_t GetMaxIndexExpressionLength(int16_t level) {
  return level <= 3 ? 40 : 255;
}
// TQvlIndexFile::SetIndexDefinition writes out the same 10 and 256 and answers -61 above them, so
// the two places have to change together.
int32_t GetMaxIndLevelCount(int16_t level) {
  return level <= 3 ? 10 : 256;
}
// CheckIndexDefinition refuses larger definitions, and so does ReadTrailer for files of level 4
// and above: lowering the 32767 would make existing files with longer keys fail to open.
int32_t GetMaxIndSize(int16_t level) {
  return level <= 3 ? 512 : 32767;
}

namespace {
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && DefaultCompareText(s.substr(0, prefix.size()), prefix) == 0;
}
std::string Ext(const std::string& name) {
  std::string dir, title, ext;
  SplitFileName(name, dir, title, ext);
  return ext;
}
// Changes only the ASCII capitals, whatever the locale; other bytes stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
} // namespace

// From level 4 on the beginning of the name decides the kind, below it the extension does.
TQvlIndexKind GetIndexKind(const std::string& indexName, int16_t level) {
  const std::string ext = Ext(indexName);
  if (level >= 4) {
    // This comes before the "sys_" test, so "sys_Id.ind" counts as a user index.
    if (!ext.empty()) return tikUser;
    if (StartsWithNoCase(indexName, "sys_")) {
      const std::string rest = indexName.substr(4);
      if (DefaultCompareText(rest, "Id") == 0 || DefaultCompareText(rest, "Inr") == 0)
        return tikAdl;
      // "sys_In3" leaves the digits "3" and is automatic, while "sys_In0" and "sys_Index" fall
      // through to a constraint. The digit test and the cut to nine digits keep std::stoll from
      // throwing on other text or an overflow.
      if (rest.size() > 2 && DefaultCompareText(rest.substr(0, 2), "In") == 0) {
        const std::string digits = rest.substr(2);
        if (std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; }) &&
            std::stoll(digits.substr(0, 9)) > 0)
          return tikAdl;
      }
      return tikConstraint;
    }
    // Unlike "sys_", this prefix is matched with its case: "TMP001" is a user index.
    if (indexName.rfind("tmp", 0) == 0) return tikTemporary;
    return tikUser;
  }
  const std::string e = Lower(ext);
  // ".$$i" also fits the pattern of the temporary extensions on the next line, so it has to be
  // recognised first.
  if (e.empty() || e == ".ind" || e == ".$$i") return tikUser;
  if (e.size() == 4 && e[1] == '$') return tikTemporary;
  // The numbered extensions run from ".in1" to ".in9", the ones GetSysIndexName hands out below
  // level 4.
  if (e == ".inr" || e == ".id" ||
      (e.size() == 4 && e.rfind(".in", 0) == 0 && e[3] >= '1' && e[3] <= '9'))
    return tikAdl;
  return tikUnknown;
}

// Number 7 gives "tmp007" from level 4 on, and below it the title of stdName followed by ".$07".
// TempIndexNoOfName reads back exactly three or two digits, so numbers survive the round trip up
// to 999 and 99.
std::string TempIndexName(int32_t n, int16_t level, const std::string& stdName) {
  char text[64];
  if (level >= 4)
    std::snprintf(text, sizeof text, "tmp%.3d", int(n));
  else
    std::snprintf(text, sizeof text, ".$%.2d", int(n));
  return level >= 4 ? std::string(text) : ExtractFileTitle(stdName) + text;
}

// Takes the digits from fixed places, "007" out of "tmp007" or "07" out of ".$07", without looking
// at the letters before them. Whether the name is a temporary one at all is for GetIndexKind to
// tell. The answer is -1 when the name is too short or other characters stand there.
int32_t TempIndexNoOfName(const std::string& indexName, int16_t level) {
  std::string digits;
  if (level >= 4) {
    if (indexName.size() < 6) return -1;
    digits = indexName.substr(3, 3);
  } else {
    const std::string ext = Ext(indexName);
    if (ext.size() < 4) return -1;
    digits = ext.substr(2, 2);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(digits);
}

// The numbers are -3 for the primary key, -2 and -1 for the two automatic indexes, and 1 to 9 for
// the numbered ones; 0 and the rest give an empty name. Below level 4 the primary key's name is
// the bare title, to which CalcIndexFileName then adds the extension.
std::string GetSysIndexName(int32_t n, int16_t level, const std::string& title) {
  // SysIndexNoOfName builds its names through here too, so a title over 40 bytes is cut alike in
  // both directions.
  const std::string t = title.substr(0, 40);
  switch (n) {
  case -3:
    return level >= 4 ? "sys_Primary" : t;
  case -2:
    return level >= 4 ? "sys_Id" : t + ".id";
  case -1:
    return level >= 4 ? "sys_Inr" : t + ".inr";
  default:
    if (n >= 1 && n <= 9)
      return level >= 4 ? "sys_In" + std::to_string(n) : t + ".in" + std::to_string(n);
    return {};
  }
}

// Builds each possible name and compares, rather than taking indexName apart, so it follows a
// change in GetSysIndexName by itself. The numbers tried here must cover those that function
// knows. "None" is -9999 because -1 to -3 are real answers.
int32_t SysIndexNoOfName(const std::string& indexName, int16_t level, const std::string& title) {
  for (int32_t n : {-3, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9})
    if (DefaultCompareText(indexName, GetSysIndexName(n, level, title)) == 0) return n;
  return -9999;
}

// The directory is put in front as it stands, so it has to end with its separator.
std::string CalcIndexFileName(int16_t level, const std::string& directory,
                              const std::string& tableName, const std::string& indexName) {
  if (level >= 6) return directory + tableName + "!" + indexName + ".qvli";
  if (level >= 4) return directory + tableName + "!" + indexName + ".ind";
  // Below level 4 the file carries the index's name alone; a working table ("~" + name)
  // keeps its ".ind" files as ".$$i" so that they never meet those of the table it is
  // to replace.
  const bool working = tableName.rfind('~', 0) == 0;
  const std::string ext = Ext(indexName);
  // For table "~orders" the index "byname.ind" becomes "byname.$$i": the four characters of the
  // extension are dropped before the new one is added.
  if (working && Lower(ext) == ".ind")
    return directory + indexName.substr(0, indexName.size() - ext.size()) + ".$$i";
  // Other extensions, such as ".in1" or ".$07", are kept even for a working table.
  if (!ext.empty()) return directory + indexName;
  return directory + indexName + (working ? ".$$i" : ".ind");
}

// The table's name is part of the file name at every level here, unlike that of a plain index
// below level 4.
std::string CalcFullTextFileName(int16_t level, const std::string& directory,
                                 const std::string& tableName, const std::string& indexName) {
  return directory + tableName + "!" + indexName + (level >= 6 ? ".qvlf" : ".ift");
}

// From level 6 on the file lies in the table's folder under the table's title; below that the
// result is the column's name and extension without a folder.
std::string CalcRelTableFileName(const std::string& tableStdName,
                                 const std::string& relationColumnName, int16_t level) {
  if (level > 5) {
    std::string dir, title, ext;
    SplitFileName(tableStdName, dir, title, ext);
    return dir + title + "!rel_" + relationColumnName + ".qvlt";
  }
  return relationColumnName + ".rel";
}

// The structure comes uninitialised, and only the first indSize bytes are cleared, at least the 4
// of the record number and at most the whole structure. Bytes behind that hold arbitrary values
// and must not be read before they are written.
std::unique_ptr<TQvlLongIndexInfo> NewIndexInfo(int32_t indSize) {
  auto info = std::make_unique_for_overwrite<TQvlLongIndexInfo>();
  const size_t zeroed =
      std::clamp<size_t>(size_t(std::max(indSize, 4)), sizeof(int32_t), sizeof(TQvlLongIndexInfo));
  std::memset(reinterpret_cast<uint8_t*>(info.get()), 0, zeroed);
  return info;
}

std::string CalcStdTableName(const std::string& tableName) {
  // A bare name (no folder, no extension), as SQL names its tables, is its own standard
  // name; this runs for every relation look-up of every statement.
  if (std::none_of(tableName.begin(), tableName.end(),
                   [](char c) { return c == '/' || c == '\\' || c == '.'; }))
    return tableName;
  std::string dir, title, ext;
  SplitFileName(ExtractFileName(tableName), dir, title, ext);
  // Despite its name, upper holds the extension in small letters. "data/Orders.DAT" gives
  // "Orders", whereas "Orders.rel" keeps its extension and stays distinct from it.
  const std::string upper = Lower(ext);
  return upper == ".dat" || upper == ".qvlt" ? title : title + ext;
}

std::string TableFileName(const std::string& stem, TQvlTableFileKind kind, int16_t level,
                          bool linkTable) {
  static const char* const Current[] = {".qvlt", ".qvlm", ".qvlb", ".qvll", ".qvlv", ".qvlr"};
  static const char* const Old[] = {".dat", ".mmo", ".blb", ".net", ".mov", ".tra"};
  static const char* const OldLink[] = {".rel", ".mmo", ".blb", ".rnt", ".rmv", ".rtr"};
  // The kind is used directly as an index into these arrays, so their order has to follow the
  // values of TQvlTableFileKind, and a new kind needs an entry in all three. From level 6 on
  // linkTable makes no difference.
  const char* const* table = level >= 6 ? Current : linkTable ? OldLink : Old;
  return stem + table[kind];
}

// ---- definitions -------------------------------------------------------------------------

bool CanIndexColumnType(int16_t columnType) {
  return columnType != qctMemo && columnType != qctBlob && columnType != qctRelation &&
         columnType != qctWideMemo;
}

// Answers 0, 98 for a specification or column that cannot be used, or 61 for too many levels. A
// faulty item does not end the loop: the remaining ones are still added, and a later error
// replaces an earlier one. After an error def holds the good levels but gets no size, so it is not
// to be used. Column types are not judged here; CheckIndexDefinition does that.
int16_t BuildFieldListDefinition(const std::string& specification, const TQvlColumnDefs& columns,
                                 int16_t level, bool unique, TQvlSortDef& def) {
  def.Clear();
  def.IsUnique = unique;
  if (specification.empty()) return 98;
  if (specification[0] == '(') return 98; // an expression: made by the relation's services
  std::vector<std::string> items;
  SplitToList(specification, ',', '(', items);
  int16_t result = 0;
  // The marks are taken off from the outside in, so their order matters. "-{Last Name}:20" loses
  // the minus sign and becomes descending, then loses ":20", then the braces, which leaves "Last
  // Name". In "{a:1}" the text behind the colon is "1}", not all digits, so the colon stays part
  // of the name.
  for (std::string item : items) {
    while (!item.empty() && item.front() == ' ')
      item.erase(item.begin());
    while (!item.empty() && item.back() == ' ')
      item.pop_back();
    bool descending = false;
    if (!item.empty() && item[0] == '-') {
      descending = true;
      item.erase(0, 1);
    }
    if (const size_t colon = item.rfind(':');
        colon != std::string::npos && colon + 1 < item.size() &&
        std::all_of(item.begin() + long(colon) + 1, item.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      item.resize(colon); // a size is accepted and ignored: the level takes the column's
    if (!item.empty() && item[0] == '$') item.erase(0, 1);
    if (!item.empty() && item[0] == '{') {
      item = item.substr(1);
      if (!item.empty() && item.back() == '}') item.pop_back();
    }
    if (item.empty()) {
      result = 98;
      continue;
    }
    // Checked before the level is added, so def never grows past the limit; the tenth level below
    // level 4 is still accepted.
    if (def.LevelCount >= GetMaxIndLevelCount(level)) {
      result = 61;
      continue;
    }
    // Names come first: an item "1" means a column called "1" if there is one, and only otherwise
    // the first column.
    int32_t index = columns.Find(item);
    // "#n" is column n whatever the columns are called: the engine's own result tables
    // name a column after its expression, so a constant's column may be called "1".
    const bool positional = index < 0 && item.size() > 1 && item[0] == '#';
    if (positional) item.erase(0, 1);
    // Fewer than six digits keep std::stoi in range. Numbers count from 1 and index from 0, so
    // "#3" ends as index 2; 0 or a number above the column count leaves index negative and gives
    // 98.
    if (index < 0 &&
        std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        item.size() < 6) {
      const int32_t n = std::stoi(item);
      if (n >= 1 && n <= columns.Count()) index = n - 1;
    }
    if (index < 0) {
      result = 98;
      continue;
    }
    const TQvlColumnDef* c = columns.GetColumnDef(index);
    // ColumnNo is stored counting from 1, which is why readers of a level subtract 1 before they
    // ask for the column.
    def.AddLevel(uint8_t(c->ColumnType()), int16_t(index + 1), c->Size, descending);
    // A single text column makes the whole definition variable in size, and
    // TQvlIndexFile::InitTree then chooses the B+tree for it.
    if (level >= 6 && (c->ColumnType() == qctString || c->ColumnType() == qctWideString))
      def.IsVarSize = true;
  }
  if (result == 0) {
    // Column sizes include the null indicator, so a nullable 32-bit number adds 5 bytes, not 4.
    int32_t size = 0;
    for (int16_t i = 1; i <= def.LevelCount; ++i)
      size += def.Items[size_t(i)].Size;
    def.SetSize(size);
  }
  return result;
}

// Answers 0, 117 for a variable-size definition below level 6, 98 for a level that does not fit
// its column, or 11 for a total size out of range. An expression index has no columns to match and
// is held only to the size limits.
int16_t CheckIndexDefinition(const TQvlSortDef& def, const TQvlColumnDefs& columns, int16_t level) {
  if (def.IsVarSize && level < 6) return 117;
  if (!def.IsCalculated)
    for (int16_t i = 1; i <= def.LevelCount; ++i) {
      const TQvlSortLevel& l = def.Items[size_t(i)];
      // The mask level of a link table's link index: the mask of the linked record, kept
      // in the key itself (column -1, Int16) and read by the classic full-text search.
      if (l.ColumnNo == -1 && l.ColumnType == qctInt16 && l.Size == 2 && i > 1 &&
          def.Items[size_t(i - 1)].ColumnType == qctLinkKey)
        continue;
      if (l.ColumnNo < 1 || l.ColumnNo > columns.Count()) return 98;
      const TQvlColumnDef* c = columns.GetColumnDef(l.ColumnNo - 1);
      // A link key may stand on a column of another type, because the key then holds a record
      // number instead of the column's value.
      if ((l.ColumnType != c->ColumnType() && l.ColumnType != qctLinkKey) ||
          !CanIndexColumnType(c->ColumnType()))
        return 98;
      const bool text = l.ColumnType == qctString || l.ColumnType == qctWideString;
      // Only text may have a part shorter or longer than its column, since CalcIndexInfoH adjusts
      // the length prefix for it. Other values would be cut in the middle, so their sizes have to
      // match; a link key is always the 4 bytes of a record number.
      if (l.ColumnType == qctLinkKey ? l.Size != 4 : (!text && l.Size != c->Size)) return 98;
    }
  if (def.Size() <= 0 || def.Size() > GetMaxIndSize(level)) return 11;
  return 0;
}

// ---- building keys ------------------------------------------------------------------------

namespace {
// One byte counts up to 255 characters, so a field of 256 bytes (1 + 255) still has a one-byte
// prefix, and so has one of 257 with a null indicator. The size to pass is that of the column, not
// of the key part: a shortened part keeps the prefix width of its field.
int32_t PrefixWidth(int16_t type, int32_t fieldSize, bool hasNullByte) {
  if (type == qctWideString) return 2;
  return (hasNullByte ? fieldSize > 257 : fieldSize > 256) ? 2 : 1;
}
} // namespace

// Writes the record number and then the parts, and returns the bytes used including the 4 of the
// record number. With a variable-size definition this may be less than the full key size. The
// definition should have passed CheckIndexDefinition for these columns first.
int32_t CalcIndexInfoH(const uint8_t* recBuffer, const TQvlSortDef& def, int32_t recordNo,
                       TQvlLongIndexInfo& info, const TQvlColumnDefs& columns, int16_t level,
                       const std::function<int32_t(int16_t, int32_t)>& linkRecordNo) {
  info.DateiVerweis = recordNo;
  const int32_t keySize = std::clamp<int32_t>(def.Size(), 0, int32_t(sizeof info.Key));
  // Clearing comes first so that bytes behind a short value, or parts never reached, do not keep
  // what an earlier key left in the buffer.
  std::fill_n(info.Key, keySize, uint8_t(0));
  int32_t offset = 0;
  for (int16_t i = 1; i <= def.LevelCount && offset < keySize; ++i) {
    const TQvlSortLevel& l = def.Items[size_t(i)];
    const int32_t size = std::min<int32_t>(l.Size, keySize - offset);
    // The mask level of a link index is no column: it stays 0 here (the classic full-text
    // build writes the mask), but it belongs to the key, whose comparisons read it.
    if (l.ColumnNo == -1 && l.ColumnType == qctInt16 && i > 1 &&
        def.Items[size_t(i - 1)].ColumnType == qctLinkKey) {
      offset += size;
      continue;
    }
    // An unknown column ends the key here; the parts behind it stay zero and are not counted in
    // the result.
    if (l.ColumnNo < 1 || l.ColumnNo > columns.Count()) break;
    const TQvlColumnDef* c = columns.GetColumnDef(l.ColumnNo - 1);
    uint8_t* part = info.Key + offset;
    if (l.ColumnType == qctLinkKey) {
      // The id is read from byte 0 of the record for column 1 and from byte 4 for any other,
      // without asking for the column's position. The key stores what linkRecordNo makes of it, or
      // 0 when no such function is given.
      const int32_t id = LoadLE<int32_t>(recBuffer + (l.ColumnNo == 1 ? 0 : 4));
      StoreLE<int32_t>(part, linkRecordNo ? linkRecordNo(l.ColumnNo, id) : 0);
      offset += 4;
      continue;
    }
    const bool nb = c->HasNullByte();
    // Takes the shorter of part and column: a longer part keeps its zeros at the end, a shorter
    // one is repaired below.
    std::copy_n(recBuffer + c->Position, std::min<int32_t>(size, c->Size), part);
    const bool differs = size != c->Size;
    const int16_t type = c->ColumnType();
    if (differs && (type == qctString || type == qctWideString)) {
      // The length prefix counts only the characters that fit the part.
      uint8_t* value = part + (level >= 6 && nb ? 1 : 0);
      const int32_t width = PrefixWidth(type, c->Size, nb);
      // A nullable text cut to a 12-byte part with a one-byte prefix has room for 12 - 1 - 1 = 10
      // characters, so a stored length of 25 becomes 10. For wide text in 13 bytes the room is 13
      // - 1 - 2 = 10 bytes, which is 5 characters.
      const int32_t room = size - (nb ? 1 : 0) - width;
      const int32_t fit = std::max(0, type == qctWideString ? room / 2 : room);
      if (width == 1)
        value[0] = uint8_t(std::min<int32_t>(value[0], fit));
      else
        StoreLE<uint16_t>(value, uint16_t(std::min<int32_t>(LoadLE<uint16_t>(value), fit)));
    }
    // Below level 6 the indicator is the field's last byte, which a shortened copy has lost. It
    // goes into the part's last byte, where ComparePart looks for it.
    if (level < 6 && nb && (def.IsVarSize || differs) && size > 0)
      part[size - 1] = recBuffer[c->Position + c->Size - 1];
    // Up to level 3 the indicator is always 0 in the key, so the tie-break on this byte in
    // ComparePart finds no difference between two keys built here.
    if (level < 4 && nb && size > 0) part[size - 1] = 0;
    // The next part starts where KeyPartLength says this one ends. CompareKeys asks the same
    // function for variable-size keys, so a different step here would make it read every later
    // part from the wrong place.
    offset += std::min(size, KeyPartLength(part, def, i, nb, level, c->Size));
  }
  return 4 + offset;
}

// ---- comparing keys -------------------------------------------------------------------------

namespace {
// Compares rather than subtracts, so values far apart cannot overflow into the wrong sign.
template <class T> int Cmp(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Compares two values whose null indicators the caller has already dealt with. A part too short
// for its type compares as equal instead of being read past its end, and so does a type not listed
// here.
int CompareKeyParts(const uint8_t* v1, const uint8_t* v2, int16_t type, int32_t size1,
                    int32_t size2, int32_t fieldSize, bool hasNullByte, uint32_t locale,
                    TStrCmpOptions options) {
  auto need = [&](int32_t n) { return size1 >= n && size2 >= n; };
  switch (type) {
  case qctChar:
  case qctByte:
  case qctBoolean:
  case qctEnum:
    return need(1) ? Cmp(v1[0], v2[0]) : 0;
  case qctString: {
    const int32_t width = PrefixWidth(type, fieldSize, hasNullByte);
    if (!need(width)) return 0;
    int32_t l1 = width == 1 ? v1[0] : LoadLE<uint16_t>(v1);
    int32_t l2 = width == 1 ? v2[0] : LoadLE<uint16_t>(v2);
    // A stored length is never trusted beyond the part: with 12 bytes and a one-byte prefix at
    // most 11 characters are compared.
    l1 = std::min(l1, size1 - width);
    l2 = std::min(l2, size2 - width);
    if (locale == QuorvelLocale) {
      // The engine collation maps a character below 127 other than '^' and the zero
      // character to itself (a letter to its capital, unless case counts) whatever came
      // before it: texts whose first differing characters are two such that map apart
      // compare as those two do.
      const uint8_t* a = v1 + width;
      const uint8_t* b = v2 + width;
      const int32_t n = std::min(l1, l2);
      int32_t i = 0;
      while (i < n && a[i] == b[i])
        ++i;
      if (i < n) {
        // The answer -1 leaves the decision to the full comparison below. Without case, 'b'
        // becomes 66 and sorts before 'C' with 67; 'a' and 'A' both give 65, which decides nothing
        // here either.
        const auto plain = [&](uint8_t c) {
          if (c == 0 || c >= 127 || c == '^') return -1;
          return !(options & scoCaseSensitive) && c >= 'a' && c <= 'z' ? c - 32 : int(c);
        };
        const int c1 = plain(a[i]), c2 = plain(b[i]);
        if (c1 >= 0 && c2 >= 0 && c1 != c2) return c1 < c2 ? -1 : 1;
      }
    }
    return LocaleCompareA(reinterpret_cast<const char*>(v1 + width),
                          reinterpret_cast<const char*>(v2 + width), l1, options, locale, l2);
  }
  case qctWideString: {
    if (!need(2)) return 0;
    // The prefix counts 16-bit units, so the bytes left after it are halved.
    const int32_t l1 = std::min<int32_t>(LoadLE<uint16_t>(v1), (size1 - 2) / 2);
    const int32_t l2 = std::min<int32_t>(LoadLE<uint16_t>(v2), (size2 - 2) / 2);
    std::u16string a(size_t(l1), u'\0'), b(size_t(l2), u'\0');
    // Copied because the characters may lie at an odd address inside the key.
    std::memcpy(a.data(), v1 + 2, size_t(l1) * 2);
    std::memcpy(b.data(), v2 + 2, size_t(l2) * 2);
    return LocaleCompareW(a.data(), b.data(), l1, options, locale, l2);
  }
  case qctInt16:
    return need(2) ? Cmp(LoadLE<int16_t>(v1), LoadLE<int16_t>(v2)) : 0;
  case qctFloat:
    return need(8) ? Cmp(LoadLE<double>(v1), LoadLE<double>(v2)) : 0;
  case qctTime:
    // Time values occur in 2 and in 4 bytes; the shorter of the two parts decides how both are
    // read.
    if (std::min(size1, size2) < 4)
      return need(2) ? Cmp(LoadLE<int16_t>(v1), LoadLE<int16_t>(v2)) : 0;
    return Cmp(LoadLE<int32_t>(v1), LoadLE<int32_t>(v2));
  case qctDate:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctLinkKey:
    return need(4) ? Cmp(LoadLE<int32_t>(v1), LoadLE<int32_t>(v2)) : 0;
  case qctDateTime: {
    if (!need(8)) return 0;
    // Two 32-bit numbers, of which the second counts only when the first ones are equal.
    const int r = Cmp(LoadLE<int32_t>(v1), LoadLE<int32_t>(v2));
    return r != 0 ? r : Cmp(LoadLE<int32_t>(v1 + 4), LoadLE<int32_t>(v2 + 4));
  }
  case qctInt64:
    return need(8) ? Cmp(LoadLE<int64_t>(v1), LoadLE<int64_t>(v2)) : 0;
  case qctGuid: {
    if (!need(16)) return 0;
    TGUID a, b;
    std::memcpy(&a, v1, 16);
    std::memcpy(&b, v2, 16);
    return CompareGuids(a, b);
  }
  default:
    return 0;
  }
}
// One part of two keys; inlined into the key comparison, which runs a dozen times per search.
inline int ComparePart(const uint8_t* value1, const uint8_t* value2, int16_t dataType,
                       int32_t size1, int32_t size2, int32_t fieldSize, bool hasNullByte,
                       uint32_t localeId, TStrCmpOptions options, int16_t level) {
  // Without this the reads of the first and last byte below would leave an empty part.
  if (hasNullByte && (size1 < 1 || size2 < 1)) return 0;
  // A Char field keeps its indicator after the character at every level.
  if (level >= 6 && hasNullByte && dataType != qctChar) {
    // An indicator of 0 means NULL, so NULL sorts before any value and two NULLs are equal; the
    // value bytes are not looked at. Otherwise the indicator is stepped over, but hasNullByte is
    // passed on because PrefixWidth still needs it for the field's size.
    if (value1[0] == 0 || value2[0] == 0) return Cmp(value1[0], value2[0]);
    return CompareKeyParts(value1 + 1, value2 + 1, dataType, size1 - 1, size2 - 1, fieldSize,
                           hasNullByte, localeId, options);
  }
  // Here the indicator is the last byte of the part, so the sizes passed in must include it.
  if (hasNullByte && level >= 4) {
    const uint8_t last1 = value1[size1 - 1], last2 = value2[size2 - 1];
    if (last1 == 0 || last2 == 0) return Cmp(last1, last2);
  }
  const int r = CompareKeyParts(value1, value2, dataType, size1, size2, fieldSize, hasNullByte,
                                localeId, options);
  // On the oldest levels the values are compared first and the last byte only settles a tie.
  if (r == 0 && hasNullByte && level <= 3) return Cmp(value1[size1 - 1], value2[size2 - 1]);
  return r;
}
} // namespace

int CompareFields(const uint8_t* value1, const uint8_t* value2, int16_t dataType, int32_t size1,
                  int32_t size2, int32_t fieldSize, bool hasNullByte, uint32_t localeId,
                  TStrCmpOptions options, int16_t level) {
  return ComparePart(value1, value2, dataType, size1, size2, fieldSize, hasNullByte, localeId,
                     options, level);
}

// Has to run again whenever the columns change. CompareKeys notices only a different number of
// columns; a changed size, locale or null setting would go on being compared by the old entry.
void TQvlKeyOrder::Refresh() {
  ColumnInfo.clear();
  if (!Columns) return;
  ColumnInfo.reserve(size_t(Columns->Count()));
  for (int32_t i = 0; i < Columns->Count(); ++i) {
    const TQvlColumnDef* c = Columns->GetColumnDef(i);
    // The text type is looked up once for both of its settings.
    const auto* text = StringTypeOf(c->DataType);
    // Columns without a text type get locale 0, which CompareKeys replaces with the default
    // locale.
    ColumnInfo.push_back({text ? text->LocaleId() : 0u,
                          text ? text->StrCmpOptions() : TStrCmpOptions(0), c->HasNullByte(),
                          c->Size});
  }
}

namespace {
// The part types stored as a 32-bit whole number.
bool IsWholeNumberPart(int16_t type) {
  // CompareKeyParts treats the same five types alike. The short path in CompareKeys gives the same
  // answers only as long as the two lists agree.
  switch (type) {
  case qctDate:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctLinkKey:
    return true;
  default:
    return false;
  }
}

// Compares the parts of two keys (after the record number) level by level; levels
// receives the number of leading levels that compare equal.
int CompareKeys(const uint8_t* x, const uint8_t* y, TStrCmpOptions options, const TQvlSortDef& def,
                const TQvlKeyOrder& order, int32_t& levels) {
  levels = 0;
  const int32_t keySize = def.Size();
  // An expression index has one part that fills the whole key and is taken to have a null
  // indicator from level 6 on. Its levels are either all equal or none.
  if (def.IsCalculated) {
    const TQvlSortLevel& l = def.Items[1];
    const int r = CompareFields(x, y, l.ColumnType, keySize, keySize, keySize, order.Level >= 6,
                                order.DefaultLocale, options, order.Level);
    if (r == 0) levels = def.LevelCount;
    return r;
  }
  // Each key has its own offset, because equal levels of a variable-size key may differ in length.
  int32_t o1 = 0, o2 = 0;
  const int32_t columnCount = order.Columns ? order.Columns->Count() : 0;
  const bool cached = order.Columns && order.ColumnInfo.size() == size_t(columnCount);
  for (int16_t i = 1; i <= def.LevelCount; ++i) {
    const TQvlSortLevel& l = def.Items[size_t(i)];
    const bool known = l.ColumnNo >= 1 && l.ColumnNo <= columnCount;
    // A key that ends early ends the comparison as equal so far, and the levels not reached are
    // missing from the count.
    if (o1 >= keySize || o2 >= keySize) break;
    if (cached && known && !def.IsVarSize && order.Level >= 6 && IsWholeNumberPart(l.ColumnType)) {
      // A 32-bit whole number (numbers, dates, links: most keys): its null indicator, if
      // any, then the value, compared in place.
      const bool nb =
          l.ColumnType != qctLinkKey && order.ColumnInfo[size_t(l.ColumnNo - 1)].NullByte;
      const int32_t len1 = std::min<int32_t>(keySize - o1, l.Size);
      const int32_t len2 = std::min<int32_t>(keySize - o2, l.Size);
      const int32_t skip = nb ? 1 : 0;
      // With an indicator the value needs 5 bytes, without one 4. Shorter remains go on to the
      // general path, which does not read past them.
      if (len1 >= 4 + skip && len2 >= 4 + skip) {
        const uint8_t* a = x + o1;
        const uint8_t* b = y + o2;
        int r = nb && (a[0] == 0 || b[0] == 0)
                    ? Cmp(a[0], b[0])
                    : Cmp(LoadLE<int32_t>(a + skip), LoadLE<int32_t>(b + skip));
        // Turning the whole result round also moves NULL: it comes last in a descending level.
        if (l.Descending) r = -r;
        if (r != 0) return r;
        ++levels;
        o1 += len1;
        o2 += len2;
        continue;
      }
    }
    // With the columns' settings at hand (their size included) no definition is asked for
    // one: a search compares a dozen keys, each part of which would look it up again.
    const TQvlColumnDef* c =
        known && !cached ? order.Columns->GetColumnDef(l.ColumnNo - 1) : nullptr;
    const bool present = cached ? known : c != nullptr;
    TQvlKeyOrder::TColumn info;
    if (present && cached)
      info = order.ColumnInfo[size_t(l.ColumnNo - 1)];
    else if (c)
      info = {c->LocaleId(), c->StrCmpOptions(), c->HasNullByte(), c->Size};
    const bool nb = present && l.ColumnType != qctLinkKey && info.NullByte;
    const int32_t fieldSize = present ? info.Size : l.Size;
    // Part lengths come from the stored bytes; they never reach past the key, and a
    // length prefix is read only where the key still holds one.
    // A part is never longer than its level.
    auto partLength = [&](const uint8_t* part, int32_t left) {
      left = std::min<int32_t>(left, l.Size);
      if (left < 3 || !def.IsVarSize) return std::max(left, 0); // fixed parts: the level size
      return std::clamp(KeyPartLength(part, def, i, nb, order.Level, fieldSize), 0, left);
    };
    const int32_t len1 = partLength(x + o1, keySize - o1);
    const int32_t len2 = partLength(y + o2, keySize - o2);
    const uint32_t locale = present ? info.Locale : order.DefaultLocale;
    // Options add up: a setting made by either the column or the index applies.
    const TStrCmpOptions opts = TStrCmpOptions(info.Options | options);
    int r = ComparePart(x + o1, y + o2, l.ColumnType, len1, len2, fieldSize, nb,
                        locale ? locale : order.DefaultLocale, opts, order.Level);
    if (l.Descending) r = -r;
    if (r != 0) return r;
    ++levels;
    o1 += len1;
    o2 += len2;
  }
  return 0;
}
} // namespace

// Orders by key and, between equal keys, by record number, so different records never tie. The
// flag unique is only ever cleared, never set: the caller starts it as true and finds it false
// once two keys compared equal.
bool IndexLess(const uint8_t* x, const uint8_t* y, bool& unique, TStrCmpOptions options,
               const TQvlSortDef& def, const TQvlKeyOrder& order) {
  int32_t levels;
  const int r = CompareKeys(x + 4, y + 4, options, def, order, levels);
  if (r != 0) return r < 0;
  unique = false;
  return LoadLE<int32_t>(x) < LoadLE<int32_t>(y);
}

// The form in which the trees call the comparison: self is the TQvlKeyOrder and param the
// TQvlSortDef, neither of which may be null. TQvlIndexFile::DistinctItems recognises this function
// by its address, so an index given a wrapper around it would no longer count as having distinct
// items.
bool IndexLessFunction(void* self, const void* item1, const void* item2, void* param) {
  bool unique = true;
  const auto* order = static_cast<const TQvlKeyOrder*>(self);
  return IndexLess(static_cast<const uint8_t*>(item1), static_cast<const uint8_t*>(item2), unique,
                   order->Options, *static_cast<const TQvlSortDef*>(param), *order);
}

// Answers how many leading levels are equal, not which one differs: if the second of three levels
// differs, the result is 1. The record numbers are left out.
int32_t FindSortKeyDiff(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& def,
                        const TQvlKeyOrder& order) {
  int32_t levels;
  CompareKeys(value1 + 4, value2 + 4, order.Options, def, order, levels);
  return levels;
}

// Ignores the record number, unlike TQvlIndexFile::SameKey, so two records with equal column
// values have the same key here.
bool IsSameIndexKey(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& def,
                    const TQvlKeyOrder& order) {
  return FindSortKeyDiff(value1, value2, def, order) >= def.LevelCount;
}

// Tells whether keys under a and keys under b are ordered by the same rules. The test is
// one-sided: b may have null indicators that a lacks, but not the reverse, so swapping the
// arguments can change the answer. False is also the answer for every expression index, even
// against itself.
bool SameKeyComparison(const TQvlSortDef& a, const TQvlKeyOrder& orderA, const TQvlSortDef& b,
                       const TQvlKeyOrder& orderB) {
  if (a.IsCalculated || b.IsCalculated || a.LevelCount != b.LevelCount ||
      a.IsVarSize != b.IsVarSize || orderA.Level != orderB.Level ||
      orderA.Options != orderB.Options || orderA.DefaultLocale != orderB.DefaultLocale ||
      !orderA.Columns || !orderB.Columns)
    return false;
  // A column's settings as the comparison takes them.
  const auto column = [](const TQvlKeyOrder& order, int16_t columnNo, TQvlKeyOrder::TColumn& info) {
    if (columnNo < 1 || columnNo > order.Columns->Count()) return false;
    const TQvlColumnDef* c = order.Columns->GetColumnDef(columnNo - 1);
    if (!c) return false;
    info = {c->LocaleId(), c->StrCmpOptions(), c->HasNullByte(), c->Size};
    return true;
  };
  for (int16_t i = 1; i <= a.LevelCount; ++i) {
    const TQvlSortLevel& x = a.Items[size_t(i)];
    const TQvlSortLevel& y = b.Items[size_t(i)];
    TQvlKeyOrder::TColumn cx, cy;
    if (x.ColumnType != y.ColumnType || x.Descending != y.Descending ||
        !column(orderA, x.ColumnNo, cx) || !column(orderB, y.ColumnNo, cy) ||
        cx.Locale != cy.Locale || cx.Options != cy.Options)
      return false;
    // A column of a that holds no NULL may have an indicator in b (from the sixth level on,
    // where it leads the part): b's NULL comes before every value, and a value compares
    // after the indicator as it does without one.
    const int32_t nx = cx.NullByte && x.ColumnType != qctLinkKey ? 1 : 0;
    const int32_t ny = cy.NullByte && y.ColumnType != qctLinkKey ? 1 : 0;
    // Sizes are compared without the indicator: a 4-byte number in a matches a nullable one of 5
    // bytes in b, as 4 - 0 equals 5 - 1. Both the column and the level have to match this way, or
    // texts could be cut at different lengths.
    if (nx > ny || (nx != ny && orderA.Level < 6) || cx.Size - nx != cy.Size - ny ||
        x.Size - nx != y.Size - ny)
      return false;
  }
  return true;
}

int DataFileOnCompareKeys(const uint8_t* key1, int32_t offset1, const uint8_t* key2,
                          int32_t offset2) {
  return Cmp(LoadLE<int32_t>(key1 + offset1), LoadLE<int32_t>(key2 + offset2));
}

// Each key is a 16-bit character count, the word in UTF-16 and a 32-bit number that orders equal
// words. No key size is passed in, so the caller has to supply keys that hold as many characters
// as their count says.
int CompareFTKeys(const uint8_t* key1, int32_t offset1, const uint8_t* key2, int32_t offset2) {
  auto word = [](const uint8_t* p, int32_t& n) {
    n = LoadLE<uint16_t>(p);
    std::u16string w(size_t(n), u'\0');
    std::memcpy(w.data(), p + 2, size_t(n) * 2);
    return w;
  };
  int32_t n1, n2;
  const std::u16string w1 = word(key1 + offset1, n1), w2 = word(key2 + offset2, n2);
  const int r = DefaultCompareText(w1, w2);
  if (r != 0) return r < 0 ? -1 : 1;
  // The number follows the word directly: with 3 characters it lies 2 + 6 = 8 bytes into the key.
  return Cmp(LoadLE<int32_t>(key1 + offset1 + 2 + 2 * n1),
             LoadLE<int32_t>(key2 + offset2 + 2 + 2 * n2));
}
