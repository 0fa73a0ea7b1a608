/*
 * Builds size, all-or-error transfers and copying on the virtual Read, Write and Seek of a
 * concrete stream.
 */
#include "Streams.h"

#include "SysExceptions.h"

#include <algorithm>
#include <vector>

int64_t TStream::GetSize() {
  // The size is found by seeking to the end, so the old position is noted first and restored
  // afterwards.
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // Only a zero count rewinds the source; other counts copy from its current position.
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int32_t chunk = 61440;
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, chunk)));
  int64_t done = 0;
  while (done < count) {
    // A count of 150000 moves as 61440, 61440 and 27120 bytes. If a transfer falls short, the
    // exception leaves the earlier chunks written.
    const auto n = static_cast<int32_t>(std::min<int64_t>(count - done, chunk));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}
