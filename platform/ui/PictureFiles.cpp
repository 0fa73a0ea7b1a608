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

[[noreturn]] void RefuseShortFile(const QString& path) {
  throw EPictureFile("Unable to read picture " + Quoted(path) +
                     ": the file ends before its pixels");
}

// The bytes of a file from a place on, one at a time, through a buffer.
class TByteReader {
public:
  TByteReader(QFile& file, std::uint64_t from) : FFile(file) { FFile.seek(qint64(from)); }
  // The next byte, or false at the end of the file.
  bool Next(std::uint8_t& byte) {
    if (FAt == FBuffer.size()) {
      FBuffer = FFile.read(1 << 16);
      FAt = 0;
      if (FBuffer.isEmpty()) return false;
    }
    byte = static_cast<std::uint8_t>(FBuffer.at(FAt++));
    return true;
  }
  bool Skip(std::uint32_t count) {
    std::uint8_t byte = 0;
    for (std::uint32_t i = 0; i < count; ++i)
      if (!Next(byte)) return false;
    return true;
  }

private:
  QFile& FFile;
  QByteArray FBuffer;
  qsizetype FAt = 0;
};

// Whether the run-length rows of a bitmap (4 or 8 bits a pixel) reach their end before the
// file does. The rows go bottom up, each a series of pairs: a count and a colour (count
// pixels of it), or 0 and an escape: 0 ends the row, 1 ends the picture, 2 and two bytes
// jump right and up, 3 to 255 are that many pixels stored as they are (padded to a 16-bit
// boundary). The picture is complete at its end mark, after its last row, or where a jump
// leaves it.
bool RunLengthRowsComplete(QFile& file, std::uint64_t from, int bits, std::uint64_t width,
                           std::uint64_t height) {
  TByteReader reader(file, from);
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint8_t count = 0;
  std::uint8_t escape = 0;
  while (y < height) {
    if (!reader.Next(count)) return y + 1 == height && x >= width;
    if (!reader.Next(escape)) return false;
    if (count != 0) {
      x += count;
      continue;
    }
    switch (escape) {
    case 0:
      x = 0;
      ++y;
      break;
    case 1:
      return true;
    case 2: {
      std::uint8_t right = 0;
      std::uint8_t up = 0;
      if (!reader.Next(right) || !reader.Next(up)) return false;
      x += right;
      y += up;
      break;
    }
    default: {
      const std::uint32_t bytes = bits == 8 ? escape : (escape + 1u) / 2;
      if (!reader.Skip(bytes + (bytes & 1))) return false;
      x += escape;
      break;
    }
    }
  }
  return true;
}

// A Windows bitmap must hold every pixel its header declares: Qt's reader makes up the
// rows a short file lacks (black), so a truncated file would read as a picture. The file:
// a 14-byte file header ("BM", file size, two reserved words, the offset of the pixels),
// then the bitmap header, whose first 4 bytes give its size: 12 for the old core header
// (16-bit width and height, planes, bits a pixel; 3-byte palette entries), 40, 64, 108 or
// 124 for the info headers (32-bit width and height, a negative height for rows top down,
// planes, bits, compression; 4-byte palette entries). Three 32-bit colour masks follow a
// 40-byte header of compression 3. The palette follows, then the pixels: rows of whole
// 32-bit words, or run-length rows (compression 1 for 8 bits, 2 for 4 bits). Other header
// sizes are refused, as are sizes beyond the limits, before Qt allocates anything.
void CheckBitmapComplete(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EPictureFile("Unable to open file " + Quoted(path));
  const QByteArray header = file.read(54);
  // Not a bitmap at all: Qt's reader says why.
  if (header.size() < 26 || header[0] != 'B' || header[1] != 'M') return;
  const std::uint32_t headerSize = LittleEndian(header, 14, 4);
  const bool core = headerSize == 12;
  if (!core && headerSize != 40 && headerSize != 64 && headerSize != 108 && headerSize != 124)
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": unknown bitmap header of " +
                       std::to_string(headerSize) + " bytes");
  if (!core && header.size() < 54) RefuseShortFile(path);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  std::uint64_t colours = 0;
  if (core) {
    width = static_cast<std::int16_t>(LittleEndian(header, 18, 2));
    height = static_cast<std::int16_t>(LittleEndian(header, 20, 2));
    bits = LittleEndian(header, 24, 2);
  } else {
    width = static_cast<std::int32_t>(LittleEndian(header, 18, 4));
    height = static_cast<std::int32_t>(LittleEndian(header, 22, 4));
    bits = LittleEndian(header, 28, 2);
    compression = LittleEndian(header, 30, 4);
    colours = LittleEndian(header, 46, 4);
  }
  if (width <= 0 || height == 0) RefuseSize(0, 0, path);
  const std::uint64_t columns = static_cast<std::uint64_t>(width);
  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
  CheckPictureSize(columns, rows, path);
  if (bits == 0 || bits > 32)
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " + std::to_string(bits) +
                       " bits a pixel");
  if (colours == 0 && bits <= 8) colours = std::uint64_t{1} << bits;
  if (bits > 8) colours = 0;
  const std::uint64_t masks = headerSize == 40 && compression == 3 ? 12 : 0;
  const std::uint64_t pixels = std::max<std::uint64_t>(
      LittleEndian(header, 10, 4), 14 + headerSize + masks + colours * (core ? 3 : 4));
  const std::uint64_t fileSize = static_cast<std::uint64_t>(file.size());
  if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
    if (!RunLengthRowsComplete(file, pixels, int(bits), columns, rows)) RefuseShortFile(path);
    return;
  }
  const std::uint64_t rowBytes = (columns * bits + 31) / 32 * 4;
  if (fileSize < pixels + rowBytes * rows) RefuseShortFile(path);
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
  // The rows decoded so far, in bands of BandRows: a file that ends early costs the memory
  // of the rows it holds, not of the picture it declares.
  std::vector<QImage> Bands;
  std::vector<JSAMPLE> Row;
  ~TJpegFile() {
    if (Created) jpeg_destroy_decompress(&Info);
    if (File) std::fclose(File);
  }
};

constexpr int BandRows = 64;
// libjpeg's own working memory (a progressive picture keeps all its coefficients, two
// bytes a sample): beyond it the read fails rather than allocating more.
constexpr long JpegWorkingMemory = 256L << 20;

// The picture of the bands, which are freed as they are copied.
QImage JoinBands(std::vector<QImage>& bands, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
  int y = 0;
  for (QImage& band : bands) {
    for (int row = 0; row < band.height() && y < height; ++row, ++y)
      std::memcpy(image.scanLine(y), band.constScanLine(row), std::size_t(width) * 4);
    band = QImage();
  }
  return image;
}

// Decodes the open file into jpeg.Bands; answers false after an error of libjpeg's (its
// text in jpeg.Errors.Text). Raises EPictureFile for a refused size. A picture of more
// than MaxPixels pixels is decoded at 1/2, 1/4 or 1/8 of its size, the first that holds
// at most MaxPixels: libjpeg then scales while it decodes, so a camera's picture of 25 to
// 50 megapixels loads within the same memory as one of 24.
bool DecodeJpeg(TJpegFile& jpeg, const QString& path, QSize& fileSize) {
  if (setjmp(jpeg.Errors.Jump) != 0) return false;
  jpeg_create_decompress(&jpeg.Info);
  jpeg.Created = true;
  jpeg.Info.mem->max_memory_to_use = JpegWorkingMemory;
  jpeg_stdio_src(&jpeg.Info, jpeg.File);
  jpeg_read_header(&jpeg.Info, TRUE);
  const std::uint64_t width = jpeg.Info.image_width;
  const std::uint64_t height = jpeg.Info.image_height;
  if (width == 0 || height == 0 || width > PictureLimits::MaxSide ||
      height > PictureLimits::MaxSide)
    RefuseSize(width, height, path);
  fileSize = QSize(int(width), int(height));
  unsigned denominator = 1;
  while (((width + denominator - 1) / denominator) * ((height + denominator - 1) / denominator) >
         PictureLimits::MaxPixels)
    denominator *= 2;
  jpeg.Info.scale_num = 1;
  jpeg.Info.scale_denom = denominator;
  const bool cmyk =
      jpeg.Info.jpeg_color_space == JCS_CMYK || jpeg.Info.jpeg_color_space == JCS_YCCK;
  jpeg.Info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&jpeg.Info);
  const JDIMENSION outWidth = jpeg.Info.output_width;
  const std::size_t components = std::size_t(jpeg.Info.output_components);
  jpeg.Row.assign(std::size_t(outWidth) * components, 0);
  while (jpeg.Info.output_scanline < jpeg.Info.output_height && !jpeg.Errors.DataMissing) {
    JSAMPROW rows[1] = {jpeg.Row.data()};
    const int y = int(jpeg.Info.output_scanline);
    if (jpeg_read_scanlines(&jpeg.Info, rows, 1) != 1) break;
    if (y % BandRows == 0) {
      jpeg.Bands.emplace_back(int(outWidth), BandRows, QImage::Format_RGB32);
      if (jpeg.Bands.back().isNull()) throw EPictureFile("Unable to create TBitmap buffer");
    }
    auto* out = reinterpret_cast<QRgb*>(jpeg.Bands.back().scanLine(y % BandRows));
    for (JDIMENSION x = 0; x < outWidth; ++x) {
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
QImage ReadJpeg(const QString& path, QSize& fileSize) {
  TJpegFile jpeg;
  jpeg.File = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!jpeg.File) throw EPictureFile("Unable to open file " + Quoted(path));
  jpeg.Info.err = jpeg_std_error(&jpeg.Errors.Manager);
  jpeg.Errors.Manager.error_exit = &JpegFailed;
  jpeg.Errors.Manager.emit_message = &JpegMessage;
  if (!DecodeJpeg(jpeg, path, fileSize))
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " + jpeg.Errors.Text);
  const int width = int(jpeg.Info.output_width);
  const int height = int(jpeg.Info.output_height);
  return JoinBands(jpeg.Bands, width, height);
}

// Rounds half to even, as the frame's size rule asks.
int RoundSide(double side) {
  return std::max(1, static_cast<int>(std::nearbyint(side)));
}

// Every strip (or tile) of the picture must lie within the file: libtiff would leave the
// pixels of one that the file cuts short transparent, which the photo shows black.
void CheckTiffComplete(TIFF* tiff, const QString& path) {
  QFileInfo info(path);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.size());
  const std::uint32_t striles =
      TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (std::uint32_t i = 0; i < striles; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
    if (offset > fileSize || bytes > fileSize - offset) RefuseShortFile(path);
  }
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
  CheckTiffComplete(tiff.get(), path);

  // RGBA8888 keeps the bytes in libtiff's raster order (red, green, blue, alpha), so the
  // raster is read straight into the picture, top row first. The picture starts fully
  // transparent: libtiff makes every pixel it reads opaque (or gives it the file's alpha).
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
  if (image.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
  image.fill(Qt::transparent);
  static_assert(sizeof(std::uint32_t) == 4);
  // Stop-on-error off: a damaged strip does not end the read, so what can be read of the
  // picture is shown. A picture of which nothing could be read is refused.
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

std::optional<QImage> LoadPicture(const QString& path, QSize* fileSize) {
  const QString extension = QFileInfo(path).suffix().toUpper();
  QSize declared;
  std::optional<QImage> picture;
  if (extension == QLatin1String("BMP"))
    picture = ReadBitmap(path);
  else if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
    picture = ReadJpeg(path, declared);
  else if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF"))
    picture = LoadTiffBitmap(path);
  if (fileSize) *fileSize = declared.isValid() ? declared : picture ? picture->size() : QSize();
  return picture;
}

QImage ScaleToFrame(const QImage& image, int width, int height, QSize fileSize) {
  if (!fileSize.isValid()) fileSize = image.size();
  if (image.isNull() || (fileSize.width() <= width && fileSize.height() <= height)) return image;
  // The longer side becomes the frame's height; the other keeps the proportion of the
  // file's picture (a large JPEG is read at a fraction of its size, rounded up).
  const double w = fileSize.width();
  const double h = fileSize.height();
  const QSize size = fileSize.height() > fileSize.width()
                         ? QSize(RoundSide(w * height / h), height)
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
