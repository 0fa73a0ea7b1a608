/*
 * Carries whole messages over a local stream socket, framing each one with its length. PipePath
 * fixes the socket path at construction, Connect checks and opens it, and SendBuffer and
 * ReceiveBuffer then move bytes with non-blocking calls. Whenever the socket has nothing to give
 * or no room, Wait polls until the one deadline set at the start of that call. FMessageLeft
 * remembers how much of the current message is unread, so a long message can be fetched over
 * several receives. Errors during a transfer go through Fail, which closes the socket before
 * raising.
 */
#include "QvlPipeClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
std::string SystemText(int error) {
  return std::strerror(error);
}

// The steady clock keeps deadlines right when the system time is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A name that becomes one part of the socket path as it stands.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // As a signed char, a byte from 0x80 up would be negative and fail the comparison; unsigned,
    // the bytes of UTF-8 letters pass.
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b != 0x7f && c != '/' && c != '\\';
  });
}

std::string PipeDirectory() {
  const char* dir = std::getenv("ORMIDAL_PIPE_DIR");
  return dir && *dir ? std::string(dir) : std::string("/run/ormidal");
}
} // namespace

std::string TQvlClientNamedPipe::PipePath(const std::string& serverName,
                                          const std::string& pipeName) {
  std::string server = serverName == "." ? std::string("localhost") : serverName;
  // Only A to Z are folded, whatever the locale, and the pipe name keeps its case: server "DB1"
  // with pipe "Main" gives /run/ormidal/db1/Main by default.
  std::transform(server.begin(), server.end(), server.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (!PlainName(server)) throw EQvlPipe("Invalid server name \"" + serverName + "\"");
  if (!PlainName(pipeName)) throw EQvlPipe("Invalid pipe name \"" + pipeName + "\"");
  return PipeDirectory() + "/" + server + "/" + pipeName;
}

TQvlClientNamedPipe::TQvlClientNamedPipe(const std::string& serverName, const std::string& pipeName)
    : FPipeName(PipePath(serverName, pipeName)) {}

TQvlClientNamedPipe::~TQvlClientNamedPipe() {
  Disconnect();
}

void TQvlClientNamedPipe::Connect() {
  // An old connection goes first, so a failed check below leaves the object disconnected.
  Disconnect();
  const std::string dir = FPipeName.substr(0, FPipeName.rfind('/'));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) throw EQvlPipe(SystemText(errno));
  if (!S_ISDIR(st.st_mode) || (st.st_mode & S_IWOTH) != 0)
    throw EQvlPipe("The server's pipe directory is not safe: " + dir);
  if (::lstat(FPipeName.c_str(), &st) != 0) throw EQvlPipe(SystemText(errno));
  if (!S_ISSOCK(st.st_mode)) throw EQvlPipe("The server's pipe is not a socket: " + FPipeName);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (FPipeName.size() >= sizeof(addr.sun_path)) throw EQvlPipe(SystemText(ENAMETOOLONG));
  std::memcpy(addr.sun_path, FPipeName.c_str(), FPipeName.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw EQvlPipe(SystemText(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    // close may overwrite errno, so the cause is saved first.
    const int error = errno;
    ::close(fd);
    throw EQvlPipe(SystemText(error));
  }
  FSocket = fd;
  FMessageLeft = 0;
}

void TQvlClientNamedPipe::Disconnect() {
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
  FMessageLeft = 0;
}

void TQvlClientNamedPipe::Fail(const std::string& message) {
  Disconnect();
  throw EQvlPipe(message);
}

int64_t TQvlClientNamedPipe::Deadline() const {
  return NowMs() + (FReadTimeOut < 0 ? DefaultReadTimeOut : FReadTimeOut);
}

void TQvlClientNamedPipe::Wait(short events, int64_t deadline) {
  for (;;) {
    pollfd pfd{FSocket, events, 0};
    // A negative time would make poll wait forever, so a passed deadline becomes 0, which still
    // notices a socket that is ready now. After a signal the loop recomputes what is left.
    const int64_t left = std::max<int64_t>(deadline - NowMs(), 0);
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
    if (ready > 0) return; // readable, writable, or an error the next call reports
    if (ready == 0) Fail("Timeout while waiting for response");
    if (errno != EINTR) Fail(SystemText(errno));
  }
}

void TQvlClientNamedPipe::SendBuffer(const void* data, int32_t size) {
  if (FSocket < 0) throw EQvlPipe("Not connected to the server");
  // Refused before any byte is sent, so the connection stays usable.
  if (size < 0) throw EQvlPipe("Could not send the pipe message. Probably because it is too long.");
  // The frame's length and the message go out as one stream of bytes.
  uint8_t header[4];
  const auto n = static_cast<uint32_t>(size);
  // Lowest byte first: a size of 300 (0x12C) goes out as 2C 01 00 00.
  for (int i = 0; i < 4; ++i)
    header[i] = static_cast<uint8_t>(n >> (8 * i));
  const int64_t deadline = Deadline();
  const uint8_t* parts[2] = {header, static_cast<const uint8_t*>(data)};
  const int64_t sizes[2] = {4, size};
  for (int part = 0; part < 2; ++part) {
    int64_t done = 0;
    while (done < sizes[part]) {
      // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
      // process; send may take only part, so the rest is offered again.
      const ssize_t sent =
          ::send(FSocket, parts[part] + done, static_cast<size_t>(sizes[part] - done),
                 MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        done += sent;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Wait(POLLOUT, deadline);
      } else if (sent < 0 && errno != EINTR) {
        Fail(SystemText(errno));
      }
    }
  }
}

void TQvlClientNamedPipe::ReadFully(uint8_t* data, int64_t size, int64_t deadline) {
  int64_t done = 0;
  // A size of 0 never reaches recv, so a got of 0 below means that the peer closed.
  while (done < size) {
    const ssize_t got =
        ::recv(FSocket, data + done, static_cast<size_t>(size - done), MSG_DONTWAIT);
    if (got > 0) {
      done += got;
    } else if (got == 0) {
      Fail("The pipe has been ended.");
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      Wait(POLLIN, deadline);
    } else if (errno != EINTR) {
      Fail(SystemText(errno));
    }
  }
}

int32_t TQvlClientNamedPipe::ReceiveBuffer(void* data, int32_t size) {
  if (FSocket < 0) throw EQvlPipe("Not connected to the server");
  const int64_t deadline = Deadline();
  // A header is read only at a message's start. With a 10-byte message and a size of 4, successive
  // calls answer 4, 4 and 2.
  if (FMessageLeft == 0) {
    uint8_t header[4];
    ReadFully(header, 4, deadline);
    FMessageLeft = static_cast<int64_t>(header[0]) | static_cast<int64_t>(header[1]) << 8 |
                   static_cast<int64_t>(header[2]) << 16 | static_cast<int64_t>(header[3]) << 24;
  }
  const int64_t count = std::min<int64_t>(FMessageLeft, std::max(size, 0));
  ReadFully(static_cast<uint8_t*>(data), count, deadline);
  FMessageLeft -= count;
  return static_cast<int32_t>(count);
}
