// The behaviour every file system shares, run against the directory of operating-system
// files and against the single-file container, so that table code can rely on it on both.
#include "hvCompoundFile.h"
#include "hvFileSystem.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

struct TFileSystemKind {
  const char* Name;
  std::function<std::unique_ptr<ThvFileSystem>(const std::string& dir)> Make;
};

const TFileSystemKind Kinds[] = {
    {"OS",
     [](const std::string& dir) -> std::unique_ptr<ThvFileSystem> {
       std::filesystem::create_directory(dir + "/fs");
       return std::make_unique<ThvOSFileSystem>(dir + "/fs");
     }},
    {"Container",
     [](const std::string& dir) -> std::unique_ptr<ThvFileSystem> {
       ThvCompoundFileImpl::NewFile(dir + "/db.qvld");
       auto cf = std::make_unique<ThvCompoundFileIntf>(dir + "/db.qvld");
       cf->Open();
       return cf;
     }},
};

class FileSystemContract : public ::testing::TestWithParam<TFileSystemKind> {
protected:
  void SetUp() override { Fs = GetParam().Make(Dir.Path()); }
  std::string P(const std::string& dir, const std::string& name) { return Fs->JoinPath(dir, name); }

  std::vector<std::string> List(const std::string& dir) {
    std::vector<std::string> names;
    ThvFindFileRec rec;
    for (int32_t r = Fs->FindFirstFile(P(dir, "*.*"), faAnyFile, rec); r == 0;
         r = Fs->FindNextFile(rec))
      if (rec.Name != "." && rec.Name != "..") names.push_back(rec.Name);
    Fs->FindFileClose(rec);
    std::sort(names.begin(), names.end());
    return names;
  }

  TTestDir Dir;
  std::unique_ptr<ThvFileSystem> Fs;
};

TEST_P(FileSystemContract, FilesAreWrittenReadAndSized) {
  ASSERT_TRUE(Fs->CreateDir("Data"));
  int32_t h = Fs->CreateFile(P("Data", "Partner.dat"));
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  std::vector<char> data(12000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 13);
  ASSERT_EQ(Fs->FileWrite(h, 0, data.data(), 12000), 12000);
  EXPECT_EQ(Fs->GetFileSize(h), 12000);
  std::vector<char> back(12000);
  EXPECT_EQ(Fs->FileRead(h, 0, back.data(), 12000), 12000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(Fs->FileRead(h, 12000, back.data(), 10), 0);
  EXPECT_TRUE(Fs->EndOfFile(h, 12000));
  Fs->SetFileSize(h, 5000);
  EXPECT_EQ(Fs->GetFileSize(h), 5000);
  Fs->CloseFile(h);

  // Names are found without regard to letter case.
  EXPECT_TRUE(Fs->FileExists(P("DATA", "partner.DAT")));
  EXPECT_FALSE(Fs->FileExists("Data"));
  EXPECT_TRUE(Fs->DirectoryExists("Data"));
  EXPECT_TRUE(Fs->CopyFile(P("Data", "Partner.dat"), P("Data", "Copy.dat")));
  EXPECT_EQ(List("Data"), (std::vector<std::string>{"Copy.dat", "Partner.dat"}));
  EXPECT_TRUE(Fs->RenameFile(P("Data", "Copy.dat"), P("Data", "Other.dat")));
  EXPECT_TRUE(Fs->DeleteFile(P("Data", "Partner.dat")));
  EXPECT_EQ(List("Data"), (std::vector<std::string>{"Other.dat"}));
  h = Fs->OpenFile(P("Data", "Other.dat"), 0);
  EXPECT_EQ(Fs->GetFileSize(h), 5000);
  Fs->CloseFile(h);
}

TEST_P(FileSystemContract, FailuresLeaveTheOperatingSystemCode) {
  EXPECT_FALSE(ThvFileSystem::IsValidHandle(Fs->OpenFile("missing.dat", 0)));
  EXPECT_EQ(Fs->GetLastError(), 2);
  EXPECT_FALSE(ThvFileSystem::IsValidHandle(Fs->CreateFile(P("NoDir", "x.dat"))));
  EXPECT_EQ(Fs->GetLastError(), 3);
  ASSERT_TRUE(Fs->CreateDir("D"));
  EXPECT_FALSE(Fs->CreateDir("D"));
  EXPECT_EQ(Fs->GetLastError(), 183);
  EXPECT_FALSE(Fs->DeleteFile("missing.dat"));
  EXPECT_EQ(Fs->GetLastError(), 2);
  EXPECT_TRUE(Fs->RemoveDir("D"));
  EXPECT_FALSE(Fs->DirectoryExists("D"));
}

// A gathered write puts the pieces one after another, empty ones included, in more pieces
// than one system call takes; a scattered read fills them back in order, and one that
// meets the end of the file answers the bytes it found.
TEST_P(FileSystemContract, PiecesAreWrittenAndReadInOrder) {
  int32_t h = Fs->CreateFile("Pieces.dat");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  // Piece i holds i % 7 bytes of value i % 251: 700 pieces, 100 * 21 = 2,100 bytes.
  std::vector<std::vector<uint8_t>> parts(700);
  std::vector<uint8_t> whole;
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].assign(i % 7, uint8_t(i % 251));
    whole.insert(whole.end(), parts[i].begin(), parts[i].end());
  }
  ASSERT_EQ(whole.size(), 2100u);
  std::vector<ThvFilePiece> pieces;
  for (auto& part : parts)
    pieces.push_back({part.data(), part.size()});
  ASSERT_EQ(Fs->FileWritePieces(h, 0, pieces.data(), int32_t(pieces.size())), 2100);
  std::vector<uint8_t> back(2100);
  ASSERT_EQ(Fs->FileRead(h, 0, back.data(), 2100), 2100);
  EXPECT_EQ(back, whole);

  for (auto& part : parts)
    std::fill(part.begin(), part.end(), uint8_t(0));
  ASSERT_EQ(Fs->FileReadPieces(h, 0, pieces.data(), int32_t(pieces.size())), 2100);
  std::vector<uint8_t> scattered;
  for (auto& part : parts)
    scattered.insert(scattered.end(), part.begin(), part.end());
  EXPECT_EQ(scattered, whole);

  // From byte 2,093 of the file 7 bytes remain: the first piece takes 5, the second 2.
  uint8_t a[5] = {}, b[5] = {};
  ThvFilePiece tail[] = {{a, 5}, {b, 5}};
  EXPECT_EQ(Fs->FileReadPieces(h, 2093, tail, 2), 7);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 5), std::vector<uint8_t>(whole.end() - 7, whole.end() - 2));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 2), std::vector<uint8_t>(whole.end() - 2, whole.end()));
  Fs->CloseFile(h);
}

// The journals of flushes are created this way: a taken name, in any letter case, is
// refused and left as it is.
TEST_P(FileSystemContract, CreateNewFileRefusesATakenName) {
  int32_t h = Fs->CreateNewFile("Storage.ind-journal");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  ASSERT_EQ(Fs->FileWrite(h, 0, "keep", 4), 4);
  Fs->CloseFile(h);
  ASSERT_TRUE(Fs->CreateDir("D"));
  for (const char* name : {"Storage.ind-journal", "STORAGE.IND-JOURNAL", "d"}) {
    EXPECT_FALSE(ThvFileSystem::IsValidHandle(Fs->CreateNewFile(name))) << name;
    EXPECT_EQ(Fs->GetLastError(), 183) << name;
  }
  h = Fs->OpenFile("storage.ind-journal", 0);
  EXPECT_EQ(Fs->GetFileSize(h), 4);
  Fs->CloseFile(h);
}

TEST_P(FileSystemContract, TreesCopyBetweenFileSystems) {
  ASSERT_TRUE(Fs->CreateDir("Tree"));
  ASSERT_TRUE(Fs->CreateDir(P("Tree", "Sub")));
  for (const auto& [path, fill] :
       {std::pair{P("Tree", "a.dat"), 'a'}, std::pair{P(P("Tree", "Sub"), "b.dat"), 'S'}}) {
    int32_t h = Fs->CreateFile(path);
    std::vector<char> data(40000, fill);
    ASSERT_EQ(Fs->FileWrite(h, 0, data.data(), 40000), 40000);
    Fs->CloseFile(h);
  }
  // Out into the other kind of file system and back again.
  const TFileSystemKind& other = &GetParam() == &Kinds[0] ? Kinds[1] : Kinds[0];
  TTestDir otherDir;
  auto otherFs = other.Make(otherDir.Path());
  ASSERT_TRUE(otherFs->CreateDir("Copy"));
  otherFs->CopyFrom(*Fs, "Tree", "Copy");
  ASSERT_TRUE(Fs->CreateDir("Back"));
  Fs->CopyFrom(*otherFs, "Copy", "Back");
  EXPECT_EQ(List("Back"), (std::vector<std::string>{"Sub", "a.dat"}));
  int32_t h = Fs->OpenFile(P(P("Back", "Sub"), "b.dat"), 0);
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  std::vector<char> data(40000);
  EXPECT_EQ(Fs->FileRead(h, 0, data.data(), 40000), 40000);
  EXPECT_EQ(data, std::vector<char>(40000, 'S'));
  Fs->CloseFile(h);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileSystemContract, ::testing::ValuesIn(Kinds),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
