// A listener on this machine's saned port (127.0.0.1:6566) that never answers: SANE's
// network driver, pointed at 127.0.0.1, connects to it and waits. Tests see whether a
// scanner list asked the network, and hold such a list waiting as long as they like.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TSanedPort {
public:
  TSanedPort() {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0) return;
    const int yes = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6566);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 8) != 0)
      Close();
  }
  ~TSanedPort() {
    DropPeer();
    Close();
  }
  TSanedPort(const TSanedPort&) = delete;
  TSanedPort& operator=(const TSanedPort&) = delete;

  // False when the port is taken (the test then has nothing to listen with).
  bool Listening() const { return FListener >= 0; }
  // Takes the next connection within timeoutMs; false when none came.
  bool Accept(int timeoutMs) {
    pollfd wait{FListener, POLLIN, 0};
    if (FListener < 0 || ::poll(&wait, 1, timeoutMs) != 1) return false;
    DropPeer();
    FPeer = ::accept(FListener, nullptr, nullptr);
    return FPeer >= 0;
  }
  // Drops the connection taken: the driver waiting on it gives up.
  void DropPeer() {
    if (FPeer >= 0) ::close(FPeer);
    FPeer = -1;
  }
  void Close() {
    if (FListener >= 0) ::close(FListener);
    FListener = -1;
  }

private:
  int FListener = -1;
  int FPeer = -1;
};
