// The sample picture and the table of the 42 photo effects with fixed parameters, shared by
// the effects' recorded-result test and the effectshots tool that writes the same results
// as enlarged pictures for a look: both must run exactly the same effects on exactly the
// same picture, or the pictures looked at would not be the ones whose checksums are kept.
#pragma once

#include "Imaging.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace EffectSamples {

// A picture whose every pixel differs: red, green and blue vary with x and y.
inline TaiBitmap Varied(int w, int h) {
  TaiBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y,
                 TColor((x * 37 + y * 11) % 256) | TColor((x * 5 + y * 53) % 256) << 8 |
                     TColor((x * 71 + y * 3 + 40) % 256) << 16);
  return b;
}

// The picture every effect of the table runs on for its recorded result.
inline TaiBitmap SamplePicture() {
  return Varied(24, 16);
}

inline TaiBitmap Uniform(int w, int h, TColor color) {
  TaiBitmap b(w, h);
  b.Fill(color);
  return b;
}

inline TColor Rgb(int r, int g, int b) {
  return TColor(r) | TColor(g) << 8 | TColor(b) << 16;
}

using TEffect = std::function<void(TaiBitmap&)>;

// Every effect with typical parameters, in a fixed order, each under its name; the seeded
// ones start from seed 1 on every run.
inline std::vector<std::pair<std::string, TEffect>> AllEffects() {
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

} // namespace EffectSamples
