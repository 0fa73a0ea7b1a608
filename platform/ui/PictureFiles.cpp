#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

[[noreturn]] void RefuseShortFile(const QString& path) {
  throw EPictureFile("Unable to read picture " + Quoted(path) +
                     ": the file ends before its pixels");
}

// Rounds half to even, as the frame's size rule asks.
int RoundSide(double side) {
  return std::max(1, static_cast<int>(std::nearbyint(side)));
}

// The size a picture of width x height is read to: fitted to frame, or, without a frame,
// its own (within MaxWholePixels). Sizes beyond the limits are refused here, before
// anything is allocated: a side of 0 as unreadable, a larger one as too large.
QSize ReadSize(std::uint64_t width, std::uint64_t height, QSize frame, const QString& path) {
  if (width == 0 || height == 0)
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": it declares no pixels");
  if (width > PictureLimits::MaxSide || height > PictureLimits::MaxSide ||
      width * height > PictureLimits::MaxPixels ||
      (!frame.isValid() && width * height > PictureLimits::MaxWholePixels))
    throw EPictureTooLarge(width, height, path);
  const QSize size(static_cast<int>(width), static_cast<int>(height));
  return frame.isValid() ? FrameSize(size, frame.width(), frame.height()) : size;
}

// Takes the pixels of a picture, in any order and in pieces, and gives the picture at
// the size it is read to. A picture read at about its own size is kept as it comes; a
// larger one is summed into blocks of whole pixels on the way (the block average keeps
// every pixel's share), to a picture of at least twice the target's sides, which a smooth
// scaling then brings to the target. Its memory is the target's, whatever the picture's.
class TPictureSink {
public:
  TPictureSink(int width, int height, QSize target)
      : FWidth(width), FHeight(height), FTarget(target),
        FStepX(std::max(1, width / (2 * target.width()))),
        FStepY(std::max(1, height / (2 * target.height()))),
        FColumns((width + FStepX - 1) / FStepX), FRows((height + FStepY - 1) / FStepY) {
    if (FStepX == 1 && FStepY == 1) {
      FWhole = QImage(width, height, QImage::Format_RGB32);
      if (FWhole.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
      FWhole.fill(Qt::black);
    } else {
      FSums.assign(std::size_t(FColumns) * std::size_t(FRows) * 3, 0);
    }
  }

  // count pixels of row y from column x on (their alpha is not looked at).
  void Put(int y, int x, int count, const QRgb* pixels) {
    if (y < 0 || y >= FHeight || x < 0 || x >= FWidth) return;
    count = std::min(count, FWidth - x);
    if (!FWhole.isNull()) {
      auto* out = reinterpret_cast<QRgb*>(FWhole.scanLine(y)) + x;
      for (int i = 0; i < count; ++i)
        out[i] = pixels[i] | 0xff000000u;
      return;
    }
    std::uint32_t* row = FSums.data() + std::size_t(y / FStepY) * std::size_t(FColumns) * 3;
    for (int i = 0; i < count; ++i) {
      std::uint32_t* sum = row + std::size_t((x + i) / FStepX) * 3;
      sum[0] += qRed(pixels[i]);
      sum[1] += qGreen(pixels[i]);
      sum[2] += qBlue(pixels[i]);
    }
  }

  QImage Finish() {
    QImage image = std::move(FWhole);
    if (image.isNull()) {
      image = QImage(FColumns, FRows, QImage::Format_RGB32);
      if (image.isNull()) throw EPictureFile("Unable to create TBitmap buffer");
      for (int row = 0; row < FRows; ++row) {
        const std::uint32_t rows = std::uint32_t(std::min(FStepY, FHeight - row * FStepY));
        const std::uint32_t* sum = FSums.data() + std::size_t(row) * std::size_t(FColumns) * 3;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < FColumns; ++column, sum += 3) {
          const std::uint32_t n = rows * std::uint32_t(std::min(FStepX, FWidth - column * FStepX));
          out[column] =
              qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n));
        }
      }
      FSums = {};
    }
    if (image.size() == FTarget) return image;
    return image.scaled(FTarget, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }

private:
  int FWidth, FHeight;
  QSize FTarget;
  int FStepX, FStepY;
  int FColumns, FRows;
  QImage FWhole;
  // Red, green and blue sums of each block, row by row.
  std::vector<std::uint32_t> FSums;
};

std::uint32_t LittleEndian(const QByteArray& bytes, int at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The bytes of a file from a place on, one at a time or a run at a time, through a buffer.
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
  // The next count bytes into out; false when the file ends first.
  bool Read(std::uint8_t* out, std::size_t count) {
    while (count) {
      if (FAt == FBuffer.size()) {
        FBuffer = FFile.read(1 << 16);
        FAt = 0;
        if (FBuffer.isEmpty()) return false;
      }
      const std::size_t n = std::min<std::size_t>(count, std::size_t(FBuffer.size() - FAt));
      std::memcpy(out, FBuffer.constData() + FAt, n);
      FAt += qsizetype(n);
      out += n;
      count -= n;
    }
    return true;
  }

private:
  QFile& FFile;
  QByteArray FBuffer;
  qsizetype FAt = 0;
};

// A Windows bitmap as its headers describe it. The file: a 14-byte file header ("BM", file
// size, two reserved words, the offset of the pixels), then the bitmap header, whose first
// 4 bytes give its size: 12 for the old core header (16-bit width and height, planes, bits
// a pixel; 3-byte palette entries), 40, 64, 108 or 124 for the info headers (32-bit width
// and height, a negative height for rows top down, planes, bits, compression; 4-byte
// palette entries). Colour masks (red, green, blue) stand at byte 54 of the file: after a
// 40-byte header of compression 3 (or 6, with an alpha mask too), within the longer
// headers. The palette follows the header and the masks after it, then the pixels: rows
// of whole 32-bit words, or run-length rows (compression 1 for 8 bits, 2 for 4 bits).
struct TBitmapLayout {
  std::uint64_t Width = 0;
  std::uint64_t Height = 0;
  bool TopDown = false;
  std::uint32_t Bits = 0;
  std::uint32_t Compression = 0;
  std::uint64_t PixelsAt = 0;
  std::array<QRgb, 256> Palette{};
  std::array<std::uint32_t, 3> Masks{};
};

// One colour channel of a packed pixel: where its mask starts and its largest value.
struct TChannel {
  int Shift = 0;
  std::uint32_t Max = 0;
  explicit TChannel(std::uint32_t mask) {
    if (!mask) return;
    while (!(mask >> Shift & 1))
      ++Shift;
    Max = mask >> Shift;
  }
  int Of(std::uint32_t pixel) const {
    return Max ? int(std::uint64_t(pixel >> Shift & Max) * 255 / Max) : 0;
  }
};

TBitmapLayout ReadBitmapLayout(QFile& file, const QString& path) {
  const QByteArray header = file.read(14 + 124 + 16);
  if (header.size() < 26 || header[0] != 'B' || header[1] != 'M')
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": not a Windows bitmap");
  TBitmapLayout layout;
  const std::uint32_t headerSize = LittleEndian(header, 14, 4);
  const bool core = headerSize == 12;
  if (!core && headerSize != 40 && headerSize != 64 && headerSize != 108 && headerSize != 124)
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": unknown bitmap header of " +
                       std::to_string(headerSize) + " bytes");
  if (!core && header.size() < 54) RefuseShortFile(path);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t colours = 0;
  if (core) {
    width = static_cast<std::int16_t>(LittleEndian(header, 18, 2));
    height = static_cast<std::int16_t>(LittleEndian(header, 20, 2));
    layout.Bits = LittleEndian(header, 24, 2);
  } else {
    width = static_cast<std::int32_t>(LittleEndian(header, 18, 4));
    height = static_cast<std::int32_t>(LittleEndian(header, 22, 4));
    layout.Bits = LittleEndian(header, 28, 2);
    layout.Compression = LittleEndian(header, 30, 4);
    colours = LittleEndian(header, 46, 4);
  }
  if (width < 0) width = 0;
  layout.Width = static_cast<std::uint64_t>(width);
  layout.TopDown = height < 0;
  layout.Height = static_cast<std::uint64_t>(height < 0 ? -height : height);
  const std::uint32_t bits = layout.Bits;
  const std::uint32_t compression = layout.Compression;
  const bool packed = compression == 3 || compression == 6;
  const bool known = (compression == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                           bits == 24 || bits == 32)) ||
                     (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                     (packed && !core && (bits == 16 || bits == 32));
  if (!known)
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " + std::to_string(bits) +
                       " bits a pixel, compression " + std::to_string(compression));
  std::uint64_t masks = 0;
  if (packed) {
    masks = headerSize == 40 ? (compression == 6 ? 16 : 12) : 0;
    if (header.size() < 66) RefuseShortFile(path);
    for (int i = 0; i < 3; ++i)
      layout.Masks[std::size_t(i)] = LittleEndian(header, 54 + 4 * i, 4);
  } else if (bits == 16) {
    layout.Masks = {0x7c00, 0x03e0, 0x001f};
  } else if (bits == 32) {
    layout.Masks = {0xff0000, 0xff00, 0xff};
  }
  if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
  if (bits > 8) colours = 0;
  const std::uint64_t paletteAt = 14 + headerSize + masks;
  const std::uint64_t entry = core ? 3 : 4;
  if (colours) {
    file.seek(qint64(paletteAt));
    const QByteArray palette = file.read(qint64(colours * entry));
    if (std::uint64_t(palette.size()) < colours * entry) RefuseShortFile(path);
    for (std::uint64_t i = 0; i < colours; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(palette.constData()) + i * entry;
      layout.Palette[i] = qRgb(p[2], p[1], p[0]);
    }
  }
  for (std::uint64_t i = colours; i < layout.Palette.size(); ++i)
    layout.Palette[i] = qRgb(0, 0, 0);
  layout.PixelsAt =
      std::max<std::uint64_t>(LittleEndian(header, 10, 4), paletteAt + colours * entry);
  return layout;
}

// The rows of an uncompressed bitmap, in the file's order, each converted and handed on.
std::uint64_t BitmapRowBytes(const TBitmapLayout& layout) {
  return (layout.Width * layout.Bits + 31) / 32 * 4;
}

void ReadBitmapRows(QFile& file, const TBitmapLayout& layout, TPictureSink& sink,
                    const QString& path) {
  const std::uint64_t rowBytes = BitmapRowBytes(layout);
  const int width = int(layout.Width);
  const TChannel red(layout.Masks[0]), green(layout.Masks[1]), blue(layout.Masks[2]);
  std::vector<std::uint8_t> bytes(rowBytes);
  std::vector<QRgb> row(layout.Width);
  TByteReader reader(file, layout.PixelsAt);
  for (std::uint64_t r = 0; r < layout.Height; ++r) {
    if (!reader.Read(bytes.data(), bytes.size())) RefuseShortFile(path);
    const std::uint8_t* p = bytes.data();
    switch (layout.Bits) {
    case 1:
    case 4:
    case 8: {
      const int perByte = 8 / int(layout.Bits);
      const unsigned mask = (1u << layout.Bits) - 1;
      for (int x = 0; x < width; ++x) {
        const int shift = 8 - int(layout.Bits) * (x % perByte + 1);
        row[std::size_t(x)] = layout.Palette[p[x / perByte] >> shift & mask];
      }
      break;
    }
    case 16:
      for (int x = 0; x < width; ++x) {
        const std::uint32_t v = std::uint32_t(p[2 * x]) | std::uint32_t(p[2 * x + 1]) << 8;
        row[std::size_t(x)] = qRgb(red.Of(v), green.Of(v), blue.Of(v));
      }
      break;
    case 24:
      for (int x = 0; x < width; ++x)
        row[std::size_t(x)] = qRgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
      break;
    default:
      for (int x = 0; x < width; ++x) {
        const std::uint32_t v = std::uint32_t(p[4 * x]) | std::uint32_t(p[4 * x + 1]) << 8 |
                                std::uint32_t(p[4 * x + 2]) << 16 |
                                std::uint32_t(p[4 * x + 3]) << 24;
        row[std::size_t(x)] = qRgb(red.Of(v), green.Of(v), blue.Of(v));
      }
      break;
    }
    const std::uint64_t y = layout.TopDown ? r : layout.Height - 1 - r;
    sink.Put(int(y), 0, width, row.data());
  }
}

// The run-length rows of a bitmap (4 or 8 bits a pixel), decoded as they come and checked
// to reach their end before the file does. The rows go bottom up, each a series of pairs:
// a count and a colour (count pixels of it; for 4 bits its two halves by turns), or 0 and
// an escape: 0 ends the row, 1 ends the picture, 2 and two bytes jump right and up, 3 to
// 255 are that many pixels stored as they are (padded to a 16-bit boundary). The picture
// is complete at its end mark, after its last row, or where a jump leaves it; pixels the
// runs pass over are black. Without a sink the rows are only
// walked, to check them.
void ReadRunLengthRows(QFile& file, const TBitmapLayout& layout, TPictureSink* sink,
                       const QString& path) {
  const std::uint64_t width = layout.Width;
  const std::uint64_t height = layout.Height;
  const bool eight = layout.Bits == 8;
  // Index 256: a pixel the runs passed over.
  constexpr std::uint16_t Passed = 256;
  std::array<QRgb, 257> palette{};
  std::copy(layout.Palette.begin(), layout.Palette.end(), palette.begin());
  palette[Passed] = qRgb(0, 0, 0);
  std::vector<std::uint16_t> indices(width, Passed);
  std::vector<QRgb> row(width);
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  // Hands row y on (when it lies within the picture) and starts the next one empty.
  auto endRow = [&] {
    if (y < height && sink) {
      for (std::uint64_t i = 0; i < width; ++i)
        row[i] = palette[indices[i]];
      sink->Put(int(layout.TopDown ? y : height - 1 - y), 0, int(width), row.data());
      std::fill(indices.begin(), indices.end(), Passed);
    }
    ++y;
    x = 0;
  };
  auto set = [&](std::uint8_t index) {
    if (x < width) indices[x] = index;
    ++x;
  };
  TByteReader reader(file, layout.PixelsAt);
  std::uint8_t count = 0;
  std::uint8_t escape = 0;
  bool ended = false;
  while (y < height && !ended) {
    if (!reader.Next(count)) {
      if (y + 1 == height && x >= width) break;
      RefuseShortFile(path);
    }
    if (!reader.Next(escape)) RefuseShortFile(path);
    if (count != 0) {
      for (int i = 0; i < count; ++i)
        set(eight ? escape : (i % 2 == 0 ? escape >> 4 : escape & 15));
      continue;
    }
    switch (escape) {
    case 0:
      endRow();
      break;
    case 1:
      ended = true;
      break;
    case 2: {
      std::uint8_t right = 0;
      std::uint8_t up = 0;
      if (!reader.Next(right) || !reader.Next(up)) RefuseShortFile(path);
      const std::uint64_t column = x + right;
      for (int i = 0; i < up && y < height; ++i)
        endRow();
      x = column;
      break;
    }
    default: {
      const std::uint32_t bytes = eight ? escape : (escape + 1u) / 2;
      std::uint8_t stored[256];
      if (!reader.Read(stored, bytes + (bytes & 1))) RefuseShortFile(path);
      for (int i = 0; i < escape; ++i)
        set(eight ? stored[i] : (i % 2 == 0 ? stored[i / 2] >> 4 : stored[i / 2] & 15));
      break;
    }
    }
  }
  while (y < height)
    endRow();
}

QImage ReadBitmap(const QString& path, QSize frame) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EPictureFile("Unable to open file " + Quoted(path));
  const TBitmapLayout layout = ReadBitmapLayout(file, path);
  const QSize size = ReadSize(layout.Width, layout.Height, frame, path);
  // A bitmap whose rows end early is refused before a picture read whole is allocated.
  const bool runs = layout.Compression == 1 || layout.Compression == 2;
  if (runs && !frame.isValid()) ReadRunLengthRows(file, layout, nullptr, path);
  if (!runs &&
      std::uint64_t(file.size()) < layout.PixelsAt + BitmapRowBytes(layout) * layout.Height)
    RefuseShortFile(path);
  TPictureSink sink(int(layout.Width), int(layout.Height), size);
  if (runs)
    ReadRunLengthRows(file, layout, &sink, path);
  else
    ReadBitmapRows(file, layout, sink, path);
  return sink.Finish();
}

// libjpeg's errors end the read through a jump; its warnings of missing data (the file
// ends early, a data segment stops short) are noted, for such a picture has no pixels for
// its rest: libjpeg would fill them grey.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  bool DataMissing = false;
  // libjpeg refuses a side beyond its own limit (65,500 pixels) while reading the headers.
  bool TooLarge = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

void JpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->Text);
  errors->TooLarge = info->err->msg_code == JERR_IMAGE_TOO_BIG;
  std::longjmp(errors->Jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    errors->DataMissing = true;
}

// The byte ranges of a JPEG file that hold its progressive refinement scans of the AC
// coefficients (a scan whose spectral selection starts above 0): each from its SOS marker
// to the marker after its entropy-coded data. The file: markers FF xx, most followed by a
// 16-bit big-endian length that counts itself; SOS's segment (component count, a pair of
// bytes for each component, spectral start and end, approximation) is followed by the
// coded data, in which FF 00 stands for FF and FF D0 to FF D7 are restart markers.
std::vector<std::pair<std::uint64_t, std::uint64_t>> AcScanRanges(std::FILE* file) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<unsigned char> buffer(1 << 16);
  std::size_t have = 0;
  std::size_t at = 0;
  std::uint64_t consumed = 0; // file bytes before buffer[0]
  std::rewind(file);
  auto next = [&](std::uint8_t& byte) {
    if (at == have) {
      consumed += have;
      have = std::fread(buffer.data(), 1, buffer.size(), file);
      at = 0;
      if (have == 0) return false;
    }
    byte = buffer[at++];
    return true;
  };
  auto position = [&] { return consumed + at; };
  auto skip = [&](std::uint32_t count) {
    std::uint8_t byte = 0;
    for (std::uint32_t i = 0; i < count; ++i)
      if (!next(byte)) return false;
    return true;
  };
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  if (!next(a) || !next(b) || a != 0xff || b != 0xd8) return ranges;
  // The next marker's code, after any fill bytes; its FF at markerAt.
  std::uint64_t markerAt = 0;
  auto marker = [&](std::uint8_t& code) {
    do {
      if (!next(code)) return false;
    } while (code != 0xff);
    markerAt = position() - 1;
    do {
      if (!next(code)) return false;
    } while (code == 0xff);
    return true;
  };
  std::uint8_t code = 0;
  bool pending = false;
  for (;;) {
    if (!pending && !marker(code)) return ranges;
    pending = false;
    if (code == 0xd9) return ranges;
    if (code == 0x00 || code == 0x01 || code == 0xd8 || (code >= 0xd0 && code <= 0xd7)) continue;
    std::uint8_t hi = 0;
    std::uint8_t lo = 0;
    if (!next(hi) || !next(lo)) return ranges;
    const std::uint32_t length = std::uint32_t(hi) << 8 | lo;
    if (length < 2) return ranges;
    if (code != 0xda) {
      if (!skip(length - 2)) return ranges;
      continue;
    }
    const std::uint64_t scanAt = markerAt;
    std::uint8_t components = 0;
    std::uint8_t spectralStart = 0;
    if (length < 6 || !next(components) || length < 6u + 2u * components ||
        !skip(2u * components) || !next(spectralStart) || !skip(length - 4 - 2u * components))
      return ranges;
    // The coded data runs to the next marker that is no restart.
    for (;;) {
      if (!marker(code)) {
        if (spectralStart > 0) ranges.emplace_back(scanAt, position());
        return ranges;
      }
      if (code != 0x00 && !(code >= 0xd0 && code <= 0xd7)) break;
    }
    if (spectralStart > 0) ranges.emplace_back(scanAt, markerAt);
    pending = true;
  }
}

// libjpeg's source: the file, leaving out the byte ranges in Skips once Skipping is set.
// A read never runs into a range, so that setting Skipping after the headers leaves out
// the ranges still ahead.
struct TJpegSource {
  jpeg_source_mgr Manager{};
  std::FILE* File = nullptr;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Skips;
  bool Skipping = false;
  std::uint64_t At = 0;
  std::size_t NextSkip = 0;
  std::vector<JOCTET> Buffer = std::vector<JOCTET>(1 << 16);
};

void StartSource(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TJpegSource*>(info->src);
  source->At = 0;
  source->NextSkip = 0;
  source->Manager.bytes_in_buffer = 0;
  source->Manager.next_input_byte = nullptr;
}

boolean FillSource(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TJpegSource*>(info->src);
  const auto& skips = source->Skips;
  std::uint64_t boundary = UINT64_MAX;
  for (;;) {
    while (source->NextSkip < skips.size() && skips[source->NextSkip].second <= source->At)
      ++source->NextSkip;
    const std::size_t i = source->NextSkip;
    if (i < skips.size() && skips[i].first <= source->At) {
      if (source->Skipping) {
        source->At = skips[i].second;
        continue;
      }
      boundary = i + 1 < skips.size() ? skips[i + 1].first : UINT64_MAX;
    } else if (i < skips.size()) {
      boundary = skips[i].first;
    }
    break;
  }
  const std::size_t want =
      std::size_t(std::min<std::uint64_t>(source->Buffer.size(), boundary - source->At));
  std::size_t got = 0;
  if (fseeko(source->File, off_t(source->At), SEEK_SET) == 0)
    got = std::fread(source->Buffer.data(), 1, want, source->File);
  if (got == 0) {
    if (source->At == 0) ERREXIT(info, JERR_INPUT_EMPTY);
    // As libjpeg's own file source: a warning, and an end marker in place of the rest.
    WARNMS(info, JWRN_JPEG_EOF);
    source->Buffer[0] = 0xff;
    source->Buffer[1] = JPEG_EOI;
    got = 2;
  } else {
    source->At += got;
  }
  source->Manager.next_input_byte = source->Buffer.data();
  source->Manager.bytes_in_buffer = got;
  return TRUE;
}

void SkipSource(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  while (count > long(source->bytes_in_buffer)) {
    count -= long(source->bytes_in_buffer);
    FillSource(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= std::size_t(count);
}

void EndSource(j_decompress_ptr) {}

// A coefficient array of a multi-scan JPEG that keeps only each block's DC coefficient:
// libjpeg holds a whole multi-scan picture's coefficients (128 bytes a block) until its
// last scan, 650 MB for a progressive 12000 x 9000 one, but the picture read at 1/8 of its
// size takes each block's average alone, which the DC coefficient is. The rows libjpeg
// asks for are lent as full blocks (their AC coefficients zero) and their DC coefficients
// taken back when it asks for others. The progressive scans that refine AC coefficients
// read the ones already there and are left out of the file (AcScanRanges); the scans that
// bring AC coefficients first only write them.
//
// The DC coefficients are kept in pieces of PieceRows rows of blocks, each made when a row
// of it is first written: a file that declares a large picture and ends early costs what
// it wrote, not what it declared (rows never written read as 0).
struct TDcArray {
  static constexpr JDIMENSION PieceRows = 16;
  JDIMENSION BlocksPerRow = 0;
  JDIMENSION Rows = 0;
  JDIMENSION MaxAccess = 0;
  std::vector<std::unique_ptr<JCOEF[]>> Dc;
  std::vector<JCOEF> Window; // MaxAccess rows of blocks
  std::vector<JBLOCKROW> RowPointers;
  JDIMENSION First = 0;
  JDIMENSION Count = 0;
  bool Dirty = false;
};

// Everything the read changes lives here, in memory whose address libjpeg holds: a
// longjmp back to the read's start leaves it as it was last written.
struct TJpegFile {
  std::FILE* File = nullptr;
  jpeg_decompress_struct Info{};
  bool Created = false;
  TJpegErrors Errors;
  TJpegSource Source;
  std::vector<std::unique_ptr<TDcArray>> DcArrays;
  std::vector<JSAMPLE> Row;
  std::vector<QRgb> Pixels;
  std::unique_ptr<TPictureSink> Sink;
  ~TJpegFile() {
    if (Created) jpeg_destroy_decompress(&Info);
    if (File) std::fclose(File);
  }
};

TJpegFile& JpegOf(j_common_ptr info) {
  return *static_cast<TJpegFile*>(info->client_data);
}

jvirt_barray_ptr RequestDcArray(j_common_ptr info, int, boolean, JDIMENSION blocksPerRow,
                                JDIMENSION rows, JDIMENSION maxAccess) {
  TJpegFile& jpeg = JpegOf(info);
  auto array = std::make_unique<TDcArray>();
  try {
    array->BlocksPerRow = blocksPerRow;
    array->Rows = rows;
    array->MaxAccess = maxAccess;
    array->Dc.resize((std::size_t(rows) + TDcArray::PieceRows - 1) / TDcArray::PieceRows);
    array->Window.assign(std::size_t(blocksPerRow) * maxAccess * DCTSIZE2, 0);
    for (JDIMENSION r = 0; r < maxAccess; ++r)
      array->RowPointers.push_back(reinterpret_cast<JBLOCKROW>(
          array->Window.data() + std::size_t(r) * blocksPerRow * DCTSIZE2));
    jpeg.DcArrays.push_back(std::move(array));
  } catch (const std::bad_alloc&) {
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
  return reinterpret_cast<jvirt_barray_ptr>(jpeg.DcArrays.back().get());
}

void RealizeNothing(j_common_ptr) {}

JBLOCKARRAY AccessDcArray(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION first,
                          JDIMENSION count, boolean writable) {
  auto& array = *reinterpret_cast<TDcArray*>(handle);
  if (count > array.MaxAccess || first + count > array.Rows || first + count < first)
    ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
  // The file ended: the read fails in any case, so the rows still to come are not made.
  if (JpegOf(info).Errors.DataMissing) ERREXIT(info, JERR_INPUT_EOF);
  if (first != array.First || count != array.Count) {
    const std::size_t perRow = array.BlocksPerRow;
    // The DC coefficient of block b of row r: in its piece, or none yet.
    auto dc = [&array, perRow](JDIMENSION r, std::size_t b, bool make) -> JCOEF* {
      std::unique_ptr<JCOEF[]>& piece = array.Dc[r / TDcArray::PieceRows];
      if (!piece) {
        if (!make) return nullptr;
        piece = std::make_unique<JCOEF[]>(perRow * TDcArray::PieceRows);
      }
      return piece.get() + std::size_t(r % TDcArray::PieceRows) * perRow + b;
    };
    try {
      if (array.Dirty)
        for (JDIMENSION r = 0; r < array.Count; ++r)
          for (std::size_t b = 0; b < perRow; ++b)
            *dc(array.First + r, b, true) = array.RowPointers[r][b][0];
    } catch (const std::bad_alloc&) {
      ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
    for (JDIMENSION r = 0; r < count; ++r) {
      std::memset(array.RowPointers[r], 0, perRow * sizeof(JBLOCK));
      for (std::size_t b = 0; b < perRow; ++b)
        if (const JCOEF* kept = dc(first + r, b, false)) array.RowPointers[r][b][0] = *kept;
    }
    array.First = first;
    array.Count = count;
    array.Dirty = false;
  }
  if (writable) array.Dirty = true;
  return array.RowPointers.data();
}

// libjpeg's own working memory for a picture (a multi-scan one keeps all its coefficients,
// two bytes a sample): a picture that needs more is read through DC arrays. Such a picture
// (11 megapixels and more at 4:4:4) is read at 1/8 anyway, where its blocks' averages are
// all that counts.
constexpr long JpegWorkingMemory = 64L << 20;
constexpr long JpegMemoryMargin = 16L << 20;

// The memory libjpeg's coefficient arrays of the picture whose headers were read take:
// none for a picture of one scan, a block of 64 coefficients for each 8 x 8 samples of
// every component (rounded to whole units of its sampling) for one of several.
std::uint64_t CoefficientBytes(jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(&info)) return 0;
  std::uint64_t bytes = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    const std::uint64_t across = (std::uint64_t(c.width_in_blocks) + c.h_samp_factor - 1) /
                                 c.h_samp_factor * c.h_samp_factor;
    const std::uint64_t down = (std::uint64_t(c.height_in_blocks) + c.v_samp_factor - 1) /
                               c.v_samp_factor * c.v_samp_factor;
    bytes += across * down * sizeof(JBLOCK);
  }
  return bytes;
}

// Decodes the open file into jpeg.Sink; answers false after an error of libjpeg's (its
// text in jpeg.Errors.Text). Raises EPictureFile for a refused size (before the jump is
// armed again: nothing of libjpeg's is running then). The picture is decoded at 1/2, 1/4
// or 1/8 of its size, the smallest that is still twice the target's size: libjpeg then
// scales while it decodes. A multi-scan picture whose coefficients would not fit
// libjpeg's working memory is decoded at 1/8 through DC arrays.
bool DecodeJpeg(TJpegFile& jpeg, const QString& path, QSize frame) {
  if (setjmp(jpeg.Errors.Jump) != 0) return false;
  jpeg_create_decompress(&jpeg.Info);
  jpeg.Created = true;
  jpeg.Info.client_data = &jpeg;
  // libjpeg counts what it has allocated already against this: the margin keeps a
  // picture whose coefficients take JpegWorkingMemory in memory, rather than asking for
  // the backing store it does not have.
  jpeg.Info.mem->max_memory_to_use = JpegWorkingMemory + JpegMemoryMargin;
  jpeg.Source.File = jpeg.File;
  jpeg.Source.Manager.init_source = &StartSource;
  jpeg.Source.Manager.fill_input_buffer = &FillSource;
  jpeg.Source.Manager.skip_input_data = &SkipSource;
  jpeg.Source.Manager.resync_to_restart = &jpeg_resync_to_restart;
  jpeg.Source.Manager.term_source = &EndSource;
  jpeg.Info.src = &jpeg.Source.Manager;
  jpeg_read_header(&jpeg.Info, TRUE);
  const std::uint64_t width = jpeg.Info.image_width;
  const std::uint64_t height = jpeg.Info.image_height;
  const QSize target = ReadSize(width, height, frame, path);
  const bool dcOnly = CoefficientBytes(jpeg.Info) > std::uint64_t(JpegWorkingMemory);
  if (dcOnly) {
    // Read again from the start, leaving out the scans that refine AC coefficients.
    jpeg.Source.Skips = AcScanRanges(jpeg.File);
    jpeg.Source.Skipping = true;
    jpeg_abort_decompress(&jpeg.Info);
    jpeg_read_header(&jpeg.Info, TRUE);
    jpeg.Info.mem->request_virt_barray = &RequestDcArray;
    jpeg.Info.mem->realize_virt_arrays = &RealizeNothing;
    jpeg.Info.mem->access_virt_barray = &AccessDcArray;
    jpeg.Info.do_block_smoothing = FALSE;
  }
  unsigned denominator = dcOnly ? 8 : 1;
  while (denominator < 8 &&
         (width + 2 * denominator - 1) / (2 * denominator) >= 2 * std::uint64_t(target.width()) &&
         (height + 2 * denominator - 1) / (2 * denominator) >= 2 * std::uint64_t(target.height()))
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
  jpeg.Pixels.assign(outWidth, 0);
  jpeg.Sink = std::make_unique<TPictureSink>(int(outWidth), int(jpeg.Info.output_height), target);
  while (jpeg.Info.output_scanline < jpeg.Info.output_height && !jpeg.Errors.DataMissing) {
    JSAMPROW rows[1] = {jpeg.Row.data()};
    const int y = int(jpeg.Info.output_scanline);
    if (jpeg_read_scanlines(&jpeg.Info, rows, 1) != 1) break;
    for (JDIMENSION x = 0; x < outWidth; ++x) {
      const JSAMPLE* p = jpeg.Row.data() + std::size_t(x) * components;
      // Adobe's CMYK JPEGs store the inks inverted: the colour is each value times K.
      jpeg.Pixels[x] = cmyk ? qRgb(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255)
                            : qRgb(p[0], p[1], p[2]);
    }
    jpeg.Sink->Put(y, 0, int(outWidth), jpeg.Pixels.data());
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
QImage ReadJpeg(const QString& path, QSize frame) {
  TJpegFile jpeg;
  jpeg.File = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!jpeg.File) throw EPictureFile("Unable to open file " + Quoted(path));
  jpeg.Info.err = jpeg_std_error(&jpeg.Errors.Manager);
  jpeg.Errors.Manager.error_exit = &JpegFailed;
  jpeg.Errors.Manager.emit_message = &JpegMessage;
  if (!DecodeJpeg(jpeg, path, frame)) {
    if (jpeg.Errors.TooLarge)
      throw EPictureTooLarge(jpeg.Info.image_width, jpeg.Info.image_height, path);
    throw EPictureFile("Unable to read picture " + Quoted(path) + ": " + jpeg.Errors.Text);
  }
  return jpeg.Sink->Finish();
}

// ---- TIFF strips and tiles decoded as they are read ------------------------------------

// The compressed bytes of one strip or tile, read from the file a piece at a time: libtiff
// would read a strip or tile whole before decoding any of it.
class TStrileBytes {
public:
  TStrileBytes(int file, std::uint64_t offset, std::uint64_t count)
      : FFile(file), FAt(offset), FEnd(offset + count), FBuffer(1 << 16) {}
  // The next piece of at most 64 KB; empty at the end of the strip or tile, or when the
  // file cannot be read there.
  std::pair<const std::uint8_t*, std::size_t> Next() {
    if (FPos < FHave) {
      const std::size_t at = FPos;
      FPos = FHave;
      return {FBuffer.data() + at, FHave - at};
    }
    FHave = FPos = 0;
    if (FAt >= FEnd) return {nullptr, 0};
    const std::size_t want = std::size_t(std::min<std::uint64_t>(FBuffer.size(), FEnd - FAt));
    const ssize_t got = ::pread(FFile, FBuffer.data(), want, off_t(FAt));
    if (got <= 0) {
      FAt = FEnd;
      return {nullptr, 0};
    }
    FAt += std::uint64_t(got);
    FHave = FPos = std::size_t(got);
    return {FBuffer.data(), FHave};
  }
  bool Byte(std::uint8_t& byte) {
    if (FPos == FHave) {
      const auto piece = Next();
      if (!piece.second) return false;
      FPos = 0;
    }
    byte = FBuffer[FPos++];
    return true;
  }

private:
  int FFile;
  std::uint64_t FAt, FEnd;
  std::vector<std::uint8_t> FBuffer;
  std::size_t FPos = 0;
  std::size_t FHave = 0;
};

// One strip or tile decoded a row at a time. Read answers false when the data ends or is
// damaged before count more bytes: the rest of the strip or tile is then not read.
class TStrileDecoder {
public:
  explicit TStrileDecoder(TStrileBytes bytes) : FBytes(std::move(bytes)) {}
  virtual ~TStrileDecoder() = default;
  virtual bool Read(std::uint8_t* out, std::size_t count) = 0;

protected:
  TStrileBytes FBytes;
};

class TPlainDecoder : public TStrileDecoder {
public:
  using TStrileDecoder::TStrileDecoder;
  bool Read(std::uint8_t* out, std::size_t count) override {
    while (count) {
      if (FAt == FPiece.second) {
        FPiece = FBytes.Next();
        FAt = 0;
        if (!FPiece.second) return false;
      }
      const std::size_t n = std::min(count, FPiece.second - FAt);
      std::memcpy(out, FPiece.first + FAt, n);
      FAt += n;
      out += n;
      count -= n;
    }
    return true;
  }

private:
  std::pair<const std::uint8_t*, std::size_t> FPiece{nullptr, 0};
  std::size_t FAt = 0;
};

// PackBits: a signed count byte n, then n + 1 bytes as they are (n >= 0), or one byte
// repeated 1 - n times (n < 0); -128 is nothing.
class TPackBitsDecoder : public TStrileDecoder {
public:
  using TStrileDecoder::TStrileDecoder;
  bool Read(std::uint8_t* out, std::size_t count) override {
    while (count) {
      if (FRepeat) {
        const std::size_t n = std::min<std::size_t>(count, FRepeat);
        std::memset(out, FValue, n);
        FRepeat -= n;
        out += n;
        count -= n;
      } else if (FLiteral) {
        if (!FBytes.Byte(*out)) return false;
        ++out;
        --count;
        --FLiteral;
      } else {
        std::uint8_t header = 0;
        if (!FBytes.Byte(header)) return false;
        const int n = static_cast<std::int8_t>(header);
        if (n >= 0) {
          FLiteral = std::size_t(n) + 1;
        } else if (n != -128) {
          if (!FBytes.Byte(FValue)) return false;
          FRepeat = std::size_t(1 - n);
        }
      }
    }
    return true;
  }

private:
  std::size_t FLiteral = 0;
  std::size_t FRepeat = 0;
  std::uint8_t FValue = 0;
};

// Deflate (zlib's stream, as TIFF's compression 8 and 32946 store it).
class TDeflateDecoder : public TStrileDecoder {
public:
  explicit TDeflateDecoder(TStrileBytes bytes) : TStrileDecoder(std::move(bytes)) {
    FReady = inflateInit(&FStream) == Z_OK;
  }
  ~TDeflateDecoder() override {
    if (FReady) inflateEnd(&FStream);
  }
  bool Read(std::uint8_t* out, std::size_t count) override {
    if (!FReady) return false;
    FStream.next_out = out;
    FStream.avail_out = uInt(count);
    while (FStream.avail_out) {
      if (!FStream.avail_in) {
        const auto piece = FBytes.Next();
        if (!piece.second) return Fail();
        FStream.next_in = const_cast<Bytef*>(piece.first);
        FStream.avail_in = uInt(piece.second);
      }
      const int result = inflate(&FStream, Z_NO_FLUSH);
      if (result == Z_STREAM_END && FStream.avail_out) return Fail();
      if (result != Z_OK && result != Z_STREAM_END) return Fail();
    }
    return true;
  }

private:
  bool Fail() {
    inflateEnd(&FStream);
    FReady = false;
    return false;
  }
  z_stream FStream{};
  bool FReady = false;
};

// LZW as TIFF stores it: codes of 9 to 12 bits, most significant bit first; 256 clears the
// table, 257 ends the data, and each further code adds the string of the code before it
// and the first byte of its own; the codes grow a bit wide one code before the table
// needs it. The old-style variant (its data starts with 0 and then an odd byte) packs
// the codes from the least significant bit on and grows them when the table needs it.
class TLzwDecoder : public TStrileDecoder {
public:
  using TStrileDecoder::TStrileDecoder;
  bool Read(std::uint8_t* out, std::size_t count) override {
    while (count) {
      if (FPendingAt < FPendingLength) {
        const std::size_t n = std::min(count, FPendingLength - FPendingAt);
        std::memcpy(out, FPending.data() + FPendingAt, n);
        FPendingAt += n;
        out += n;
        count -= n;
        continue;
      }
      if (FEnded || !Decode()) {
        FEnded = true;
        return false;
      }
    }
    return true;
  }

private:
  static constexpr int Clear = 256;
  static constexpr int End = 257;
  static constexpr int TableSize = 4096;

  bool Code(int& code) {
    if (!FStarted) {
      FStarted = true;
      std::uint8_t first = 0;
      if (!FBytes.Byte(first)) return false;
      std::uint8_t second = 0;
      const bool more = FBytes.Byte(second);
      FOldStyle = more && first == 0 && (second & 1);
      Push(first);
      if (more) Push(second);
    }
    while (FHeld < FWidth) {
      std::uint8_t byte = 0;
      if (!FBytes.Byte(byte)) return false;
      Push(byte);
    }
    if (FOldStyle) {
      code = int(FBits & ((1u << FWidth) - 1));
      FBits >>= FWidth;
    } else {
      code = int(FBits >> (FHeld - FWidth) & ((1u << FWidth) - 1));
    }
    FHeld -= FWidth;
    return true;
  }
  void Push(std::uint8_t byte) {
    if (FOldStyle)
      FBits |= std::uint32_t(byte) << FHeld;
    else
      FBits = FBits << 8 | byte;
    FHeld += 8;
  }
  // Writes the string of code into the pending bytes.
  void Expand(int code, std::size_t extra) {
    const std::size_t length = FLength[std::size_t(code)];
    FPendingLength = length + extra;
    FPendingAt = 0;
    for (std::size_t i = length; i-- > 0;) {
      FPending[i] = FSuffix[std::size_t(code)];
      code = FPrefix[std::size_t(code)];
    }
  }
  // The next code's string into the pending bytes; false at the end or on damage.
  bool Decode() {
    if (!FInitialised) {
      for (int i = 0; i < 256; ++i) {
        FSuffix[std::size_t(i)] = std::uint8_t(i);
        FLength[std::size_t(i)] = 1;
      }
      FInitialised = true;
    }
    for (;;) {
      int code = 0;
      if (!Code(code)) return false;
      if (code == Clear) {
        FNext = 258;
        FWidth = 9;
        FOld = -1;
        continue;
      }
      if (code == End) return false;
      if (FOld < 0) {
        if (code >= 256) return false;
        Expand(code, 0);
        FOld = code;
        return true;
      }
      if (code > FNext || (code == FNext && FNext >= TableSize)) return false;
      std::uint8_t first = 0;
      if (code < FNext) {
        Expand(code, 0);
        first = FPending[0];
      } else {
        Expand(FOld, 1);
        first = FPending[0];
        FPending[FPendingLength - 1] = first;
      }
      if (FNext < TableSize) {
        FPrefix[std::size_t(FNext)] = std::uint16_t(FOld);
        FSuffix[std::size_t(FNext)] = first;
        FLength[std::size_t(FNext)] = std::uint16_t(FLength[std::size_t(FOld)] + 1);
        ++FNext;
        const int grow = FOldStyle ? (1 << FWidth) : (1 << FWidth) - 1;
        if (FNext >= grow && FWidth < 12) ++FWidth;
      }
      FOld = code;
      return true;
    }
  }

  std::array<std::uint16_t, TableSize> FPrefix{};
  std::array<std::uint8_t, TableSize> FSuffix{};
  std::array<std::uint16_t, TableSize> FLength{};
  std::array<std::uint8_t, TableSize + 1> FPending{};
  std::size_t FPendingLength = 0;
  std::size_t FPendingAt = 0;
  bool FInitialised = false;
  bool FStarted = false;
  bool FOldStyle = false;
  bool FEnded = false;
  std::uint64_t FBits = 0;
  int FHeld = 0;
  int FWidth = 9;
  int FNext = 258;
  int FOld = -1;
};

// How the rows of a TIFF's strips or tiles are decoded here, when they can be: the
// compressions without rows of their own (none, PackBits, LZW, Deflate), the bytes in
// their usual bit order, samples of whole bytes or fewer bits, undone horizontal
// differencing of 8, 16 or 32 bits, and no subsampled colour.
struct TTiffRows {
  bool Usable = false;
  std::uint16_t Compression = COMPRESSION_NONE;
  std::uint16_t Predictor = PREDICTOR_NONE;
  std::uint16_t Bits = 8;
  std::uint16_t Samples = 1; // a row's samples a pixel: all of them, or one of a plane
  bool Swapped = false;

  std::unique_ptr<TStrileDecoder> Decoder(TStrileBytes bytes) const {
    switch (Compression) {
    case COMPRESSION_LZW:
      return std::make_unique<TLzwDecoder>(std::move(bytes));
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
      return std::make_unique<TDeflateDecoder>(std::move(bytes));
    case COMPRESSION_PACKBITS:
      return std::make_unique<TPackBitsDecoder>(std::move(bytes));
    default:
      return std::make_unique<TPlainDecoder>(std::move(bytes));
    }
  }

  // A decoded row as libtiff hands it on: samples of 16 and 32 bits in the machine's byte
  // order, then the differences of the horizontal predictor added up.
  template <typename T> void Finish(std::uint8_t* row, std::size_t bytes) const {
    const std::size_t count = bytes / sizeof(T);
    T* values = reinterpret_cast<T*>(row);
    if (Swapped && sizeof(T) > 1)
      for (std::size_t i = 0; i < count; ++i) {
        T value{};
        std::memcpy(&value, values + i, sizeof(T));
        if constexpr (sizeof(T) == 2)
          value = T(__builtin_bswap16(value));
        else if constexpr (sizeof(T) == 4)
          value = T(__builtin_bswap32(value));
        std::memcpy(values + i, &value, sizeof(T));
      }
    if (Predictor == PREDICTOR_HORIZONTAL)
      for (std::size_t i = Samples; i < count; ++i)
        values[i] = T(values[i] + values[i - Samples]);
  }
  void Finish(std::uint8_t* row, std::size_t bytes) const {
    if (Bits == 16)
      Finish<std::uint16_t>(row, bytes);
    else if (Bits == 32)
      Finish<std::uint32_t>(row, bytes);
    else if (Bits == 8)
      Finish<std::uint8_t>(row, bytes);
  }
};

TTiffRows TiffRowsOf(TIFF* tiff, const TIFFRGBAImage& image, bool separate) {
  TTiffRows rows;
  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  std::uint16_t subX = 1;
  std::uint16_t subY = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &rows.Compression);
  const std::uint16_t c = rows.Compression;
  // The predictor is a tag of the LZW and Deflate codecs alone: asked of another, libtiff
  // answers with an error or with another codec's state.
  if (c == COMPRESSION_LZW || c == COMPRESSION_DEFLATE || c == COMPRESSION_ADOBE_DEFLATE)
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &rows.Predictor);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  if (image.photometric == PHOTOMETRIC_YCBCR)
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &subX, &subY);
  rows.Bits = image.bitspersample;
  rows.Samples = separate ? 1 : image.samplesperpixel;
  rows.Swapped = TIFFIsByteSwapped(tiff) != 0;
  const bool bits = rows.Bits == 1 || rows.Bits == 2 || rows.Bits == 4 || rows.Bits == 8 ||
                    rows.Bits == 16 || rows.Bits == 32;
  rows.Usable = (c == COMPRESSION_NONE || c == COMPRESSION_LZW || c == COMPRESSION_DEFLATE ||
                 c == COMPRESSION_ADOBE_DEFLATE || c == COMPRESSION_PACKBITS) &&
                fillOrder == FILLORDER_MSB2LSB && bits && subX == 1 && subY == 1 &&
                (rows.Predictor == PREDICTOR_NONE ||
                 (rows.Predictor == PREDICTOR_HORIZONTAL && rows.Bits >= 8)) &&
                (separate ? image.put.separate != nullptr : image.put.contig != nullptr);
  return rows;
}

// Every strip (or tile) of the picture must lie within the file: libtiff would leave the
// pixels of one that the file cuts short transparent, which the photo shows black.
// Answers the largest strip's or tile's size in the file.
std::uint64_t CheckTiffComplete(TIFF* tiff, const QString& path) {
  QFileInfo info(path);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.size());
  const std::uint32_t striles =
      TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint64_t largest = 0;
  for (std::uint32_t i = 0; i < striles; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
    if (offset > fileSize || bytes > fileSize - offset) RefuseShortFile(path);
    largest = std::max(largest, bytes);
  }
  return largest;
}

// The raster libtiff fills at a time, in bytes: a band of whole strips, or of a row of
// tiles taken a few tiles across at a time.
constexpr std::uint64_t TiffBandBytes = 16u << 20;
// What libtiff's own reading of a band takes: the raster, a strip or tile decoded (one for
// each plane it reads of a picture stored plane by plane) and the largest strip or tile as
// the file holds it, which libtiff reads whole. Up to TiffWorkingBytes a picture is read
// so; beyond, its rows are decoded here where they can be, else libtiff may take up to
// TiffMostBytes, and a picture that needs more is too large.
constexpr std::uint64_t TiffWorkingBytes = 32u << 20;
constexpr std::uint64_t TiffMostBytes = 128u << 20;
// A pixel of more bytes than this (all its samples) is refused as too large: the readers
// convert at most four samples, and a file that declares hundreds of them a pixel makes a
// small picture cost gigabytes to decode.
constexpr std::uint64_t TiffMaxPixelBytes = 64;

// A TIFF picture through libtiff's RGBA conversion (any photometric, bit depth,
// compression and orientation it knows), band by band where libtiff's reading of a band
// costs little, otherwise row by row: the strips and tiles of the compressions without
// rows of their own decoded here as they are read (TTiffRows), those of others row by row
// through libtiff when their strips are small enough. A picture costs a band and a strip
// or tile as stored, never the whole; one that cannot be read within that is too large.
// Stop-on-error off: a damaged strip does not end the read, and what can be read is shown
// (the pixels of a strip not read come out black); a picture of which no pixel is read is
// refused. libtiff's raster pixels hold red, green, blue and alpha from the lowest byte on.
QImage ReadTiff(const QString& path, QSize frame) {
  InstallTiffHandlers();
  TiffComplaint.clear();
  const QByteArray name = QFile::encodeName(path);
  // "m": read through the file, not a mapping of it, which would count the whole file
  // as the process's memory.
  std::unique_ptr<TIFF, TTiffCloser> tiff(TIFFOpen(name.constData(), "rm"));
  if (!tiff) throw EPictureFile("Unable to open file " + Quoted(path));

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  // Refused before any allocation: the sizes come from the file.
  const QSize target = ReadSize(width, height, frame, path);
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  if ((std::uint64_t(samples) * bits + 7) / 8 > TiffMaxPixelBytes)
    throw EPictureTooLarge(width, height, path);
  const std::uint64_t largestStrile = CheckTiffComplete(tiff.get(), path);

  char message[1024] = {};
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageOK(tiff.get(), message) ||
      !TIFFRGBAImageBegin(&image, tiff.get(), /*stopOnError=*/0, message))
    throw EPictureFile("Unable to read " + Quoted(path) + ": " + message);
  struct TEnd {
    TIFFRGBAImage& Image;
    ~TEnd() { TIFFRGBAImageEnd(&Image); }
  } end{image};
  image.req_orientation = ORIENTATION_TOPLEFT;
  // Rows stored bottom first come back top first within each band, and rows stored right
  // to left come back left to right within it.
  const std::uint16_t orientation = image.orientation;
  const bool bottomFirst =
      orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
      orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
  const bool rightFirst =
      orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
      orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;

  TPictureSink sink(int(width), int(height), target);
  bool anyPixel = false;
  std::vector<QRgb> pixels;
  // count pixels of the stored row y from the stored column x on, given left to right as
  // shown (a row stored right to left reversed already).
  auto deliver = [&](std::uint32_t y, std::uint32_t x, std::uint32_t count,
                     const std::uint32_t* raster) {
    pixels.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t p = raster[i];
      anyPixel = anyPixel || TIFFGetA(p) != 0;
      pixels[i] = qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
    }
    sink.Put(int(bottomFirst ? height - 1 - y : y), int(rightFirst ? width - x - count : x),
             int(count), pixels.data());
  };

  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  std::uint16_t subX = 1;
  std::uint16_t subY = 1;
  if (image.photometric == PHOTOMETRIC_YCBCR)
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_YCBCRSUBSAMPLING, &subX, &subY);
  const bool tiled = TIFFIsTiled(tiff.get());
  std::uint32_t strileWidth = width;
  std::uint32_t strileRows = 0;
  std::uint32_t bandColumns = width;
  if (tiled) {
    TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &strileWidth);
    TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &strileRows);
    strileWidth = std::max<std::uint32_t>(strileWidth, 1);
    const std::uint64_t tiles =
        TiffBandBytes / (4 * std::uint64_t(strileWidth) * std::max<std::uint32_t>(strileRows, 1));
    bandColumns = std::uint32_t(
        std::min<std::uint64_t>(width, std::max<std::uint64_t>(tiles, 1) * strileWidth));
  } else {
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &strileRows);
  }
  const std::uint32_t bandRows = std::clamp<std::uint32_t>(strileRows, 1, height);
  strileRows = std::max<std::uint32_t>(strileRows, 1);

  // libtiff's band: the raster, a decoded strip or tile for each plane it reads (three, or
  // four with alpha, of a picture stored plane by plane) and the largest one as stored.
  const std::uint64_t raster = std::uint64_t(bandColumns) * bandRows * 4;
  const std::uint64_t decoded =
      tiled ? TIFFTileSize64(tiff.get()) : TIFFVStripSize64(tiff.get(), bandRows);
  const std::uint64_t libtiffBytes =
      raster + decoded * (separate ? (image.alpha ? 4 : 3) : 1) + largestStrile;
  const TTiffRows rows = TiffRowsOf(tiff.get(), image, separate);

  const std::uint64_t lineBytes = tiled ? 0 : TIFFScanlineSize64(tiff.get());
  const bool byLines =
      !tiled && !separate && subX == 1 && subY == 1 && largestStrile + lineBytes <= TiffMostBytes;
  const bool byBands = raster <= TiffBandBytes && libtiffBytes <= TiffWorkingBytes;
  if (byBands ||
      (!rows.Usable && !byLines && raster <= 4 * TiffBandBytes && libtiffBytes <= TiffMostBytes)) {
    std::vector<std::uint32_t> band(std::size_t(bandColumns) * bandRows);
    for (std::uint32_t top = 0; top < height; top += bandRows) {
      const std::uint32_t rowsHere = std::min(bandRows, height - top);
      for (std::uint32_t left = 0; left < width; left += bandColumns) {
        const std::uint32_t columns = std::min(bandColumns, width - left);
        std::fill(band.begin(), band.end(), 0);
        image.row_offset = int(top);
        image.col_offset = int(left);
        TIFFRGBAImageGet(&image, band.data(), columns, rowsHere);
        // The band comes top row first and left column first, as shown.
        for (std::uint32_t r = 0; r < rowsHere; ++r)
          deliver(bottomFirst ? top + rowsHere - 1 - r : top + r, left, columns,
                  band.data() + std::size_t(r) * columns);
      }
    }
  } else if (rows.Usable) {
    // A strip or tile at a time, each plane of it through a decoder of its own, a row of
    // each at a time: the memory of a row, whatever the strips and tiles.
    const std::uint64_t rowBytes =
        tiled ? TIFFTileRowSize64(tiff.get()) : TIFFScanlineSize64(tiff.get());
    if (rowBytes == 0 || rowBytes > TiffMaxPixelBytes * (std::uint64_t(1) << 16))
      throw EPictureTooLarge(width, height, path);
    const int colours = image.photometric == PHOTOMETRIC_MINISWHITE ||
                                image.photometric == PHOTOMETRIC_MINISBLACK ||
                                image.photometric == PHOTOMETRIC_PALETTE
                            ? 1
                            : 3;
    // libtiff's separate conversions take red, green, blue (grey: one plane for all three)
    // and, with alpha, the plane after the colours.
    const int planes = separate ? colours + (image.alpha ? 1 : 0) : 1;
    if (planes > image.samplesperpixel)
      throw EPictureFile("Unable to read " + Quoted(path) + ": " + std::to_string(planes) +
                         " planes of " + std::to_string(image.samplesperpixel) + " samples");
    auto planeRows = std::vector<std::vector<std::uint8_t>>(
        std::size_t(planes), std::vector<std::uint8_t>(std::size_t(rowBytes)));
    const std::uint32_t columnsMost = std::min(strileWidth, width);
    std::vector<std::uint32_t> converted(columnsMost);
    const int file = TIFFFileno(tiff.get());
    for (std::uint32_t top = 0; top < height; top += strileRows)
      for (std::uint32_t left = 0; left < width; left += strileWidth) {
        const std::uint32_t rowsHere = std::min(strileRows, height - top);
        const std::uint32_t columns = std::min(strileWidth, width - left);
        std::vector<std::unique_ptr<TStrileDecoder>> decoders;
        for (int p = 0; p < planes; ++p) {
          const std::uint32_t strile =
              tiled ? TIFFComputeTile(tiff.get(), left, top, 0, std::uint16_t(p))
                    : TIFFComputeStrip(tiff.get(), top, std::uint16_t(p));
          decoders.push_back(
              rows.Decoder(TStrileBytes(file, TIFFGetStrileOffset(tiff.get(), strile),
                                        TIFFGetStrileByteCount(tiff.get(), strile))));
        }
        for (std::uint32_t r = 0; r < rowsHere; ++r) {
          bool read = true;
          for (int p = 0; p < planes && read; ++p) {
            std::uint8_t* row = planeRows[std::size_t(p)].data();
            read = decoders[std::size_t(p)]->Read(row, rowBytes);
            if (read) rows.Finish(row, rowBytes);
          }
          if (!read) break;
          std::fill(converted.begin(), converted.end(), 0);
          if (separate) {
            std::uint8_t* red = planeRows[0].data();
            std::uint8_t* green = colours > 1 ? planeRows[1].data() : red;
            std::uint8_t* blue = colours > 1 ? planeRows[2].data() : red;
            std::uint8_t* alpha = image.alpha ? planeRows[std::size_t(colours)].data() : nullptr;
            (*image.put.separate)(&image, converted.data(), 0, 0, columns, 1, 0, 0, red, green,
                                  blue, alpha);
          } else {
            (*image.put.contig)(&image, converted.data(), 0, 0, columns, 1, 0, 0,
                                planeRows[0].data());
          }
          if (rightFirst) std::reverse(converted.begin(), converted.begin() + columns);
          deliver(top + r, left, columns, converted.data());
        }
      }
  } else if (byLines) {
    // Strips of another compression larger than a band: their rows one at a time through
    // libtiff, which reads a strip whole, each converted by the routine libtiff picked.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    std::vector<std::uint32_t> converted(width);
    for (std::uint32_t row = 0; row < height; ++row) {
      std::fill(converted.begin(), converted.end(), 0);
      if (TIFFReadScanline(tiff.get(), line.data(), row, 0) == 1)
        (*image.put.contig)(&image, converted.data(), 0, 0, width, 1, 0, 0, line.data());
      if (rightFirst) std::reverse(converted.begin(), converted.end());
      deliver(row, 0, width, converted.data());
    }
  } else {
    throw EPictureTooLarge(width, height, path);
  }
  if (!anyPixel)
    throw EPictureFile("Unable to read " + Quoted(path) + ": " +
                       (TiffComplaint.empty() ? std::string("no readable pixel") : TiffComplaint));
  return sink.Finish();
}
} // namespace

EPictureTooLarge::EPictureTooLarge(std::uint64_t width, std::uint64_t height, const QString& path)
    : EPictureFile("Refused picture size " + std::to_string(width) + " x " +
                   std::to_string(height) + " in " + Quoted(path)),
      FWidth(width), FHeight(height) {}

QSize FrameSize(QSize size, int width, int height) {
  if (size.width() <= width && size.height() <= height) return size;
  // The longer side becomes the frame's height; the other keeps the proportion.
  const double w = size.width();
  const double h = size.height();
  return size.height() > size.width() ? QSize(RoundSide(w * height / h), height)
                                      : QSize(height, RoundSide(h * height / w));
}

QImage LoadTiffBitmap(const QString& path) {
  return ReadTiff(path, QSize());
}

QImage LoadTiffImage(const QString& path) {
  try {
    return LoadTiffBitmap(path);
  } catch (const EPictureFile&) {
    return QImage();
  }
}

std::optional<QImage> LoadPicture(const QString& path, QSize frame) {
  const QString extension = QFileInfo(path).suffix().toUpper();
  if (extension == QLatin1String("BMP")) return ReadBitmap(path, frame);
  if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
    return ReadJpeg(path, frame);
  if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF"))
    return ReadTiff(path, frame);
  return std::nullopt;
}

QImage ScaleToFrame(const QImage& image, int width, int height) {
  if (image.isNull()) return image;
  const QSize size = FrameSize(image.size(), width, height);
  if (size == image.size()) return image;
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
