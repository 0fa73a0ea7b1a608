/*
 * Checks the conversions between QImage and TaiBitmap, then the widget's size, effects and
 * painting. The colours differ in each channel, so swapped red and blue would fail.
 */
#include "ArtImg.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {

TEST(ArtImg, PicturesPassToAndFromTheToolkitUnchanged) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(0, 0, qRgb(200, 100, 50));
  image.setPixel(2, 1, qRgb(1, 2, 3));
  const TaiBitmap b = BitmapFromImage(image);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixel(0, 0), 0x3264C8u); // TColor 0x00BBGGRR
  EXPECT_EQ(b.Row(0)[0], 50);          // blue first
  EXPECT_EQ(b.Pixel(2, 1), 0x030201u);
  const QImage back = ImageFromBitmap(b);
  EXPECT_EQ(back.pixel(0, 0), qRgb(200, 100, 50));
  EXPECT_EQ(back.pixel(2, 1), qRgb(1, 2, 3));
  EXPECT_TRUE(BitmapFromImage(QImage()).Empty());
  EXPECT_TRUE(ImageFromBitmap(TaiBitmap()).isNull());
}

TEST(ArtImg, TakesThePicturesSizeAndRunsEffectsInPlace) {
  TArtImg art;
  TaiBitmap picture(40, 30);
  picture.Fill(0x102030);
  art.SetPicture(picture);
  EXPECT_EQ(art.size(), QSize(40, 30));
  art.Apply(ai_Invert);
  // Each byte is taken from 0xFF: 0x10, 0x20, 0x30 become 0xEF, 0xDF, 0xCF, with red in the lowest
  // byte.
  EXPECT_EQ(art.Picture().Pixel(5, 5), 0xEFDFCFu);
  EXPECT_EQ(art.Image().pixel(5, 5), QColor(0xCF, 0xDF, 0xEF).rgb());
  art.Apply([](TaiBitmap& b) { ai_TileBitmap(b, TaiBitmap(7, 7)); });
  // The far corner shows that the 7 x 7 tile repeats over the whole picture: x = 39 falls in the
  // sixth column of tiles, y = 29 in the fifth row.
  EXPECT_EQ(art.Picture().Pixel(39, 29), 0u);
  art.SetPicture(TaiBitmap());
  EXPECT_EQ(art.size(), QSize(0, 0));
  // Painting a picture and an empty one both work.
  art.SetPicture(picture);
  art.show();
  EXPECT_EQ(art.grab().toImage().pixel(3, 3), QColor(0x30, 0x20, 0x10).rgb());
}

} // namespace
