// The photo files: the readers over small pictures on disk (sound, damaged and hostile),
// the frame's size rule and the BMP stream of the blob fields.
#include "PictureFiles.h"

#include "BitmapBytes.h"
#include "TestDir.h"

#include <QBuffer>
#include <QColor>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const QString Pictures = QStringLiteral(ORMIDAL_PICTURES);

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
  for (const char* name : {"short.bmp", "short.jpg", "declared.jpg", "declared154.jpg"})
    EXPECT_THROW(LoadPicture(QString::fromStdString(dir / name)), EPictureFile) << name;
  if (peakReset) {
    EXPECT_LT(StatusKb("VmHWM:") - before, 10 * 1024) << "kB beyond the start";
  }
}

// A photo of 20 megapixels (5000 x 4000) still loads, and the frame shrinks it so that its
// longer side is 161: 4000 x 161 / 5000 = 128.8, so 161 x 129.
TEST(PictureFilesTest, ATwentyMegapixelPhotoLoads) {
  TTestDir dir;
  QImage picture(5000, 4000, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  WriteFile(dir / "camera.jpg", Saved(picture, "JPEG", 50));
  picture = QImage();
  QSize fileSize;
  const std::optional<QImage> image =
      LoadPicture(QString::fromStdString(dir / "camera.jpg"), &fileSize);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), QSize(5000, 4000));
  EXPECT_EQ(fileSize, QSize(5000, 4000));
  const QImage photo = ScaleToFrame(*image, PhotoFrameWidth, PhotoFrameHeight);
  EXPECT_EQ(photo.size(), QSize(161, 129));
}

// A camera's picture of more than 24 megapixels loads: read at half its size (or less),
// within the memory of a picture of 24, and framed in the proportion of the file's
// picture.
TEST(PictureFilesTest, LargerCameraPicturesLoadScaledWithinBoundedMemory) {
  TTestDir dir;
  const struct {
    QSize Size;  // the picture in the file
    QSize Read;  // as read: half of it, rounded up
    QSize Frame; // in the frame: 161 on the longer side
  } cases[] = {
      // 5000 x 5000 = 25 megapixels.
      {{5000, 5000}, {2500, 2500}, {161, 161}},
      // 6361 x 3773, just above 24 megapixels: 3773 x 161 / 6361 = 95.496 gives 95, where
      // the picture as read, 3181 x 1887, would give 95.507, so 96.
      {{6361, 3773}, {3181, 1887}, {161, 95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size.width());
    // Four quarters of distinct colours, so that the frame shows every part of the file.
    std::string bytes;
    {
      QImage picture(c.Size, QImage::Format_RGB32);
      const int w = c.Size.width() / 2;
      const int h = c.Size.height() / 2;
      QPainter painter(&picture);
      painter.fillRect(0, 0, w, h, QColor(200, 30, 30));
      painter.fillRect(w, 0, c.Size.width() - w, h, QColor(30, 200, 30));
      painter.fillRect(0, h, w, c.Size.height() - h, QColor(30, 30, 200));
      painter.fillRect(w, h, c.Size.width() - w, c.Size.height() - h, QColor(220, 220, 40));
      painter.end();
      bytes = Saved(picture, "JPEG", 60);
    }
    WriteFile(dir / "camera.jpg", bytes);
    const long before = StatusKb("VmRSS:");
    const bool peakReset = ResetPeak();
    QSize fileSize;
    const std::optional<QImage> image =
        LoadPicture(QString::fromStdString(dir / "camera.jpg"), &fileSize);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), c.Read);
    EXPECT_EQ(fileSize, c.Size);
    if (peakReset) {
      // The picture as read and a band of rows; at full size 25 megapixels would be 100 MB.
      EXPECT_LT(StatusKb("VmHWM:") - before, 4 * int(PictureLimits::MaxPixels) / 1024 + 8 * 1024)
          << "kB beyond the start";
    }
    const QImage photo = ScaleToFrame(*image, PhotoFrameWidth, PhotoFrameHeight, fileSize);
    ASSERT_EQ(photo.size(), c.Frame);
    const QColor corners[] = {photo.pixel(2, 2), photo.pixel(photo.width() - 3, 2),
                              photo.pixel(2, photo.height() - 3),
                              photo.pixel(photo.width() - 3, photo.height() - 3)};
    const QColor want[] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200),
                           QColor(220, 220, 40)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_LE(std::abs(corners[i].red() - want[i].red()), 16) << i;
      EXPECT_LE(std::abs(corners[i].green() - want[i].green()), 16) << i;
      EXPECT_LE(std::abs(corners[i].blue() - want[i].blue()), 16) << i;
    }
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

} // namespace
