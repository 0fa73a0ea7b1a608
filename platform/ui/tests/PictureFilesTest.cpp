// The photo files: the readers over small pictures on disk (sound, damaged and hostile),
// the frame's size rule and the BMP stream of the blob fields.
#include "PictureFiles.h"

#include "TestDir.h"

#include <QColor>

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

TEST(PictureFilesTest, DamagedOrHostileTiffFilesGiveAnEmptyPictureWithinLittleMemory) {
  const long before = StatusKb("VmRSS:");
  const bool peakReset = ResetPeak();
  for (const char* name : {"huge.tif", "truncated.tif", "empty.tif", "notes.tif", "missing.tif"}) {
    const std::optional<QImage> image = LoadPicture(Fixture(name));
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_TRUE(image->isNull()) << name;
    EXPECT_THROW(LoadTiffBitmap(Fixture(name)), EPictureFile) << name;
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

TEST(PictureFilesTest, ScaleToFrameKeepsSmallPicturesAndFitsLargeOnesByTheirProportions) {
  const struct {
    QSize From, To;
  } cases[] = {
      {{361, 161}, {361, 161}}, {{300, 150}, {300, 150}},  {{362, 161}, {361, 161}},
      {{400, 100}, {361, 90}},  {{1000, 400}, {361, 144}}, {{200, 200}, {161, 161}},
      {{161, 400}, {65, 161}},  {{1, 5000}, {1, 161}},     {{5000, 1}, {361, 1}},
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
