// Writes the result of each of the 42 photo effects on the sample picture (the one whose
// results the effects' test keeps as checksums) as <name>.png, enlarged 8 times pixel for
// pixel, into a folder, so that a change to an effect can be looked at before its recorded
// checksum is renewed. With --sheet, also one contact sheet: the sample picture first, then
// the effects in the table's order, 8 to a row.
//
//   effectshots <folder> [--sheet <file.png>]
#include "ArtImg.h"
#include "EffectSamples.h"
#include "Imaging.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Scale = 8;
constexpr int SheetColumns = 8;
constexpr int SheetGap = 8;

QImage Enlarged(const TaiBitmap& picture) {
  return ImageFromBitmap(StretchBitmap(picture, picture.Width() * Scale, picture.Height() * Scale));
}

bool WriteSheet(const std::vector<QImage>& cells, const std::string& file) {
  const int w = cells.front().width(), h = cells.front().height();
  const int rows = (static_cast<int>(cells.size()) + SheetColumns - 1) / SheetColumns;
  QImage sheet(SheetGap + SheetColumns * (w + SheetGap), SheetGap + rows * (h + SheetGap),
               QImage::Format_BGR888);
  sheet.fill(QColor(128, 128, 128));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int left = SheetGap + static_cast<int>(i) % SheetColumns * (w + SheetGap);
    const int top = SheetGap + static_cast<int>(i) / SheetColumns * (h + SheetGap);
    for (int y = 0; y < h; ++y)
      std::copy_n(cells[i].constScanLine(y), w * 3, sheet.scanLine(top + y) + left * 3);
  }
  return sheet.save(QString::fromStdString(file), "PNG");
}

} // namespace

int main(int argc, char** argv) {
  std::string folder, sheet;
  bool usable = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sheet" && i + 1 < argc)
      sheet = argv[++i];
    else if (folder.empty() && !arg.starts_with("--"))
      folder = arg;
    else
      usable = false;
  }
  if (!usable || folder.empty()) {
    std::fprintf(stderr, "usage: effectshots <folder> [--sheet <file.png>]\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "effectshots: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<QImage> cells{Enlarged(EffectSamples::SamplePicture())};
  for (const auto& [name, effect] : EffectSamples::AllEffects()) {
    TaiBitmap picture = EffectSamples::SamplePicture();
    effect(picture);
    cells.push_back(Enlarged(picture));
    const std::string file = folder + "/" + name + ".png";
    if (!cells.back().save(QString::fromStdString(file), "PNG")) {
      std::fprintf(stderr, "effectshots: cannot write %s\n", file.c_str());
      return 1;
    }
    std::printf("%s\n", file.c_str());
  }
  if (!sheet.empty() && !WriteSheet(cells, sheet)) {
    std::fprintf(stderr, "effectshots: cannot write %s\n", sheet.c_str());
    return 1;
  }
  return 0;
}
