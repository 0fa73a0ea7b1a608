/*
 * Fills an about box with facts read from the kernel's text files and makes two of its labels work
 * as links. Each show of the window reads the files again: a whole file is loaded as text, single
 * "key: value" lines are picked out of it, and numbers are rounded and written with the user's
 * separators. A fact whose source line is absent stays an empty string and its label is cleared.
 * Clicks on the two labels arrive through an event filter, because a plain label has no click
 * signal.
 */
#include "Unit198.h"

#include "ui_Unit198.h"

#include "FormatSettings.h"
#include "UiControls.h"
#include "UiEvents.h"
#include "UiShell.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace {
// A file that cannot be opened gives an empty text, which the callers treat like a file without
// the wanted line.
std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The value after "key:" on the first line of text that begins with key.
std::optional<std::string> Field(const std::string& text, std::string_view key) {
  // The key is compared after trimming, so the tabs that pad "cpu MHz\t\t: 2999.987" do no harm.
  // Only the first colon splits the line; later ones stay in the value. With several processors
  // listed, the first one's line wins.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (Trimmed(std::string_view(line).substr(0, colon)) == key)
      return Trimmed(std::string_view(line).substr(colon + 1));
  }
  return std::nullopt;
}

// from_chars ignores the locale, so the kernel's decimal point is read correctly under any user
// setting. Text after the number is ignored; an empty text gives nullopt.
std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr == text->data()) return std::nullopt;
  return value;
}

// value with a thousands separator between every three digits.
QString Grouped(long long value) {
  // A separator goes in wherever the number of digits still to come is a multiple of three:
  // 16309852 has eight digits, so it is split before the third and the sixth, giving 16, 309 and
  // 852.
  const QString digits = QString::number(value);
  const QString separator = QString::fromStdString(UserFormatSettings().ThousandSeparator);
  QString result;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) result += separator;
    result += digits[i];
  }
  return result;
}
} // namespace

TSystemFacts ReadSystemFacts(const std::string& root) {
  const std::string proc = root + (root.ends_with('/') ? "" : "/") + "proc/";
  TSystemFacts facts;
  const std::string release = Trimmed(ReadText(proc + "sys/kernel/osrelease"));
  if (!release.empty()) facts.OperatingSystem = QString::fromStdString("Linux  (" + release + ")");

  const std::string cpu = ReadText(proc + "cpuinfo");
  if (auto model = Field(cpu, "model name"))
    facts.Processor =
        QString::fromStdString(*model + "  Rev. " + Field(cpu, "stepping").value_or(""));
  if (auto mhz = Number(Field(cpu, "cpu MHz"))) {
    char buffer[32];
    // to_chars writes two decimals with a point, whatever the locale; the loop below then puts in
    // the user's separator. 2999.987 becomes "2999.99", shown as "2999,99 MHz" where that
    // separator is a comma.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, *mhz, std::chars_format::fixed, 2);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    for (char& c : text)
      if (c == '.') c = UserFormatSettings().DecimalSeparator;
    facts.ClockSpeed = QString::fromStdString(text + " MHz");
  }

  const std::string memory = ReadText(proc + "meminfo");
  auto kiloBytes = [&](std::string_view key) -> std::optional<double> {
    auto text = Field(memory, key);
    if (text && text->ends_with(" kB")) text->resize(text->size() - 3);
    return Number(text);
  };
  const auto total = kiloBytes("MemTotal");
  const auto available = kiloBytes("MemAvailable");
  // The test for a positive total also guards the division below. With 16000000 in total and
  // 9280000 available, 6720000 are in use, which gives "42 %".
  if (total && *total > 0) {
    facts.PhysicalMemory = Grouped(static_cast<long long>(*total)) + " KB";
    if (available)
      facts.MemoryLoad =
          QString::number(std::lround((*total - *available) * 100.0 / *total)) + " %";
  }
  return facts;
}

TForm198::TForm198()
    : TOrmForm(QString::fromUtf8(" Bemutatkozás:")), FUi(std::make_unique<Ui::TForm198Ui>()) {
  setObjectName("Form198");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(450, 260);
  SetHint(FUi->Label6, QString::fromUtf8("E-mail küldése a készítőnek !"));
  SetHint(FUi->Label18, QString::fromUtf8("Cím behívása böngésző programba !"));
  SetHint(FUi->BitBtn2, QString::fromUtf8("Rendszerinformáció megjelenítése !"));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  FUi->Label6->setCursor(Qt::PointingHandCursor);
  FUi->Label18->setCursor(Qt::PointingHandCursor);
  // Links open on a click; the address is the label's own fixed text.
  FUi->Label6->setTextInteractionFlags(Qt::NoTextInteraction);
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  FUi->BitBtn2->hide();
  FUi->Label6->installEventFilter(this);
  FUi->Label18->installEventFilter(this);
}

// Defaulted here and not in the header, because the unique_ptr can delete the Ui class only where
// its full definition is known.
TForm198::~TForm198() = default;

void TForm198::FormShow() {
  const TSystemFacts facts = ReadSystemFacts(FRoot);
  FUi->Label12->setText(facts.OperatingSystem);
  FUi->Label15->setText(facts.PhysicalMemory);
  FUi->Label16->setText(facts.MemoryLoad);
  FUi->Label14->setText(facts.ClockSpeed);
  FUi->Label13->setText(facts.Processor);
}

// The address is copied into the lambda, so it does not depend on the label's later text.
// Returning true ends the event here; everything else goes on to the base class.
bool TForm198::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == FUi->Label6 || watched == FUi->Label18)) {
    auto* label = static_cast<QLabel*>(watched);
    const QString address = watched == FUi->Label6 ? "mailto:" + label->text() : label->text();
    Guarded(label, [address] { ShellOpen(address); });
    return true;
  }
  return TOrmForm::eventFilter(watched, event);
}
