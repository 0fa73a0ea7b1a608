#include "MaskEdit.h"
#include "FormDriver.h"
#include "GuiTestKit.h"
#include "UiApplication.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// One row per mask and input: what the user types (or Text set, or a paste), what the
// control shows, what Text reads, the trimmed text and whether the mask counts as empty.
enum TInput { Typed, SetAsText, Pasted };
struct TMaskCase {
  const char* Mask;
  TInput How;
  const char* Input;
  const char* Shown;
  const char* Text;
  const char* Trimmed;
  bool Empty;
};

const TMaskCase MaskCases[] = {
    // tax number
    {"99999999-9-99;1; ", Typed, "", "        - -  ", "        - -  ", "- -", true},
    {"99999999-9-99;1; ", Typed, "12345678912", "12345678-9-12", "12345678-9-12", "12345678-9-12",
     false},
    {"99999999-9-99;1; ", Typed, "12345678-9-12", "12345678-9-12", "12345678-9-12", "12345678-9-12",
     false},
    {"99999999-9-99;1; ", Typed, "123456789123456", "12345678-9-12", "12345678-9-12",
     "12345678-9-12", false},
    // bank account: 16 and 24 digits
    {"99999999-99999999-99999999;1; ", Typed, "", "        -        -        ",
     "        -        -        ", "-        -", true},
    {"99999999-99999999-99999999;1; ", Typed, "1234567812345678", "12345678-12345678-        ",
     "12345678-12345678-        ", "12345678-12345678-", false},
    {"99999999-99999999-99999999;1; ", Typed, "117730161234567812345674",
     "11773016-12345678-12345674", "11773016-12345678-12345674", "11773016-12345678-12345674",
     false},
    // dates, blank shown as a space and as "_"
    {"9999.99.99;1; ", Typed, "20150809", "2015.08.09", "2015.08.09", "2015.08.09", false},
    {"9999.99.99;1; ", Typed, "2015", "2015.  .  ", "2015.  .  ", "2015.  .", false},
    {"9999.99.99;1; ", Typed, "20.", "20  .  .  ", "20  .  .  ", "20  .  .", false},
    {"9999.99.99;1; ", Typed, "", "    .  .  ", "    .  .  ", ".  .", true},
    {"9999.99.99;1;_", Typed, "", "____.__.__", "    .  .  ", ".  .", true},
    {"9999.99.99;1;_", Typed, "201508", "2015.08.__", "2015.08.  ", "2015.08.", false},
    {"####.##.##;1; ", Typed, "-123+4-5", "-123.+4.-5", "-123.+4.-5", "-123.+4.-5", false},
    {"####.##.##;1; ", Typed, "2015a0809", "2015.08.09", "2015.08.09", "2015.08.09", false},
    // amounts and counts: letters refused
    {"999;1; ", Typed, "1a2", "12 ", "12 ", "12", false},
    {"999;1; ", Typed, "", "   ", "   ", "", true},
    {"99;1; ", Typed, "7", "7 ", "7 ", "7", false},
    {"999999999;1; ", Typed, "1500000", "1500000  ", "1500000  ", "1500000", false},
    {"999999999;1;_", Typed, "1500000", "1500000__", "1500000  ", "1500000", false},
    {"99999999;1;_", Typed, "", "________", "        ", "", true},
    {"9999999999;1;_", Typed, "12345678901", "1234567890", "1234567890", "1234567890", false},
    // time
    {"99:99;1; ", Typed, "0930", "09:30", "09:30", "09:30", false},
    {"99:99;1; ", Typed, "", "  :  ", "  :  ", ":", true},
    // Text set by the program and pastes fill the places left to right
    {"99999999-9-99;1; ", SetAsText, "12345676-1-23", "12345676-1-23", "12345676-1-23",
     "12345676-1-23", false},
    {"9999.99.99;1; ", SetAsText, "2015.  .  ", "2015.  .  ", "2015.  .  ", "2015.  .", false},
    {"9999.99.99;1;_", SetAsText, "", "____.__.__", "    .  .  ", ".  .", true},
    {"99999999-99999999-99999999;1; ", Pasted, "11773016-12345676-87654321-999",
     "11773016-12345676-87654321", "11773016-12345676-87654321", "11773016-12345676-87654321",
     false},
    {"999;1; ", Pasted, "12345", "123", "123", "123", false},
    // without ";1" Text leaves the literals out
    {"99:99;0; ", Typed, "0930", "09:30", "0930", "0930", false},
};

class MaskEditTest : public GuiTest::Fixture {
protected:
  static void ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
};

TEST_F(MaskEditTest, EveryMaskReadsAsTheToolkitsDid) {
  for (const TMaskCase& c : MaskCases) {
    SCOPED_TRACE(std::string(c.Mask) + " <- \"" + c.Input + "\"");
    TMaskEdit edit(QString::fromUtf8(c.Mask), nullptr);
    const QString input = QString::fromUtf8(c.Input);
    if (c.How == Typed)
      QTest::keyClicks(&edit, input);
    else if (c.How == SetAsText)
      edit.SetText(input);
    else
      edit.Paste(input);
    EXPECT_EQ(edit.EditText(), QString::fromUtf8(c.Shown));
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.Shown));
    EXPECT_EQ(edit.Text(), QString::fromUtf8(c.Text));
    EXPECT_EQ(MaskTrim(edit), QString::fromUtf8(c.Trimmed));
    EXPECT_EQ(MaskIsEmpty(edit), c.Empty);
    EXPECT_EQ(edit.MaxLength(), edit.EditMask().Size());
  }
}

TEST_F(MaskEditTest, CaretSkipsLiteralsAndBackspaceClearsPlaces) {
  TMaskEdit edit("9999.99.99;1; ", nullptr);
  QTest::keyClicks(&edit, "2015");
  EXPECT_EQ(edit.cursorPosition(), 5); // past the dot, on the month
  // Backspace over the literal clears the year's last digit.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.Text(), "201 .  .  ");
  EXPECT_EQ(edit.cursorPosition(), 3);
  QTest::keyClicks(&edit, "60809");
  EXPECT_EQ(edit.Text(), "2016.08.09");
  // Delete clears the place at the caret and leaves the caret; nothing shifts.
  edit.setCursorPosition(5);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.Text(), "2016. 8.09");
  EXPECT_EQ(edit.cursorPosition(), 5);
  // Moving onto a literal goes on past it, in either direction.
  edit.setCursorPosition(3);
  QTest::keyClick(&edit, Qt::Key_Right);
  EXPECT_EQ(edit.cursorPosition(), 5);
  QTest::keyClick(&edit, Qt::Key_Left);
  EXPECT_EQ(edit.cursorPosition(), 3);
  // A selection is cleared by Backspace and replaced by typing.
  edit.setSelection(0, 7);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.Text(), "    .  .09");
  edit.setSelection(8, 2);
  QTest::keyClicks(&edit, "1");
  EXPECT_EQ(edit.Text(), "    .  .1 ");
  // Key bindings that would edit the text behind the places' back change nothing.
  edit.setCursorPosition(0);
  QTest::keyClick(&edit, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "    .  .1 ");
}

// A click into the middle of a number field, beyond the places its text shows, and the
// digits typed then land in the field: after what is typed, at the first place when it is
// empty. A click among typed places keeps the caret where it was put.
TEST_F(MaskEditTest, DigitsTypedAfterAClickIntoTheFieldLandInIt) {
  const struct {
    const char* Mask;
    const char* Before; // typed before the click
    int Width;          // of the field
    const char* Typed;  // after the click
    const char* Text;
  } cases[] = {
      {"999999999;1; ", "", 96, "100", "100      "},
      {"99999999;1;_", "", 120, "100", "100     "},
      {"99999999;1;_", "12", 120, "34", "1234    "},
      {"9999.99.99;1; ", "", 96, "20260315", "2026.03.15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mask) + " " + c.Before);
    QWidget window;
    window.setFont(FormFont());
    auto* edit = new TMaskEdit(QString::fromUtf8(c.Mask), &window);
    edit->setGeometry(8, 8, c.Width, 21);
    ShowActive(window);
    QTest::keyClicks(edit, c.Before);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(c.Width / 2, 10));
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, c.Typed);
    EXPECT_EQ(edit->Text(), QString::fromUtf8(c.Text));
  }
  // Clicked onto the third of four typed digits, the caret stays there.
  QWidget window;
  window.setFont(FormFont());
  auto* edit = new TMaskEdit(QStringLiteral("99999999;1; "), &window);
  edit->setGeometry(8, 8, 120, 21);
  ShowActive(window);
  QTest::keyClicks(edit, "1234");
  // The leftmost point whose click puts the caret before "3".
  for (int x = 0; x < edit->width() && edit->cursorPosition() != 2; ++x)
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
  EXPECT_EQ(edit->cursorPosition(), 2);
  QTest::keyClicks(edit, "9");
  EXPECT_EQ(edit->Text(), "1294    ");
}

TEST_F(MaskEditTest, PasteFromTheClipboardStartsAtTheCaret) {
  TMaskEdit edit("99999999-99999999-99999999;1; ", nullptr);
  QTest::keyClicks(&edit, "11773016");
  QGuiApplication::clipboard()->setText("12345676-999");
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "11773016-12345676-999     ");
  EXPECT_FALSE(MaskIsEmpty(edit));
  edit.Clear();
  EXPECT_TRUE(MaskIsEmpty(edit));
  EXPECT_EQ(edit.text(), "        -        -        ");
}

TEST_F(MaskEditTest, RequiredPlacesAndLetterCase) {
  TMaskEdit edit(">LL-0000;0;_", nullptr);
  EXPECT_EQ(edit.EditText(), "__-____");
  QTest::keyClicks(&edit, "ab1x23");
  EXPECT_EQ(edit.EditText(), "AB-123_");
  EXPECT_EQ(edit.Text(), "AB123 ");
  EXPECT_FALSE(edit.RequiredPlacesFilled());
  QTest::keyClicks(&edit, "4");
  EXPECT_TRUE(edit.RequiredPlacesFilled());
  // An optional place takes a blank; an escaped mask character is a literal.
  TMaskEdit optional("9a\\9;1;_", nullptr);
  QTest::keyClicks(&optional, " x");
  EXPECT_EQ(optional.EditText(), "_x9");
  EXPECT_EQ(optional.Text(), " x9");
}

} // namespace
