#include "LayoutCheck.h"
#include "GuiTestKit.h"
#include "UiApplication.h"

#include <QFontInfo>

// The forms' font is Tahoma at 8 points, an 11-pixel font on a 96 dpi screen; the program
// finds one of Tahoma's widths and line height.
TEST(FormFontTest, IsTahomaElevenPixelsHigh) {
  const QFontInfo font(FormFont());
  EXPECT_EQ(font.family(), "Tahoma");
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_EQ(QFontMetrics(FormFont()).height(), 11);
}

class FormLayoutTest : public GuiTest::Fixture {};

// The check itself finds a cut label, a cut button and columns wider than their grid.
TEST_F(FormLayoutTest, TheCheckFindsCutTextsAndWideGrids) {
  QWidget form;
  form.setFont(FormFont());
  auto* label = new QLabel(QStringLiteral("Akt. készlet a raktárban"), &form);
  label->setObjectName("Label1");
  label->setGeometry(0, 0, 60, 17);
  auto* fits = new QLabel(QStringLiteral("Ok"), &form);
  fits->setObjectName("Label2");
  fits->setGeometry(0, 20, 60, 17);
  auto* button = new QPushButton(QStringLiteral("Befejezés"), &form);
  button->setObjectName("BitBtn1");
  button->setGeometry(0, 40, 20, 25);
  auto* grid = new TDBGrid(&form);
  grid->setObjectName("DBGrid1");
  grid->AddColumn(TColumn("A", QStringLiteral("Bruttó ár"), 200));
  grid->AddColumn(TColumn("B", QStringLiteral("Megjegyzés"), 200));
  grid->setGeometry(0, 70, 300, 100);
  const std::vector<std::string> faults = LayoutCheck::Faults(form);
  ASSERT_EQ(faults.size(), 3u) << ::testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("Label1 label \"Akt. készlet a raktárban\""), std::string::npos);
  EXPECT_NE(faults[1].find("BitBtn1 button \"Befejezés\""), std::string::npos);
  EXPECT_NE(faults[2].find("DBGrid1 grid"), std::string::npos);
}

// The check measures the height a text needs too: the accent of a capital rises above the
// font's ascent, so a label as high as the font's line cuts "Á" to "A"; a higher one, or a
// text without accented capitals, fits.
TEST_F(FormLayoutTest, TheCheckFindsAccentsCutAtTheTop) {
  QWidget form;
  form.setFont(FormFont());
  const int line = QFontMetrics(FormFont()).height();
  const struct {
    const char* Name;
    const char* Text;
    int Height;
    bool Cut;
  } cases[] = {
      {"Label1", "ÁFA összesen:", line, true},
      {"Label2", "Ügyintéző", line, true},
      {"Label3", "Nettó összesen:", line, false},
      {"Label4", "ÁFA összesen:", line + 6, false},
  };
  for (const auto& c : cases) {
    auto* label = new QLabel(QString::fromUtf8(c.Text), &form);
    label->setObjectName(c.Name);
    label->setGeometry(0, 20 * int(&c - cases), 120, c.Height);
  }
  const std::vector<std::string> faults = LayoutCheck::Faults(form);
  std::string cut;
  for (const auto& c : cases)
    if (c.Cut) cut += std::string(c.Name) + " label \"" + c.Text + "\"";
  std::string found;
  for (const std::string& fault : faults) {
    EXPECT_NE(fault.find("(cut at the top)"), std::string::npos) << fault;
    found += fault.substr(0, fault.find(" needs"));
  }
  EXPECT_EQ(found, cut);
}
