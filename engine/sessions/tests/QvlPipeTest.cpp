// Message fields and the pipe client against a scripted server.
#include "FakePipeServer.h"
#include "QvlPipeClient.h"
#include "QvlPipeMessages.h"
#include "TestDir.h"

#include <gtest/gtest.h>

namespace {
// Copies the whole stream from its start through its size, so the current position plays no part.
// The cast lets a const stream be passed in; nothing is modified.
TBytes Bytes(const ThvMemoryStream& stream) {
  auto& s = const_cast<ThvMemoryStream&>(stream);
  return TBytes(s.Memory(), s.Memory() + s.GetSize());
}

// A stream holding the bytes, positioned at 0, for reading.
struct TReadable {
  // Writing leaves the position behind the last byte, so without the seek the first read would
  // already be at the end.
  explicit TReadable(const TBytes& bytes) {
    Stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    Stream.Seek(0, TSeekOrigin::soBeginning);
  }
  ThvMemoryStream Stream;
  // F works on the Stream beside it through a pointer, so Stream has to be declared first and live
  // as long as F.
  TQvlFormatter F{&Stream};
};
} // namespace

TEST(QvlFormatter, WritesEveryFieldKindInItsBytes) {
  ThvMemoryStream stream;
  TQvlFormatter f(&stream);
  f.WriteInt16(1);
  // 1002 is 0x03EA and goes out low byte first, as EA 03.
  f.WriteInt16(1002);
  f.WriteInt16(3);
  EXPECT_EQ(Bytes(stream), Hex("0100 EA03 0300"));

  // The same formatter goes on with an emptied stream, so the second expectation covers only the
  // fields below.
  stream.SetSize(0);
  stream.Seek(0, TSeekOrigin::soBeginning);
  f.WriteWord(0xFFFE);
  f.WriteInt32(-2);
  f.WriteInt64(0x0102030405060708);
  f.WriteBool(true);
  f.WriteByte(0x7F);
  // U+0151 becomes 51 01 and b becomes 62 00; a two-byte zero ends the text.
  f.WriteZTWideString(u"\u0151b");
  f.WritePAnsiChar("ab");
  // The 32-bit prefix counts units, not bytes: "ab" gives 2 although four bytes follow, and there
  // is no terminator.
  f.WriteLPWideString(u"ab");
  f.WriteLPAnsiString("xy");
  f.WriteLPData("\x01\x02\x03", 3);
  // Empty texts still take space: two zero bytes for the terminator here, four for the zero count
  // below.
  f.WriteZTWideString(u"");
  f.WriteLPWideString(u"");
  EXPECT_EQ(Bytes(stream), Hex("FEFF FEFFFFFF 0807060504030201 01 7F"
                               "51016200 0000 616200"
                               "02000000 61006200 02000000 7879 03000000 010203"
                               "0000 00000000"));
}

TEST(QvlFormatter, ReadsTextsCutToTheCallersRoom) {
  // LP wide text "ab" read with room for one unit: "a", the position on the second unit.
  TReadable r(Hex("02000000 61006200 0500"));
  // The x filling shows that the reader writes its own terminator. It comes on top of the room, so
  // a room of 1 needs two units in the buffer.
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(r.F.ReadLPWideString(buf, 1), 1);
  EXPECT_EQ(std::u16string(buf), u"a");
  EXPECT_EQ(r.F.ReadWord(), u'b');

  // The whole-text form skips the units beyond the room: the next field is read in place.
  TReadable w(Hex("03000000 610062006300 0700"));
  // Of three units, a and b are stored and c is skipped, which leaves the position on 0700.
  EXPECT_EQ(w.F.ReadLPWideStringWhole(buf, 2), 2);
  EXPECT_EQ(std::u16string(buf), u"ab");
  EXPECT_EQ(w.F.ReadInt16(), 7);

  // A ZT text cut to the room still moves past its terminator.
  TReadable z(Hex("610062006300 0000 0900"));
  EXPECT_EQ(z.F.ReadZTWideString(buf, 1), 1);
  EXPECT_EQ(std::u16string(buf), u"a");
  EXPECT_EQ(z.F.ReadInt16(), 9);

  TReadable d(Hex("05000000 0102030405"));
  uint8_t data[8] = {};
  // Plain LP data is cut without skipping: 3 of 5 bytes are taken and the other two remain unread.
  EXPECT_EQ(d.F.ReadLPData(data, 3), 3);
  EXPECT_EQ(data[2], 3);
  EXPECT_EQ(d.F.Remaining(), 2);

  TReadable a(Hex("616200 03000000 78797A"));
  EXPECT_EQ(a.F.GetPAnsiChar(), "ab");
  EXPECT_EQ(a.F.ReadAnsiString(), "xyz");
  EXPECT_EQ(a.F.Remaining(), 0);
}

TEST(QvlFormatter, ShortOrMalformedMessagesRaiseAClearError) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::function<void(TQvlFormatter&)> Read;
    const char* Message;
  };
  char16_t buf[8];
  char abuf[8];
  // The count 0x7FFFFFFF would overflow 32 bits if doubled into bytes, yet it must end in the same
  // error as any short message. In the last case the one unit asked for is present, but skipping
  // the other three fails because only one is left.
  const TCase cases[] = {
      {"Int32 from two bytes", "0100", [](TQvlFormatter& f) { f.ReadInt32(); },
       "Formatter found end of stream"},
      {"ZT text without terminator", "6100 62", [](TQvlFormatter& f) { f.GetPWideChar(); },
       "Formatter found end of stream"},
      {"ZT 8-bit text without terminator", "6162", [](TQvlFormatter& f) { f.GetPAnsiChar(); },
       "Formatter found end of stream"},
      {"LP text longer than the message", "FFFFFF7F 6100",
       [](TQvlFormatter& f) { f.ReadWideString(); }, "Formatter found end of stream"},
      {"negative count", "FEFFFFFF", [&](TQvlFormatter& f) { f.ReadLPWideString(buf, 4); },
       "Formatter found a negative length"},
      {"negative data count", "FFFFFFFF", [&](TQvlFormatter& f) { f.ReadLPAnsiString(abuf, 4); },
       "Formatter found a negative length"},
      {"skip beyond the end", "0000", [](TQvlFormatter& f) { f.Skip(3); },
       "Formatter found end of stream"},
      {"rest of a cut text missing", "04000000 61006200",
       [&](TQvlFormatter& f) { f.ReadLPWideStringWhole(buf, 1); }, "Formatter found end of stream"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReadable r(Hex(c.Bytes));
    try {
      c.Read(r.F);
      // Records the failure and lets the loop go on to the remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const EQvlFormatter& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// TEST_F takes the fixture's name as the suite name; the class under test is TQvlClientNamedPipe.
class QvlPipeClient : public OsTestDir {};

// The call raises EQvlPipe with the message.
template <class F> void ExpectPipeError(F call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EQvlPipe& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST_F(QvlPipeClient, FramesEachMessageAndReadsRepliesByMessage) {
  TFakePipeServer server(Dir);
  ASSERT_TRUE(server.Listening());
  const TBytes longReply = Reply(3, [](TQvlFormatter& f) { f.WriteInt32(0x11223344); });
  server.Run({Answer({Hex("0100 0200")}), Answer({longReply, Hex("0200 0400 0500")})});

  // The host is in capitals here and in small letters in the other tests; both must lead to the
  // same socket path.
  TQvlClientNamedPipe pipe("DBHOST", "QuorvelServer6");
  EXPECT_EQ(pipe.FPipeName, server.Path());
  EXPECT_EQ(pipe.FReadTimeOut, 30000);
  pipe.Connect();
  const TBytes request = Hex("0100 0200");
  pipe.SendBuffer(request.data(), 4);
  uint8_t buf[16] = {};
  EXPECT_EQ(pipe.ReceiveBuffer(buf, sizeof buf), 4);
  EXPECT_FALSE(pipe.MoreData());

  // Only two of the four bytes are sent, so the server must record 0100 as its second request.
  pipe.SendBuffer(request.data(), 2);
  // A reply longer than the buffer gives exactly the buffer's size; its rest comes next,
  // and the following message is still a message of its own.
  EXPECT_EQ(pipe.ReceiveBuffer(buf, 5), 5);
  // Three of the reply's 8 bytes are left. The next call returns just those, although the 6-byte
  // message is also due.
  EXPECT_TRUE(pipe.MoreData());
  EXPECT_EQ(pipe.ReceiveBuffer(buf + 5, 16), 3);
  EXPECT_EQ(TBytes(buf, buf + 8), longReply);
  EXPECT_EQ(pipe.ReceiveBuffer(buf, 16), 6);
  EXPECT_EQ(TBytes(buf, buf + 6), Hex("0200 0400 0500"));
  pipe.Disconnect();
  // A repeated Disconnect must do no harm.
  pipe.Disconnect();
  EXPECT_EQ(server.Join(), (std::vector<TBytes>{Hex("0100 0200"), Hex("0100")}));
}

TEST_F(QvlPipeClient, ATimedOutReplyIsNeverReadAsTheNextAnswer) {
  TFakePipeServer server(Dir);
  ASSERT_TRUE(server.Listening());
  TFakeStep held;
  held.HoldReply = true;
  held.Replies = {Hex("0200 0100 0700")};
  server.Run({held});

  TQvlClientNamedPipe pipe("dbhost", "QuorvelServer6");
  // Far below the default of 30000, so the wait runs out while the server still holds its reply.
  pipe.FReadTimeOut = 1;
  pipe.Connect();
  const TBytes request = Hex("0100 0100");
  pipe.SendBuffer(request.data(), 4);
  uint8_t buf[16];
  ExpectPipeError([&] { pipe.ReceiveBuffer(buf, sizeof buf); },
                  "Timeout while waiting for response");
  // The timeout has to drop the connection; on an open one, the late reply would be taken for the
  // answer to the next request.
  EXPECT_FALSE(pipe.Connected());
  server.Release(); // the late reply goes out now
  ExpectPipeError([&] { pipe.SendBuffer(request.data(), 4); }, "Not connected to the server");
  EXPECT_THROW(pipe.ReceiveBuffer(buf, sizeof buf), EQvlPipe);
  // One recorded request and no extra bytes show that the refused SendBuffer put nothing on the
  // wire.
  EXPECT_EQ(server.Join().size(), 1u);
  EXPECT_FALSE(server.ExtraBytes());
}

TEST_F(QvlPipeClient, ConnectionFailuresRaiseTheirReasons) {
  // No server at all: the system's text.
  ::setenv("ORMIDAL_PIPE_DIR", (Dir + "/none").c_str(), 1);
  TQvlClientNamedPipe missing("dbhost", "QuorvelServer6");
  // Construction succeeds without a server; the failure comes only from Connect.
  ExpectPipeError([&] { missing.Connect(); }, "No such file or directory");
  // Names that would lead elsewhere in the file system are refused.
  for (const char* name : {"..", "a/b", "", "a\\b", "a b"})
    EXPECT_THROW(TQvlClientNamedPipe(name, "QuorvelServer6"), EQvlPipe) << name;
  // A dot as host stands for localhost in the path.
  EXPECT_EQ(TQvlClientNamedPipe::PipePath(".", "P"), Dir + "/none/localhost/P");

  // A directory anyone may write to, or a link in place of the socket, is not trusted.
  TFakePipeServer server(Dir);
  ASSERT_TRUE(server.Listening());
  ::chmod((Dir + "/pipes/dbhost").c_str(), 0777);
  TQvlClientNamedPipe pipe("dbhost", "QuorvelServer6");
  EXPECT_THROW(pipe.Connect(), EQvlPipe);
  ::chmod((Dir + "/pipes/dbhost").c_str(), 0755);
  ::symlink(server.Path().c_str(), (Dir + "/pipes/dbhost/Link").c_str());
  // The directory is back to 0755 and the link leads to the listening socket, so the link itself
  // is the only reason left for a refusal.
  TQvlClientNamedPipe link("dbhost", "Link");
  EXPECT_THROW(link.Connect(), EQvlPipe);
  EXPECT_FALSE(link.Connected());
}

TEST_F(QvlPipeClient, ABrokenOrClosedConnectionRaisesAndDisconnects) {
  TFakePipeServer server(Dir);
  ASSERT_TRUE(server.Listening());
  TFakeStep truncated;
  truncated.RawAfter = Hex("0A000000 0200"); // a frame of 10 bytes cut after 2
  // Closing after the raw bytes means the missing 8 bytes of the frame can never arrive.
  truncated.Close = true;
  server.Run({truncated});
  TQvlClientNamedPipe pipe("dbhost", "QuorvelServer6");
  pipe.Connect();
  const TBytes request = Hex("0100 0200");
  pipe.SendBuffer(request.data(), 4);
  uint8_t buf[16];
  // The two bytes that did arrive are not handed out as a short message; the call raises instead.
  ExpectPipeError([&] { pipe.ReceiveBuffer(buf, sizeof buf); }, "The pipe has been ended.");
  EXPECT_FALSE(pipe.Connected());
  server.Join();
}
