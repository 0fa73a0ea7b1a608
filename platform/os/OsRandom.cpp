/*
 * Both functions draw on getrandom but treat an unready source differently: one blocks until the
 * buffer is full, the other falls back to mixing clock and process number.
 */
#include "OsRandom.h"

#include <cerrno>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>

bool OsRandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A call may deliver fewer bytes than asked, so the rest is requested again.
    p += n;
    size -= size_t(n);
  }
  return true;
}

uint32_t OsRandomSeed() {
  uint32_t seed = 0;
  ssize_t n;
  while ((n = ::getrandom(&seed, sizeof seed, GRND_NONBLOCK)) < 0 && errno == EINTR) {
  }
  if (n == ssize_t(sizeof seed)) return seed;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(now.tv_nsec) ^ uint32_t(now.tv_sec) * 2654435761u ^ uint32_t(::getpid()) << 16;
}
