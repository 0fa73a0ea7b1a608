/*
 * Checks heap and B+ tree data files at two levels: the exact bytes they leave in storage, and
 * what a second object reads back from those bytes. A test builds column definitions, creates a
 * file with NewFile, adds records and calls Flush, and then inspects the stored bytes or opens the
 * file again with fresh columns and a fresh capacity. The fixture's services collect the last
 * error, and its cryptor decides how new files are enciphered, so its method and key must be set
 * before the file is created. Several tests overwrite stored bytes to see how opening reacts, and
 * the last one kills a writer on the real file system and reopens what is left.
 */
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlBPlusDataFile.h"
#include "QvlColumnDefs.h"
#include "QvlCommon.h"
#include "QvlFieldCodecs.h"
#include "QvlHeapDataFile.h"
#include "QvlNamedDefs.h"
#include "QvlServices.h"
#include "TablesTestSupport.h"
#include "TestDir.h"
#include "hvCrypt.h"

namespace {

// A table of a record id, a 20-character name, a whole number, an enumeration and a link.
void MakeColumns(TQvlColumnDefs& columns, int16_t level, bool withId = true,
                 const std::string& idName = "_XXX") {
  if (withId) {
    auto id = TQvlColumnDef::CreateColumnDef(
        idName, TQvlDataType::GetDataType(qctRecordId, false, level), 0);
    // The start value ends up as the next record id in a new file's header, which is why tests
    // expect 100 there before any id has been handed out.
    static_cast<TQvlRecordIdColumnDef*>(id.get())->StartValue = 100;
    static_cast<TQvlRecordIdColumnDef*>(id.get())->SetIndexSpec(idName);
    columns.Add(std::move(id));
  }
  columns.Add(TQvlColumnDef::CreateStringColumnDef(
      "NAME", TQvlDataType::GetStringType(qctString, true, 20, "Quorvel", level), "Quorvel",
      qcoNullable));
  // Levels 1 and 2 get the 16-bit type and level 3 and up the long one, so record sizes differ by
  // level and must be taken from the columns, not written as constants.
  columns.Add("N", TQvlDataType::GetDataType(level >= 3 ? qctLongInt : qctInt16, false, level), 0);
  columns.Add(std::make_unique<TQvlEnumColumnDef>("COLOUR", level, 0, "red,green,blue"));
  auto link =
      TQvlColumnDef::CreateColumnDef("OWNER", TQvlDataType::GetDataType(qctLink, false, level), 0);
  // The linked table's name is part of the definitions, so the round-trip test can tell whether it
  // was stored or replaced by something else.
  static_cast<TQvlAdlColumnDef*>(link.get())->LinkedTable = "people";
  columns.Add(std::move(link));
}

// Fixture shared by the tests on in-memory storage. The one cryptor serves both creation and, by
// default, opening, so a test that sets a key on it and later needs plain files has to set the
// method back to emNone.
struct DataFiles : TTableFilesFixture, ::testing::Test {
  TQvlServices Services{1};
  ThvCryptor Cryptor;

  // Creates a heap file with capacity 5000 and checks the result code against expect. The check
  // does not stop the test and the object is returned even after a refusal, so callers that expect
  // a negative code just drop the result.
  std::unique_ptr<TQvlHeapDataFile> NewHeap(int16_t level, const std::string& name,
                                            TQvlColumnDefs& columns, int16_t expect = 0) {
    auto f = std::make_unique<TQvlHeapDataFile>(&Services, Storage(name));
    EXPECT_EQ(
        f->NewFile(level, &Cryptor, 5000, "Quorvel", nullptr, &columns, nullptr, nullptr, nullptr),
        expect);
    return f;
  }
  // Opens the storage first and then the data file over it. The file fills the empty columns and
  // the capacity from what is stored, and reports failure by throwing EQvlEngine rather than by a
  // code. Without a cryptor of its own a test gets the fixture's; the collation read is dropped.
  template <class T>
  std::unique_ptr<T> OpenFile(const std::string& name, TQvlColumnDefs& columns, int32_t& capacity,
                              ThvCryptor* cryptor = nullptr) {
    auto storage = Storage(name);
    storage->Open(false, false);
    auto f = std::make_unique<T>(&Services, std::move(storage));
    std::string collation;
    f->Open(false, false, cryptor ? cryptor : &Cryptor, capacity, collation, nullptr, &columns,
            nullptr, nullptr, nullptr);
    return f;
  }
  // Builds a record with the id in its first four bytes and the name in column 1. It therefore
  // needs columns made with the id; without it, column 1 would be N. The bytes of the remaining
  // fields stay zero, so that whole records can be compared with ==.
  std::vector<uint8_t> Record(const TQvlColumnDefs& columns, int32_t id, const std::string& name) {
    std::vector<uint8_t> r(size_t(columns.RecordSize()), 0);
    SetInt32Field(r.data(), 0, 4, false, id, 6, false);
    const TQvlColumnDef* c = columns.GetColumnDef(1);
    SetAnsiStrField(r.data(), c->Position, c->Size, false, name.data(), int32_t(name.size()), 6,
                    true);
    return r;
  }
};

TEST_F(DataFiles, Level6HeapHeaderIsPinned) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 6);
  auto f = NewHeap(6, "t.qvlt", columns);
  // One short name and one of 44 characters, the second filling its slot to the last byte: 2 bytes
  // of length plus 44 two-byte characters make 90, the distance between slots.
  f->IndexNames() = {"byname", std::string(44, 'x')};
  ASSERT_EQ(f->WriteIndexNames(), 0);
  // The bytes are looked at only after the flush, since the header checks below read the storage
  // and not the object.
  ASSERT_EQ(f->Flush(), 0);
  auto& b = Bytes("t.qvlt");
  EXPECT_EQ(I32(b, 0), int32_t(0xFF57AA64));
  EXPECT_EQ(I16(b, 4), 6);
  EXPECT_EQ(b[6], temNone);
  EXPECT_EQ(I32(b, 7), 0); // records
  EXPECT_EQ(I32(b, 11), 0);
  EXPECT_EQ(I32(b, 15), 100); // next record id: the id column's start value
  EXPECT_EQ(I32(b, 19), 0);
  EXPECT_EQ(I16(b, 23), 2); // index names
  EXPECT_EQ(I16(b, 25), 6);
  // Characters take two bytes, low byte first, so 'b' is followed by a zero.
  EXPECT_EQ(b[27], 'b');
  EXPECT_EQ(b[28], 0);
  EXPECT_EQ(I16(b, 25 + 90), 44);
  // The last of the 44 characters starts 43 * 2 = 86 bytes after the length field of the second
  // slot.
  EXPECT_EQ(b[25 + 90 + 2 + 86], 'x');
  // The definition block ends on a multiple of 8192 with more than 8192 bytes of padding;
  // the file is exactly the header.
  const int32_t length = I32(b, 4525);
  // The four-byte length at 4525 is followed by the block at 4529, so the records begin at 4529 +
  // length. With a length of 11855, for example, that is 16384, two times 8192.
  const int64_t header = 4529 + length;
  EXPECT_EQ(header % 8192, 0);
  EXPECT_EQ(f->HeaderSize(), header);
  EXPECT_EQ(int64_t(b.size()), header);
  EXPECT_GT(length, 8192);
  EXPECT_TRUE(std::all_of(b.end() - 8193, b.end(), [](uint8_t x) { return x == 0; }));
  EXPECT_EQ(I16(b, 4529), 40); // check text length
  // The first record makes the file one record longer (in whole pages).
  auto rec = Record(columns, 100, "Anna");
  EXPECT_EQ(f->InsertRecord(rec.data()), 1);
  ASSERT_EQ(f->Flush(), 0);
  EXPECT_EQ(I32(b, 7), 1);
  // At least, not exactly, one record longer, because the file grows by whole pages.
  EXPECT_GE(int64_t(b.size()), header + columns.RecordSize());
  // The cryptor was given no method, so the record lies right behind the header byte for byte as
  // it was passed in.
  EXPECT_EQ(std::memcmp(&b[size_t(header)], rec.data(), rec.size()), 0);
}

// A scratch file's appends leave the header's record count to the flush or the close:
// each of them writes the count of every record appended.
TEST_F(DataFiles, UncountedAppendsReachTheHeaderAtFlushAndClose) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 6);
  auto f = NewHeap(6, "s.qvlt", columns);
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(f->InsertRecordUncounted(Record(columns, 99 + i, "r" + std::to_string(i)).data()), i);
  // The object itself counts an uncounted append at once; only the stored header lags behind.
  EXPECT_EQ(f->RecordCount(), 3);
  ASSERT_EQ(f->Flush(), 0);
  EXPECT_EQ(I32(Bytes("s.qvlt"), 7), 3);
  // A counted append between uncounted ones must not upset the numbering. No flush follows the
  // last two appends, so that only Close can bring their count into the header.
  ASSERT_EQ(f->InsertRecord(Record(columns, 103, "r4").data()), 4);
  for (int i = 5; i <= 6; ++i)
    ASSERT_EQ(f->InsertRecordUncounted(Record(columns, 99 + i, "r" + std::to_string(i)).data()), i);
  f->Close();
  f.reset();
  TQvlColumnDefs read;
  int32_t capacity = 0;
  auto g = OpenFile<TQvlHeapDataFile>("s.qvlt", read, capacity);
  EXPECT_EQ(g->RecordCount(), 6);
  std::vector<uint8_t> rec(size_t(read.RecordSize()));
  ASSERT_EQ(g->ReadRecord(6, rec.data()), 0);
  // Record 6 was appended with id 99 + 6 = 105, so this shows that the content arrived along with
  // the count.
  EXPECT_EQ(rec, Record(columns, 105, "r6"));
}

// Two pages of 8192 are added before rounding down, which leaves more than one whole page of
// padding whatever the content. Worked through: 4525 + 4 + 1000 + 16384 = 21913, rounded down to
// 16384, and less the 4529 bytes before the block that is 11855.
TEST_F(DataFiles, DefinitionBlockLengthRule) {
  // Content of 1000 bytes at 4525: the records start at 16384.
  EXPECT_EQ(((4525 + 4 + 1000 + 16384) / 8192) * 8192 - 4525 - 4, 11855);
}

TEST_F(DataFiles, HeapRecordsAndDefinitionsRoundTrip) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 6);
  // Method and key go into the shared cryptor before NewHeap, because the file is created with
  // whatever the cryptor holds then.
  Cryptor.SetEncryptionMethod(emFast);
  Cryptor.SetKey("k3y");
  auto f = NewHeap(6, "orders.qvlt", columns);
  for (int i = 1; i <= 10; ++i) {
    auto rec = Record(columns, 99 + i, "row" + std::to_string(i));
    const auto copy = rec;
    ASSERT_EQ(f->InsertRecord(rec.data()), i);
    EXPECT_EQ(rec, copy); // enciphered in a copy
  }
  // Ten records with ids 100 to 109 are in the file already, yet the first id handed out is 100:
  // inserting a record does not move the counter, only asking for an id does.
  EXPECT_EQ(f->ObtainNewRecordId(), 100);
  EXPECT_EQ(f->ObtainNewRecordId(), 101);
  f->RevokeRecordId(100); // not the last one handed out: nothing
  EXPECT_EQ(f->ReadNextRecordId(), 102);
  // 101 was the last id handed out, so revoking it takes the counter back from 102 to 101.
  f->RevokeRecordId(101);
  EXPECT_EQ(f->ReadNextRecordId(), 101);
  EXPECT_EQ(f->DeleteRecord(5), 0); // cuts off the last record
  EXPECT_EQ(f->GetLastRecordNo(), 9);
  // Both ends answer -19, the code for no such record, instead of wrapping round or returning 0.
  EXPECT_EQ(f->GetNextRecordNo(9), -19);
  EXPECT_EQ(f->GetPrevRecordNo(1), -19);
  ASSERT_EQ(f->Flush(), 0);
  auto& b = Bytes("orders.qvlt");
  const int64_t header = f->HeaderSize();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[size_t(header)]), b.size() - size_t(header))
                .find("row1"),
            std::string::npos); // records are enciphered
  f->Close();
  f.reset();

  TQvlColumnDefs read;
  int32_t capacity = 0;
  ThvCryptor cryptor;
  // Only the key is given. Opening takes the method from the file and sets it in the cryptor, as
  // the check after the opening shows.
  cryptor.SetKey("k3y");
  auto g = OpenFile<TQvlHeapDataFile>("orders.qvlt", read, capacity, &cryptor);
  EXPECT_EQ(cryptor.EncryptionMethod(), emFast);
  EXPECT_EQ(capacity, 5000);
  EXPECT_EQ(g->RecordCount(), 9);
  ASSERT_EQ(read.Count(), columns.Count());
  for (int32_t i = 0; i < read.Count(); ++i) {
    EXPECT_EQ(read.GetColumnDef(i)->Name, columns.GetColumnDef(i)->Name);
    EXPECT_EQ(read.GetColumnDef(i)->ColumnType(), columns.GetColumnDef(i)->ColumnType());
    EXPECT_EQ(read.GetColumnDef(i)->Size, columns.GetColumnDef(i)->Size);
  }
  EXPECT_EQ(static_cast<TQvlRecordIdColumnDef*>(read.GetColumnDef(0))->IndexSpec, "_XXX");
  EXPECT_EQ(static_cast<TQvlEnumColumnDef*>(read.GetColumnDef(3))->CalcEnumValueList(','),
            "red,green,blue");
  // A link column keeps the table it names, not the table it is read from.
  EXPECT_EQ(static_cast<TQvlAdlColumnDef*>(read.GetColumnDef(4))->LinkedTable, "people");
  std::vector<uint8_t> rec(size_t(read.RecordSize()));
  ASSERT_EQ(g->ReadRecord(3, rec.data()), 0);
  EXPECT_EQ(rec, Record(columns, 102, "row3"));
  // Ten records less the deleted one leave nine, so number 10 lies past the end and must give an
  // error, not old bytes.
  EXPECT_LT(g->ReadRecord(10, rec.data()), 0);
}

TEST_F(DataFiles, WrongKeyGives38AndDamagedDefinitionGives134) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 6, false);
  Cryptor.SetEncryptionMethod(emBlowfish);
  Cryptor.SetKey("right");
  // The temporary object is gone at the end of this statement, so the file is flushed and released
  // before it is opened with the wrong key.
  NewHeap(6, "s.qvlt", columns)->Flush();
  {
    ThvCryptor wrong;
    wrong.SetKey("wrong");
    TQvlColumnDefs read;
    int32_t capacity;
    try {
      OpenFile<TQvlHeapDataFile>("s.qvlt", read, capacity, &wrong);
      FAIL() << "opened with a wrong key";
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), 38);
      EXPECT_STREQ(e.what(), "The supplied user credentials are invalid");
      // The key is judged before any definition reaches the caller's columns, which stay empty
      // after the refusal.
      EXPECT_EQ(read.Count(), 0);
    }
  }
  // A protected (not enciphered) table: the password decides; damaged counts give 134.
  ThvCryptor protect;
  protect.SetEncryptionMethod(emProtection);
  protect.SetKey("pw");
  auto f = std::make_unique<TQvlHeapDataFile>(&Services, Storage("p.qvlt"));
  ASSERT_EQ(f->NewFile(6, &protect, 5000, "Quorvel", nullptr, &columns, nullptr, nullptr, nullptr),
            0);
  f->Flush();
  f.reset();
  auto& b = Bytes("p.qvlt");
  // Bytes gives a reference to the stored file itself. The copy is what each case is restored
  // from, so that the damage of one case never adds to that of the next.
  const auto good = b;
  // Block: check text 82, password 82, collation "Quorvel" 16, capacity 4, 0 4, record
  // size 2, 0 2, empty record-id index 2, level-6 type count 2, then the column count.
  const size_t block = 4529, capacityAt = block + 82 + 82 + 16,
               countAt = capacityAt + 4 + 4 + 2 + 2 + 2 + 2;
  // The sums put the capacity at 4529 + 180 = 4709 and the column count at 4709 + 16 = 4725.
  // Checking the count in the undamaged file first makes sure that the cases below hit the fields
  // they name.
  EXPECT_EQ(I16(b, countAt), columns.Count());
  // One way to damage the file: the low bytes of value are written at offset at, and opening must
  // then fail with code.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    int bytes;
    int16_t code;
  };
  // Damaged sizes and counts must give 134, a wrong tag 124. Changing the fourth character of the
  // check text gives 38 like a wrong password, since that text is how the password is judged.
  const Case cases[] = {
      {"no columns", countAt, 0, 2, 134},
      {"1001 columns", countAt, 1001, 2, 134},
      {"a column fewer", countAt, columns.Count() - 1, 2, 134},
      {"capacity 0", capacityAt, 0, 4, 134},
      {"record size 0", capacityAt + 8, 0, 2, 134},
      {"block longer than the file", 4525, 0x7FFFFF00, 4, 134},
      {"check text", block + 2 + 2 * 3, 'z', 2, 38},
      {"level 7", 4, 7, 2, 134},
      {"tag", 0, 0x12345678, 4, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = good;
    // Copies the low bytes of the value in the machine's order, which has to be little-endian like
    // the file: 1001 in two bytes becomes E9 03.
    std::memcpy(&b[c.at], &c.value, size_t(c.bytes));
    TQvlColumnDefs read;
    int32_t capacity;
    ThvCryptor right;
    right.SetKey("pw");
    try {
      OpenFile<TQvlHeapDataFile>("p.qvlt", read, capacity, &right);
      ADD_FAILURE() << "opened";
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
  }
  // The good bytes are put back so that the password, one letter off, is the only reason left for
  // the failure.
  b = good;
  ThvCryptor other;
  other.SetKey("px");
  TQvlColumnDefs read;
  int32_t capacity;
  EXPECT_THROW(OpenFile<TQvlHeapDataFile>("p.qvlt", read, capacity, &other), EQvlEngine);
}

TEST_F(DataFiles, LimitsAndRefusedMethodsOnCreation) {
  TQvlColumnDefs many;
  for (int i = 1; i <= 1001; ++i)
    many.Add("C" + std::to_string(i), TQvlDataType::GetDataType(qctByte, false, 6), 0);
  NewHeap(6, "many.qvlt", many, -134);
  // Delete counts from zero, so this drops the last of 1001 columns. The same file name works
  // again straight after, which shows that the refused creation left no file to collide with.
  many.Delete(1000);
  NewHeap(6, "many.qvlt", many, 0); // 1000 columns are allowed
  TQvlColumnDefs columns;
  MakeColumns(columns, 3);
  // The level 3 file refuses this method with -117 and a text that names the reason; the classic
  // method is refused by level 6 in the same way.
  Cryptor.SetEncryptionMethod(emBlowfish);
  Cryptor.SetKey("k");
  NewHeap(3, "strong.dat", columns, -117);
  EXPECT_NE(Services.LastErrorMsg().find("Strong encryption"), std::string::npos);
  Cryptor.SetEncryptionMethod(emClassic1);
  Cryptor.SetKey("abc;17");
  NewHeap(6, "classic.qvlt", columns, -117);
  EXPECT_NE(Services.LastErrorMsg().find("Classic encryption"), std::string::npos);
  Cryptor.SetEncryptionMethod(emNone);
  auto f = NewHeap(6, "names.qvlt", columns);
  // The limit on index names depends on the level: 50 fit at level 6 and 15 at level 3. One more
  // makes WriteIndexNames return -67.
  f->IndexNames().assign(50, "i");
  EXPECT_EQ(f->WriteIndexNames(), 0);
  f->IndexNames().push_back("one too many");
  EXPECT_EQ(f->WriteIndexNames(), -67);
  auto g = NewHeap(3, "names.dat", columns);
  g->IndexNames().assign(15, "i");
  EXPECT_EQ(g->WriteIndexNames(), 0);
  g->IndexNames().push_back("one too many");
  EXPECT_EQ(g->WriteIndexNames(), -67);
  // The name was used by f above, so creation is refused with -72 instead of overwriting the file.
  NewHeap(6, "names.qvlt", columns, -72); // exists
}

// The old headers: record count, index names and next record id where each level keeps
// them, and the columns read back.
TEST_F(DataFiles, OldLevelHeadersRoundTrip) {
  // Offsets of one level's header. The column descriptors begin at areaAt + areaSize and are
  // descriptor bytes long each; 0 means that the test does not look at them for that level.
  struct Case {
    int16_t level;
    size_t countAt, areaAt, areaSize, descriptor;
  };
  const Case cases[] = {
      {1, 6, 14, 67, 46}, {2, 6, 14, 677, 46}, {3, 10, 18, 677, 54}, {4, 10, 22, 2252, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string name = "old" + std::to_string(c.level) + ".dat";
    TQvlColumnDefs columns;
    MakeColumns(columns, c.level);
    {
      auto f = NewHeap(c.level, name, columns);
      f->IndexNames() = {"byname"};
      ASSERT_EQ(f->WriteIndexNames(), 0);
      // The content of the records plays no part here, only their number and size, so any fill
      // byte will do.
      std::vector<uint8_t> rec(size_t(columns.RecordSize()), 0x41);
      ASSERT_EQ(f->InsertRecord(rec.data()), 1);
      ASSERT_EQ(f->InsertRecord(rec.data()), 2);
      f->WriteNextRecordId(123);
      ASSERT_EQ(f->Flush(), 0);
      auto& b = Bytes(name);
      EXPECT_EQ(I32(b, 0), int32_t(0xFF57AA64));
      EXPECT_EQ(I16(b, 4), c.level);
      EXPECT_EQ(I32(b, c.countAt), 2);
      // Record size and column count follow the four-byte record count directly: at level 1 they
      // are at 10 and 12, behind the count at 6.
      EXPECT_EQ(I16(b, c.countAt + 4), columns.RecordSize());
      EXPECT_EQ(I16(b, c.countAt + 6), columns.Count());
      EXPECT_EQ(I16(b, c.areaAt), 1);
      // Index names in these levels have a one-byte length and one-byte characters, unlike the
      // two-byte ones of level 6.
      EXPECT_EQ(b[c.areaAt + 2], 6);
      EXPECT_EQ(b[c.areaAt + 3], 'b');
      EXPECT_EQ(I32(b, size_t(f->HeaderSize()) - 4), 123); // next record id ends the header
      if (c.descriptor) {
        // At level 1 the second column starts at 14 + 67 + 46 = 127, so its name length is at 129
        // and NAME begins at 130.
        const size_t d = c.areaAt + c.areaSize + c.descriptor; // second column
        EXPECT_EQ(b[d + 2], 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[d + 3]), 4), "NAME");
      }
    }
    TQvlColumnDefs read;
    int32_t capacity = 0;
    auto g = OpenFile<TQvlHeapDataFile>(name, read, capacity);
    // Of these levels only 4 gives back the 5000 set at creation; for the others opening reports a
    // fixed 10000000.
    EXPECT_EQ(capacity, c.level == 4 ? 5000 : 10000000);
    EXPECT_EQ(g->RecordCount(), 2);
    EXPECT_EQ(g->ReadNextRecordId(), 123);
    ASSERT_EQ(g->IndexNames().size(), 1u);
    EXPECT_EQ(g->IndexNames()[0], "byname");
    ASSERT_EQ(read.Count(), columns.Count());
    for (int32_t i = 0; i < read.Count(); ++i) {
      EXPECT_EQ(read.GetColumnDef(i)->Name, columns.GetColumnDef(i)->Name);
      EXPECT_EQ(read.GetColumnDef(i)->ColumnType(), columns.GetColumnDef(i)->ColumnType());
      EXPECT_EQ(read.GetColumnDef(i)->Size, columns.GetColumnDef(i)->Size);
    }
    EXPECT_EQ(static_cast<TQvlEnumColumnDef*>(read.GetColumnDef(3))->CalcEnumValueList(','),
              "red,green,blue");
    EXPECT_EQ(static_cast<TQvlRecordIdColumnDef*>(read.GetColumnDef(0))->IndexSpec, "_XXX");
  }
}

TEST_F(DataFiles, OldHeaderNamesAndCountsAreMended) {
  TQvlColumnDefs columns;
  for (const char* n : {"P", "Q", "R"})
    columns.Add(n, TQvlDataType::GetDataType(qctInt16, false, 2), 0);
  {
    auto f = NewHeap(2, "dup.dat", columns);
    std::vector<uint8_t> rec(size_t(columns.RecordSize()), 1);
    f->InsertRecord(rec.data());
    f->Flush();
  }
  auto& b = Bytes("dup.dat");
  // Descriptors of level 2 begin at 691 and are 46 bytes apart, each with the name's length at 2
  // and its first character at 3. The names are one letter long, so a single byte renames a
  // column.
  const size_t d = 14 + 677;
  b[d + 3] = 'A';                    // P -> A
  b[d + 46 + 3] = 'A';               // Q -> A
  b[d + 92 + 2] = 0;                 // R -> no name
  std::memcpy(&b[6], "\0\0\1\0", 4); // 65536 records stored, far fewer in the file
  TQvlColumnDefs read;
  int32_t capacity;
  auto g = OpenFile<TQvlHeapDataFile>("dup.dat", read, capacity);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.GetColumnDef(0)->Name, "A");
  // A name already taken gets a suffix and an empty one is replaced by a made-up name, so that no
  // two columns share a name and none is left without one.
  EXPECT_EQ(read.GetColumnDef(1)->Name, "A_2");
  EXPECT_EQ(read.GetColumnDef(2)->Name, "Column4");
  // The largest number of whole records between the end of the header and the end of the file. It
  // may exceed the one record inserted, since the file's size also includes the rest of its last
  // page.
  const int32_t fit = int32_t((int64_t(b.size()) - g->HeaderSize()) / columns.RecordSize());
  EXPECT_EQ(g->RecordCount(), fit);
  // Nothing was changed through g, yet the flush must store the corrected count in place of 65536.
  g->Flush();
  EXPECT_EQ(I32(b, 6), fit); // written back
}

TEST_F(DataFiles, OldLevelFourChecksTheKey) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 4);
  Cryptor.SetEncryptionMethod(emRijndael);
  Cryptor.SetKey("secret");
  NewHeap(4, "k4.dat", columns)->Flush();
  TQvlColumnDefs read;
  int32_t capacity;
  ThvCryptor right;
  right.SetKey("secret");
  OpenFile<TQvlHeapDataFile>("k4.dat", read, capacity, &right);
  // The cryptor was given a key only; the method comes from the file at level 4 as well.
  EXPECT_EQ(right.EncryptionMethod(), emRijndael);
  ThvCryptor wrong;
  wrong.SetKey("other");
  TQvlColumnDefs again;
  try {
    OpenFile<TQvlHeapDataFile>("k4.dat", again, capacity, &wrong);
    FAIL();
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 38);
  }
}

TEST_F(DataFiles, BPlusDataFilePageZeroAndRecordsById) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 6);
  auto f = std::make_unique<TQvlBPlusDataFile>(&Services, Storage("b.qvlt"));
  ASSERT_EQ(f->NewFile(6, &Cryptor, 5000, "Quorvel", nullptr, &columns, nullptr, nullptr, nullptr),
            0);
  // Ids arrive out of order on purpose. In this kind of file the record number is the id, so
  // InsertRecord returns the id and not a running count.
  for (int32_t id : {105, 101, 103, 102, 104})
    ASSERT_EQ(f->InsertRecord(Record(columns, id, "r" + std::to_string(id)).data()), id);
  EXPECT_EQ(f->RecordCount(), 5);
  ASSERT_EQ(f->Flush(), 0);
  auto& b = Bytes("b.qvlt");
  EXPECT_EQ(I32(b, 0), 20012002);
  EXPECT_EQ(I16(b, 4), 6);
  EXPECT_EQ(I32(b, 6), 100);
  EXPECT_EQ(b[10], temNone);
  EXPECT_EQ(I32(b, 11 + 14), 4096); // tree page size
  EXPECT_EQ(I32(b, 11 + 18), 5);    // items
  const int32_t firstTreePage = f->FirstTreePage();
  // The definitions start behind their length field at 4535 + 4 = 4539 and are padded so that they
  // end exactly on a page of 4096, where the tree begins.
  EXPECT_EQ(int64_t(firstTreePage) * 4096, 4539 + I32(b, 4535)); // right after the definitions
  EXPECT_GE(I32(b, 11), firstTreePage + 1);
  EXPECT_GE(I32(b, 11 + 6), firstTreePage); // root
  std::vector<uint8_t> rec(size_t(columns.RecordSize()));
  EXPECT_EQ(f->GetFirstRecordNo(), 101);
  EXPECT_EQ(f->GetNextRecordNo(103), 104);
  EXPECT_EQ(f->GetPrevRecordNo(103), 102);
  EXPECT_EQ(f->DeleteRecord(101), 0);
  EXPECT_EQ(f->GetFirstRecordNo(), 102);
  EXPECT_EQ(f->RecordCount(), 4);
  EXPECT_EQ(f->ReadRecord(101, rec.data()), -19); // never the next record
  EXPECT_EQ(Services.LastErrorCode(), 19);
  // The neighbours of an id are found even when the id itself is gone: from the deleted 101 the
  // next is 102, and there is nothing before it.
  EXPECT_EQ(f->GetNextRecordNo(101), 102);
  EXPECT_EQ(f->GetPrevRecordNo(101), -19);
  EXPECT_EQ(f->GetNextRecordNo(105), -19);
  // A record written under another id moves there.
  EXPECT_EQ(f->WriteRecord(102, Record(columns, 110, "moved").data()), 0);
  // The old id 102 gives way to 110, so the file still holds four records: 103, 104, 105 and 110.
  // The reopening below counts on that number.
  EXPECT_EQ(f->GetLastRecordNo(), 110);
  ASSERT_EQ(f->ReadRecord(110, rec.data()), 0);
  EXPECT_EQ(rec, Record(columns, 110, "moved"));
  ASSERT_EQ(f->Flush(), 0);
  f.reset();
  // Reopen, empty it, and the definitions are still there.
  for (int round = 0; round < 2; ++round) {
    TQvlColumnDefs read;
    int32_t capacity = 0;
    auto g = OpenFile<TQvlBPlusDataFile>("b.qvlt", read, capacity);
    EXPECT_EQ(read.Count(), columns.Count());
    EXPECT_EQ(g->RecordCount(), round == 0 ? 4 : 0);
    // The first round ends with an empty file, after Clear and after one record put in and taken
    // out. Its size must then be exactly the pages before the tree, and the second round finds the
    // columns but no records.
    if (round == 0) {
      EXPECT_EQ(g->ReadRecord(104, rec.data()), 0);
      EXPECT_EQ(g->Clear(), 0);
      EXPECT_EQ(g->InsertRecord(Record(columns, 7, "x").data()), 7);
      EXPECT_EQ(g->DeleteRecord(7), 0);
      ASSERT_EQ(g->Flush(), 0);
      EXPECT_EQ(int64_t(Bytes("b.qvlt").size()), int64_t(g->FirstTreePage()) * 4096);
    }
  }
}

TEST_F(DataFiles, BPlusDataFileNeedsARecordIdFirstAndTakesLargeRecords) {
  TQvlColumnDefs plain;
  MakeColumns(plain, 6, false);
  TQvlBPlusDataFile f(&Services, Storage("n.qvlt"));
  EXPECT_EQ(f.NewFile(6, &Cryptor, 10, "Quorvel", nullptr, &plain, nullptr, nullptr, nullptr),
            -9999);
  // NewFile returns the general -9999 here; the precise reason is only in the services' last
  // error, 117 with its text.
  EXPECT_EQ(Services.LastErrorCode(), 117);
  EXPECT_NE(Services.LastErrorMsg().find("First column must be a record id"), std::string::npos);
  TQvlColumnDefs big;
  big.Add(
      TQvlColumnDef::CreateColumnDef("_XXX", TQvlDataType::GetDataType(qctRecordId, false, 6), 0));
  // A field for 5000 characters makes a record larger than a page of 4096, so the tree has to pick
  // a larger page, which the last check compares with TreePageSizeFor.
  big.Add(TQvlColumnDef::CreateStringColumnDef(
      "TEXT", TQvlDataType::GetStringType(qctString, false, 5000, "Quorvel", 6), "Quorvel", 0));
  TQvlBPlusDataFile g(&Services, Storage("big.qvlt"));
  ASSERT_EQ(g.NewFile(6, &Cryptor, 10, "Quorvel", nullptr, &big, nullptr, nullptr, nullptr), 0);
  std::vector<uint8_t> rec(size_t(big.RecordSize()), 'x');
  for (int32_t id = 1; id <= 20; ++id) {
    // The fill with 'x' also covers the id, so the first four bytes are overwritten before each
    // insert.
    StoreLE<int32_t>(rec.data(), id);
    ASSERT_EQ(g.InsertRecord(rec.data()), id);
  }
  EXPECT_EQ(g.RecordCount(), 20);
  EXPECT_EQ(g.Storage()->PageSize(), TQvlBPlusDataFile::TreePageSizeFor(big.RecordSize()));
}

// A failed flush reports error 3; Undo goes back to the flushed state.
TEST_F(DataFiles, FailedFlushReportsAndUndoRestores) {
  TQvlColumnDefs columns;
  MakeColumns(columns, 6);
  TFaultFileSystem faulty(FS);
  auto f = std::make_unique<TQvlHeapDataFile>(&Services, Storage("f.qvlt", &faulty));
  ASSERT_EQ(f->NewFile(6, &Cryptor, 10, "Quorvel", nullptr, &columns, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(f->InsertRecord(Record(columns, 1, "kept").data()), 1);
  ASSERT_EQ(f->Flush(), 0);
  // Failures begin with the next change to the file system, so the first record's flush is
  // complete and the second one's must fail.
  faulty.FailFrom(faulty.Changes());
  ASSERT_EQ(f->InsertRecord(Record(columns, 2, "lost").data()), 2);
  EXPECT_EQ(f->Flush(), -3);
  EXPECT_EQ(Services.LastErrorCode(), 3);
  // Writing has to work again before Undo is called. The count is then read after both Undo and
  // Invalidate, and must be 1 and not 2.
  faulty.Heal();
  EXPECT_EQ(f->Undo(), 0);
  EXPECT_EQ(f->Invalidate(), 0);
  EXPECT_EQ(f->RecordCount(), 1);
  std::vector<uint8_t> rec(size_t(columns.RecordSize()));
  ASSERT_EQ(f->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(rec, Record(columns, 1, "kept"));
}

// Appends with a flush after each, killed at spread change numbers: the file reopens, and
// every record of a completed flush reads back.
class DataFileKills : public OsTestDir {};

TEST_F(DataFileKills, AppendedRecordsSurviveAKillAtAnyChange) {
  const int records = 8;
  // Creates the file and flushes after each record. With a log, mark 0 says that the header is
  // written and mark i that record i is flushed; a mark is made only after its flush succeeded, so
  // the log never claims too much.
  auto workload = [&](ThvFileSystem& fs, const TKillLog* log) {
    TQvlPageManager pm;
    pm.RegisterClient(1, 40960);
    TQvlServices services(1);
    ThvCryptor cryptor;
    cryptor.SetEncryptionMethod(emFast);
    cryptor.SetKey("kill");
    TQvlColumnDefs columns;
    MakeColumns(columns, 6);
    auto storage = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &fs);
    storage->SetName("k.qvlt");
    TQvlHeapDataFile f(&services, std::move(storage));
    if (f.NewFile(6, &cryptor, 100, "Quorvel", nullptr, &columns, nullptr, nullptr, nullptr) != 0 ||
        f.Flush() != 0)
      return 1;
    if (log) log->Mark(0);
    std::vector<uint8_t> rec(size_t(columns.RecordSize()));
    for (int i = 1; i <= records; ++i) {
      // Each record is filled with its own number, which lets the check work out the expected
      // bytes without help from the killed writer.
      std::fill(rec.begin(), rec.end(), uint8_t(i));
      if (f.InsertRecord(rec.data()) != i || f.Flush() != 0) return 2;
      if (log) log->Mark(i);
    }
    return 0;
  };
  ThvOSFileSystem os(Dir);
  KillAtSpreadChanges(os, Path("progress"), {"k.qvlt"}, 12, 3000, workload, [&](int64_t done) {
    if (done < 0) return; // the header was never completely written
    TQvlPageManager pm;
    pm.RegisterClient(1, 40960);
    TQvlServices services(1);
    ThvCryptor cryptor;
    cryptor.SetKey("kill");
    auto storage = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &os);
    storage->SetName("k.qvlt");
    storage->Open(false, false);
    TQvlHeapDataFile f(&services, std::move(storage));
    TQvlColumnDefs columns;
    int32_t capacity;
    std::string collation;
    ASSERT_NO_THROW(f.Open(false, false, &cryptor, capacity, collation, nullptr, &columns, nullptr,
                           nullptr, nullptr));
    // One record more than the last mark is allowed: the writer can die after a record and its
    // count reached the file but before the mark was made. Fewer would mean that a completed flush
    // was lost.
    EXPECT_GE(f.RecordCount(), done);
    EXPECT_LE(f.RecordCount(), done + 1);
    std::vector<uint8_t> rec(size_t(columns.RecordSize()));
    for (int i = 1; i <= done; ++i) {
      ASSERT_EQ(f.ReadRecord(i, rec.data()), 0);
      EXPECT_EQ(rec, std::vector<uint8_t>(rec.size(), uint8_t(i)));
    }
  });
}

} // namespace
