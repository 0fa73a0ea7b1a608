// TForm198: the about box. Besides the program's name, version and the maker's contact
// lines it shows five facts about the computer, read from the kernel's files each time it
// is shown.
#pragma once

#include "UiForms.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class TForm198Ui;
}

// The computer's facts as the about box shows them, read from /proc below root (a test
// gives a directory of its own). A fact that cannot be read is empty.
struct TSystemFacts {
  QString OperatingSystem; // "Linux  (6.1.0-13-amd64)"
  QString Processor;       // model name, "  Rev. ", stepping
  QString ClockSpeed;      // "2999,99 MHz"
  QString PhysicalMemory;  // "16 309 852 KB", the user's thousands separator
  QString MemoryLoad;      // "42 %"
};
TSystemFacts ReadSystemFacts(const std::string& root = "/");

class TForm198 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm198";

  TForm198();
  ~TForm198() override;

  // Test seam: the directory whose proc/ the facts come from.
  void SetSystemRoot(const std::string& root) { FRoot = root; }

protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::unique_ptr<Ui::TForm198Ui> FUi;
  std::string FRoot = "/";
};
