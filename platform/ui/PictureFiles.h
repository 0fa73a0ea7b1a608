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
// Qt's image readers (BMP, JPEG) allocate at most this many megabytes for one picture.
constexpr int ReaderAllocationMb = 128;
// A TIFF picture is refused when a side is 0 or above MaxSide, or when it holds more than
// MaxPixels pixels.
constexpr std::uint32_t MaxSide = 20000;
constexpr std::uint64_t MaxPixels = 50'000'000;
} // namespace PictureLimits

// The photo frame of the product forms.
constexpr int PhotoFrameWidth = 361;
constexpr int PhotoFrameHeight = 161;

// Reads a picture file by the upper-cased extension of its name: ".BMP" a Windows bitmap,
// ".JPG" and ".JPEG" a JPEG picture, ".TIF" and ".TIFF" a TIFF picture (LoadTiffImage).
// Answers nothing for any other extension. A BMP or JPEG file that cannot be read raises
// EPictureFile; a TIFF file that cannot be read gives a null picture.
std::optional<QImage> LoadPicture(const QString& path);

// A TIFF file as a 32-bit picture, top row first. Raises EPictureFile when the file cannot
// be opened, when its size is refused, when the picture cannot be allocated, or on the
// first read error (a truncated or damaged strip). libtiff's warnings and errors are
// collected, never printed.
QImage LoadTiffBitmap(const QString& path);
// LoadTiffBitmap, with every failure giving a null picture.
QImage LoadTiffImage(const QString& path);

// A picture within width x height unchanged; a larger one scaled, smoothly, to the largest
// size within width x height of its own proportions (each side rounded, halves to even,
// at least one pixel).
QImage ScaleToFrame(const QImage& image, int width, int height);

// The picture as a 24-bit Windows BMP file's bytes (empty for a null picture), and back:
// bytes that are no readable picture, or one beyond the reader's allocation limit, give a
// null picture.
std::vector<std::uint8_t> BmpStream(const QImage& image);
QImage ImageFromBmpStream(const std::vector<std::uint8_t>& bytes);
