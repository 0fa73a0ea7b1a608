// The client end of the database server's pipe.
//
// The server listens on a Unix-domain stream socket in place of a Windows named pipe. The
// pipe "\\<server>\pipe\<pipe name>" of a location is the socket
//
//   <pipe directory>/<server>/<pipe name>
//
// where the pipe directory is $ORMIDAL_PIPE_DIR, else "/run/ormidal"; the server name is
// taken in lower case ("." names "localhost"). Server and pipe names are plain names: no
// "/", not "." or "..", nothing but printable characters; anything else is refused before
// a path is built. The server's directory must be a real directory (no link) that other
// users cannot write, and the socket a socket (no link), so nobody can plant a socket that
// would receive the session's passwords and table keys. A Unix-domain socket never leaves
// the machine: passwords and keys travel only locally.
//
// A named pipe in message mode keeps message boundaries; the stream socket carries each
// message as one frame:
//
//   offset 0  4 bytes  the message's length n, unsigned little-endian
//   offset 4  n bytes  the message (layout in QvlPipeMessages.h)
//
// Time-outs: a send or a receive that cannot go on within FReadTimeOut milliseconds
// (waited for with poll) raises "Timeout while waiting for response". Every failure of the
// connection (a time-out, a broken or closed connection, a failed write) also disconnects:
// the reply to a request that timed out may still arrive, and it must never be read as the
// answer to the next request. From then on every send raises "Not connected to the server".
#pragma once

#include "SysExceptions.h"

#include <cstdint>
#include <string>

// A failure of the pipe: the operating system's text, or one of the pipe's own texts.
class EQvlPipe : public Exception {
public:
  using Exception::Exception;
};

// A message channel to the server as the remote session uses it; the named pipe below is
// the one the system uses (the fuzz target feeds the session recorded replies instead).
class TQvlPipeChannel {
public:
  virtual ~TQvlPipeChannel() = default;
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;
  virtual void SendBuffer(const void* data, int32_t size) = 0;
  virtual int32_t ReceiveBuffer(void* data, int32_t size) = 0;
  virtual bool MoreData() const = 0;
  virtual void SetReadTimeOut(int32_t milliseconds) = 0;
};

// One pipe serves one remote session; its calls are strictly one after the other, from one
// thread at a time.
class TQvlClientNamedPipe : public TQvlPipeChannel {
public:
  static constexpr int32_t DefaultReadTimeOut = 30000;

  // Builds the socket path (raising EQvlPipe for a server or pipe name that is no plain
  // name); no connection yet.
  TQvlClientNamedPipe(const std::string& serverName, const std::string& pipeName);
  ~TQvlClientNamedPipe() override;
  TQvlClientNamedPipe(const TQvlClientNamedPipe&) = delete;
  TQvlClientNamedPipe& operator=(const TQvlClientNamedPipe&) = delete;

  // The socket path of a server's pipe, as above.
  static std::string PipePath(const std::string& serverName, const std::string& pipeName);

  // Connects to the socket; a failure raises EQvlPipe with the system's text for its error
  // (or the check's own text for a socket or directory that fails the checks above).
  void Connect() override;
  // Closes the connection when one is open; calling it again does nothing.
  void Disconnect() override;
  bool Connected() const override { return FSocket >= 0; }

  // Sends size bytes as one message. A failure raises EQvlPipe and disconnects.
  void SendBuffer(const void* data, int32_t size) override;
  // Receives one message of at most size bytes into data and answers the count. When the
  // message is longer, exactly size bytes are answered, MoreData() is true, and the next
  // call goes on with the rest of that message. A time-out, a closed connection or a read
  // error raises EQvlPipe and disconnects.
  int32_t ReceiveBuffer(void* data, int32_t size) override;
  // The last receive left bytes of its message unread.
  bool MoreData() const override { return FMessageLeft > 0; }
  void SetReadTimeOut(int32_t milliseconds) override { FReadTimeOut = milliseconds; }

  std::string FPipeName;                     // the socket path
  int32_t FReadTimeOut = DefaultReadTimeOut; // milliseconds; negative: the default

private:
  // Waits for the socket to be readable (events POLLIN) or writable (POLLOUT) until the
  // deadline (steady clock, milliseconds); raises the time-out.
  void Wait(short events, int64_t deadline);
  // Reads exactly size bytes before the deadline.
  void ReadFully(uint8_t* data, int64_t size, int64_t deadline);
  [[noreturn]] void Fail(const std::string& message);
  int64_t Deadline() const;

  int FSocket = -1;
  int64_t FMessageLeft = 0; // bytes of the current message not yet received
};
