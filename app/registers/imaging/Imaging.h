// The image effects of the photo-scanning form, on a bitmap of its own: 24 bits per pixel,
// rows from the top, each pixel blue, green, red, with direct row access. The effects
// change the bitmap in place; those that scatter or add noise draw from a `TaiRandom` the
// caller seeds (the form from the clock, tests with a fixed number), in a fixed order, so
// a seed always gives the same picture. Round is to the nearest, halves to even; div
// truncates toward zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as 0x00BBGGRR: red in the lowest byte.
using TColor = uint32_t;

enum TaiDirection { aiLeft, aiRight, aiUp, aiDown, aiUpLeft, aiUpRight, aiDownLeft, aiDownRight };

class TaiBitmap {
public:
  TaiBitmap() = default;
  // A black picture; a side of 0 or less gives an empty one.
  TaiBitmap(int width, int height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  uint8_t* Row(int y) { return FPixels.data() + static_cast<std::size_t>(y) * RowBytes(); }
  const uint8_t* Row(int y) const {
    return FPixels.data() + static_cast<std::size_t>(y) * RowBytes();
  }
  std::size_t RowBytes() const { return static_cast<std::size_t>(FWidth) * 3; }
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  void Fill(TColor color);
  const std::vector<uint8_t>& Bytes() const { return FPixels; }
  bool operator==(const TaiBitmap&) const = default;

private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FPixels;
};

// A seedable 32-bit generator: Random(n) is a whole number 0 <= r < n, 0 for n <= 0.
class TaiRandom {
public:
  explicit TaiRandom(uint32_t seed = 0) : FSeed(seed) {}
  int Random(int n);

private:
  uint32_t FSeed;
};

using TaiKernel = std::array<int, 9>; // rows top to bottom

// ---- shared routines ----
uint8_t ClampByte(int64_t value);
// Each channel: ClampByte(sum div divisor + bias), the bias given as red, green, blue; the
// picture's edge pixels repeat beyond its border. A divisor of 0 counts as 1.
void ApplyConvolution3x3(TaiBitmap& bitmap, const TaiKernel& kernel, std::array<int, 3> bias,
                         int divisor);
void GrayScaleBitmap(TaiBitmap& bitmap);
void InvertBitmap(TaiBitmap& bitmap);
void ContrastBitmap(TaiBitmap& bitmap, int amount);
void PosterizeBitmap(TaiBitmap& bitmap, int amount);
void SplitBlurPass(TaiBitmap& bitmap, int a);
// out := a copy of a moved toward b by p percent (1..100, 0 counts as 1) where they overlap.
void BlendBitmaps(TaiBitmap& out, const TaiBitmap& a, const TaiBitmap& b, int p);

// ---- the pixel effects ----
void ai_ChangeRgb(TaiBitmap& bitmap, int r, int g, int b);
void ai_Brightness(TaiBitmap& bitmap, int amount);
void ai_Contrast(TaiBitmap& bitmap, int amount);
void ai_Saturation(TaiBitmap& bitmap, int amount);
void ai_GrayScale(TaiBitmap& bitmap);
void ai_Invert(TaiBitmap& bitmap);
void ai_AddColorNoise(TaiBitmap& bitmap, int amount, TaiRandom& random);
void ai_AddMonoNoise(TaiBitmap& bitmap, int amount, TaiRandom& random);
void ai_Posterize(TaiBitmap& bitmap, int amount);
void ai_Solarize(TaiBitmap& bitmap, int amount);
void ai_Mosaic(TaiBitmap& bitmap, int amount);
void ai_AntiAlias(TaiBitmap& bitmap);
void ai_HiPass(TaiBitmap& bitmap);
void ai_Laplace(TaiBitmap& bitmap);
void ai_Sharpen(TaiBitmap& bitmap);
void ai_Soften(TaiBitmap& bitmap);
void ai_SoftenLess(TaiBitmap& bitmap);
void ai_Blur(TaiBitmap& bitmap);
void ai_EdgeEnhance(TaiBitmap& bitmap);
void ai_DraftOutlines(TaiBitmap& bitmap);
void ai_FindEdges(TaiBitmap& bitmap, TaiDirection direction);
void ai_CustomFilter(TaiBitmap& bitmap, const TaiKernel& weights, int divisor);
void ai_Emboss(TaiBitmap& bitmap, uint8_t amount, TaiDirection direction, bool isColor);
void ai_TopographicalEmboss(TaiBitmap& bitmap, TaiDirection direction, bool isColor, int amount,
                            int precision);
void ai_RuggedRustyEmboss(TaiBitmap& bitmap, TaiDirection direction, int amount, int roughness,
                          bool isRusty, TaiRandom& random);
void ai_Chalk(TaiBitmap& bitmap);
void ai_SplitBlur(TaiBitmap& bitmap, uint8_t amount);
// Returns the number of blur passes run.
int ai_GaussianBlur(TaiBitmap& bitmap, uint8_t amount);
void ai_HorizontalMirror(TaiBitmap& bitmap); // upside down
void ai_VerticalMirror(TaiBitmap& bitmap);   // left to right
void ai_Spray(TaiBitmap& bitmap, uint8_t amount, TaiRandom& random);
void ai_AlphaBlend(TaiBitmap& bitmap, const TaiBitmap& other, uint8_t alpha);

// ---- layers and frames ----

enum TaiGradShape {
  gsRect,
  gsRoundRect,
  gsEllipse,
  gsHorizCenter,
  gsVertCenter,
  gsLeft,
  gsRight,
  gsUp,
  gsDown,
  gsRadUpLeft,
  gsRadUp,
  gsRadUpRight,
  gsRadLeft,
  gsRadRight,
  gsRadDownLeft,
  gsRadDown,
  gsRadDownRight
};
enum TBrushStrokeDirection { bsdLeft, bsdRight, bsdCross };
enum TaiFrameType {
  ftForest,
  ftAsphalt,
  ftFrost,
  ftRedChaos,
  ftDarkChaos,
  ftLightChaos,
  ftPaper,
  ftWall,
  ftOrangeSkin,
  ftRugged,
  ftSnow,
  ftRain,
  ftColdPoints,
  ftHotPoints,
  ftRock
};

// A w x h layer of nested shapes from s at the outer edge (or the named side or corner) to
// d at the inset n; n is taken from the shape unless keepSteps, and limited by it. keepSteps
// softens the layer; maskMode makes it white inside the inset shape and black around it.
void PaintGradient(TaiBitmap& result, TColor s, TColor d, int w, int h, int n, TaiGradShape shape,
                   bool keepSteps, bool maskMode);
// A w x h layer of random strokes on the canvas colour: pen widths below pw, brightness
// spread ld, end jitter j, colour spread cd, length below l; type 0 down-right, 1
// down-left, 2 both.
void PaintStrokes(TaiBitmap& result, TColor base, TColor canvas, int w, int h, int pw, int ld,
                  int j, int cd, int l, int density, int type, TaiRandom& random);
// A w x h layer covered with copies of tile from the top left corner.
void TileInto(TaiBitmap& result, const TaiBitmap& tile, int w, int h);
// result := a moved toward b by the brightness of l, pixel by pixel (black keeps a, white
// gives b); where b or l do not reach, they count as black.
void MixByLuminance(TaiBitmap& result, const TaiBitmap& a, const TaiBitmap& b, const TaiBitmap& l);

void ai_AddAlphaGradient(TaiBitmap& bitmap, TColor sColor, TColor dColor, uint8_t alpha,
                         TaiGradShape shape);
void ai_Interlaced(TaiBitmap& bitmap, TColor lineColor, uint8_t lineWidth, uint8_t space,
                   uint8_t alpha);
void ai_PencilDrawing(TaiBitmap& bitmap, uint8_t density, uint8_t inaccuracy, TaiRandom& random);
void ai_MonoBrushDrawing(TaiBitmap& bitmap, TColor brushColor, TColor canvasColor,
                         uint8_t brushWidth, uint8_t density, uint8_t noise, TaiRandom& random);
void ai_DrawBrushStrokes(TaiBitmap& bitmap, TColor brushColor, TColor backgroundColor,
                         int maxPenWidth, int clrDeviation, int dirDeviation, int fancyness,
                         int length, int density, TBrushStrokeDirection bsDirection, uint8_t alpha,
                         TaiRandom& random);
void ai_AddSimpleFrame(TaiBitmap& bitmap, int frmWidth, uint8_t alpha, TColor frmColor,
                       TaiGradShape frmShape);
void ai_AddGradientFrame(TaiBitmap& bitmap, int frmWidth, uint8_t alpha, TColor srcColor,
                         TColor destColor, TaiGradShape frmShape, bool feathering);
void ai_AddArtisticFrame(TaiBitmap& bitmap, int frmWidth, uint8_t alpha, TaiGradShape frmShape,
                         TaiFrameType frameType, bool feathering, TaiRandom& random);
void ai_AddBitmapFrame(TaiBitmap& bitmap, const TaiBitmap& texture, int frmWidth, uint8_t alpha,
                       TaiGradShape frmShape, bool feathering);
// The tiled copy of input replaces output, keeping output's size.
void ai_TileBitmap(TaiBitmap& output, const TaiBitmap& input);

// ---- the scan's working copy ----

// A copy of source stretched to w x h, each target pixel taking the source pixel under its
// centre (no smoothing, so results are exact).
TaiBitmap StretchBitmap(const TaiBitmap& source, int w, int h);
// The working copy of a scan: when either side exceeds 419 pixels, the scan stretched so
// that its longer side is 161 (a square one too), the other side in proportion rounded
// halves to even but never below one pixel; otherwise the scan itself.
TaiBitmap MakeScanThumbnail(const TaiBitmap& scan);
