// Full-text search expressions over a full-text index: a list of terms that must all
// hold; a term is one word pattern that must (or, after '-', must not) occur, or a list of
// patterns joined by '+' or '/' of which one must occur. ',' and juxtaposition mean AND.
// Patterns hold '*' (any run) and '?' (one character) and match whole dictionary words.
//
// Tokens: separators are skipped, except ',' '+' '/' '-' (operators, even when they are
// separators) and '*' '?' (word characters); "+" and "/" give the token "+".
// Grammar: condition = term { [","] term }; term = "-" word | ["+"] word { "+" word }.
// A malformed expression is never an error: an operator where a word belongs stands for
// an empty pattern, which matches no word.
//
// Stepping walks the records that satisfy a term or a condition one by one: Reset, then
// FindNext until it answers false, GetRecordNo after each true. Every record comes once,
// in ascending record number. An excluded word steps through the record numbers up to the
// maxRecordNo given to Reset that do not hold it; a condition is driven by its first term
// that is not an excluded word and tests the others on each of its records. Ranks are 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlFulltextIndex;
class TQvlFulltextResult;

class TQvlFullTextTerm {
public:
  virtual ~TQvlFullTextTerm() = default;
  virtual void Prepare(TQvlFulltextIndex* index) = 0;
  virtual void Unprepare() = 0;
  virtual void Evaluate(uint64_t columnMask, TQvlFulltextResult& result) = 0;
  // Whether the one record satisfies the term (record by record, without a result).
  virtual bool TestRecord(int32_t recordNo, uint64_t columnMask) = 0;
  // The term's shape for tests and messages: "word", "-word", "(a+b)".
  virtual std::u16string Describe() const = 0;
  // Stepping (after Prepare): columnMask restricts the entries, maxRecordNo bounds the walk
  // of an excluded word.
  virtual void Reset(uint64_t columnMask, int32_t maxRecordNo) = 0;
  virtual bool FindNext() = 0;
  virtual int32_t GetRecordNo() const = 0;
  virtual int32_t GetRank() const { return 1; }
};

class TQvlFullTextAtom : public TQvlFullTextTerm {
public:
  TQvlFullTextAtom(int16_t version, bool excluded, std::u16string word)
      : FVersion(version), FExcluded(excluded), FWord(std::move(word)) {}
  void Prepare(TQvlFulltextIndex* index) override { FFulltextIndex = index; }
  void Unprepare() override { FFulltextIndex = nullptr; }
  void Evaluate(uint64_t columnMask, TQvlFulltextResult& result) override;
  bool TestRecord(int32_t recordNo, uint64_t columnMask) override;
  std::u16string Describe() const override { return (FExcluded ? u"-" : u"") + FWord; }
  void Reset(uint64_t columnMask, int32_t maxRecordNo) override;
  bool FindNext() override;
  int32_t GetRecordNo() const override { return FCurrentRecNo; }
  bool Excluded() const { return FExcluded; }
  const std::u16string& Word() const { return FWord; }

private:
  int16_t FVersion;
  bool FExcluded;
  std::u16string FWord;
  TQvlFulltextIndex* FFulltextIndex = nullptr;
  // Stepping: the ids of the matching words, the record reached.
  std::vector<int32_t> FWordIds;
  int32_t FCurrentRecNo = 0;
  uint64_t FColumnMask = ~uint64_t(0);
  int32_t FMaxRecordNo = 0;
};

class TQvlFullTextOrList : public TQvlFullTextTerm {
public:
  void AddWord(int16_t version, const std::u16string& word);
  void Prepare(TQvlFulltextIndex* index) override;
  void Unprepare() override;
  void Evaluate(uint64_t columnMask, TQvlFulltextResult& result) override;
  bool TestRecord(int32_t recordNo, uint64_t columnMask) override;
  std::u16string Describe() const override;
  void Reset(uint64_t columnMask, int32_t maxRecordNo) override;
  bool FindNext() override;
  int32_t GetRecordNo() const override { return FCurrentRecNo; }
  size_t Count() const { return FWords.size(); }

private:
  std::vector<std::unique_ptr<TQvlFullTextAtom>> FWords;
  std::vector<bool> FExhausted;
  int32_t FCurrentRecNo = 0;
};

class TQvlFullTextSearchCondition {
public:
  void AddTerm(std::unique_ptr<TQvlFullTextTerm> term) { FTerms.push_back(std::move(term)); }
  void Prepare(TQvlFulltextIndex* index);
  void Unprepare();
  void Evaluate(uint64_t columnMask, TQvlFulltextResult& result);
  bool TestRecord(int32_t recordNo, uint64_t columnMask);
  // The terms separated by ",".
  std::u16string Describe() const;
  size_t Count() const { return FTerms.size(); }
  void Reset(uint64_t columnMask = ~uint64_t(0), int32_t maxRecordNo = 0);
  bool FindNext();
  int32_t GetRecordNo() const;
  // The integer mean of the terms' ranks.
  int32_t GetRank() const;

private:
  std::vector<std::unique_ptr<TQvlFullTextTerm>> FTerms;
  size_t FDriver = 0;
  uint64_t FColumnMask = ~uint64_t(0);
};

class TQvlFullTextSearchConditionParser {
public:
  TQvlFullTextSearchConditionParser(int16_t version, std::u16string separators)
      : FVersion(version), FSeparators(std::move(separators)) {}
  void SetSearchConditionText(const std::u16string& text);
  std::unique_ptr<TQvlFullTextSearchCondition> ParseSearchCondition();
  std::unique_ptr<TQvlFullTextTerm> ParseTerm();

private:
  void NextToken();
  bool IsOperatorToken() const;
  std::u16string TakeWord();
  bool IsSeparator(char16_t c) const { return FSeparators.find(c) != std::u16string::npos; }

  int16_t FVersion;
  std::u16string FSeparators;
  std::u16string FSearchConditionText;
  size_t FPosition = 0; // 0-based
  std::u16string FLastTokenString;
  bool FLastTokenIsOperator = false;
};
