// qvlsql [OPTIONS] DBDIR: runs SQL statements from standard input against the database
// directory (made when missing) and prints their results for tests and diagnosis.
//
// Options: --read-only (-r) opens the database for reading only: no lock files are made,
// reads work and every write is refused with the engine's message. A directory that
// cannot be written is opened so without the option (a note says so on standard error).
// --help (-h) prints the usage; "--" ends the options; any other word beginning with "-"
// is refused.
//
// A statement ends with ";" at the end of a line. For each one: a header line of the
// result's column names (tab-separated; also for a query without rows), its rows with
// tab-separated fields, then one end line: "@@ok N" (rows returned or affected) or
// "@@error CODE MESSAGE". NULL prints as NULL; tabs, line ends and backslashes inside texts
// as \t, \n (\r), \\; integers without a decimal point, floats with up to 17 significant
// digits and a "." whatever the locale. It goes on after an error. Answers are written
// before it waits for more input (so a caller that sends a statement and waits for its end
// line always gets it), whenever they pass 64 KB, and at the end. At the end of its input it closes the database: when changes could not be
// written then, it prints the engine's message on standard error and exits 1; otherwise 0.
#include "AnsiCodePage.h"
#include "QplDatabase.h"
#include "QvlCatalog.h"
#include "QvlFieldCodecs.h"
#include "QvlServices.h"
#include "QvlStatement.h"
#include "ToolDatabase.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// What the statements print, written to standard output before the next read from standard
// input could wait, or in chunks of OutChunk bytes: a write per statement would cost a
// small statement a fifth of its time. No standard stream buffers: their flush rules are
// not these.
std::string Out;
constexpr size_t OutChunk = size_t(1) << 16;

void WriteOut() {
  size_t done = 0;
  while (done < Out.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, Out.data() + done, Out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break; // a closed pipe: nobody reads the rest
    done += size_t(n);
  }
  Out.clear();
}

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string FloatText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  if (s.find_first_of(".eEin") == std::string::npos) s += ".0";
  return s;
}

// A memo or blob value that cannot be read (its file is damaged): the statement ends with
// the engine's error, never a NULL in its place.
struct TFieldUnreadable {};

std::string FieldText(TQvlRelation& result, const uint8_t* record, int16_t fieldNo) {
  const TQvlColumnDef* def = result.GetColumnDef(fieldNo);
  const TQvlDataType* type = def->DataType;
  switch (def->ColumnType()) {
  case qctMemo: {
    if (FieldIsNull(record, qctMemo, def->Position, result.Level(), def->HasNullByte(), def->Size))
      return "NULL";
    AnsiString memo;
    if (result.ReadMemoStringOf(record, fieldNo, memo, -1, false) < 0) throw TFieldUnreadable{};
    return Escape(AnsiToUtf8(memo));
  }
  case qctWideMemo: {
    WideString memo;
    if (result.ReadBlobDataWideOf(record, fieldNo, memo) < 0) throw TFieldUnreadable{};
    return Escape(WideToUtf8(memo));
  }
  case qctBlob: {
    AnsiString data;
    if (result.ReadBlobDataOf(record, fieldNo, data) < 0) throw TFieldUnreadable{};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    return out;
  }
  default:
    break;
  }
  TQvlDataValue value;
  if (result.GetValue(record, fieldNo, value, type) < 0) throw TFieldUnreadable{};
  if (type->IsNull(value)) return "NULL";
  switch (def->ColumnType()) {
  case qctInt16:
  case qctByte:
  case qctLongInt:
  case qctInt64:
  case qctRecordId:
  case qctLink:
    return std::to_string(type->GetInteger(value));
  case qctFloat:
    return FloatText(type->GetDouble(value));
  default:
    return Escape(DataValueToString(value, type));
  }
}

void PrintError(TQvlServices& services, int32_t fallback) {
  int32_t code = services.LastErrorCode();
  if (code <= 0) code = fallback < 0 ? -fallback : fallback;
  Out += "@@error " + std::to_string(code) + " " + Escape(services.LastErrorMsg()) + "\n";
}

// One-row INSERTs of literal values, kept prepared while INSERTs follow (a dump's rows,
// an invoice's head and items): one of the shape of the next only takes its values. Any
// other statement drops them first: it may change what they were prepared over.
std::vector<std::unique_ptr<TQvlStatement>> Held;
constexpr size_t HeldShapes = 16;

// Whether a statement's text begins with the word INSERT.
bool IsInsert(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text.size() - start < 7) return false;
  for (size_t i = 0; i < 6; ++i)
    if ((text[start + i] & ~0x20) != "INSERT"[i]) return false;
  const char next = text[start + 6];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

void Run(TQvlCatalog& catalog, TQvlServices& services, const std::string& text) {
  // Cleared without formatting a message of code 0 (an empty text) at every statement.
  services.ClearLastError();
  if (!IsInsert(text)) {
    Held.clear();
  } else if (!Held.empty()) {
    TQvlStatement::TLiteralText read;
    if (Held.front()->ReadLiterals(text, read)) {
      for (auto it = Held.begin(); it != Held.end(); ++it) {
        TQvlStatement& held = **it;
        if (held.LiteralShape() != read.Shape) continue;
        if (!held.TakeLiterals(read)) {
          Held.erase(it);
          break;
        }
        const int32_t r = held.Execute();
        if (r < 0) {
          Held.erase(it);
          PrintError(services, r);
          return;
        }
        Out += "@@ok " + std::to_string(r) + "\n";
        return;
      }
    }
  }
  auto held = std::make_unique<TQvlStatement>(&catalog);
  TQvlStatement& statement = *held;
  int32_t r = statement.SetText(text);
  if (r >= 0) r = statement.Prepare();
  if (r >= 0) r = statement.Execute();
  if (r < 0) {
    PrintError(services, r);
    return;
  }
  if (TQvlRelation* result = catalog.GetRelation(statement.ResultRltnIdx())) {
    for (int16_t c = 1; c <= result->ColumnCount(); ++c)
      Out += (c > 1 ? "\t" : "") + Escape(result->GetColumnDef(c)->Name);
    Out += "\n";
    std::vector<uint8_t> record(size_t(result->RecordSize()));
    int32_t rows = 0;
    auto print = [&](int32_t n) {
      if (result->ReadRecord(n, record.data()) < 0) return false;
      std::string line;
      try {
        for (int16_t c = 1; c <= result->ColumnCount(); ++c)
          line += (c > 1 ? "\t" : "") + FieldText(*result, record.data(), c);
      } catch (const TFieldUnreadable&) {
        return false;
      }
      Out += line + "\n";
      // A long result goes out as it grows, not all at once at its end.
      if (Out.size() >= OutChunk) WriteOut();
      ++rows;
      return true;
    };
    // Rows in the order a cursor reads the result: its reading index when it has one
    // (grouped, DISTINCT and set-operation results keep ORDER BY there), else record order.
    bool read = true;
    const uint8_t indexNo = statement.ResultIndexNo();
    if (indexNo < 128) {
      // One key record serves every statement of the run: a fresh one per statement
      // would cost a 32 KB allocation (and its pages) each time.
      static const std::unique_ptr<TQvlLongIndexInfo> info = NewIndexInfo(0);
      for (int16_t r = result->FindFirstIndexInfo(indexNo, *info); r == 0 && read;
           r = result->FindNextIndexInfo(indexNo, *info))
        read = print(info->DateiVerweis);
    } else {
      for (int32_t n = result->GetFirstRecordNo(); n >= 1 && read; n = result->GetNextRecordNo(n))
        read = print(n);
    }
    if (!read) {
      PrintError(services, -52);
      return;
    }
    Out += "@@ok " + std::to_string(rows) + "\n";
    return;
  }
  Out += "@@ok " + std::to_string(r) + "\n";
  if (!IsInsert(text) || statement.LiteralShape().empty()) return;
  if (Held.size() == HeldShapes) Held.pop_back();
  Held.insert(Held.begin(), std::move(held));
}

const char* const Usage = "usage: qvlsql [--read-only] DBDIR\n"
                          "  -r, --read-only  open the database for reading only\n"
                          "  -h, --help       print this text\n";

// Whether the directory (which exists) cannot be written by this process: read-only
// media, or no write permission.
bool DirectoryReadOnly(const std::string& dir) {
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return true;
  return ::access(dir.c_str(), W_OK) != 0;
}

} // namespace

int main(int argc, char** argv) {
  bool readOnly = false;
  std::string dir;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(Usage, stdout);
      return 0;
    } else if (options && (arg == "--read-only" || arg == "-r")) {
      readOnly = true;
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      std::cerr << "qvlsql: unknown option " << arg << "\n" << Usage;
      return 2;
    } else if (dir.empty()) {
      dir = arg;
    } else {
      std::cerr << "qvlsql: more than one database directory\n" << Usage;
      return 2;
    }
  }
  if (dir.empty()) {
    std::cerr << Usage;
    return 2;
  }
  // One session works here: the unlock thread's few allocations share its heap rather
  // than map one of their own.
  mallopt(M_ARENA_MAX, 1);
  if (readOnly) {
    if (!IsDirectory(dir)) {
      std::cerr << "qvlsql: no database directory " << dir << "\n";
      return 1;
    }
  } else if (!ForceDirectories(dir)) {
    std::cerr << "qvlsql: cannot make the directory " << dir << "\n";
    return 1;
  } else if (DirectoryReadOnly(dir)) {
    std::cerr << "qvlsql: " << dir << " cannot be written: opened for reading only\n";
    readOnly = true;
  }
  TToolDatabase database(dir);
  TQvlServices& services = *database.Services;
  TQvlCatalog& catalog = *database.Catalog;
  if (readOnly) {
    // Without rights and without lock files: nothing is made or changed in the directory.
    catalog.ReadOnly = true;
    catalog.SharedReadOnly = true;
  }
  std::string error;
  if (!database.Open(error)) {
    std::cerr << "qvlsql: cannot open " << dir << ": " << error << "\n";
    return 1;
  }
  // Standard input is read in blocks and cut into lines here: a line at a time through
  // the standard streams costs a library call per character.
  std::string text, pending;
  // Left uncleared: a fresh process pays a page fault for every page it clears.
  constexpr size_t blockSize = size_t(1) << 16;
  const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
  size_t start = 0; // the first unread character of pending
  bool atEnd = false;
  while (!atEnd || start < pending.size()) {
    size_t lineEnd = pending.find('\n', start);
    if (lineEnd == std::string::npos && !atEnd) {
      WriteOut(); // every answer out before the read may wait
      pending.erase(0, start);
      start = 0;
      const ssize_t n = ::read(STDIN_FILENO, block.get(), blockSize);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        atEnd = true;
      else
        pending.append(block.get(), size_t(n));
      continue;
    }
    // The last line may lack its line end.
    if (lineEnd == std::string::npos) lineEnd = pending.size();
    std::string_view line(pending.data() + start, lineEnd - start);
    start = std::min(lineEnd + 1, pending.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text += line;
    text += "\n";
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    const bool ends = !line.empty() && line.back() == ';';
    if (!ends) continue;
    // The statement without its closing ";".
    const size_t end = text.find_last_of(';');
    const std::string statement = text.substr(0, end);
    text.clear();
    try {
      Run(catalog, services, statement);
    } catch (const std::exception& e) {
      Out += "@@error 52 " + Escape(e.what()) + "\n";
    }
    if (Out.size() >= OutChunk) WriteOut();
  }
  WriteOut();
  Held.clear();
  // Written changes are only sure once the database has closed: a failure there (a full
  // disk) is the caller's to know.
  if (database.Session.CloseDb() < 0) {
    std::cerr << "qvlsql: " << services.LastErrorMsg() << "\n";
    return 1;
  }
  return 0;
}
