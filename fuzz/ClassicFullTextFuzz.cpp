// Any bytes as one file of a sound classic full-text index (level 3: the main table, its
// word table and its relation table, with their index files): opening the three tables,
// searching, building the index again in its modes and searching once more must end in an
// engine error or a result: never a crash, an out-of-bounds access, a hang or an
// allocation beyond the file.
//
// Input: byte 0 chooses the file (its value modulo the number of files, in name order),
// byte 1 holds the build's mode bits (and 32: the build takes FLAGS as its mask column),
// the rest is the file.
//
// With ORMIDAL_CLASSIC_SEEDS=<dir> in the environment the target first writes the sound
// files as seeds into <dir>.
#include "FuzzSession.h"
#include "QvlBaseTable.h"
#include "QvlBitArray.h"
#include "QvlClassicFullText.h"
#include "QvlPageMan.h"
#include "QvlRelationList.h"
#include "QvlServices.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using TSession = TFuzzSession;

const char* const Files[] = {"docs.dat", "words.dat", "docs.rel"};

bool MakeTable(TQvlServices& services, const char* name,
               const std::vector<std::tuple<std::string, int16_t, std::string>>& columns) {
  TQvlBaseTable t(&services);
  t.SetFileName(name);
  t.SetLevel(3);
  t.SetCapacity(1000);
  for (const auto& [column, type, spec] : columns)
    if (t.AddColumn(column, type,
                    type == qctString     ? 30
                    : type == qctRecordId ? 1
                                          : 0,
                    0, spec, "") < 0)
      return false;
  const bool made = t.NewFile(nullptr) == 0 && t.Setup(false) == 0;
  t.Close();
  return made;
}

// The three tables, opened as relations 1 to 3 of the session and bound.
struct TTables {
  std::unique_ptr<TQvlBaseTable> T[3];
  explicit TTables(TQvlServices& services) {
    for (int i = 0; i < 3; ++i) {
      auto t = std::make_unique<TQvlBaseTable>(&services);
      t->SetFileName(Files[i]);
      t->SetRights(15);
      t->SetRltnIdx(TQvlRltnIdx(i + 1));
      if (t->Open(false) < 0 || t->Setup(false) < 0) return;
      RelationList().SetRelation(TRelationList::CalcRltnHdl(1, TQvlRltnIdx(i + 1)), t.get());
      T[i] = std::move(t);
    }
    BindClassicRelationColumn(*T[0], 3, *T[2], *T[1]);
  }
  bool Open() const { return T[0] && T[1] && T[2]; }
  ~TTables() {
    for (int i = 2; i >= 0; --i) {
      RelationList().RemoveRelation(TRelationList::CalcRltnHdl(1, TQvlRltnIdx(i + 1)));
      if (T[i]) T[i]->Close();
    }
  }
};

constexpr int16_t FlagsColumn = 4;

int16_t Build(uint16_t mode, int16_t maskColumn) {
  int32_t a = 0, b = 0, c = 0;
  return CreateClassicFullTextIndex(1, 1, "WORDS", "TITLE", u"_0123456789", maskColumn, {}, 0, mode,
                                    64, nullptr, a, b, c);
}

void Search(TQvlBaseTable& docs) {
  for (const char16_t* q :
       {u"red", u"red,apple", u"red-green", u"sm?th*", u"*", u"(red+blue),sky"}) {
    TQvlBitArray marks(docs.RecordCount() + 1);
    std::array<int16_t, 10> rels{};
    rels[0] = TRelationList::CalcRltnHdl(1, 3);
    for (uint16_t filter : {0, 1})
      ClassicFullTextSearch(TRelationList::CalcRltnHdl(1, 1), 2, q, marks, filter, rels, u"", u"");
  }
}

// The files of the sound tables with their index, made once.
const std::map<std::string, std::vector<uint8_t>>& Template() {
  static const std::map<std::string, std::vector<uint8_t>> files = [] {
    std::map<std::string, std::vector<uint8_t>> result;
    TSession session;
    if (!MakeTable(session.Services, "docs.dat",
                   {{"ID", qctRecordId, "ID"},
                    {"TITLE", qctString, ""},
                    {"WORDS", qctRelation, "words"},
                    {"FLAGS", qctInt16, ""}}) ||
        !MakeTable(
            session.Services, "words.dat",
            {{"WORD", qctString, ""}, {"CNT", qctInt16, ""}, {"ID", qctRecordId, "WORD,ID"}}) ||
        !MakeTable(session.Services, "docs.rel",
                   {{"O-docs", qctLink, "docs"}, {"R-words", qctLink, "words"}}))
      return result;
    {
      TTables tables(session.Services);
      if (!tables.Open()) return result;
      TQvlBaseTable& docs = *tables.T[0];
      int16_t flags = 0;
      for (const char* title : {"red apple", "green apple", "blue sky", "smith red", "Őrült"}) {
        std::vector<uint8_t> rec(size_t(docs.RecordSize()));
        docs.InitRecord(rec.data(), true);
        const AnsiString text = title;
        docs.SetAsStringA(rec.data(), 2, &text, false);
        docs.SetInt16(rec.data(), FlagsColumn, flags++, false);
        docs.AppendRecord(rec.data(), {});
      }
      if (Build(0, FlagsColumn) < 0) return result;
    }
    for (const auto& [name, bytes] : session.Store->Files)
      result[name] = *bytes;
    return result;
  }();
  return files;
}

void Run(const uint8_t* data, size_t size) {
  if (size < 2 || Template().empty()) return;
  TSession session;
  for (const auto& [name, bytes] : Template())
    session.Store->Files[name] = std::make_shared<std::vector<uint8_t>>(bytes);
  auto chosen = Template().begin();
  std::advance(chosen, data[0] % Template().size());
  session.Store->Files[chosen->first] =
      std::make_shared<std::vector<uint8_t>>(data + 2, data + size);
  TTables tables(session.Services);
  if (!tables.Open()) return;
  Search(*tables.T[0]);
  Build(uint16_t(data[1] & (cftKeepWords | cftNoNewWords | cftMinimal | cftHtml | cftNoScan)),
        data[1] & 32 ? FlagsColumn : int16_t(0));
  Search(*tables.T[0]);
}

void WriteSeeds(const char* dir) {
  size_t i = 0;
  for (const auto& [name, bytes] : Template()) {
    std::vector<uint8_t> input{uint8_t(i), uint8_t((i % 2 ? cftMinimal : 0) | 32)};
    input.insert(input.end(), bytes.begin(), bytes.end());
    std::ofstream(std::string(dir) + "/classic" + std::to_string(i), std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    ++i;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool seeded = [] {
    if (const char* dir = std::getenv("ORMIDAL_CLASSIC_SEEDS")) WriteSeeds(dir);
    return true;
  }();
  (void)seeded;
  Run(data, size);
  return 0;
}
