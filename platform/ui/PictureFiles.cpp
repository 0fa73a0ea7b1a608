#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Qt's readers run with the allocation limit from the first picture read on.
void LimitQtReaders() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(PictureLimits::ReaderAllocationMb); });
}

// libtiff's last complaint on this thread, for the error raised after a failed call.
thread_local std::string TiffComplaint;

void CollectTiffMessage(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  TiffComplaint = std::string(module ? module : "") + (module ? ": " : "") + text;
}

void IgnoreTiffWarning(const char*, const char*, va_list) {}

// libtiff prints to stderr unless told otherwise: its errors are kept for the message,
// its warnings dropped.
void InstallTiffHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(&CollectTiffMessage);
    TIFFSetWarningHandler(&IgnoreTiffWarning);
  });
}

struct TTiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::string Quoted(const QString& path) {
  return "'" + path.toStdString() + "'";
}

QImage ReadWithQt(const QString& path, const char* format) {
  LimitQtReaders();
  QImageReader reader(path, format);
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull())
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " +
                       reader.errorString().toStdString());
  return image;
}

// Rounds half to even, as the frame's size rule asks.
int RoundSide(double side) {
  return std::max(1, static_cast<int>(std::nearbyint(side)));
}

} // namespace

QImage LoadTiffBitmap(const QString& path) {
  InstallTiffHandlers();
  TiffComplaint.clear();
  const QByteArray name = QFile::encodeName(path);
  std::unique_ptr<TIFF, TTiffCloser> tiff(TIFFOpen(name.constData(), "r"));
  if (!tiff) throw EPictureFile("Unable to open file " + Quoted(path));

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  // Refused before any allocation: the sizes come from the file.
  if (width == 0 || height == 0 || width > PictureLimits::MaxSide ||
      height > PictureLimits::MaxSide || std::uint64_t{width} * height > PictureLimits::MaxPixels)
    throw EPictureFile("Refused picture size " + std::to_string(width) + " x " +
                       std::to_string(height) + " in " + Quoted(path));

  // RGBA8888 keeps the bytes in libtiff's raster order (red, green, blue, alpha), so the
  // raster is read straight into the picture, top row first.
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
  if (image.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
  static_assert(sizeof(std::uint32_t) == 4);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height,
                                 reinterpret_cast<std::uint32_t*>(image.bits()),
                                 ORIENTATION_TOPLEFT, /*stopOnError=*/1))
    throw EPictureFile("Unable to read " + Quoted(path) + ": " + TiffComplaint);
  // The photo is opaque, as a bitmap drawn into the frame is.
  image.convertTo(QImage::Format_RGB32);
  return image;
}

QImage LoadTiffImage(const QString& path) {
  try {
    return LoadTiffBitmap(path);
  } catch (const EPictureFile&) {
    return QImage();
  }
}

std::optional<QImage> LoadPicture(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toUpper();
  if (extension == QLatin1String("BMP")) return ReadWithQt(path, "BMP");
  if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
    return ReadWithQt(path, "JPEG");
  if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF"))
    return LoadTiffImage(path);
  return std::nullopt;
}

QImage ScaleToFrame(const QImage& image, int width, int height) {
  if (image.isNull() || (image.width() <= width && image.height() <= height)) return image;
  const double w = image.width();
  const double h = image.height();
  // The side that meets the frame first sets the factor: width / w against height / h,
  // compared in whole numbers.
  const bool widthBinds =
      std::int64_t{width} * image.height() <= std::int64_t{height} * image.width();
  const QSize size = widthBinds ? QSize(width, RoundSide(h * width / w))
                                : QSize(RoundSide(w * height / h), height);
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<std::uint8_t> BmpStream(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  // 24 bits per pixel: the stored photo has no alpha.
  image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

QImage ImageFromBmpStream(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return QImage();
  LimitQtReaders();
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.read();
}
