/*
 * Checks which addresses, documents and programs the shell functions accept, without starting a
 * browser or viewer. The fixture installs an opener that records each URL and reports success, so
 * a test can compare the returned flag with what reached the opener. The program test looks at
 * return values alone, and its one accepted case names a real program.
 */
#include "GuiTestKit.h"
#include "TestDir.h"
#include "UiShell.h"

#include <QFile>
#include <QUrl>

namespace {

class ShellTest : public GuiTest::Fixture {
protected:
  void SetUp() override {
    GuiTest::Fixture::SetUp();
    SetUrlOpener([this](const QUrl& url) {
      Opened << url.toString();
      return true;
    });
  }
  void TearDown() override {
    // The opener captures this fixture, so it is taken out before the object goes away.
    SetUrlOpener(nullptr);
    GuiTest::Fixture::TearDown();
  }
  QStringList Opened;
};

TEST_F(ShellTest, OnlyWebAndMailAddressesAreOpened) {
  struct TCase {
    const char* Address;
    const char* Opened; // null: refused
  };
  const TCase cases[] = {
      {"https://ormidal.hu", "https://ormidal.hu"},
      {"http://www.ceg.hu/termekek?id=5", "http://www.ceg.hu/termekek?id=5"},
      {"mailto:a@b.hu", "mailto:a@b.hu"},
      {"www.ceg.hu", "http://www.ceg.hu"},
      {"  www.ceg.hu  ", "http://www.ceg.hu"},
      {"kovacs.odon@ceg.hu", "mailto:kovacs.odon@ceg.hu"},
      {"/usr/bin/xterm", nullptr},
      {"xterm", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:x", nullptr},
      {"C:\\x.exe", nullptr},
      {"Update.exe update.nfo", nullptr},
      {"www.ceg.hu\n/usr/bin/xterm", nullptr},
      {"https://ormidal.hu\r", nullptr},
      {"http://", nullptr},
      {"mailto:", nullptr},
      {"", nullptr},
      {"../Leírás.pdf", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Address);
    // The list grows with each opened URL, so without this a row would also see the URLs of the
    // rows before it.
    Opened.clear();
    EXPECT_EQ(ShellOpen(QString::fromUtf8(c.Address)), c.Opened != nullptr);
    // A refused address must leave the list empty as well as return false.
    EXPECT_EQ(Opened, c.Opened ? QStringList{c.Opened} : QStringList{});
  }
}

TEST_F(ShellTest, LocalDocumentsMustBeExistingAbsoluteFiles) {
  TTestDir temp;
  const QString dir = QString::fromStdString(temp.Path());
  const QString guide = dir + "/Leírás.pdf";
  QFile file(guide);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_TRUE(OpenLocalDocument(guide));
  EXPECT_EQ(Opened, QStringList{QUrl::fromLocalFile(guide).toString()});
  // The file exists under this name in the test directory, but a bare name is relative and must be
  // refused.
  EXPECT_FALSE(OpenLocalDocument("Leírás.pdf"));
  EXPECT_FALSE(OpenLocalDocument(dir + "/nincs.pdf"));
  EXPECT_FALSE(OpenLocalDocument(dir));
}

TEST_F(ShellTest, StartDetachedTakesOnlyAnAbsoluteExecutable) {
  EXPECT_FALSE(StartDetached("Update.exe", {"update.nfo"}));
  EXPECT_FALSE(StartDetached("true", {}));
  EXPECT_FALSE(StartDetached("/nincs/ilyen/program", {}));
  EXPECT_FALSE(StartDetached("/etc/passwd", {}));
  EXPECT_FALSE(StartDetached("/usr/bin", {}));
  // The second argument would be a command to a shell; here it is plain text handed to a program
  // that ignores its arguments.
  EXPECT_TRUE(StartDetached("/bin/true", {"update.nfo", "; rm -rf /"}));
}

} // namespace
