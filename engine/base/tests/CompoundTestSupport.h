// Helpers of the container tests: whole host files, poking stored integers, recognisable
// contents, every file of a container as a map, and the container's log as a list.
#pragma once

#include "TestDir.h"
#include "hvCompoundFile.h"
#include "hvMemory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A file that cannot be opened reads as empty, because a stream iterator over it is at its end at
// once. An empty result therefore does not prove that the file exists.
inline std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating first matters when bytes is shorter than the old file, whose tail would otherwise
// stay behind.
inline void PutFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in place, lowest byte first: 0x01020304 is stored as 04 03 02 01. Opening
// for both reading and writing keeps the rest of the file, and needs the file to exist.
inline void PokeInt(const std::string& name, int64_t pos, int32_t value) {
  std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(pos);
  for (int i = 0; i < 4; ++i)
    f.put(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Low half first, so the eight bytes are little-endian as a whole: 0x100000002 puts 2 at pos and 1
// at pos + 4.
inline void PokeInt64(const std::string& name, int64_t pos, int64_t value) {
  PokeInt(name, pos, static_cast<int32_t>(value));
  PokeInt(name, pos + 4, static_cast<int32_t>(value >> 32));
}

// There is no range check: pos + 4 must not exceed the size of bytes.
inline int32_t IntAt(const std::vector<uint8_t>& bytes, size_t pos) {
  return static_cast<int32_t>(LoadLE<uint32_t>(&bytes[pos]));
}

// The i * 7 part repeats every 256 bytes; i / 8192 adds one per 8 KB, so neighbouring 8 KB blocks
// differ. With seed 1, bytes 0 and 256 are both 1, but byte 8192 is 2.
inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<uint8_t>(seed + i * 7 + i / 8192);
  return data;
}

// Path -> content of every file below dir (directories are walked, not listed).
using TContainerFiles = std::map<std::string, std::vector<uint8_t>>;

// Adds to files without clearing it. Keys begin with dir as given, so an empty dir yields keys
// such as "\name". A file that cannot be opened or fully read throws, so a map that is returned is
// complete.
inline void ReadContainerFiles(ThvCompoundFileIntf& cf, const std::string& dir,
                               TContainerFiles& files) {
  ThvFindFileRec rec;
  std::vector<std::string> subDirs;
  for (int32_t r = cf.FindFirstFile(dir + "\\*", faDirectory, rec); r == 0;
       r = cf.FindNextFile(rec)) {
    const std::string path = dir + "\\" + rec.Name;
    if (rec.Attr & faDirectory) {
      subDirs.push_back(path);
      continue;
    }
    const int32_t h = cf.OpenFile(path, 0);
    if (h < 0) throw EhvCompoundFileError("cannot open " + path);
    std::vector<uint8_t> data(static_cast<size_t>(cf.GetFileSize(h)));
    if (cf.FileRead(h, 0, data.data(), static_cast<int32_t>(data.size())) !=
        static_cast<int32_t>(data.size()))
      throw EhvCompoundFileError("cannot read " + path);
    cf.CloseFile(h);
    files[path] = std::move(data);
  }
  // The search is closed before descending, so the recursion holds one search open at a time,
  // however deep the directories go.
  cf.FindFileClose(rec);
  for (const std::string& sub : subDirs)
    ReadContainerFiles(cf, sub, files);
}

// Collects what containers report for the length of a test.
class TCompoundLogCapture {
public:
  // The callback keeps this, so the capture must outlive its use as the log. The destructor sets
  // the log to null rather than to an earlier one, so captures should not be nested.
  TCompoundLogCapture() {
    SetCompoundFileLog([this](int32_t severity, const std::string&, const std::string& text) {
      std::lock_guard guard(FMutex);
      FLines.push_back(std::to_string(severity) + " " + text);
    });
  }
  ~TCompoundLogCapture() { SetCompoundFileLog(nullptr); }
  // Returns a copy, so the caller can go through it without the lock while reports still arrive.
  std::vector<std::string> Lines() {
    std::lock_guard guard(FMutex);
    return FLines;
  }
  // Lines have the form "severity text", so part can match across both.
  bool Contains(const std::string& part) {
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

private:
  std::mutex FMutex;
  std::vector<std::string> FLines;
};

// A fresh, empty container per test, and whole-file access to it.
class CompoundFileTestBase : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = FTestDir.Path();
    FName = FTestDir / "db.qvld";
    ThvCompoundFileImpl::NewFile(FName);
  }

  // Sharing is chosen before Open. Each call makes a separate object, so a test can hold several
  // over the same file.
  std::unique_ptr<ThvCompoundFileIntf> OpenContainer(bool shared = true) {
    auto cf = std::make_unique<ThvCompoundFileIntf>(FName);
    cf->SetSharedAccess(shared);
    cf->Open();
    return cf;
  }

  // Writes data into a new file and closes it.
  void PutFile(ThvCompoundFileIntf& cf, const std::string& path, const std::vector<uint8_t>& data) {
    // A failed ASSERT leaves just this helper; the calling test goes on.
    int32_t h = cf.CreateFile(path);
    ASSERT_GE(h, 32) << path;
    ASSERT_EQ(cf.FileWrite(h, 0, data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    cf.CloseFile(h);
  }

  // Gives an empty vector when the file cannot be opened, the same as for an empty file. It
  // returns a value, so it has to use EXPECT instead of ASSERT.
  std::vector<uint8_t> GetFile(ThvCompoundFileIntf& cf, const std::string& path) {
    int32_t h = cf.OpenFile(path, 0);
    if (h < 0) return {};
    std::vector<uint8_t> data(static_cast<size_t>(cf.GetFileSize(h)));
    EXPECT_EQ(cf.FileRead(h, 0, data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    cf.CloseFile(h);
    return data;
  }

  // Works through an object of its own, on which Open is not called here. Messages are appended to
  // the list, and a null list drops them.
  int32_t Check(std::vector<std::string>* messages = nullptr) {
    ThvCompoundFileIntf cf(FName);
    return cf.PerformCheck([&](const std::string& path, const std::string& msg) {
      if (messages) messages->push_back(path + ": " + msg);
    });
  }

  TTestDir FTestDir;
  std::string FDir;
  std::string FName;
};
