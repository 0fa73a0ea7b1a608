/*
 * Keeps a session's last error and log, and makes its expressions, ciphers and file system
 * choices. Errors funnel into RecordError, which stores them and passes them to the log unless the
 * calling thread is in a quiet scope. Expressions are split into syntax and source here, then
 * handed to the registered factories. The private directory must be set before the log is opened,
 * because log file names begin with it.
 */
#include "QvlServices.h"

#include "FormatSettings.h"
#include "OsPrivateDir.h"
#include "QvlCommon.h"
#include "QvlIndexDefs.h"
#include "QvlMessages.h"
#include "QvlQuietErrors.h"
#include "QvlSorter.h"
#include "QvlStack.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr auto kQuorvelPL = static_cast<TQvlExpressionSyntax>(0);
constexpr auto kQuorvelSQL = static_cast<TQvlExpressionSyntax>(1);
constexpr int kLogGenerations = 5;
// Stored as the last error like other codes, but kept out of the log by RecordError.
constexpr int16_t kRecordNotFound = 19;
constexpr int16_t kNoCompiler = 52;

std::string TabsToBlanks(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// Pads on the left and never cuts: "ab" at width 5 gets three blanks, while a longer text comes
// back whole.
std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  TDateTimeParts parts;
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  parts.Year = tm.tm_year + 1900;
  parts.Month = tm.tm_mon + 1;
  parts.Day = tm.tm_mday;
  parts.Hour = tm.tm_hour;
  parts.Minute = tm.tm_min;
  parts.Second = tm.tm_sec;
  const TFormatSettings& fs = UserFormatSettings();
  return FormatDateTimePattern(fs.ShortDateFormat + " " + fs.LongTimeFormat, parts);
}

} // namespace

// Up to table level 4 the stored text has no marker and is taken whole. Above that a leading '@'
// selects kQuorvelPL and is stripped: "@a+b" at level 5 gives "a+b", but at level 4 it stays
// "@a+b".
TQvlExpressionSyntax ExpressionSyntaxOf(const std::string& stored, int16_t tableLevel,
                                        std::string& source) {
  if (tableLevel <= 4) {
    source = stored;
    return kQuorvelPL;
  }
  if (!stored.empty() && stored[0] == '@') {
    source = stored.substr(1);
    return kQuorvelPL;
  }
  source = stored;
  return kQuorvelSQL;
}

// The inverse of ExpressionSyntaxOf: the '@' is added only where that function would strip it
// again.
std::string ExpressionDefOf(TQvlExpressionSyntax kind, const std::string& source,
                            int16_t tableLevel) {
  if (tableLevel <= 4 || kind != kQuorvelPL) return source;
  return "@" + source;
}

TQvlServices::TQvlServices(int16_t sessionHdl)
    : FSessionHdl(sessionHdl), FStack(std::make_unique<TQvlStack>()),
      FSorter(std::make_unique<TQvlSorter>(FStack.get())) {}

TQvlServices::~TQvlServices() {
  FDataFileSystem.reset();
  FLockFileSystem.reset();
  SetLogLevel(0);
  // The sorter holds a plain pointer to the stack, so it has to go first.
  FSorter.reset();
  FStack.reset();
}

// ---- last error ----

namespace {
// A count, not a flag, so that scopes can nest: when an inner one ends, 2 drops to 1 and the
// thread stays quiet.
thread_local int QuietErrorScopes = 0;
} // namespace

TQvlQuietErrors::TQvlQuietErrors() {
  ++QuietErrorScopes;
}

TQvlQuietErrors::~TQvlQuietErrors() {
  --QuietErrorScopes;
}

bool TQvlQuietErrors::Active() {
  return QuietErrorScopes > 0;
}

// Answers the negated code, for callers to return directly. In a quiet scope neither the stored
// error nor the log is touched. The silent code keeps the error already stored and answers that
// one: after error 19 it yields -19.
int16_t TQvlServices::RecordError(int16_t code, std::string message) {
  if (TQvlQuietErrors::Active()) return static_cast<int16_t>(-code);
  if (code != QvlSilentErrorCode) {
    FLastErrorCode = code;
    FLastErrorMsg = std::move(message);
    // The text is taken from FLastErrorMsg because message has been moved from by now.
    if (code != kRecordNotFound) LogMessage(2, QvlFormatOrRaw("Error %d", {code}), FLastErrorMsg);
  }
  return static_cast<int16_t>(-FLastErrorCode);
}

int16_t TQvlServices::SetLastError(int16_t code, const std::string& description) {
  if (code == QvlSilentErrorCode) return RecordError(code, {});
  return RecordError(code,
                     QvlFormatOrRaw(QvlMessageText(code), {description}, QvlInvalidMessagePrefix));
}

int16_t TQvlServices::SetLastError(int16_t code, const TQvlArgs& args) {
  if (code == QvlSilentErrorCode) return RecordError(code, {});
  return RecordError(code, QvlFormatOrRaw(QvlMessageText(code), args, QvlInvalidMessagePrefix));
}

int16_t TQvlServices::SetLastError(const EQvlEngine& exc) {
  // Looks at the dynamic type, so a compiler error caught as its base class still delivers its
  // unit, line and position.
  if (const auto* compiler = dynamic_cast<const EQvlCompilerError*>(&exc))
    return SetLastCompilerError(*compiler);
  return RecordError(exc.Code(), exc.Message());
}

int16_t TQvlServices::SetLastCompilerError(const EQvlCompilerError& exc) {
  const int16_t result = RecordError(exc.Code(), exc.Message());
  // With the silent code the earlier error stays, so its place must stay with it.
  if (exc.Code() == QvlSilentErrorCode) return result;
  FLastErrorUnitName = exc.ErrorUnitName;
  // Each tab becomes exactly one blank, so character positions in the line still hold.
  FLastErrorLine = TabsToBlanks(exc.ErrorLine);
  FLastErrorLineNo = static_cast<uint16_t>(exc.ErrorLineNo);
  FLastErrorPos = static_cast<uint16_t>(exc.ErrorCharNo);
  return result;
}

// Takes a finished message, where SetLastErrorPos builds one from the code's text and a
// description.
int16_t TQvlServices::SetLastErrorMsgPos(int16_t code, const std::string& msg, int32_t position,
                                         const std::string& expression) {
  const int16_t result = RecordError(code, msg);
  if (code == QvlSilentErrorCode) return result;
  FLastErrorLine = TabsToBlanks(expression);
  FLastErrorPos = static_cast<uint16_t>(position);
  return result;
}

int16_t TQvlServices::SetLastErrorPos(int16_t code, const std::string& description,
                                      int32_t position, const std::string& expression, bool) {
  const int16_t result = SetLastError(code, TQvlArgs{description});
  if (code == QvlSilentErrorCode) return result;
  FLastErrorLine = TabsToBlanks(expression);
  FLastErrorPos = static_cast<uint16_t>(position);
  return result;
}

void TQvlServices::ClearLastError() {
  FLastErrorCode = 0;
  FLastErrorMsg.clear();
  FLastErrorLine.clear();
  FLastErrorPos = 0;
}

// Hands the stored error over as an object instead of throwing it; null when there is none.
std::unique_ptr<EQvlEngine> TQvlServices::CreateLastErrorExc() const {
  if (FLastErrorCode <= 0) return nullptr;
  return std::make_unique<EQvlEngine>(EQvlEngine::CreateMsg(FLastErrorCode, FLastErrorMsg));
}

// ---- session log ----

std::string TQvlServices::LogFileName(int generation) const {
  // For station 7 and generation 1 the name ends in QvlLog7_01.txt.
  return FPrivateDir + QvlFormatOrRaw("QvlLog%d_%.2d.txt", {StationId, generation});
}

int16_t TQvlServices::SetLogLevel(int16_t value) {
  // A value of 9 counts as 4, and a negative one closes the log.
  const int16_t level = std::clamp<int16_t>(value, 0, 4);
  if (FLogLevel == 0 && level > 0) {
    // Shift the generations: 5 goes, 4..1 move up one, a new 1 starts.
    std::remove(LogFileName(kLogGenerations).c_str());
    // Goes from the oldest down, so each file moves to a name just vacated; upwards, generation 1
    // would overwrite all the others in turn. Missing generations merely make a rename fail, which
    // is ignored.
    for (int n = kLogGenerations - 1; n >= 1; --n)
      std::rename(LogFileName(n).c_str(), LogFileName(n + 1).c_str());
    const std::string name = LogFileName(1);
    const int fd = OsCreatePrivateFile(name);
    FLogFile = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!FLogFile) {
      // When fdopen fails, the descriptor is still ours to close. The level stays 0, so a later
      // call tries to open the log again.
      if (fd >= 0) close(fd);
      return SetLastError(3, name);
    }
    // Set before the first message, since LogMessage drops everything at level 0; for the same
    // reason the closing line below is written before the level is reset.
    FLogLevel = level;
    LogMessage(1, "Services", "Quorvel log file opened");
  } else if (FLogLevel > 0 && level == 0) {
    LogMessage(1, "Services", "Quorvel log file closed");
    std::fclose(FLogFile);
    FLogFile = nullptr;
    FLogLevel = 0;
  } else {
    FLogLevel = level;
  }
  return 0;
}

void TQvlServices::LogMessage(int16_t level, const std::string& subSystem,
                              const std::string& msgText) {
  // A message passes when its level is at most the log's: at log level 2, errors (level 2) are
  // written and level 3 is not.
  if (FLogLevel <= 0 || FLogLevel < level || !FLogFile) return;
  const std::string line = RightAligned(NowText(), 12) +
                           RightAligned(QvlFormatOrRaw("%d", {level}), 2) +
                           RightAligned(subSystem, 20) + msgText + "\r\n";
  // Flushed line by line, so what was logged survives a crash of the process. A failed write
  // raises and reaches whoever was logging, including code recording an error.
  if (std::fwrite(line.data(), 1, line.size(), FLogFile) != line.size() ||
      std::fflush(FLogFile) != 0)
    throw EInOutError("I/O error " + QvlFormatOrRaw("%d", {errno}), errno);
}

// ---- expressions ----

void TQvlServices::CheckCalculationFactory(const std::string& source) const {
  // Checked before the call so that a missing factory surfaces as an engine error naming the
  // source.
  if (!OnCreateCalculation)
    throw EQvlEngine(kNoCompiler, "no expression compiler is registered for \"" + source + "\"");
}

void TQvlServices::CheckConditionFactory(const std::string& source) const {
  if (!OnCreateCondition)
    throw EQvlEngine(kNoCompiler, "no condition compiler is registered for \"" + source + "\"");
}

std::unique_ptr<TQvlCalculation> TQvlServices::CreateCalculation(TQvlExpressionSyntax kind,
                                                                 const std::string& source) {
  CheckCalculationFactory(source);
  return OnCreateCalculation(kind, source);
}

std::unique_ptr<TQvlCondition> TQvlServices::CreateCondition(TQvlExpressionSyntax kind,
                                                             const std::string& source) {
  CheckConditionFactory(source);
  return OnCreateCondition(kind, source);
}

// Works from the text as a table stores it: the syntax marker is removed here, and the factory
// sees only the bare source.
std::unique_ptr<TQvlCalculation> TQvlServices::CreateCalculation(const std::string& stored,
                                                                 int16_t tableLevel) {
  std::string source;
  const TQvlExpressionSyntax kind = ExpressionSyntaxOf(stored, tableLevel, source);
  return CreateCalculation(kind, source);
}

std::unique_ptr<TQvlCondition> TQvlServices::CreateCondition(const std::string& stored,
                                                             int16_t tableLevel) {
  std::string source;
  const TQvlExpressionSyntax kind = ExpressionSyntaxOf(stored, tableLevel, source);
  return CreateCondition(kind, source);
}

// Gives the text to store, which CreateCalculation reads back at the same table level.
std::string TQvlServices::GetCalculationDef(const TQvlCalculation& calculation,
                                            int16_t tableLevel) {
  return ExpressionDefOf(calculation.Kind(), calculation.Source(), tableLevel);
}

std::string TQvlServices::GetConditionDef(const TQvlCondition& condition, int16_t tableLevel) {
  return ExpressionDefOf(condition.Syntax(), condition.Source(), tableLevel);
}

// Null means no cipher was made: for temDefault, or for a classic key below level 4 that the
// cryptor rejects as classic. Callers must tell the two apart by the method they passed.
std::unique_ptr<TQvlEncryption> TQvlServices::CreateEncryption(TQvlEncryptionMethod method,
                                                               const std::string& key,
                                                               int16_t level) const {
  if (method == temDefault) return nullptr;
  // The classic method hashes the whole key from level 4 on, else the code after ';'.
  ThvCryptor cryptor;
  // The level matters to temClassic alone: level 4 gives emFast, level 3 emClassic5.
  cryptor.SetEncryptionMethod(method != temClassic ? CryptorMethodOf(method)
                              : level >= 4         ? emFast
                                                   : emClassic5);
  cryptor.SetKey(key);
  if (method == temClassic && level < 4 && !cryptor.CanBeClassic()) return nullptr;
  return cryptor.CreateEncryption();
}

// ---- file systems ----

void TQvlServices::SetDataFileSystem(std::unique_ptr<ThvFileSystem> value) {
  // Takes ownership and destroys the previous file system, so pointers DetermineFileSystem gave
  // out for it become invalid.
  FDataFileSystem = std::move(value);
}

void TQvlServices::SetLockFileSystem(std::unique_ptr<ThvFileSystem> value) {
  FLockFileSystem = std::move(value);
}

// An empty directory, or one made only of separators, selects the session's data file system;
// "/data/" selects FOSFileSystem. The result is borrowed, not owned by the caller.
ThvFileSystem* TQvlServices::DetermineFileSystem(const std::string& directory) const {
  std::string dir = directory;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
    dir.pop_back();
  return dir.empty() ? FDataFileSystem.get() : FOSFileSystem;
}

void TQvlServices::SetPrivateDir(const std::string& value) {
  FPrivateDir = value.empty() ? OsPrivateDir() : value;
  // LogFileName appends the file name directly, so the directory has to end with a slash.
  if (FPrivateDir.back() != '/') FPrivateDir += '/';
}

AnsiString TQvlServices::MaximumStringL(int32_t len) {
  // Compared byte by byte, this sorts no lower than any ASCII text of up to len characters. A
  // negative len gives an empty string.
  return AnsiString(static_cast<size_t>(std::max(len, 0)), '\x7F');
}

WideString TQvlServices::MaximumStringW(int32_t len, bool) {
  return WideString(static_cast<size_t>(std::max(len, 0)), u'\x7F');
}
