// The remote session against a scripted server: request bytes, handle forms, blob chunks,
// progress reports, and the failure codes of the transport.
#include "QvlRemoteSession.h"
#include "FakePipeServer.h"
#include "QvlRequests.h"
#include "TestDir.h"

#include <gtest/gtest.h>

namespace {
// The start of a session: request 1 answered with the server's session handle 3.
TFakeStep StartStep() {
  // The test gives the server handle 3 and the local session number 2, so a handle that was passed
  // on unconverted shows up as a wrong number.
  return Answer({Reply(1, [](TQvlFormatter& f) { f.WriteInt16(3); })});
}

// Builds the expected bytes of a request: the kind 1, the request number, then its fields. It
// serves requests whose payload is too long for a hex literal, such as the 32768-byte blob chunks.
TBytes Request(int16_t no, const std::function<void(TQvlFormatter&)>& fields) {
  return Message([&](TQvlFormatter& f) {
    f.WriteInt16(1);
    f.WriteInt16(no);
    fields(f);
  });
}

// A reply of r16 alone.
class QvlRemoteSession : public OsTestDir {
protected:
  void SetUp() override {
    // The base set-up comes first because the server is built on Dir. The server must be listening
    // before a test calls Initialize, hence the fatal check below.
    OsTestDir::SetUp();
    Server = std::make_unique<TFakePipeServer>(Dir);
    ASSERT_TRUE(Server->Listening());
  }
  // Runs the script after the start and starts local session 2 on the server's session 3.
  void Start(std::vector<TFakeStep> steps) {
    // The start step goes in front, so a test lists just the steps for its own calls, in the order
    // in which the session will send them.
    steps.insert(steps.begin(), StartStep());
    Server->Run(std::move(steps));
    // Initialize takes the local number 2 but returns the server's handle 3. Later calls name
    // session 2, and the requests carry 3.
    ASSERT_EQ(Session.Initialize(2), 3);
    ASSERT_TRUE(Session.GetIsOpen());
  }
  // The requests after the start, once the session has let the server go.
  std::vector<TBytes> Requests() {
    // Closing the session comes before the Join, so this helper belongs at the end of a test: a
    // call made after it finds no connection. The administration test uses this to reach its
    // transport failures.
    Session.Uninitialize();
    std::vector<TBytes> received = Server->Join();
    EXPECT_FALSE(Server->ExtraBytes());
    // With the start request dropped, index 0 is the first request of the test's own calls. The
    // check for empty is needed because erasing begin() of an empty vector is undefined.
    if (!received.empty()) received.erase(received.begin());
    return received;
  }

  // Held by pointer because it can be built only in SetUp, once Dir is there. Session is declared
  // after it and so is destroyed before it.
  std::unique_ptr<TFakePipeServer> Server;
  TQvlRemoteSession Session{"C:/data/firm@DBHOST"};
};
} // namespace

TEST_F(QvlRemoteSession, StartsTheServerSessionWithTheDatabasePartAndConvertsHandles) {
  Start({Answer16(1001, 0), Answer16(1011, 3), Answer16(3000, 5),
         Answer({Reply(3086, [](TQvlFormatter& f) {
           f.WriteInt16(0);
           const uint8_t record[120] = {1, 2, 3};
           f.WriteLPData(record, 120); // more than the caller's buffer holds
         })})});
  EXPECT_EQ(Session.QvlSessOpenDb(2, u"C:/data/firm@DBHOST", u"anna", u"j\u00f3", 0, 2), 0);
  // The server's relation 3 becomes 259 on local session 2, its table 5 becomes 517.
  const int16_t rltn = Session.QvlSessOpenTable(2, u"Partner", u"", 15, false, true);
  // A relation handle counts from (session - 1) * 256: (2 - 1) * 256 + 3 = 259. Tables count from
  // session * 256, so the server's table 5 gives 2 * 256 + 5 = 517.
  EXPECT_EQ(rltn, 259);
  const int16_t table = Session.QvlTableCreate(rltn, u"");
  EXPECT_EQ(table, 517);
  // One byte more than the call is told about. The reply brings 120 bytes for a room of 100, and
  // the 0xEE at index 100 shows that the copy stopped at the caller's limit.
  uint8_t buffer[101];
  buffer[100] = 0xEE;
  EXPECT_EQ(Session.QvlTableGetRecord(table, buffer, 100), 0);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[100], 0xEE);
  // The counter includes the start request: 1 + 4 calls = 5. The list below has 4 entries because
  // Requests removes the start.
  EXPECT_EQ(Session.CountRequests(), 5);

  const std::vector<TBytes> requests = Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Request 1001 on server session 3: the database part, the user, the password, the flags.
  EXPECT_EQ(requests[0], Hex("0100 E903 0300"
                             "43003A002F0064006100740061002F006600690072006D00 0000"
                             "61006E006E006100 0000 6A00F300 0000 0200"));
  // The two switches travel as 16-bit numbers, 0 for false and 1 for true, after the mode 15
  // (0F00). The empty second text is still sent, as its terminator alone.
  EXPECT_EQ(requests[1], Hex("0100 F303 0300 50006100720074006E0065007200 0000 0000"
                             "0F00 0000 0100"));
  // Relation 259 goes out in the server's form, (3 - 1) * 256 + 3; table 517 as its low byte.
  EXPECT_EQ(requests[2], Hex("0100 B80B 0302 0000"));
  EXPECT_EQ(requests[3], Hex("0100 0E0C 0500 64000000"));
}

// The local number 2 appears nowhere in the request. The test joins the server itself, because the
// Requests helper would remove the very message compared here.
TEST_F(QvlRemoteSession, TheStartRequestIsPinned) {
  Server->Run({StartStep()});
  EXPECT_EQ(Session.Initialize(2), 3);
  EXPECT_EQ(Session.RemoteSessHdl(), 3);
  Session.Uninitialize();
  EXPECT_FALSE(Session.GetIsOpen());
  // "C:/data/firm" only, then the versions 8102 and 8101.
  EXPECT_EQ(Server->Join(),
            (std::vector<TBytes>{Hex("0100 0100 43003A002F0064006100740061002F006600690072006D00"
                                     "0000 A61F A51F")}));
}

TEST_F(QvlRemoteSession, ARefusedOrFailedStartLeavesTheSessionClosed) {
  // A handle of 0 is the server's refusal. Initialize passes the 0 on rather than an error code,
  // so a caller has to treat 0 as not open; the next call then fails with the timeout code.
  Server->Run({Answer16(1, 0)});
  EXPECT_EQ(Session.Initialize(2), 0);
  EXPECT_FALSE(Session.GetIsOpen());
  EXPECT_EQ(Session.QvlSessCloseDb(2), QVL_ERR_TIMEOUT);
  Server->Join();

  ::setenv("ORMIDAL_PIPE_DIR", (Dir + "/nowhere").c_str(), 1);
  TQvlRemoteSession unreachable("db@dbhost");
  EXPECT_EQ(unreachable.Initialize(4), QVL_ERR_TIMEOUT);
  // The result code is the same timeout code as for a closed session; the system's own text tells
  // that the path was missing.
  EXPECT_EQ(unreachable.LastTransportError(), "No such file or directory");
  TQvlRemoteSession badName("db@../etc");
  EXPECT_EQ(badName.Initialize(4), QVL_ERR_TIMEOUT);
}

// Upload and download use different chunk sizes. 70000 bytes go up as 32768 + 32768 + 4464, three
// chunks, and come down as 17 * 4096 + 368, eighteen chunks, so both directions end in a short
// chunk.
TEST_F(QvlRemoteSession, BlobsTravelInChunksOfTheirSizes) {
  const int32_t size = 70000;
  std::vector<uint8_t> blob(size);
  // i * 7 alone repeats every 256 bytes, which would make all full chunks equal. The i / 256 term
  // shifts neighbouring chunks apart: byte 0 is 0, byte 4096 is 16, so a chunk stored at its
  // neighbour's place is noticed.
  for (int32_t i = 0; i < size; ++i)
    blob[i] = static_cast<uint8_t>(i * 7 + i / 256);

  std::vector<TFakeStep> steps{Answer16(3503, 0)};
  // The chunks are answered 0, 1 and 2, and the closing request 3505 with 0. The result 2 can
  // therefore come only from the last chunk.
  for (int i = 0; i < 3; ++i)
    steps.push_back(Answer16(3504, static_cast<int16_t>(i)));
  steps.push_back(Answer16(3505, 0));
  steps.push_back(Answer({Reply(3500, [&](TQvlFormatter& f) {
    f.WriteInt32(size);
    f.WriteWord(6);
  })}));
  for (int32_t offset = 0; offset < size; offset += 4096) {
    const int32_t len = std::min(4096, size - offset);
    steps.push_back(Answer({Reply(3501, [&, offset, len](TQvlFormatter& f) {
      f.WriteInt16(0);
      // The bytes follow the result code without a length in front, unlike the uploaded chunks,
      // which are sent as LP data.
      f.WriteData(blob.data() + offset, len);
    })}));
  }
  steps.push_back(Answer16(3502, 0));
  Start(std::move(steps));

  EXPECT_EQ(Session.QvlTableSetBlob(517, 4, blob.data(), size), 2); // the last chunk's answer
  uint16_t type = 0;
  // The 100000 is passed to the server as given; the return value is the size that the server
  // reports, 70000, and the type comes back through the pointer.
  EXPECT_EQ(Session.QvlTableInitGetBlob(517, 4, 100000, &type), size);
  EXPECT_EQ(type, 6);
  std::vector<uint8_t> back(size);
  EXPECT_EQ(Session.QvlTablePerformGetBlob(517, back.data(), size), 0);
  EXPECT_EQ(back, blob);

  const std::vector<TBytes> requests = Requests();
  // In order: the upload's opening, its 3 chunks, its closing, the download's opening, its 18
  // chunks, its closing. That puts the download chunks at indexes 6 to 23.
  ASSERT_EQ(requests.size(), 1u + 3 + 1 + 1 + 18 + 1);
  EXPECT_EQ(requests[0], Hex("0100 AF0D 0500 0400 70110100"));
  const int32_t starts[] = {0, 32768, 65536}, lens[] = {32768, 32768, 4464};
  for (int i = 0; i < 3; ++i) {
    // Each chunk carries the table's low byte, its byte offset in the blob and its data with the
    // length. The offsets are running sums of the lengths: 0, 32768, 65536.
    EXPECT_EQ(requests[1 + i], Request(3504, [&](TQvlFormatter& f) {
                f.WriteInt16(5);
                f.WriteInt32(starts[i]);
                f.WriteLPData(blob.data() + starts[i], lens[i]);
              }));
  }
  EXPECT_EQ(requests[4], Hex("0100 B10D 0500"));
  EXPECT_EQ(requests[5], Hex("0100 AC0D 0500 0400 A0860100"));
  EXPECT_EQ(requests[6], Hex("0100 AD0D 0500 00000000 00100000"));
  EXPECT_EQ(requests[23], Hex("0100 AD0D 0500 00100100 70010000")); // 17 * 4096, 368 bytes
  EXPECT_EQ(requests[24], Hex("0100 AE0D 0500"));
}

// 100000 bytes would need four upload chunks. After the second one fails, the other two are not
// sent, but the closing request 3505 still is, and its answer 0 does not replace the -25.
TEST_F(QvlRemoteSession, AFailedChunkStopsTheTransferAndIsTheResult) {
  const TBytes longChunk = Reply(3501, [](TQvlFormatter& f) {
    f.WriteInt16(0);
    const std::vector<uint8_t> bytes(5000);
    f.WriteData(bytes.data(), 5000);
  });
  Start({Answer16(3503, 0), Answer16(3504, 0), Answer16(3504, -25), Answer16(3505, 0),
         Answer16(3503, -56), Answer({longChunk})});
  std::vector<uint8_t> blob(100000);
  EXPECT_EQ(Session.QvlTableSetBlob(517, 4, blob.data(), 100000), -25);
  // Here the opening request itself is refused, so neither chunks nor a closing request follow.
  EXPECT_EQ(Session.QvlTableSetBlob(517, 4, blob.data(), 100000), -56);
  // A chunk longer than asked ends the download (and the connection).
  EXPECT_EQ(Session.QvlTablePerformGetBlob(517, blob.data(), 4096), QVL_ERR_COMMUNICATION);
  // Four requests for the first upload, one for the second and one for the download, which sends
  // no closing request once the overlong chunk has ended the connection.
  EXPECT_EQ(Requests().size(), 6u);
}

TEST_F(QvlRemoteSession, ProgressReportsReachTheCallbackAndNeverEndARequest) {
  // A progress report is a message of kind 4 with the number of the running request, the amount
  // achieved and the total. The session has to read on past it until the real reply arrives.
  const TBytes progress = Message([](TQvlFormatter& f) {
    f.WriteInt16(4);
    f.WriteInt16(2024);
    f.WriteInt32(50);
    f.WriteInt32(200);
  });
  Start({Answer({progress, progress, Reply(2024, [](TQvlFormatter& f) { f.WriteInt16(0); })}),
         Answer({Message([](TQvlFormatter& f) {
                   f.WriteInt16(4);
                   f.WriteInt16(2009);
                   f.WriteInt32(1);
                   f.WriteInt32(1);
                 }),
                 Reply(2009, [](TQvlFormatter& f) {
                   f.WriteInt16(0);
                   f.WriteLPWideString(u"NEV;KOD");
                 })})});
  // The callback captures nothing, so it can reach the list only because the list is static. A
  // static outlives the test, hence the clear before use for repeated runs in one process.
  static std::vector<std::pair<int32_t, int32_t>> calls;
  calls.clear();
  int param = 0;
  const auto callback = [](int32_t achieved, int32_t total, void* p) -> int16_t {
    calls.emplace_back(achieved, total);
    // The caller's pointer comes back as the last argument; the count of 2 shows that each report
    // made one call, even though both carry the same numbers.
    ++*static_cast<int*>(p);
    return 0;
  };
  EXPECT_EQ(Session.QvlRltnRefreshFullTextIndex(259, u"FT", callback, &param), 0);
  EXPECT_EQ(param, 2);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{50, 200}, {50, 200}}));
  // A request without a callback skips the reports.
  char16_t names[4];
  // Room for 3 characters plus the terminator: "NEV;KOD" is cut to "NEV" and still ends in a zero.
  EXPECT_EQ(Session.QvlRltnGetIndexNames(259, names, 3), 0);
  EXPECT_EQ(std::u16string(names), u"NEV");
  const std::vector<TBytes> requests = Requests();
  EXPECT_EQ(requests[0], Hex("0100 E807 0302 46005400 0000"));
}

TEST_F(QvlRemoteSession, ATimedOutRequestClosesTheConnectionForGood) {
  TFakeStep held = Answer16(1015, 0);
  // The server takes the request but keeps its answer until Release, so the client's wait of 1 has
  // to run out first.
  held.HoldReply = true;
  Start({held});
  Session.SetServerTimeout(1);
  EXPECT_EQ(Session.QvlSessBeginTransaction(2), QVL_ERR_TIMEOUT);
  EXPECT_EQ(Session.LastTransportError(), "Timeout while waiting for response");
  Server->Release(); // the late answer arrives now and must not answer the next request
  EXPECT_EQ(Session.QvlSessEndTransaction(2), QVL_ERR_TIMEOUT);
  EXPECT_EQ(Session.LastTransportError(), "Not connected to the server");
  // The second call fails without sending anything, so the server saw just the request that timed
  // out.
  EXPECT_EQ(Requests().size(), 1u);
}

// Every case ends in the same result code, so the transport's text is what tells the causes apart.
TEST_F(QvlRemoteSession, MisplacedMalformedOrOversizedRepliesAreCommunicationErrors) {
  struct TCase {
    const char* Name;
    TFakeStep Step;
    std::function<int32_t(TQvlRemoteSession&)> Call;
    const char* Text;
  };
  char16_t text[300];
  const TCase cases[] = {
      {"another request's number", Answer16(1002, 0),
       [](TQvlRemoteSession& s) { return s.QvlSessIsSingleFile(2); },
       "The reply does not answer the request"},
      {"another reply kind", Answer({Hex("0300 EC03 0000")}),
       [](TQvlRemoteSession& s) { return s.QvlSessIsSingleFile(2); },
       "The reply does not answer the request"},
      {"shorter than a header", Answer({Hex("0200")}),
       [](TQvlRemoteSession& s) { return s.QvlSessIsSingleFile(2); },
       "Formatter found end of stream"},
      {"a text cut short",
       Answer({Reply(2015,
                     [](TQvlFormatter& f) {
                       f.WriteInt16(0);
                       f.WriteData(u"ab", 4); // no terminator, nothing after
                     })}),
       [&](TQvlRemoteSession& s) {
         TQvlTableInfo info{};
         return s.QvlRltnGetTableInfo(259, &info);
       },
       "Formatter found end of stream"},
      {"a negative count",
       Answer({Reply(2009,
                     [](TQvlFormatter& f) {
                       f.WriteInt16(0);
                       f.WriteInt32(-5);
                     })}),
       [&](TQvlRemoteSession& s) { return s.QvlRltnGetIndexNames(259, text, 200); },
       "Formatter found a negative length"},
      {"longer than the stream's room",
       Answer({Reply(1004,
                     [](TQvlFormatter& f) {
                       f.WriteInt16(0);
                       const std::vector<uint8_t> bytes(9000);
                       f.WriteData(bytes.data(), 9000);
                     })}),
       [](TQvlRemoteSession& s) { return s.QvlSessIsSingleFile(2); },
       "The reply is longer than the request allows"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own directory, server and session, because a bad reply closes the
    // connection and would spoil the cases after it.
    TTestDir dir;
    TFakePipeServer server(dir.Path());
    ASSERT_TRUE(server.Listening());
    server.Run({StartStep(), c.Step});
    TQvlRemoteSession session("db@dbhost");
    ASSERT_EQ(session.Initialize(2), 3);
    EXPECT_EQ(c.Call(session), QVL_ERR_COMMUNICATION);
    EXPECT_EQ(session.LastTransportError(), c.Text);
    // The connection is closed: nothing more is sent or read.
    EXPECT_EQ(session.QvlSessCloseDb(2), QVL_ERR_TIMEOUT);
    session.Uninitialize();
    // The start and the failing request; the close call after the failure is answered locally.
    EXPECT_EQ(server.Join().size(), 2u);
  }
}

TEST_F(QvlRemoteSession, RepliesFillOnlyWhatTheCallerAllows) {
  Start({Answer16(2018, -17),
         Answer({Reply(1009,
                       [](TQvlFormatter& f) {
                         f.WriteInt16(0);
                         f.WriteInt16(58);
                         f.WriteLPWideString(u"Database not found");
                       })}),
         Answer({Reply(2001, [](TQvlFormatter& f) {
           f.WriteInt16(4);
           f.WriteZTWideString(u"SZLASZ,TETEL");
           f.WriteZTWideString(u"SZLASZ");
         })})});
  TQvlIntegrityRuleSpec rule{};
  // A value the server never sends. The reply is the code -17 with no fields behind it, and the
  // caller's structure must stay as it was.
  rule.InsertAction = 77;
  EXPECT_EQ(Session.QvlRltnGetIntegrityRuleSpec(259, 0, &rule), -17);
  EXPECT_EQ(rule.InsertAction, 77);

  int16_t code = 0;
  // Eight characters and the terminator, so "Database not found" comes back as "Database".
  char16_t message[9];
  EXPECT_EQ(Session.QvlSessGetLastError(2, &code, message, 8), 0);
  EXPECT_EQ(code, 58);
  EXPECT_EQ(std::u16string(message), u"Database");

  char16_t parent[7], child[20];
  // The result is a relation handle too: the server's 4 becomes 256 + 4 = 260. The two texts have
  // separate limits, so "SZLASZ,TETEL" is cut to 6 characters while the child's text fits whole.
  EXPECT_EQ(Session.QvlRltnGetParentRltn(259, parent, child, 6, 19), 260);
  EXPECT_EQ(std::u16string(parent), u"SZLASZ");
  EXPECT_EQ(std::u16string(child), u"SZLASZ");
  const std::vector<TBytes> requests = Requests();
  EXPECT_EQ(requests[0], Hex("0100 E207 0302 0000"));
  EXPECT_EQ(requests[1], Hex("0100 F103 0300 0800"));
  EXPECT_EQ(requests[2], Hex("0100 D107 0300 0600 1300")); // the relation's low byte
}

TEST_F(QvlRemoteSession, CreatingATableSendsItsSpecLists) {
  Start({Answer16(1031, 0)});
  // The zeroed structure matters: copy writes no terminator, so the zeros already there end the
  // texts.
  TQvlTableInfo info{};
  std::u16string(u"Partner").copy(info.FileName, 7);
  info.Level = 6;
  std::u16string(u"hu").copy(info.Language, 2);
  info.EncryptionMethod = 1;
  info.Capacity = 1000;
  TQvlFieldSpec field{};
  field.No = 1;
  std::u16string(u"NEV").copy(field.Name, 3);
  field.Options = 32;
  field.FldType = 1;
  field.Param = 40;
  EXPECT_EQ(
      Session.QvlSessCreateTable(2, &info, u"pw", 1, &field, 0, nullptr, 0, nullptr, 0, nullptr),
      0);
  const std::vector<TBytes> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Counted texts give their length in characters, not bytes: 7 for "Partner", which takes 14. The
  // password ends in a zero instead. The field list follows its 16-bit count of 1, and the three
  // empty lists are a count of 0 each.
  EXPECT_EQ(requests[0], Hex("0100 0704 0300"
                             "07000000 50006100720074006E0065007200 0600 02000000 68007500"
                             "0100 E8030000 70007700 0000"
                             "0100 0100 4E0045005600 0000 20 0000 0000 0100 28000000 0000 0000"
                             "0000 0000 0000"));
}

TEST_F(QvlRemoteSession, ServerAdministrationRaisesItsTexts) {
  Start({Answer({Reply(4, [](TQvlFormatter& f) { f.WriteLPWideString(u"/srv/db"); })}),
         Answer16(7, -1), Answer16(8, 12), Answer16(9, 0)});
  EXPECT_EQ(Session.GetHomeDirectory(), u"/srv/db");
  try {
    // The level is not checked on the client: 9 is sent (see the request below), and the server's
    // -1 is turned into the exception.
    Session.SetLogLevel(9);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot define log level - value is invalid.");
  }
  EXPECT_EQ(Session.GetThreadCount(), 12);
  Session.SetThreadCount(4);
  const std::vector<TBytes> requests = Requests();
  EXPECT_EQ(requests[1], Hex("0100 0700 0900"));
  // Without a connection the texts of a transport failure.
  try {
    Session.SetThreadCount(4);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot define thread count - communication problem.");
  }
  // Unlike the setters, this getter does not throw without a connection; it returns an empty text.
  EXPECT_EQ(Session.GetDatabaseNames(), u"");
}

TEST_F(QvlRemoteSession, TableAndStatementRequestsCarryTheirFields) {
  Start({Answer16(3035, 0), Answer16(3085, 6),
         Answer({Reply(3059,
                       [](TQvlFormatter& f) {
                         f.WriteInt32(12);
                         f.WriteBool(true);
                       })}),
         Answer({Reply(3025,
                       [](TQvlFormatter& f) {
                         f.WriteInt16(0);
                         f.WriteInt16(2);
                         f.WriteZTWideString(u"NEV");
                         f.WriteByte(32);
                         f.WriteZTWideString(u"");
                         f.WriteZTWideString(u"hu");
                         f.WriteInt16(1);
                         f.WriteInt32(40);
                         f.WriteInt16(5);
                         f.WriteInt16(41);
                       })}),
         Answer16(4004, 0), Answer16(4009, 9), Answer16(3085, 2), Answer16(3067, 7)});
  const uint8_t lower[3] = {1, 2, 3}, upper[3] = {4, 5, 6};
  EXPECT_EQ(Session.QvlTableSetRange(517, lower, upper, 3, 2, 1), 0);
  const uint8_t record[6] = {9, 9, 9, 9, 9, 9};
  bool exact = false;
  // One call, two requests: the record pointer has no length, so the session first asks for the
  // record size with 3085, gets 6, and then sends that many bytes with 3059.
  EXPECT_EQ(Session.QvlTableLocateRec2(517, u"K", record, 1, &exact), 12);
  EXPECT_TRUE(exact);
  auto spec = std::make_unique<TQvlFieldSpec>();
  EXPECT_EQ(Session.QvlTableGetFieldSpec(517, 2, spec.get()), 0);
  EXPECT_EQ(std::u16string(spec->Name), u"NEV");
  EXPECT_EQ(std::u16string(spec->SelectOrLink), u"hu");
  EXPECT_EQ(spec->Options, 32);
  EXPECT_EQ(spec->Param, 40);
  EXPECT_EQ(spec->InternalSize, 41);
  // A statement of local session 2 is 512 + the server's low byte.
  EXPECT_EQ(Session.QvlStmtSetSqlText(513, u"SELECT"), 0);
  // The statement handle 513 goes out as its low byte 1, and the server's 9 becomes a table handle
  // of the local session: 2 * 256 + 9 = 521.
  EXPECT_EQ(Session.QvlStmtCreateResultTableHdl(513), 521);
  const uint8_t twoBytes[2] = {0xAA, 0xBB};
  EXPECT_EQ(Session.QvlTableCreateRelTable(517, twoBytes, u"L"), 519);
  // A null record is refused before the size is asked for, so the script needs no step for it and
  // the count stays at 8.
  EXPECT_EQ(Session.QvlTableCreateRelTable(517, nullptr, u"L"), QVL_ERR_INVALID_RECORD);

  const std::vector<TBytes> requests = Requests();
  ASSERT_EQ(requests.size(), 8u);
  // Both bounds of the buffer's size and both field counts as given.
  EXPECT_EQ(requests[0], Hex("0100 DB0B 0500 03000000 03000000 010203 03000000 040506"
                             "0200 0100"));
  EXPECT_EQ(requests[1], Hex("0100 0D0C 0500"));
  EXPECT_EQ(requests[2], Hex("0100 F30B 0500 4B00 0000 06000000 06000000 090909090909"
                             "0100 00"));
  EXPECT_EQ(requests[4], Hex("0100 A40F 0100 06000000 530045004C00450043005400"));
  EXPECT_EQ(requests[5], Hex("0100 A90F 0100"));
  // The record size first, then the record of that size.
  EXPECT_EQ(requests[6], Hex("0100 0D0C 0500"));
  EXPECT_EQ(requests[7], Hex("0100 FB0B 0500 02000000 02000000 AABB 4C00 0000"));
}

TEST_F(QvlRemoteSession, WideBlobsComeAsThreeMessagesAndLongValuesAreNotSentEmpty) {
  // The size, four zero bytes and the text come as separate messages. The session must read all
  // three for one call, and the middle one must not end up in the caller's buffer.
  Start({Answer({Reply(3051, [](TQvlFormatter& f) { f.WriteInt32(6); }), Hex("00000000"),
                 Hex("610062006300")}),
         Answer16(3036, 0)});
  uint8_t text[6] = {};
  EXPECT_EQ(Session.QvlTableGetWideBlob(517, 3, text, 6), 6);
  EXPECT_EQ(TBytes(text, text + 6), Hex("610062006300"));
  // The caller counts 2 characters; the request carries their 4 bytes.
  EXPECT_EQ(Session.QvlTableSetWideBlob(517, 3, u"ab", 2), 0);
  // 32760 units are 65520 bytes, more than the request carries: refused, nothing sent.
  const std::u16string longText(32760, u'x');
  EXPECT_EQ(Session.QvlTableSetWideBlob(517, 3, longText.data(), 32760), QVL_ERR_WRITE_RECORD);
  // A record number beyond 16 bits would link another record.
  EXPECT_EQ(Session.QvlTableCreateLinkedTable(517, 259, 70000, u"", u""), QVL_ERR_NOT_SUPPORTED);
  const std::vector<TBytes> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Hex("0100 EB0B 0500 0300 06000000"));
  EXPECT_EQ(requests[1], Hex("0100 DC0B 0500 0300 04000000 61006200"));
}

// The requests that no flat routine sends: the one-number requests carry the table alone, the
// lists travel as a count and LP data, and the marks come back only as far as the caller's
// room goes.
TEST_F(QvlRemoteSession, ListAndMarkRequestsCarryTheirFields) {
  Start({Answer16(3011, 2), Answer16(3030, 0), Answer16(3061, 1),
         Answer({Reply(3071, [](TQvlFormatter& f) { f.WriteInt32(4); })}), Answer16(3029, 0),
         Answer16(3034, 0),
         Answer({Reply(3038,
                       [](TQvlFormatter& f) {
                         f.WriteInt32(3);
                         // Three 32-bit marks, low byte first: 7, then 9 + 1 * 256 = 265, then the
                         // largest positive value, which would overwrite the -1 guard if it were
                         // copied.
                         const uint8_t marks[12] = {7, 0, 0, 0, 9, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
                         f.WriteLPData(marks, 12);
                       })}),
         Answer({Reply(3038, [](TQvlFormatter& f) { f.WriteInt32(-101); })})});
  EXPECT_EQ(Session.QvlTableGetAccessIndex(517), 2);
  EXPECT_EQ(Session.QvlTableRecalc(517), 0);
  EXPECT_EQ(Session.QvlTableToggleMark(517), 1);
  EXPECT_EQ(Session.QvlTableMarkDoubles(517), 4);
  const int16_t columns[2] = {3, 1};
  EXPECT_EQ(Session.QvlTableBatchMove(517, 518, u"A", columns, 2, 4, true), 0);
  const int32_t marks[2] = {5, 70000};
  EXPECT_EQ(Session.QvlTableSetMarks(517, marks, 2), 0);
  // Room for two marks: the third stays out of the buffer, the count is the server's.
  int32_t got[3] = {0, 0, -1};
  EXPECT_EQ(Session.QvlTableGetMarks(517, got, 2), 3);
  EXPECT_EQ(got[0], 7);
  EXPECT_EQ(got[1], 265);
  EXPECT_EQ(got[2], -1);
  // A negative count is an error code with no list after it, and it is returned unchanged.
  EXPECT_EQ(Session.QvlTableGetMarks(517, got, 2), -101);

  const std::vector<TBytes> requests = Requests();
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[0], Hex("0100 C30B 0500"));
  EXPECT_EQ(requests[1], Hex("0100 D60B 0500"));
  EXPECT_EQ(requests[2], Hex("0100 F50B 0500"));
  EXPECT_EQ(requests[3], Hex("0100 FF0B 0500"));
  // Target, source (low bytes), the selection, two columns, the mode, the transaction switch.
  EXPECT_EQ(requests[4], Hex("0100 D50B 0500 0600 4100 0000 02000000 04000000 0300 0100"
                             "0400 0100"));
  // The count 2 is followed by the length in bytes, 8. The mark 70000 (70110100) shows that marks
  // keep their full 32 bits.
  EXPECT_EQ(requests[5], Hex("0100 DA0B 0500 02000000 08000000 05000000 70110100 02000000"));
  // The table handle as the client holds it, and the room in marks.
  EXPECT_EQ(requests[6], Hex("0100 DE0B 0502 02000000"));
}

TEST_F(QvlRemoteSession, TextParametersTravelAndBlobParametersAreRefusedUnsent) {
  Start({Answer16(4006, 0)});
  EXPECT_EQ(Session.QvlStmtSetParam(513, u"p", u"\u00e9x", 2), 0);
  // A blob value: a 0 character, then its bytes (0x00 and 0xFF among them).
  const char16_t blob[] = {0, 0xFF00, 0x0041};
  // The length 6 is in bytes here, while the text above gave 2 characters. The leading zero
  // character is what sets a blob value apart from a text.
  EXPECT_EQ(Session.QvlStmtSetParam(513, u"b", blob, 6), QVL_ERR_NOT_SUPPORTED);
  const std::vector<TBytes> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], Hex("0100 A60F 0100 7000 0000 E9007800 0000 02000000"));
}
