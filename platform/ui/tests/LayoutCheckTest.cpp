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
