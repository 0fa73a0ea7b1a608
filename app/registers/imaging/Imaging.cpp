/*
 * Keeps pictures as rows of blue, green, red bytes and changes them in place. The plain pixel
 * effects go through the per-channel and per-pixel loops, the 3×3 convolution or the blur pass.
 * The richer ones paint separate layers (gradients, strokes, tiles), mix them by the luminance of
 * a mask or of the photo itself, and in many cases blend the result over the original by a
 * percentage. Effects with noise or strokes draw from the caller's generator, so the order and
 * number of draws are part of the result. The last two functions reduce a scan to its working
 * copy.
 */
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
  // C++ division truncates toward zero, so a negative remainder is folded back to make q the floor
  // and r lie in 0..den-1. For -5 / 2, q goes from -2 to -3 and r becomes 1.
  if (r < 0) {
    --q;
    r += den;
  }
  // On a tie only an odd q moves up: 5 / 2 stays 2, 7 / 2 becomes 4, and -5 / 2 goes from -3 to
  // -2.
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
  // Rows run top to bottom and pixels left to right. The noise effects draw inside f, so changing
  // this order would change their picture for a given seed.
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      f(row + 3 * x);
  }
}

void Convolve(TaiBitmap& bitmap, const TaiKernel& kernel, int divisor = 1) {
  ApplyConvolution3x3(bitmap, kernel, {0, 0, 0}, divisor);
}

// The weighted sum is then the pixel itself, which leaves only the bias to act: this is how the
// RGB and brightness effects add a constant.
constexpr TaiKernel Identity = {0, 0, 0, 0, 1, 0, 0, 0, 0};

} // namespace

// ---- the bitmap ----

TaiBitmap::TaiBitmap(int width, int height) {
  // A size of zero or less gives an empty bitmap rather than an error. The limit is tested before
  // anything is stored or allocated, so a bitmap that exists has sides of at most MaxSide.
  if (width <= 0 || height <= 0) return;
  if (width > MaxSide || height > MaxSide)
    throw std::length_error("A kép túl nagy: " + std::to_string(width) + " × " +
                            std::to_string(height) + " képpont.");
  FWidth = width;
  FHeight = height;
  // The pixels start as zeros, so a new bitmap is black.
  FPixels.assign(static_cast<size_t>(width) * height * 3, 0);
}

// TColor holds red in its low byte while the row holds blue first, so the bytes are swapped here
// and in SetPixel. The caller must keep x and y within the picture.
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
  // The seed moves on even when n is zero or negative, so such a call still uses up one draw and
  // the later numbers don't depend on that case.
  FSeed = FSeed * 0x08088405u + 1;
  if (n <= 0) return 0;
  // Scales the 32-bit seed to 0..n-1 by keeping the high half of the product: seed 0x80000000 with
  // n = 10 gives 5.
  return static_cast<int>((static_cast<uint64_t>(FSeed) * static_cast<uint32_t>(n)) >> 32);
}

// ---- shared routines ----

uint8_t ClampByte(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

void ApplyConvolution3x3(TaiBitmap& bitmap, const TaiKernel& kernel, std::array<int, 3> bias,
                         int divisor) {
  if (bitmap.Empty()) return;
  // A zero divisor counts as 1, so a custom filter may pass one without a division by zero.
  if (divisor == 0) divisor = 1;
  // Every output pixel needs its neighbours' old values, so the sums read from a copy while the
  // bitmap is overwritten.
  const TaiBitmap source = bitmap;
  const int w = bitmap.Width(), h = bitmap.Height();
  // Bias per byte of a pixel: blue, green, red.
  const int byteBias[3] = {bias[2], bias[1], bias[0]};
  for (int y = 0; y < h; ++y) {
    // Outside the picture the nearest edge row or column is repeated, so border pixels also get
    // nine terms and don't darken. This relies on the empty check above, since h - 1 would
    // otherwise be -1.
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
        // The quotient truncates toward zero before the bias is added, and clamping comes last, so
        // a negative sum can still be lifted into range by the bias.
        out[3 * x + c] = ClampByte(sum / divisor + byteBias[c]);
      }
    }
  }
}

// The weights add up to 100, so white stays 255 and a pixel that is already grey keeps its value.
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
  // Positive amounts act ten times as strongly as negative ones. Channels move away from 127 for a
  // positive amount and toward it for a negative one: with amount 20, a is 200, so 150 becomes 168
  // and 100 becomes 79; with -128, 200 becomes 164.
  const int64_t a = amount > 0 ? 10 * int64_t(amount) : amount;
  ForEachChannel(bitmap, [a](uint8_t c) {
    const int64_t d = std::abs(127 - c) * a / 255;
    return c > 127 ? ClampByte(c + d) : ClampByte(c - d);
  });
}

void PosterizeBitmap(TaiBitmap& bitmap, int amount) {
  // The step is kept in 1..255, so RoundDiv never divides by zero, and a step of 1 changes
  // nothing. With 100 the possible values are 0, 100, 200 and 255, the last being 300 clamped.
  const int b = std::max<int>(ClampByte(amount), 1);
  ForEachChannel(bitmap, [b](uint8_t c) { return ClampByte(b * RoundDiv(c, b)); });
}

void SplitBlurPass(TaiBitmap& bitmap, int a) {
  const int w = bitmap.Width(), h = bitmap.Height();
  // The distance is held below the shorter side. A picture one pixel wide or high, or an empty
  // one, ends up with a <= 0 and is left as it is.
  a = std::min(a, std::min(w, h) - 1);
  if (a <= 0) return;
  // The pass works in place: the row a above is already blurred, the row a below is still
  // untouched. The result therefore depends on this scan direction.
  for (int y = 0; y < h; ++y) {
    const uint8_t* upper = bitmap.Row(y - a < 0 ? y : y - a);
    const uint8_t* lower = bitmap.Row(y + a >= h ? y : y + a);
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < w; ++x) {
      // A sample that would fall outside is replaced by the pixel's own column, not by the edge
      // column; the rows above follow the same rule.
      const int left = 3 * (x - a < 0 ? x : x - a);
      const int right = 3 * (x + a >= w ? x : x + a);
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] =
            uint8_t((upper[left + c] + lower[left + c] + upper[right + c] + lower[right + c]) >> 2);
    }
  }
}

void BlendBitmaps(TaiBitmap& out, const TaiBitmap& a, const TaiBitmap& b, int p) {
  // p is a percentage of b and at least 1, so even 0 lets one percent of b through.
  p = std::clamp(p, 1, 100);
  TaiBitmap result = a;
  // The result has a's size. Where b is smaller, the rest keeps a's pixels. With 10 in a, 15 in b
  // and p = 50, the step 2.5 rounds to 2 and gives 12.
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
  // The result is built aside and moved in at the end, so out may be the same bitmap as a or b.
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
  // Scales each channel's distance from the pixel's mean by a / 128: amount 0 changes nothing,
  // -128 leaves grey, 128 doubles the distance. The mean is taken before the loop because the loop
  // overwrites the channels.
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
  // Centres the draw on zero: amount 10 gives shifts from -5 to 4. For a negative amount the draw
  // is 0, so the effect is a constant brightening: -3 makes half -2 and adds 2.
  const int half = amount / 2 - (amount < 0 && amount % 2 ? 1 : 0); // floor(amount / 2)
  ForEachPixel(bitmap, [&](uint8_t* p) {
    for (int c = 0; c < 3; ++c) // blue, green, red: the order of the bytes
      p[c] = ClampByte(p[c] + random.Random(amount) - half);
  });
}

void ai_AddMonoNoise(TaiBitmap& bitmap, int amount, TaiRandom& random) {
  const int half = amount / 2 - (amount < 0 && amount % 2 ? 1 : 0);
  ForEachPixel(bitmap, [&](uint8_t* p) {
    // One draw serves all three channels, so the noise changes lightness rather than colour.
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
  // Folds the upper half of the range down, so 255 becomes 0 and 200 becomes 55. The amount then
  // sets how much of this folded picture is mixed in, with 255 meaning all of it and 128 meaning
  // 50 percent.
  ForEachChannel(solar, [](uint8_t c) { return c > 127 ? uint8_t(255 - c) : c; });
  const TaiBitmap original = bitmap;
  BlendBitmaps(bitmap, original, solar, static_cast<int>(RoundDiv(int64_t(amount) * 100, 255)));
}

void ai_Mosaic(TaiBitmap& bitmap, int amount) {
  // Besides skipping a mosaic without effect, this keeps zero away from the modulo below.
  if (amount <= 1) return;
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Each block takes the colour of its upper left pixel: with amount 8, pixel (13, 21) copies
    // (8, 16). Working in place is possible because that source pixel is copied onto itself and so
    // keeps its value.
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
  // The weights add up to the divisor, so flat areas keep their brightness. The other filters down
  // to ai_DraftOutlines follow the same rule, except ai_Laplace; a changed weight needs a matching
  // divisor.
  Convolve(bitmap, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 8);
}
void ai_HiPass(TaiBitmap& bitmap) {
  Convolve(bitmap, {-1, -1, -1, -1, 9, -1, -1, -1, -1});
}
void ai_Laplace(TaiBitmap& bitmap) {
  // These weights add up to zero, so flat areas turn black and only edges remain.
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
  // The kernels are indexed by direction, so their order must follow TaiDirection. Each adds up to
  // zero: flat areas go black and only brightness changes along the chosen direction show.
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
  // Each pair of positions adds up to 8, which puts the two weights opposite each other across the
  // centre.
  static constexpr int minus[8] = {5, 3, 7, 1, 8, 6, 2, 0};
  const int d = std::clamp<int>(direction, aiLeft, aiDownRight);
  k[plus[d]] = amount;
  k[minus[d]] = -amount;
  // Without the centre weight a flat area sums to 0, so the bias lifts it to mid grey. With amount
  // 2, a neighbour of 60 against an opposite one of 50 gives 20 + 125 = 145. In colour mode the
  // centre weight keeps the picture and no bias is needed.
  const int bias = isColor ? 0 : 125;
  ApplyConvolution3x3(bitmap, k, {bias, bias, bias}, 1);
  if (!isColor) GrayScaleBitmap(bitmap);
}

void ai_TopographicalEmboss(TaiBitmap& bitmap, TaiDirection direction, bool isColor, int amount,
                            int precision) {
  // Posterizing first turns smooth slopes into steps, and the emboss then marks those steps like
  // contour lines.
  ai_Posterize(bitmap, precision);
  ai_Emboss(bitmap, static_cast<uint8_t>(amount), direction, isColor);
}

void ai_RuggedRustyEmboss(TaiBitmap& bitmap, TaiDirection direction, int amount, int roughness,
                          bool isRusty, TaiRandom& random) {
  // The noise must come before the emboss, which turns it into a rough relief. The rusty tint
  // comes last: the flat grey 125 becomes red 205, green 145, blue 93.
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
  // Repeated passes at distance 3 approximate a Gaussian blur. There are 2 to 41 of them, amount 0
  // counting as 1, and the number is returned to the caller.
  const int passes = std::clamp<int>(amount, 1, 40) + 1;
  for (int i = 0; i < passes; ++i)
    SplitBlurPass(bitmap, 3);
  return passes;
}

void ai_HorizontalMirror(TaiBitmap& bitmap) {
  // Swaps whole rows, so the picture is turned upside down; ai_VerticalMirror swaps left and right
  // within each row. A middle row or column stays in place.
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
      // Each pixel uses exactly three draws, even when r is 0, since Random(0) still advances the
      // seed. The offsets run from -(r - 1) to r, and amounts 0 and 1 leave the picture unchanged.
      const int r = random.Random(amount);
      const int sx = x + r - random.Random(2 * r);
      const int sy = y + r - random.Random(2 * r);
      // The sideways shift applies to the pixel read and the vertical shift to the place written.
      // Some places are written more than once and others not at all; the latter keep their
      // original colour.
      if (sx >= 0 && sx < w && sy >= 0 && sy < h)
        std::copy_n(source.Row(y) + 3 * sx, 3, bitmap.Row(sy) + 3 * x);
    }
}

void ai_AlphaBlend(TaiBitmap& bitmap, const TaiBitmap& other, uint8_t alpha) {
  const TaiBitmap copy = bitmap;
  // Alpha is a percentage here, so values above 100 count as 100.
  BlendBitmaps(bitmap, copy, other, alpha);
}

// ---- layers and frames ----

namespace {

uint8_t Luminance(const uint8_t* p) {
  // A white mask pixel must give exactly 255 and a black one 0, because MixByLuminance takes these
  // as the full share of one layer or the other.
  return ClampByte(RoundDiv(30 * p[2] + 59 * p[1] + 11 * p[0], 100));
}

// The rasteriser: shapes filled in one colour, right and bottom bounds excluded, clipped to
// the bitmap, with corners given in any order.
struct TBox {
  // X2 and Y2 are excluded. A box may reach far outside the picture, as those of the radial
  // gradients do.
  int64_t X1, Y1, X2, Y2;
};

TBox Normal(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Whether the centre of pixel (px, py) lies inside the ellipse inscribed in box; exact in
// whole numbers (doubled coordinates).
bool InEllipse(const TBox& e, int64_t px, int64_t py) {
  using i128 = __int128;
  // The usual test (dx/w)² + (dy/h)² <= 1, multiplied out so that nothing is divided or rounded.
  // In a 4 × 4 box, pixel (0, 0) gives 288 > 256 and is outside, while (1, 0) gives 160 and is
  // inside.
  const i128 w = e.X2 - e.X1, h = e.Y2 - e.Y1;
  if (w <= 0 || h <= 0) return false;
  const i128 dx = 2 * px + 1 - (e.X1 + e.X2), dy = 2 * py + 1 - (e.Y1 + e.Y2);
  return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

enum class TFill { Rect, Ellipse, RoundRect };

void FillShape(TaiBitmap& b, TFill kind, TBox box, TColor color, int64_t corner = 0) {
  // Only the loop bounds are clipped. The shape tests below use the full box, so an ellipse that
  // is partly outside keeps its true curve.
  const int64_t x0 = std::max<int64_t>(box.X1, 0), x1 = std::min<int64_t>(box.X2, b.Width());
  const int64_t y0 = std::max<int64_t>(box.Y1, 0), y1 = std::min<int64_t>(box.Y2, b.Height());
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      bool inside = true;
      if (kind == TFill::Ellipse)
        inside = InEllipse(box, x, y);
      else if (kind == TFill::RoundRect && corner > 0) {
        // In a corner's quarter the pixel must lie inside that corner's ellipse.
        const int64_t half = corner / 2;
        // Only pixels in one of the four corner quarters are tested against an ellipse; the cross
        // between them is always filled. A corner of 0 or 1 gives a plain rectangle.
        const bool left = x < box.X1 + half, right = x >= box.X2 - half;
        const bool top = y < box.Y1 + half, bottom = y >= box.Y2 - half;
        if ((left || right) && (top || bottom)) {
          const int64_t ex = left ? box.X1 : box.X2 - corner;
          const int64_t ey = top ? box.Y1 : box.Y2 - corner;
          inside = InEllipse({ex, ey, ex + corner, ey + corner}, x, y);
        }
      }
      if (inside) b.SetPixel(static_cast<int>(x), static_cast<int>(y), color);
    }
}

// A line from (x0, y0) to (x1, y1) without its end point, with a square pen of the given
// width (0 and 1 draw one pixel).
void DrawLine(TaiBitmap& b, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width,
              TColor color) {
  // Bresenham's line with a positive dx and a negative dy, so that one error term serves all
  // slopes.
  const int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const int64_t pen = std::max(width, 1), lead = pen / 2;
  int64_t err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    // The pen is centred on the point, with an even width reaching one pixel further left and up:
    // width 3 covers x - 1 to x + 1, width 2 covers x - 1 and x.
    FillShape(b, TFill::Rect, {x0 - lead, y0 - lead, x0 - lead + pen, y0 - lead + pen}, color);
    // Taken once, before err changes, because both tests below must see the same value; when both
    // hold, the step is diagonal.
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

uint8_t Component(TColor c, int shift) {
  return static_cast<uint8_t>((c >> shift) & 0xFF);
}

// Moves each component from s toward d by num / den: s + Round(f (d - s)) or
// s - Round(f (s - d)), each kept to its low 8 bits.
TColor StepColor(TColor s, TColor d, int64_t num, int64_t den) {
  TColor result = 0;
  for (int shift : {0, 8, 16}) {
    const int64_t a = Component(s, shift), b = Component(d, shift);
    // num may exceed den, as in the mask mode of PaintGradient, and the component then wraps: from
    // 0 toward 255 with 3 / 1 gives 765, whose low byte is 253.
    const int64_t v = a < b ? a + RoundDiv(num * (b - a), den) : a - RoundDiv(num * (a - b), den);
    result |= TColor(v & 0xFF) << shift;
  }
  return result;
}

int StepsOf(TaiGradShape shape, int w, int h) {
  switch (shape) {
  case gsLeft:
  case gsRight:
    return w;
  case gsUp:
  case gsDown:
    return h;
  case gsRadUpLeft:
  case gsRadUpRight:
  case gsRadDownLeft:
  case gsRadDownRight:
    return std::min(w, h);
  case gsRadUp:
    return std::min(h, w / 2);
  case gsRadLeft:
  case gsRadRight:
    return std::min(w, h / 2);
  case gsRadDown:
    return std::min(w / 2, h);
  default:
    return std::min(w, h) / 2;
  }
}

// The number of steps after which the shape would have no area left. It also caps StepsOf: for
// gsRadUp on 300 × 200 that gives 150 steps, but this allows only 100.
int StepLimit(TaiGradShape shape, int w, int h) {
  switch (shape) {
  case gsLeft:
  case gsRight:
    return w;
  case gsUp:
  case gsDown:
    return h;
  case gsRadUpLeft:
  case gsRadUpRight:
  case gsRadDownLeft:
  case gsRadDownRight:
    return std::min(w, h);
  default:
    return std::min(w / 2, h / 2);
  }
}

void DrawStep(TaiBitmap& b, TaiGradShape shape, int64_t m, TColor color) {
  // The shape shrinks as m grows. For the gsRad shapes the ellipse is centred on an edge or
  // corner, so only part of it is visible: gsRadUpLeft is centred on (0, 0). On a picture one
  // pixel wide, m = 1 gives the bounds 1 and 0, which Normal puts in order.
  const int64_t W = b.Width(), H = b.Height();
  switch (shape) {
  case gsRect:
    return FillShape(b, TFill::Rect, Normal(m, m, W - m, H - m), color);
  case gsRoundRect:
    return FillShape(b, TFill::RoundRect, Normal(m, m, W - m, H - m), color, m);
  case gsEllipse:
    return FillShape(b, TFill::Ellipse, Normal(m, m, W - m, H - m), color);
  case gsHorizCenter:
    return FillShape(b, TFill::Rect, Normal(0, m, W, H - m), color);
  case gsVertCenter:
    return FillShape(b, TFill::Rect, Normal(m, 0, W - m, H), color);
  case gsLeft:
    return FillShape(b, TFill::Rect, Normal(m, 0, W, H), color);
  case gsRight:
    return FillShape(b, TFill::Rect, Normal(0, 0, W - m, H), color);
  case gsUp:
    return FillShape(b, TFill::Rect, Normal(0, m, W, H), color);
  case gsDown:
    return FillShape(b, TFill::Rect, Normal(0, 0, W, H - m), color);
  case gsRadUpLeft:
    return FillShape(b, TFill::Ellipse, Normal(m - W, m - H, W - m, H - m), color);
  case gsRadUp:
    return FillShape(b, TFill::Ellipse, Normal(m, m - H, W - m, H - m), color);
  case gsRadUpRight:
    return FillShape(b, TFill::Ellipse, Normal(m, m - H, 2 * W - m, H - m), color);
  case gsRadLeft:
    return FillShape(b, TFill::Ellipse, Normal(m - W, m, W - m, H - m), color);
  case gsRadRight:
    return FillShape(b, TFill::Ellipse, Normal(m, m, 2 * W - m, H - m), color);
  case gsRadDownLeft:
    return FillShape(b, TFill::Ellipse, Normal(m - W, 2 * H - m, W - m, m), color);
  case gsRadDown:
    return FillShape(b, TFill::Ellipse, Normal(m, m, W - m, 2 * H - m), color);
  case gsRadDownRight:
    return FillShape(b, TFill::Ellipse, Normal(m, m, 2 * W - m, 2 * H - m), color);
  }
}

// Puts the frame layer into the band around the picture and blends the result in.
void ApplyFrame(TaiBitmap& picture, const TaiBitmap& frame, int frmWidth, uint8_t alpha,
                TaiGradShape shape, bool feathering) {
  // The mask is black in the band and white inside, so the mix takes the frame from the band and
  // the picture from the middle. Without feathering the band has a hard edge; with it the mask
  // rises gradually across frmWidth steps. Alpha then fades the whole frame against the original.
  TaiBitmap mask, framed;
  PaintGradient(mask, 0x000000, 0xFFFFFF, picture.Width(), picture.Height(), frmWidth, shape, true,
                !feathering);
  MixByLuminance(framed, frame, picture, mask);
  const TaiBitmap original = picture;
  BlendBitmaps(picture, original, framed, alpha);
}

} // namespace

void PaintGradient(TaiBitmap& result, TColor s, TColor d, int w, int h, int n, TaiGradShape shape,
                   bool keepSteps, bool maskMode) {
  if (!keepSteps) n = StepsOf(shape, w, h);
  // n is the denominator of the colour fraction below, so it is at least 1 even for a tiny
  // picture.
  n = std::min(std::max(n, 1), std::max(StepLimit(shape, w, h), 1));
  TaiBitmap b(w, h);
  b.Fill(s);
  if (maskMode) {
    // Both steps draw the inset shape in the colour of fraction n; a colour equal to s
    // would vanish from the mask, so the shape then takes s's opposite.
    TColor c = StepColor(s, d, n, 1);
    // For a black to white mask with n = 256, the product 65280 has a low byte of 0, so c would be
    // black again. The & 0xFFFFFF is needed because Pixel returns only 24 bits.
    if (c == (s & 0xFFFFFF)) c = ~s & 0xFFFFFF;
    DrawStep(b, shape, n, c);
  } else {
    // The order matters: each smaller shape is painted over the last, which leaves a ring of each
    // colour and d in the middle.
    for (int m = 0; m <= n; ++m)
      DrawStep(b, shape, m, StepColor(s, d, m, n));
  }
  // This also spreads the mask shape by a pixel: a black pixel with one white neighbour becomes
  // 51, no longer equals s, and so turns white below.
  if (keepSteps) ApplyConvolution3x3(b, {0, 1, 0, 1, 1, 1, 0, 1, 0}, {0, 0, 0}, 5);
  if (maskMode) {
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.SetPixel(x, y, b.Pixel(x, y) == (s & 0xFFFFFF) ? 0x000000 : 0xFFFFFF);
    // Softens the hard edge: along a straight border the outermost white pixels drop to 191 and
    // the black ones beside them rise to 63.
    ApplyConvolution3x3(b, {0, 1, 0, 1, 0, 1, 0, 1, 0}, {0, 0, 0}, 4);
  }
  result = std::move(b);
}

void PaintStrokes(TaiBitmap& result, TColor base, TColor canvas, int w, int h, int pw, int ld,
                  int j, int cd, int l, int density, int type, TaiRandom& random) {
  TaiBitmap b(w, h);
  b.Fill(canvas);
  const int rgb[3] = {Component(base, 0), Component(base, 8), Component(base, 16)};
  // density is the number of strokes per 1000 pixels: 100 on 600 × 400 gives 24000. Type 2 draws
  // two strokes per round, hence the halving.
  int64_t count = int64_t(density) * std::max<int64_t>(int64_t(w) * h / 1000, 1);
  if (type == 2) count /= 2;
  // One stroke: colour and pen width with fresh draws, then its jittered end.
  auto stroke = [&](int64_t x, int64_t y, int64_t len, int sign) {
    // One lightness shift is shared by the three components, and each then gets its own shift from
    // cd. With ld = 80, lum runs from 80 down to -78.
    const int lum = ld - 2 * random.Random(ld);
    TColor color = 0;
    for (int c = 0; c < 3; ++c)
      color |= TColor(ClampByte(int64_t(cd) - 2 * random.Random(cd) + rgb[c] + lum)) << (8 * c);
    const int width = random.Random(pw);
    // The jitter is drawn in separate declarations to fix its order; inside the argument list of
    // DrawLine the compiler could evaluate the two draws either way round.
    const int j1 = random.Random(j), j2 = random.Random(j);
    // Without jitter the stroke falls at 45 degrees, to the right for sign 1 and to the left for
    // -1.
    DrawLine(b, x, y, x + sign * (len - j2), y + len - j1, width, color);
  };
  for (int64_t i = 0; i <= count && !b.Empty(); ++i) {
    if (type == 0 || type == 2) {
      // Starts reach up to l pixels beyond the left and top edges, so strokes also enter from
      // outside and the borders are covered. The left-going strokes below start beyond the right
      // edge instead.
      const int64_t x = random.Random(w + l) - l, y = random.Random(h + l) - l;
      stroke(x, y, random.Random(l), 1);
    }
    if (type == 1 || type == 2) {
      const int64_t x = random.Random(w + l), y = random.Random(h + l) - l;
      stroke(x, y, random.Random(l), -1);
    }
  }
  result = std::move(b);
}

void TileInto(TaiBitmap& result, const TaiBitmap& tile, int w, int h) {
  TaiBitmap b(w, h);
  // An empty tile would make the modulo divide by zero; the result then stays black.
  if (!tile.Empty())
    for (int y = 0; y < b.Height(); ++y) {
      const uint8_t* src = tile.Row(y % tile.Height());
      uint8_t* dst = b.Row(y);
      for (int x = 0; x < b.Width(); x += tile.Width())
        std::copy_n(src, 3 * std::min(tile.Width(), b.Width() - x), dst + 3 * x);
    }
  result = std::move(b);
}

void MixByLuminance(TaiBitmap& result, const TaiBitmap& a, const TaiBitmap& b, const TaiBitmap& l) {
  TaiBitmap out = a;
  static constexpr uint8_t black[3] = {0, 0, 0};
  for (int y = 0; y < out.Height(); ++y) {
    uint8_t* ra = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      // The result has a's size. Outside b its pixels count as black, and outside l the share is
      // 0, which keeps a. Inside, a share of 51 moves 200 toward 100 by 20, to 180.
      const bool inB = x < b.Width() && y < b.Height(), inL = x < l.Width() && y < l.Height();
      const uint8_t* pb = inB ? b.Row(y) + 3 * x : black;
      const int f = inL ? Luminance(l.Row(y) + 3 * x) : 0;
      for (int c = 0; c < 3; ++c) {
        const int va = ra[3 * x + c], vb = pb[c];
        ra[3 * x + c] = va < vb ? ClampByte(va + RoundDiv(int64_t(f) * (vb - va), 255))
                                : ClampByte(va - RoundDiv(int64_t(f) * (va - vb), 255));
      }
    }
  }
  result = std::move(out);
}

void ai_AddAlphaGradient(TaiBitmap& bitmap, TColor sColor, TColor dColor, uint8_t alpha,
                         TaiGradShape shape) {
  TaiBitmap g;
  // The step count 0 is ignored because keepSteps is false; the shape and the picture's size
  // decide it.
  PaintGradient(g, sColor, dColor, bitmap.Width(), bitmap.Height(), 0, shape, false, false);
  const TaiBitmap original = bitmap;
  BlendBitmaps(bitmap, original, g, alpha);
}

void ai_Interlaced(TaiBitmap& bitmap, TColor lineColor, uint8_t lineWidth, uint8_t space,
                   uint8_t alpha) {
  TaiBitmap lines = bitmap;
  // Both are at least 1, so the period is never zero. Width 2 and space 3 colour rows 0, 1, 5, 6,
  // 10, 11 and so on.
  const int lw = std::max<int>(lineWidth, 1), sp = std::max<int>(space, 1);
  const int n = bitmap.Height() / (lw + sp);
  // The extra round draws the lines of an incomplete last period, and the row test cuts them off
  // at the bottom edge.
  for (int i = 0, row = 0; i <= n; ++i, row += sp)
    for (int k = 0; k < lw; ++k, ++row)
      if (row < lines.Height())
        FillShape(lines, TFill::Rect, {0, row, lines.Width(), row + 1}, lineColor);
  ai_AntiAlias(lines);
  const TaiBitmap original = bitmap;
  BlendBitmaps(bitmap, original, lines, alpha);
}

void ai_PencilDrawing(TaiBitmap& bitmap, uint8_t density, uint8_t inaccuracy, TaiRandom& random) {
  const int w = bitmap.Width(), h = bitmap.Height();
  TaiBitmap dark, light;
  // The dark layer must be painted before the light one, as both draw from the same generator.
  PaintStrokes(dark, 0x323232, 0xFFFFFF, w, h, 2, 80, 10, 0, 80, density + 20, 0, random);
  PaintStrokes(light, 0xFFFFFF, 0xFFFFFF, w, h, 2, 80, 10, 0, 80, density + 20, 2, random);
  for (TaiBitmap* layer : {&dark, &light})
    ApplyConvolution3x3(*layer, {0, 1, 0, 0, 2, 0, 0, 1, 0}, {0, 0, 0}, 4);
  // The photo itself is the mask: its dark parts show the dark strokes, its bright parts the light
  // ones. A greater inaccuracy leaves fewer tones, and at 255 only 0 and 255 remain.
  TaiBitmap l = bitmap;
  ContrastBitmap(l, 20);
  PosterizeBitmap(l, 15);
  PosterizeBitmap(l, inaccuracy);
  MixByLuminance(bitmap, dark, light, l);
}

void ai_MonoBrushDrawing(TaiBitmap& bitmap, TColor brushColor, TColor canvasColor,
                         uint8_t brushWidth, uint8_t density, uint8_t noise, TaiRandom& random) {
  // The pen width has 5 added as a byte sum and is capped at 20: 10 gives 15, 30 gives 20, and 252
  // wraps to 1.
  const int w = std::min((brushWidth + 5) % 256, 20);
  TColor dark = 0, light = 0;
  for (int shift : {0, 8, 16}) {
    dark |= TColor(ClampByte(Component(brushColor, shift) - 100)) << shift;
    light |= TColor(ClampByte(Component(brushColor, shift) + 100)) << shift;
  }
  TaiBitmap a, b;
  const int W = bitmap.Width(), H = bitmap.Height();
  PaintStrokes(a, dark, canvasColor, W, H, w, 30, 7, noise, 50, density / 3 + 10, 2, random);
  PaintStrokes(b, light, canvasColor, W, H, w, 30, 7, noise, 50, density / 3 + 10, 2, random);
  for (TaiBitmap* layer : {&a, &b})
    ApplyConvolution3x3(*layer, {0, -2, 0, 0, 2, 0, 0, 2, 0}, {0, 0, 0}, 1);
  TaiBitmap l = bitmap;
  ai_Brightness(l, 50);
  ContrastBitmap(l, 20);
  // Leaves the mask channels only the values 0, 100, 200 and 255, so the two brush shades meet in
  // a few distinct tones.
  PosterizeBitmap(l, 100);
  MixByLuminance(bitmap, a, b, l);
}

void ai_DrawBrushStrokes(TaiBitmap& bitmap, TColor brushColor, TColor backgroundColor,
                         int maxPenWidth, int clrDeviation, int dirDeviation, int fancyness,
                         int length, int density, TBrushStrokeDirection bsDirection, uint8_t alpha,
                         TaiRandom& random) {
  TaiBitmap strokes;
  PaintStrokes(strokes, brushColor, backgroundColor, bitmap.Width(), bitmap.Height(), maxPenWidth,
               clrDeviation, dirDeviation, fancyness, length, density,
               std::clamp<int>(bsDirection, bsdLeft, bsdCross), random);
  // From 100 percent on nothing of the photo would remain, so the strokes are moved in without a
  // blend.
  if (alpha < 100) {
    const TaiBitmap original = bitmap;
    BlendBitmaps(bitmap, original, strokes, alpha);
  } else {
    bitmap = std::move(strokes);
  }
}

void ai_AddSimpleFrame(TaiBitmap& bitmap, int frmWidth, uint8_t alpha, TColor frmColor,
                       TaiGradShape frmShape) {
  TaiBitmap frame(bitmap.Width(), bitmap.Height());
  frame.Fill(frmColor);
  ApplyFrame(bitmap, frame, frmWidth, alpha, frmShape, false);
}

void ai_AddGradientFrame(TaiBitmap& bitmap, int frmWidth, uint8_t alpha, TColor srcColor,
                         TColor destColor, TaiGradShape frmShape, bool feathering) {
  TaiBitmap frame;
  // The colours use the same shape and width as the mask in ApplyFrame, so srcColor lies at the
  // outer edge and destColor is reached where the picture begins.
  PaintGradient(frame, srcColor, destColor, bitmap.Width(), bitmap.Height(), frmWidth, frmShape,
                true, false);
  ApplyFrame(bitmap, frame, frmWidth, alpha, frmShape, feathering);
}

void ai_AddArtisticFrame(TaiBitmap& bitmap, int frmWidth, uint8_t alpha, TaiGradShape frmShape,
                         TaiFrameType frameType, bool feathering, TaiRandom& random) {
  enum TAfter { None, K1Gray, K1, K2 };
  struct TKind {
    TColor Base, Canvas;
    int Type, Density, L, CD, J, LD, PW;
    TAfter After;
  };
  // Indexed by frameType, so the rows must keep the order of TaiFrameType from ftForest to ftRock.
  static constexpr TKind kinds[] = {
      {0x008000, 0x808000, 2, 200, 50, 10, 0, 70, 3, None},  // forest
      {0x808080, 0x808080, 2, 255, 0, 0, 20, 20, 4, K1Gray}, // asphalt
      {0xF5E2C2, 0xFFFFFF, 2, 50, 30, 0, 50, 100, 5, None},  // frost
      {0x0000FF, 0x8080FF, 2, 100, 30, 160, 0, 50, 5, None}, // red chaos
      {0x000000, 0xFFFFFF, 2, 100, 30, 100, 0, 50, 5, None}, // dark chaos
      {0xFFFFFF, 0xFFFFFF, 2, 100, 30, 100, 0, 50, 5, None}, // light chaos
      {0xFFFFFF, 0xF7EEDB, 2, 255, 5, 0, 0, 5, 2, K2},       // paper
      {0xFFFFFF, 0xEAEAEA, 2, 255, 3, 0, 0, 10, 3, K2},      // wall
      {0x0080FF, 0x4080FF, 2, 255, 5, 0, 0, 10, 10, K2},     // orange skin
      {0xFFFFFF, 0x000000, 2, 255, 20, 0, 0, 40, 1, K1},     // rugged
      {0xFFFFFF, 0xEFDEBE, 2, 255, 4, 0, 2, 15, 2, None},    // snow
      {0xFF8484, 0xF4CCC6, 0, 255, 10, 0, 0, 70, 1, None},   // rain
      {0xFF8484, 0xF4CCC6, 2, 255, 1, 50, 0, 70, 10, None},  // cold points
      {0x8080FF, 0x0000FF, 2, 255, 1, 50, 0, 70, 10, None},  // hot points
      {0x8080FF, 0x8080FF, 2, 255, 1, 0, 0, 10, 15, K1}};    // rock
  const TKind& k = kinds[std::clamp<int>(frameType, ftForest, ftRock)];
  TaiBitmap frame;
  PaintStrokes(frame, k.Base, k.Canvas, bitmap.Width(), bitmap.Height(), k.PW, k.LD, k.J, k.CD, k.L,
               k.Density, k.Type, random);
  // Doubles the difference between right and left neighbours around 128, which turns the strokes
  // into a relief on mid grey. K2 below keeps the centre pixel instead, so flat areas retain their
  // colour.
  if (k.After == K1 || k.After == K1Gray)
    ApplyConvolution3x3(frame, {0, 0, 0, -2, 0, 2, 0, 0, 0}, {128, 128, 128}, 1);
  if (k.After == K1Gray) GrayScaleBitmap(frame);
  if (k.After == K2) ApplyConvolution3x3(frame, {0, 0, 0, -2, 1, 2, 0, 0, 0}, {0, 0, 0}, 1);
  ApplyFrame(bitmap, frame, frmWidth, alpha, frmShape, feathering);
}

void ai_AddBitmapFrame(TaiBitmap& bitmap, const TaiBitmap& texture, int frmWidth, uint8_t alpha,
                       TaiGradShape frmShape, bool feathering) {
  TaiBitmap frame;
  // The texture repeats from the upper left corner over the whole picture, though only the band
  // shows it. An empty texture gives a black frame.
  TileInto(frame, texture, bitmap.Width(), bitmap.Height());
  ApplyFrame(bitmap, frame, frmWidth, alpha, frmShape, feathering);
}

void ai_TileBitmap(TaiBitmap& output, const TaiBitmap& input) {
  TileInto(output, input, output.Width(), output.Height());
}

// ---- the scan's working copy ----

TaiBitmap StretchBitmap(const TaiBitmap& source, int w, int h) {
  TaiBitmap target(w, h);
  if (source.Empty()) return target;
  for (int y = 0; y < target.Height(); ++y) {
    // Takes the source pixel under the centre of each target pixel, without averaging. From 10
    // pixels to 4 the columns read are 1, 3, 6 and 8; the index always stays below the source
    // size.
    const uint8_t* src =
        source.Row(static_cast<int>((2 * int64_t(y) + 1) * source.Height() / (2 * int64_t(h))));
    uint8_t* dst = target.Row(y);
    for (int x = 0; x < target.Width(); ++x)
      std::copy_n(src + 3 * ((2 * int64_t(x) + 1) * source.Width() / (2 * int64_t(w))), 3,
                  dst + 3 * x);
  }
  return target;
}

TaiBitmap MakeScanThumbnail(const TaiBitmap& scan) {
  constexpr int Limit = 419, Side = 161;
  const int w = scan.Width(), h = scan.Height();
  // A scan that fits the limit on both sides is copied at full size. Beyond it the longer side
  // becomes 161: 420 × 300 gives 161 × 115. The shorter side is at least 1, since 5000 × 10 would
  // otherwise round to a height of 0 and give an empty bitmap.
  if (w <= Limit && h <= Limit) return scan;
  if (h > w)
    return StretchBitmap(scan, std::max<int>(static_cast<int>(RoundDiv(int64_t(w) * Side, h)), 1),
                         Side);
  return StretchBitmap(scan, Side,
                       std::max<int>(static_cast<int>(RoundDiv(int64_t(h) * Side, w)), 1));
}
