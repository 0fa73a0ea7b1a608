// Any bytes as a stored photo (the blob field's BMP stream) and as a BMP or JPEG picture
// file (core and info headers, run-length rows, progressive JPEGs), read whole and fitted
// to the photo frame: reading must give a picture within the size caps (the fitted one
// the frame's size of the whole one) or an error, never a crash or a huge allocation, and
// a picture read back from its own stream must keep its size. Seeds: the
// picture tests' bitmaps and JPEG (a run-length bitmap of a few rows is worth adding),
//   mkdir -p build-fuzz/picture-corpus && cp platform/ui/tests/pictures/*.bmp \
//       platform/ui/tests/pictures/*.jpg build-fuzz/picture-corpus
//   build-fuzz/fuzz/PictureStreamFuzz -rss_limit_mb=2048 build-fuzz/picture-corpus
#include "PictureFiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Qt finds its image readers through the application object.
  static auto app = std::make_unique<QCoreApplication>(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QImage image = ImageFromBmpStream(std::vector<std::uint8_t>(data, data + size));
  if (!image.isNull()) {
    const QImage back = ImageFromBmpStream(BmpStream(image));
    if (back.size() != image.size()) __builtin_trap();
  }
  // The same bytes as a file of either extension.
  static const std::string base = "/tmp/picture-fuzz-" + std::to_string(getpid());
  for (const char* extension : {".bmp", ".jpg"}) {
    QFile file(QString::fromStdString(base + extension));
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    // At its full size, and fitted to the photo frame (also a picture too large to read
    // whole): the fitted one has the frame's size of the whole one.
    QSize whole;
    try {
      const std::optional<QImage> picture = LoadPicture(file.fileName());
      if (!picture || picture->isNull() ||
          std::uint64_t(picture->width()) * std::uint64_t(picture->height()) >
              PictureLimits::MaxWholePixels)
        __builtin_trap();
      whole = picture->size();
    } catch (const EPictureFile&) {
    }
    try {
      const std::optional<QImage> photo =
          LoadPicture(file.fileName(), QSize(PhotoFrameWidth, PhotoFrameHeight));
      if (!photo || photo->isNull() || photo->width() > PhotoFrameWidth ||
          photo->height() > PhotoFrameHeight ||
          (whole.isValid() && photo->size() != FrameSize(whole, PhotoFrameWidth, PhotoFrameHeight)))
        __builtin_trap();
    } catch (const EPictureFile&) {
    }
  }
  return 0;
}
