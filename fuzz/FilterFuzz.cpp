// Any text as a filter condition or a calculated column of a small fixed table (in memory:
// whole numbers, texts, a date, a float, nulls; indexes ascending, descending and on two
// columns): preparing must end in a condition or a clear engine error, never a crash, a
// hang or a leak. A prepared condition chooses an index and key range; the records found
// through that range must be exactly those a full scan finds. A calculation is evaluated
// on every record.
//
// The first byte chooses: bit 0 calculation instead of condition, bit 1 jokers, bit 2
// local formats, bit 3 case-insensitive, bit 4 automatic temporary indexes. The rest is
// the text.
#include "MemoryFileSystem.h"
#include "QplDatabase.h"
#include "QvlBaseTable.h"
#include "QvlPageMan.h"
#include "QvlRelationList.h"
#include "QvlServices.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

struct TFixture {
  TQvlServices Services{1};
  std::unique_ptr<TQvlBaseTable> Table;
  std::vector<uint8_t> Rec;

  TFixture() {
    PageManager()->RegisterClient(1, 4 * 1024 * 1024);
    Services.SetDataFileSystem(std::make_unique<TMemoryFileSystem>());
    Services.StationId = 1;
    RegisterSqlExpressionFactories(Services);
    Table = std::make_unique<TQvlBaseTable>(&Services);
    TQvlBaseTable& t = *Table;
    t.SetFileName("fixed.qvlt");
    t.SetLevel(6);
    t.SetCapacity(100);
    t.AddColumn("A", qctLongInt, 0, qcoNullable, "", "");
    t.AddColumn("B", qctInt16, 0, 0, "", "");
    t.AddColumn("NAME", qctString, 12, qcoNullable, "", "");
    t.AddColumn("D", qctDate, 0, qcoNullable, "", "");
    t.AddColumn("F", qctFloat, 2, qcoNullable, "", "");
    t.AddColumn("W", qctWideString, 8, qcoNullable, "", "");
    if (t.NewFile(nullptr) < 0 || t.Setup(false) < 0) Fail("cannot create the table");
    t.SetRltnIdx(1);
    RelationList().SetRelation(TRelationList::CalcRltnHdl(1, 1), &t);
    Rec.resize(size_t(t.RecordSize()));
    static const char* const names[] = {"Kovacs", "kovacs", "Ko%v", "Nagy", "", "Szabo", "K_"};
    for (int i = 0; i < 40; ++i) {
      t.InitRecord(Rec.data(), true);
      if (i % 5 != 2) t.SetInt32(Rec.data(), 1, i * 7 % 23 - 8, false);
      t.SetInt16(Rec.data(), 2, int16_t(i % 4), false);
      if (i % 6 != 1) {
        t.SetAnsiString(Rec.data(), 3, names[i % 7], false);
        t.SetInt32(Rec.data(), 4, 40000 + i * 37 % 400, false);
        t.SetDouble(Rec.data(), 5, (i % 9) * 1.25 - 3, false);
        t.SetWideString(Rec.data(), 6, i % 2 ? u"Árvíz" : u"tükör", false);
      }
      if (t.AppendRecord(Rec.data(), {}) < 1) Fail("cannot append");
    }
    for (const char* spec : {"A", "-B, A", "NAME", "D", "-NAME, F", "W"})
      if (t.CreateIndex(spec, spec, false, 0, nullptr) < 0) Fail("cannot index");
  }
  [[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, Services.LastErrorMsg().c_str());
    std::abort();
  }
};

TFixture& Fixture() {
  static TFixture* fixture = new TFixture;
  return *fixture;
}

std::set<int32_t> FullScan(TQvlBaseTable& t, TQvlCondition& condition, std::vector<uint8_t>& rec) {
  std::set<int32_t> found;
  for (int32_t r = t.GetFirstRecordNo(); r >= 1; r = t.GetNextRecordNo(r)) {
    if (t.ReadRecord(r, rec.data()) != 0) continue;
    if (condition.Evaluate(1, rec.data())) found.insert(r);
  }
  return found;
}

void RunCondition(TFixture& f, const std::string& text, TQvlPrepareOptions options) {
  TQvlBaseTable& t = *f.Table;
  auto condition = f.Services.CreateCondition(tesQuorvelSQL, text);
  condition->Prepare(RltnIdxSetOf(1), 1, options);
  std::set<int32_t> scanned;
  try {
    scanned = FullScan(t, *condition, f.Rec);
  } catch (const EQvlEngine&) {
    return; // a run-time error of the filter (overflow, division by zero)
  }
  auto lower = std::make_unique<TQvlLongIndexInfo>();
  auto upper = std::make_unique<TQvlLongIndexInfo>();
  const int8_t index = condition->FindBestIndexAndBounds(1, reinterpret_cast<uint8_t*>(lower.get()),
                                                         reinterpret_cast<uint8_t*>(upper.get()));
  if (index < 0) return;
  std::set<int32_t> ranged;
  ForEachKeyInRange(t, TQvlIndexNo(index), *lower, *upper, [&](int32_t r) {
    if (t.ReadRecord(r, f.Rec.data()) == 0 && condition->Evaluate(1, f.Rec.data()))
      ranged.insert(r);
  });
  if (ranged != scanned) {
    std::fprintf(stderr, "index %d finds %zu records, the full scan %zu: %s\n", index,
                 ranged.size(), scanned.size(), text.c_str());
    std::abort();
  }
}

void RunCalculation(TFixture& f, const std::string& text) {
  TQvlBaseTable& t = *f.Table;
  auto calculation = f.Services.CreateCalculation(tesQuorvelSQL, text);
  calculation->Prepare(1, 0);
  for (int32_t r = t.GetFirstRecordNo(); r >= 1; r = t.GetNextRecordNo(r)) {
    if (t.ReadRecord(r, f.Rec.data()) != 0) continue;
    TQvlDataValue value;
    calculation->Calculate(1, f.Rec.data(), value);
    (void)calculation->ResultType()->ConvertToString(value);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  TFixture& f = Fixture();
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TQvlPrepareOptions options = 0;
  if (mode & 2) options |= tpoUseJokers;
  if (mode & 4) options |= tpoLocalFormats;
  if (mode & 8) options |= tpoCaseInsensitive;
  f.Services.AutoCreateIndexes = (mode & 16) != 0;
  try {
    if (mode & 1)
      RunCalculation(f, text);
    else
      RunCondition(f, text, options);
  } catch (const EQvlEngine&) {
  } catch (const Exception&) {
  }
  return 0;
}
