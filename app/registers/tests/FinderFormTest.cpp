/*
 * Runs one shared script over two search forms, the settlement finder and the country finder, with
 * everything that differs between them held in a table of cases. Each form is shown twice, checked
 * as it opens, searched by its first key, switched to its other key and closed. The rows searched
 * are those the fixture's tables already hold, as nothing is seeded here.
 */
#include "DbGrid.h"
#include "FormDriver.h"
#include "AppFormFixture.h"
#include "Unit196.h"
#include "Unit197.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

// One finder's expectations. DesignIndex is the index the table has before the form opens and must
// have again after it closes.
struct TFinderCase {
  std::function<void()> Register;
  std::string_view FormId;
  const char* Caption;
  std::string ShortName;
  std::string_view DesignIndex;
  // Split at the bars into five parts: the field names, three titles, the widths. Titles have
  // their own parts because they may contain blanks.
  const char* Columns; // fields|titles|widths
  // The key checked on show, then the other one, each: radio, index, label, limit.
  const char* ShowRadio;
  const char* ShowIndex;
  const char* ShowLabel;
  int ShowLimit;
  const char* OtherRadio;
  const char* OtherIndex;
  const char* OtherLabel;
  int OtherLimit;
  const char* Typed; // on the key checked on show
  const char* Field;
};

// The settlement finder opens on TELEP while its table rests on IRSZ, so showing it already
// changes the index. The country finder opens on its resting index MEGNEV and leaves it only when
// switched to KOD.
const TFinderCase Cases[] = {
    {[] { Forms::Register<TForm196>(); }, "TForm196", "Település adatok keresése:", "Irsz", "IRSZ",
     "IRSZ TELEP TELK|Ir. sz.|Település|Tel. k.|50 360 50", "RadioButton2", "TELEP",
     "Keresendő település", 38, "RadioButton1", "IRSZ", "Keresendő irányítószám", 4, "Buda",
     "TELEP"},
    {[] { Forms::Register<TForm197>(); }, "TForm197", "Ország adatok keresése:", "Orsz", "MEGNEV",
     "JEL MEGNEV KOD|Orsz. jel|Ország|Orsz. kód|65 330 65", "RadioButton1", "MEGNEV",
     "Keresendő ország", 31, "RadioButton2", "KOD", "Keresendő ország kód", 3, "Magyar", "MEGNEV"},
};

} // namespace

class FinderFormTest : public AppFormFixture {};

TEST_F(FinderFormTest, BothFindersSearchByEitherKeyAndGiveTheIndexBack) {
  for (const TFinderCase& test : Cases) {
    SCOPED_TRACE(std::string(test.FormId));
    test.Register();
    TQvlTable& table = *DataModule->TableByShortName(test.ShortName);
    ASSERT_EQ(table.IndexName(), test.DesignIndex);
    const QStringList parts = QString::fromUtf8(test.Columns).split('|');
    // The first pass closes by button, the second by the window itself. The second also shows that
    // the form opens on its first key again, although the first pass ended on the other one.
    for (int pass = 0; pass < 2; ++pass) {
      // The script is typed on the common base, so it serves both forms.
      GuiTest::OnModal<TFinderForm>([&](TFinderForm& form) {
        FormDriver driver(form);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(test.Caption));
        EXPECT_EQ(driver.Label("Label2"), QString::number(table.RecordCount()));
        EXPECT_TRUE(driver.Find<QRadioButton>(test.ShowRadio).isChecked());
        EXPECT_EQ(driver.Label("Label3"), QString::fromUtf8(test.ShowLabel));
        EXPECT_EQ(driver.Find<QLineEdit>("Edit1").maxLength(), test.ShowLimit);
        EXPECT_EQ(driver.Text("Edit1"), "") << "emptied on show";
        EXPECT_EQ(table.IndexName(), test.ShowIndex);
        const TDBGrid& grid = driver.Find<TDBGrid>("DBGrid1");
        ASSERT_EQ(grid.ColumnCount(), 3);
        const QStringList fields = parts[0].split(' ');
        const QStringList widths = parts[4].split(' ');
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(QString::fromStdString(grid.Column(i).FieldName), fields[i]);
          EXPECT_EQ(grid.Column(i).Title, parts[1 + i]);
          EXPECT_EQ(grid.Column(i).Width, widths[i].toInt());
          EXPECT_EQ(grid.Column(i).Alignment, i == 1 ? Qt::AlignLeft : Qt::AlignHCenter);
        }

        const QString typed = QString::fromUtf8(test.Typed);
        driver.Type("Edit1", typed);
        const std::string found = table.FieldByName(test.Field)->AsString();
        EXPECT_TRUE(QString::fromStdString(found).startsWith(typed)) << found;
        // The row before the match must not begin with the typed text, or the search would have
        // passed over an earlier match.
        table.Prior();
        EXPECT_FALSE(
            QString::fromStdString(table.FieldByName(test.Field)->AsString()).startsWith(typed))
            << "the first at or after the text";

        // Switching the key empties the text and limits it at once.
        driver.Press(test.OtherRadio);
        EXPECT_EQ(driver.Text("Edit1"), "");
        EXPECT_EQ(driver.Label("Label3"), QString::fromUtf8(test.OtherLabel));
        EXPECT_EQ(table.IndexName(), test.OtherIndex);
        // Twenty digits exceed both limits: four remain for the postal code, three for the country
        // code.
        driver.Type("Edit1", "12345678901234567890");
        EXPECT_EQ(driver.Text("Edit1").size(), test.OtherLimit);
        if (pass == 0)
          driver.Press("BitBtn1");
        else
          form.close();
      });
      Forms::ShowModal(test.FormId);
      EXPECT_EQ(table.IndexName(), test.DesignIndex) << "closing restores the index";
    }
  }
}
