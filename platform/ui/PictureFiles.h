// The photo files of the registers: reading a BMP, JPEG or TIFF picture file, fitting a
// picture into the photo frame, and the Windows BMP stream that blob fields keep.
//
// A picture is read row by row (a bitmap), band by band (a TIFF's strips or tiles) or
// scaled while it is decoded (a JPEG), and shrunk on the way to the frame, so that the
// memory a read takes does not grow with the picture: a 200-megapixel scan costs what a
// 2-megapixel one does. Every reader checks the size a file declares before it allocates.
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

// A whole picture file whose declared size is beyond what the readers take.
class EPictureTooLarge : public EPictureFile {
public:
  EPictureTooLarge(std::uint64_t width, std::uint64_t height, const QString& path);
  std::uint64_t Width() const { return FWidth; }
  std::uint64_t Height() const { return FHeight; }

private:
  std::uint64_t FWidth;
  std::uint64_t FHeight;
};

namespace PictureLimits {
// A picture is refused before it is allocated when a side is 0 (unreadable) or above
// MaxSide, or when it holds more than MaxPixels pixels (too large): reading it shrinks it
// on the way, so these bound the time a read takes, not its memory.
constexpr std::uint32_t MaxSide = 65535;
constexpr std::uint64_t MaxPixels = 1'000'000'000;
// A picture read at its full size (no frame given) holds at most this many pixels.
constexpr std::uint64_t MaxWholePixels = 24'000'000;
// Qt's image reader of the blob fields' stream allocates at most this many megabytes for
// one picture: MaxWholePixels at four bytes each.
constexpr int ReaderAllocationMb = 96;
} // namespace PictureLimits

// The photo frame of the product forms.
constexpr int PhotoFrameWidth = 361;
constexpr int PhotoFrameHeight = 161;

// The size a picture of size gets in a frame of width x height: within it unchanged;
// larger, its longer side becomes height pixels (a square one: height x height) and the
// other keeps the proportion (rounded, halves to even, at least one pixel).
QSize FrameSize(QSize size, int width, int height);

// Reads a picture file by the upper-cased extension of its name: ".BMP" a Windows bitmap,
// ".JPG" and ".JPEG" a JPEG picture, ".TIF" and ".TIFF" a TIFF picture. Answers nothing
// for any other extension. With a valid frame the picture comes fitted to it (FrameSize),
// shrunk while it is read; without one at its full size, at most MaxWholePixels. A file
// that cannot be read raises EPictureFile, one whose size is beyond the limits
// EPictureTooLarge: a bitmap, JPEG or TIFF whose pixel data ends early is unreadable (its
// missing rows are never made up).
std::optional<QImage> LoadPicture(const QString& path, QSize frame = QSize());

// A TIFF file as a 32-bit picture at its full size, top row first, read with
// stop-on-error off: a damaged strip does not stop the read, and what can be read is
// shown. Raises EPictureFile when the file cannot be opened, when its size is refused,
// when a strip lies beyond the end of the file, or when not one pixel could be read.
// libtiff's warnings and errors are collected, never printed.
QImage LoadTiffBitmap(const QString& path);
// LoadTiffBitmap, with every failure giving a null picture.
QImage LoadTiffImage(const QString& path);

// The picture fitted to a frame of width x height (FrameSize), scaled smoothly.
QImage ScaleToFrame(const QImage& image, int width, int height);

// The picture as a 24-bit Windows BMP file's bytes (empty for a null picture), and back:
// bytes that are no readable picture, or one beyond the reader's allocation limit, give a
// null picture.
std::vector<std::uint8_t> BmpStream(const QImage& image);
QImage ImageFromBmpStream(const std::vector<std::uint8_t>& bytes);
