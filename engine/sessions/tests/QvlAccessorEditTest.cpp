#include "AccessorTestSupport.h"

namespace {

// Columns of the orders table with long values: 7 NOTE (memo), 8 PIC (blob), 9 WNOTE
// (wide memo).
constexpr int16_t Note = 7, Pic = 8, WNote = 9;

AnsiString BlobOf(uint16_t format, const std::string& content) {
  AnsiString data(2, '\0');
  data[0] = char(format & 0xFF);
  data[1] = char(format >> 8);
  return data + content;
}

class AccessorEdit : public AccessorTest {
protected:
  void SetUp() override {
    AccessorTest::SetUp();
    MakeOrders(5, false, true);
  }
  std::string Text(TQvlAccessor& a, int16_t field) {
    AnsiString s;
    EXPECT_GE(a.GetAsString(field, s), 0);
    return AnsiToUtf8(s);
  }
  int32_t Id(TQvlAccessor& a) {
    int32_t id = 0;
    EXPECT_EQ(a.GetRecordId(id), 4);
    return id;
  }
};

TEST_F(AccessorEdit, AppendPostAndReadBackLongValues) {
  TQvlAccessor a(Table.get(), "a");
  ASSERT_EQ(a.GotoRecord(2), 0);
  ASSERT_EQ(a.Append(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(a.EditState(), esAppend);
  EXPECT_EQ(a.RecordNo(), 0);
  ASSERT_EQ(a.SetAsStringA(2, "new", false), 0);
  ASSERT_EQ(a.SetAsStringA(4, "77", false), 0);
  ASSERT_EQ(a.SetMemo(Note, "a memo"), 0);
  ASSERT_EQ(a.SetBlob(Pic, BlobOf(tbfPNG, "PNGDATA")), 0);
  ASSERT_EQ(a.SetWideMemo(WNote, u"széles \u0151"), 0);
  // Pending values: the blob's size counts its format word, the transfer does not.
  EXPECT_TRUE(a.HasPendingBlob(Pic));
  EXPECT_EQ(a.GetBlobSize(Pic), 9);
  EXPECT_EQ(a.GetBlobType(Pic), tbfPNG);
  int32_t type = -1;
  EXPECT_EQ(a.InitGetBlob(Pic, -1, type), 7);
  EXPECT_EQ(type, tbfPNG);
  a.DoneGetBlob();
  ASSERT_EQ(a.Post(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(a.EditState(), esBrowse);
  EXPECT_EQ(Table->RecordCount(), 6);
  EXPECT_EQ(a.RecordNo(), 6);
  // A fresh accessor reads the stored values.
  TQvlAccessor b(Table.get(), "b");
  ASSERT_EQ(b.GotoRecord(6), 0);
  EXPECT_EQ(Text(b, 2), "new");
  EXPECT_EQ(Text(b, 4), "77");
  EXPECT_EQ(Text(b, Note), "a memo");
  AnsiString blob;
  ASSERT_EQ(b.GetBlob(Pic, blob, -1), 0);
  EXPECT_EQ(blob, BlobOf(tbfPNG, "PNGDATA"));
  EXPECT_EQ(b.GetBlobSize(Pic), 9);
  EXPECT_EQ(b.GetBlobType(Pic), tbfPNG);
  WideString wide;
  ASSERT_EQ(b.GetWideMemo(WNote, wide, -1), 0);
  EXPECT_EQ(wide, u"széles \u0151");
  // Through the 8-bit text the wide memo arrives in the code page.
  AnsiString ansi;
  EXPECT_EQ(b.GetAsString(WNote, ansi), 1);
  EXPECT_EQ(ansi, WideToAnsi(u"széles \u0151"));
  AnsiString memo = "x";
  EXPECT_EQ(b.GetMemo(Note, memo, 0), 0);
  EXPECT_EQ(memo, "");
  ASSERT_EQ(b.GetMemo(Note, memo, 3), 0);
  EXPECT_EQ(memo, "a m");
  // A read of a stored value leaves no pending value behind.
  EXPECT_TRUE(b.PendingBlobs().empty() || b.PendingBlobs()[0].FieldNo <= 0);
}

TEST_F(AccessorEdit, BlobChunksOutsideTheValueAreRefused) {
  TQvlAccessor a(Table.get(), "a");
  ASSERT_EQ(a.Append(), 0);
  // Writing: a chunk must lie inside the size given to InitSetBlob.
  ASSERT_EQ(a.InitSetBlob(Note, 4), 0);
  EXPECT_EQ(a.SetBlobChunk(2, 4, "abcd"), -43);
  EXPECT_EQ(a.SetBlobChunk(-1, 1, "a"), -43);
  ASSERT_EQ(a.SetBlobChunk(0, 4, "abcd"), 0);
  a.DoneSetBlob();
  EXPECT_EQ(a.InitSetBlob(Note, -5), -43);
  ASSERT_EQ(a.Post(), 0);
  // Reading: within the value's bytes only (a blob's chunks start past its format word).
  char buffer[16] = {};
  int32_t type = 0;
  ASSERT_EQ(a.InitGetBlob(Note, -1, type), 4);
  EXPECT_EQ(a.GetBlobChunk(1, 3, buffer), 0);
  EXPECT_EQ(std::string(buffer, 3), "bcd");
  EXPECT_EQ(a.GetBlobChunk(1, 4, buffer), -43);
  EXPECT_EQ(a.GetBlobChunk(0, -1, buffer), -43);
  a.DoneGetBlob();
  ASSERT_EQ(a.Edit(), 0);
  ASSERT_EQ(a.SetBlob(Pic, BlobOf(tbfGIF, "GIF")), 0);
  ASSERT_EQ(a.Post(), 0);
  ASSERT_EQ(a.InitGetBlob(Pic, -1, type), 3);
  EXPECT_EQ(a.GetBlobChunk(0, 3, buffer), 0);
  EXPECT_EQ(std::string(buffer, 3), "GIF");
  EXPECT_EQ(a.GetBlobChunk(1, 3, buffer), -43);
  a.DoneGetBlob();
  EXPECT_EQ(a.InitGetBlob(2, -1, type), -168); // not a long column
}

TEST_F(AccessorEdit, CancelledAppendGivesItsNumberBackAndReturns) {
  TQvlAccessor a(Table.get(), "a");
  ASSERT_EQ(a.GotoRecord(3), 0);
  ASSERT_EQ(a.Append(), 0);
  const int32_t reserved = Id(a);
  ASSERT_EQ(a.SetMemo(Note, "dropped"), 0);
  a.Cancel();
  EXPECT_EQ(a.EditState(), esBrowse);
  EXPECT_EQ(a.RecordNo(), 3);
  EXPECT_EQ(Text(a, 4), "3");
  ASSERT_EQ(a.Append(), 0);
  EXPECT_EQ(Id(a), reserved);
  ASSERT_EQ(a.Post(), 0);
  EXPECT_EQ(Table->RecordCount(), 6);
  EXPECT_EQ(Text(a, Note), "");
  // Post without an open edit: -19 and nothing recorded.
  Services->ClearLastError();
  EXPECT_EQ(a.Post(), -19);
  EXPECT_EQ(Services->LastErrorCode(), 0);
}

TEST_F(AccessorEdit, EditLocksRightsAndFailedPosts) {
  TQvlAccessor a(Table.get(), "a"), b(Table.get(), "b");
  uint32_t clock = 0;
  int sleeps = 0;
  b.TickCount = [&] { return clock; };
  b.Sleep = [&](uint32_t ms) {
    clock += ms;
    ++sleeps;
  };
  ASSERT_EQ(a.GotoRecord(2), 0);
  ASSERT_EQ(b.GotoRecord(2), 0);
  ASSERT_EQ(a.Edit(), 0);
  EXPECT_EQ(a.EditState(), esEdit);
  // Another accessor of the record waits for the locking time-out, then gets -105.
  Services->LockingTimeout = 0;
  EXPECT_EQ(b.Edit(), -105);
  EXPECT_EQ(sleeps, 1); // a time-out of 0: one try, one wait
  Services->LockingTimeout = 450;
  sleeps = 0;
  EXPECT_EQ(b.Edit(), -105);
  EXPECT_EQ(sleeps, 5);
  ASSERT_EQ(b.GotoRecord(3), 0);
  EXPECT_EQ(b.Edit(), 0); // another record is free
  b.Cancel();
  // The edit goes into the work buffer; the stored record changes at Post.
  ASSERT_EQ(a.SetAsStringA(2, "changed", false), 0);
  ASSERT_EQ(a.SetMemo(Note, "changed memo"), 0);
  ASSERT_EQ(b.GotoRecord(2), 0);
  EXPECT_EQ(Text(b, 2), OrderName(2));
  ASSERT_EQ(a.Post(), 0) << Services->LastErrorMsg();
  b.InvalidateRecBuf();
  EXPECT_EQ(Text(b, 2), "changed");
  EXPECT_EQ(Text(b, Note), "changed memo");
  EXPECT_EQ(b.Edit(), 0); // the lock went with the post
  b.Cancel();
  // A post the table refuses (a duplicate name) keeps the edit and its values.
  ASSERT_EQ(a.GotoRecord(3), 0);
  ASSERT_EQ(a.Edit(), 0);
  ASSERT_EQ(a.SetAsStringA(2, "changed", false), 0);
  EXPECT_LT(a.Post(), 0);
  EXPECT_EQ(a.EditState(), esEdit);
  EXPECT_EQ(Text(a, 2), "changed");
  ASSERT_EQ(a.SetAsStringA(2, "unique", false), 0);
  ASSERT_EQ(a.Post(), 0) << Services->LastErrorMsg();
  // Moving off the edited record makes its post fail with -19.
  ASSERT_EQ(a.Edit(), 0);
  ASSERT_EQ(a.GotoRecord(4), 0);
  EXPECT_EQ(a.Post(), -19);
  EXPECT_EQ(Services->LastErrorCode(), 19);
  a.Cancel();
  // Without the rights: -34 for appends, -160 for edits, an open edit untouched.
  ASSERT_EQ(a.Edit(), 0);
  Table->SetRights(tarEdit);
  EXPECT_EQ(a.Append(), -34);
  EXPECT_EQ(a.EditState(), esEdit);
  a.Cancel();
  Table->SetRights(tarAppend);
  EXPECT_EQ(a.Edit(), -160);
  EXPECT_EQ(Services->LastErrorCode(), 160);
}

TEST_F(AccessorEdit, AppendDuplicateCopiesLongValuesWithANewId) {
  TQvlAccessor a(Table.get(), "a");
  ASSERT_EQ(a.GotoRecord(2), 0);
  ASSERT_EQ(a.Edit(), 0);
  ASSERT_EQ(a.SetBlob(Pic, BlobOf(tbfJPG, "JPEG")), 0);
  ASSERT_EQ(a.SetWideMemo(WNote, u"wide"), 0);
  ASSERT_EQ(a.Post(), 0);
  const int32_t sourceId = Id(a);
  ASSERT_EQ(a.AppendDuplicate(), 0) << Services->LastErrorMsg();
  EXPECT_NE(Id(a), sourceId);
  ASSERT_EQ(a.SetAsStringA(2, "copy", false), 0); // NAME is unique
  ASSERT_EQ(a.Post(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(a.RecordNo(), 6);
  EXPECT_EQ(Text(a, 4), "2");
  EXPECT_EQ(Text(a, 3), "city2");
  EXPECT_EQ(Text(a, Note), "note 2");
  AnsiString blob;
  ASSERT_EQ(a.GetBlob(Pic, blob, -1), 0);
  EXPECT_EQ(blob, BlobOf(tbfJPG, "JPEG"));
  WideString wide;
  ASSERT_EQ(a.GetWideMemo(WNote, wide, -1), 0);
  EXPECT_EQ(wide, u"wide");
}

TEST_F(AccessorEdit, DeleteWriteToAndCopyingRecords) {
  TQvlAccessor a(Table.get(), "a");
  ASSERT_EQ(a.GotoRecord(5), 0);
  ASSERT_EQ(a.DeleteRecord(), 0);
  EXPECT_EQ(Table->RecordCount(), 4);
  EXPECT_EQ(a.RecordNo(), 4); // the last record deleted: on the new last one
  // WriteTo replaces a stored record with the accessor's record, pending values included.
  ASSERT_EQ(a.GotoRecord(1), 0);
  ASSERT_EQ(a.SetAsStringA(2, "written", false), 0);
  ASSERT_EQ(a.SetMemo(Note, "written"), 0);
  ASSERT_EQ(a.WriteTo(2), 0) << Services->LastErrorMsg();
  EXPECT_EQ(a.WriteTo(9), -19);
  TQvlAccessor b(Table.get(), "b");
  ASSERT_EQ(b.GotoRecord(2), 0);
  EXPECT_EQ(Text(b, 2), "written");
  EXPECT_EQ(Text(b, 4), "1");
  EXPECT_EQ(Text(b, Note), "written");
  // Copying between relations: a null text stays null; an impossible type is -44.
  auto other = Create("other", 6,
                      {{"NAME", qctString, 20, qcoNullable, "", ""},
                       {"D", qctDate, 0, qcoNullable, "", ""},
                       {"MEMO", qctMemo, 0, 0, "", ""}});
  other->SetRights(15);
  TQvlAccessor c(other.get(), "c");
  ASSERT_EQ(b.Edit(), 0);
  ASSERT_EQ(b.SetAsStringA(2, "", true), 0);
  TQvlTransferVector map;
  map.Size = 2;
  map.FieldNos[0][1] = 2; // NAME -> NAME
  map.FieldNos[1][1] = 1;
  map.FieldNos[0][2] = 7; // NOTE -> MEMO
  map.FieldNos[1][2] = 3;
  ASSERT_EQ(c.Append(), 0);
  ASSERT_EQ(c.TransferRecordFrom(b, map), 0);
  AnsiString s;
  EXPECT_EQ(c.GetAsString(1, s), 0); // null
  EXPECT_EQ(Text(c, 3), "written");
  map.Size = 1;
  map.FieldNos[0][1] = 2; // NAME -> D
  map.FieldNos[1][1] = 2;
  EXPECT_EQ(c.AssignRecordFrom(b, map, false), -44);
  EXPECT_NE(Services->LastErrorMsg().find("->"), std::string::npos);
  b.Cancel();
  c.Cancel();
}

} // namespace
