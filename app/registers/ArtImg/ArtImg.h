// The image control of the photo-scanning form: it shows a TaiBitmap at the picture's own
// size and runs the photo effects on it in place, repainting when one is done. Pictures
// pass to and from the toolkit as QImage (a scan, the product's photo).
#pragma once

#include "Imaging.h"

#include <QImage>
#include <QWidget>

// The picture as a 24-bit bitmap (any format is converted; alpha is dropped).
TaiBitmap BitmapFromImage(const QImage& image);
QImage ImageFromBitmap(const TaiBitmap& bitmap);

class TArtImg : public QWidget {
  Q_OBJECT
public:
  explicit TArtImg(QWidget* parent = nullptr);
  // The widget takes the picture's size; an empty picture leaves it 0 x 0 and blank.
  void SetPicture(TaiBitmap picture);
  const TaiBitmap& Picture() const { return FPicture; }
  QImage Image() const { return ImageFromBitmap(FPicture); }
  // Runs one effect on the picture, e.g. Apply(ai_Invert) or
  // Apply([](TaiBitmap& b) { ai_Contrast(b, 40); }), keeps the widget's size to the
  // picture's and repaints.
  template <typename F> void Apply(F&& effect) {
    effect(FPicture);
    Changed();
  }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Changed();
  TaiBitmap FPicture;
};
