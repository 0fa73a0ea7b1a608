/*
 * Converts pictures between QImage and the 24-bit TaiBitmap and paints the held one unscaled.
 * Setting a picture or applying an effect ends in Changed, which fixes the widget's size and
 * schedules a repaint; each paint then converts the whole bitmap again.
 */
#include "ArtImg.h"

#include <QPainter>

#include <algorithm>

TaiBitmap BitmapFromImage(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  TaiBitmap bitmap(rgb.width(), rgb.height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uchar* src = rgb.constScanLine(y);
    uint8_t* dst = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Red and blue change places: RGB (200, 100, 50) is written as the bytes 50, 100, 200.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return bitmap;
}

QImage ImageFromBitmap(const TaiBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  // QImage aligns scan lines to four bytes, so rows are copied singly: three pixels take 12 bytes,
  // not 9.
  for (int y = 0; y < bitmap.Height(); ++y)
    std::copy_n(bitmap.Row(y), bitmap.RowBytes(), image.scanLine(y));
  return image;
}

TArtImg::TArtImg(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TArtImg::SetPicture(TaiBitmap picture) {
  FPicture = std::move(picture);
  Changed();
}

QSize TArtImg::sizeHint() const {
  return {FPicture.Width(), FPicture.Height()};
}

void TArtImg::Changed() {
  setFixedSize(FPicture.Width(), FPicture.Height());
  update();
}

void TArtImg::paintEvent(QPaintEvent*) {
  if (FPicture.Empty()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, ImageFromBitmap(FPicture));
}
