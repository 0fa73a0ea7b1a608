// The process's in-memory files: the entry "RamText" from the start, objects over one memory
// file sharing its bytes and position, unknown names refused, and erasing the list while an
// object is still open over a file.
#include "QplFile.h"

#include "QvlCommon.h"
#include "hvUtils.h"

#include <gtest/gtest.h>

TEST(QplMemoryFiles, RamTextIsSharedByItsObjectsAndOutlivesTheList) {
  const std::shared_ptr<ThvMemoryStream> ram = TQplFileObject::FindMemoryFile("RamText");
  ASSERT_TRUE(ram);
  // Names are compared without case.
  EXPECT_EQ(TQplFileObject::FindMemoryFile("ramtext"), ram);
  EXPECT_FALSE(TQplFileObject::FindMemoryFile("Other"));
  EXPECT_EQ(ram->Size(), 0);

  auto writer = TQplFileObject::OpenMemoryFile(nullptr, "RAMTEXT", tfkAnsi);
  writer->WriteLine(u"abc");
  writer->WriteString(u"de");
  // The bytes are in the memory file at once, not in a buffer of the object.
  ASSERT_EQ(ram->Size(), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram->Memory()), 7), "abc\r\nde");

  // A second object reads from the stream's own position: rewound, it reads what the first
  // one wrote; the last line has no terminator.
  ram->SetPosition(0);
  auto reader = TQplFileObject::OpenMemoryFile(nullptr, "RamText", tfkAnsi);
  EXPECT_EQ(reader->ReadLine(), u"abc");
  EXPECT_FALSE(reader->IsEndOfFile());
  EXPECT_EQ(reader->ReadLine(), u"de");
  EXPECT_TRUE(reader->IsEndOfFile());
  try {
    reader->ReadChar();
    FAIL() << "read past the end";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 2);
  }

  // A unicode file: two bytes per character, low byte first.
  ram->SetSize(0);
  ram->SetPosition(0);
  auto wide = TQplFileObject::OpenMemoryFile(nullptr, "RamText", tfkUnicode);
  wide->WriteLine(u"\u00e9");
  ASSERT_EQ(ram->Size(), 6);
  const uint8_t expected[6] = {0xE9, 0x00, 0x0D, 0x00, 0x0A, 0x00};
  EXPECT_EQ(std::memcmp(ram->Memory(), expected, 6), 0);

  try {
    TQplFileObject::OpenMemoryFile(nullptr, "Nincs", tfkAnsi);
    FAIL() << "an unknown memory file opened";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 1);
  }

  // Erasing the list leaves the objects open over their files working.
  TQplFileObject::EraseAllMemoryFiles();
  EXPECT_FALSE(TQplFileObject::FindMemoryFile("RamText"));
  writer->WriteString(u"!");
  EXPECT_EQ(ram->Size(), 7);
  writer->Close();
  reader->Close();
  wide->Close();
  EXPECT_THROW(TQplFileObject::OpenMemoryFile(nullptr, "RamText", tfkAnsi), EQvlEngine);
}
