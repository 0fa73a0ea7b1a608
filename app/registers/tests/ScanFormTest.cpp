// The photo-scanning form: the scanner list, scanning and cancelling through SANE's test
// devices, one effect at a time on the working copy, the custom kernel, the controls each
// emboss and frame kind enables, the colour panels, and the photo handed to the product
// forms.
#include "ArtImg.h"
#include "DbControls.h"
#include "DbFields.h"
#include "FormTestKit.h"
#include "MessageTitles.h"
#include "PictureFiles.h"
#include "QvlTable.h"
#include "SanedPort.h"
#include "SaneLeakUnwinding.h"
#include "ScanDevice.h"
#include "TestDir.h"
#include "Unit41.h"
#include "Unit42.h"
#include "Unit900.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>

#include <sane/sane.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const QString NotAvailable = "TWAIN meghajtó nem elérhető!!!";
const QString OnlyIntegers = "Please use only integers!";

// A 30 x 20 picture of distinct pixels.
TaiBitmap Picture() {
  TaiBitmap picture(30, 20);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      picture.SetPixel(x, y, static_cast<TColor>(x * 8 | (y * 12) << 8 | ((x + y) * 5) << 16));
  return picture;
}

TScanResult Scanned(const TaiBitmap& picture) {
  TScanResult result;
  result.Image = ImageFromBitmap(picture);
  return result;
}

template <typename F> TaiBitmap Applied(TaiBitmap picture, F&& effect) {
  effect(picture);
  return picture;
}

bool TestBackendInstalled() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane",
                          "/usr/lib/sane", "/usr/local/lib/sane"})
    if (std::filesystem::exists(std::string(dir) + "/libsane-test.so.1")) return true;
  return false;
}

class ScanFormTest : public RegisterFormTest {
protected:
  // A private SANE configuration. SANE reads the folder's name once per process, so every
  // test uses the same folder and rewrites its files; the form reads them at each showing.
  static void UseScanners(const std::string& drivers, const std::string& testOptions = "",
                          const std::string& netHosts = "") {
    static TTestDir dir;
    std::ofstream(dir / "dll.conf") << drivers;
    std::ofstream(dir / "net.conf") << netHosts;
    std::ofstream(dir / "test.conf") << "number_of_devices 2\nmode Color\n"
                                        "test-picture \"Color pattern\"\n"
                                     << testOptions;
    ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
  }
  // The scan form shown with no scanner at all, seeded, holding picture as its scan.
  TForm900& OpenWithScan(const TaiBitmap& picture) {
    UseScanners("");
    GuiTest::ExpectMessage(ErrorTitle, NotAvailable, mrOk);
    TForm900& form = Open<TForm900>();
    AwaitList();
    form.SeedEffects(1);
    form.PostScan(Scanned(picture));
    return form;
  }
  // The scanner list is read on a worker at each showing and at "Új": waits for it.
  static void AwaitList() {
    ASSERT_TRUE(QTest::qWaitFor([] { return !Forms::Get<TForm900>().Looking(); }, 30000));
  }
  bool Enabled(const char* name) { return Driver->Find(name).isEnabled(); }
  QScrollBar& Bar(int number) {
    return Driver->Find<QScrollBar>(QString("ScrollBar%1").arg(number));
  }
  QTableWidgetItem& Cell(int row, int column) {
    return *Driver->Find<QTableWidget>("StringGrid1").item(row, column);
  }
  // "Beolvas" with the scanning box answered by script.
  void ScanWith(std::function<void(QDialog&)> script) {
    GuiTest::OnModal<QDialog>(std::move(script));
    Driver->Press("BitBtn1");
  }
  static void AwaitClose(QDialog& box) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 30000));
  }
  void ExpectScanState(bool present) {
    EXPECT_EQ(Enabled("BitBtn1"), !present);
    EXPECT_EQ(Enabled("BitBtn2"), present);
    EXPECT_EQ(Enabled("Effekt_pan"), present);
  }
};

TEST_F(ScanFormTest, WithoutAScannerNeitherScanningNorStoringIsOffered) {
  UseScanners("");
  GuiTest::ExpectMessage(ErrorTitle, NotAvailable, mrOk);
  Open<TForm900>();
  AwaitList();
  EXPECT_FALSE(Enabled("BitBtn1"));
  EXPECT_FALSE(Enabled("BitBtn2"));
  EXPECT_FALSE(Enabled("Effekt_pan"));
  EXPECT_EQ(Driver->Find<QComboBox>("ComboBox5").count(), 0);
  GuiTest::ExpectMessage(ErrorTitle, NotAvailable, mrOk);
  Driver->Press("BitBtn3");
  AwaitList();
  EXPECT_FALSE(Enabled("BitBtn1"));
  EXPECT_FALSE(Enabled("BitBtn2"));
}

// A network scanner that keeps the list waiting (a saned on this machine that takes the
// connection and never answers): the form is shown at once and says it is looking, and
// the answer, when it comes, fills the form.
TEST_F(ScanFormTest, TheScannerListIsReadWhileTheFormShowsItIsLooking) {
  TSanedPort saned;
  if (!saned.Listening()) GTEST_SKIP() << "the saned port 6566 is taken";
  UseScanners("net\n", "", "connect_timeout = 5\n127.0.0.1\n");
  TForm900& form = Forms::Register<TForm900>();
  form.SetNetworkScanners(true);
  Driver = std::make_unique<FormDriver>(form);
  Driver->Show();
  // The driver has connected and waits for an answer that does not come.
  ASSERT_TRUE(saned.Accept(30000)) << "the list never asked the network";
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.Looking());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Driver->Find<QComboBox>("ComboBox5").placeholderText(), "Szkennerek keresése…");
  EXPECT_FALSE(Enabled("BitBtn1"));
  EXPECT_FALSE(Enabled("BitBtn2"));
  // The connection drops: no scanner, as the form then says.
  GuiTest::ExpectMessage(ErrorTitle, NotAvailable, mrOk);
  saned.DropPeer();
  AwaitList();
  EXPECT_TRUE(Driver->Find<QComboBox>("ComboBox5").placeholderText().isEmpty());
  EXPECT_FALSE(Enabled("BitBtn1"));
}

TEST_F(ScanFormTest, ScansFromTheTestDeviceAndACancelledScanLeavesNoScan) {
  if (!TestBackendInstalled())
    GTEST_SKIP() << "SANE's test backend (libsane-test.so.1, package libsane1) is not installed";
  UseScanners("test\n");
  TForm900& form = Open<TForm900>();
  AwaitList();
  auto& sources = Driver->Find<QComboBox>("ComboBox5");
  ASSERT_EQ(sources.count(), 2);
  EXPECT_EQ(sources.itemText(0), "Noname frontend-tester");
  EXPECT_TRUE(sources.currentText().isEmpty()) << "no source is chosen at first";
  ExpectScanState(false);

  GuiTest::ExpectMessage(ErrorTitle, "Nincs kiválasztva TWAIN meghajtó !!!", mrOk);
  Driver->Press("BitBtn1");
  ExpectScanState(false);

  sources.setCurrentIndex(1);
  ScanWith(&ScanFormTest::AwaitClose);
  ASSERT_FALSE(form.ScannedPicture().Empty());
  EXPECT_EQ(form.WorkingCopy(), MakeScanThumbnail(form.ScannedPicture()));
  EXPECT_EQ(form.Preview(), form.WorkingCopy());
  ExpectScanState(true);

  // "Új" drops the photo.
  Driver->Press("BitBtn3");
  AwaitList();
  ExpectScanState(false);
  EXPECT_TRUE(form.Preview().Empty());
  EXPECT_TRUE(form.ScannedPicture().Empty());

  // A device that delivers a byte at a time is cancelled from the box; the next showing
  // reads the configuration again.
  Driver->Press("BitBtn4");
  UseScanners("test\n", "read-limit true\nread-limit-size 1\nread-delay true\n"
                        "read-delay-duration 100000\n");
  Driver->Show();
  AwaitList();
  sources.setCurrentIndex(0);
  ScanWith([](QDialog& box) {
    box.findChild<QPushButton*>("CancelButton")->click();
    AwaitClose(box);
  });
  ExpectScanState(false);
  EXPECT_TRUE(form.ScannedPicture().Empty());
  EXPECT_TRUE(form.Preview().Empty());
}

// The test device set to scan at 254 dpi (it does not offer 150), where a millimetre is 10
// pixels: scans of the given sizes pass through "Beolvas" and become their working copies.
TEST_F(ScanFormTest, ALargeScanIsShownReducedTo161OnItsLongerSide) {
  if (!TestBackendInstalled())
    GTEST_SKIP() << "SANE's test backend (libsane-test.so.1, package libsane1) is not installed";
  struct TCase {
    int W, H, CopyW, CopyH;
  };
  TForm900* form = nullptr;
  for (const TCase c : {TCase{600, 400, 161, 107}, {400, 400, 400, 400}, {420, 420, 161, 161}}) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    // The next showing reads the configuration again.
    if (form) Driver->Press("BitBtn4");
    UseScanners("test\n", "resolution_min 200\nresolution_max 300\nresolution 254\nbr_x " +
                              std::to_string(c.W / 10) + "\nbr_y " + std::to_string(c.H / 10) +
                              "\n");
    if (form)
      Driver->Show();
    else
      form = &Open<TForm900>();
    AwaitList();
    Driver->Find<QComboBox>("ComboBox5").setCurrentIndex(0);
    ScanWith(&ScanFormTest::AwaitClose);
    ASSERT_EQ(form->ScannedPicture().Width(), c.W);
    ASSERT_EQ(form->ScannedPicture().Height(), c.H);
    EXPECT_EQ(form->WorkingCopy().Width(), c.CopyW);
    EXPECT_EQ(form->WorkingCopy().Height(), c.CopyH);
    EXPECT_EQ(form->Preview(), form->WorkingCopy());
    const QSize shown = Driver->Find<TArtImg>("ArtImg1").size();
    EXPECT_EQ(shown.width(), c.CopyW);
    EXPECT_EQ(shown.height(), c.CopyH);
    ExpectScanState(true);
  }
}

// A device that fails while the picture arrives: SANE's text for the failure is shown, and
// the form stays without a scan.
TEST_F(ScanFormTest, AFailedScanShowsSanesTextAndLeavesNoScan) {
  if (!TestBackendInstalled())
    GTEST_SKIP() << "SANE's test backend (libsane-test.so.1, package libsane1) is not installed";
  // A picture that fits the backend's pipe: its reader has written it all and ended by
  // the time the failed scan is cancelled (a reader still writing is woken by the cancel
  // and cancelled while it ends, which SANE's test backend does not always survive).
  UseScanners("test\n", "read-status-code \"SANE_STATUS_JAMMED\"\nbr_x 4.0\nbr_y 4.0\n");
  TForm900& form = Open<TForm900>();
  AwaitList();
  Driver->Find<QComboBox>("ComboBox5").setCurrentIndex(0);
  GuiTest::ExpectMessage(ErrorTitle, QString::fromUtf8(sane_strstatus(SANE_STATUS_JAMMED)), mrOk);
  ScanWith(&ScanFormTest::AwaitClose);
  ExpectScanState(false);
  EXPECT_TRUE(form.ScannedPicture().Empty());
  EXPECT_TRUE(form.Preview().Empty());
}

TEST_F(ScanFormTest, EachEffectStartsFromTheWorkingCopy) {
  const TaiBitmap picture = Picture();
  TForm900& form = OpenWithScan(picture);
  ExpectScanState(true);
  EXPECT_EQ(form.Preview(), picture) << "a small scan is its own working copy";

  Driver->Press("EffectInvert");
  Driver->Press("EffectInvert");
  EXPECT_EQ(form.Preview(), Applied(picture, ai_Invert));

  Bar(4).setValue(40);
  EXPECT_EQ(Driver->Find<QLabel>("ValueLabel4").text(), "[40]");
  EXPECT_EQ(form.Preview(), Applied(picture, [](TaiBitmap& b) { ai_Contrast(b, 40); }));
  Bar(2).setValue(-30);
  EXPECT_EQ(form.Preview(), Applied(picture, [](TaiBitmap& b) { ai_ChangeRgb(b, 0, -30, 0); }));
  Bar(16).setValue(4);
  EXPECT_EQ(form.Preview(), Applied(picture, [](TaiBitmap& b) { ai_Mosaic(b, 4); }));

  // "Elvet" resets the controls and shows the working copy.
  Driver->Press("BitBtn5");
  EXPECT_EQ(form.Preview(), picture);
  EXPECT_EQ(Bar(4).value(), 0);
  EXPECT_EQ(Bar(2).value(), 0);
  EXPECT_EQ(Driver->Find<QLabel>("ValueLabel16").text(), "[0]");
  EXPECT_EQ(form.WorkingCopy(), picture);
}

TEST_F(ScanFormTest, TheCustomKernelIsReadColumnByColumnAndNeedsWholeNumbers) {
  const TaiBitmap picture = Picture();
  TForm900& form = OpenWithScan(picture);
  EXPECT_EQ(Cell(1, 1).text(), "1");
  EXPECT_EQ(Cell(0, 1).text(), "0");
  EXPECT_EQ(Driver->Find<QLineEdit>("Edit1").text(), "1");

  // The first column is the kernel's top row: the cell in row 0 of column 1 weighs the
  // left neighbour. A divisor of 0 becomes 1.
  Cell(1, 1).setText("0");
  Cell(0, 1).setText(" 2");
  Driver->Find<QLineEdit>("Edit1").setText("0");
  Driver->Press("EffectApply");
  EXPECT_EQ(Driver->Find<QLineEdit>("Edit1").text(), "1");
  EXPECT_EQ(form.Preview(), Applied(picture, [](TaiBitmap& b) {
              ai_CustomFilter(b, {0, 0, 0, 2, 0, 0, 0, 0, 0}, 1);
            }));
  const TaiBitmap shown = form.Preview();

  struct TCase {
    int Row, Column;
    const char* Cell;
    const char* Divisor;
  };
  for (const TCase& c : {TCase{2, 0, "1.5", "1"}, TCase{0, 2, "", "1"}, TCase{1, 2, "x", "1"},
                         TCase{0, 0, "0", "2a"}}) {
    SCOPED_TRACE(std::string(c.Cell) + " / " + c.Divisor);
    Cell(c.Row, c.Column).setText(c.Cell);
    Driver->Find<QLineEdit>("Edit1").setText(c.Divisor);
    GuiTest::ExpectMessage(Application::Title(), OnlyIntegers, mrOk);
    Driver->Press("EffectApply");
    EXPECT_EQ(form.Preview(), shown);
    Cell(c.Row, c.Column).setText("0");
  }
}

TEST_F(ScanFormTest, EachEmbossAndFrameKindEnablesItsOwnControls) {
  const TaiBitmap picture = Picture();
  TForm900& form = OpenWithScan(picture);
  struct TCase {
    const char* Kind;
    std::vector<const char*> On, Off;
  };
  const std::vector<TCase> cases = {
      {"RadioButton2",
       {"ScrollBar10", "CheckBox2", "ScrollBar9", "ComboBox1"},
       {"CheckBox1", "ScrollBar11"}},
      {"RadioButton3", {"ScrollBar11", "CheckBox1", "ScrollBar9"}, {"ScrollBar10", "CheckBox2"}},
      {"RadioButton1", {"CheckBox1", "ScrollBar9"}, {"ScrollBar10", "CheckBox2", "ScrollBar11"}},
      {"RadioButton5", {"Panel11", "Panel12", "CheckBox5"}, {"ComboBox4"}},
      {"RadioButton6", {"ComboBox4", "CheckBox5"}, {"Panel11", "Panel12"}},
      {"RadioButton7", {"CheckBox5"}, {"ComboBox4", "Panel11", "Panel12"}},
      {"RadioButton4", {"Panel11"}, {"ComboBox4", "Panel12", "CheckBox5"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    Driver->Press(c.Kind);
    for (const char* name : c.On)
      EXPECT_TRUE(Enabled(name)) << name;
    for (const char* name : c.Off)
      EXPECT_FALSE(Enabled(name)) << name;
  }
  // The direction list maps "Down" to its direction; each kind runs on the working copy.
  Driver->Find<QComboBox>("ComboBox1").setCurrentText("Down");
  Driver->Press("RadioButton3");
  EXPECT_EQ(form.Preview(), Applied(picture, [](TaiBitmap& b) {
              ai_TopographicalEmboss(b, aiDown, false, 1, 50);
            }));
  Driver->Press("RadioButton1");
  EXPECT_EQ(form.Preview(), Applied(picture, [](TaiBitmap& b) { ai_Emboss(b, 1, aiDown, false); }));
}

TEST_F(ScanFormTest, AColourPanelAsksForItsColourAndRunsItsGroupAgain) {
  const TaiBitmap picture = Picture();
  TForm900& form = OpenWithScan(picture);
  Bar(27).setValue(5);
  GuiTest::OnModal<QColorDialog>([](QColorDialog& dialog) {
    EXPECT_EQ(dialog.currentColor(), QColor(Qt::black));
    dialog.setCurrentColor(QColor(255, 0, 0));
    dialog.accept();
  });
  Driver->Press("Panel11");
  const TaiBitmap red =
      Applied(picture, [](TaiBitmap& b) { ai_AddSimpleFrame(b, 5, 50, 0x0000FF, gsRoundRect); });
  EXPECT_EQ(form.Preview(), red);

  // A cancel keeps the colour and runs the frame again.
  Driver->Press("EffectInvert");
  GuiTest::OnModal<QColorDialog>([](QColorDialog& dialog) {
    EXPECT_EQ(dialog.currentColor(), QColor(255, 0, 0));
    dialog.reject();
  });
  Driver->Press("Panel11");
  EXPECT_EQ(form.Preview(), red);
}

// ---- the photo handed to the product forms ----

class ScanToProductTest : public ScanFormTest {
protected:
  void ChooseScan() {
    for (QAction* action : Driver->Find<QMenu>("PopupMenu1").actions())
      if (action->text() == "Beolvasás szkennerről") {
        EXPECT_TRUE(action->isVisible());
        return action->trigger();
      }
    FAIL() << "no scanning item";
  }
  // The scan form as the product form's popup shows it: a scan inverted and stored.
  void ScanInvertedAndStore() {
    UseScanners("");
    GuiTest::ExpectMessage(ErrorTitle, NotAvailable, mrOk);
    GuiTest::OnModal<TForm900>([](TForm900& form) {
      FormDriver driver(form);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Looking(); }, 30000));
      form.PostScan(Scanned(Picture()));
      driver.Press("EffectInvert");
      driver.Press("BitBtn2");
      EXPECT_TRUE(form.isVisible()) << "the form stays open after storing";
      driver.Press("BitBtn4");
    });
    ChooseScan();
  }
  QImage Inverted() { return ImageFromBitmap(Applied(Picture(), ai_Invert)); }
};

TEST_F(ScanToProductTest, StoringSetsTheEntryFormsPhoto) {
  Forms::Register<TForm900>();
  Open<TForm41>();
  ScanInvertedAndStore();
  EXPECT_EQ(Driver->Find<TDBImage>("DBImage1").Picture().convertToFormat(QImage::Format_RGB32),
            Inverted().convertToFormat(QImage::Format_RGB32));
}

TEST_F(ScanToProductTest, StoringPutsTheModifiedProductIntoEditModeWithThePhoto) {
  Seed("Termek", {"MEGNEV"}, {{"Csavar"}});
  TQvlTable& products = *DataModule->tbl_Termek;
  Forms::Register<TForm900>();
  Open<TForm42>();
  ASSERT_EQ(products.State(), dsBrowse);
  ScanInvertedAndStore();
  EXPECT_EQ(products.State(), dsEdit);
  const auto* photo = static_cast<const TBlobField*>(products.FieldByName("FOTO"));
  EXPECT_EQ(ImageFromBmpStream(photo->AsBytes()).convertToFormat(QImage::Format_RGB32),
            Inverted().convertToFormat(QImage::Format_RGB32));
}

} // namespace
