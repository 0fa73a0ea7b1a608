/*
 * Checks the image effects with GoogleTest in two ways. The table from AllEffects runs through a
 * size and repeatability test and through a checksum test, which hashes the raw pixel bytes with
 * Nettle's SHA-256 and compares them with recorded digests. The other tests build small pictures
 * whose results can be worked out by hand, so that a failure there points to a rule and not just
 * to a changed picture. Each test makes its own bitmaps and its own seeded generators, so no state
 * passes between tests and they may run in any order.
 */
#include "Imaging.h"
#include "EffectSamples.h"

#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace EffectSamples;

// Expects v in 0..255: Rgb shifts the values without masking, so 256 would set a bit of the next
// channel.
TColor Gray(int v) {
  return Rgb(v, v, v);
}

TEST(ImageEffects, KeepTheSizeAndTakeEmptyAndOnePixelPictures) {
  for (const auto& [name, effect] : AllEffects()) {
    SCOPED_TRACE(name);
    // No pixel at all, no neighbours, neighbours on one axis only, and the ordinary case: the
    // small sizes are where edge handling and divisions by a side would go wrong.
    for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {1, 5}, {24, 16}}) {
      TaiBitmap b = Varied(w, h);
      effect(b);
      EXPECT_EQ(b.Width(), w);
      EXPECT_EQ(b.Height(), h);
    }
    // A seeded effect gives the same picture for the same seed.
    TaiBitmap first = Varied(24, 16), second = Varied(24, 16);
    // The table's wrapper builds a new TaiRandom(1) inside each call, so both runs draw the same
    // numbers although they share one effect object.
    effect(first);
    effect(second);
    EXPECT_EQ(first, second);
  }
}

TEST(ImageEffects, RefuseAPictureLargerThanTheLimit) {
  // The limit holds for each side by itself: a single row or column that is too long is refused
  // however few pixels it has.
  EXPECT_THROW(TaiBitmap(20001, 1), std::length_error);
  EXPECT_THROW(TaiBitmap(1, 20001), std::length_error);
  // 20000 is still allowed; 20001 is the first side refused.
  EXPECT_EQ(TaiBitmap(20000, 1).Width(), 20000);
  // A negative side is not an error but gives the empty picture.
  EXPECT_TRUE(TaiBitmap(-5, 10).Empty());
}

// One picture of a row of grey pixels, or of one colour, through one effect.
struct TPixelCase {
  // Shown by SCOPED_TRACE when a check fails, to tell which case it was.
  const char* Name;
  std::vector<TColor> Before; // a picture of one row
  // Runs once on the Before row, and may call more than one effect.
  TEffect Effect;
  std::vector<TColor> After;
};

TEST(ImageEffects, GiveTheKnownPixelValues) {
  // Three different channels show a mix-up of red and blue, which a grey would hide. The two ways
  // to grey differ on it: saturation -128 gives the plain mean, 350 div 3 = 116, while the grey
  // scale gives 124, as weights of 0.30, 0.59 and 0.11 do when their sum of 124.5 goes to the even
  // side.
  const TColor warm = Rgb(200, 100, 50);
  // Some results worked out. Posterize 64: 32 / 64 = 0.5 rounds to 0, 96 / 64 = 1.5 to 2 and so
  // 128, 224 / 64 = 3.5 to 4 and so 256, clamped to 255. Solarize 0: 200 moves one percent toward
  // its inverse 55, which is 198.55 and so 199. Alpha 0: one percent of 250 is 2.5, which goes to
  // the even 2.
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
         // Weight 4 of the nine is the pixel itself, so this kernel copies the picture.
         ai_CustomFilter(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1);
       },
       {warm, Gray(9)}},
      {"custom kernel above 255 clamps",
       {Gray(10)},
       [](TaiBitmap& b) {
         // The only pixel stands in for its eight neighbours too, so the sum is 9 x 100 x 10 =
         // 9000, far above a byte.
         ai_CustomFilter(b, {100, 100, 100, 100, 100, 100, 100, 100, 100}, 1);
       },
       {Gray(255)}},
      {"custom kernel below 0 clamps",
       {Gray(10)},
       [](TaiBitmap& b) {
         // The sum is -300 x 10 = -3000; stored without the clamp it would wrap to some other byte
         // value.
         ai_CustomFilter(b, {0, 0, 0, 0, -300, 0, 0, 0, 0}, 1);
       },
       {Gray(0)}},
      {"custom divisor truncates toward zero",
       {Gray(10)},
       [](TaiBitmap& b) {
         // 10 div 3 is 3.
         ai_CustomFilter(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3);
       },
       {Gray(3)}},
      {"custom divisor 0 counts as 1",
       {Gray(10)},
       [](TaiBitmap& b) {
         // Taken as 1, the divisor leaves 10 as it is; a real division by 0 would be undefined
         // behaviour.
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
         // Made inside the lambda, so the case starts from seed 1 and does not depend on the cases
         // before it.
         TaiRandom random(1);
         ai_RuggedRustyEmboss(b, aiLeft, 1, 0, true, random);
       },
       {Rgb(205, 145, 93)}},
      {"noise of 0",
       {warm},
       [](TaiBitmap& b) {
         TaiRandom random(1);
         // Both kinds of noise run one after the other on the same pixel; since each must leave it
         // alone, one expected value serves for both.
         ai_AddColorNoise(b, 0, random);
         ai_AddMonoNoise(b, 0, random);
       },
       {warm}},
      {"spray of 0",
       {warm, Gray(1), Gray(2)},
       [](TaiBitmap& b) {
         TaiRandom random(1);
         // The three pixels differ, so that a pixel fetched from a neighbouring place would show.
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
    // The picture is one row high, so for the 3 x 3 kernels the rows above and below are repeats
    // of this same row.
    TaiBitmap b(static_cast<int>(c.Before.size()), 1);
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, 0, c.Before[x]);
    c.Effect(b);
    // Must come before the loop below, which indexes After by the picture's width. ASSERT leaves
    // the whole test on failure, so the remaining cases do not run then.
    ASSERT_EQ(b.Width(), static_cast<int>(c.After.size()));
    for (int x = 0; x < b.Width(); ++x)
      EXPECT_EQ(b.Pixel(x, 0), c.After[x])
          << "pixel " << x << std::hex << " got 0x" << b.Pixel(x, 0);
  }
}

// The strings are read as 3 x 3 maps: aiLeft, "++-+--++-", lights the left column and the pixels
// above and below the middle. Each direction lights five neighbours, and the middle pixel itself
// comes out black.
TEST(ImageEffects, FindEdgesLightsTheSideOfEachDirection) {
  // One pixel of 100 in the middle of a black 5 x 5 picture; '+' marks the neighbours
  // (rows top to bottom around the middle) that come out 100, every other pixel is 0.
  const std::pair<TaiDirection, const char*> cases[] = {
      {aiLeft, "++-+--++-"},     {aiRight, "-++--+-++"},    {aiUp, "++++-+---"},
      {aiDown, "---+-++++"},     {aiUpLeft, "++++--+--"},   {aiUpRight, "+++--+--+"},
      {aiDownLeft, "+--+--+++"}, {aiDownRight, "--+--++++"}};
  for (const auto& [direction, lit] : cases) {
    SCOPED_TRACE(direction);
    // Five pixels a side leave a black ring outside the neighbours, which must stay black, and
    // keep the lit pixel's neighbours off the repeated border.
    TaiBitmap b(5, 5);
    b.SetPixel(2, 2, Gray(100));
    ai_FindEdges(b, direction);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
        // near is tested first because it keeps the index within 0..8; for the pixel 0,0 the index
        // would be 3 x -1 - 1 = -4.
        const bool on = near && lit[3 * (y - 1) + (x - 1)] == '+';
        EXPECT_EQ(b.Pixel(x, y), Gray(on ? 100 : 0)) << x << "," << y;
      }
  }
}

TEST(ImageEffects, MosaicBlocksStartAtTheTopLeft) {
  TaiBitmap one = Varied(10, 10);
  // The effect works in place, so the expected colours need a copy taken beforehand.
  const TaiBitmap original = one;
  ai_Mosaic(one, 1);
  EXPECT_EQ(one, original);
  TaiBitmap b = Varied(10, 10);
  ai_Mosaic(b, 4);
  // Blocks of 4, 4 and 2 on both axes: every pixel has its block's top left colour.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(b.Pixel(x, y), original.Pixel(x / 4 * 4, y / 4 * 4)) << x << "," << y;
  // Pixel 8,8 starts the small block cut off by the corner, while 7,7 belongs to the block from
  // 4,4. Their colours differ in the original, so equal ones would mean that the last block had
  // been merged with the one before.
  EXPECT_NE(b.Pixel(8, 8), b.Pixel(7, 7));
}

TEST(ImageEffects, BlursCountTheirPassesAndClampTheStep) {
  TaiBitmap b = Varied(6, 6);
  // An amount of 0 gives the 2 passes of an amount of 1, and anything above 40 gives the 41 passes
  // of 40. The three calls go on blurring the same picture, as only the counts matter here.
  EXPECT_EQ(ai_GaussianBlur(b, 0), 2);
  EXPECT_EQ(ai_GaussianBlur(b, 40), 41);
  EXPECT_EQ(ai_GaussianBlur(b, 200), 41);
  // A step of min(W, H) - 1 or more is that step.
  for (int a : {4, 5, 200}) {
    // For 9 x 5 the largest step is min(9, 5) - 1 = 4, so 5 and 200 must give the same picture as
    // 4.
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
  // The four samples are the four pixels, still unblurred: (0 + 0 + 0 + 100) div 4 = 25.
  EXPECT_EQ(corner.Pixel(0, 0), Gray(25));
  // Reads the 25 just written: (25 + 0 + 0 + 100) div 4 = 31. Reading from an untouched copy would
  // give 25 again.
  EXPECT_EQ(corner.Pixel(1, 0), Gray(31));
  // (25 + 31 + 0 + 100) div 4 = 39.
  EXPECT_EQ(corner.Pixel(0, 1), Gray(39));
  // (25 + 31 + 39 + 100) div 4 = 195 div 4 = 48; rounding to the nearest would give 49.
  EXPECT_EQ(corner.Pixel(1, 1), Gray(48));
  // Averages of four samples: an even picture stays even, a step of 0 changes nothing.
  TaiBitmap even = Uniform(5, 5, Rgb(40, 80, 120));
  SplitBlurPass(even, 2);
  EXPECT_EQ(even, Uniform(5, 5, Rgb(40, 80, 120)));
  TaiBitmap still = Varied(5, 5);
  // With a step of 0 the four samples are all the pixel itself, so their average is its old value.
  SplitBlurPass(still, 0);
  EXPECT_EQ(still, Varied(5, 5));
}

TEST(ImageEffects, MirrorsTurnThePictureAndTwiceRestoreIt) {
  // An odd width and an even height cover both a middle column that stays in place and rows that
  // all change places.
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
  // a and b each make one call with n <= 0 before the loop, so they remain in step whether or not
  // such a call uses up a number.
  EXPECT_EQ(a.Random(0), 0);
  EXPECT_EQ(b.Random(-3), 0);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const int va = a.Random(7), vb = b.Random(7), vc = c.Random(7);
    EXPECT_EQ(va, vb);
    EXPECT_GE(va, 0);
    EXPECT_LT(va, 7);
    // Collected over the whole loop, because two different seeds may well give the same number
    // from 0 to 6 on single draws.
    differs = differs || va != vc;
  }
  EXPECT_TRUE(differs);
  // Noise stays within Amount around the old value.
  TaiBitmap noisy = Uniform(16, 16, Gray(128));
  TaiRandom random(5);
  // An amount of 20 is the full width of the spread, not the distance to either side: from 128 the
  // values may run from 118 to 137. Starting from the middle grey keeps the clamp at 0 and 255 out
  // of play.
  ai_AddColorNoise(noisy, 20, random);
  for (uint8_t v : noisy.Bytes()) {
    EXPECT_GE(v, 128 - 10);
    EXPECT_LT(v, 128 + 10);
  }
}

TEST(ImageLayers, GradientStepsFromTheStartToTheEndColour) {
  // gsLeft on 8 x 2 from black to white: W + 1 steps, column c at Round(c / 8 x 255).
  TaiBitmap g;
  // The n of 0 is not used as such: without keepSteps the number of steps comes from the shape. g
  // starts out empty, so the call must also give it its size.
  PaintGradient(g, 0x000000, 0xFFFFFF, 8, 2, 0, gsLeft, false, false);
  // Column 4 is 127.5, rounded to the even 128; column 5 is 159.375 and so 159. The full 255
  // belongs to step 8, one past the last column, so white does not appear.
  const int columns[8] = {0, 32, 64, 96, 128, 159, 191, 223};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ(g.Pixel(x, y), Gray(columns[x])) << x;
  // Every shape keeps the start colour at its outer side or corner; the four corner shapes
  // grow from their corner, so the start colour is in the opposite one.
  struct TCorner {
    TaiGradShape Shape;
    // A pixel where the start colour must remain.
    int X, Y;
  };
  const TCorner outer[] = {{gsRect, 0, 0},        {gsRoundRect, 0, 0},   {gsEllipse, 0, 0},
                           {gsHorizCenter, 5, 0}, {gsVertCenter, 0, 5},  {gsLeft, 0, 5},
                           {gsRight, 29, 5},      {gsUp, 5, 0},          {gsDown, 5, 19},
                           {gsRadUpLeft, 29, 19}, {gsRadUp, 0, 0},       {gsRadUpRight, 0, 19},
                           {gsRadLeft, 0, 0},     {gsRadRight, 29, 0},   {gsRadDownLeft, 29, 0},
                           {gsRadDown, 0, 19},    {gsRadDownRight, 0, 0}};
  for (const TCorner& c : outer) {
    // As a TColor, 0x0000FF is red and 0x00FF00 is green. The same g is painted again for each
    // shape, so nothing of the previous layer may show through.
    PaintGradient(g, 0x0000FF, 0x00FF00, 30, 20, 0, c.Shape, false, false);
    EXPECT_EQ(g.Pixel(c.X, c.Y), 0x0000FFu) << c.Shape;
    // The middle must have moved on from the start colour; otherwise a layer of plain start colour
    // would pass the check above.
    EXPECT_NE(g.Pixel(15, 10), 0x0000FFu) << c.Shape;
  }
}

TEST(ImageLayers, SimpleFrameGivesABandOfItsWidth) {
  const TColor red = Rgb(255, 0, 0), inner = Gray(100);
  TaiBitmap b = Uniform(100, 60, inner);
  // Alpha 100 leaves nothing of the picture in the band, so the exact frame colour can be
  // expected. The width of 20 is below half of either side.
  ai_AddSimpleFrame(b, 20, 100, red, gsRect);
  // The band, the softened edge between, and the untouched picture, on the four sides.
  for (int i = 0; i < 18; ++i) {
    // Pixels 0 to 17 are surely band; 18 to 20 lie on the softened edge and are left unchecked.
    EXPECT_EQ(b.Pixel(i, 30), red) << i;
    EXPECT_EQ(b.Pixel(99 - i, 30), red) << i;
    EXPECT_EQ(b.Pixel(50, i), red) << i;
    EXPECT_EQ(b.Pixel(50, 59 - i), red) << i;
  }
  // Mirrors the limits above: 78 is 99 - 21 and 38 is 59 - 21.
  for (int x = 21; x < 79; ++x)
    for (int y = 21; y < 39; ++y)
      ASSERT_EQ(b.Pixel(x, y), inner) << x << "," << y;
  // A width beyond half the height is half the height.
  TaiBitmap wide = Uniform(100, 60, inner), limited = Uniform(100, 60, inner),
            narrower = Uniform(100, 60, inner);
  // Half of 60 is 30, so 40 must act as 30. The 29 shows that widths below the limit still make a
  // difference; without it a limit set too low would pass.
  ai_AddSimpleFrame(wide, 40, 100, red, gsRect);
  ai_AddSimpleFrame(limited, 30, 100, red, gsRect);
  ai_AddSimpleFrame(narrower, 29, 100, red, gsRect);
  EXPECT_EQ(wide, limited);
  EXPECT_NE(wide, narrower);
  // Alpha 0 still blends one percent of the framed picture.
  TaiBitmap faint = Uniform(100, 60, inner);
  ai_AddSimpleFrame(faint, 20, 0, red, gsRect);
  // One percent of the way from 100 to 255 is 101.55, so red becomes 102; green and blue go one
  // percent toward 0, which is 99.
  EXPECT_EQ(faint.Pixel(0, 0), Rgb(102, 99, 99));
  EXPECT_EQ(faint.Pixel(50, 30), inner);
}

TEST(ImageLayers, InterlaceDrawsEveryOtherRowWhenBothWidthsAreZero) {
  TaiBitmap b = Uniform(4, 6, Gray(0));
  // Both widths of 0 count as 1, which gives one white row and one black row in turn.
  ai_Interlaced(b, 0xFFFFFF, 0, 0, 100);
  // Lines on rows 0, 2 and 4, softened with their neighbours (the edges repeat).
  const int rows[6] = {223, 63, 191, 63, 191, 31};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(b.Pixel(x, y), Gray(rows[y])) << x << "," << y;
}

TEST(ImageLayers, TilesCoverFromTheTopLeftAndAreCutAtTheEdges) {
  // 100 is no multiple of 64, so the second tile on each axis is cut after 36 pixels.
  const TaiBitmap tile = Varied(64, 64);
  TaiBitmap out = Uniform(100, 100, Gray(7));
  ai_TileBitmap(out, tile);
  ASSERT_EQ(out.Width(), 100);
  ASSERT_EQ(out.Height(), 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(out.Pixel(x, y), tile.Pixel(x % 64, y % 64)) << x << "," << y;
  TaiBitmap none = Uniform(3, 3, Gray(7));
  // With an empty tile there is nothing to copy, and a modulo by its width would divide by zero.
  // The output keeps its size but turns black; the old grey 7 does not stay.
  ai_TileBitmap(none, TaiBitmap());
  EXPECT_EQ(none, Uniform(3, 3, Gray(0)));
}

TEST(ImageLayers, StrokesAndLuminanceMix) {
  // Alpha 100 replaces the picture by the stroke layer alone.
  TaiBitmap b = Varied(40, 30), strokes;
  // Two generators with the same seed, one for each call: a shared one would have moved on after
  // the first call, and the second layer would have other strokes.
  TaiRandom first(1), second(1);
  ai_DrawBrushStrokes(b, 0x3070A0, 0xFFFFFF, 4, 30, 5, 20, 12, 40, bsdRight, 100, first);
  // The arguments follow the order of the call above, without the alpha. bsdRight is passed as the
  // int 1, the type of the down-left strokes.
  PaintStrokes(strokes, 0x3070A0, 0xFFFFFF, 40, 30, 4, 30, 5, 20, 12, 40, bsdRight, second);
  EXPECT_EQ(b, strokes);
  // Two blank canvases would be equal too, so some stroke must be visible.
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
  // White asks for the second picture in full, but that ends at column 1, so black is taken.
  EXPECT_EQ(mixed.Pixel(2, 0), Gray(0));
}

TEST(ScanThumbnail, ReducesLargeScansToTheirLongerSideOf161) {
  struct TCase {
    int W, H, ThumbW, ThumbH;
  };
  // The other side in numbers: 400 x 161 / 600 = 107.3 gives 107, and 2600 x 161 / 3000 = 139.5
  // gives 140. For 420 x 1 it is 0.38, which would round to 0 and is raised to 1. 419 is the last
  // side left alone. A picture of 1 x 0 is already empty when made, so its width is 0 as well.
  for (const TCase c : {TCase{600, 400, 161, 107},
                        {400, 600, 107, 161},
                        {400, 400, 400, 400},
                        {420, 420, 161, 161},
                        {419, 419, 419, 419},
                        {420, 1, 161, 1},
                        {1, 0, 0, 0},
                        {3000, 2600, 161, 140}}) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    const TaiBitmap thumb = MakeScanThumbnail(Varied(c.W, c.H));
    EXPECT_EQ(thumb.Width(), c.ThumbW);
    EXPECT_EQ(thumb.Height(), c.ThumbH);
  }
  // Each pixel of the copy is the scan's pixel under its centre: halving takes every
  // second pixel, the odd ones.
  const TaiBitmap scan = Varied(8, 6), half = StretchBitmap(scan, 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(half.Pixel(x, y), scan.Pixel(2 * x + 1, 2 * y + 1));
  EXPECT_EQ(StretchBitmap(scan, 8, 6), scan);
  // An empty source has no pixel under any centre, so the copy has the size asked for and stays
  // black.
  EXPECT_TRUE(StretchBitmap(TaiBitmap(), 3, 3) == TaiBitmap(3, 3));
}

// Returns the digest as 64 lower-case hex digits, the form of the recorded table; upper case would
// match no entry.
std::string Sha256(const std::vector<uint8_t>& bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), bytes.data());
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  std::string hex;
  for (uint8_t d : digest) {
    // The high four bits come first: 0xF1 becomes "f1".
    hex += "0123456789abcdef"[d >> 4];
    hex += "0123456789abcdef"[d & 15];
  }
  return hex;
}

// Pixels worked out by hand for the stroke painter's effects, whatever the random draws:
// strokes of the canvas's own colour without colour deviation leave every pixel that
// colour; an artistic frame leaves the inside of its inset shape as the picture was, and
// its asphalt band is grey.
TEST(ImageEffects, BrushStrokesAndTheArtisticFrameByHand) {
  TaiRandom random(1);
  TaiBitmap strokes = EffectSamples::Varied(24, 16);
  // TColor 0x336699: red 0x99, green 0x66, blue 0x33.
  ai_DrawBrushStrokes(strokes, 0x336699, 0x336699, 5, 0, 10, 0, 20, 50, bsdCross, 100, random);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(strokes.Pixel(x, y), TColor(0x336699)) << x << "," << y;

  const TaiBitmap picture = EffectSamples::Varied(40, 30);
  TaiBitmap framed = picture;
  // The generator has already been used by the strokes above; that does no harm, as the checks
  // below hold for any draws.
  ai_AddArtisticFrame(framed, 4, 100, gsRect, ftAsphalt, false, random);
  // Two pixels in from the inset (4) the mask is white: the picture shows unchanged.
  for (int y = 6; y < 24; ++y)
    for (int x = 6; x < 34; ++x)
      ASSERT_EQ(framed.Pixel(x, y), picture.Pixel(x, y)) << x << "," << y;
  // The four corners and a point near the middle of the top side, all well within the band of 4.
  for (const auto& [x, y] :
       {std::pair(0, 0), std::pair(39, 0), std::pair(0, 29), std::pair(39, 29), std::pair(20, 1)}) {
    const TColor pixel = framed.Pixel(x, y);
    // Grey means equal channels, so red is compared with green here and with blue on the next
    // line.
    EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF) << x << "," << y;
    EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << x << "," << y;
    EXPECT_NE(pixel, picture.Pixel(x, y)) << x << "," << y;
  }
}

// Every effect on the same 24 x 16 picture, seeded with 1: the results were checked by
// eye, enlarged (tools/effectshots writes them), when they were recorded; a change of any
// pixel shows here.
TEST(ImageEffects, KeepTheirRecordedResults) {
  // Keyed by the effect's name in the table, so a renamed effect needs its key changed here as
  // well. The digests depend on the sample picture, on the parameters in the table and on the
  // order of the random draws; a change to one of these alters them just as a change to the effect
  // does.
  const std::map<std::string, std::string> recorded = {
      {"ChangeRgb", "f14461055b3258d867309e8965010e9fcc3fb899fb1f376ed506a642d79c5503"},
      {"Brightness", "bc0dbdf3592405938fd627f8556d65691c5aad60ab021dbb4e73235cd985f26a"},
      {"Contrast", "b81d4caed223efe506129f411f3d52abb5ef89ac7d2668d5ca6152b07e5f556b"},
      {"Saturation", "7233a386f9804d1e7f4711a6da5881fa9c898e292687eeee079408aecdd29d2b"},
      {"GrayScale", "bda1ec0b5830e98d65a4e5f5a6d8dc44e76d2932dff15fc66e3d50bb78f2baad"},
      {"Invert", "97b30e0ebf64f32bf5532e1ee634c7d914e173ec53c4fdef9d8a5bbcd6315c95"},
      {"AddColorNoise", "c12057694a6e5e31c8d48dc23c8fb3fc9b5478eea68ed4532f88642478d5dff8"},
      {"AddMonoNoise", "aee58f26b462d2768d1ec13ce669f70fcb61a170727a9c26ef8ac075b7a1cf35"},
      {"Posterize", "fede77130be7178d7aa17b6f37a3d84837a4166912063cbc9565dffb8c4d9b6f"},
      {"Solarize", "295d829e8c6b72fe20011460140e645ab3926172ad95184a5d3c969f2abe87fc"},
      {"Mosaic", "fbec3b4d27964ebc9f0902075f8a4d543cc61152c86959b6590507a235017513"},
      {"AntiAlias", "54345a7b131c9049853e6af489aee8652e18a813f32231aaba647ae7d41300c3"},
      {"HiPass", "6b23fa5fa759214efff7ef1a851d69f30b06ad785c25518522647791672354be"},
      {"Laplace", "00319653417aa2b9237ba3d1c6d3fdad508cfd791dc8731e41a0f54e3fa18ae1"},
      {"Sharpen", "3e56c1881edb76132e6f8bce316ba4a805ecfddc40cb3ba23e55d2503b8e527d"},
      {"Soften", "aedc04629a4a61cf438d5b67da7791011bd85074db7b34b85610b59e0208c101"},
      {"SoftenLess", "f9a330ff620c6257a270125d025d03042c366a454752753d51ae4fcd8979e76a"},
      {"Blur", "5ffd03cbcdca693d88e4be7c808e1655e82a115f690b63b841678e2f47cd1fd8"},
      {"EdgeEnhance", "50b92a3b8367156e5c17c3d57bf65e42bfdfac9565fe3f595e50d78f164b844c"},
      {"DraftOutlines", "27b9db1b09dd8385ae4836c44a9b5051b449eda755dbab340b743790ad9a0995"},
      {"FindEdges", "7540c5ca80df3bcc2780031ed5d1122e7b24788de270e3bdf15219fa75ac31a3"},
      {"CustomFilter", "41cecaf484b05d649e3cf9cc7c10d238ff1b90ff659ceb99dc5455610a2c90a5"},
      {"Emboss", "d52fc719813ab8f3b3c35362d9151ffa8814405d0a9bc5cef2f09aa99dda535d"},
      {"TopographicalEmboss", "687f81c2310f5da7e61a01bb7d6b4b07cb7f9d51e7ec10d06920549466aaf48c"},
      {"RuggedRustyEmboss", "2e8491619fa0241737225706caf369369306dc5f26748d67cf222af1f192a4e6"},
      {"Chalk", "7cf9510f77f6dbb863414b5084de10ef19a43f781e7dec123ce6806bc4c871d9"},
      {"SplitBlur", "236b4147bdfc797b6f7ac5f06576efec7928cc542ade0d2334cb9fbb13b7edfb"},
      {"GaussianBlur", "705f64bebbe3a066cd1c2f979737a4d36a4d556edbadb9797da64c174dafe102"},
      {"HorizontalMirror", "3522078dcdf2bf56ef9494af53df871d5b33638f658032e8c99964a978d2161d"},
      {"VerticalMirror", "1ef015fe54eedf83a83bd49c96361dde6d96d246f7a7af2fde946bf92f61cca4"},
      {"Spray", "90368d84c1355a840c9ea5d874c3c2308b3a71d2d968f49565d677790d13728c"},
      {"AlphaBlend", "a0ae1f075d25272c8ae788ef427ea6fe1d058c56c0016021a2548827e03a4731"},
      {"AddAlphaGradient", "7a8c76b9a50e2d630f203b9e69f73cda2c426f3ac07568dd9d15de91bc2768ac"},
      {"Interlaced", "1b0e371c87e42a7fee3d987551a946545e871ea6eed9d2dadc13a111dfb87be1"},
      {"PencilDrawing", "56bcec6ea2fb1526c2f59278330722bb5419ac396c18e3b8d57a8d6fe6c48532"},
      {"MonoBrushDrawing", "362bad65a07ed8639f26f33a1c8a27df32e3cdcb671f35099287c0ea5d7b4d8c"},
      {"DrawBrushStrokes", "eb29b2f3cd23488396b7732cb5f8121b91677031014d031c2eef2ef8cdd53701"},
      {"AddSimpleFrame", "a5a36c761fdc9e5f3a93436bad3dc5238386a237d0df75af7103aea9dc9bc8c9"},
      {"AddGradientFrame", "7bf33e5014196d24aadf028faa1a53a59c123ecd287fc8bf390a9fe53a6eb224"},
      {"AddArtisticFrame", "940d2c3192333a95a91b800d79b1d36371351818dc0679b39d36a56180cb901e"},
      {"AddBitmapFrame", "b369f6087d9fb4d0b4d287f483240aeb9fa90cab066ead85a9dafb48ea35201a"},
      {"TileBitmap", "8365e47552f05654e4afffa1c4567f4443b63d5c16a665a6ac9d3eb9a74178cb"},
  };
  for (const auto& [name, effect] : AllEffects()) {
    // A fresh picture for each effect, so that one changed effect does not alter the results of
    // those after it.
    TaiBitmap b = SamplePicture();
    effect(b);
    const auto found = recorded.find(name);
    // A name without an entry fails like a wrong digest, and the test for end() comes first so
    // that found is not read then. The message prints the name and the new digest as a line in the
    // form of the table above.
    EXPECT_TRUE(found != recorded.end() && found->second == Sha256(b.Bytes()))
        << "{\"" << name << "\", \"" << Sha256(b.Bytes()) << "\"},";
  }
}

} // namespace
