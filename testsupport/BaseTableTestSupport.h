// Shared pieces of the relation and base-table tests: a session whose data file system is
// a fresh directory, a table of every kind of column at a chosen level, and a small
// expression language standing in for the engine language through the session's
// calculation and condition factories.
//
// The test language: integers, 'texts', column names, null, + - * / between integers
// (text + text concatenates), the functions upper(x) and len(x), and one comparison
// (= <> < > <= >=) for conditions. Columns are read from the record the table hands to
// Calculate/Evaluate.
#pragma once

#include "AnsiCodePage.h"
#include "FakeCondition.h"
#include "QvlBaseTable.h"
#include "QvlBlobFile.h"
#include "QvlDataFile.h"
#include "QvlIndexFile.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"
#include "TestDir.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace testexpr {

struct TValue {
  bool Null = true;
  bool IsText = false;
  int64_t Number = 0;
  std::string Text;
};

class TParser {
public:
  TParser(const std::string& source, TQvlRelation* relation, const uint8_t* record)
      : FSource(source), FRelation(relation), FRecord(record) {}

  TValue Expression() {
    TValue v = Term();
    for (;;) {
      Skip();
      if (Peek('+') || Peek('-')) {
        const char op = FSource[FPos++];
        TValue w = Term();
        if (v.Null || w.Null) {
          v = TValue{};
        } else if (v.IsText && op == '+') {
          v.Text += w.IsText ? w.Text : std::to_string(w.Number);
        } else {
          v.Number = op == '+' ? v.Number + w.Number : v.Number - w.Number;
        }
      } else {
        return v;
      }
    }
  }
  bool Condition() {
    const TValue a = Expression();
    Skip();
    std::string op;
    while (FPos < FSource.size() && std::string("<>=").find(FSource[FPos]) != std::string::npos)
      op += FSource[FPos++];
    const TValue b = Expression();
    if (a.Null || b.Null) return false;
    const int c =
        a.IsText ? a.Text.compare(b.Text) : (a.Number < b.Number ? -1 : a.Number > b.Number);
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    if (op == ">=") return c >= 0;
    throw EQvlEngine(25, {FSource});
  }
  // The type a calculation of this source gives: text or a whole number.
  bool TextResult() {
    const TValue v = Expression();
    return v.IsText;
  }

private:
  void Skip() {
    while (FPos < FSource.size() && FSource[FPos] == ' ')
      ++FPos;
  }
  bool Peek(char c) {
    Skip();
    return FPos < FSource.size() && FSource[FPos] == c;
  }
  TValue Term() {
    TValue v = Factor();
    while (Peek('*') || Peek('/')) {
      const char op = FSource[FPos++];
      const TValue w = Factor();
      if (v.Null || w.Null) {
        v = TValue{};
      } else if (op == '*') {
        v.Number *= w.Number;
      } else {
        if (w.Number == 0) throw EQvlEngine(178, TQvlArgs{});
        v.Number /= w.Number;
      }
    }
    return v;
  }
  TValue Factor() {
    Skip();
    if (FPos >= FSource.size()) throw EQvlEngine(25, {FSource});
    const char c = FSource[FPos];
    TValue v;
    if (c == '\'') {
      const size_t end = FSource.find('\'', FPos + 1);
      if (end == std::string::npos) throw EQvlEngine(25, {FSource});
      v.Null = false;
      v.IsText = true;
      v.Text = FSource.substr(FPos + 1, end - FPos - 1);
      FPos = end + 1;
      return v;
    }
    if (c >= '0' && c <= '9') {
      size_t end = FPos;
      while (end < FSource.size() && FSource[end] >= '0' && FSource[end] <= '9')
        ++end;
      v.Null = false;
      v.Number = std::stoll(FSource.substr(FPos, end - FPos));
      FPos = end;
      return v;
    }
    size_t end = FPos;
    while (end < FSource.size() && (std::isalnum(uint8_t(FSource[end])) || FSource[end] == '_'))
      ++end;
    const std::string word = FSource.substr(FPos, end - FPos);
    FPos = end;
    if (word == "null") return v;
    if (word == "upper" || word == "len") {
      if (!Peek('(')) throw EQvlEngine(25, {FSource});
      ++FPos;
      TValue a = Expression();
      if (!Peek(')')) throw EQvlEngine(25, {FSource});
      ++FPos;
      if (a.Null) return a;
      if (word == "len") {
        v.Null = false;
        v.Number = int64_t(a.Text.size());
        return v;
      }
      for (char& ch : a.Text)
        ch = char(std::toupper(uint8_t(ch)));
      return a;
    }
    if (!FRelation) throw EQvlEngine(50, {word});
    const int16_t column = FRelation->FindColumn(word, false);
    if (column < 1) throw EQvlEngine(50, {word});
    if (!FRecord) { // preparing: only the type matters
      v.Null = false;
      v.Number = 1;
      v.IsText = TQvlDataType::IsStringCode(FRelation->GetDataType(column)) ||
                 FRelation->GetDataType(column) == qctChar;
      return v;
    }
    AnsiString text;
    const int16_t type = FRelation->GetDataType(column);
    const bool isText = TQvlDataType::IsStringCode(type) || type == qctChar;
    if (isText ? !FRelation->GetAnsiString(FRecord, column, text)
               : FRelation->GetAsStringA(FRecord, column, text) == 0)
      return v;
    v.Null = false;
    if (isText) {
      v.IsText = true;
      v.Text = AnsiToUtf8(text);
    } else {
      v.Number = std::stoll(text);
    }
    return v;
  }

  const std::string& FSource;
  TQvlRelation* FRelation;
  const uint8_t* FRecord;
  size_t FPos = 0;
};

// The relation the expressions of a test read (set by the fixture).
inline TQvlRelation*& Relation() {
  static TQvlRelation* relation = nullptr;
  return relation;
}
// How many times calculations were evaluated (the fixed-point passes).
inline int& Evaluations() {
  static int count = 0;
  return count;
}

class TTestCalculation : public TQvlCalculation {
public:
  TTestCalculation(TQvlExpressionSyntax kind, std::string source)
      : TQvlCalculation(std::move(source)), FKind(kind) {}
  TQvlExpressionSyntax GetKind() const override { return FKind; }
  std::unique_ptr<TQvlCalculation> Clone() const override {
    return std::make_unique<TTestCalculation>(FKind, FSource);
  }
  void Prepare(TQvlRltnIdx rltnIdx, uint32_t) override {
    TParser parser(FSource, Relation(), nullptr);
    const int16_t level = Relation() ? Relation()->Level() : 6;
    FResultType = parser.TextResult() ? TQvlDataType::GetStringType(qctString, true, 40, "", level)
                                      : TQvlDataType::GetDataType(qctLongInt, true, level);
    FUsedRelations = RltnIdxSetOf(rltnIdx);
  }
  void Unprepare() override { FResultType = nullptr; }
  bool IsSame(const TQvlCalculation& other) const override { return other.Source() == FSource; }
  void Calculate(TQvlDataValue&) override { throw EQvlEngine(52, {"no record"}); }
  void Calculate(TQvlRltnIdx, uint8_t* recBuffer, TQvlDataValue& result) override {
    ++Evaluations();
    if (!FResultType) Prepare(0, 0);
    TParser parser(FSource, Relation(), recBuffer);
    const TValue v = parser.Expression();
    if (v.Null)
      FResultType->SetNull(result);
    else if (v.IsText)
      FResultType->SetAnsiString(result, Utf8ToAnsi(v.Text));
    else
      FResultType->SetInteger(result, v.Number);
  }

private:
  TQvlExpressionSyntax FKind;
};

class TTestCondition : public TFakeCondition {
public:
  using TFakeCondition::TFakeCondition;
  std::unique_ptr<TQvlCondition> Clone() const override {
    return std::make_unique<TTestCondition>(FFakeSyntax, FSource);
  }
  bool Evaluate(TQvlRltnIdxSet&) override { throw EQvlEngine(52, {"no record"}); }
  bool Evaluate(TQvlRltnIdx, uint8_t* recBuffer) override {
    TParser parser(FSource, Relation(), recBuffer);
    return parser.Condition();
  }
};

inline void RegisterFactories(TQvlServices& services) {
  services.OnCreateCalculation = [](TQvlExpressionSyntax kind, const std::string& source) {
    return std::unique_ptr<TQvlCalculation>(new TTestCalculation(kind, source));
  };
  services.OnCreateCondition = [](TQvlExpressionSyntax kind, const std::string& source) {
    return std::unique_ptr<TQvlCondition>(new TTestCondition(kind, source));
  };
}

} // namespace testexpr

// A listener that writes down what it is told.
struct TRecordingListener : IRelationListener {
  std::vector<std::string> Events;
  int32_t Editing = 0;
  TQvlIndexNo IndexInUse = -1;
  std::string GetTag() override { return "recording"; }
  void RecordDeleted(int32_t deleted, int32_t moved) override {
    Events.push_back("deleted " + std::to_string(deleted) + " moved " + std::to_string(moved));
  }
  void RecordChanged(int32_t recordNo) override {
    Events.push_back("changed " + std::to_string(recordNo));
  }
  void RelationChanged() override { Events.push_back("relation changed"); }
  void RelationEmptied() override { Events.push_back("emptied"); }
  void CanRemoveIndex(TQvlIndexNo indexNo, bool& allowed) override {
    if (indexNo == IndexInUse) allowed = false;
  }
  void IndexRemoved(TQvlIndexNo indexNo) override {
    Events.push_back("index removed " + std::to_string(indexNo));
  }
  bool IsEditing(int32_t recordNo) override { return recordNo == Editing; }
};

// One column of a test table.
struct TColumnSpec {
  std::string Name;
  int16_t Type;
  int16_t Size = 0;
  uint32_t Options = 0;
  std::string Specification;
  std::string Formula;
};

// A session over a fresh directory: its data file system is that directory.
class BaseTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(Dir.Path().empty());
    Services = std::make_unique<TQvlServices>(1);
    Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    Services->SetOSFileSystem(&OS);
    Services->StationId = 7;
    testexpr::RegisterFactories(*Services);
    if (!Registered()) {
      PageManager()->RegisterClient(1, 64 * 1024);
      Registered() = true;
    }
  }
  void TearDown() override { testexpr::Relation() = nullptr; }

  static bool& Registered() {
    static bool registered = false;
    return registered;
  }

  static std::string DataName(const std::string& title, int16_t level) {
    return title + (level >= 6 ? ".qvlt" : ".dat");
  }

  // Creates a table (closed afterwards unless keepOpen): the columns, then NewFile and
  // Setup with the given keys and checks.
  std::unique_ptr<TQvlBaseTable>
  Create(const std::string& title, int16_t level, const std::vector<TColumnSpec>& columns,
         const std::vector<std::string>& checks = {},
         const std::vector<std::pair<bool, std::string>>& keys = {}) {
    auto table = std::make_unique<TQvlBaseTable>(Services.get());
    table->SetFileName(DataName(title, level));
    table->SetLevel(level);
    table->SetCapacity(1000);
    testexpr::Relation() = table.get();
    for (const TColumnSpec& c : columns) {
      EXPECT_EQ(table->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0)
          << c.Name << ": " << Services->LastErrorMsg();
    }
    for (size_t i = 0; i < checks.size(); ++i)
      table->AddCheck(std::make_unique<TQvlCheckDef>("check" + std::to_string(i),
                                                     Services->CreateCondition(checks[i], level)));
    for (const auto& [primary, names] : keys)
      table->KeyDefs().Add(new TQvlCandidateKeyDef("", primary, names));
    EXPECT_EQ(table->NewFile(nullptr), 0) << Services->LastErrorMsg();
    EXPECT_EQ(table->Setup(false), 0) << Services->LastErrorMsg();
    return table;
  }

  // Opens an existing table shared (all rights, no exclusive bit) and sets it up.
  std::unique_ptr<TQvlBaseTable> OpenTable(const std::string& title, int16_t level,
                                           uint16_t rights = 15, int16_t expect = 0) {
    auto table = std::make_unique<TQvlBaseTable>(Services.get());
    table->SetFileName(DataName(title, level));
    table->SetRights(rights);
    testexpr::Relation() = table.get();
    int16_t r = table->Open(false);
    if (r == 0) r = table->Setup(false);
    EXPECT_EQ(r, expect) << Services->LastErrorMsg();
    return table;
  }

  std::string Path(const std::string& name) const { return Dir / name; }

  TTestDir Dir;
  ThvOSFileSystem OS;
  std::unique_ptr<TQvlServices> Services;
};

// The usual test table: a record id, a name (unique index "byname" made by the tests),
// a city, a whole number, an amount, a date and a memo.
inline std::vector<TColumnSpec> OrderColumns(int16_t level, bool memo = true) {
  std::vector<TColumnSpec> c = {
      {"ID", qctRecordId, 1, 0, "ID", ""},
      {"NAME", qctString, 20, level >= 4 ? qcoNullable : 0u, "", ""},
      {"CITY", qctString, 20, 0, "", ""},
      {"N", level >= 3 ? qctLongInt : qctInt16, 0, 0, "", ""},
      {"AMOUNT", qctFloat, 2, 0, "", ""},
      {"D", qctDate, 0, level >= 4 ? qcoNullable : 0u, "", ""},
  };
  if (memo) c.push_back({"NOTE", qctMemo, 0, 0, "", ""});
  return c;
}

// What a test compares of an order record: name, number and memo.
struct TOrderRow {
  std::string Name;
  int32_t N;
  std::string Memo;
  bool operator<(const TOrderRow& o) const {
    return std::tie(Name, N, Memo) < std::tie(o.Name, o.N, o.Memo);
  }
  bool operator==(const TOrderRow& o) const = default;
};

// The check's report table: table, object kind, object, severity, message.
inline std::vector<TColumnSpec> ReportColumns() {
  return {{"TABLENAME", qctString, 40, 0, "", ""},
          {"KIND", qctInt16, 0, 0, "", ""},
          {"OBJECT", qctString, 40, 0, "", ""},
          {"SEVERITY", qctInt16, 0, 0, "", ""},
          {"MESSAGE", qctString, 120, 0, "", ""}};
}

// The check's findings as "object: message", leaving out the unlisted index files that a
// kill during an index's creation or removal leaves (reported, and replaced by a new
// index of the name).
inline std::vector<std::string> CheckFindings(TQvlRelation& report) {
  std::vector<std::string> findings;
  std::vector<uint8_t> rec(size_t(report.RecordSize()));
  for (int32_t n = report.GetFirstRecordNo(); n >= 1; n = report.GetNextRecordNo(n)) {
    if (report.ReadRecord(n, rec.data()) < 0) break;
    AnsiString object, message;
    report.GetAsStringA(rec.data(), 3, object);
    report.GetAsStringA(rec.data(), 5, message);
    if (message != "Index file is not listed in the table header")
      findings.push_back(AnsiToUtf8(object) + ": " + AnsiToUtf8(message));
  }
  return findings;
}

// Fills a record of the order table.
inline void SetOrder(TQvlRelation& t, uint8_t* rec, const std::string& name,
                     const std::string& city, int32_t n) {
  const AnsiString a = Utf8ToAnsi(name), b = Utf8ToAnsi(city), num = IntText(n);
  EXPECT_EQ(t.SetAsStringA(rec, 2, &a, false), 0);
  EXPECT_EQ(t.SetAsStringA(rec, 3, &b, false), 0);
  EXPECT_EQ(t.SetAsStringA(rec, 4, &num, false), 0);
}

inline std::string FieldText(TQvlRelation& t, const uint8_t* rec, int16_t field) {
  AnsiString s;
  t.GetAsStringA(rec, field, s);
  return AnsiToUtf8(s);
}

// Every key of an index in file order: (key bytes after the record number, record no).
inline std::vector<std::pair<std::vector<uint8_t>, int32_t>> IndexKeys(TQvlRelation& t,
                                                                       TQvlIndexNo indexNo) {
  std::vector<std::pair<std::vector<uint8_t>, int32_t>> keys;
  auto info = std::make_unique<TQvlLongIndexInfo>();
  int16_t r = t.FindFirstIndexInfo(indexNo, *info);
  const int32_t size = t.GetIndexFile(indexNo)->IndSize() - 4;
  while (r == 0) {
    keys.emplace_back(std::vector<uint8_t>(info->Key, info->Key + size), info->DateiVerweis);
    r = t.FindNextIndexInfo(indexNo, *info);
  }
  return keys;
}

// The index's keys compared with the keys of every record built and sorted anew: the
// index holds exactly one key per record, in key order.
inline void ExpectIndexMatchesRecords(TQvlRelation& t, TQvlIndexNo indexNo) {
  SCOPED_TRACE("index " + std::to_string(indexNo));
  ASSERT_TRUE(t.CheckIndexOpen(indexNo, false));
  TQvlIndexFile* file = t.GetIndexFile(indexNo);
  const TQvlSortDef& def = file->IndexDef();
  const int32_t size = file->IndSize();
  std::vector<std::vector<uint8_t>> expected;
  std::vector<uint8_t> record(size_t(t.RecordSize()));
  auto info = std::make_unique<TQvlLongIndexInfo>();
  for (int32_t r = t.GetFirstRecordNo(); r >= 1; r = t.GetNextRecordNo(r)) {
    ASSERT_EQ(t.ReadRecord(r, record.data()), 0);
    *info = TQvlLongIndexInfo{};
    ASSERT_GT(t.CalcIndexInfo(record.data(), def, r, *info), 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(info.get());
    expected.emplace_back(p, p + size);
  }
  std::sort(expected.begin(), expected.end(), [&](const auto& x, const auto& y) {
    bool unique = true;
    return t.IndexLess(x.data(), y.data(), unique, 0, def);
  });
  std::vector<std::vector<uint8_t>> actual;
  int16_t r = t.FindFirstIndexInfo(indexNo, *info);
  while (r == 0 && actual.size() <= expected.size()) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(info.get());
    std::vector<uint8_t> item(p, p + size);
    // Variable-size keys carry bytes after their parts that mean nothing: compare by the
    // order, then by the record number.
    actual.push_back(item);
    r = t.FindNextIndexInfo(indexNo, *info);
  }
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    bool unique = true;
    const bool less = t.IndexLess(actual[i].data(), expected[i].data(), unique, 0, def);
    unique = true;
    const bool greater = t.IndexLess(expected[i].data(), actual[i].data(), unique, 0, def);
    ASSERT_FALSE(less || greater) << "key " << i << " differs";
  }
}
