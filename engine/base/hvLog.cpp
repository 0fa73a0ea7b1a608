/*
 * Writes log lines to a series of numbered files and deletes the oldest as new ones are started.
 * Log filters by severity, opens a file when none is open or the current one has reached its size
 * limit, then appends one line. CloseFile, WriteText and OpenNewFile take no lock themselves and
 * rely on the caller holding FLock. A changed path or header reaches the disk only with the next
 * file opened.
 */
#include "hvLog.h"

#include "OsPrivateDir.h"
#include "QvlCommon.h"
#include "hvDelCompat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const SeverityNames[] = {"   ", "ERR", "War", "   ", "   "};

// The range check matters because Log lets negative severities through.
std::string SeverityName(int16_t severity) {
  return severity >= 0 && severity <= 4 ? SeverityNames[severity] : "   ";
}

// Creates missing directories of dir with mode 0700; existing ones stay as they are.
void MakeLogDirectories(const std::string& dir) {
  // Starting at 1 skips a leading slash: /a/b/ tries /a, /a/b and then the whole string.
  for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
    const std::string part = dir.substr(0, pos);
    if (!part.empty()) ::mkdir(part.c_str(), 0700);
    if (pos == std::string::npos) break;
  }
}

// The local time as "yyyy-mm-dd hh:nn:ss.zzz".
std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return QvlFormatOrRaw("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d",
                        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec, static_cast<int>(ms)});
}

// A numbered file of the series: the number, or 0 when name does not belong to it.
int SeriesNumber(const std::string& name, const std::string& title, const std::string& ext) {
  // The exact length is checked first, so the later offsets exist. With title Log and extension
  // .txt, Log0012.txt gives 12, while Log0000.txt gives 0 and so counts as foreign.
  if (name.size() != title.size() + 4 + ext.size() || name.compare(0, title.size(), title) != 0 ||
      name.compare(title.size() + 4, ext.size(), ext) != 0)
    return 0;
  int number = 0;
  for (size_t i = title.size(); i < title.size() + 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

std::string SeriesName(const std::string& dir, const std::string& title, const std::string& ext,
                       int number) {
  return dir + title + QvlFormatOrRaw("%.4d", {number}) + ext;
}

} // namespace

ThvLog::~ThvLog() {
  std::lock_guard guard(FLock);
  CloseFile();
}

std::string ThvLog::FilePath() const {
  std::lock_guard guard(FLock);
  return FFilePath.empty() ? OsPrivateDir() + "Log.txt" : FFilePath;
}

void ThvLog::SetFilePath(const std::string& value) {
  std::lock_guard guard(FLock);
  FFilePath = value;
}

void ThvLog::SetLogFormat(ThvLogFormat value) {
  std::lock_guard guard(FLock);
  FFormat = value;
  FSeparator = value == ThvLogFormat::lfCSV ? ";" : " ";
}

void ThvLog::SetSeverityThreshold(int16_t value) {
  std::lock_guard guard(FLock);
  // A negative threshold turns logging off. Otherwise the file is opened before the threshold is
  // stored, so a failure throws here and leaves the old threshold in force.
  if (value < 0)
    CloseFile();
  else if (FFileHdl < 0)
    OpenNewFile();
  FSeverityThreshold = value;
}

void ThvLog::SetLogHeader(const std::string& header, const TQvlArgs& args) {
  std::lock_guard guard(FLock);
  FHeader = QvlFormatOrRaw(header, args);
}

void ThvLog::CloseFile() {
  if (FFileHdl >= 0) ::close(FFileHdl);
  FFileHdl = -1;
  FCurrentFileName.clear();
}

void ThvLog::WriteText(const std::string& text) {
  // Write results are not checked: logging never fails the operation it reports on.
  size_t done = 0;
  // A write may take only part of the text or be interrupted by a signal; the loop resumes at the
  // first unwritten byte.
  while (done < text.size()) {
    const ssize_t n = ::write(FFileHdl, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  FCurrentLogFileSize += static_cast<int64_t>(text.size());
}

void ThvLog::OpenNewFile() {
  const std::string path = FFilePath.empty() ? OsPrivateDir() + "Log.txt" : FFilePath;
  std::string dir, title, ext;
  SplitFileName(path, dir, title, ext);
  if (!dir.empty()) MakeLogDirectories(dir);

  std::vector<std::string> files;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (SeriesNumber(e->d_name, title, ext) > 0) files.emplace_back(e->d_name);
    ::closedir(d);
  }
  // Four padded digits make name order equal number order, so the oldest file comes first.
  std::sort(files.begin(), files.end());
  // One place is left for the file about to be created: with a count of 5 and files 3 to 7, file 3
  // is deleted and the new one gets number 8.
  const size_t keep = static_cast<size_t>(std::max<int>(FLogFileCount - 1, 0));
  while (files.size() > keep) {
    ::unlink((dir + files.front()).c_str());
    files.erase(files.begin());
  }
  int number = files.empty() ? 1 : SeriesNumber(files.back(), title, ext) + 1;
  // A fifth digit would no longer match SeriesNumber, so the kept files are renumbered from 1:
  // 9996 to 9999 become 1 to 4 and the new file is 5.
  if (number > 9999) {
    // Moving down in ascending order never meets a file that is still to be moved.
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string target = SeriesName(dir, title, ext, static_cast<int>(i) + 1);
      if (dir + files[i] != target) ::rename((dir + files[i]).c_str(), target.c_str());
    }
    number = static_cast<int>(files.size()) + 1;
  }

  const std::string name = SeriesName(dir, title, ext, number);
  const int fd = OsCreatePrivateFile(name);
  if (fd < 0) throw Exception(QvlFormatOrRaw("Cannot create log file \"%s\"", {name}));
  // The old handle is closed only once the new file exists, so a failed creation leaves it open.
  CloseFile();
  FFileHdl = fd;
  FCurrentFileName = name;
  // Reset before the header is written, because WriteText adds the header's length to it.
  FCurrentLogFileSize = 0;
  if (FFormat == ThvLogFormat::lfCSV)
    WriteText("\"SEVERITY\";\"TIMESTAMP\";\"SUBSYSTEM\";" + FHeader + "\r\n");
}

void ThvLog::Log(int16_t severity, const std::string& subSystem, const std::string& msg,
                 const TQvlArgs& args) {
  std::lock_guard guard(FLock);
  if (FSeverityThreshold < 0 || severity > FSeverityThreshold) return;
  // The size is tested before writing, so lines are not split and a file can pass the limit by its
  // last line.
  if (FFileHdl < 0 || FCurrentLogFileSize >= FLogFileSize) OpenNewFile();
  const std::string text = QvlFormatOrRaw(msg, args);
  std::string line = SeverityName(severity) + FSeparator + TimeStamp() + FSeparator;
  if (FFormat == ThvLogFormat::lfCSV) line += subSystem + FSeparator;
  WriteText(line + text + "\r\n");
}
