// formshot: shows one form, optionally after a named script, and saves a PNG of it and of
// any modal box the script opens, side by side, each under a bar with its caption.
//   xvfb-run -a formshot --form TFormGallery --script half-filled --out gallery.png
// --scale N enlarges the picture N times, pixel by pixel, to look at accents closely.
// --screen shoots the whole screen instead, once a window manager has framed the form (or
// the box): run a window manager on the display first (openbox) to see the real frames.
#include "ShotCatalog.h"

#include "UiApplication.h"
#include "UiModal.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

std::map<std::string, TShotForm>& ShotCatalog() {
  static std::map<std::string, TShotForm> catalog;
  return catalog;
}

bool AddShotForm(const std::string& name, TShotForm form) {
  return ShotCatalog().emplace(name, std::move(form)).second;
}

namespace {

// Every visible window, the form first, each under a title bar (there is no window
// manager under xvfb to draw one).
QImage Shoot(QWidget& form) {
  std::vector<QWidget*> windows{&form};
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &form && window->isVisible() && window->isWindow()) windows.push_back(window);
  const int bar = 22;
  const int gap = 16;
  int width = gap;
  int height = 0;
  std::vector<QPixmap> pictures;
  for (QWidget* window : windows) {
    pictures.push_back(window->grab());
    width += pictures.back().width() + gap;
    height = std::max(height, pictures.back().height() + bar);
  }
  QImage image(width, height + 2 * gap, QImage::Format_RGB32);
  image.fill(QColor(0xE8, 0xE8, 0xE8));
  QPainter painter(&image);
  painter.setFont(FormFont());
  int x = gap;
  for (size_t i = 0; i < windows.size(); ++i) {
    const QRect title(x, gap, pictures[i].width(), bar);
    painter.fillRect(title, QColor(0x0A, 0x24, 0x6A));
    painter.setPen(Qt::white);
    painter.drawText(title.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     windows[i]->windowTitle());
    painter.drawPixmap(x, gap + bar, pictures[i]);
    x += pictures[i].width() + gap;
  }
  return image;
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == name) return true;
  return false;
}

// The whole screen once the window manager has framed window (its frame extents known) and
// the events that follow have run; the screen as it is after 5 s without a frame.
QImage ScreenWith(QWidget& window) {
  const QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired() && window.frameGeometry() == window.geometry())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const QDeadlineTimer settled(300);
  while (!settled.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return window.screen()->grabWindow(0).toImage();
}

std::optional<std::string> Option(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return std::string(argv[i + 1]);
  return std::nullopt;
}

int Usage() {
  std::fprintf(stderr,
               "usage: formshot --form NAME [--script NAME] [--scale N] [--screen] --out FILE.png\n"
               "forms: program:TFormNN (any form of the program)");
  for (const auto& [name, form] : ShotCatalog()) {
    std::fprintf(stderr, "\n  %s", name.c_str());
    for (const auto& script : form.Scripts)
      std::fprintf(stderr, " [%s]", script.first.c_str());
  }
  std::fprintf(stderr, "\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  TOrmApplication application(argc, argv);
  const std::optional<std::string> formName = Option(argc, argv, "--form");
  const std::optional<std::string> scriptName = Option(argc, argv, "--script");
  const std::optional<std::string> out = Option(argc, argv, "--out");
  if (!formName || !out) return Usage();
  const std::optional<TShotForm> programForm = ProgramShotForm(*formName);
  if (!programForm && !ShotCatalog().count(*formName)) return Usage();
  const TShotForm& entry = programForm ? *programForm : ShotCatalog().at(*formName);
  if (scriptName && !entry.Scripts.count(*scriptName)) return Usage();

  QWidget& form = entry.Create();
  std::optional<QImage> shot;
  auto settle = [] {
    for (int i = 0; i < 5; ++i)
      ProcessMessages();
  };
  // A modal box the script opens is shot beside the form, then closed.
  const bool screen = Flag(argc, argv, "--screen");
  SetModalHook([&](QDialog&) -> TModalScript {
    return [&](QDialog& dialog) {
      settle();
      shot = screen ? ScreenWith(dialog) : Shoot(form);
      dialog.QDialog::done(0);
    };
  });
  form.show();
  settle();
  if (scriptName) entry.Scripts.at (*scriptName)(form);
  settle();
  if (!shot) shot = screen ? ScreenWith(form) : Shoot(form);
  if (const std::optional<std::string> scale = Option(argc, argv, "--scale")) {
    int factor = 1;
    std::from_chars(scale->data(), scale->data() + scale->size(), factor);
    factor = std::clamp(factor, 1, 8);
    shot = shot->scaled(shot->size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  if (!shot->save(QString::fromStdString(*out), "PNG")) {
    std::fprintf(stderr, "formshot: cannot write %s\n", out->c_str());
    return 1;
  }
  return 0;
}
