/*
 * Writes values through the fields of real tables, posts them and reads them back, from the record
 * buffer, after a Refresh or through a newly opened table. The parts cover plain columns, blob
 * streams with their header and cache, link columns, and relation columns. BlobTest and LinkTest
 * create a table and open a cursor on it in SetUp; their tests drive that cursor through Append or
 * Edit, changes to fields, then Post or Cancel. The relation test replaces routines that are not
 * tied to one table, so it sets the engine's own again before it ends.
 */
#include "DataSetFixture.h"

#include "QvlDbFields.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// One column of every kind the components map, each nullable but the record id.
std::vector<TQvlFieldSpec> EveryType() {
  // The tests look these columns up by name, so their order is free. A column added here is
  // created in the table, but its values are tested only once it has a case in the round trip
  // test.
  return {
      MakeField("Id", 9, 1, 0, "Name"),  MakeField("Name", 1, 30),   MakeField("Wide", 18, 12),
      MakeField("Price", 3, 2),          MakeField("Count", 2, 0),    MakeField("Qty", 16, 0),
      MakeField("Kind", 8, 0, 32, "firm,person,office"),              MakeField("Born", 6, 0),
      MakeField("At", 13, 3),            MakeField("Notes", 7, 0),    MakeField("Picture", 11, 0),
      MakeField("Big", 20, 0),           MakeField("Key", 21, 0),     MakeField("Stamp", 17, 0),
      MakeField("Flag", 5, 0),           MakeField("Small", 4, 0),    MakeField("WNotes", 19, 0),
  };
}

// Set and Check are a pair: Check must accept exactly what Set wrote. It runs on the record being
// edited and again on a field of another table object, so neither function may hold on to a
// particular field.
struct TCodecCase {
  const char* Column;
  std::function<void(TField&)> Set;
  std::function<void(const TField&)> Check;
};

} // namespace

// Fills one record from the cases and leaves a second one null, then reopens the table and checks
// both. At the end the first record is cleared, to show that a value can go back to null.
TEST_F(DataSetTest, FieldValuesOfEveryTypeSurviveAPostAndAReopen) {
  ASSERT_TRUE(CreateTable("Things", EveryType()));
  // The 6 milliseconds are there to be lost: the tolerance of 1e-9 days is about 0.09 ms, so a
  // column that dropped them would fail.
  const TDateTime stamp = EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 6);
  // The values sit where a wrong width or encoding would show: 200 does not fit a signed byte,
  // 123456 does not fit 16 bits, 1 << 40 does not fit 32, and the Picture bytes begin with a zero
  // that would end a C string. The Stamp functions refer to the local stamp, so the list must not
  // outlive this function.
  const std::vector<TCodecCase> cases = {
      {"Name", [](TField& f) { f.SetAsString("O'Brien"); },
       [](const TField& f) { EXPECT_EQ(f.AsString(), "O'Brien"); }},
      {"Wide", [](TField& f) { f.SetAsWideString(u"\u03A9mega \u0151"); },
       [](const TField& f) { EXPECT_EQ(f.AsWideString(), u"\u03A9mega \u0151"); }},
      {"Price", [](TField& f) { f.SetAsFloat(12.5); },
       [](const TField& f) { EXPECT_DOUBLE_EQ(f.AsFloat(), 12.5); }},
      {"Count", [](TField& f) { f.SetAsInteger(-7); },
       [](const TField& f) { EXPECT_EQ(f.AsInteger(), -7); }},
      {"Qty", [](TField& f) { f.SetAsInteger(123456); },
       [](const TField& f) { EXPECT_EQ(f.AsInteger(), 123456); }},
      {"Kind", [](TField& f) { f.SetAsString("person"); },
       [](const TField& f) { EXPECT_EQ(f.AsString(), "person"); }},
      {"Born", [](TField& f) { f.SetAsDateTime(EncodeDate(2024, 2, 29)); },
       [](const TField& f) { EXPECT_EQ(f.AsDateTime(), EncodeDate(2024, 2, 29)); }},
      // Precision 3 keeps whole seconds: 30.6 s rounds to 31 s.
      {"At", [](TField& f) { f.SetAsDateTime(EncodeTime(13, 45, 30, 600)); },
       [](const TField& f) { EXPECT_NEAR(f.AsDateTime(), EncodeTime(13, 45, 31, 0), 1e-9); }},
      {"Big", [](TField& f) { f.SetAsLargeInt(int64_t(1) << 40); },
       [](const TField& f) { EXPECT_EQ(f.AsLargeInt(), int64_t(1) << 40); }},
      {"Key", [](TField& f) { f.SetAsString("{01234567-89AB-CDEF-0123-456789ABCDEF}"); },
       [](const TField& f) { EXPECT_EQ(f.AsString(), "{01234567-89AB-CDEF-0123-456789ABCDEF}"); }},
      {"Stamp", [&](TField& f) { f.SetAsDateTime(stamp); },
       [&](const TField& f) { EXPECT_NEAR(f.AsDateTime(), stamp, 1e-9); }},
      {"Flag", [](TField& f) { f.SetAsBoolean(true); }, [](const TField& f) { EXPECT_TRUE(f.AsBoolean()); }},
      {"Small", [](TField& f) { f.SetAsInteger(200); },
       [](const TField& f) { EXPECT_EQ(f.AsInteger(), 200); }},
      {"Notes", [](TField& f) { f.SetAsString("line 1\r\nline 2"); },
       [](const TField& f) { EXPECT_EQ(f.AsString(), "line 1\r\nline 2"); }},
      {"WNotes", [](TField& f) { f.SetAsWideString(u"\u0150r\u00FC"); },
       [](const TField& f) { EXPECT_EQ(f.AsWideString(), u"\u0150r\u00FC"); }},
      {"Picture", [](TField& f) { static_cast<TBlobField&>(f).SetAsBytes({0, 1, 2, 255}); },
       [](const TField& f) {
         // The parentheses around the vector keep the preprocessor from splitting the macro's
         // arguments at the commas inside the braces.
         EXPECT_EQ(static_cast<const TBlobField&>(f).AsBytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
       }},
  };
  {
    // The block destroys this table before the next one is opened, so the later checks cannot be
    // answered from its record buffer or blob cache.
    auto table = OpenTable("Things");
    // An enumeration column shows its value as text, which is why it reports a string type and is
    // set by name.
    EXPECT_EQ(table->FieldByName("Kind")->DataType(), ftWideString);
    EXPECT_EQ(table->FieldByName("Big")->DataType(), ftLargeint);
    // The casts give null for a plain base class field, which the data type alone would not
    // reveal.
    EXPECT_NE(dynamic_cast<TQvlLargeIntField*>(table->FieldByName("Big")), nullptr);
    EXPECT_NE(dynamic_cast<TQvlBlobField*>(table->FieldByName("Picture")), nullptr);
    table->Append();
    for (const TCodecCase& c : cases) {
      // The cases share this loop, so only the trace tells which column failed.
      SCOPED_TRACE(c.Column);
      c.Set(*table->FieldByName(c.Column));
      c.Check(*table->FieldByName(c.Column)); // from the record buffer
    }
    table->Post();
    // A second record with every column null.
    table->Append();
    // Nothing is set between Append and Post, yet the record must be stored: the one column that
    // may not be null is Id, and the engine numbers it, as the checks for 1 and 2 below show.
    table->Post();
  }
  auto table = OpenTable("Things");
  // The checks below walk both records, so a wrong count ends the test here.
  ASSERT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 1);
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(c.Column);
    EXPECT_FALSE(table->FieldByName(c.Column)->IsNull());
    c.Check(*table->FieldByName(c.Column));
  }
  table->Next();
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 2);
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(c.Column);
    EXPECT_TRUE(table->FieldByName(c.Column)->IsNull());
  }
  EXPECT_EQ(table->FieldByName("Kind")->AsString(), "");
  // Values cleared again through the fields are stored as null.
  table->First();
  // First has gone back to the filled record; clearing the second would prove nothing, as it is
  // null already.
  table->Edit();
  for (const TCodecCase& c : cases)
    table->FieldByName(c.Column)->Clear();
  table->Post();
  // Reads the record again, so that the nulls below come from the table and not from the buffer
  // Clear has just changed.
  table->Refresh();
  for (const TCodecCase& c : cases) {
    SCOPED_TRACE(c.Column);
    EXPECT_TRUE(table->FieldByName(c.Column)->IsNull());
  }
}

TEST_F(DataSetTest, BadFieldValuesAreRefusedWithTheirMessages) {
  ASSERT_TRUE(CreateTable("Things", EveryType()));
  auto table = OpenTable("Things");
  table->Append();
  // The setter itself refuses the value, long before a Post, and the message quotes the text as
  // given, with its own quote left single.
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("Kind")->SetAsString("robot' or 1=1"); }),
            "'robot' or 1=1' is not a valid enumeration value for this field");
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("Key")->SetAsString("no guid"); }),
            "'no guid' is not a valid GUID value for this field");
  // OnWriteFieldError may skip a value (retry) or end silently (abort).
  table->OnWriteFieldError = [](TQvlDataSet&, TField&, std::exception&, TDataAction& action) {
    action = daRetry;
  };
  // With daRetry the setter returns normally and drops the value. Kind was null before, so it must
  // still be null afterwards.
  table->FieldByName("Kind")->SetAsString("robot");
  EXPECT_TRUE(table->FieldByName("Kind")->IsNull());
  table->OnWriteFieldError = [](TQvlDataSet&, TField&, std::exception&, TDataAction& action) {
    action = daAbort;
  };
  // EAbort is the exception that VCL style callers end quietly on, so its type matters here and
  // not its message.
  EXPECT_THROW(table->FieldByName("Kind")->SetAsString("robot"), EAbort);
  table->Cancel();
}

// --- Blob streams ----------------------------------------------------------------------------

class BlobTest : public DataSetTest {
protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use Table and
  // Picture without checking that the table was created.
  void SetUp() override {
    DataSetTest::SetUp();
    ASSERT_TRUE(CreateTable("Photos", {MakeField("Name", 1, 20), MakeField("Picture", 11, 0),
                                       MakeField("Notes", 7, 0), MakeField("WNotes", 19, 0)}));
    Table = OpenTable("Photos");
    Picture = Table->FieldByName("Picture");
  }
  // Copies the bytes cached for Picture in the active record, header included, which AsBytes
  // leaves out. A missing cache entry and an entry without bytes both give an empty vector.
  std::vector<uint8_t> Cached() {
    TBlobInfo* info = Table->BlobInfo(Picture, Table->GetActiveRecBuf());
    return info ? info->Data : std::vector<uint8_t>{};
  }
  std::unique_ptr<TTestTable> Table;
  // Points to a field of Table, so it is valid only as long as that object; a test that replaces
  // Table must fetch it again.
  TField* Picture = nullptr;
};

TEST_F(BlobTest, AWrittenBlobCarriesItsHeaderBeforeThePayload) {
  Table->Append();
  {
    auto stream = Table->CreateBlobStream(Picture, bmWrite);
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(stream->Write(ten, 10), 10);
    // Sizes and positions of the stream count the payload only, so callers do not see the header.
    EXPECT_EQ(stream->Size(), 10);
    // The cache holds the 2-byte header before the 10 bytes.
    EXPECT_EQ(Cached().size(), 12u);
    stream->SetPosition(0);
    const uint8_t three[3] = {7, 7, 7};
    stream->Write(three, 3);
  }
  // Rewriting from the start cuts the rest away.
  const std::vector<uint8_t> cached = Cached();
  // Two header bytes and the three of the second write; the seven bytes left over from the first
  // write are gone.
  ASSERT_EQ(cached.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(cached.begin() + 2, cached.end()), (std::vector<uint8_t>{7, 7, 7}));
  // Format 0, embedded: the header is 0 * 2 - 1 + 1 = 0.
  EXPECT_EQ(cached[0], 0);
  // The header is a 16-bit number with its low byte first; the test of stored links below relies
  // on that when it sets only Data[0].
  EXPECT_EQ(cached[1], 0);
  EXPECT_TRUE(static_cast<TBlobField*>(Picture)->Modified());
  Table->Post();
  // Refresh drops the cached blob, so the next AsBytes has to fetch what Post stored.
  Table->Refresh();
  EXPECT_EQ(static_cast<TBlobField*>(Picture)->AsBytes(), (std::vector<uint8_t>{7, 7, 7}));
  auto read = Table->CreateBlobStream(Picture, bmRead);
  auto* blob = static_cast<TQvlBlobStream*>(read.get());
  EXPECT_TRUE(blob->Embedded());
  EXPECT_EQ(blob->Format(), tbfUnknown);
  EXPECT_EQ(read->Seek(0, TSeekOrigin::soEnd), 3);
  // A stream opened for writing starts empty; writing needs edit or insert.
  EXPECT_EQ(ErrorOf([&] { Table->CreateBlobStream(Picture, bmWrite); }),
            "Tbl: Dataset not in edit or insert mode");
  Table->Edit();
  { auto stream = Table->CreateBlobStream(Picture, bmWrite); }
  // Opening a stream for writing and closing it again is enough to empty the blob, even without a
  // Write.
  EXPECT_TRUE(Cached().empty());
  Table->Cancel();
  // Cancel discards the emptied cache entry, and reading returns to the stored bytes.
  EXPECT_EQ(static_cast<TBlobField*>(Picture)->AsBytes(), (std::vector<uint8_t>{7, 7, 7}));
}

TEST_F(BlobTest, TheCacheIsDroppedWhenEditingStartsAndFilledOnceWhileReading) {
  // AppendRecord posts the record at once with only Name set, so the blob needs an Edit of its
  // own.
  Table->AppendRecord({Variant("a")});
  Table->Edit();
  static_cast<TBlobField*>(Picture)->SetAsBytes({1, 2});
  Table->Post();
  // Reading fills the cache; a second cursor then changes the blob, and this dataset shows
  // its cached contents until an edit re-reads the record.
  EXPECT_EQ(static_cast<TBlobField*>(Picture)->AsBytes(), (std::vector<uint8_t>{1, 2}));
  {
    // A new cursor opens on the first record. The table has just one, so both datasets stand on
    // the same record.
    auto other = OpenTable("Photos");
    other->Edit();
    static_cast<TBlobField*>(other->FieldByName("Picture"))->SetAsBytes({9});
    other->Post();
  }
  EXPECT_EQ(static_cast<TBlobField*>(Picture)->AsBytes(), (std::vector<uint8_t>{1, 2}));
  Table->Edit();
  EXPECT_EQ(static_cast<TBlobField*>(Picture)->AsBytes(), (std::vector<uint8_t>{9}));
  Table->Cancel();
}

TEST_F(BlobTest, MemosAndWideMemosReadAndWriteTheirTexts) {
  Table->Append();
  Table->FieldByName("Notes")->SetAsString("memo text");
  TField* wide = Table->FieldByName("WNotes");
  wide->SetAsWideString(u"\u0170\u0171");
  {
    auto stream = Table->CreateBlobStream(wide, bmRead);
    std::u16string text;
    // The count is in UTF-16 units, not bytes: three are asked for, the memo holds two, and the
    // call returns the number it got.
    EXPECT_EQ(static_cast<TQvlBlobStream*>(stream.get())->ReadWideString(text, 3), 2);
    EXPECT_EQ(text, u"\u0170\u0171");
  }
  Table->Post();
  Table->Refresh();
  EXPECT_EQ(Table->FieldByName("Notes")->AsString(), "memo text");
  EXPECT_EQ(wide->AsWideString(), u"\u0170\u0171");
  // An odd number of bytes is no UTF-16 text: the post is refused.
  Table->Edit();
  {
    auto stream = Table->CreateBlobStream(wide, bmWrite);
    stream->Write("abcde", 5);
    std::u16string text;
    // Five bytes are two whole units and a half one. The result counts the half, so 5 / 2 is
    // rounded up to 3.
    EXPECT_EQ(static_cast<TQvlBlobStream*>(stream.get())->ReadWideString(text, 5), 3);
  }
  // The message quotes the name of the field object and not that of the column, which stays
  // WNotes. Different names make the two distinguishable.
  wide->SetName("WNotesField");
  EXPECT_EQ(ErrorOf([&] { Table->Post(); }),
            "Wide memo \"WNotesField\" is invalid, must have even number of bytes.");
  // The refused Post has stored nothing, so Cancel drops the five bytes and the old text shows
  // again.
  Table->Cancel();
  EXPECT_EQ(wide->AsWideString(), u"\u0170\u0171");
}

TEST_F(BlobTest, MemoValuesGivenToAppendAndInsertRecordAreStored) {
  // Values go to the columns by position: Name, an empty Variant that leaves Picture null, then
  // Notes. WNotes gets no value.
  Table->AppendRecord({Variant("a"), Variant(), Variant("appended memo")});
  Table->InsertRecord({Variant("b"), Variant(), Variant("inserted memo")});
  auto reopened = OpenTable("Photos");
  std::map<std::string, std::string> memos;
  // Collecting the memos by name keeps the test independent of the order in which the two records
  // come.
  for (reopened->First(); !reopened->Eof(); reopened->Next())
    memos[reopened->FieldByName("Name")->AsString()] = reopened->FieldByName("Notes")->AsString();
  EXPECT_EQ(memos, (std::map<std::string, std::string>{{"a", "appended memo"}, {"b", "inserted memo"}}));
}

TEST_F(BlobTest, LinkedBlobsShowTheFilesOfTheDatabaseDirectoryOnly) {
  Put("photo.png", "PNGDATA");
  Table->Append();
  EXPECT_EQ(ErrorOf([&] { Table->LinkBlob(Picture, ""); }), "Blob file name to link must not be empty");
  EXPECT_NE(ErrorOf([&] { Table->LinkBlob(Picture, "../outside.png"); }).find("is not inside the database directory"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] { Table->LinkBlob(Picture, "/etc/passwd"); }).find("is not inside the database directory"),
            std::string::npos);
  // A symbolic link inside the directory that leads out is outside too.
  TTestDir elsewhere;
  const std::filesystem::path outside = elsewhere / "secret";
  { std::ofstream(outside) << "SECRET"; }
  // Neither name holds ".." or starts at the root, so a check of the text alone would let both
  // pass. In escape.png the last part of the path is the link, in up/secret a directory on the way
  // is, so the path has to be resolved as a whole.
  std::filesystem::create_symlink(outside, Path("escape.png"));
  std::filesystem::create_directory_symlink(elsewhere.Path(), Path("up"));
  EXPECT_NE(ErrorOf([&] {
              Table->LinkBlob(Picture, "escape.png");
            }).find("is not inside the database directory"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] {
              Table->LinkBlob(Picture, "up/secret");
            }).find("is not inside the database directory"),
            std::string::npos);
  // A path that includes the directory is accepted if it leads inside, and it is stored relative
  // to the directory.
  Table->LinkBlob(Picture, Path("photo.png"));
  EXPECT_EQ(Table->GetLinkedBlobFileName(Picture), "photo.png");
  Table->Post();
  Table->Refresh();
  EXPECT_EQ(Table->GetLinkedBlobFileName(Picture), "photo.png");
  {
    auto stream = Table->CreateBlobStream(Picture, bmRead);
    EXPECT_FALSE(static_cast<TQvlBlobStream*>(stream.get())->Embedded());
    // The size is that of the linked file, the seven bytes of PNGDATA, and not that of the stored
    // link.
    EXPECT_EQ(stream->Size(), 7);
  }
  EXPECT_EQ(static_cast<TBlobField*>(Picture)->AsString(), "PNGDATA");
  // The file is gone: reading fails with its path and leaves the contents empty.
  std::filesystem::remove(Path("photo.png"));
  // AsString above has filled the cache, so without this Refresh the missing file would go
  // unnoticed.
  Table->Refresh();
  EXPECT_EQ(ErrorOf([&] { static_cast<TBlobField*>(Picture)->AsBytes(); }),
            "Linked blob file \"" + (std::filesystem::path(Dir) / "photo.png").lexically_normal().string() +
                "\" does not exist.");
  EXPECT_TRUE(Cached().empty());
}

// LinkBlob refuses such names, so the test puts them straight into the record's bytes. This shows
// that a link is checked again when it is read, not only when it is made.
TEST_F(BlobTest, AStoredLinkLeadingOutOfTheDatabaseDirectoryIsNotFollowed) {
  // A damaged or hostile record: the linked name climbs out of the directory.
  Table->Append();
  const std::string name = "../secret";
  // A link's payload is the length of the name as a 16-bit number, low byte first, and then the
  // name: 9, 0 and "../secret". The fixed zero holds only for names shorter than 256 bytes.
  std::vector<uint8_t> bytes = {uint8_t(name.size()), 0};
  bytes.insert(bytes.end(), name.begin(), name.end());
  {
    auto stream = Table->CreateBlobStream(Picture, bmWrite);
    stream->Write(bytes.data(), int32_t(bytes.size()));
  }
  // Header 1: linked (the stream writes the embedded header; set the stored one).
  TBlobInfo* info = Table->BlobInfo(Picture, Table->GetActiveRecBuf());
  ASSERT_NE(info, nullptr);
  // The stream has put 0, 0 in front, so the cached bytes now read 1, 0, 9, 0 and the name.
  info->Data[0] = 1;
  Table->Post();
  Table->Refresh();
  EXPECT_NE(ErrorOf([&] { static_cast<TBlobField*>(Picture)->AsBytes(); }).find("is not inside the database directory"),
            std::string::npos);
  // A stored name inside the directory that a symbolic link leads out of is not followed.
  TTestDir elsewhere;
  const std::filesystem::path outside = elsewhere / "secret";
  { std::ofstream(outside) << "SECRET"; }
  std::filesystem::create_symlink(outside, Path("inside.png"));
  Table->Edit();
  // Gives the record an ordinary link first, so that there is a cache entry to overwrite. The test
  // creates no photo.png, so linking does not ask for the file to exist.
  Table->LinkBlob(Picture, "photo.png");
  const std::string inside = "inside.png";
  // Fetched anew, because Post and Refresh may have dropped the entry the old pointer referred to.
  info = Table->BlobInfo(Picture, Table->GetActiveRecBuf());
  ASSERT_NE(info, nullptr);
  // Header 1, then the length 10 of inside.png, low byte first.
  info->Data = {1, 0, uint8_t(inside.size()), 0};
  info->Data.insert(info->Data.end(), inside.begin(), inside.end());
  Table->Post();
  Table->Refresh();
  EXPECT_NE(ErrorOf([&] {
              static_cast<TBlobField*>(Picture)->AsBytes();
            }).find("is not inside the database directory"),
            std::string::npos);
}

// --- Link columns ----------------------------------------------------------------------------

// A stored table's link columns link to the table itself: each partner names its parent.
class LinkTest : public DataSetTest {
protected:
  void SetUp() override {
    DataSetTest::SetUp();
    ASSERT_TRUE(CreateTable("Partner", {MakeField("Id", 9, 1, 0, "Nev"), MakeField("Nev", 1, 20),
                                        MakeField("Parent", 10, 0, 32, "Partner")}));
    Partners = OpenTable("Partner");
    // The empty first value lets the engine number the records, so Kovacs is 1, Szabo 2 and
    // Szabolcs 3; the tests count on these ids. Szabo is also the beginning of Szabolcs, which
    // tells exact matches from prefixes.
    for (const char* name : {"Kovacs", "Szabo", "Szabolcs"})
      Partners->AppendRecord({Variant(), Variant(name)});
    Partners->First();
  }
  std::unique_ptr<TTestTable> Partners;
};

TEST_F(LinkTest, LinkColumnsShowAndTakeTheLinkedRecordsTexts) {
  TField* parent = Partners->FieldByName("Parent");
  // The column stores a record id but presents itself as text: AsInteger gives the id, AsString
  // the Nev of the linked record.
  EXPECT_EQ(parent->DataType(), ftWideString);
  EXPECT_TRUE(parent->IsNull());
  Partners->Edit();
  parent->SetAsString("Szabo");
  // Szabolcs begins with the same letters, so 2 shows that the exact match wins.
  EXPECT_EQ(parent->AsInteger(), 2);
  EXPECT_EQ(parent->AsString(), "Szabo");
  Partners->Post();
  Partners->Refresh();
  EXPECT_EQ(parent->AsString(), "Szabo");
  // The record id itself, through AsInteger.
  Partners->Edit();
  parent->SetAsInteger(3);
  EXPECT_EQ(parent->AsString(), "Szabolcs");
  // A text no record has: refused, unless the handler resolves it.
  EXPECT_THROW(parent->SetAsString("Nobody"), EConvertError);
  std::vector<std::string> asked;
  Partners->OnResolveLink = [&](TQvlDataSet&, int fieldNo, const std::string& text, int32_t& id,
                                bool& cancel) {
    asked.push_back(std::to_string(fieldNo) + ":" + text);
    // The handler may replace the id it is given. Nobody becomes 1, which is Kovacs; for other
    // texts the id stays, and the assignment goes on only if it is positive.
    if (text == "Nobody") id = 1;
    cancel = id <= 0;
  };
  parent->SetAsString("Nobody");
  EXPECT_EQ(parent->AsString(), "Kovacs");
  // Column numbers count from 1, so Parent is 3, after Id and Nev.
  EXPECT_EQ(asked, (std::vector<std::string>{"3:Nobody"}));
  // An exact match asks the handler only with ResolveAlways, with the id found.
  parent->SetAsString("Szabo");
  // The list still holds the entry for Nobody, so a size of 1 means that the handler was not asked
  // again.
  EXPECT_EQ(asked.size(), 1u);
  Partners->SetResolveAlways(true);
  parent->SetAsString("Szabo");
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(parent->AsInteger(), 2);
  // A prefix is no exact match: the handler decides.
  asked.clear();
  Partners->SetResolveAlways(false);
  parent->SetAsString("Szab");
  EXPECT_EQ(asked, (std::vector<std::string>{"3:Szab"}));
  parent->Clear();
  EXPECT_TRUE(parent->IsNull());
  parent->SetAsInteger(17); // no such partner
  // An id without a record is kept and shown in parentheses, so the number stays visible, and the
  // Post below accepts it.
  EXPECT_EQ(parent->AsString(), "(17)");
  Partners->Post();
  EXPECT_EQ(ErrorOf([&] { Partners->GetLinkData(Partners->FieldByName("Nev")); }),
            "Field Nev is not a link field");
}

TEST(RelationsTest, TheTextJoinsTheLinkedEntriesAndKeepsWhatWasStored) {
  TRelations relations;
  relations.AddStored(4, "four");
  relations.AddStored(5, "five");
  EXPECT_EQ(relations.Text(), "four/five");
  relations.RemoveAllLinks();
  EXPECT_EQ(relations.Text(), "");
  relations.SetLink(0, 6, "six");
  // Index 3 lies past the two stored entries, so the list grows to four and leaves index 2 null.
  // Code that walks Items must expect such gaps.
  relations.SetLink(3, 7, "");
  // The entry with an empty text adds neither text nor a separator.
  EXPECT_EQ(relations.Text(), "six");
  ASSERT_EQ(relations.Items().size(), 4u);
  EXPECT_EQ(relations.Items()[0]->OldRecordId, 4);
  // The stored id 4 stays beside the new id 6, so the entry describes a replacement. A new id of 0
  // marks a removed link, and an old id of -1 one that was not stored before.
  EXPECT_EQ(relations.Items()[0]->NewRecordId, 6);
  EXPECT_EQ(relations.Items()[1]->NewRecordId, 0);
  EXPECT_EQ(relations.Items()[2], nullptr);
  EXPECT_EQ(relations.Items()[3]->OldRecordId, -1);
}

// Relation columns: the relation tables come through the routines set for them. Here the
// relation table is opened empty and the entry changes are recorded.
namespace {
// Lives outside the test because RecordChange is a plain function and can capture nothing. The
// test clears it before each edit whose changes it compares.
std::vector<std::string> RelationChanges;
// Finds the link table by its fixed name, so it serves only the Friends column of Partner. As the
// table it hands out is empty, links set in the test count as new, with -1 as their old id.
int16_t EmptyRelationTable(int16_t tableHdl, const void*, const char16_t*) {
  const int16_t rltn = QvlSessFindRltnHdl(QvlTableGetRltnHdl(tableHdl) / 256 + 1, u"Partner!rel_Friends");
  return QvlTableCreate(rltn, u"");
}
// Notes the change as "record:old>new" and stores nothing; "1:-1>2" means that record 1 gains a
// link to record 2.
int16_t RecordChange(int16_t, int32_t prim, int32_t oldId, int32_t newId) {
  RelationChanges.push_back(std::to_string(prim) + ":" + std::to_string(oldId) + ">" + std::to_string(newId));
  return 0;
}
} // namespace

TEST_F(DataSetTest, RelationTextsLinkTheItemsUpToTheFirstUnresolvedOne) {
  // The catalog makes the Relation column's link table "Partner!rel_Friends" with the table.
  ASSERT_TRUE(CreateTable("Partner", {MakeField("Id", 9, 1, 0, "Nev"), MakeField("Nev", 1, 20),
                                      MakeField("Friends", 12, 0, 32, "Partner")}));
  auto partners = OpenTable("Partner");
  for (const char* name : {"Kovacs", "Szabo", "Szabolcs"})
    partners->AppendRecord({Variant(), Variant(name)});
  TField* friends = partners->FieldByName("Friends");
  partners->First();
  partners->Edit();
  // Without the routines a relation column cannot be read.
  SetRelationTableRoutines({});
  // A search with rfind from position 0 can match only at the start, so this compares the
  // beginning of the message and leaves the rest open.
  EXPECT_EQ(ErrorOf([&] { friends->AsString(); }).rfind("Creating access to relations", 0), 0u);
  SetRelationTableRoutines({&EmptyRelationTable, &RecordChange});
  RelationChanges.clear();
  EXPECT_TRUE(friends->IsNull());
  friends->SetAsString("Szabo/Nobody/Kovacs");
  EXPECT_FALSE(friends->IsNull());
  partners->Post();
  // Nobody has no record and no handler supplies one, so the list ends there; Kovacs is not linked
  // although it exists.
  EXPECT_EQ(RelationChanges, (std::vector<std::string>{"1:-1>2"}));
  partners->Edit();
  RelationChanges.clear();
  partners->OnResolveLink = [](TQvlDataSet&, int, const std::string&, int32_t& id, bool& cancel) {
    id = 3;
    cancel = false;
  };
  friends->SetAsString("Szabo/Nobody/Kovacs");
  partners->Post();
  // The handler turns Nobody into 3, so the walk goes on to Kovacs and the changes keep the order
  // of the text. Szabo is new once more, because the recorded link was not stored.
  EXPECT_EQ(RelationChanges, (std::vector<std::string>{"1:-1>2", "1:-1>3", "1:-1>1"}));
  // Through the engine's own routines (the default) the links reach the link table and
  // read back.
  SetRelationTableRoutines({&QvlTableCreateRelTable, &QvlTableChangeRelEntry});
  partners->Last();
  partners->Edit();
  friends->SetAsString("Kovacs/Szabo");
  partners->Post();
  // Leaving the record and coming back makes the text come from the link table and not from the
  // entries of the edit.
  partners->First();
  partners->Last();
  EXPECT_EQ(friends->AsString(), "Kovacs/Szabo");
}
