// The remote session's request cycle, start, handle forms, server administration and blob
// transfers. The per-request methods are in QvlRequests.cpp.
#include "QvlRemoteSession.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "QvlRequests.h"

#include <algorithm>

namespace {
const char* const PipeName = "QuorvelServer6";
} // namespace

// The maker is held in a function-local static and handed out by reference, so assigning to the
// result changes the channel for the whole process. Initialize looks it up, so a replacement
// affects only sessions started afterwards.
TQvlRemoteSession::TChannelMaker& TQvlRemoteSession::ChannelMaker() {
  static TChannelMaker maker = [](const std::string& serverName) {
    return std::unique_ptr<TQvlPipeChannel>(new TQvlClientNamedPipe(serverName, PipeName));
  };
  return maker;
}

// The formatter keeps a plain pointer to the stream, so the stream object must stay the same for
// the session's life; its contents are reused for every request and reply.
TQvlRemoteSession::TQvlRemoteSession(std::string location)
    : FLocation(std::move(location)), FStream(std::make_unique<ThvMemoryStream>()),
      FFormatter(std::make_unique<TQvlFormatter>(FStream.get())) {
  FStream->SetCapacity(StreamCapacity);
}

TQvlRemoteSession::~TQvlRemoteSession() = default;

// Opens the channel, then asks the server for a session. A positive answer is the server's handle
// for it, kept apart from the local one in FLocalSessHdl; any other answer closes the connection
// and is returned as it is.
int16_t TQvlRemoteSession::Initialize(int16_t sessionHdl) {
  FConnectionId = -1;
  FLocalSessHdl = sessionHdl;
  try {
    FConn = ChannelMaker()(ServerOfLocation(FLocation));
    FConn->SetReadTimeOut(FServerTimeout);
    FConn->Connect();
  } catch (const std::exception& e) {
    FConn.reset();
    return static_cast<int16_t>(TransportFailure(e, QVL_ERR_TIMEOUT));
  }
  const std::u16string database = Utf8ToWide(DatabaseOfLocation(FLocation));
  const int32_t answer = Call(
      QvlRequest::CreateSession,
      [&](TQvlFormatter& f) {
        f.WriteZTWideString(database);
        f.WriteInt16(ClientVersion);
        f.WriteInt16(MinServerVersion);
      },
      [](TQvlFormatter& f) { return f.ReadInt16(); });
  if (answer > 0) {
    FRemoteSessHdl = static_cast<int16_t>(answer);
  } else if (FConn) {
    FConn->Disconnect();
  }
  return static_cast<int16_t>(answer);
}

// Sends no request: the connection is simply dropped. With FConn gone, later calls get a failure
// code instead of reaching a channel.
void TQvlRemoteSession::Uninitialize() {
  if (FConn) FConn->Disconnect();
  FConn.reset();
  FRemoteSessHdl = 0;
}

void TQvlRemoteSession::SetServerTimeout(int32_t milliseconds) {
  FServerTimeout = milliseconds;
  if (FConn) FConn->SetReadTimeOut(milliseconds);
}

int16_t TQvlRemoteSession::WireRelation(int16_t hdl) const {
  // The low byte numbers the object within its session and the rest carries the session: with
  // server session 3, handle 261 (256 + 5) becomes 2 * 256 + 5 = 517.
  return static_cast<int16_t>((FRemoteSessHdl - 1) * 256 + (hdl & 0xFF));
}

int16_t TQvlRemoteSession::LocalTable(int32_t serverHdl) const {
  // Tables use the session handle itself as the high part, relations below use it minus 1. In
  // local session 2, server handle 773 (3 * 256 + 5) becomes 517 here, and 261 as a relation. Zero
  // and negative answers are codes and pass unchanged.
  return static_cast<int16_t>(serverHdl > 0 ? FLocalSessHdl * 256 + serverHdl % 256 : serverHdl);
}

int16_t TQvlRemoteSession::LocalRelation(int32_t serverHdl) const {
  return static_cast<int16_t>(serverHdl > 0 ? (FLocalSessHdl - 1) * 256 + serverHdl % 256
                                            : serverHdl);
}

// A failure of the exchange: its text is kept; -108 and every failure that may leave a reply
// on its way (a time-out) close the connection for good.
int32_t TQvlRemoteSession::TransportFailure(const std::exception& e, int32_t code) {
  FLastTransportError = e.what();
  if (code == QVL_ERR_COMMUNICATION && FConn) FConn->Disconnect();
  return code;
}

int32_t TQvlRemoteSession::ReceiveReply(int32_t replyRoom) {
  // A replyRoom of 0 or more counts the reply's fields; the 4 extra bytes are the kind and the
  // request number. The stream is sized to the limit first because the channel writes straight
  // into its memory, and cut to the received count afterwards so that the formatter's checks end
  // where the message does.
  const int32_t limit = replyRoom < 0 ? FStream->Capacity() : replyRoom + 4;
  FStream->SetSize(limit);
  const int32_t count = FConn->ReceiveBuffer(FStream->Memory(), limit);
  // Left unread, the rest of this message would be taken for the start of the next reply, so the
  // connection is closed.
  if (FConn->MoreData())
    return TransportFailure(EQvlPipe("The reply is longer than the request allows"),
                            QVL_ERR_COMMUNICATION);
  if (count <= 0)
    return TransportFailure(EQvlPipe("The server sent an empty reply"), QVL_ERR_TIMEOUT);
  FStream->SetSize(count);
  FStream->Seek(0, TSeekOrigin::soBeginning);
  const int16_t kind = FFormatter->ReadInt16();
  const int16_t requestNo = FFormatter->ReadInt16();
  if (requestNo != FLastRequestNo || (kind != QvlMsgResult && kind != QvlMsgProgress))
    return TransportFailure(EQvlPipe("The reply does not answer the request"),
                            QVL_ERR_COMMUNICATION);
  // In both cases the position is just past the header, ready for the fields.
  return kind == QvlMsgResult ? 0 : 1;
}

int32_t TQvlRemoteSession::ReceiveRaw(void* data, int32_t size) {
  try {
    if (!FConn) throw EQvlPipe("Not connected to the server");
    const int32_t count = FConn->ReceiveBuffer(data, size);
    if (FConn->MoreData())
      return TransportFailure(EQvlPipe("The reply is longer than the request allows"),
                              QVL_ERR_COMMUNICATION);
    return count;
  } catch (const std::exception& e) {
    return TransportFailure(e, QVL_ERR_TIMEOUT);
  }
}

// send is false when only a further reply to the same request is wanted, as after a progress
// report.
int32_t TQvlRemoteSession::SendAndReceive(int32_t replyRoom, bool send) {
  try {
    if (!FConn) throw EQvlPipe("Not connected to the server");
    if (send) FConn->SendBuffer(FStream->Memory(), static_cast<int32_t>(FStream->GetSize()));
    return ReceiveReply(replyRoom);
  } catch (const EQvlFormatter& e) {
    return TransportFailure(e, QVL_ERR_COMMUNICATION); // a reply shorter than its header
  } catch (const std::exception& e) {
    return TransportFailure(e, QVL_ERR_TIMEOUT);
  }
}

int32_t TQvlRemoteSession::Call(int16_t requestNo, const TFields& fields, const TReply& reply,
                                int32_t replyRoom, const TProgress& progress) {
  try {
    // Emptying the stream discards the previous reply, so a reply function has to copy out
    // whatever it needs.
    FStream->SetSize(0);
    FStream->Seek(0, TSeekOrigin::soBeginning);
    FFormatter->WriteInt16(QvlMsgRequest);
    FFormatter->WriteInt16(requestNo);
    FLastRequestNo = requestNo;
    ++FCountRequests;
    if (fields) fields(*FFormatter);
    if (replyRoom > FStream->Capacity()) FStream->SetCapacity(replyRoom + 4);
  } catch (const std::exception& e) {
    return TransportFailure(e, QVL_ERR_TIMEOUT);
  }
  int32_t result = SendAndReceive(replyRoom, true);
  try {
    // Progress reports never end a request.
    while (result == 1) {
      const int32_t achieved = FFormatter->ReadInt32();
      const int32_t total = FFormatter->ReadInt32();
      // The callback must not start another request on this session: that would overwrite FStream
      // and FLastRequestNo while this one is still waiting for its result.
      if (progress) progress(achieved, total);
      result = SendAndReceive(-1, false);
    }
    if (result != 0) return result;
    // A reply that ends before its expected fields raises in the formatter and becomes a
    // communication error, which closes the connection.
    return reply ? reply(*FFormatter) : 0;
  } catch (const EQvlFormatter& e) {
    return TransportFailure(e, QVL_ERR_COMMUNICATION);
  }
}

int16_t TQvlRemoteSession::Call16(int16_t requestNo, const TFields& fields) {
  return static_cast<int16_t>(
      Call(requestNo, fields, [](TQvlFormatter& f) { return f.ReadInt16(); }));
}

// ---- server administration ----

void TQvlRemoteSession::Admin(int16_t requestNo, const TFields& fields, const TReply& reply,
                              const char* transportText, const char* negativeText) {
  // Call returns transport failures and the server's negative answers alike as numbers; the flag
  // tells them apart, because it is set only once a result has arrived.
  bool answered = false;
  const int32_t result = Call(requestNo, fields, [&](TQvlFormatter& f) {
    answered = true;
    return reply(f);
  });
  if (!answered) throw Exception(transportText);
  if (negativeText && result < 0) throw Exception(negativeText);
}

std::u16string TQvlRemoteSession::GetHomeDirectory() {
  std::u16string text;
  Admin(
      QvlRequest::GetHomeDirectory, {},
      [&](TQvlFormatter& f) {
        text = f.ReadWideString();
        return 0;
      },
      "Communication error", nullptr);
  return text;
}

void TQvlRemoteSession::SetHomeDirectory(const std::u16string& value) {
  Admin(
      QvlRequest::SetHomeDirectory, [&](TQvlFormatter& f) { f.WriteLPWideString(value); },
      [](TQvlFormatter& f) { return f.ReadInt16(); }, "Communication error",
      "Cannot define home directory - value is invalid.");
}

int16_t TQvlRemoteSession::GetLogLevel() {
  int16_t level = 0;
  Admin(
      QvlRequest::GetLogLevel, {}, [&](TQvlFormatter& f) { return level = f.ReadInt16(); },
      "Communication error", "Quorvel error");
  return level;
}

void TQvlRemoteSession::SetLogLevel(int16_t value) {
  Admin(
      QvlRequest::SetLogLevel, [&](TQvlFormatter& f) { f.WriteInt16(value); },
      [](TQvlFormatter& f) { return f.ReadInt16(); }, "Cannot define log level.",
      "Cannot define log level - value is invalid.");
}

int16_t TQvlRemoteSession::GetThreadCount() {
  int16_t count = 0;
  Admin(
      QvlRequest::GetThreadCount, {}, [&](TQvlFormatter& f) { return count = f.ReadInt16(); },
      "Communication error", "Quorvel error");
  return count;
}

void TQvlRemoteSession::SetThreadCount(int16_t value) {
  Admin(
      QvlRequest::SetThreadCount, [&](TQvlFormatter& f) { f.WriteInt16(value); },
      [](TQvlFormatter& f) { return f.ReadInt16(); },
      "Cannot define thread count - communication problem.",
      "Cannot define thread count - value is invalid.");
}

std::u16string TQvlRemoteSession::GetDatabaseNames() {
  std::u16string text;
  // Goes through Call directly, so a failed exchange gives an empty text instead of an exception.
  Call(QvlRequest::GetDatabaseNames, {}, [&](TQvlFormatter& f) {
    text = f.ReadWideString();
    return 0;
  });
  return text;
}

void TQvlRemoteSession::SetDatabaseNames(const std::u16string& value) {
  Admin(
      QvlRequest::SetDatabaseNames, [&](TQvlFormatter& f) { f.WriteLPWideString(value); },
      [](TQvlFormatter& f) { return f.ReadInt16(); }, "Communication error",
      "Cannot define database names - value is invalid.");
}

// ---- blob transfers ----

int32_t TQvlRemoteSession::QvlTableInitGetBlob(int16_t tableHdl, int16_t fieldNo, int32_t maxSize,
                                               uint16_t* blobType) {
  return Call(
      QvlRequest::TableInitGetBlob,
      [&](TQvlFormatter& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(fieldNo);
        f.WriteInt32(maxSize);
      },
      [&](TQvlFormatter& f) {
        const int32_t size = f.ReadInt32();
        // An error answer may consist of the size alone; reading a type then would raise and
        // replace the server's code with a communication error.
        if (size < 0 && f.Remaining() == 0) return size;
        const uint16_t type = f.ReadWord();
        if (blobType) *blobType = type;
        return size;
      });
}

int16_t TQvlRemoteSession::QvlTablePerformGetBlob(int16_t tableHdl, void* blobBuffer,
                                                  int32_t size) {
  auto* bytes = static_cast<uint8_t*>(blobBuffer);
  int32_t failure = 0;
  for (int32_t offset = 0; offset < size;) {
    // Each reply has room for an Int16 and len bytes, so a len of 1000 gives a replyRoom of 1002
    // and a receive limit of 1006.
    const int32_t len = std::min(QvlBlobDownloadChunk, size - offset);
    const int32_t answer = Call(
        QvlRequest::TablePerformGetBlob,
        [&](TQvlFormatter& f) {
          f.WriteInt16(WireTable(tableHdl));
          f.WriteInt32(offset);
          f.WriteInt32(len);
        },
        [&](TQvlFormatter& f) {
          f.ReadInt16();
          // A reply holding fewer than len bytes raises here, so the call fails and the loop
          // stops.
          f.ReadData(bytes + offset, len);
          return 0;
        },
        2 + len);
    if (answer < 0) {
      failure = answer;
      break;
    }
    offset += len;
  }
  // Sent after a failed chunk too, and for a size of 0 without any chunk. A chunk's failure
  // outranks this answer, and a positive answer is returned as 0.
  const int16_t end = Call16(QvlRequest::TableEndGetBlob,
                             [&](TQvlFormatter& f) { f.WriteInt16(WireTable(tableHdl)); });
  return static_cast<int16_t>(failure != 0 ? failure : std::min<int16_t>(end, 0));
}

int16_t TQvlRemoteSession::QvlTableSetBlob(int16_t tableHdl, int16_t fieldNo, const void* blob,
                                           int32_t size) {
  const int16_t started = Call16(QvlRequest::TableInitSetBlob, [&](TQvlFormatter& f) {
    f.WriteInt16(WireTable(tableHdl));
    f.WriteInt16(fieldNo);
    f.WriteInt32(size);
  });
  // A refused start or an empty blob ends here, without chunks and without TableDoneSetBlob.
  if (started < 0 || size <= 0) return started;
  const auto* bytes = static_cast<const uint8_t*>(blob);
  int16_t last = 0;
  int16_t failure = 0;
  for (int32_t start = 0; start < size; start += QvlBlobUploadChunk) {
    const int32_t len = std::min(QvlBlobUploadChunk, size - start);
    last = Call16(QvlRequest::TableSetBlobChunk, [&](TQvlFormatter& f) {
      f.WriteInt16(WireTable(tableHdl));
      f.WriteInt32(start);
      f.WriteLPData(bytes + start, len);
    });
    if (last < 0) {
      failure = last;
      break;
    }
  }
  // Sent even when a chunk failed. The chunk's error is returned first, then a negative answer to
  // this request, and otherwise the answer to the last chunk, not this one.
  const int16_t done = Call16(QvlRequest::TableDoneSetBlob,
                              [&](TQvlFormatter& f) { f.WriteInt16(WireTable(tableHdl)); });
  return failure != 0 ? failure : done < 0 ? done : last;
}
