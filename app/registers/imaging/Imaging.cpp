#include "Imaging.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// The largest picture the effects take, on either side.
constexpr int64_t MaxSide = 20000;

// num / den rounded to the nearest whole number, halves to even (den > 0).
int64_t RoundDiv(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) {
    --q;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return q;
}

// Runs f(channel value) -> new value over every channel of every pixel.
template <typename F> void ForEachChannel(TaiBitmap& bitmap, F f) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (size_t i = 0; i < bitmap.RowBytes(); ++i)
      row[i] = f(row[i]);
  }
}

// Runs f(pixel bytes B G R) over every pixel.
template <typename F> void ForEachPixel(TaiBitmap& bitmap, F f) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      f(row + 3 * x);
  }
}

void Convolve(TaiBitmap& bitmap, const TaiKernel& kernel, int divisor = 1) {
  ApplyConvolution3x3(bitmap, kernel, {0, 0, 0}, divisor);
}

constexpr TaiKernel Identity = {0, 0, 0, 0, 1, 0, 0, 0, 0};

} // namespace

// ---- the bitmap ----

TaiBitmap::TaiBitmap(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width > MaxSide || height > MaxSide)
    throw std::length_error("A kép túl nagy: " + std::to_string(width) + " × " +
                            std::to_string(height) + " képpont.");
  FWidth = width;
  FHeight = height;
  FPixels.assign(static_cast<size_t>(width) * height * 3, 0);
}

TColor TaiBitmap::Pixel(int x, int y) const {
  const uint8_t* p = Row(y) + 3 * x;
  return TColor(p[2]) | TColor(p[1]) << 8 | TColor(p[0]) << 16;
}

void TaiBitmap::SetPixel(int x, int y, TColor color) {
  uint8_t* p = Row(y) + 3 * x;
  p[2] = color & 0xFF;
  p[1] = (color >> 8) & 0xFF;
  p[0] = (color >> 16) & 0xFF;
}

void TaiBitmap::Fill(TColor color) {
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x)
      SetPixel(x, y, color);
}

int TaiRandom::Random(int n) {
  FSeed = FSeed * 0x08088405u + 1;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(FSeed) * static_cast<uint32_t>(n)) >> 32);
}

// ---- shared routines ----

uint8_t ClampByte(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

void ApplyConvolution3x3(TaiBitmap& bitmap, const TaiKernel& kernel, std::array<int, 3> bias,
                         int divisor) {
  if (bitmap.Empty()) return;
  if (divisor == 0) divisor = 1;
  const TaiBitmap source = bitmap;
  const int w = bitmap.Width(), h = bitmap.Height();
  // Bias per byte of a pixel: blue, green, red.
  const int byteBias[3] = {bias[2], bias[1], bias[0]};
  for (int y = 0; y < h; ++y) {
    const uint8_t* rows[3] = {source.Row(std::max(y - 1, 0)), source.Row(y),
                              source.Row(std::min(y + 1, h - 1))};
    uint8_t* out = bitmap.Row(y);
    for (int x = 0; x < w; ++x) {
      const int cols[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
      for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k)
            sum += int64_t(kernel[3 * r + k]) * rows[r][3 * cols[k] + c];
        out[3 * x + c] = ClampByte(sum / divisor + byteBias[c]);
      }
    }
  }
}

void GrayScaleBitmap(TaiBitmap& bitmap) {
  ForEachPixel(bitmap, [](uint8_t* p) {
    // 0.3 red + 0.59 green + 0.11 blue, exactly, in hundredths.
    p[0] = p[1] = p[2] = ClampByte(RoundDiv(30 * p[2] + 59 * p[1] + 11 * p[0], 100));
  });
}

void InvertBitmap(TaiBitmap& bitmap) {
  ForEachChannel(bitmap, [](uint8_t c) { return uint8_t(255 - c); });
}

void ContrastBitmap(TaiBitmap& bitmap, int amount) {
  const int64_t a = amount > 0 ? 10 * int64_t(amount) : amount;
  ForEachChannel(bitmap, [a](uint8_t c) {
    const int64_t d = std::abs(127 - c) * a / 255;
    return c > 127 ? ClampByte(c + d) : ClampByte(c - d);
  });
}

void PosterizeBitmap(TaiBitmap& bitmap, int amount) {
  const int b = std::max<int>(ClampByte(amount), 1);
  ForEachChannel(bitmap, [b](uint8_t c) { return ClampByte(b * RoundDiv(c, b)); });
}

void SplitBlurPass(TaiBitmap& bitmap, int a) {
  const int w = bitmap.Width(), h = bitmap.Height();
  a = std::min(a, std::min(w, h) - 1);
  if (a <= 0) return;
  for (int y = 0; y < h; ++y) {
    const uint8_t* upper = bitmap.Row(y - a < 0 ? y : y - a);
    const uint8_t* lower = bitmap.Row(y + a >= h ? y : y + a);
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < w; ++x) {
      const int left = 3 * (x - a < 0 ? x : x - a);
      const int right = 3 * (x + a >= w ? x : x + a);
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] =
            uint8_t((upper[left + c] + lower[left + c] + upper[right + c] + lower[right + c]) >> 2);
    }
  }
}

void BlendBitmaps(TaiBitmap& out, const TaiBitmap& a, const TaiBitmap& b, int p) {
  p = std::clamp(p, 1, 100);
  TaiBitmap result = a;
  const int w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
  for (int y = 0; y < h; ++y) {
    uint8_t* ra = result.Row(y);
    const uint8_t* rb = b.Row(y);
    for (int i = 0; i < 3 * w; ++i) {
      const int va = ra[i], vb = rb[i];
      ra[i] = va < vb ? ClampByte(va + RoundDiv((vb - va) * p, 100))
                      : ClampByte(va - RoundDiv((va - vb) * p, 100));
    }
  }
  out = std::move(result);
}

// ---- the pixel effects ----

void ai_ChangeRgb(TaiBitmap& bitmap, int r, int g, int b) {
  ApplyConvolution3x3(bitmap, Identity, {r, g, b}, 1);
}

void ai_Brightness(TaiBitmap& bitmap, int amount) {
  ApplyConvolution3x3(bitmap, Identity, {amount, amount, amount}, 1);
}

void ai_Contrast(TaiBitmap& bitmap, int amount) {
  ContrastBitmap(bitmap, amount);
}

void ai_Saturation(TaiBitmap& bitmap, int amount) {
  const int64_t a = int64_t(amount) + 128;
  ForEachPixel(bitmap, [a](uint8_t* p) {
    const int f = (p[0] + p[1] + p[2]) / 3;
    for (int c = 0; c < 3; ++c)
      p[c] = ClampByte(f + a * (p[c] - f) / 128);
  });
}

void ai_GrayScale(TaiBitmap& bitmap) {
  GrayScaleBitmap(bitmap);
}

void ai_Invert(TaiBitmap& bitmap) {
  InvertBitmap(bitmap);
}

void ai_AddColorNoise(TaiBitmap& bitmap, int amount, TaiRandom& random) {
  const int half = amount / 2 - (amount < 0 && amount % 2 ? 1 : 0); // floor(amount / 2)
  ForEachPixel(bitmap, [&](uint8_t* p) {
    for (int c = 0; c < 3; ++c) // blue, green, red: the order of the bytes
      p[c] = ClampByte(p[c] + random.Random(amount) - half);
  });
}

void ai_AddMonoNoise(TaiBitmap& bitmap, int amount, TaiRandom& random) {
  const int half = amount / 2 - (amount < 0 && amount % 2 ? 1 : 0);
  ForEachPixel(bitmap, [&](uint8_t* p) {
    const int r = random.Random(amount) - half;
    for (int c = 0; c < 3; ++c)
      p[c] = ClampByte(p[c] + r);
  });
}

void ai_Posterize(TaiBitmap& bitmap, int amount) {
  PosterizeBitmap(bitmap, amount);
}

void ai_Solarize(TaiBitmap& bitmap, int amount) {
  TaiBitmap solar = bitmap;
  ForEachChannel(solar, [](uint8_t c) { return c > 127 ? uint8_t(255 - c) : c; });
  const TaiBitmap original = bitmap;
  BlendBitmaps(bitmap, original, solar, static_cast<int>(RoundDiv(int64_t(amount) * 100, 255)));
}

void ai_Mosaic(TaiBitmap& bitmap, int amount) {
  if (amount <= 1) return;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* top = bitmap.Row(y - y % amount);
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const int sx = x - x % amount;
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = top[3 * sx + c];
    }
  }
}

void ai_AntiAlias(TaiBitmap& bitmap) {
  Convolve(bitmap, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 8);
}
void ai_HiPass(TaiBitmap& bitmap) {
  Convolve(bitmap, {-1, -1, -1, -1, 9, -1, -1, -1, -1});
}
void ai_Laplace(TaiBitmap& bitmap) {
  Convolve(bitmap, {-1, -1, -1, -1, 8, -1, -1, -1, -1});
}
void ai_Sharpen(TaiBitmap& bitmap) {
  Convolve(bitmap, {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8);
}
void ai_Soften(TaiBitmap& bitmap) {
  Convolve(bitmap, {2, 2, 2, 2, 0, 2, 2, 2, 2}, 16);
}
void ai_SoftenLess(TaiBitmap& bitmap) {
  Convolve(bitmap, {0, 1, 0, 1, 2, 1, 0, 1, 0}, 6);
}
void ai_Blur(TaiBitmap& bitmap) {
  Convolve(bitmap, {3, 3, 3, 3, 8, 3, 3, 3, 3}, 32);
}
void ai_EdgeEnhance(TaiBitmap& bitmap) {
  Convolve(bitmap, {0, -1, 0, -1, 5, -1, 0, -1, 0});
}
void ai_DraftOutlines(TaiBitmap& bitmap) {
  Convolve(bitmap, {3, 0, 3, 0, -10, 0, 3, 0, 3}, 2);
}

void ai_FindEdges(TaiBitmap& bitmap, TaiDirection direction) {
  static constexpr TaiKernel kernels[8] = {
      {-1, 1, 1, -1, -2, 1, -1, 1, 1}, {1, 1, -1, 1, -2, -1, 1, 1, -1},
      {-1, -1, -1, 1, -2, 1, 1, 1, 1}, {1, 1, 1, 1, -2, 1, -1, -1, -1},
      {-1, -1, 1, -1, -2, 1, 1, 1, 1}, {1, -1, -1, 1, -2, -1, 1, 1, 1},
      {1, 1, 1, -1, -2, 1, -1, -1, 1}, {1, 1, 1, 1, -2, -1, 1, -1, -1}};
  Convolve(bitmap, kernels[std::clamp<int>(direction, aiLeft, aiDownRight)]);
}

void ai_CustomFilter(TaiBitmap& bitmap, const TaiKernel& weights, int divisor) {
  Convolve(bitmap, weights, divisor);
}

void ai_Emboss(TaiBitmap& bitmap, uint8_t amount, TaiDirection direction, bool isColor) {
  TaiKernel k{};
  k[4] = isColor ? 1 : 0;
  // The weight +Amount and its opposite -Amount, by direction: kernel positions 0..8 are
  // upper left, above, upper right, left, centre, right, lower left, below, lower right.
  static constexpr int plus[8] = {3, 5, 1, 7, 0, 2, 6, 8};
  static constexpr int minus[8] = {5, 3, 7, 1, 8, 6, 2, 0};
  const int d = std::clamp<int>(direction, aiLeft, aiDownRight);
  k[plus[d]] = amount;
  k[minus[d]] = -amount;
  const int bias = isColor ? 0 : 125;
  ApplyConvolution3x3(bitmap, k, {bias, bias, bias}, 1);
  if (!isColor) GrayScaleBitmap(bitmap);
}

void ai_TopographicalEmboss(TaiBitmap& bitmap, TaiDirection direction, bool isColor, int amount,
                            int precision) {
  ai_Posterize(bitmap, precision);
  ai_Emboss(bitmap, static_cast<uint8_t>(amount), direction, isColor);
}

void ai_RuggedRustyEmboss(TaiBitmap& bitmap, TaiDirection direction, int amount, int roughness,
                          bool isRusty, TaiRandom& random) {
  ai_AddMonoNoise(bitmap, roughness, random);
  ai_Emboss(bitmap, static_cast<uint8_t>(amount), direction, false);
  if (isRusty) ai_ChangeRgb(bitmap, 80, 20, -32);
}

void ai_Chalk(TaiBitmap& bitmap) {
  ai_DraftOutlines(bitmap);
  ai_SplitBlur(bitmap, 2);
  ai_Emboss(bitmap, 2, aiUpLeft, false);
  ai_FindEdges(bitmap, aiUpLeft);
  ai_GrayScale(bitmap);
}

void ai_SplitBlur(TaiBitmap& bitmap, uint8_t amount) {
  SplitBlurPass(bitmap, amount);
}

int ai_GaussianBlur(TaiBitmap& bitmap, uint8_t amount) {
  const int passes = std::clamp<int>(amount, 1, 40) + 1;
  for (int i = 0; i < passes; ++i)
    SplitBlurPass(bitmap, 3);
  return passes;
}

void ai_HorizontalMirror(TaiBitmap& bitmap) {
  for (int top = 0, bottom = bitmap.Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bitmap.Row(top), bitmap.Row(top) + bitmap.RowBytes(), bitmap.Row(bottom));
}

void ai_VerticalMirror(TaiBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int l = 0, r = bitmap.Width() - 1; l < r; ++l, --r)
      std::swap_ranges(row + 3 * l, row + 3 * l + 3, row + 3 * r);
  }
}

void ai_Spray(TaiBitmap& bitmap, uint8_t amount, TaiRandom& random) {
  const TaiBitmap source = bitmap;
  const int w = bitmap.Width(), h = bitmap.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = random.Random(amount);
      const int sx = x + r - random.Random(2 * r);
      const int sy = y + r - random.Random(2 * r);
      if (sx >= 0 && sx < w && sy >= 0 && sy < h)
        std::copy_n(source.Row(y) + 3 * sx, 3, bitmap.Row(sy) + 3 * x);
    }
}

void ai_AlphaBlend(TaiBitmap& bitmap, const TaiBitmap& other, uint8_t alpha) {
  const TaiBitmap copy = bitmap;
  BlendBitmaps(bitmap, copy, other, alpha);
}
