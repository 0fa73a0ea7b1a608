// The photo files of the registers: reading a BMP, JPEG or TIFF picture file, fitting a
// picture into the photo frame, and the Windows BMP stream that blob fields keep.
//
// Every reader refuses a picture before allocating it when its size is beyond the caps
// below, so a damaged or hostile file can neither crash the program nor exhaust memory.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// A picture file that could not be read; what() names the cause.
class EPictureFile : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace PictureLimits {
// A picture is refused, before it is allocated, when a side is 0 or above MaxSide. A
// bitmap or TIFF is refused when it holds more than MaxPixels pixels; a JPEG of more is
// read at 1/2, 1/4 or 1/8 of its size, the first within MaxPixels (the frame shrinks it
// to 161 pixels anyway).
constexpr std::uint32_t MaxSide = 20000;
constexpr std::uint64_t MaxPixels = 24'000'000;
// Qt's image readers (the BMP reader, the blob fields' stream) allocate at most this many
// megabytes for one picture: MaxPixels at four bytes each.
constexpr int ReaderAllocationMb = 96;
} // namespace PictureLimits

// The photo frame of the product forms.
constexpr int PhotoFrameWidth = 361;
constexpr int PhotoFrameHeight = 161;

// Reads a picture file by the upper-cased extension of its name: ".BMP" a Windows bitmap,
// ".JPG" and ".JPEG" a JPEG picture, ".TIF" and ".TIFF" a TIFF picture (LoadTiffBitmap).
// Answers nothing for any other extension. A file that cannot be read raises EPictureFile:
// a size beyond the limits, a bitmap, JPEG or TIFF whose pixel data ends early (its
// missing rows are never made up). fileSize, when given, receives the size the file
// declares, which is the picture's own but for a large JPEG read at a fraction of it.
std::optional<QImage> LoadPicture(const QString& path, QSize* fileSize = nullptr);

// A TIFF file as a 32-bit picture, top row first, read with stop-on-error off: a damaged
// strip does not stop the read, and what can be read is shown. Raises EPictureFile when
// the file cannot be opened, when its size is refused, when a strip lies beyond the end of
// the file, when the picture cannot be allocated, or when not one pixel could be read.
// libtiff's warnings and errors are collected, never printed.
QImage LoadTiffBitmap(const QString& path);
// LoadTiffBitmap, with every failure giving a null picture.
QImage LoadTiffImage(const QString& path);

// A picture within width x height unchanged; a larger one scaled, smoothly, so that its
// longer side is height pixels (a square one: height x height) and the other side keeps
// the proportion (rounded, halves to even, at least one pixel). fileSize, when valid, is
// the size whose proportion counts (LoadPicture's), else the picture's own.
QImage ScaleToFrame(const QImage& image, int width, int height, QSize fileSize = QSize());

// The picture as a 24-bit Windows BMP file's bytes (empty for a null picture), and back:
// bytes that are no readable picture, or one beyond the reader's allocation limit, give a
// null picture.
std::vector<std::uint8_t> BmpStream(const QImage& image);
QImage ImageFromBmpStream(const std::vector<std::uint8_t>& bytes);
