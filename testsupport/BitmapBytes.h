// Windows bitmaps built byte by byte for the photo readers' tests: the 14-byte file header
// ("BM", file size, two reserved words, the offset of the pixels), then a core header (12
// bytes: size, 16-bit width and height, planes, bits) or an info header (40 bytes: size,
// 32-bit width and height, planes, bits, compression, image size, resolutions, colours), a
// palette, and the pixels, rows bottom up. Also a TIFF directory that declares a size.
#pragma once

#include <QColor>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace BitmapBytes {

// value as size little-endian bytes, zeros beyond its four.
inline std::string Put(std::uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i)
    bytes += char(i < 4 ? value >> (8 * i) & 0xff : 0);
  return bytes;
}

inline std::string FileHeader(std::size_t pixelsAt, std::size_t fileSize) {
  return "BM" + Put(std::uint32_t(fileSize), 4) + Put(0, 4) + Put(std::uint32_t(pixelsAt), 4);
}

// A 24-bit bitmap with a core header, each row padded to 4 bytes.
template <typename TPixel> std::string CoreBitmap(int width, int height, TPixel pixel) {
  std::string rows;
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const QRgb p = pixel(x, y);
      row += {char(qBlue(p)), char(qGreen(p)), char(qRed(p))};
    }
    row.resize((row.size() + 3) / 4 * 4, '\0');
    rows += row;
  }
  const std::string header = Put(12, 4) + Put(std::uint32_t(width), 2) +
                             Put(std::uint32_t(height), 2) + Put(1, 2) + Put(24, 2);
  return FileHeader(26, 26 + rows.size()) + header + rows;
}

// An 8-bit run-length bitmap (compression 1) of a 256-entry grey palette: each row starts
// with its first six pixels stored as they are (escape 0, count 6), then runs of equal
// pixels (count, index), and ends with 0 0; the picture ends with 0 1.
template <typename TIndex> std::string Rle8Bitmap(int width, int height, TIndex index) {
  std::string data;
  for (int y = height - 1; y >= 0; --y) {
    data += {'\0', char(6)};
    for (int x = 0; x < 6; ++x)
      data += char(index(x, y));
    for (int x = 6; x < width;) {
      int run = 1;
      while (x + run < width && run < 255 && index(x + run, y) == index(x, y))
        ++run;
      data += {char(run), char(index(x, y))};
      x += run;
    }
    data += {'\0', '\0'};
  }
  data += {'\0', char(1)};
  std::string palette;
  for (int i = 0; i < 256; ++i)
    palette += {char(i), char(i), char(i), '\0'};
  const std::string header = Put(40, 4) + Put(std::uint32_t(width), 4) +
                             Put(std::uint32_t(height), 4) + Put(1, 2) + Put(8, 2) + Put(1, 4) +
                             Put(std::uint32_t(data.size()), 4) + Put(0, 16);
  const std::size_t pixelsAt = 14 + header.size() + palette.size();
  return FileHeader(pixelsAt, pixelsAt + data.size()) + header + palette + data;
}

// A core-header bitmap declaring 4000 x 4000 pixels at 24 bits, in 1,026 bytes.
inline std::string DeclaredCoreBitmap() {
  std::string bytes = CoreBitmap(2, 2, [](int, int) { return qRgb(40, 40, 40); });
  bytes.replace(18, 4, Put(4000, 2) + Put(4000, 2));
  bytes.resize(1026, '\x40');
  return bytes;
}

// The first third of a 400 x 300 run-length bitmap of vertical and horizontal stripes.
inline std::string FirstThirdOfRle8Bitmap() {
  const std::string whole =
      Rle8Bitmap(400, 300, [](int x, int y) { return (x / 50 * 30 + y / 50 * 7) % 256; });
  return whole.substr(0, whole.size() / 3);
}

// An uncompressed 8-bit grey TIFF of one strip whose directory (little-endian, nine
// entries of tag, type, count 1 and value) declares width x height, without its pixels (of
// samples samples each, the first of them grey, the others extra).
inline std::string DeclaredGreyTiff(std::uint32_t width, std::uint32_t height,
                                    std::uint16_t samples = 1) {
  std::string bytes = std::string("II*\0\x08\0\0\0", 8) + Put(9, 2);
  auto entry = [&bytes](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    bytes += Put(tag, 2) + Put(type, 2) + Put(1, 4) + Put(value, 4);
  };
  const std::uint32_t Short = 3, Long = 4;
  entry(256, Long, width);              // image width
  entry(257, Long, height);             // image length
  entry(258, Short, 8);                 // bits per sample
  entry(259, Short, 1);                 // no compression
  entry(262, Short, 1);                 // black is zero
  entry(273, Long, 8 + 2 + 9 * 12 + 4); // the strip's offset: after the directory
  entry(277, Short, samples);           // samples per pixel
  entry(278, Long, height);             // rows per strip
  // The strip's bytes: those of the picture, or with several samples a pixel only those
  // the file holds.
  entry(279, Long,
        samples > 1 ? 64
                    : std::uint32_t(std::min<std::uint64_t>(std::uint64_t(width) * height,
                                                            0xffffffffu)));
  return bytes + Put(0, 4) + std::string(64, '\x40');
}

// Writes an info-header bitmap of width x height, rows bottom up, a row at a time (a large
// one never in memory whole): 24 bits when palette is empty (pixel(x, y) gives the
// colour), else 8 bits of palette indexes (pixel(x, y) gives the index).
template <typename TPixel>
bool WriteBitmap(const std::string& path, int width, int height, const std::vector<QRgb>& palette,
                 TPixel pixel) {
  const bool indexed = !palette.empty();
  const std::size_t rowBytes = (std::size_t(width) * (indexed ? 1 : 3) + 3) / 4 * 4;
  std::string colours;
  for (const QRgb c : palette)
    colours += {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), '\0'};
  const std::size_t pixelsAt = 14 + 40 + colours.size();
  const std::string header =
      Put(40, 4) + Put(std::uint32_t(width), 4) + Put(std::uint32_t(height), 4) + Put(1, 2) +
      Put(indexed ? 8 : 24, 2) + Put(0, 4) + Put(std::uint32_t(rowBytes * std::size_t(height)), 4) +
      Put(2835, 4) + Put(2835, 4) + Put(std::uint32_t(palette.size()), 4) + Put(0, 4);
  std::ofstream out(path, std::ios::binary);
  out << FileHeader(pixelsAt, pixelsAt + rowBytes * std::size_t(height)) << header << colours;
  std::string row(rowBytes, '\0');
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      if (indexed) {
        row[std::size_t(x)] = char(pixel(x, y));
      } else {
        const QRgb p = pixel(x, y);
        row[3 * std::size_t(x)] = char(qBlue(p));
        row[3 * std::size_t(x) + 1] = char(qGreen(p));
        row[3 * std::size_t(x) + 2] = char(qRed(p));
      }
    }
    out.write(row.data(), std::streamsize(row.size()));
  }
  return bool(out.flush());
}

} // namespace BitmapBytes
