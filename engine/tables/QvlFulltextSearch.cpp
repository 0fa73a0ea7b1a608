/*
 * Turns a search text into a condition and answers it in three ways: as a bit set over the whole
 * table, as a yes or no for one record, or as a walk over the hits. The parser keeps one token of
 * look-ahead, so SetSearchConditionText must run before ParseSearchCondition. The finished
 * condition needs Prepare with an index before use, since the atoms alone talk to the index; OR
 * lists and conditions just combine their answers.
 */
#include "QvlFulltextSearch.h"

#include "QvlFulltextIndex.h"

namespace {

bool IsOperatorChar(char16_t c) {
  return c == u',' || c == u'+' || c == u'/' || c == u'-';
}
bool IsWildcard(char16_t c) {
  return c == u'*' || c == u'?';
}

} // namespace

// ---- evaluation -----------------------------------------------------------------------------------

void TQvlFullTextAtom::Evaluate(uint64_t columnMask, TQvlFulltextResult& result) {
  // An excluded word starts from all records and strikes out the holders, a plain one starts from
  // none and adds them. Without an index or a pattern this start value is the answer, so a lone
  // "-" accepts every record.
  if (FExcluded)
    result.Fill();
  else
    result.Clear();
  if (!FFulltextIndex || FWord.empty()) return;
  std::u16string word;
  int32_t recNo = 0;
  // word and recNo together are the cursor of FindWord and must survive from round to round. A
  // pattern such as ab* can yield several word ids, whose records all go into the one result.
  while (const int32_t wordId = FFulltextIndex->FindWord(FWord, word, recNo)) {
    FFulltextIndex->ForEachEntry(wordId, [&](int32_t recordNo, uint64_t mask) {
      // The record holds the word only outside the wanted columns. Entries of levels 4 and 5 read
      // back with every bit set, so there any non-zero columnMask lets them pass.
      if ((mask & columnMask) == 0) return;
      if (FExcluded)
        result.RemoveReference(recordNo);
      else
        result.AppendReference(recordNo, 1);
    });
  }
}

bool TQvlFullTextAtom::TestRecord(int32_t recordNo, uint64_t columnMask) {
  bool found = false;
  if (FFulltextIndex && !FWord.empty()) {
    std::u16string word;
    int32_t recNo = 0;
    while (!found) {
      const int32_t wordId = FFulltextIndex->FindWord(FWord, word, recNo);
      if (wordId == 0) break;
      found = FFulltextIndex->HasEntry(wordId, recordNo, columnMask);
    }
  }
  // A found word makes a plain atom true and an excluded one false; an empty pattern finds
  // nothing, so excluded it is true.
  return found != FExcluded;
}

bool TQvlFullTextOrList::TestRecord(int32_t recordNo, uint64_t columnMask) {
  for (auto& a : FWords)
    if (a->TestRecord(recordNo, columnMask)) return true;
  return false;
}

bool TQvlFullTextSearchCondition::TestRecord(int32_t recordNo, uint64_t columnMask) {
  for (auto& t : FTerms)
    if (!t->TestRecord(recordNo, columnMask)) return false;
  return true;
}

void TQvlFullTextOrList::AddWord(int16_t version, const std::u16string& word) {
  FWords.push_back(std::make_unique<TQvlFullTextAtom>(version, false, word));
}

void TQvlFullTextOrList::Prepare(TQvlFulltextIndex* index) {
  for (auto& a : FWords)
    a->Prepare(index);
}

void TQvlFullTextOrList::Unprepare() {
  for (auto& a : FWords)
    a->Unprepare();
}

void TQvlFullTextOrList::Evaluate(uint64_t columnMask, TQvlFulltextResult& result) {
  result.Clear();
  for (size_t i = 0; i < FWords.size(); ++i) {
    // The first word can write straight into result. Later ones need a set of their own, because
    // an atom's Evaluate clears or fills its target before it starts.
    if (i == 0) {
      FWords[i]->Evaluate(columnMask, result);
      continue;
    }
    TQvlFulltextResult more(result.MaxRecordCount());
    FWords[i]->Evaluate(columnMask, more);
    result.OrFTResult(more);
  }
}

std::u16string TQvlFullTextOrList::Describe() const {
  if (FWords.size() == 1) return FWords[0]->Describe();
  std::u16string s = u"(";
  for (size_t i = 0; i < FWords.size(); ++i)
    s += (i ? u"+" : u"") + FWords[i]->Describe();
  return s + u")";
}

void TQvlFullTextSearchCondition::Prepare(TQvlFulltextIndex* index) {
  for (auto& t : FTerms)
    t->Prepare(index);
}

void TQvlFullTextSearchCondition::Unprepare() {
  for (auto& t : FTerms)
    t->Unprepare();
}

void TQvlFullTextSearchCondition::Evaluate(uint64_t columnMask, TQvlFulltextResult& result) {
  result.Clear();
  for (size_t i = 0; i < FTerms.size(); ++i) {
    // The first term must set result itself; and-ing it into the cleared set would leave no hits.
    if (i == 0) {
      FTerms[i]->Evaluate(columnMask, result);
      continue;
    }
    TQvlFulltextResult more(result.MaxRecordCount());
    FTerms[i]->Evaluate(columnMask, more);
    result.AndFTResult(more);
  }
}

std::u16string TQvlFullTextSearchCondition::Describe() const {
  std::u16string s;
  for (size_t i = 0; i < FTerms.size(); ++i)
    s += (i ? u"," : u"") + FTerms[i]->Describe();
  return s;
}

// ---- stepping -----------------------------------------------------------------------------------

void TQvlFullTextAtom::Reset(uint64_t columnMask, int32_t maxRecordNo) {
  // The word ids are looked up once here, so FindNext reads entries only and does not see words
  // added to the dictionary later in the walk.
  FWordIds.clear();
  FCurrentRecNo = 0;
  FColumnMask = columnMask;
  FMaxRecordNo = maxRecordNo;
  if (!FFulltextIndex || FWord.empty()) return;
  std::u16string word;
  int32_t recNo = 0;
  while (const int32_t wordId = FFulltextIndex->FindWord(FWord, word, recNo))
    FWordIds.push_back(wordId);
}

bool TQvlFullTextAtom::FindNext() {
  if (FExcluded) {
    // With FMaxRecordNo 5 and the word held by records 1 and 3, successive calls stop at 2, 4 and
    // 5 and then answer false.
    while (FCurrentRecNo < FMaxRecordNo) {
      ++FCurrentRecNo;
      bool held = false;
      for (int32_t id : FWordIds)
        held = held || FFulltextIndex->HasEntry(id, FCurrentRecNo, FColumnMask);
      if (!held) return true;
    }
    return false;
  }
  int32_t next = 0;
  for (int32_t id : FWordIds) {
    const int32_t n = FFulltextIndex->NextEntry(id, FCurrentRecNo, FColumnMask);
    // The smallest next record of all matching words wins. Words whose next records are 7 and 4
    // give 4, and a record holding both words comes once, since the next search starts behind it.
    if (n > 0 && (next == 0 || n < next)) next = n;
  }
  if (next == 0) return false;
  FCurrentRecNo = next;
  return true;
}

void TQvlFullTextOrList::Reset(uint64_t columnMask, int32_t maxRecordNo) {
  for (auto& a : FWords)
    a->Reset(columnMask, maxRecordNo);
  // An atom that has run out keeps its old record number, so this flag must keep it out of the
  // comparison.
  FExhausted.assign(FWords.size(), false);
  FCurrentRecNo = 0;
}

bool TQvlFullTextOrList::FindNext() {
  // Merges the atoms by record number: atoms standing on 3, 3 and 8 give 3, and the next call
  // moves the first two on while the third waits.
  int32_t next = 0;
  for (size_t i = 0; i < FWords.size(); ++i) {
    TQvlFullTextAtom& a = *FWords[i];
    // Each atom stands on its first record after the one reached.
    while (!FExhausted[i] && a.GetRecordNo() <= FCurrentRecNo)
      if (!a.FindNext()) FExhausted[i] = true;
    if (!FExhausted[i] && (next == 0 || a.GetRecordNo() < next)) next = a.GetRecordNo();
  }
  if (next == 0) return false;
  FCurrentRecNo = next;
  return true;
}

void TQvlFullTextSearchCondition::Reset(uint64_t columnMask, int32_t maxRecordNo) {
  FColumnMask = columnMask;
  // If all terms are excluded words, the first stays the driver and counts through the numbers up
  // to maxRecordNo. The other terms need no Reset, as TestRecord keeps no position.
  FDriver = 0;
  for (size_t i = 0; i < FTerms.size(); ++i) {
    const auto* atom = dynamic_cast<const TQvlFullTextAtom*>(FTerms[i].get());
    if (!atom || !atom->Excluded()) {
      FDriver = i;
      break;
    }
  }
  if (!FTerms.empty()) FTerms[FDriver]->Reset(columnMask, maxRecordNo);
}

bool TQvlFullTextSearchCondition::FindNext() {
  if (FTerms.empty()) return false;
  TQvlFullTextTerm& driver = *FTerms[FDriver];
  while (driver.FindNext()) {
    const int32_t recNo = driver.GetRecordNo();
    bool all = true;
    for (size_t i = 0; all && i < FTerms.size(); ++i)
      if (i != FDriver) all = FTerms[i]->TestRecord(recNo, FColumnMask);
    if (all) return true;
  }
  return false;
}

int32_t TQvlFullTextSearchCondition::GetRecordNo() const {
  return FTerms.empty() ? 0 : FTerms[FDriver]->GetRecordNo();
}

int32_t TQvlFullTextSearchCondition::GetRank() const {
  if (FTerms.empty()) return 0;
  int64_t sum = 0;
  for (const auto& t : FTerms)
    sum += t->GetRank();
  return int32_t(sum / int64_t(FTerms.size()));
}

// ---- parsing -------------------------------------------------------------------------------------------

void TQvlFullTextSearchConditionParser::SetSearchConditionText(const std::u16string& text) {
  FSearchConditionText = text;
  FPosition = 0;
  NextToken();
}

void TQvlFullTextSearchConditionParser::NextToken() {
  const std::u16string& s = FSearchConditionText;
  while (FPosition < s.size() && IsSeparator(s[FPosition]) && !IsOperatorChar(s[FPosition]) &&
         !IsWildcard(s[FPosition]))
    ++FPosition;
  FLastTokenString.clear();
  FLastTokenIsOperator = false;
  if (FPosition >= s.size()) return;
  const char16_t c = s[FPosition];
  if (IsOperatorChar(c)) {
    FLastTokenString = c == u'/' ? u"+" : std::u16string(1, c);
    FLastTokenIsOperator = true;
    ++FPosition;
    return;
  }
  const size_t start = FPosition;
  // An operator character ends a word only if it is a separator too. When '-' is no separator,
  // "a-b" is one word, yet a '-' at the start of a token is still the operator.
  while (FPosition < s.size() && (!IsSeparator(s[FPosition]) || IsWildcard(s[FPosition])) &&
         !(IsOperatorChar(s[FPosition]) && IsSeparator(s[FPosition])))
    ++FPosition;
  FLastTokenString = s.substr(start, FPosition - start);
}

bool TQvlFullTextSearchConditionParser::IsOperatorToken() const {
  return FLastTokenIsOperator;
}

// The current token as a word; an operator (or the end) stands for an empty pattern and
// is left for the grammar.
std::u16string TQvlFullTextSearchConditionParser::TakeWord() {
  if (FLastTokenIsOperator || FLastTokenString.empty()) return {};
  std::u16string word = FLastTokenString;
  NextToken();
  return word;
}

std::unique_ptr<TQvlFullTextTerm> TQvlFullTextSearchConditionParser::ParseTerm() {
  if (FLastTokenIsOperator && FLastTokenString == u"-") {
    NextToken();
    // An exclusion takes one word and no list: "-a+b" gives the terms -a and b.
    return std::make_unique<TQvlFullTextAtom>(FVersion, true, TakeWord());
  }
  if (FLastTokenIsOperator && FLastTokenString == u"+") NextToken();
  auto list = std::make_unique<TQvlFullTextOrList>();
  list->AddWord(FVersion, TakeWord());
  while (FLastTokenIsOperator && FLastTokenString == u"+") {
    NextToken();
    list->AddWord(FVersion, TakeWord());
  }
  return list;
}

std::unique_ptr<TQvlFullTextSearchCondition> TQvlFullTextSearchConditionParser::ParseSearchCondition() {
  auto condition = std::make_unique<TQvlFullTextSearchCondition>();
  // Added before the loop, so an empty text also yields a term; its empty pattern matches nothing.
  condition->AddTerm(ParseTerm());
  while (!FLastTokenString.empty()) {
    const size_t before = FPosition;
    if (FLastTokenIsOperator && FLastTokenString == u",") NextToken();
    // A comma at the end adds no term, but "a,,b" gets an empty middle term and so finds nothing.
    if (FLastTokenString.empty()) break;
    condition->AddTerm(ParseTerm());
    // Every round reads at least one token, so the loop ends with the text.
    if (FPosition == before && !FLastTokenString.empty()) NextToken();
  }
  return condition;
}
