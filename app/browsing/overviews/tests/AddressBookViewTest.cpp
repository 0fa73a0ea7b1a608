// The address book's record view: its links open only mail and web addresses, and its print
// shows the current contact alone, whatever filter is in force, which it leaves as it was.
#include "OverviewFixture.h"
#include "OverviewReports.h"
#include "QvlTable.h"
#include "Unit192.h"
#include "Unit194.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

class AddressBookViewTest : public OverviewTest {
protected:
  void SeedBook() {
    Seed("Cimtar", {"NEV", "TELEP", "EMAIL", "WWW"},
         {{"Alfa Kft.", "Budapest", "info@ceg.hu", "www.ceg.hu"},
          {"Béta Bt.", "Szeged", "", "/usr/bin/xterm"},
          {"O'Brien Ltd.", "Győr", " ", "file:///etc/passwd"}});
  }
  TQvlTable& Book() { return *DataModule->tbl_Cimtar; }
};

TEST_F(AddressBookViewTest, DoubleClickedLinksOpenOnlyMailAndWebAddresses) {
  SeedBook();
  QStringList opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString(QUrl::FullyEncoded));
    return true;
  });
  TForm192& form = Open<TForm192>();
  const struct {
    const char* Contact;
    const char* Edit;
    QString Opened; // empty: refused
  } cases[] = {
      {"Alfa Kft.", "DBEdit9", "mailto:info@ceg.hu"},
      {"Alfa Kft.", "DBEdit10", "http://www.ceg.hu"},
      {"Béta Bt.", "DBEdit9", ""},
      {"Béta Bt.", "DBEdit10", ""},
      {"O'Brien Ltd.", "DBEdit9", ""},
      {"O'Brien Ltd.", "DBEdit10", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Contact) + " " + c.Edit);
    opened.clear();
    ASSERT_TRUE(Book().Locate("NEV", Variant(c.Contact), 0));
    if (c.Opened.isEmpty())
      GuiTest::ExpectMessage(Attention, "A megadott cím nem nyitható meg !", mrOk);
    QTest::mouseDClick(form.findChild<QWidget*>(c.Edit), Qt::LeftButton);
    EXPECT_EQ(opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
  }
}

// Under a filter from the filter builder the print shows the current contact only (a name
// with an apostrophe too); the filter and the current contact are back afterwards.
TEST_F(AddressBookViewTest, PrintShowsTheContactAloneAndKeepsTheFilter) {
  SeedBook();
  Book().SetFilter("TELEP <> 'Szeged'");
  Book().SetFiltered(true);
  Open<TForm192>();
  ASSERT_TRUE(Book().Locate("NEV", Variant("O'Brien Ltd."), 0));
  FormDriver(Forms::Get<TForm192>()).Press("SpeedButton1");
  ASSERT_EQ(Previews.size(), 1u);
  EXPECT_EQ(Previews[0].Report, "TQuickReport191");
  for (const char* text : {"Tárolt címtár adat", "O'Brien Ltd.", "Győr", "Egyéb - C:"})
    EXPECT_TRUE(Previews[0].Texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_FALSE(Previews[0].Texts.contains("Alfa Kft."));
  EXPECT_EQ(Book().Filter(), "TELEP <> 'Szeged'");
  EXPECT_TRUE(Book().Filtered());
  EXPECT_EQ(Book().FieldByName("NEV")->AsString(), "O'Brien Ltd.");
}

// The grid view: the menu's separators stand where the groups end, an item hides its own
// column only, and "Normál" shows the record view.
TEST_F(AddressBookViewTest, TheGridMenuHidesOneColumnAndNormalShowsTheRecord) {
  SeedBook();
  Forms::Register<TForm192>();
  TForm194& form = Open<TForm194>();
  QStringList items;
  for (QAction* item : form.Popup(0).actions())
    items << (item->isSeparator() ? "-" : item->text());
  EXPECT_EQ(items, (QStringList{"Név", "-", "Típus", "-", "Ir. szám", "Település", "Utca",
                                "Ház szám", "-", "Telefon", "Fax", "-", "E-mail", "Internet", "-",
                                "Egyéb - A", "Egyéb - B", "Egyéb - C"}));
  form.Popup(0).Item(5)->trigger();
  for (int column = 0; column < form.Grid(0).ColumnCount(); ++column)
    EXPECT_EQ(form.Grid(0).ColumnVisible(column), column != 3) << column;
  EXPECT_FALSE(form.Popup(0).Item(5)->isChecked());

  bool shown = false;
  GuiTest::OnModal<TForm192>([&](TForm192& view) {
    shown = true;
    view.Close();
  });
  FormDriver(form).Press("BitBtn2");
  EXPECT_TRUE(shown);
}

// The list: every contact in view, one block each, on the display list and in the PDF.
TEST_F(AddressBookViewTest, TheListPrintsEveryContactInView) {
  SeedBook();
  MakeOverviewReport("TQuickReport190")->Preview();
  ASSERT_EQ(Previews.size(), 1u);
  for (const char* text :
       {"Címtár adatok listája", "Alfa Kft.", "Béta Bt.", "O'Brien Ltd.", "Egyéb - C:", "1. oldal"})
    EXPECT_TRUE(Previews[0].Texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(Previews[0].Texts.count("Egyéb - C:"), 3);

  QTemporaryDir dir;
  SetQRPreviewHook(QRPreviewToPdfHook(dir.path()));
  MakeOverviewReport("TQuickReport190")->Preview();
  QProcess text;
  text.start("pdftotext", {"-layout", dir.path() + "/TQuickReport190.pdf", "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* expected : {"Címtár adatok listája", "Egyéb - C:", "O'Brien Ltd."})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
}

} // namespace
