// Any bytes as what a scanner delivers: frame descriptions (kind, bytes per line, pixels per
// line, lines, depth, last frame) each followed by a run of sample bytes, fed to the frame
// assembler. Refusals come as an error code and text; an assembled picture never exceeds
// the size limit, and the assembler never reads or writes outside its buffers.
#include "ScanDevice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TScanImageBuilder builder;
  size_t at = 0;
  auto take = [&](size_t n) -> int32_t {
    int32_t v = 0;
    const size_t k = std::min(n, size - at);
    std::memcpy(&v, data + at, k);
    at += k;
    return v;
  };
  for (int frames = 0; frames < 4 && at < size; ++frames) {
    TScanFrame f;
    f.Kind = static_cast<TScanFrameKind>(take(1) % 5);
    f.BytesPerLine = take(4);
    f.PixelsPerLine = take(4);
    f.Lines = take(4);
    f.Depth = take(1);
    f.LastFrame = take(1) & 1;
    const size_t run = std::min<size_t>(static_cast<uint16_t>(take(2)), size - at);
    if (!builder.BeginFrame(f) || !builder.Append(data + at, run) || !builder.EndFrame()) {
      if (builder.ErrorCode() == 0 || builder.Error().isEmpty()) std::abort();
      return 0;
    }
    at += run;
    const QImage& image = builder.Image();
    if (image.width() > ScanMaxSide || image.height() > ScanMaxSide) std::abort();
    if (f.LastFrame) break;
  }
  return 0;
}
