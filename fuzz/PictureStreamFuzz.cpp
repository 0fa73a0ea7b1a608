// Any bytes as a stored photo (the blob field's BMP stream) and as a BMP or JPEG picture
// file (core and info headers, run-length rows, JPEGs read at a fraction of their size):
// reading must give a picture within the size caps or an error, never a crash or a huge
// allocation, and a picture read back from its own stream must keep its size. Seeds: the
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
    try {
      QSize fileSize;
      const std::optional<QImage> picture = LoadPicture(file.fileName(), &fileSize);
      if (!picture || picture->isNull() ||
          std::uint64_t(picture->width()) * std::uint64_t(picture->height()) >
              PictureLimits::MaxPixels ||
          fileSize.width() < picture->width() || fileSize.height() < picture->height())
        __builtin_trap();
    } catch (const EPictureFile&) {
    }
  }
  return 0;
}
