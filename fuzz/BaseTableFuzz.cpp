// Any bytes as the files of a table: a data file, its memo file and an index file (and a
// flush mark that makes the open repair the files). Opening and setting up the table,
// reading every record and every field in every form, checking the table, changing
// records and closing must end in an engine error or a result: never a crash, an
// out-of-bounds access, a hang or an allocation beyond the files.
//
// Input: byte 0 holds flags (bit 0: a flush mark lies beside the table; bit 1: open with
// force), then three parts, each a 32-bit length and that many bytes: the data file, the
// memo file, the index file "byname". Lengths beyond the input are cut to it.
//
// With ORMIDAL_BASETABLE_SEEDS=<dir> in the environment the target first writes inputs of
// sound tables into <dir>, to start a corpus from.
#include "FakeCondition.h"
#include "FuzzSession.h"
#include "QvlBaseTable.h"
#include "QvlBlobFile.h"
#include "QvlDataFile.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "hvDateUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stand-ins for the language: a calculation that gives null, a condition that holds.
class TNullCalculation : public TQvlCalculation {
public:
  using TQvlCalculation::TQvlCalculation;
  TQvlExpressionSyntax GetKind() const override { return tesQuorvelSQL; }
  std::unique_ptr<TQvlCalculation> Clone() const override {
    return std::make_unique<TNullCalculation>(FSource);
  }
  void Prepare(TQvlRltnIdx, uint32_t) override {
    FResultType = TQvlDataType::GetDataType(qctLongInt, true, 6);
  }
  void Unprepare() override {}
  bool IsSame(const TQvlCalculation& other) const override { return other.Source() == FSource; }
  void Calculate(TQvlDataValue& result) override {
    if (!FResultType) Prepare(0, 0);
    FResultType->SetNull(result);
  }
  void Calculate(TQvlRltnIdx, uint8_t*, TQvlDataValue& result) override { Calculate(result); }
};

const char* const DataName = "t.qvlt";
const char* const MemoName = "t.qvlm";
const char* const IndexName = "t!byname.qvli";

// The session with factories that accept every calculation and condition.
struct TSession : TFuzzSession {
  TSession() {
    Services.OnCreateCalculation = [](TQvlExpressionSyntax, const std::string& source) {
      return std::unique_ptr<TQvlCalculation>(new TNullCalculation(source));
    };
    Services.OnCreateCondition = [](TQvlExpressionSyntax, const std::string& source) {
      return std::unique_ptr<TQvlCondition>(new TFakeCondition(tesQuorvelSQL, source));
    };
  }
};

void Exercise(TQvlBaseTable& t, uint8_t flags) {
  const int32_t size = t.RecordSize();
  if (size < 1 || size >= 32768) return;
  std::vector<uint8_t> rec(static_cast<size_t>(size)), orig(static_cast<size_t>(size));
  uint8_t out[64];
  int32_t recNo = t.GetFirstRecordNo();
  for (int steps = 0; recNo >= 1 && steps < 32; ++steps) {
    if (t.ReadRecord(recNo, rec.data()) == 0) {
      for (int16_t f = 1; f <= t.ColumnCount(); ++f) {
        AnsiString a;
        WideString w;
        t.GetAsStringA(rec.data(), f, a);
        t.GetAsStringW(rec.data(), f, w);
        for (int16_t form = 0; form <= 6; ++form) {
          int16_t indicator = 0;
          t.GetRecordField(rec.data(), f, form, out, int32_t(1 + (steps + f + form) % 63),
                           indicator);
        }
        const int16_t type = t.GetDataType(f);
        if (type == qctMemo) t.ReadMemoStringOf(rec.data(), f, a, 1000, false);
        if (type == qctBlob) t.ReadBlobDataOf(rec.data(), f, a);
        if (type == qctWideMemo) t.ReadBlobDataWideOf(rec.data(), f, w);
      }
    }
    recNo = t.GetNextRecordNo(recNo);
  }
  // Batches of the same records: the numbers and bytes of the walk, whatever the file.
  {
    constexpr int32_t Batch = 5;
    std::vector<uint8_t> batch(rec.size() * Batch);
    int32_t nos[Batch];
    int32_t after = 0;
    for (int steps = 0; steps < 8; ++steps) {
      const int32_t n = t.ReadNextRecords(after, Batch, batch.data(), nos);
      if (n <= 0) break;
      if (n > Batch) std::abort();
      for (int32_t i = 0; i < n; ++i) {
        if (nos[i] != (after < 1 ? t.GetFirstRecordNo() : t.GetNextRecordNo(after)))
          std::abort();
        if (t.ReadRecord(nos[i], rec.data()) == 0 &&
            std::memcmp(rec.data(), batch.data() + rec.size() * size_t(i), rec.size()) != 0)
          std::abort();
        after = nos[i];
      }
    }
  }
  for (TQvlIndexNo i = 0; i < t.IndexCount(); ++i) {
    auto key = std::make_unique<TQvlLongIndexInfo>();
    int16_t r = t.FindFirstIndexInfo(i, *key);
    for (int steps = 0; r == 0 && steps < 32; ++steps)
      r = t.FindNextIndexInfo(i, *key);
  }
  t.Check(nullptr, nullptr);
  if (t.ReadOnly()) return;
  t.InitRecord(rec.data(), true);
  for (int16_t f = 1; f <= t.ColumnCount(); ++f) {
    const AnsiString text = "fuzz" + std::to_string(f);
    t.SetAsStringA(rec.data(), f, &text, false);
  }
  TQvlBlobDataList blobs;
  for (int16_t f = 1; f <= t.ColumnCount(); ++f)
    blobs.push_back({f, std::string(size_t(300 * (flags & 7)), 'm'), u"wide"});
  t.AppendRecord(rec.data(), blobs);
  if (t.ReadRecord(1, orig.data()) == 0) {
    rec = orig;
    t.ReplaceRecord(rec.data(), orig.data(), blobs, 1);
  }
  if (t.ReadRecord(t.GetFirstRecordNo(), rec.data()) == 0)
    t.DeleteRecord(rec.data(), t.GetFirstRecordNo());
  t.Flush(0);
}

void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const uint8_t flags = data[0];
  TSession session;
  size_t at = 1;
  for (const char* name : {DataName, MemoName, IndexName}) {
    uint32_t length = 0;
    if (at + 4 <= size) std::memcpy(&length, data + at, 4);
    at = std::min(size, at + 4);
    const size_t n = std::min<size_t>(length, size - at);
    session.Store->Files[name] = std::make_shared<std::vector<uint8_t>>(data + at, data + at + n);
    at += n;
  }
  if (flags & 1)
    session.Store->Files[std::string(DataName) + TQvlBaseTable::FlushMarkSuffix] =
        std::make_shared<std::vector<uint8_t>>(8, 'x');
  TQvlBaseTable t(&session.Services);
  t.SetFileName(DataName);
  t.SetRights((flags & 4) ? 0 : 15);
  if (t.Open((flags & 2) != 0) == 0 && t.Setup((flags & 2) != 0) == 0) Exercise(t, flags);
  t.Close();
}

// ---- seeds ------------------------------------------------------------------------------------

void WriteSeeds(const char* dir) {
  for (uint8_t variant = 0; variant < 4; ++variant) {
    TSession session;
    {
      TQvlBaseTable t(&session.Services);
      t.SetFileName(DataName);
      t.SetLevel(6);
      t.AddColumn("ID", qctRecordId, 1, 0, "ID", "");
      t.AddColumn("NAME", qctString, 20, qcoNullable, "", "");
      t.AddColumn("N", qctLongInt, 0, 0, "", "");
      t.AddColumn("NOTE", qctMemo, 0, 0, "", "");
      t.AddColumn("E", qctEnum, 0, 0, "red,green", "");
      t.AddColumn("D", qctDate, 0, qcoNullable, "", "");
      t.AddColumn("W", qctWideString, 8, qcoNullable, "", "");
      t.AddColumn("C", qctLongInt, 0, qcoCalcWhen | qcoCalcOnAppend | qcoNullable, "", "N + 1");
      t.AddCheck(std::make_unique<TQvlCheckDef>("positive",
                                                session.Services.CreateCondition("N >= 0", 6)));
      if (t.NewFile(nullptr) < 0 || t.Setup(false) < 0) return;
      t.CreateIndex("byname", variant & 1 ? "NAME, -N" : "(N)", false, 0, nullptr);
      std::vector<uint8_t> rec(size_t(t.RecordSize()));
      for (int i = 0; i < 3 + variant * 4; ++i) {
        t.InitRecord(rec.data(), true);
        const AnsiString name = "name" + std::to_string(i), n = std::to_string(i);
        t.SetAsStringA(rec.data(), 2, &name, false);
        t.SetAsStringA(rec.data(), 3, &n, false);
        t.AppendRecord(rec.data(), {{4, std::string(size_t(100 * i), char('a' + i)), u""}});
      }
      t.Close();
    }
    std::vector<uint8_t> input{uint8_t(variant == 3 ? 1 : 0)};
    for (const char* name : {DataName, MemoName, IndexName}) {
      auto it = session.Store->Files.find(name);
      const std::vector<uint8_t> empty;
      const std::vector<uint8_t>& bytes = it == session.Store->Files.end() ? empty : *it->second;
      const uint32_t length = uint32_t(bytes.size());
      input.insert(input.end(), reinterpret_cast<const uint8_t*>(&length),
                   reinterpret_cast<const uint8_t*>(&length) + 4);
      input.insert(input.end(), bytes.begin(), bytes.end());
    }
    std::ofstream(std::string(dir) + "/table" + std::to_string(variant), std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ORMIDAL_BASETABLE_SEEDS")) WriteSeeds(dir);
  return 0;
}

// Table operations answer codes: an exception that escapes them is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}
