// Any bytes as the full-text index file of a sound table with its dictionary: opening and
// setting up the table (repairing it when a flush mark lies beside it), searching, changing
// records (which writes the index), rebuilding and closing must end in an engine error or
// a result: never a crash, an out-of-bounds access, a hang or an allocation beyond the file.
//
// Input: byte 0 holds flags (bit 0: a flush mark lies beside the table; bit 1: the records
// are changed before the searches), the rest is the file "docs!ft.qvlf".
//
// With ORMIDAL_FULLTEXT_SEEDS=<dir> in the environment the target first writes the sound
// index file as seeds into <dir>.
#include "FuzzSession.h"
#include "QvlBaseTable.h"
#include "QvlFulltextIndex.h"
#include "QvlPageMan.h"
#include "QvlServices.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const FulltextName = "docs!ft.qvlf";

using TSession = TFuzzSession;

std::unique_ptr<TQvlBaseTable> Make(TQvlServices& services, const std::string& name,
                                    bool words) {
  auto t = std::make_unique<TQvlBaseTable>(&services);
  t->SetFileName(name);
  t->SetLevel(6);
  if (words) {
    t->AddColumn("WORD", qctString, 40, 0, "", "");
    t->AddColumn("ID", qctRecordId, 1, 0, "ID", "");
  } else {
    t->AddColumn("ID", qctRecordId, 1, 0, "ID", "");
    t->AddColumn("TITLE", qctString, 40, 0, "", "");
    t->AddColumn("BODY", qctMemo, 0, 0, "", "");
  }
  if (t->NewFile(nullptr) < 0 || t->Setup(false) < 0) return nullptr;
  return t;
}

void Append(TQvlBaseTable& t, const std::string& title, const std::string& body) {
  std::vector<uint8_t> rec(size_t(t.RecordSize()));
  t.InitRecord(rec.data(), true);
  t.SetAsStringA(rec.data(), 2, &title, false);
  t.AppendRecord(rec.data(), {{3, body, u""}});
}

// The files of a sound table with its index, made once.
const std::map<std::string, std::vector<uint8_t>>& Template() {
  static const std::map<std::string, std::vector<uint8_t>> files = [] {
    std::map<std::string, std::vector<uint8_t>> result;
    TSession session;
    auto words = Make(session.Services, "words.qvlt", true);
    if (!words || words->CreateIndex("byword", "WORD", false, 0, nullptr) < 0) return result;
    words->Close();
    auto docs = Make(session.Services, "docs.qvlt", false);
    if (!docs || docs->CreateFullTextIndex("ft", "TITLE,BODY", "words", "", nullptr) < 0)
      return result;
    Append(*docs, "red apple", "sweet and red");
    Append(*docs, "green apple", "sour");
    Append(*docs, "blue sky", "smith smithers");
    docs->Close();
    for (const auto& [name, bytes] : session.Store->Files)
      result[name] = *bytes;
    return result;
  }();
  return files;
}

void Exercise(TQvlBaseTable& t, uint8_t flags) {
  auto search = [&] {
    for (const char* q : {"red", "red,apple", "-green", "sm?th*", "*", "red+blue -sky"}) {
      TQvlFulltextResult result(0);
      t.SearchFullText({}, q, result);
      t.SearchFullText({3}, q, result);
    }
  };
  if (!(flags & 2)) search();
  Append(t, "stone river", "red stone");
  std::vector<uint8_t> rec(size_t(t.RecordSize())), orig(rec.size());
  if (t.ReadRecord(1, orig.data()) == 0) {
    rec = orig;
    const AnsiString title = "blue green";
    t.SetAsStringA(rec.data(), 2, &title, false);
    t.ReplaceRecord(rec.data(), orig.data(), {{3, "new body", u""}}, 1);
  }
  if (t.ReadRecord(1, rec.data()) == 0) t.DeleteRecord(rec.data(), 1);
  search();
  t.Flush(0);
  t.RefreshFullTextIndex(1, nullptr);
  search();
}

void Run(const uint8_t* data, size_t size) {
  if (size < 1 || Template().empty()) return;
  const uint8_t flags = data[0];
  TSession session;
  for (const auto& [name, bytes] : Template())
    session.Store->Files[name] = std::make_shared<std::vector<uint8_t>>(bytes);
  session.Store->Files[FulltextName] = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
  if (flags & 1)
    session.Store->Files[std::string("docs.qvlt") + TQvlBaseTable::FlushMarkSuffix] =
        std::make_shared<std::vector<uint8_t>>(8, 'x');
  TQvlBaseTable t(&session.Services);
  t.SetFileName("docs.qvlt");
  t.SetRights(15);
  if (t.Open(false) == 0 && t.Setup(false) == 0) Exercise(t, flags);
  t.Close();
}

void WriteSeeds(const char* dir) {
  auto it = Template().find(FulltextName);
  if (it == Template().end()) return;
  for (uint8_t flags : {0, 1, 2}) {
    std::vector<uint8_t> input{flags};
    input.insert(input.end(), it->second.begin(), it->second.end());
    std::ofstream(std::string(dir) + "/fulltext" + std::to_string(flags), std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ORMIDAL_FULLTEXT_SEEDS")) WriteSeeds(dir);
  return 0;
}

// Table operations answer codes: an exception that escapes them is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}
