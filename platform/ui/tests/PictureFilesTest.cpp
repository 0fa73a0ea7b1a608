// The photo files: the readers over small pictures on disk (sound, damaged and hostile),
// the frame's size rule and the BMP stream of the blob fields.
#include "PictureFiles.h"

#include "BitmapBytes.h"
#include "KillHarness.h"
#include "TestDir.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// libjpeg's header needs the standard types first.
#include <jpeglib.h>
#include <zlib.h>

namespace {

const QString Pictures = QStringLiteral(ORMIDAL_PICTURES);

const QSize Frame(PhotoFrameWidth, PhotoFrameHeight);

QString Fixture(const char* name) {
  return Pictures + "/" + name;
}

// The 4 x 3 picture the fixtures hold: four 2 x 2 blocks of one colour each, every pixel
// lightened by its place in its block.
QRgb Expected(int x, int y) {
  static const int blocks[2][2][3] = {{{200, 40, 40}, {40, 60, 200}},
                                      {{60, 180, 60}, {220, 200, 40}}};
  const int* c = blocks[y / 2][x / 2];
  const int d = (x % 2) * 8 + (y % 2) * 4;
  return qRgb(c[0] + d, c[1] + d, c[2] + d);
}

void ExpectFixturePixels(const QImage& image, int tolerance, const char* name) {
  ASSERT_EQ(image.size(), QSize(4, 3)) << name;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const QRgb got = image.pixel(x, y);
      const QRgb want = Expected(x, y);
      EXPECT_LE(std::abs(qRed(got) - qRed(want)), tolerance) << name << " " << x << "," << y;
      EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), tolerance) << name << " " << x << "," << y;
      EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), tolerance) << name << " " << x << "," << y;
    }
}

// The process's resident size in kB: the current one, or the peak since ResetPeak.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

TEST(PictureFilesTest, TheThreeFormatsLoadToTheSamePixels) {
  TTestDir dir;
  // The extension chooses the reader whatever its case and its long form.
  std::filesystem::copy_file(Fixture("pixels.jpg").toStdString(), dir / "photo.jpeg");
  std::filesystem::copy_file(Fixture("pixels.tif").toStdString(), dir / "scan.TIFF");
  const struct {
    QString Path;
    int Tolerance;
  } cases[] = {
      {Fixture("pixels.bmp"), 0},
      {Fixture("pixels.tif"), 0},
      {QString::fromStdString(dir / "scan.TIFF"), 0},
      {Fixture("pixels.jpg"), 12},
      {QString::fromStdString(dir / "photo.jpeg"), 12},
  };
  for (const auto& c : cases) {
    const std::optional<QImage> image = LoadPicture(c.Path);
    ASSERT_TRUE(image.has_value()) << c.Path.toStdString();
    ExpectFixturePixels(*image, c.Tolerance, c.Path.toStdString().c_str());
  }
  // Any other extension is no picture file of the forms.
  std::filesystem::copy_file(Fixture("pixels.bmp").toStdString(), dir / "pixels.png");
  EXPECT_FALSE(LoadPicture(QString::fromStdString(dir / "pixels.png")).has_value());
}

TEST(PictureFilesTest, DamagedOrHostileTiffFilesAreRefusedWithinLittleMemory) {
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  for (const char* name : {"huge.tif", "empty.tif", "notes.tif", "missing.tif"}) {
    EXPECT_THROW(LoadPicture(Fixture(name)), EPictureFile) << name;
    EXPECT_THROW(LoadTiffBitmap(Fixture(name)), EPictureFile) << name;
    EXPECT_TRUE(LoadTiffImage(Fixture(name)).isNull()) << name;
  }
  if (peakReset) {
    EXPECT_LT(StatusKb("VmHWM:") - before, 10 * 1024) << "kB beyond the start";
  }
}

// An uncompressed 8-bit grey TIFF of one row per strip, the directory before the pixels,
// so that cutting the file short cuts only pixel rows. Row y, column x holds pixel(x, y).
std::string GreyTiff(int width, int height, int (*pixel)(int, int)) {
  std::string bytes("II*\0", 4);
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes += char(value >> (8 * i) & 0xff);
  };
  put(8, 4);
  const std::uint32_t entries = 9;
  const std::uint32_t offsets = 8 + 2 + entries * 12 + 4;
  const std::uint32_t counts = offsets + 4 * std::uint32_t(height);
  const std::uint32_t data = counts + 4 * std::uint32_t(height);
  put(entries, 2);
  auto entry = [&put](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                      std::uint32_t value) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
  };
  const std::uint32_t Short = 3, Long = 4;
  entry(256, Long, 1, std::uint32_t(width));        // image width
  entry(257, Long, 1, std::uint32_t(height));       // image length
  entry(258, Short, 1, 8);                          // bits per sample
  entry(259, Short, 1, 1);                          // no compression
  entry(262, Short, 1, 1);                          // black is zero
  entry(273, Long, std::uint32_t(height), offsets); // strip offsets
  entry(277, Short, 1, 1);                          // samples per pixel
  entry(278, Long, 1, 1);                           // rows per strip
  entry(279, Long, std::uint32_t(height), counts);  // strip byte counts
  put(0, 4);
  for (int y = 0; y < height; ++y)
    put(data + std::uint32_t(y * width), 4);
  for (int y = 0; y < height; ++y)
    put(std::uint32_t(width), 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bytes += char(pixel(x, y));
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A TIFF whose strips the file cuts short is refused, as is one without any: its missing
// rows would show black.
TEST(PictureFilesTest, ATiffCutShortIsRefused) {
  TTestDir dir;
  auto grey = [](int x, int y) { return 20 * y + x; };
  const std::string whole = GreyTiff(8, 8, grey);
  const size_t pixelsAt = whole.size() - 64;
  WriteFile(dir / "whole.tif", whole);
  WriteFile(dir / "half.tif", whole.substr(0, pixelsAt + 4 * 8)); // rows 0 to 3
  WriteFile(dir / "none.tif", whole.substr(0, pixelsAt));
  const std::optional<QImage> image = LoadPicture(QString::fromStdString(dir / "whole.tif"));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), QSize(8, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image->pixel(x, y), qRgb(grey(x, y), grey(x, y), grey(x, y))) << x << "," << y;
  for (const char* name : {"half.tif", "none.tif"}) {
    EXPECT_THROW(LoadPicture(QString::fromStdString(dir / name)), EPictureFile) << name;
    EXPECT_TRUE(LoadTiffImage(QString::fromStdString(dir / name)).isNull()) << name;
  }
}

// The bytes of picture saved in format.
std::string Saved(const QImage& picture, const char* format, int quality = -1) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format, quality);
  return data.toStdString();
}

// A bitmap or JPEG whose pixel data ends early is refused, never made up, also one that
// declares 25 megapixels and holds a few: before its pixels are allocated.
TEST(PictureFilesTest, TruncatedOrOversizedBitmapsAndJpegsAreRefused) {
  TTestDir dir;
  QImage picture(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  const std::string bmp = Saved(picture, "BMP");
  const std::string jpeg = Saved(picture, "JPEG", 90);
  ASSERT_GT(bmp.size(), 300000u);
  ASSERT_GT(jpeg.size(), 2000u);
  // A JPEG whose frame header declares 5000 x 5000 pixels (25 megapixels).
  std::string declared = Saved(QImage(16, 16, QImage::Format_RGB32), "JPEG");
  const size_t frame = declared.find("\xff\xc0");
  ASSERT_NE(frame, std::string::npos);
  for (size_t at : {frame + 5, frame + 7}) {
    declared[at] = char(5000 >> 8);
    declared[at + 1] = char(5000 & 0xff);
  }
  WriteFile(dir / "whole.bmp", bmp);
  WriteFile(dir / "whole.jpg", jpeg);
  WriteFile(dir / "short.bmp", bmp.substr(0, 1024));
  WriteFile(dir / "short.jpg", jpeg.substr(0, jpeg.size() / 2));
  WriteFile(dir / "declared.jpg", declared);
  WriteFile(dir / "declared154.jpg", declared.substr(0, 154));

  for (const char* name : {"whole.bmp", "whole.jpg"}) {
    const std::optional<QImage> image = LoadPicture(QString::fromStdString(dir / name));
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_EQ(image->size(), QSize(400, 300)) << name;
  }
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  for (const char* name : {"short.bmp", "short.jpg", "declared.jpg", "declared154.jpg"}) {
    EXPECT_THROW(LoadPicture(QString::fromStdString(dir / name), Frame), EPictureFile) << name;
    try {
      LoadPicture(QString::fromStdString(dir / name), Frame);
    } catch (const EPictureTooLarge&) {
      ADD_FAILURE() << name << " is no picture too large";
    } catch (const EPictureFile&) {
    }
  }
  if (peakReset) {
    EXPECT_LT(StatusKb("VmHWM:") - before, 10 * 1024) << "kB beyond the start";
  }
}

// A photo of 20 megapixels (5000 x 4000) loads fitted to the frame, its longer side 161:
// 4000 x 161 / 5000 = 128.8, so 161 x 129. Whole, it is refused as too large beyond 24
// megapixels.
TEST(PictureFilesTest, ATwentyMegapixelPhotoLoadsFittedToTheFrame) {
  TTestDir dir;
  QImage picture(5000, 4000, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  WriteFile(dir / "camera.jpg", Saved(picture, "JPEG", 50));
  picture = QImage(5000, 5000, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  WriteFile(dir / "square.jpg", Saved(picture, "JPEG", 50));
  picture = QImage();
  const std::optional<QImage> photo =
      LoadPicture(QString::fromStdString(dir / "camera.jpg"), Frame);
  ASSERT_TRUE(photo.has_value());
  EXPECT_EQ(photo->size(), QSize(161, 129));
  const QColor middle = photo->pixel(80, 64);
  EXPECT_LE(std::abs(middle.green() - QColor(Qt::darkCyan).green()), 4);
  EXPECT_LE(std::abs(middle.red() - QColor(Qt::darkCyan).red()), 4);
  EXPECT_EQ(LoadPicture(QString::fromStdString(dir / "camera.jpg"))->size(), QSize(5000, 4000));
  try {
    LoadPicture(QString::fromStdString(dir / "square.jpg"));
    ADD_FAILURE() << "25 megapixels read whole";
  } catch (const EPictureTooLarge& large) {
    EXPECT_EQ(large.Width(), 5000u);
    EXPECT_EQ(large.Height(), 5000u);
  }
}

// A bitmap with a core header or run-length rows loads when it is whole; cut short, also
// one declaring 4000 x 4000 or 4800 x 4800 pixels in a few bytes, it is refused before its
// pixels are allocated: its missing rows would come out black.
TEST(PictureFilesTest, CoreHeaderAndRunLengthBitmapsMustHoldAllTheirRows) {
  using namespace BitmapBytes;
  TTestDir dir;
  auto colour = [](int x, int y) { return qRgb(10 * x, 40 * y, 200); };
  auto grey = [](int x, int y) { return (x / 50 * 30 + y / 50 * 7 + (x < 6 ? x : 0)) % 256; };
  const std::string core = CoreBitmap(5, 3, colour);
  const std::string rle = Rle8Bitmap(400, 300, grey);
  WriteFile(dir / "core.bmp", core);
  WriteFile(dir / "rle.bmp", rle);
  {
    const std::optional<QImage> image = LoadPicture(QString::fromStdString(dir / "core.bmp"));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(image->pixel(x, y), colour(x, y)) << x << "," << y;
  }
  {
    const std::optional<QImage> image = LoadPicture(QString::fromStdString(dir / "rle.bmp"));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(400, 300));
    for (const QPoint at : {QPoint(0, 0), QPoint(3, 0), QPoint(399, 0), QPoint(120, 150),
                            QPoint(0, 299), QPoint(399, 299)}) {
      const int g = grey(at.x(), at.y());
      EXPECT_EQ(image->pixel(at), qRgb(g, g, g)) << at.x() << "," << at.y();
    }
  }

  // 4800 x 4800 of runs of 255 pixels, cut at 2,000 bytes.
  std::string declaredRle = Rle8Bitmap(6, 1, grey);
  declaredRle.replace(18, 8, Put(4800, 4) + Put(4800, 4));
  declaredRle.resize(declaredRle.size() - 4);
  while (declaredRle.size() < 2000)
    declaredRle += {char(255), char(90)};
  declaredRle.resize(2000);
  const struct {
    const char* Name;
    std::string Bytes;
  } refused[] = {
      {"core-short.bmp", core.substr(0, core.size() - 1)},
      {"rle-third.bmp", rle.substr(0, rle.size() / 3)},
      {"rle-no-end.bmp", rle.substr(0, rle.size() - 2 - 2 - 2 * 8)}, // the last row's runs
      {"core-4000.bmp", DeclaredCoreBitmap()},
      {"rle-4800.bmp", declaredRle},
  };
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  for (const auto& c : refused) {
    WriteFile(dir / c.Name, c.Bytes);
    EXPECT_THROW(LoadPicture(QString::fromStdString(dir / c.Name)), EPictureFile) << c.Name;
  }
  if (peakReset) {
    EXPECT_LT(StatusKb("VmHWM:") - before, 10 * 1024) << "kB beyond the start";
  }
}

TEST(PictureFilesTest, AnUnreadableBitmapOrJpegRaisesTheReadError) {
  TTestDir dir;
  std::filesystem::copy_file(Fixture("broken.bmp").toStdString(), dir / "broken.jpg");
  for (const QString& path :
       {Fixture("broken.bmp"), QString::fromStdString(dir / "broken.jpg"), Fixture("missing.bmp")})
    EXPECT_THROW(LoadPicture(path), EPictureFile) << path.toStdString();
}

// A picture within 361 x 161 stays; a larger one gets 161 pixels on its longer side and
// the other side in proportion, rounded: 161 x 161 / 362 = 71.6 gives 72.
TEST(PictureFilesTest, ScaleToFrameKeepsSmallPicturesAndGivesLargeOnes161OnTheLongerSide) {
  const struct {
    QSize From, To;
  } cases[] = {
      {{361, 161}, {361, 161}}, {{300, 150}, {300, 150}}, {{362, 161}, {161, 72}},
      {{400, 100}, {161, 40}},  {{1000, 400}, {161, 64}}, {{200, 200}, {161, 161}},
      {{161, 400}, {65, 161}},  {{1, 5000}, {1, 161}},    {{5000, 1}, {161, 1}},
  };
  for (const auto& c : cases) {
    QImage image(c.From, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QImage scaled = ScaleToFrame(image, PhotoFrameWidth, PhotoFrameHeight);
    EXPECT_EQ(scaled.size(), c.To) << c.From.width() << " x " << c.From.height();
    EXPECT_EQ(QColor(scaled.pixel(scaled.width() / 2, scaled.height() / 2)), QColor(Qt::darkCyan));
  }
  EXPECT_TRUE(ScaleToFrame(QImage(), PhotoFrameWidth, PhotoFrameHeight).isNull());
}

TEST(PictureFilesTest, TheBmpStreamIsATwentyFourBitBitmapThatReadsBackEqual) {
  const std::optional<QImage> source = LoadPicture(Fixture("pixels.bmp"));
  ASSERT_TRUE(source.has_value());
  const std::vector<std::uint8_t> bytes = BmpStream(*source);
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[28], 24) << "bits per pixel";
  ExpectFixturePixels(ImageFromBmpStream(bytes), 0, "stream");

  EXPECT_TRUE(BmpStream(QImage()).empty());
  EXPECT_TRUE(ImageFromBmpStream({}).isNull());
  EXPECT_TRUE(ImageFromBmpStream({'B', 'M', 0xff, 0xff, 0xff, 0xff, 0, 0}).isNull());
}

// The large pictures: four quarters of distinct colours, each pixel 16 lighter or darker
// than its quarter's colour by turns (a checkerboard, so that the files carry fine detail
// whose average is the quarter's colour).
const QRgb QuarterColours[4] = {qRgb(200, 40, 40), qRgb(40, 190, 60), qRgb(40, 50, 200),
                                qRgb(210, 200, 50)};

int Quarter(int x, int y, int width, int height) {
  return (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
}

QRgb Textured(QRgb colour, bool lighter) {
  const int d = lighter ? 16 : -16;
  return qRgb(qRed(colour) + d, qGreen(colour) + d, qBlue(colour) + d);
}

QRgb QuarterPixel(int x, int y, int width, int height) {
  return Textured(QuarterColours[Quarter(x, y, width, height)], (x + y) % 2 == 0);
}

// The eight colours of the quarters' pixels as a palette: index 2 q + (x + y) % 2.
std::vector<QRgb> QuarterPalette() {
  std::vector<QRgb> palette;
  for (const QRgb colour : QuarterColours)
    for (const bool lighter : {true, false})
      palette.push_back(Textured(colour, lighter));
  return palette;
}

// How a test TIFF stores the quarters beyond its compression: with noise (each sample
// up to 16 above or below, at random, so that the file does not compress much and its
// average stays the quarter's colour), plane by plane, with differences of neighbours
// (the horizontal predictor), or in another orientation (the stored pixels arranged so
// that the picture shown is the quarters).
struct TTiffStorage {
  bool Noise = false;
  bool Separate = false;
  std::uint16_t Predictor = PREDICTOR_NONE;
  std::uint16_t Orientation = ORIENTATION_TOPLEFT;
};

int Noise(int x, int y, int sample) {
  std::uint32_t h = std::uint32_t(x) * 0x9e3779b1u ^ std::uint32_t(y) * 0x85ebca77u ^
                    std::uint32_t(sample) * 0xc2b2ae3du;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return int(h % 33) - 16;
}

// A TIFF written a row at a time through libtiff: 8-bit RGB (or grey, of the quarters'
// green), rowsPerStrip rows a strip (0: libtiff's choice), or tiles of tile x tile.
bool WriteQuarterTiff(const std::string& path, int width, int height, int rowsPerStrip, int tile,
                      std::uint16_t compression, bool grey, const TTiffStorage& storage = {}) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w8"),
                                              [](TIFF* t) { TIFFClose(t); });
  if (!tiff) return false;
  TIFF* t = tiff.get();
  const int samples = grey ? 1 : 3;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG,
               storage.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, storage.Orientation);
  if (storage.Predictor != PREDICTOR_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, storage.Predictor);
  const bool mirrored =
      storage.Orientation == ORIENTATION_TOPRIGHT || storage.Orientation == ORIENTATION_BOTRIGHT;
  const bool upsideDown =
      storage.Orientation == ORIENTATION_BOTRIGHT || storage.Orientation == ORIENTATION_BOTLEFT;
  std::vector<std::uint8_t> row(std::size_t(width) * std::size_t(samples));
  auto fill = [&](int y) {
    for (int x = 0; x < width; ++x) {
      const QRgb p = QuarterPixel(mirrored ? width - 1 - x : x, upsideDown ? height - 1 - y : y,
                                  width, height);
      std::uint8_t* out = row.data() + std::size_t(x) * std::size_t(samples);
      if (grey) {
        out[0] = std::uint8_t(qGreen(p));
      } else {
        out[0] = std::uint8_t(qRed(p));
        out[1] = std::uint8_t(qGreen(p));
        out[2] = std::uint8_t(qBlue(p));
      }
      if (storage.Noise)
        for (int s = 0; s < samples; ++s)
          out[s] = std::uint8_t(out[s] + Noise(x, y, s));
    }
  };
  if (tile) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(tile));
    TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(tile));
    const std::size_t tileRow = std::size_t(tile) * std::size_t(samples);
    std::vector<std::uint8_t> band(std::size_t(tile) * row.size() + tileRow);
    std::vector<std::uint8_t> one(std::size_t(tile) * tileRow);
    for (int top = 0; top < height; top += tile) {
      std::fill(band.begin(), band.end(), 0);
      for (int y = top; y < std::min(height, top + tile); ++y) {
        fill(y);
        std::copy(row.begin(), row.end(), band.begin() + std::ptrdiff_t((y - top) * row.size()));
      }
      for (int left = 0; left < width; left += tile) {
        std::fill(one.begin(), one.end(), 0);
        for (int r = 0; r < tile; ++r)
          for (int c = 0; c < tile && left + c < width; ++c)
            for (int s = 0; s < samples; ++s)
              one[std::size_t(r) * tileRow + std::size_t(c * samples + s)] =
                  band[std::size_t(r) * row.size() + std::size_t((left + c) * samples + s)];
        if (TIFFWriteTile(t, one.data(), std::uint32_t(left), std::uint32_t(top), 0, 0) < 0)
          return false;
      }
    }
    return true;
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
               rowsPerStrip ? std::uint32_t(rowsPerStrip) : TIFFDefaultStripSize(t, 0));
  if (storage.Separate) {
    // The planes one after the other, each its rows top to bottom.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width));
    for (int s = 0; s < samples; ++s)
      for (int y = 0; y < height; ++y) {
        fill(y);
        for (int x = 0; x < width; ++x)
          plane[std::size_t(x)] = row[std::size_t(x * samples + s)];
        if (TIFFWriteScanline(t, plane.data(), std::uint32_t(y), std::uint16_t(s)) < 0)
          return false;
      }
    return true;
  }
  for (int y = 0; y < height; ++y) {
    fill(y);
    if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) return false;
  }
  return true;
}

// An RGB TIFF of width x height in one Deflate tile of tile x tile pixels (black beyond
// the picture), compressed a row at a time here: libtiff would want the tile whole.
bool WriteOneHugeTile(const std::string& path, int width, int height, int tile) {
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) return false;
  std::vector<std::uint8_t> row(std::size_t(tile) * 3);
  std::vector<std::uint8_t> out(1 << 16);
  std::vector<std::uint8_t> compressed;
  for (int y = 0; y < tile; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; y < height && x < width; ++x) {
      const QRgb p = QuarterPixel(x, y, width, height);
      row[3 * std::size_t(x)] = std::uint8_t(qRed(p));
      row[3 * std::size_t(x) + 1] = std::uint8_t(qGreen(p));
      row[3 * std::size_t(x) + 2] = std::uint8_t(qBlue(p));
    }
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, y + 1 == tile ? Z_FINISH : Z_NO_FLUSH);
      compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w"),
                                              [](TIFF* t) { TIFFClose(t); });
  if (!tiff) return false;
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(tile));
  TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(tile));
  return TIFFWriteRawTile(t, 0, compressed.data(), tmsize_t(compressed.size())) >= 0;
}

// A JPEG written a row at a time through libjpeg: colour at full resolution (4:4:4) or at
// half of it each way (4:2:0), baseline or progressive; of three components (RGB), one
// (the quarters' green as grey) or four (CMYK, inverted as Adobe stores it: the colour is
// each ink value times K).
bool WriteQuarterJpeg(const std::string& path, int width, int height, bool progressive,
                      bool subsampled = false, int components = 3) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  for (int i = 0; i < info.num_components; ++i)
    info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  // 4:2:0: the luminance at twice the colours' resolution each way.
  if (subsampled) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
  // Restart markers every 16 rows of blocks, as cameras write them.
  info.restart_in_rows = 16;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const std::size_t n = std::size_t(components);
  std::vector<JSAMPLE> row(std::size_t(width) * n);
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const QRgb p = QuarterPixel(x, y, width, height);
      JSAMPLE* out = row.data() + n * std::size_t(x);
      if (components == 1) {
        out[0] = JSAMPLE(qGreen(p));
      } else {
        out[0] = JSAMPLE(qRed(p));
        out[1] = JSAMPLE(qGreen(p));
        out[2] = JSAMPLE(qBlue(p));
        if (components == 4) out[3] = 255;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

enum class TKind {
  Tiff,
  TiledTiff,
  LzwTiff,
  GreyTiff,
  NoisyLzwTiff,     // one strip of noise: the file hardly smaller than its pixels
  NoisyDeflateTiff, // the same in Deflate, with the horizontal predictor
  SeparateTiff,     // uncompressed, plane by plane, one strip a plane
  MirroredTiles,    // LZW tiles of 256, stored right to left
  TurnedTiles,      // the same, stored right to left and bottom up
  OneDeflateTile,   // one Deflate tile of 4096 x 4096 for the whole picture
  OneHugeTile,      // one Deflate tile of 16384 x 16384 (805 MB decoded)
  GreyProgressiveJpeg,
  Bmp24,
  Bmp8,
  Jpeg,
  ProgressiveJpeg,
  ProgressiveJpeg420
};

struct TLargeCase {
  const char* Name;
  TKind Kind;
  QSize Size;
  QSize Fitted; // 161 on the longer side, the other in proportion, rounded
  int RowsPerStrip = 0;
};

bool WriteLargeCase(const std::string& path, const TLargeCase& c) {
  const int w = c.Size.width();
  const int h = c.Size.height();
  switch (c.Kind) {
  case TKind::Tiff:
    return WriteQuarterTiff(path, w, h, c.RowsPerStrip, 0, COMPRESSION_NONE, false);
  case TKind::TiledTiff:
    return WriteQuarterTiff(path, w, h, 0, 256, COMPRESSION_NONE, false);
  case TKind::LzwTiff:
    return WriteQuarterTiff(path, w, h, c.RowsPerStrip, 0, COMPRESSION_LZW, false);
  case TKind::GreyTiff:
    return WriteQuarterTiff(path, w, h, c.RowsPerStrip, 0, COMPRESSION_NONE, true);
  case TKind::NoisyLzwTiff:
    return WriteQuarterTiff(path, w, h, h, 0, COMPRESSION_LZW, false, {.Noise = true});
  case TKind::NoisyDeflateTiff:
    return WriteQuarterTiff(path, w, h, h, 0, COMPRESSION_ADOBE_DEFLATE, false,
                            {.Noise = true, .Predictor = PREDICTOR_HORIZONTAL});
  case TKind::SeparateTiff:
    return WriteQuarterTiff(path, w, h, h, 0, COMPRESSION_NONE, false, {.Separate = true});
  case TKind::MirroredTiles:
    return WriteQuarterTiff(path, w, h, 0, 256, COMPRESSION_LZW, false,
                            {.Orientation = ORIENTATION_TOPRIGHT});
  case TKind::TurnedTiles:
    return WriteQuarterTiff(path, w, h, 0, 256, COMPRESSION_LZW, false,
                            {.Orientation = ORIENTATION_BOTRIGHT});
  case TKind::OneDeflateTile:
    return WriteQuarterTiff(path, w, h, 0, 4096, COMPRESSION_ADOBE_DEFLATE, false);
  case TKind::OneHugeTile:
    return WriteOneHugeTile(path, w, h, 16384);
  case TKind::GreyProgressiveJpeg:
    return WriteQuarterJpeg(path, w, h, true, false, 1);
  case TKind::Bmp24:
    return BitmapBytes::WriteBitmap(path, w, h, {},
                                    [w, h](int x, int y) { return QuarterPixel(x, y, w, h); });
  case TKind::Bmp8:
    return BitmapBytes::WriteBitmap(path, w, h, QuarterPalette(), [w, h](int x, int y) {
      return 2 * Quarter(x, y, w, h) + (x + y) % 2;
    });
  case TKind::Jpeg:
    return WriteQuarterJpeg(path, w, h, false);
  case TKind::ProgressiveJpeg:
    return WriteQuarterJpeg(path, w, h, true);
  case TKind::ProgressiveJpeg420:
    return WriteQuarterJpeg(path, w, h, true, true);
  }
  return false;
}

const char* Extension(TKind kind) {
  switch (kind) {
  case TKind::Bmp24:
  case TKind::Bmp8:
    return ".bmp";
  case TKind::Jpeg:
  case TKind::ProgressiveJpeg:
  case TKind::ProgressiveJpeg420:
  case TKind::GreyProgressiveJpeg:
    return ".jpg";
  default:
    return ".tif";
  }
}

// The child's side of LoadInChild: the picture of ORMIDAL_PICTURE_IN fitted to the frame,
// saved as a PNG file at ORMIDAL_PICTURE_OUT.
TEST(PictureFilesTest, DISABLED_LoadsOnePictureForItsParent) {
  const char* in = std::getenv("ORMIDAL_PICTURE_IN");
  const char* out = std::getenv("ORMIDAL_PICTURE_OUT");
  if (!in || !out) {
    GTEST_SKIP() << "run by the large pictures' cases";
  }
  const std::optional<QImage> photo = LoadPicture(QString::fromLocal8Bit(in), Frame);
  ASSERT_TRUE(photo.has_value());
  ASSERT_TRUE(photo->save(QString::fromLocal8Bit(out), "PNG"));
  std::ofstream(std::string(out) + ".kb") << StatusKb("VmHWM:");
}

// Reads path fitted to the frame in a new process of this test program (exec'd, so that
// its peak memory is that of the read alone, not of the pictures this one wrote); answers
// the photo (null when the read failed) and the child's peak resident size in kB, as it
// read it itself (the kernel's figure for a child counts the parent's memory it was
// spawned from).
std::pair<QImage, long> LoadInChild(const std::string& path, const std::string& out) {
  std::string self(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return {QImage(), -1};
  self.resize(std::size_t(length));
  std::vector<std::string> arguments = {
      self, "--gtest_filter=PictureFilesTest.DISABLED_LoadsOnePictureForItsParent",
      "--gtest_also_run_disabled_tests"};
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    environment.emplace_back(*e);
  environment.push_back("ORMIDAL_PICTURE_IN=" + path);
  environment.push_back("ORMIDAL_PICTURE_OUT=" + out);
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts)
      list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {QImage(), -1};
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {QImage(), -1};
  long peak = -1;
  std::ifstream(out + ".kb") >> peak;
  return {QImage(QString::fromStdString(out)), peak};
}

// Writes each picture, reads it fitted to the frame in a child process and checks its
// size, the colour of each quarter near the frame's corners (and that the file cut short
// is refused as unreadable), and the child's peak memory:
// within 400 MB, and less than its peak for a small picture by at most aboveSmallKb (a
// band, a strip, libjpeg's buffers, never the whole picture: 30 megapixels are 120 MB).
void ExpectLargePicturesLoad(const std::vector<TLargeCase>& cases, long aboveSmallKb) {
  TTestDir dir;
  const std::string out = dir / "photo.png";
  const long small = LoadInChild(Fixture("pixels.bmp").toStdString(), out).second;
  ASSERT_GT(small, 0);
  for (const TLargeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir / (std::string(c.Name) + Extension(c.Kind));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteLargeCase(path, c));
    const auto written = std::chrono::steady_clock::now();
    const auto [photo, peak] = LoadInChild(path, out);
    // Cut short, the same file is unreadable.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 3);
    try {
      LoadPicture(QString::fromStdString(path), Frame);
      ADD_FAILURE() << "read when cut short";
    } catch (const EPictureTooLarge&) {
      ADD_FAILURE() << "too large when cut short";
    } catch (const EPictureFile&) {
    }
    std::filesystem::remove(path);
    if (std::getenv("ORMIDAL_PICTURE_PEAKS"))
      std::printf(
          "%s: %ld kB (a small picture: %ld kB), written in %lld ms, read in %lld ms\n", c.Name,
          peak, small,
          (long long)std::chrono::duration_cast<std::chrono::milliseconds>(written - started)
              .count(),
          (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now() - written)
              .count());
    ASSERT_FALSE(photo.isNull());
    ASSERT_EQ(photo.size(), c.Fitted);
    const int right = photo.width() - 3;
    const int bottom = photo.height() - 3;
    const QPoint corners[4] = {{2, 2}, {right, 2}, {2, bottom}, {right, bottom}};
    for (int q = 0; q < 4; ++q) {
      const QColor got = photo.pixel(corners[q]);
      QColor want = QColor(QuarterColours[q]);
      if (c.Kind == TKind::GreyTiff || c.Kind == TKind::GreyProgressiveJpeg)
        want = QColor(want.green(), want.green(), want.green());
      EXPECT_LE(std::abs(got.red() - want.red()), 12) << "quarter " << q;
      EXPECT_LE(std::abs(got.green() - want.green()), 12) << "quarter " << q;
      EXPECT_LE(std::abs(got.blue() - want.blue()), 12) << "quarter " << q;
    }
    // The address sanitizer's red zones and its quarantine of freed blocks make any peak
    // several times the program's own.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool peaksMeasured = false;
#else
    constexpr bool peaksMeasured = true;
#endif
    if (peaksMeasured) {
      EXPECT_LE(peak, 400 * 1024) << "kB";
      EXPECT_LT(peak - small, aboveSmallKb) << "kB more than for a small picture";
    }
  }
}

// Scans and camera pictures beyond the readers' former limit of 24 megapixels: each loads
// fitted to the frame, in memory that does not grow with the picture (whole, the smallest
// of them would take 100 MB). One of each reader's ways here, the others in the long run.
TEST(PictureFilesTest, LargeScansAndPhotosLoadFittedWithinBoundedMemory) {
  ExpectLargePicturesLoad(
      {
          // An A4 page at 600 dpi, as a scanner saves it: 7016 x 161 / 4961 = 113.8.
          {"a4-scan", TKind::Tiff, {4961, 7016}, {114, 161}},
          // LZW in one strip of 24 MB, read a row at a time: 2000 x 161 / 3000 = 107.3.
          {"one-lzw-strip", TKind::LzwTiff, {3000, 2000}, {161, 107}, 2000},
          // 30 megapixels: 4752 x 161 / 6336 = 120.75.
          {"bmp8", TKind::Bmp8, {6336, 4752}, {161, 121}},
          // Progressive, 4:4:4: all its coefficients would take 288 MB.
          {"progressive", TKind::ProgressiveJpeg, {8000, 6000}, {161, 121}},
          // Progressive within libjpeg's working memory (36 MB of coefficients).
          {"small-progressive", TKind::ProgressiveJpeg, {3000, 2000}, {161, 107}},
          // 3773 x 161 / 6361 = 95.496, so 95 (at half the size, 3181 x 1887, it would be
          // 95.507, so 96: the proportion is the file's).
          {"camera", TKind::Jpeg, {6361, 3773}, {161, 95}},
      },
      48 * 1024);
}

// The TIFFs whose strips or tiles libtiff would read whole, each loading in the memory of a
// few rows: one LZW strip of noise (72 MB of pixels in about as many bytes of file), an A4
// page stored plane by plane in one strip a plane, and a 1000 x 1000 picture in one tile of
// 4096 x 4096 (48 MB decoded). Tiles stored right to left, or also bottom up, in a picture
// wider than libtiff's band (64 tiles of 256) show the quarters where they belong.
TEST(PictureFilesTest, TiffsOfLargeStripsOrTilesLoadRowByRowInBoundedMemory) {
  ExpectLargePicturesLoad(
      {
          // 4000 x 161 / 6000 = 107.33.
          {"noisy-lzw-strip", TKind::NoisyLzwTiff, {6000, 4000}, {161, 107}},
          {"separate-a4", TKind::SeparateTiff, {4961, 7016}, {114, 161}},
          {"one-tile", TKind::OneDeflateTile, {1000, 1000}, {161, 161}},
          // 1500 x 161 / 20000 = 12.075.
          {"mirrored-tiles", TKind::MirroredTiles, {20000, 1500}, {161, 12}},
          {"turned-tiles", TKind::TurnedTiles, {20000, 1500}, {161, 12}},
      },
      48 * 1024);
}

// The other ways, and pictures of 100 to 200 megapixels and sides up to 65,535 pixels: the
// same, in the same memory. Long: the files take up to 600 MB and a minute to write.
TEST(PictureFilesTest, PanoramasAndPicturesOfTwoHundredMegapixelsLoadWithinBoundedMemory) {
  if (!LongTestsWanted()) {
    GTEST_SKIP() << "long run only (ORMIDAL_LONG_TESTS=1)";
  }
  ExpectLargePicturesLoad(
      {
          // 30 megapixels in one strip: 4752 x 161 / 6336 = 120.75.
          {"one-strip", TKind::Tiff, {6336, 4752}, {161, 121}, 4752},
          // Tiles of 256, wider than a band: 1500 x 161 / 20000 = 12.075.
          {"tiled", TKind::TiledTiff, {20000, 1500}, {161, 12}},
          {"grey-scan", TKind::GreyTiff, {4961, 7016}, {114, 161}},
          {"bmp24", TKind::Bmp24, {6336, 4752}, {161, 121}},
          // A phone's panorama: 4000 x 161 / 24000 = 26.8.
          {"panorama", TKind::Jpeg, {24000, 4000}, {161, 27}},
          {"square", TKind::Jpeg, {5000, 5000}, {161, 161}},
          // 10000 x 161 / 20000 = 80.5, halves to even.
          {"bmp8-200mp", TKind::Bmp8, {20000, 10000}, {161, 80}},
          // 3052 x 161 / 65535 = 7.498.
          {"widest-tiff", TKind::Tiff, {65535, 3052}, {161, 7}},
          {"tall-tiled", TKind::TiledTiff, {3052, 65535}, {7, 161}},
          {"one-lzw-strip-100mp", TKind::LzwTiff, {12000, 9000}, {161, 121}, 9000},
          // Progressive, 4:2:0: 324 MB of coefficients; 6000 x 161 / 12000 = 80.5.
          {"progressive-420", TKind::ProgressiveJpeg420, {12000, 6000}, {161, 80}},
          // All its coefficients would take 648 MB.
          {"progressive-108mp", TKind::ProgressiveJpeg, {12000, 9000}, {161, 121}},
          // libjpeg writes and reads at most 65,500 pixels a side: 3000 x 161 / 65500 = 7.37.
          {"jpeg-widest", TKind::Jpeg, {65500, 3000}, {161, 7}},
          {"huge-tile", TKind::OneHugeTile, {1000, 1000}, {161, 161}},
          // One strip of 100 megapixels of noise: a file of about 400 MB.
          {"noisy-lzw-100mp", TKind::NoisyLzwTiff, {12000, 9000}, {161, 121}},
          // 6000 x 161 / 8000 = 120.75.
          {"noisy-deflate-48mp", TKind::NoisyDeflateTiff, {8000, 6000}, {161, 121}},
          // Just within libjpeg's working memory of 64 MiB: 418 x 418 blocks of three
          // components, 724 x 724 of one, 128 bytes each (67,094,016 and 67,094,528 bytes).
          {"progressive-at-the-limit", TKind::ProgressiveJpeg, {3344, 3344}, {161, 161}},
          {"grey-progressive-at-the-limit", TKind::GreyProgressiveJpeg, {5792, 5792}, {161, 161}},
      },
      96 * 1024);
}

// Beyond 65,535 pixels a side or a thousand megapixels a picture is refused as too large,
// with the size its file declares, before anything is allocated; never as unreadable.
TEST(PictureFilesTest, PicturesBeyondTheLimitsAreTooLargeWithTheirSize) {
  using BitmapBytes::Put;
  TTestDir dir;
  const auto tiff = [](std::uint32_t width, std::uint32_t height) {
    return BitmapBytes::DeclaredGreyTiff(width, height);
  };
  // A 24-bit bitmap whose info header declares width x height.
  auto bitmap = [](std::uint32_t width, std::uint32_t height) {
    std::string bytes = BitmapBytes::FileHeader(54, 54 + 64) + Put(40, 4) + Put(width, 4) +
                        Put(height, 4) + Put(1, 2) + Put(24, 2) + Put(0, 24);
    return bytes + std::string(64, '\x40');
  };
  // A JPEG whose frame header declares width x height.
  std::string small;
  {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    small = Saved(picture, "JPEG");
  }
  auto jpeg = [&small](int width, int height) {
    std::string bytes = small;
    const size_t frame = bytes.find("\xff\xc0");
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
  };
  const struct {
    const char* Name;
    std::string Bytes;
    std::uint64_t Width, Height;
  } cases[] = {
      {"wide.tif", tiff(65536, 100), 65536, 100},
      {"huge.tif", tiff(100000, 100000), 100000, 100000},
      {"gigapixel.tif", tiff(40000, 30000), 40000, 30000},
      {"tall.bmp", bitmap(10, 70000), 10, 70000},
      {"gigapixel.jpg", jpeg(40000, 30000), 40000, 30000},
      // Beyond libjpeg's own limit of 65,500 pixels a side.
      {"widest.jpg", jpeg(65535, 65535), 65535, 65535},
  };
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(dir / c.Name, c.Bytes);
    try {
      LoadPicture(QString::fromStdString(dir / c.Name), Frame);
      ADD_FAILURE() << "read";
    } catch (const EPictureTooLarge& large) {
      EXPECT_EQ(large.Width(), c.Width);
      EXPECT_EQ(large.Height(), c.Height);
    } catch (const EPictureFile& error) {
      ADD_FAILURE() << "unreadable, not too large: " << error.what();
    }
  }
  if (peakReset) {
    EXPECT_LT(StatusKb("VmHWM:") - before, 10 * 1024) << "kB beyond the start";
  }
}

// A TIFF whose one tile declares 65520 x 65520 pixels (17 GB at four bytes) for a picture
// of 60000 x 16000 (within the limits) is refused as unreadable, in little memory.
TEST(PictureFilesTest, ATiffOfHugeTilesIsRefusedInLittleMemory) {
  using BitmapBytes::Put;
  TTestDir dir;
  std::string bytes = std::string("II*\0\x08\0\0\0", 8) + Put(10, 2);
  auto entry = [&bytes](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    bytes += Put(tag, 2) + Put(type, 2) + Put(1, 4) + Put(value, 4);
  };
  const std::uint32_t pixelsAt = 8 + 2 + 10 * 12 + 4;
  entry(256, 4, 60000); // image width
  entry(257, 4, 16000); // image length
  entry(258, 3, 8);     // bits per sample
  entry(259, 3, 8);     // deflate
  entry(262, 3, 1);     // black is zero
  entry(277, 3, 1);     // samples per pixel
  entry(322, 4, 65520); // tile width
  entry(323, 4, 65520); // tile length
  entry(324, 4, pixelsAt);
  entry(325, 4, 64);
  bytes += Put(0, 4) + std::string(64, '\x40');
  WriteFile(dir / "tiles.tif", bytes);
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  try {
    LoadPicture(QString::fromStdString(dir / "tiles.tif"), Frame);
    ADD_FAILURE() << "read";
  } catch (const EPictureTooLarge&) {
    ADD_FAILURE() << "too large";
  } catch (const EPictureFile&) {
  }
  if (!peakReset) {
    GTEST_SKIP() << "the peak memory cannot be reset here (/proc/self/clear_refs)";
  }
  EXPECT_LT(StatusKb("VmHWM:") - before, 10 * 1024) << "kB beyond the start";
}

// A TIFF of width x height pixels of samples grey samples each, in one strip of Deflate
// that holds the first bytes of the pixels alone: as many zero bytes as its first rows take.
std::string DeclaredManySamplesTiff(const std::string& path, std::uint32_t width,
                                    std::uint32_t height, std::uint16_t samples) {
  std::vector<std::uint8_t> zeros(std::size_t(4) << 20);
  std::vector<std::uint8_t> strip(compressBound(uLong(zeros.size())));
  uLongf size = uLongf(strip.size());
  if (compress2(strip.data(), &size, zeros.data(), uLong(zeros.size()), 9) != Z_OK) return {};
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w"),
                                              [](TIFF* t) { TIFFClose(t); });
  if (!tiff) return {};
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  if (TIFFWriteRawStrip(t, 0, strip.data(), tmsize_t(size)) < 0) return {};
  return path;
}

// A progressive JPEG of a few blocks whose frame header then declares width x height.
std::string DeclaredProgressiveJpeg(const std::string& path, int components, int width,
                                    int height) {
  if (!WriteQuarterJpeg(path, 64, 64, true, false, components)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t frame = bytes.find("\xff\xc2");
  if (frame == std::string::npos) return {};
  bytes[frame + 5] = char(height >> 8);
  bytes[frame + 6] = char(height & 0xff);
  bytes[frame + 7] = char(width >> 8);
  bytes[frame + 8] = char(width & 0xff);
  WriteFile(path, bytes);
  return path;
}

// Files of a few kilobytes that declare pictures which would take gigabytes to decode are
// refused in little memory: TIFFs of 8000 x 500 pixels of 512 samples (2 GB of samples,
// of which the picture shows at most four a pixel) and of 65535 x 65 pixels of 4096 as too
// large, and progressive JPEGs (RGB and CMYK) that declare 65500 x 15267 pixels and end
// after a few blocks as unreadable, before their coefficients for the whole are made.
TEST(PictureFilesTest, SmallFilesDeclaringHugePicturesAreRefusedInLittleMemory) {
  TTestDir dir;
  const struct {
    std::string Path;
    bool TooLarge;
  } cases[] = {
      {DeclaredManySamplesTiff(dir / "samples-512.tif", 8000, 500, 512), true},
      {DeclaredManySamplesTiff(dir / "samples-4096.tif", 65535, 65, 4096), true},
      {DeclaredProgressiveJpeg(dir / "declared-rgb.jpg", 3, 65500, 15267), false},
      {DeclaredProgressiveJpeg(dir / "declared-cmyk.jpg", 4, 65500, 15267), false},
  };
  // The readers' first use loads the image plugins and sets up libjpeg and libtiff: small
  // sound files of the same kinds go first, so that only what these files cost is measured.
  const std::string warmJpeg = dir / "warm.jpg", warmTiff = dir / "warm.tif";
  ASSERT_TRUE(WriteQuarterJpeg(warmJpeg, 64, 64, true, false, 4));
  ASSERT_TRUE(WriteQuarterTiff(warmTiff, 64, 64, 0, 0, COMPRESSION_ADOBE_DEFLATE, true));
  LoadPicture(QString::fromStdString(warmJpeg), Frame);
  LoadPicture(QString::fromStdString(warmTiff), Frame);
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  for (const auto& c : cases) {
    ASSERT_FALSE(c.Path.empty());
    SCOPED_TRACE(c.Path);
    try {
      LoadPicture(QString::fromStdString(c.Path), Frame);
      ADD_FAILURE() << "read";
    } catch (const EPictureTooLarge& large) {
      EXPECT_TRUE(c.TooLarge) << "too large: " << large.what();
    } catch (const EPictureFile& error) {
      EXPECT_FALSE(c.TooLarge) << "unreadable, not too large: " << error.what();
    }
  }
  if (!peakReset) {
    GTEST_SKIP() << "the peak memory cannot be reset here (/proc/self/clear_refs)";
  }
  // What stays is libjpeg's working rows across 65,500 pixels of three or four components
  // (about 20 MB), not the 95 MB and more of coefficients for the declared height.
  EXPECT_LT(StatusKb("VmHWM:") - before, 32 * 1024) << "kB beyond the start";
}

// A run-length bitmap of 2,000 bytes that declares 4800 x 4800 pixels and ends its runs
// early with the end mark is whole: the rows it passes over are black. It loads fitted, in the
// memory of its rows, not of 23 megapixels at 8 or 32 bits.
TEST(PictureFilesTest, ASmallRunLengthBitmapOfALargePictureLoadsInLittleMemory) {
  using namespace BitmapBytes;
  TTestDir dir;
  // Palette 0 white, 1 to 255 a blue ramp; the bottom 7 rows runs of index 200, then
  // empty rows and the end mark. 2 x 255 x 19 = 4845 pixels a row.
  std::string data;
  for (int row = 0; row < 7; ++row) {
    for (int run = 0; run < 19; ++run)
      data += {char(255), char(200)};
    data += {'\0', '\0'};
  }
  while (data.size() < 2000 - 14 - 40 - 1024 - 2)
    data += {'\0', '\0'}; // empty rows
  data += {'\0', char(1)};
  std::string palette = Put(0x00ffffff, 4);
  for (int i = 1; i < 256; ++i)
    palette += {char(i), '\0', '\0', '\0'};
  const std::string header = Put(40, 4) + Put(4800, 4) + Put(4800, 4) + Put(1, 2) + Put(8, 2) +
                             Put(1, 4) + Put(std::uint32_t(data.size()), 4) + Put(0, 16);
  const std::string bytes =
      FileHeader(14 + 40 + 1024, 14 + 40 + 1024 + data.size()) + header + palette + data;
  ASSERT_EQ(bytes.size(), 2000u);
  WriteFile(dir / "runs.bmp", bytes);
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  const std::optional<QImage> photo = LoadPicture(QString::fromStdString(dir / "runs.bmp"), Frame);
  ASSERT_TRUE(photo.has_value());
  ASSERT_EQ(photo->size(), QSize(161, 161));
  EXPECT_EQ(QColor(photo->pixel(80, 10)), QColor(Qt::black));
  EXPECT_EQ(QColor(photo->pixel(80, 100)), QColor(Qt::black));
  if (!peakReset) {
    GTEST_SKIP() << "the peak memory cannot be reset here (/proc/self/clear_refs)";
  }
  EXPECT_LT(StatusKb("VmHWM:") - before, 4 * 1024) << "kB beyond the start";
}

// Bitmaps of every kind the format has, read by rows, give the pixels Qt's own reader
// gives: 1, 4 and 8 bits of palette, 16 bits in 5-5-5 and in masks of 5-6-5, 24 bits,
// 32 bits plain and in masks, rows top down, and run-length rows of 4 bits.
TEST(PictureFilesTest, EveryKindOfBitmapReadsAsQtReadsIt) {
  using namespace BitmapBytes;
  TTestDir dir;
  const int width = 13;
  const int height = 5;
  auto colour = [](int x, int y) { return qRgb(19 * x, 50 * y, 255 - 19 * x); };
  // A bitmap of width x height: info header (40 bytes, or 108 with masks inside it),
  // masks after a 40-byte header, palette, rows of pixels(x, y) packed by pack.
  auto make = [&](int bits, std::uint32_t compression, const std::string& masks, int headerSize,
                  const std::string& palette, bool topDown,
                  const std::function<std::string(int y)>& row) {
    std::string pixels;
    for (int i = 0; i < height; ++i) {
      std::string r = row(topDown ? i : height - 1 - i);
      r.resize((r.size() + 3) / 4 * 4, '\0');
      pixels += r;
    }
    std::string header = Put(std::uint32_t(headerSize), 4) + Put(width, 4) +
                         Put(std::uint32_t(topDown ? -height : height), 4) + Put(1, 2) +
                         Put(std::uint32_t(bits), 2) + Put(compression, 4) +
                         Put(std::uint32_t(pixels.size()), 4) + Put(0, 8) +
                         Put(std::uint32_t(palette.size() / 4), 4) + Put(0, 4);
    std::string extra = masks;
    if (headerSize == 108) {
      header += masks + Put(0, 4) + Put(0x73524742, 4) + std::string(48, '\0');
      extra.clear();
    }
    const std::size_t at = 14 + header.size() + extra.size() + palette.size();
    return FileHeader(at, at + pixels.size()) + header + extra + palette + pixels;
  };
  std::string palette16;
  for (int i = 0; i < 16; ++i)
    palette16 += {char(15 * i), char(255 - 15 * i), char(100 + 5 * i), '\0'};
  std::string palette2 = Put(0x203040, 4) + Put(0xe0d0c0, 4);
  auto index = [](int x, int y) { return (x * 3 + y * 5) % 16; };
  auto le = [](std::uint32_t v, int size) { return Put(v, size); };
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"bits1", make(1, 0, "", 40, palette2, false,
                     [&](int y) {
                       std::string r(2, '\0');
                       for (int x = 0; x < width; ++x)
                         if ((x + y) % 3 == 0) r[std::size_t(x / 8)] |= char(0x80 >> (x % 8));
                       return r;
                     })},
      {"bits4", make(4, 0, "", 40, palette16, false,
                     [&](int y) {
                       std::string r(7, '\0');
                       for (int x = 0; x < width; ++x)
                         r[std::size_t(x / 2)] |= char(index(x, y) << (x % 2 ? 0 : 4));
                       return r;
                     })},
      {"bits8", make(8, 0, "", 40, palette16, false,
                     [&](int y) {
                       std::string r;
                       for (int x = 0; x < width; ++x)
                         r += char(index(x, y));
                       return r;
                     })},
      {"bits16",
       make(16, 0, "", 40, "", false,
            [&](int y) {
              std::string r;
              for (int x = 0; x < width; ++x) {
                const QRgb c = colour(x, y);
                r += le(std::uint32_t(qRed(c) >> 3 << 10 | qGreen(c) >> 3 << 5 | qBlue(c) >> 3), 2);
              }
              return r;
            })},
      {"bits16-565",
       make(16, 3, Put(0xf800, 4) + Put(0x07e0, 4) + Put(0x001f, 4), 40, "", false,
            [&](int y) {
              std::string r;
              for (int x = 0; x < width; ++x) {
                const QRgb c = colour(x, y);
                r += le(std::uint32_t(qRed(c) >> 3 << 11 | qGreen(c) >> 2 << 5 | qBlue(c) >> 3), 2);
              }
              return r;
            })},
      {"bits24-topdown", make(24, 0, "", 40, "", true,
                              [&](int y) {
                                std::string r;
                                for (int x = 0; x < width; ++x) {
                                  const QRgb c = colour(x, y);
                                  r += {char(qBlue(c)), char(qGreen(c)), char(qRed(c))};
                                }
                                return r;
                              })},
      {"bits32", make(32, 0, "", 40, "", false,
                      [&](int y) {
                        std::string r;
                        for (int x = 0; x < width; ++x)
                          r += le(colour(x, y) & 0xffffff, 4);
                        return r;
                      })},
      {"bits32-masks", make(32, 3, Put(0xff, 4) + Put(0xff00, 4) + Put(0xff0000, 4), 108, "", false,
                            [&](int y) {
                              std::string r;
                              for (int x = 0; x < width; ++x) {
                                const QRgb c = colour(x, y);
                                r +=
                                    le(std::uint32_t(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16), 4);
                              }
                              return r;
                            })},
  };
  // Run-length rows of 4 bits: a run of 5 alternating 3 and 9, 4 stored pixels, a run of 4
  // of 12; the row's end; the picture's end mark after the last row. (Qt's reader leaves
  // the pixels that runs pass over as its memory held them.)
  std::string runs;
  for (int row = 0; row < height; ++row)
    runs += std::string{char(5),    char(0x39), '\0',       char(4), char(0x12),
                        char(0x34), char(4),    char(0xcc), '\0',    '\0'};
  runs += {'\0', char(1)};
  const std::string rleHeader = Put(40, 4) + Put(width, 4) + Put(height, 4) + Put(1, 2) +
                                Put(4, 2) + Put(2, 4) + Put(std::uint32_t(runs.size()), 4) +
                                Put(0, 8) + Put(16, 4) + Put(0, 4);
  const std::size_t rleAt = 14 + 40 + palette16.size();
  const std::string rle4 = FileHeader(rleAt, rleAt + runs.size()) + rleHeader + palette16 + runs;

  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& c : cases)
    all.emplace_back(c.Name, c.Bytes);
  all.emplace_back("rle4", rle4);
  for (const auto& [name, bytes] : all) {
    SCOPED_TRACE(name);
    const std::string path = dir / (name + ".bmp");
    WriteFile(path, bytes);
    QImageReader reader(QString::fromStdString(path), "BMP");
    const QImage want = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(want.isNull()) << reader.errorString().toStdString();
    const std::optional<QImage> got = LoadPicture(QString::fromStdString(path));
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), want.size());
    // Qt widens 5 and 6 bits by a shift (31 is 248), the reader to the whole range (255).
    const int tolerance = name.rfind("bits16", 0) == 0 ? 7 : 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) {
        const QRgb g = got->pixel(x, y);
        const QRgb w = want.pixel(x, y);
        ASSERT_LE(std::abs(qRed(g) - qRed(w)), tolerance) << x << "," << y;
        ASSERT_LE(std::abs(qGreen(g) - qGreen(w)), tolerance) << x << "," << y;
        ASSERT_LE(std::abs(qBlue(g) - qBlue(w)), tolerance) << x << "," << y;
      }
  }
}

} // namespace
