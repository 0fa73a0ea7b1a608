/*
 * Turns record text into a word index and answers boolean word expressions from such an index.
 * BuildClassicFullText pulls records from a callback and hands them to the scanner, whose
 * character-by-character state machine passes finished words to AddWord; entries gather per word
 * and are drained in batches into the build result. TClassicMemorySource serves such a result word
 * by word, and ClassicFullTextSearch runs a recursive parser that marks matching records as bits.
 * Kept words and the stop list must reach the scanner before the first record, because AddWord
 * consults both as words arrive.
 */
#include "QvlClassicFullText.h"

#include "AnsiCodePage.h"
#include "QvlBitArray.h"
#include "QvlCommon.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <limits>

// ---- characters and entities ------------------------------------------------------------------

bool IsScanWordChar(char16_t c) {
  // Above 255 nothing is told apart: a Greek letter and an em dash both count as part of a word.
  // Digits fail every test here, so they join words only through the scanner's extended
  // characters.
  if (c > 255) return true;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  switch (c) {
  case 138: case 140: case 154: case 156: case 159: case 181:
    return true;
  default:
    // The gaps at 215 and 247 are the multiplication and division signs, which sit among the
    // Latin-1 letters.
    return (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
  }
}

namespace {

bool Suffix(const std::u16string& name, const std::u16string& pattern) {
  return WildcardMatch(name, pattern);
}

// A letter without a table entry comes back as itself, so the accent is lost but the word stays
// whole: "yuml" finds no y in its table and gives 121, a plain y.
int32_t ByLetter(char16_t first, std::initializer_list<std::pair<char16_t, int32_t>> table) {
  for (const auto& [letter, code] : table)
    if (letter == first) return code;
  return first;
}

// "#246" and "#x151": the code, 63 when it is none.
int32_t NumericReference(const std::u16string& name) {
  const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
  const size_t from = hex ? 2 : 1;
  // At most six digits are taken, so even hex FFFFFF (16777215) fits in code and the range test
  // below sees a value that has not overflowed.
  if (name.size() <= from || name.size() > from + 6) return 63;
  int32_t code = 0;
  for (size_t i = from; i < name.size(); ++i) {
    const char16_t c = name[i];
    int32_t digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return 63;
    // "#x151" runs 1, then 1 * 16 + 5 = 21, then 21 * 16 + 1 = 337; "#246" does the same with base
    // 10.
    code = code * (hex ? 16 : 10) + digit;
  }
  // One UTF-16 unit, no surrogate and no zero.
  if (code < 1 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return 63;
  return code;
}

} // namespace

// The answer is a UTF-16 code for ScanLine to judge: a word character continues the current word,
// anything else ends it. Names that fit no pattern give 63, the question mark.
int32_t DecodeHtmlEntity(const std::u16string& name) {
  if (name.empty()) return 63;
  if (name[0] == u'#') return NumericReference(name);
  const char16_t first = name[0];
  if (Suffix(name, u"?uml"))
    return ByLetter(first, {{u'A', 196}, {u'O', 214}, {u'U', 220}, {u'a', 228}, {u'o', 246},
                            {u'u', 252}});
  if (Suffix(name, u"?ring")) return ByLetter(first, {{u'A', 197}, {u'a', 229}});
  if (Suffix(name, u"?slash")) return ByLetter(first, {{u'O', 216}, {u'c', 162}, {u'o', 248}});
  if (Suffix(name, u"?tilde")) return ByLetter(first, {{u'N', 209}, {u'n', 241}});
  if (name.size() == 5 && Suffix(name, u"??lig")) {
    if (name.compare(0, 2, u"AE") == 0) return 198;
    if (name.compare(0, 2, u"ae") == 0) return 230;
    if (name.compare(0, 2, u"sz") == 0) return 223;
    // 0 stands for no character: it fails ScanLine's code > 0 test, so the word ends at the
    // entity.
    if (first == u'A' || first == u'a' || first == u's') return 0;
    return first;
  }
  if (Suffix(name, u"?acute"))
    return ByLetter(first, {{u'A', 193}, {u'E', 201}, {u'I', 205}, {u'O', 211}, {u'U', 218},
                            {u'a', 225}, {u'e', 233}, {u'i', 237}, {u'o', 243}, {u'u', 250}});
  if (Suffix(name, u"?grave"))
    return ByLetter(first, {{u'A', 192}, {u'E', 200}, {u'I', 204}, {u'O', 210}, {u'U', 217},
                            {u'a', 224}, {u'e', 232}, {u'i', 236}, {u'o', 242}, {u'u', 249}});
  if (Suffix(name, u"?circ"))
    return ByLetter(first, {{u'A', 194}, {u'E', 202}, {u'I', 206}, {u'O', 212}, {u'U', 219},
                            {u'a', 226}, {u'e', 234}, {u'i', 238}, {u'o', 244}, {u'u', 251}});
  static const std::pair<const char16_t*, int32_t> named[] = {
      {u"copy", 169}, {u"amp", 38}, {u"quot", 34},   {u"lt", 60},
      {u"gt", 62},    {u"reg", 174}, {u"trade", 8482}, {u"nbsp", 32}};
  for (const auto& [text, code] : named)
    if (DefaultCompareText(name, text) == 0) return code;
  return 63;
}

// ---- the stop list -----------------------------------------------------------------------------------

std::u16string StopWordKey(const std::u16string& word) {
  // LoadWordList and AddWord both build their keys here. The fixed locale makes the two sides fold
  // case alike whatever the machine's settings; a change on one side alone would make stop words
  // slip through.
  return LocaleUpperW(word, 1033);
}

std::set<std::u16string> LoadWordList(ThvFileSystem& fileSystem, const std::string& directory,
                                      const std::string& fileName) {
  std::set<std::u16string> list;
  if (fileName.empty()) return list;
  // Only a file of the database directory: no directory part, no "..".
  if (fileName.find_first_of("/\\") != std::string::npos || fileName == "." ||
      fileName == ".." || fileName.find('\0') != std::string::npos)
    throw EQvlEngine(58, {fileName});
  const std::string path = directory + fileName;
  // A missing or unopenable file gives an empty list, the same as no file name, so indexing goes
  // on without stop words. Of these cases a name that could leave the directory is the one that
  // throws.
  if (!fileSystem.FileExists(path)) return list;
  const int32_t handle = fileSystem.OpenFile(path, 0);
  if (!ThvFileSystem::IsValidHandle(handle)) return list;
  std::string bytes;
  const int64_t size = fileSystem.GetFileSize(handle);
  // A stop list is a text file of words: a few megabytes at most are read.
  constexpr int64_t MaxStopListBytes = 16 << 20;
  if (size > 0) {
    // The cap also keeps the size within the int32_t that FileRead takes. A negative read result
    // becomes length 0 below, and a short read trims the buffer to what arrived.
    bytes.resize(size_t(std::min(size, MaxStopListBytes)));
    const int32_t n = fileSystem.FileRead(handle, 0, bytes.data(), int32_t(bytes.size()));
    bytes.resize(size_t(std::max(n, 0)));
  }
  fileSystem.CloseFile(handle);
  size_t from = 0;
  while (from < bytes.size()) {
    // CR and LF each end a line, and the empty piece between them is skipped: in "a", CR, LF, "b"
    // the pieces are 0 to 1, 2 to 2 (nothing) and 3 to 4. Blanks are not trimmed, so they become
    // part of the word.
    size_t to = bytes.find_first_of("\r\n", from);
    if (to == std::string::npos) to = bytes.size();
    if (to > from) list.insert(StopWordKey(AnsiToWide(bytes.substr(from, to - from))));
    from = to + 1;
  }
  return list;
}

// ---- the scanner ---------------------------------------------------------------------------------------

bool TFullTextScanner::TWordLess::operator()(const std::u16string& a, const std::u16string& b) const {
  return DefaultCompareText(a, b) < 0;
}

// A cut of 0 or less means no limit: FCut becomes the largest int32_t, which Count cannot exceed.
TFullTextScanner::TFullTextScanner(uint16_t mode, int32_t cut, std::u16string extendedChars)
    : FMode(mode), FCut(cut > 0 ? cut : std::numeric_limits<int32_t>::max()),
      FExtendedChars(std::move(extendedChars)) {}

// Gives a known word its old id before the scan. AddWord then finds the entry and draws no new
// number, so the ids stay stable across builds.
void TFullTextScanner::KeepWord(const std::u16string& word, int32_t id, int32_t count) {
  TWordEntry& e = FWords[word];
  e.Id = id;
  // The stored count stands when nothing is scanned; a scan counts every record anew.
  e.Count = (FMode & cftNoScan) ? count : 0;
}

bool TFullTextScanner::IsWordChar(char16_t c) const {
  return IsScanWordChar(c) || FExtendedChars.find(c) != std::u16string::npos;
}

void TFullTextScanner::EndWord(int32_t recId, int32_t recNo) {
  // FWord can be empty here, when an entity with no letters before it decodes to something outside
  // a word.
  if (!FWord.empty()) AddWord(FWord, recId, recNo);
  FWord.clear();
}

// State and the partial word live in members, so with endOfText false a text can be fed in pieces.
// An entity joins the letters around it: "f&uuml;r" reads f, decodes 252, returns to sRead and
// ends as one word of three letters.
void TFullTextScanner::ScanLine(const std::u16string& text, bool endOfText, int32_t recId,
                                int32_t recNo) {
  const bool html = (FMode & cftHtml) != 0;
  for (char16_t c : text) {
    switch (FState) {
    case sSkip:
      if (c == u'<' && html) {
        FState = sHtml;
      } else if (IsWordChar(c)) {
        FWord.assign(1, c);
        FState = sRead;
      } else if (c == u'&' && html) {
        FEntity.clear();
        FState = sEntity;
      }
      break;
    case sRead:
      if (IsWordChar(c)) {
        FWord += c;
      } else if (c == u'&' && html) {
        FEntity.clear();
        FState = sEntity;
      } else {
        EndWord(recId, recNo);
        FState = c == u'<' && html ? sHtml : sSkip;
      }
      break;
    case sHtml:
      if (c == u'>') FState = sSkip;
      break;
    case sEntity:
      if (c == u';') {
        const int32_t code = DecodeHtmlEntity(FEntity);
        if (code > 0 && IsWordChar(char16_t(code))) {
          FWord += char16_t(code);
          FState = sRead;
        } else {
          EndWord(recId, recNo);
          FState = sSkip;
        }
      } else if (IsScanWordChar(c) || (c == u'#' && FEntity.empty()) ||
                 (c >= u'0' && c <= u'9' && !FEntity.empty() && FEntity[0] == u'#')) {
        // A name is short: a longer one is no entity the decoder knows.
        if (FEntity.size() < 32) FEntity += c;
      }
      break;
    }
  }
  if (!endOfText) return;
  if (FState == sRead) EndWord(recId, recNo);
  FWord.clear();
  // An open tag lasts into the next text of the same record; ScanRecord resets it between the
  // exclusion fields and the indexed fields, and again at the record's end.
  if (FState != sHtml) FState = sSkip;
}

void TFullTextScanner::ScanRecord(int32_t recNo, int32_t recId,
                                  const std::vector<std::u16string>& fields,
                                  const std::vector<std::u16string>& exclusionFields) {
  FExcluded.clear();
  // The exclusion fields must be scanned first: while this flag is set AddWord only collects their
  // words, and the second pass then leaves those words out for this record.
  FCollectExcluded = true;
  for (const std::u16string& text : exclusionFields) {
    FWord.clear();
    ScanLine(text, true, recId, recNo);
  }
  FState = sSkip;
  FCollectExcluded = false;
  for (const std::u16string& text : fields) {
    FWord.clear();
    ScanLine(text, true, recId, recNo);
  }
  // A tag left open does not swallow the next record.
  FState = sSkip;
  FExcluded.clear();
}

void TFullTextScanner::AddWord(const std::u16string& word, int32_t recId, int32_t recNo) {
  if (FCollectExcluded) {
    FExcluded.insert(word);
    return;
  }
  if (!FStopList.empty() && FStopList.count(StopWordKey(word))) return;
  if (FExcluded.count(word)) return;
  auto it = FWords.find(word);
  if (it == FWords.end()) {
    // With this mode bit the vocabulary is closed: words given through KeepWord still gain
    // entries, others are dropped.
    if (FMode & cftNoNewWords) return;
    it = FWords.emplace(word, TWordEntry{FNextWordId++, 0, {}}).first;
    FIndexFileModified = true;
  }
  TWordEntry& e = it->second;
  // Drops the entries of a word that is too common. With FCut 2 the third record is still added
  // and raises Count to 3; the fourth finds 3 > 2 and discards the keys. Count then stays at FCut
  // + 1.
  if (e.Count > FCut) {
    e.Keys.clear();
    e.Keys.shrink_to_fit();
    return;
  }
  // A word repeated within a record yields one entry. Comparing with the last key is enough
  // because a record is scanned whole before the next, and the build drains keys between records,
  // not during one.
  if (!e.Keys.empty() && e.Keys.back().RecNo == recNo) return;
  e.Keys.push_back(TKeyEntry{recNo, recId, FMask});
  ++e.Count;
  // A flat estimate of 16 per entry since the last TakeEntries; discarding a common word's keys
  // does not lower it.
  FMemory += 16;
}

void TFullTextScanner::TakeEntries(
    const std::function<void(const TWordEntry&, const TKeyEntry&)>& take) {
  for (auto& [word, e] : FWords) {
    if (Kept(e))
      for (auto k = e.Keys.rbegin(); k != e.Keys.rend(); ++k)
        take(e, *k);
    e.Keys.clear();
    e.Keys.shrink_to_fit();
  }
  FMemory = 0;
}

void TFullTextScanner::ForEachWord(
    const std::function<void(const std::u16string&, const TWordEntry&)>& visit) const {
  for (const auto& [word, e] : FWords)
    if (Kept(e)) visit(word, e);
}

// ---- a build ----------------------------------------------------------------------------------------------

TClassicBuildResult BuildClassicFullText(
    uint16_t mode, int32_t cut, int32_t step, const std::u16string& extendedChars,
    const std::set<std::u16string>& stopList,
    const std::vector<std::tuple<std::u16string, int32_t, int32_t>>& keptWords,
    int32_t nextWordId,
    const std::function<bool(int32_t&, int32_t&, std::vector<std::u16string>&,
                             std::vector<std::u16string>&)>& nextRecord) {
  TClassicBuildResult result;
  TFullTextScanner scanner(mode, cut, extendedChars);
  scanner.SetStopList(stopList);
  if (mode & cftKeepWords) {
    for (const auto& [word, id, count] : keptWords)
      scanner.KeepWord(word, id, count);
    // New words must be numbered past the kept ones, or two words would share an id and their
    // entries would mix.
    scanner.SetNextWordId(nextWordId);
  }
  const int64_t limit = step > 0 ? step : 1000000;
  auto write = [&] {
    scanner.TakeEntries([&](const TFullTextScanner::TWordEntry& w,
                            const TFullTextScanner::TKeyEntry& k) {
      result.Entries.push_back({w.Id, k.RecNo, k.AutoNo, k.Mask});
    });
  };
  if (!(mode & cftNoScan)) {
    int32_t recNo = 0, recId = 0;
    std::vector<std::u16string> fields, exclusions;
    // The two vectors are reused from record to record, so nextRecord has to replace their
    // contents, not append to them.
    while (nextRecord && nextRecord(recNo, recId, fields, exclusions)) {
      scanner.ScanRecord(recNo, recId, fields, exclusions);
      if (scanner.MemoryUsed() > limit) write();
    }
    // Writes what has gathered since the last time the limit was passed; Result is counted after
    // it so that these entries are included.
    write();
    result.Result = int32_t(result.Entries.size());
  }
  // The word table is written again when the scan found new words or when nothing was
  // scanned; otherwise it keeps what it holds. Either way the result is the relation's.
  result.WordTableRewritten = scanner.IndexFileModified() || (mode & cftNoScan);
  if (result.WordTableRewritten) {
    scanner.ForEachWord([&](const std::u16string& word, const TFullTextScanner::TWordEntry& e) {
      result.WordTable.emplace_back(word, e.Id, e.Count);
    });
  } else {
    result.WordTable = keptWords;
  }
  return result;
}

// ---- the search -------------------------------------------------------------------------------------------

TClassicMemorySource::TClassicMemorySource(const TClassicBuildResult& build) {
  // Words lead to ids and ids to pairs of record number and mask. AutoNo is not carried over,
  // since the search marks records by number.
  for (const auto& [word, id, count] : build.WordTable)
    FWords.emplace(word, id);
  for (const auto& e : build.Entries)
    FRecords.emplace(e.WordId, std::make_pair(e.RecNo, e.Mask));
}

// Starts at the first word not below start and stops when visit answers false. The search ends its
// walk early, so words must come in ascending CompareWords order.
void TClassicMemorySource::ForEachWordFrom(
    const std::u16string& start, const std::function<bool(const std::u16string&, int32_t)>& visit) {
  for (auto it = FWords.lower_bound(start); it != FWords.end(); ++it)
    if (!visit(it->first, it->second)) return;
}

void TClassicMemorySource::ForEachRecord(int32_t wordId,
                                         const std::function<void(int32_t, uint16_t)>& visit) {
  auto [from, to] = FRecords.equal_range(wordId);
  for (auto it = from; it != to; ++it)
    visit(it->second.first, it->second.second);
}

int IClassicWordSource::CompareWords(const std::u16string& a, const std::u16string& b) {
  return DefaultCompareText(a, b);
}

bool IClassicWordSource::MatchWord(const std::u16string& word, const std::u16string& pattern) {
  return WildcardMatch(word, pattern);
}

bool IClassicWordSource::PastLiteral(const std::u16string& word, const std::u16string&,
                                     const std::u16string& upper) {
  return CompareWords(word, upper) > 0;
}

namespace {

// The expression levels: expression = term { or term }; term = factor { and [not] factor |
// not factor }; factor = pattern | "(" expression ")".
class TClassicSearch {
public:
  TClassicSearch(IClassicWordSource& source, const std::u16string& s, uint16_t maskFilter,
                 const std::u16string& operators, const std::u16string& extended, int32_t bits)
      : FSource(source), S(s), FMask(maskFilter), FExtended(extended), FBits(bits) {
    // Three characters replace the defaults in the order and, or, not; any other length leaves
    // ",", "+" and "-" in force.
    if (operators.size() == 3) {
      FAnd = operators[0];
      FOr = operators[1];
      FNot = operators[2];
    }
  }
  int32_t Code = 0;
  size_t Pos = 0; // 0-based

  // Or binds loosest because whole terms are joined here: "a+b,c" reads as a or (b and c). Pos and
  // Code are shared by every level, and a nonzero Code stops all the loops on the way out.
  void Expression(TQvlBitArray& marks, int32_t depth) {
    Term(marks, depth);
    while (Code == 0 && At(FOr)) {
      ++Pos;
      TQvlBitArray more(FBits);
      Term(more, depth);
      TQvlBitArray::OrBitArray(marks, more);
    }
  }

private:
  bool IsBlank(char16_t c) const { return c == u' ' || c == u'\t'; }
  void SkipBlanks() {
    while (Pos < S.size() && IsBlank(S[Pos]))
      ++Pos;
  }
  // An operator counts only with at least one character after it.
  bool At(char16_t op) {
    SkipBlanks();
    return Pos + 1 < S.size() && S[Pos] == op;
  }
  bool IsWord(char16_t c) const {
    return IsScanWordChar(c) || FExtended.find(c) != std::u16string::npos;
  }

  void Term(TQvlBitArray& marks, int32_t depth) {
    Factor(marks, depth);
    while (Code == 0) {
      bool negate;
      if (At(FNot)) {
        ++Pos;
        negate = true;
      } else if (At(FAnd)) {
        ++Pos;
        // "a,-b" and "a-b" mean the same. Operators apply left to right, so "a,b-c" takes a and b
        // first, then removes the records of c.
        negate = At(FNot);
        if (negate) ++Pos;
      } else {
        return;
      }
      TQvlBitArray other(FBits);
      Factor(other, depth);
      if (negate)
        TQvlBitArray::AndNotBitArray(marks, other);
      else
        TQvlBitArray::AndBitArray(marks, other);
    }
  }

  void Factor(TQvlBitArray& marks, int32_t depth) {
    marks.Clear();
    SkipBlanks();
    // Nothing left to read is no error: the marks stay empty, and so an empty expression finds no
    // records.
    if (Pos >= S.size()) return;
    const char16_t c = S[Pos];
    if (c == u'(') {
      // Nesting deeper than the text is long cannot be; a bound keeps the stack small.
      if (depth > 200) {
        Code = -203;
        return;
      }
      ++Pos;
      Expression(marks, depth + 1);
      SkipBlanks();
      if (Code == 0 && Pos < S.size() && S[Pos] == u')')
        ++Pos;
      else if (Code == 0)
        Code = -203;
      SkipBlanks();
      return;
    }
    // Leaves Pos where it is and the marks empty. A leading "-b" therefore starts from no records,
    // and taking b away from them still gives none.
    if (!IsWord(c) && c != u'*' && c != u'?') return;
    const size_t start = Pos;
    while (Pos < S.size() && IsWord(S[Pos]))
      ++Pos;
    // Splits the pattern at its first wildcard: "ab*c?" gives the literal "ab" and the rest "*c?".
    // The literal limits the walk through the words; a pattern that opens with a wildcard has an
    // empty one and starts from the beginning.
    const std::u16string literal = S.substr(start, Pos - start);
    const size_t wildStart = Pos;
    while (Pos < S.size() && (IsWord(S[Pos]) || S[Pos] == u'*' || S[Pos] == u'?'))
      ++Pos;
    const std::u16string wild = S.substr(wildStart, Pos - wildStart);
    SkipBlanks();
    Mark(literal, wild, marks);
  }

  void Mark(const std::u16string& literal, const std::u16string& wild, TQvlBitArray& marks) {
    const std::u16string pattern = literal + wild;
    const std::u16string upper = literal + std::u16string(S.size(), char16_t(127));
    // Answering false ends the walk, true goes on to the next word. Without wildcards the walk
    // ends at the first word sorting after the literal. Bits from several matching words add up in
    // marks, so a wildcard works as an or.
    FSource.ForEachWordFrom(literal, [&](const std::u16string& word, int32_t id) {
      if (FSource.PastLiteral(word, literal, upper)) return false;
      if (wild.empty() && FSource.CompareWords(word, literal) > 0) return false;
      if (!FSource.MatchWord(word, pattern)) return true;
      FSource.ForEachRecord(id, [&](int32_t recNo, uint16_t mask) {
        // A filter of 0 accepts any mask; otherwise one common bit is enough, as with filter 6 and
        // mask 4. Record numbers count from 1 and bits from 0, and the range test keeps SetBit
        // inside the array.
        if ((FMask == 0 || (FMask & mask) != 0) && recNo >= 1 && recNo <= FBits)
          marks.SetBit(recNo - 1);
      });
      return true;
    });
  }

  IClassicWordSource& FSource;
  const std::u16string& S;
  uint16_t FMask;
  const std::u16string& FExtended;
  int32_t FBits;
  char16_t FAnd = u',', FOr = u'+', FNot = u'-';
};

} // namespace

// The length of marks sets the highest record number that can be found. After a negative return
// marks may hold a partial result: "(a" has already marked the records of a when the missing
// bracket gives -203.
int32_t ClassicFullTextSearch(IClassicWordSource& source, const std::u16string& expression,
                              TQvlBitArray& marks, uint16_t maskFilter,
                              const std::u16string& operators,
                              const std::u16string& extendedChars) {
  TClassicSearch search(source, expression, maskFilter, operators, extendedChars, marks.Length());
  search.Expression(marks, 0);
  // Unread text is an error when at least two characters remain. "a bc" stops at Pos 2 of 4 and
  // gives -204; "a+" stops at Pos 1 of 2, since a last operator is not consumed, and counts as
  // "a".
  if (search.Code == 0 && search.Pos + 1 < expression.size()) search.Code = -204;
  if (search.Code != 0) return search.Code;
  return marks.nBits();
}
