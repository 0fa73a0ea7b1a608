#include "FormDriver.h"
#include "GuiTestKit.h"
#include "MaskEdit.h"
#include "UiApplication.h"
#include "UiEvents.h"
#include "UiForms.h"

#include "DbTypes.h"
#include "SysExceptions.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>

namespace {

// A small entry form as the program's forms are built: a button first in the tab order,
// then single-line inputs with EnterToNextControl, each kept by object name.
class TFormTest : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TFormTest";

  TFormTest() : TOrmForm(" Próba űrlap") {
    setObjectName("FormTest");
    auto* layout = new QVBoxLayout(this);
    Button = Add<QPushButton>("BitBtn1", layout);
    Button->setText("Tárol");
    Edit1 = Add<QLineEdit>("Edit1", layout);
    Mask1 = Add<TMaskEdit>("MaskEdit1", layout);
    Mask1->SetEditMask("9999.99.99;1; ");
    Combo1 = Add<TComboBoxEx>("ComboBox1", layout);
    Combo1->addItems({"Vevő", "Szállító", "Alvállalkozó"});
    Combo1->SetMaxLength(5);
    Edit2 = Add<QLineEdit>("Edit2", layout);
    Speed1 = Add<QToolButton>("SpeedButton1", layout);
    Label1 = Add<QLabel>("Label1", layout);
    for (QWidget* input : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Mask1),
                           static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Edit2)})
      EnterToNextControl(input);
    On(Button, &QPushButton::clicked, [this] { ++Presses; });
  }

  template <typename T> T* Add(const char* name, QLayout* layout) {
    auto* control = new T(this);
    control->setObjectName(name);
    layout->addWidget(control);
    return control;
  }

  QPushButton* Button;
  QLineEdit* Edit1;
  TMaskEdit* Mask1;
  TComboBoxEx* Combo1;
  QLineEdit* Edit2;
  QToolButton* Speed1;
  QLabel* Label1;
  int Presses = 0;
  int Shows = 0;
  int Closes = 0;
  bool AllowClose = true;
  bool AbortClose = false;

protected:
  void FormShow() override {
    ++Shows;
    Label1->setText(QString::number(Shows));
  }
  bool CanClose() override { return AllowClose; }
  void FormClose() override {
    if (AbortClose) Abort();
    ++Closes;
  }
};

class TFormOther : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TFormOther";
  TFormOther() : TOrmForm("Másik") {}
};

class FormsTest : public GuiTest::Fixture {};

TEST_F(FormsTest, FormsAreCreatedOnceInOrderAndReachedThroughTheRegistry) {
  TFormTest& form = Forms::Register<TFormTest>();
  Forms::Register<TFormOther>();
  EXPECT_EQ(&Forms::Get<TFormTest>(), &form);
  EXPECT_EQ(&Forms::ById("TFormTest"), &form);
  EXPECT_TRUE(Forms::IsRegistered("TFormOther"));
  EXPECT_FALSE(Forms::IsRegistered("TForm19"));
  EXPECT_THROW(Forms::Register<TFormTest>(), Exception);
  EXPECT_THROW(Forms::ShowModal("TForm19"), Exception);
  // The caption is kept exactly, its leading blank and accents included.
  EXPECT_EQ(form.windowTitle(), " Próba űrlap");
  EXPECT_EQ(QFontInfo(form.font()).family(), "Tahoma");
}

TEST_F(FormsTest, ShowModalRunsTheScriptInsideTheLoopAndKeepsTheForm) {
  TFormTest& form = Forms::Register<TFormTest>();
  GuiTest::OnModal<TFormTest>([](TFormTest& shown) {
    EXPECT_TRUE(shown.Showing());
    EXPECT_TRUE(shown.isModal());
    FormDriver driver(shown);
    driver.Type("Edit1", "Kovács Ödön");
    EXPECT_EQ(driver.Label("Label1"), "1");
    shown.SetModalResult(mrOk);
  });
  EXPECT_EQ(Forms::ShowModal("TFormTest"), mrOk);
  EXPECT_FALSE(form.Showing());
  EXPECT_EQ(form.Closes, 1);
  // Hidden, not destroyed: the second showing finds the typed text; FormShow runs again.
  GuiTest::OnModal<TFormTest>([](TFormTest& shown) {
    EXPECT_EQ(FormDriver(shown).Text("Edit1"), "Kovács Ödön");
    EXPECT_EQ(shown.Shows, 2);
    shown.close(); // the window's close button
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST_F(FormsTest, CloseRefusalKeepsTheFormOpen) {
  TFormTest& form = Forms::Register<TFormTest>();
  GuiTest::OnModal<TFormTest>([](TFormTest& shown) {
    shown.AllowClose = false;
    shown.Close();
    EXPECT_TRUE(shown.Showing());
    shown.AllowClose = true;
    shown.AbortClose = true; // "No" to the closing question: EAbort, silent
    shown.Close();
    EXPECT_TRUE(shown.Showing());
    // Escape asks to close as the close box does (the form has no "Befejezés"): refused.
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_TRUE(shown.Showing());
    shown.AbortClose = false;
    shown.SetModalResult(mrYes);
  });
  EXPECT_EQ(form.ShowModal(), mrYes);
  EXPECT_EQ(form.Closes, 1);
}

// Escape acts as the window's "Befejezés" (or "Mégse") button, whose handler runs; in an
// edit it first goes to the edit, and a window without such a button closes as by its
// close box.
TEST_F(FormsTest, EscapePressesTheEndingButtonOrClosesTheWindow) {
  TFormTest& form = Forms::Register<TFormTest>();
  GuiTest::OnModal<TFormTest>([](TFormTest& shown) {
    FormDriver driver(shown);
    driver.Type("Edit1", "Kovács");
    driver.Key("Edit1", Qt::Key_Escape);
    EXPECT_FALSE(shown.Showing()) << "closed as by its close box";
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(form.Closes, 1);

  form.Button->setText(" &Befejezés");
  int ends = 0;
  QObject::connect(form.Button, &QPushButton::clicked, &form, [&] {
    ++ends;
    form.SetModalResult(mrOk);
  });
  GuiTest::OnModal<TFormTest>(
      [](TFormTest& shown) { FormDriver(shown).Key("Edit2", Qt::Key_Escape); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(ends, 1);
  form.Button->setText("Tárol");
}

TEST_F(FormsTest, AnUnscriptedModalFormFailsTheTestAndIsClosed) {
  Forms::Register<TFormOther>();
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Forms::ShowModal("TFormOther"), mrCancel),
                          "unscripted modal window \"Másik\"");
}

TEST_F(FormsTest, EnterWalksTheInputsInTabOrderAndPressesOnlyTheFocusedButton) {
  TFormTest form;
  FormDriver driver(form);
  driver.Show();
  driver.Focus("Edit1");
  const char* const walk[] = {"MaskEdit1", "ComboBox1", "Edit2", "BitBtn1"};
  for (const char* next : walk) {
    driver.KeyToFocused(Qt::Key_Return);
    EXPECT_EQ(driver.FocusedName(), next);
  }
  // Moving onto the button pressed nothing; Enter on the focused button presses it, from
  // either Enter key, once per press, however long it is held.
  EXPECT_EQ(form.Presses, 0);
  driver.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(form.Presses, 1);
  driver.KeyToFocused(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(form.Presses, 2);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
  QApplication::sendEvent(form.Button, &held);
  EXPECT_EQ(form.Presses, 2);
  // A disabled button is not pressed.
  form.Button->setEnabled(false);
  driver.KeyToFocused(Qt::Key_Return);
  form.Button->setEnabled(true);
  EXPECT_EQ(form.Presses, 2);
  // From the last input Enter wraps round to the first tab stop, past the speed button,
  // which takes no focus (Tab passes it by too) but a click.
  driver.Focus("Edit2");
  driver.Key("Edit2", Qt::Key_Enter);
  EXPECT_EQ(driver.FocusedName(), "BitBtn1");
  EXPECT_EQ(form.Presses, 2);
  driver.Focus("Edit2");
  driver.KeyToFocused(Qt::Key_Tab);
  EXPECT_EQ(driver.FocusedName(), "BitBtn1");
  int speeds = 0;
  QObject::connect(form.Speed1, &QToolButton::clicked, &form, [&] { ++speeds; });
  driver.Press("SpeedButton1");
  EXPECT_EQ(speeds, 1);
}

// A button the form makes its default takes Enter from an input that does not move on, also
// after the form is shown again; a memo keeps Enter for its new line.
TEST_F(FormsTest, TheFormsDefaultButtonTakesEnterButAMemoMakesANewLine) {
  TFormTest form;
  auto* ok = form.Add<QPushButton>("BitBtn2", form.layout());
  ok->setText("OK");
  ok->setDefault(true);
  int oks = 0;
  QObject::connect(ok, &QPushButton::clicked, &form, [&] { ++oks; });
  form.Add<QLineEdit>("Edit3", form.layout());
  auto* memo = form.Add<QPlainTextEdit>("Memo1", form.layout());
  FormDriver driver(form);
  // Without a default button Enter there presses nothing: no button is made the default
  // by being the first or by having had the focus.
  ok->setDefault(false);
  driver.Show();
  driver.Focus("BitBtn1");
  driver.Type("Edit3", "1");
  driver.Key("Edit3", Qt::Key_Return);
  EXPECT_EQ(oks + form.Presses, 0);
  form.hide();
  ok->setDefault(true);
  for (int showing = 1; showing <= 2; ++showing) {
    driver.Show();
    driver.Type("Edit3", "12");
    driver.Key("Edit3", Qt::Key_Return);
    EXPECT_EQ(oks, showing);
    EXPECT_EQ(driver.FocusedName(), "Edit3");
    form.hide();
  }
  driver.Show();
  // Inputs that move on keep doing so; the focused "Tárol" is pressed, not the default.
  driver.Focus("Edit1");
  driver.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(driver.FocusedName(), "MaskEdit1");
  driver.Focus("BitBtn1");
  driver.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(form.Presses, 1);
  EXPECT_EQ(oks, 2);
  driver.Focus("Memo1");
  driver.TypeToFocused("Első");
  driver.KeyToFocused(Qt::Key_Return);
  driver.TypeToFocused("Második");
  EXPECT_EQ(memo->toPlainText(), "Első\nMásodik");
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(driver.FocusedName(), "Memo1");
}

TEST_F(FormsTest, ComboTakesFiveTypedCharactersButAWholeListItem) {
  TFormTest form;
  FormDriver driver(form);
  driver.Show();
  driver.Type("ComboBox1", "Magánszemély");
  EXPECT_EQ(driver.Text("ComboBox1"), "Magán");
  driver.Choose("ComboBox1", "Alvállalkozó");
  EXPECT_EQ(driver.Text("ComboBox1"), "Alvállalkozó");
  // Typing does not make it longer still.
  driver.Key("ComboBox1", Qt::Key_End);
  driver.Type("ComboBox1", "x");
  EXPECT_EQ(driver.Text("ComboBox1"), "Alvállalkozó");
}

TEST_F(FormsTest, EnterAndExitFireForFocusMovesInsideTheForm) {
  TFormTest form;
  QStringList events;
  OnEnter(form.Edit2, [&] { events << "enter"; });
  OnExit(form.Edit2, [&] { events << "exit"; });
  FormDriver driver(form);
  driver.Show();
  driver.Focus("Edit2");
  driver.Focus("Edit1");
  EXPECT_EQ(events, QStringList({"enter", "exit"}));
  // The window losing and regaining activation moves no focus inside it.
  driver.Focus("Edit2");
  events.clear();
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form.Edit2, &out);
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(form.Edit2, &popup);
  QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form.Edit2, &in);
  EXPECT_TRUE(events.isEmpty());
}

// A control whose painting fails, as a data-aware control can when its field fails.
class TFailingPaint : public QWidget {
public:
  using QWidget::QWidget;
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (Fail) throw Exception("Hibás mező");
  }
  bool Fail = false;
};

TEST_F(FormsTest, AbortIsSilentAndOtherExceptionsReachTheHandlerWithTheirSender) {
  TFormTest form;
  auto* failing = form.Add<TFailingPaint>("DBEdit5", form.layout());
  failing->setMinimumSize(40, 20);
  On(form.Edit1, &QLineEdit::textEdited, [](const QString& text) {
    if (text == "x") Abort();
    if (text == "xy") throw EConvertError("'xy' is not a valid integer value");
  });
  FormDriver driver(form);
  driver.Show();
  GuiTest::CaptureExceptions capture;
  driver.Type("Edit1", "x");
  EXPECT_TRUE(capture.Caught().empty());
  driver.Type("Edit1", "y");
  ASSERT_EQ(capture.Caught().size(), 1u);
  EXPECT_EQ(capture.Caught()[0].SenderName, "Edit1");
  EXPECT_EQ(capture.Caught()[0].Text, "'xy' is not a valid integer value");
  // From a paint event the application's notify catches it, the control as sender, and
  // the loop carries on.
  failing->Fail = true;
  failing->repaint();
  failing->Fail = false;
  ASSERT_EQ(capture.Caught().size(), 2u);
  EXPECT_EQ(capture.Caught()[1].SenderName, "DBEdit5");
  EXPECT_EQ(capture.Caught()[1].Text, "Hibás mező");
  driver.Type("Edit2", "tovább");
  EXPECT_EQ(driver.Text("Edit2"), "tovább");
}

TEST_F(FormsTest, WithoutAnInstalledHandlerTheTextGoesToAPlainBox) {
  Application::SetExceptionHandler(nullptr);
  GuiTest::ExpectMessage(Application::Title(), "Table does not exist", mrOk);
  Application::HandleException(nullptr, std::make_exception_ptr(Exception("Table does not exist")));
  Application::HandleException(nullptr, std::make_exception_ptr(EAbort("Operation aborted")));
  GuiTest::Install();
  EXPECT_EQ(Application::Title(), "platform_ui_tests");
}

TEST_F(FormsTest, MessageBoxSaysIgenAndNemAndAnswersTheButtonPressed) {
  GuiTest::OnModal<QMessageBox>([](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle(), "Figyelem:");
    EXPECT_EQ(box.text(), "Biztosan töröljük ?");
    EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
      texts << button->text();
    texts.sort();
    EXPECT_EQ(texts, QStringList({"Igen", "Nem"}));
    EXPECT_EQ(box.defaultButton()->text(), "Igen");
    EXPECT_EQ(box.escapeButton()->text(), "Nem");
    box.escapeButton()->click();
  });
  SetMessageHook(nullptr); // the real box, scripted as a modal window
  const int answer = MessageDlg("Biztosan töröljük ?", "Figyelem:", mbYesNo);
  GuiTest::Install();
  EXPECT_EQ(answer, mrNo);
  auto box = CreateMessageBox("Nincs adat !!!", "Eljárás:", mbOKCancel);
  QStringList texts;
  for (QAbstractButton* button : box->buttons())
    texts << button->text();
  texts.sort();
  EXPECT_EQ(texts, QStringList({"Mégse", "OK"}));
}

// A box with a short text is still as wide as its title, with room for the title bar's
// icon and buttons beside it (four of 24 px at least), so the title is not cut.
TEST_F(FormsTest, AMessageBoxIsAsWideAsItsTitle) {
  const QString title = "Egészhez viszonyítás:";
  auto box = CreateMessageBox("Ok !", title, mbOK);
  box->show();
  QApplication::processEvents();
  QFont bold = box->font();
  bold.setBold(true);
  EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 4 * 24);
  box->close();
}

TEST_F(FormsTest, ScriptedMessagesAreAnsweredAndAnUnscriptedOneFails) {
  GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrYes);
  EXPECT_EQ(MessageDlg("Biztosan töröljük ?", "Figyelem:", mbYesNo), mrYes);
  EXPECT_NONFATAL_FAILURE(
      EXPECT_EQ(MessageDlg("Hibás az adószám !!!", "Hiba történt:", mbOK), mrOk),
      "unscripted message box \"Hiba történt:\": \"Hibás az adószám !!!\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MessageDlg("Megpróbáljuk újra ?", "Figyelem:", mbYesNo), mrNo),
                          "unscripted message box");
}

class TFormMain : public TOrmMainForm {
public:
  TFormMain() : TOrmMainForm("Ormidal V1.1.0.0") {
    AddPanel(600);
    AddPanel(145, Qt::AlignCenter);
  }
  bool AbortClose = true;

protected:
  void FormClose() override {
    SetPanelText(0, "Program használatának befejezése !");
    if (AbortClose) {
      SetPanelText(0, "");
      Abort();
    }
  }
};

TEST_F(FormsTest, HintsShowTheShortPartAsTooltipAndTheLongPartInTheStatusBar) {
  TFormMain main;
  TFormTest form;
  SetHint(form.Button, "Tárolás|Adatok tárolása !");
  EXPECT_EQ(form.Button->toolTip(), "Tárolás");
  FormDriver driver(form);
  driver.Show();
  driver.Hover("BitBtn1");
  EXPECT_EQ(main.PanelText(0), "Adatok tárolása !");
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), form.Button->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(form.Button, &help);
  EXPECT_EQ(QToolTip::text(), "Tárolás");
  driver.Leave("BitBtn1");
  EXPECT_EQ(main.PanelText(0), "");
  // A window that closes under the mouse takes its control's hint with it; a notice
  // written since stays.
  driver.Hover("BitBtn1");
  form.hide();
  EXPECT_EQ(main.PanelText(0), "");
  form.show();
  driver.Hover("BitBtn1");
  main.SetPanelText(0, "Program használatának befejezése !");
  form.hide();
  EXPECT_EQ(main.PanelText(0), "Program használatának befejezése !");
  EXPECT_EQ(ShortHint("Befejezés !"), "Befejezés !");
  EXPECT_EQ(LongHint("Befejezés !"), "Befejezés !");
}

TEST_F(FormsTest, MainFormCloseRefusedByAbortKeepsTheProgramRunning) {
  TFormMain main;
  main.show();
  EXPECT_FALSE(main.close());
  EXPECT_TRUE(main.Showing());
  EXPECT_EQ(main.PanelText(0), "");
}

TEST_F(FormsTest, HourglassNestsAndFileDialogsAreAnswered) {
  {
    HourglassCursor outer;
    {
      HourglassCursor inner;
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  GuiTest::AnswerFileDialog("/tmp/kep.bmp");
  GuiTest::AnswerFileDialog(std::nullopt);
  EXPECT_EQ(OpenFileDialog(nullptr, "Kép betöltése", "", "Képek (*.bmp *.jpg)"), "/tmp/kep.bmp");
  EXPECT_EQ(SaveFileDialog(nullptr, "Mentés", "", ""), std::nullopt);
}

TEST_F(FormsTest, QtsOwnDialogsSpeakHungarianAndTheFontHasTheAccents) {
  EXPECT_TRUE(LoadHungarianTranslation());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Mégse");
  const QFontMetrics metrics(FormFont());
  for (const char16_t c : u"őűŐŰáéíóöúü")
    EXPECT_TRUE(c == 0 || metrics.inFontUcs4(c)) << int(c);
}

} // namespace
