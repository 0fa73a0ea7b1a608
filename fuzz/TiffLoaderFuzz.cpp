// Any bytes as a TIFF picture file: loading it must give a picture within the size caps or
// a clear error, never a crash, a hang or a huge allocation.
//
// Seeds: the small TIFF pictures of the picture tests,
//   mkdir -p build-fuzz/tiff-corpus && cp platform/ui/tests/pictures/*.tif build-fuzz/tiff-corpus
//   build-fuzz/fuzz/TiffLoaderFuzz build-fuzz/tiff-corpus
#include "PictureFiles.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The one scratch file of this process, rewritten for every input.
const std::string& ScratchPath() {
  static const std::string path = "/tmp/tiff-fuzz-" + std::to_string(getpid()) + ".tif";
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    const QImage image = LoadTiffBitmap(QString::fromStdString(path));
    if (image.isNull() ||
        uint64_t(image.width()) * uint64_t(image.height()) > PictureLimits::MaxWholePixels)
      __builtin_trap();
  } catch (const EPictureFile&) {
  }
  // Fitted to the photo frame, band by band.
  try {
    const std::optional<QImage> photo =
        LoadPicture(QString::fromStdString(path), QSize(PhotoFrameWidth, PhotoFrameHeight));
    if (!photo || photo->isNull() || photo->width() > PhotoFrameWidth ||
        photo->height() > PhotoFrameHeight)
      __builtin_trap();
  } catch (const EPictureFile&) {
  }
  return 0;
}
