#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// libjpeg's header needs the standard types first.
#include <jerror.h>
#include <jpeglib.h>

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

[[noreturn]] void RefuseSize(std::uint64_t width, std::uint64_t height, const QString& path) {
  throw EPictureFile("Refused picture size " + std::to_string(width) + " x " +
                     std::to_string(height) + " in " + Quoted(path));
}

// The sizes every reader accepts: no side of 0 or beyond MaxSide, at most MaxPixels.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, const QString& path) {
  if (width == 0 || height == 0 || width > PictureLimits::MaxSide ||
      height > PictureLimits::MaxSide || width * height > PictureLimits::MaxPixels)
    RefuseSize(width, height, path);
}

std::uint32_t LittleEndian(const QByteArray& bytes, int at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A Windows bitmap of uncompressed rows must hold every row its header declares: Qt's
// reader fills the rows a short file lacks, so a truncated file would read as a picture.
void CheckBitmapComplete(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EPictureFile("Unable to open file " + Quoted(path));
  const QByteArray header = file.read(34);
  // The file header (14 bytes) and the start of an info header of 40 bytes or more; the
  // older 12-byte core header and anything else is left to the reader.
  if (header.size() < 34 || header[0] != 'B' || header[1] != 'M' ||
      LittleEndian(header, 14, 4) < 40)
    return;
  const std::uint64_t offset = LittleEndian(header, 10, 4);
  const std::int32_t width = static_cast<std::int32_t>(LittleEndian(header, 18, 4));
  const std::int32_t height = static_cast<std::int32_t>(LittleEndian(header, 22, 4));
  const std::uint32_t bits = LittleEndian(header, 28, 2);
  const std::uint32_t compression = LittleEndian(header, 30, 4);
  if (width <= 0 || height == 0 || height == INT32_MIN) RefuseSize(0, 0, path);
  const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(std::int64_t{height}));
  CheckPictureSize(static_cast<std::uint64_t>(width), rows, path);
  if (compression != 0 && compression != 3) return; // run-length rows have no fixed size
  const std::uint64_t rowBytes =
      (std::uint64_t{static_cast<std::uint32_t>(width)} * bits + 31) / 32 * 4;
  if (static_cast<std::uint64_t>(file.size()) < offset + rowBytes * rows)
    throw EPictureFile("Unable to read picture " + Quoted(path) +
                       ": the file ends before its pixels");
}

QImage ReadBitmap(const QString& path) {
  CheckBitmapComplete(path);
  LimitQtReaders();
  QImageReader reader(path, "BMP");
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull())
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " +
                       reader.errorString().toStdString());
  return image;
}

// libjpeg's errors end the read through a jump; its warnings of missing data (the file
// ends early, a data segment stops short) are noted, for such a picture has no pixels for
// its rest: libjpeg would fill them grey.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  bool DataMissing = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

void JpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->Text);
  std::longjmp(errors->Jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    errors->DataMissing = true;
}

// Everything the read changes lives here, in memory whose address libjpeg holds: a
// longjmp back to the read's start leaves it as it was last written.
struct TJpegFile {
  FILE* File = nullptr;
  jpeg_decompress_struct Info{};
  bool Created = false;
  TJpegErrors Errors;
  QImage Image;
  std::vector<JSAMPLE> Row;
  ~TJpegFile() {
    if (Created) jpeg_destroy_decompress(&Info);
    if (File) std::fclose(File);
  }
};

// Decodes the open file into jpeg.Image; answers false after an error of libjpeg's (its
// text in jpeg.Errors.Text). Raises EPictureFile for a refused size.
bool DecodeJpeg(TJpegFile& jpeg, const QString& path) {
  if (setjmp(jpeg.Errors.Jump) != 0) return false;
  jpeg_create_decompress(&jpeg.Info);
  jpeg.Created = true;
  jpeg_stdio_src(&jpeg.Info, jpeg.File);
  jpeg_read_header(&jpeg.Info, TRUE);
  CheckPictureSize(jpeg.Info.image_width, jpeg.Info.image_height, path);
  const bool cmyk =
      jpeg.Info.jpeg_color_space == JCS_CMYK || jpeg.Info.jpeg_color_space == JCS_YCCK;
  jpeg.Info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&jpeg.Info);
  const JDIMENSION width = jpeg.Info.output_width;
  const std::size_t components = std::size_t(jpeg.Info.output_components);
  jpeg.Image = QImage(int(width), int(jpeg.Info.output_height), QImage::Format_RGB32);
  if (jpeg.Image.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
  jpeg.Row.assign(std::size_t(width) * components, 0);
  while (jpeg.Info.output_scanline < jpeg.Info.output_height && !jpeg.Errors.DataMissing) {
    JSAMPROW rows[1] = {jpeg.Row.data()};
    const int y = int(jpeg.Info.output_scanline);
    if (jpeg_read_scanlines(&jpeg.Info, rows, 1) != 1) break;
    auto* out = reinterpret_cast<QRgb*>(jpeg.Image.scanLine(y));
    for (JDIMENSION x = 0; x < width; ++x) {
      const JSAMPLE* p = jpeg.Row.data() + std::size_t(x) * components;
      // Adobe's CMYK JPEGs store the inks inverted: the colour is each value times K.
      out[x] = cmyk ? qRgb(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255)
                    : qRgb(p[0], p[1], p[2]);
    }
  }
  if (jpeg.Errors.DataMissing || jpeg.Info.output_scanline < jpeg.Info.output_height) {
    std::strcpy(jpeg.Errors.Text, "the file ends before its pixels");
    return false;
  }
  jpeg_abort_decompress(&jpeg.Info);
  return true;
}

// A JPEG picture through libjpeg: its size is checked before any pixel is allocated, and a
// picture whose data ends early is refused rather than filled.
QImage ReadJpeg(const QString& path) {
  TJpegFile jpeg;
  jpeg.File = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!jpeg.File) throw EPictureFile("Unable to open file " + Quoted(path));
  jpeg.Info.err = jpeg_std_error(&jpeg.Errors.Manager);
  jpeg.Errors.Manager.error_exit = &JpegFailed;
  jpeg.Errors.Manager.emit_message = &JpegMessage;
  if (!DecodeJpeg(jpeg, path))
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " + jpeg.Errors.Text);
  return std::move(jpeg.Image);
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
  CheckPictureSize(width, height, path);

  // RGBA8888 keeps the bytes in libtiff's raster order (red, green, blue, alpha), so the
  // raster is read straight into the picture, top row first. The picture starts fully
  // transparent: libtiff makes every pixel it reads opaque (or gives it the file's alpha).
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
  if (image.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
  image.fill(Qt::transparent);
  static_assert(sizeof(std::uint32_t) == 4);
  // Stop-on-error off: a damaged or truncated strip does not end the read, so what can be
  // read of the picture is shown. A picture of which nothing could be read is refused.
  const int read = TIFFReadRGBAImageOriented(tiff.get(), width, height,
                                             reinterpret_cast<std::uint32_t*>(image.bits()),
                                             ORIENTATION_TOPLEFT, /*stopOnError=*/0);
  bool anyPixel = false;
  for (int y = 0; read && !anyPixel && y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width() && !anyPixel; ++x)
      anyPixel = line[4 * x + 3] != 0;
  }
  if (!read || !anyPixel)
    throw EPictureFile("Unable to read " + Quoted(path) + ": " +
                       (TiffComplaint.empty() ? std::string("no readable pixel") : TiffComplaint));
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
  if (extension == QLatin1String("BMP")) return ReadBitmap(path);
  if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
    return ReadJpeg(path);
  if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF"))
    return LoadTiffBitmap(path);
  return std::nullopt;
}

QImage ScaleToFrame(const QImage& image, int width, int height) {
  if (image.isNull() || (image.width() <= width && image.height() <= height)) return image;
  // The longer side becomes the frame's height; the other keeps the proportion.
  const double w = image.width();
  const double h = image.height();
  const QSize size = image.height() > image.width() ? QSize(RoundSide(w * height / h), height)
                                                    : QSize(height, RoundSide(h * height / w));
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
