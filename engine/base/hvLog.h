// A numbered series of log files of limited size, written as formatted lines or as CSV.
// Files are named after a template: its directory, its name without extension, a
// four-digit number (0001 to 9999) and its extension; "Log.txt" gives Log0001.txt, ...
#pragma once

#include "QvlArgs.h"
#include "hvUtils.h"

#include <cstdint>
#include <string>

enum class ThvLogFormat : uint8_t { lfFormatted, lfCSV };

class ThvLog {
public:
  ThvLog() = default;
  ~ThvLog();
  ThvLog(const ThvLog&) = delete;
  ThvLog& operator=(const ThvLog&) = delete;

  // The template path; by default Log.txt in the user's private directory.
  std::string FilePath() const;
  void SetFilePath(const std::string& value);
  ThvLogFormat LogFormat() const { return FFormat; }
  void SetLogFormat(ThvLogFormat value);
  // Messages of a higher severity are dropped; a negative threshold turns logging off
  // and closes the file, a threshold of 0 or more opens a new file when none is open.
  int16_t SeverityThreshold() const { return FSeverityThreshold; }
  void SetSeverityThreshold(int16_t value);
  int32_t LogFileSize() const { return FLogFileSize; }
  void SetLogFileSize(int32_t value) { FLogFileSize = value; }
  int16_t LogFileCount() const { return FLogFileCount; }
  void SetLogFileCount(int16_t value) { FLogFileCount = value; }
  // The name of the file being written, empty when none is open.
  std::string CurrentFileName() const { return FCurrentFileName; }

  // The text appended to the CSV header line: header formatted with args.
  void SetLogHeader(const std::string& header, const TQvlArgs& args = {});
  // One line of severity (0 to 4), unless the severity is above the threshold. Before
  // it, a file that has reached LogFileSize bytes is replaced by a new one.
  void Log(int16_t severity, const std::string& subSystem, const std::string& msg,
           const TQvlArgs& args = {});

private:
  // Rotates the series and creates the next file; raises Exception when it cannot.
  void OpenNewFile();
  void CloseFile();
  void WriteText(const std::string& text);

  mutable ThvCriticalSection FLock;
  std::string FFilePath; // empty: the default in the private directory
  int FFileHdl = -1;
  std::string FCurrentFileName;
  ThvLogFormat FFormat = ThvLogFormat::lfFormatted;
  int16_t FSeverityThreshold = -1;
  int32_t FLogFileSize = 20480000;
  int64_t FCurrentLogFileSize = 0;
  int16_t FLogFileCount = 5;
  std::string FHeader;
  std::string FSeparator = " ";
};
