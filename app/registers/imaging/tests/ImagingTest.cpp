#include "Imaging.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// A picture whose every pixel differs: red, green and blue vary with x and y.
TaiBitmap Varied(int w, int h) {
  TaiBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y,
                 TColor((x * 37 + y * 11) % 256) | TColor((x * 5 + y * 53) % 256) << 8 |
                     TColor((x * 71 + y * 3 + 40) % 256) << 16);
  return b;
}

TaiBitmap Uniform(int w, int h, TColor color) {
  TaiBitmap b(w, h);
  b.Fill(color);
  return b;
}

TColor Rgb(int r, int g, int b) {
  return TColor(r) | TColor(g) << 8 | TColor(b) << 16;
}

TColor Gray(int v) {
  return Rgb(v, v, v);
}

using TEffect = std::function<void(TaiBitmap&)>;

// Every effect with typical parameters, for the checks that concern them all.
std::vector<std::pair<std::string, TEffect>> AllEffects() {
  auto seeded = [](auto f) {
    return [f](TaiBitmap& b) {
      TaiRandom random(1);
      f(b, random);
    };
  };
  return {
      {"ChangeRgb", [](TaiBitmap& b) { ai_ChangeRgb(b, 10, -20, 30); }},
      {"Brightness", [](TaiBitmap& b) { ai_Brightness(b, 40); }},
      {"Contrast", [](TaiBitmap& b) { ai_Contrast(b, 10); }},
      {"Saturation", [](TaiBitmap& b) { ai_Saturation(b, -60); }},
      {"GrayScale", ai_GrayScale},
      {"Invert", ai_Invert},
      {"AddColorNoise", seeded([](TaiBitmap& b, TaiRandom& r) { ai_AddColorNoise(b, 40, r); })},
      {"AddMonoNoise", seeded([](TaiBitmap& b, TaiRandom& r) { ai_AddMonoNoise(b, 40, r); })},
      {"Posterize", [](TaiBitmap& b) { ai_Posterize(b, 64); }},
      {"Solarize", [](TaiBitmap& b) { ai_Solarize(b, 128); }},
      {"Mosaic", [](TaiBitmap& b) { ai_Mosaic(b, 4); }},
      {"AntiAlias", ai_AntiAlias},
      {"HiPass", ai_HiPass},
      {"Laplace", ai_Laplace},
      {"Sharpen", ai_Sharpen},
      {"Soften", ai_Soften},
      {"SoftenLess", ai_SoftenLess},
      {"Blur", ai_Blur},
      {"EdgeEnhance", ai_EdgeEnhance},
      {"DraftOutlines", ai_DraftOutlines},
      {"FindEdges", [](TaiBitmap& b) { ai_FindEdges(b, aiDownLeft); }},
      {"CustomFilter",
       [](TaiBitmap& b) {
         ai_CustomFilter(b, {1, 2, 1, 0, 0, 0, -1, -2, -1}, 0);
       }},
      {"Emboss", [](TaiBitmap& b) { ai_Emboss(b, 3, aiUp, false); }},
      {"TopographicalEmboss",
       [](TaiBitmap& b) { ai_TopographicalEmboss(b, aiRight, true, 300, 40); }},
      {"RuggedRustyEmboss",
       seeded([](TaiBitmap& b, TaiRandom& r) { ai_RuggedRustyEmboss(b, aiDown, 2, 30, true, r); })},
      {"Chalk", ai_Chalk},
      {"SplitBlur", [](TaiBitmap& b) { ai_SplitBlur(b, 5); }},
      {"GaussianBlur", [](TaiBitmap& b) { ai_GaussianBlur(b, 3); }},
      {"HorizontalMirror", ai_HorizontalMirror},
      {"VerticalMirror", ai_VerticalMirror},
      {"Spray", seeded([](TaiBitmap& b, TaiRandom& r) { ai_Spray(b, 4, r); })},
      {"AlphaBlend", [](TaiBitmap& b) { ai_AlphaBlend(b, Uniform(3, 2, Rgb(255, 0, 0)), 50); }},
      {"AddAlphaGradient",
       [](TaiBitmap& b) { ai_AddAlphaGradient(b, 0x0000FF, 0xFF0000, 60, gsRadDownLeft); }},
      {"Interlaced", [](TaiBitmap& b) { ai_Interlaced(b, 0x00FF00, 2, 3, 70); }},
      {"PencilDrawing", seeded([](TaiBitmap& b, TaiRandom& r) { ai_PencilDrawing(b, 30, 40, r); })},
      {"MonoBrushDrawing", seeded([](TaiBitmap& b, TaiRandom& r) {
         ai_MonoBrushDrawing(b, 0x204060, 0xF0F0F0, 3, 60, 20, r);
       })},
      {"DrawBrushStrokes", seeded([](TaiBitmap& b, TaiRandom& r) {
         ai_DrawBrushStrokes(b, 0x3070A0, 0xFFFFFF, 4, 30, 5, 20, 12, 40, bsdCross, 60, r);
       })},
      {"AddSimpleFrame", [](TaiBitmap& b) { ai_AddSimpleFrame(b, 4, 100, 0x0000FF, gsRoundRect); }},
      {"AddGradientFrame",
       [](TaiBitmap& b) { ai_AddGradientFrame(b, 5, 80, 0xFF0000, 0x00FFFF, gsEllipse, true); }},
      {"AddArtisticFrame", seeded([](TaiBitmap& b, TaiRandom& r) {
         ai_AddArtisticFrame(b, 5, 100, gsRect, ftAsphalt, false, r);
       })},
      {"AddBitmapFrame",
       [](TaiBitmap& b) { ai_AddBitmapFrame(b, Varied(5, 3), 6, 100, gsHorizCenter, true); }},
      {"TileBitmap", [](TaiBitmap& b) { ai_TileBitmap(b, Varied(5, 7)); }},
  };
}

TEST(ImageEffects, KeepTheSizeAndTakeEmptyAndOnePixelPictures) {
  for (const auto& [name, effect] : AllEffects()) {
    SCOPED_TRACE(name);
    for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {1, 5}, {24, 16}}) {
      TaiBitmap b = Varied(w, h);
      effect(b);
      EXPECT_EQ(b.Width(), w);
      EXPECT_EQ(b.Height(), h);
    }
    // A seeded effect gives the same picture for the same seed.
    TaiBitmap first = Varied(24, 16), second = Varied(24, 16);
    effect(first);
    effect(second);
    EXPECT_EQ(first, second);
  }
}

TEST(ImageEffects, RefuseAPictureLargerThanTheLimit) {
  EXPECT_THROW(TaiBitmap(20001, 1), std::length_error);
  EXPECT_THROW(TaiBitmap(1, 20001), std::length_error);
  EXPECT_EQ(TaiBitmap(20000, 1).Width(), 20000);
  EXPECT_TRUE(TaiBitmap(-5, 10).Empty());
}

// One picture of a row of grey pixels, or of one colour, through one effect.
struct TPixelCase {
  const char* Name;
  std::vector<TColor> Before; // a picture of one row
  TEffect Effect;
  std::vector<TColor> After;
};

TEST(ImageEffects, GiveTheKnownPixelValues) {
  const TColor warm = Rgb(200, 100, 50);
  const std::vector<TPixelCase> cases = {
      {"change rgb by nothing",
       {warm, Gray(7)},
       [](TaiBitmap& b) { ai_ChangeRgb(b, 0, 0, 0); },
       {warm, Gray(7)}},
      {"change rgb per channel",
       {warm},
       [](TaiBitmap& b) { ai_ChangeRgb(b, 60, -101, 5); },
       {Rgb(255, 0, 55)}},
      {"brightness 300 is white",
       {warm, Gray(0)},
       [](TaiBitmap& b) { ai_Brightness(b, 300); },
       {Gray(255), Gray(255)}},
      {"brightness -300 is black",
       {warm, Gray(255)},
       [](TaiBitmap& b) { ai_Brightness(b, -300); },
       {Gray(0), Gray(0)}},
      {"contrast 10",
       {Gray(200), Gray(50), Gray(126), Gray(127), Gray(128)},
       [](TaiBitmap& b) { ai_Contrast(b, 10); },
       {Gray(228), Gray(20), Gray(126), Gray(127), Gray(128)}},
      {"contrast 0", {warm}, [](TaiBitmap& b) { ai_Contrast(b, 0); }, {warm}},
      {"contrast -255 flattens to the middle",
       {Gray(0), Gray(255)},
       [](TaiBitmap& b) { ai_Contrast(b, -255); },
       {Gray(127), Gray(127)}},
      {"saturation 0", {warm}, [](TaiBitmap& b) { ai_Saturation(b, 0); }, {warm}},
      {"saturation -128 is grey",
       {warm},
       [](TaiBitmap& b) { ai_Saturation(b, -128); },
       {Gray(116)}},
      {"grey rounds halves to even", {warm}, ai_GrayScale, {Gray(124)}},
      {"grey of white", {Gray(255)}, ai_GrayScale, {Gray(255)}},
      {"invert", {warm}, ai_Invert, {Rgb(55, 155, 205)}},
      {"posterize 64",
       {Gray(32), Gray(96), Gray(224)},
       [](TaiBitmap& b) { ai_Posterize(b, 64); },
       {Gray(0), Gray(128), Gray(255)}},
      {"posterize 0 counts as 1", {warm}, [](TaiBitmap& b) { ai_Posterize(b, 0); }, {warm}},
      {"solarize 0 still blends 1 percent",
       {Gray(200), Gray(100)},
       [](TaiBitmap& b) { ai_Solarize(b, 0); },
       {Gray(199), Gray(100)}},
      {"solarize 255 is the solarised picture",
       {Gray(200), Gray(100)},
       [](TaiBitmap& b) { ai_Solarize(b, 255); },
       {Gray(55), Gray(100)}},
      {"custom identity kernel",
       {warm, Gray(9)},
       [](TaiBitmap& b) {
         ai_CustomFilter(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1);
       },
       {warm, Gray(9)}},
      {"custom kernel above 255 clamps",
       {Gray(10)},
       [](TaiBitmap& b) {
         ai_CustomFilter(b, {100, 100, 100, 100, 100, 100, 100, 100, 100}, 1);
       },
       {Gray(255)}},
      {"custom kernel below 0 clamps",
       {Gray(10)},
       [](TaiBitmap& b) {
         ai_CustomFilter(b, {0, 0, 0, 0, -300, 0, 0, 0, 0}, 1);
       },
       {Gray(0)}},
      {"custom divisor truncates toward zero",
       {Gray(10)},
       [](TaiBitmap& b) {
         ai_CustomFilter(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3);
       },
       {Gray(3)}},
      {"custom divisor 0 counts as 1",
       {Gray(10)},
       [](TaiBitmap& b) {
         ai_CustomFilter(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0);
       },
       {Gray(10)}},
      {"fixed kernel on an even picture: blur", {Gray(64)}, ai_Blur, {Gray(64)}},
      {"fixed kernel on an even picture: laplace", {Gray(64)}, ai_Laplace, {Gray(0)}},
      {"fixed kernel on an even picture: draft outlines", {Gray(64)}, ai_DraftOutlines, {Gray(64)}},
      {"grey emboss of an even picture",
       {warm},
       [](TaiBitmap& b) { ai_Emboss(b, 5, aiUpLeft, false); },
       {Gray(125)}},
      {"colour emboss of an even picture",
       {warm},
       [](TaiBitmap& b) { ai_Emboss(b, 5, aiDown, true); },
       {warm}},
      {"rusty tint",
       {Gray(100)},
       [](TaiBitmap& b) {
         TaiRandom random(1);
         ai_RuggedRustyEmboss(b, aiLeft, 1, 0, true, random);
       },
       {Rgb(205, 145, 93)}},
      {"noise of 0",
       {warm},
       [](TaiBitmap& b) {
         TaiRandom random(1);
         ai_AddColorNoise(b, 0, random);
         ai_AddMonoNoise(b, 0, random);
       },
       {warm}},
      {"spray of 0",
       {warm, Gray(1), Gray(2)},
       [](TaiBitmap& b) {
         TaiRandom random(1);
         ai_Spray(b, 0, random);
       },
       {warm, Gray(1), Gray(2)}},
      {"vertical mirror",
       {Gray(1), Gray(2), Gray(3)},
       ai_VerticalMirror,
       {Gray(3), Gray(2), Gray(1)}},
      {"alpha blend 100 over the covered part",
       {Gray(0), Gray(0)},
       [](TaiBitmap& b) { ai_AlphaBlend(b, Uniform(1, 1, Gray(200)), 100); },
       {Gray(200), Gray(0)}},
      {"alpha blend 0 counts as 1 percent",
       {Gray(0)},
       [](TaiBitmap& b) { ai_AlphaBlend(b, Uniform(1, 1, Gray(250)), 0); },
       {Gray(2)}},
  };
  for (const TPixelCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TaiBitmap b(static_cast<int>(c.Before.size()), 1);
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, 0, c.Before[x]);
    c.Effect(b);
    ASSERT_EQ(b.Width(), static_cast<int>(c.After.size()));
    for (int x = 0; x < b.Width(); ++x)
      EXPECT_EQ(b.Pixel(x, 0), c.After[x])
          << "pixel " << x << std::hex << " got 0x" << b.Pixel(x, 0);
  }
}

TEST(ImageEffects, FindEdgesLightsTheSideOfEachDirection) {
  // One pixel of 100 in the middle of a black 5 x 5 picture; '+' marks the neighbours
  // (rows top to bottom around the middle) that come out 100, every other pixel is 0.
  const std::pair<TaiDirection, const char*> cases[] = {
      {aiLeft, "++-+--++-"},     {aiRight, "-++--+-++"},    {aiUp, "++++-+---"},
      {aiDown, "---+-++++"},     {aiUpLeft, "++++--+--"},   {aiUpRight, "+++--+--+"},
      {aiDownLeft, "+--+--+++"}, {aiDownRight, "--+--++++"}};
  for (const auto& [direction, lit] : cases) {
    SCOPED_TRACE(direction);
    TaiBitmap b(5, 5);
    b.SetPixel(2, 2, Gray(100));
    ai_FindEdges(b, direction);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
        const bool on = near && lit[3 * (y - 1) + (x - 1)] == '+';
        EXPECT_EQ(b.Pixel(x, y), Gray(on ? 100 : 0)) << x << "," << y;
      }
  }
}

TEST(ImageEffects, MosaicBlocksStartAtTheTopLeft) {
  TaiBitmap one = Varied(10, 10);
  const TaiBitmap original = one;
  ai_Mosaic(one, 1);
  EXPECT_EQ(one, original);
  TaiBitmap b = Varied(10, 10);
  ai_Mosaic(b, 4);
  // Blocks of 4, 4 and 2 on both axes: every pixel has its block's top left colour.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(b.Pixel(x, y), original.Pixel(x / 4 * 4, y / 4 * 4)) << x << "," << y;
  EXPECT_NE(b.Pixel(8, 8), b.Pixel(7, 7));
}

TEST(ImageEffects, BlursCountTheirPassesAndClampTheStep) {
  TaiBitmap b = Varied(6, 6);
  EXPECT_EQ(ai_GaussianBlur(b, 0), 2);
  EXPECT_EQ(ai_GaussianBlur(b, 40), 41);
  EXPECT_EQ(ai_GaussianBlur(b, 200), 41);
  // A step of min(W, H) - 1 or more is that step.
  for (int a : {4, 5, 200}) {
    TaiBitmap wide = Varied(9, 5), limited = Varied(9, 5);
    SplitBlurPass(wide, a);
    SplitBlurPass(limited, 4);
    EXPECT_EQ(wide, limited) << a;
  }
  // In place, rows from the top: later pixels read the ones already blurred; beyond the
  // lower and right edges the pixel's own row and column serve.
  TaiBitmap corner(2, 2);
  corner.SetPixel(1, 1, Gray(100));
  SplitBlurPass(corner, 1);
  EXPECT_EQ(corner.Pixel(0, 0), Gray(25));
  EXPECT_EQ(corner.Pixel(1, 0), Gray(31));
  EXPECT_EQ(corner.Pixel(0, 1), Gray(39));
  EXPECT_EQ(corner.Pixel(1, 1), Gray(48));
  // Averages of four samples: an even picture stays even, a step of 0 changes nothing.
  TaiBitmap even = Uniform(5, 5, Rgb(40, 80, 120));
  SplitBlurPass(even, 2);
  EXPECT_EQ(even, Uniform(5, 5, Rgb(40, 80, 120)));
  TaiBitmap still = Varied(5, 5);
  SplitBlurPass(still, 0);
  EXPECT_EQ(still, Varied(5, 5));
}

TEST(ImageEffects, MirrorsTurnThePictureAndTwiceRestoreIt) {
  const TaiBitmap original = Varied(7, 4);
  TaiBitmap upside = original, sideways = original;
  ai_HorizontalMirror(upside);
  ai_VerticalMirror(sideways);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(upside.Pixel(x, y), original.Pixel(x, 3 - y));
      EXPECT_EQ(sideways.Pixel(x, y), original.Pixel(6 - x, y));
    }
  ai_HorizontalMirror(upside);
  ai_VerticalMirror(sideways);
  EXPECT_EQ(upside, original);
  EXPECT_EQ(sideways, original);
}

TEST(ImageEffects, RandomNumbersStayInRangeAndFollowTheSeed) {
  TaiRandom a(1), b(1), c(2);
  EXPECT_EQ(a.Random(0), 0);
  EXPECT_EQ(b.Random(-3), 0);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const int va = a.Random(7), vb = b.Random(7), vc = c.Random(7);
    EXPECT_EQ(va, vb);
    EXPECT_GE(va, 0);
    EXPECT_LT(va, 7);
    differs = differs || va != vc;
  }
  EXPECT_TRUE(differs);
  // Noise stays within Amount around the old value.
  TaiBitmap noisy = Uniform(16, 16, Gray(128));
  TaiRandom random(5);
  ai_AddColorNoise(noisy, 20, random);
  for (uint8_t v : noisy.Bytes()) {
    EXPECT_GE(v, 128 - 10);
    EXPECT_LT(v, 128 + 10);
  }
}

TEST(ImageLayers, GradientStepsFromTheStartToTheEndColour) {
  // gsLeft on 8 x 2 from black to white: W + 1 steps, column c at Round(c / 8 x 255).
  TaiBitmap g;
  PaintGradient(g, 0x000000, 0xFFFFFF, 8, 2, 0, gsLeft, false, false);
  const int columns[8] = {0, 32, 64, 96, 128, 159, 191, 223};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ(g.Pixel(x, y), Gray(columns[x])) << x;
  // Every shape keeps the start colour at its outer side or corner; the four corner shapes
  // grow from their corner, so the start colour is in the opposite one.
  struct TCorner {
    TaiGradShape Shape;
    int X, Y;
  };
  const TCorner outer[] = {{gsRect, 0, 0},        {gsRoundRect, 0, 0},   {gsEllipse, 0, 0},
                           {gsHorizCenter, 5, 0}, {gsVertCenter, 0, 5},  {gsLeft, 0, 5},
                           {gsRight, 29, 5},      {gsUp, 5, 0},          {gsDown, 5, 19},
                           {gsRadUpLeft, 29, 19}, {gsRadUp, 0, 0},       {gsRadUpRight, 0, 19},
                           {gsRadLeft, 0, 0},     {gsRadRight, 29, 0},   {gsRadDownLeft, 29, 0},
                           {gsRadDown, 0, 19},    {gsRadDownRight, 0, 0}};
  for (const TCorner& c : outer) {
    PaintGradient(g, 0x0000FF, 0x00FF00, 30, 20, 0, c.Shape, false, false);
    EXPECT_EQ(g.Pixel(c.X, c.Y), 0x0000FFu) << c.Shape;
    EXPECT_NE(g.Pixel(15, 10), 0x0000FFu) << c.Shape;
  }
}

TEST(ImageLayers, SimpleFrameGivesABandOfItsWidth) {
  const TColor red = Rgb(255, 0, 0), inner = Gray(100);
  TaiBitmap b = Uniform(100, 60, inner);
  ai_AddSimpleFrame(b, 20, 100, red, gsRect);
  // The band, the softened edge between, and the untouched picture, on the four sides.
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(b.Pixel(i, 30), red) << i;
    EXPECT_EQ(b.Pixel(99 - i, 30), red) << i;
    EXPECT_EQ(b.Pixel(50, i), red) << i;
    EXPECT_EQ(b.Pixel(50, 59 - i), red) << i;
  }
  for (int x = 21; x < 79; ++x)
    for (int y = 21; y < 39; ++y)
      ASSERT_EQ(b.Pixel(x, y), inner) << x << "," << y;
  // A width beyond half the height is half the height.
  TaiBitmap wide = Uniform(100, 60, inner), limited = Uniform(100, 60, inner),
            narrower = Uniform(100, 60, inner);
  ai_AddSimpleFrame(wide, 40, 100, red, gsRect);
  ai_AddSimpleFrame(limited, 30, 100, red, gsRect);
  ai_AddSimpleFrame(narrower, 29, 100, red, gsRect);
  EXPECT_EQ(wide, limited);
  EXPECT_NE(wide, narrower);
  // Alpha 0 still blends one percent of the framed picture.
  TaiBitmap faint = Uniform(100, 60, inner);
  ai_AddSimpleFrame(faint, 20, 0, red, gsRect);
  EXPECT_EQ(faint.Pixel(0, 0), Rgb(102, 99, 99));
  EXPECT_EQ(faint.Pixel(50, 30), inner);
}

TEST(ImageLayers, InterlaceDrawsEveryOtherRowWhenBothWidthsAreZero) {
  TaiBitmap b = Uniform(4, 6, Gray(0));
  ai_Interlaced(b, 0xFFFFFF, 0, 0, 100);
  // Lines on rows 0, 2 and 4, softened with their neighbours (the edges repeat).
  const int rows[6] = {223, 63, 191, 63, 191, 31};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(b.Pixel(x, y), Gray(rows[y])) << x << "," << y;
}

TEST(ImageLayers, TilesCoverFromTheTopLeftAndAreCutAtTheEdges) {
  const TaiBitmap tile = Varied(64, 64);
  TaiBitmap out = Uniform(100, 100, Gray(7));
  ai_TileBitmap(out, tile);
  ASSERT_EQ(out.Width(), 100);
  ASSERT_EQ(out.Height(), 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(out.Pixel(x, y), tile.Pixel(x % 64, y % 64)) << x << "," << y;
  TaiBitmap none = Uniform(3, 3, Gray(7));
  ai_TileBitmap(none, TaiBitmap());
  EXPECT_EQ(none, Uniform(3, 3, Gray(0)));
}

TEST(ImageLayers, StrokesAndLuminanceMix) {
  // Alpha 100 replaces the picture by the stroke layer alone.
  TaiBitmap b = Varied(40, 30), strokes;
  TaiRandom first(1), second(1);
  ai_DrawBrushStrokes(b, 0x3070A0, 0xFFFFFF, 4, 30, 5, 20, 12, 40, bsdRight, 100, first);
  PaintStrokes(strokes, 0x3070A0, 0xFFFFFF, 40, 30, 4, 30, 5, 20, 12, 40, bsdRight, second);
  EXPECT_EQ(b, strokes);
  EXPECT_NE(strokes, Uniform(40, 30, 0xFFFFFF));
  // Black in the luminance keeps the first picture, white gives the second, grey between;
  // where the others do not reach they count as black.
  const TaiBitmap a = Uniform(3, 1, Gray(200)), other = Uniform(2, 1, Gray(50));
  TaiBitmap lum(3, 1), mixed;
  lum.SetPixel(1, 0, Gray(255));
  lum.SetPixel(2, 0, Gray(255));
  MixByLuminance(mixed, a, other, lum);
  EXPECT_EQ(mixed.Pixel(0, 0), Gray(200));
  EXPECT_EQ(mixed.Pixel(1, 0), Gray(50));
  EXPECT_EQ(mixed.Pixel(2, 0), Gray(0));
}

} // namespace
