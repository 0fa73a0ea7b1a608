// The photo-scanning form (TForm900) after a scan from SANE's test device, with an emboss
// on the preview. The shot uses a SANE configuration of its own that lists only the test
// device, drawing its colour pattern.
#include "ShotCatalog.h"

#include "FormDriver.h"
#include "UiModal.h"
#include "Unit900.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

QWidget& ScanForm() {
  static QTemporaryDir config;
  const std::string dir = config.path().toStdString();
  std::ofstream(dir + "/dll.conf") << "test\n";
  std::ofstream(dir + "/test.conf") << "number_of_devices 2\nmode Color\n"
                                       "test-picture \"Color pattern\"\n";
  ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
  return Forms::Register<TForm900>();
}

// Scans from the first test device and waits for the picture.
FormDriver Scanned(TForm900& form) {
  SetModalHook({}); // the scanning box closes itself when the picture arrives
  FormDriver driver(form);
  driver.Find<QComboBox>("ComboBox5").setCurrentIndex(0);
  driver.Press("BitBtn1");
  if (!QTest::qWaitFor([&] { return !form.ScannedPicture().Empty(); }, 30000))
    std::fprintf(stderr, "formshot: the test device delivered no picture\n");
  return driver;
}

// The effect panel scrolled to the top of a group.
void ScrollTo(FormDriver& driver, const char* group) {
  auto& panel = driver.Find<QScrollArea>("ScrollBox2");
  panel.verticalScrollBar()->setValue(driver.Find(group).y() - 6);
}

void ScanAndEmboss(QWidget& widget) {
  FormDriver driver = Scanned(static_cast<TForm900&>(widget));
  driver.Find<QComboBox>("ComboBox1").setCurrentText("UpLeft");
  driver.Find<QScrollBar>("ScrollBar9").setValue(3);
  ScrollTo(driver, "GroupBox4");
}

void ScanAndFrame(QWidget& widget) {
  FormDriver driver = Scanned(static_cast<TForm900&>(widget));
  driver.Press("RadioButton6");
  ScrollTo(driver, "GroupBox10");
}

const bool ScanShotAdded = AddShotForm(
    "TForm900", {&ScanForm, {{"scan-emboss", &ScanAndEmboss}, {"scan-frame", &ScanAndFrame}}});

} // namespace
