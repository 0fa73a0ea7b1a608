// The record and grid views of the outgoing invoices, strict-accounting forms, products,
// the document registry and low-value assets as a user sees them: the five pairs' windows,
// counts, navigators, columns and switches; the print by key filter; the product photo;
// the registry's predecessor jump; the cancelled indicators; the buyer lookup; what the
// reports print.
#include "OverviewFixture.h"
#include "OverviewReports.h"
#include "SysExceptions.h"
#include "Unit100.h"
#include "Unit102.h"
#include "Unit125.h"
#include "Unit128.h"
#include "Unit129.h"
#include "Unit133.h"
#include "Unit136.h"
#include "Unit151.h"
#include "Unit339.h"
#include "Unit344.h"
#include "Unit95.h"

#include "DbControls.h"
#include "DbFields.h"
#include "DbNavigator.h"

#include <QAction>
#include <QBuffer>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

class RegisterOverviewTest : public OverviewTest {
protected:
  // Three forms: SORSZ 5, 17 (cancelled) and 170.
  void SeedForms() {
    // 17 and 170 are both present so that a key filter matching the beginning of a number would be
    // noticed. The long name in the last row gives the column width check something to measure.
    Seed(
        "Szig_sz_ny", {"SORSZ", "NY_NEV", "STORNVA"},
        {{5, "Számla", false}, {17, "Nyugta", true}, {170, "Szállítólevél tömb, 50 lapos", false}});
  }
  // Three registry entries: 12/2015 (cancelled), 13/2015 and 14/2015 with their
  // predecessors as typed.
  void SeedRegistry() {
    // The ELOZMENY values cover the cases of the predecessor jump: a number with blanks around it,
    // a number that no entry has, and blanks alone. The KSZO letters c, b, a, d make the order by
    // KSZO differ from the order by number, so a change of index shows.
    Seed("Iktatas", {"ISZ", "CIM", "KSZO", "ELOZMENY", "STORNO"},
         {{"12/2015", "Kérelem", "c", "", true},
          {"13/2015", "Válasz", "b", " 12/2015 ", false},
          {"14/2015", "Pótlás", "a", "99/2099", false},
          {"15/2015", "Emlékeztető", "d", "   ", false}});
  }
  void SeedAssets() {
    // The first asset has its retirement fields filled and is cancelled; the second leaves them
    // empty and is live.
    Seed("TE_Kisert", {"SORSZ", "MEGNEV", "KIVEZDAT", "KIVERT", "KIVOK", "STORNVA"},
         {{1, "Fúrógép", "2026.01.31", 1500.0, "Elhasználódott", true},
          {2, "Létra", "", 0.0, "", false}});
  }
  void SeedInvoices() {
    // K1 and K3 name buyers that the tests can store as partners, K2 one that is not stored. No
    // address fields are given, which the print of the invoice relies on.
    Seed("Out_Szamla", {"SZLASZ", "VEVO", "SUMNETT", "SUMAFA", "SUMBR"},
         {{"K1", "Alfa Kft.", 1000.0, 270.0, 1270.0},
          {"K2", "Nincs Ilyen Kft.", 0.0, 0.0, 0.0},
          {"K3", "Béta Bt.", 0.0, 0.0, 0.0}});
    // The gross amounts of the items, 635, 381 and 254, add up to the 1270 in the head of K1. None
    // of them equals the total, so a text "1270" in the report comes from the totals.
    Seed("Out_Szamla_Tet", {"SZLASZ", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY", "BRAR"},
         {{"K1", 1, "C-1", "Csavar", 10, 635.0},
          {"K1", 2, "C-2", "Anya", 20, 381.0},
          {"K1", 3, "C-3", "Alátét", 30, 254.0},
          {"K2", 1, "X", "Más", 1, 0.0}});
  }
  // Two products; the first with a 200 × 100 blue BMP photo and a description.
  void SeedProducts() {
    // The first name contains a quote to test the filter text, and the second product has neither
    // photo nor description.
    Seed("Termek", {"MEGNEV", "TIP", "LEIRAS"},
         {{"Kovács' lámpa", "Lámpa", "Asztali lámpa, 40 W."}, {"Zseblámpa", "Lámpa", ""}});
    QImage photo(200, 100, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QByteArray bytes;
    // The picture is written to memory in BMP format. The buffer must be opened for writing before
    // save is called, and the bytes are complete before they are copied into the field.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "BMP");
    TQvlTable& products = *DataModule->tbl_Termek;
    products.First();
    products.Edit();
    // SetAsBytes belongs to the blob field class, so the field is cast down from the general type.
    // The cast is unchecked: FOTO has to be a blob field.
    static_cast<TBlobField*>(products.FieldByName("FOTO"))
        ->SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    products.Post();
    SettleLocks(products);
    // Leaves the product with the photo as the current record, which the photo test counts on when
    // it opens the view.
    products.First();
  }

  // The cast gives access to the protected Open through this class, so the openers may be used
  // only with tests of this fixture. The returned function opens the window when it is called, not
  // when the case table is built.
  template <typename TForm> static std::function<TOverviewForm&(OverviewTest&)> Opener() {
    return [](OverviewTest& test) -> TOverviewForm& {
      return static_cast<RegisterOverviewTest&>(test).Open<TForm>();
    };
  }
  // Reads the colour from DBText1. findChild returns null where there is no such control, so call
  // this only for the views that have the cancelled indicator.
  static QColor IndicatorColour(QWidget& form) {
    return form.findChild<TDBText*>("DBText1")->FontColor();
  }
};

struct TRegisterPairCase {
  std::function<TOverviewForm&(OverviewTest&)> Open;
  const char* Table;
  const char* Caption;
  const char* CountCaptionName;
  const char* CountCaption;
  const char* CountName;
  // True for the grid views that jump to the first record on show. The loop puts the table on its
  // last record beforehand to tell the two behaviours apart.
  bool FirstOnShow;
  // Set for TForm102 alone; the other views recount on Refresh and keep the old number after a
  // plain move.
  bool EveryButton;    // the navigator refreshes and recounts before every button
  QStringList Columns; // DBGrid1's titles; empty: not a grid view
  QStringList Items;   // PopupMenu1's items ("-" separators)
  // Names the record view that a double click on the grid opens; empty for the record views and
  // for TForm102.
  std::string_view DoubleClick;
};

// Takes ten views through the same steps: titles and counts, the record they start on, visible
// buttons, read-only controls, recounting, then for the grid views columns, menu and double click.
// Two views share each table, so a pass must hand the table on with its filter active.
TEST_F(RegisterOverviewTest, WindowsCountsNavigatorsColumnsAndSwitches) {
  using T = RegisterOverviewTest;
  const QStringList invoiceColumns = {"Vevő",
                                      "Adószám",
                                      "Bankszámla szám",
                                      "Ir. sz.",
                                      "Település",
                                      "Utca",
                                      "Ház szám",
                                      "Számla száma",
                                      "Számla kelte",
                                      "Teljesítés kelte",
                                      "Fizetési határidő",
                                      "Fizetés módja",
                                      "Rendelés szám",
                                      "Szállítólevél szám",
                                      "Kereskedő azonosító",
                                      "Nettó összesen",
                                      "ÁFA összesen",
                                      "Bruttó összesen"};
  // The menu has 25 entries for 18 columns, since seven are separators. Its wording also differs
  // in places, such as "Irányító szám" for the column "Ir. sz.".
  const QStringList invoiceItems = {"Vevő",
                                    "-",
                                    "Adószám",
                                    "Bankszámla szám",
                                    "-",
                                    "Irányító szám",
                                    "Település",
                                    "Utca",
                                    "Ház szám",
                                    "-",
                                    "Számla szám",
                                    "-",
                                    "Számla kelte",
                                    "Teljesítés kelte",
                                    "Fizetési határidő",
                                    "-",
                                    "Fizetés módja",
                                    "-",
                                    "Rendelés szám",
                                    "Szállítólevél szám",
                                    "Kereskedő azonosító",
                                    "-",
                                    "Nettó összesen",
                                    "ÁFA összesen",
                                    "Bruttó összesen"};
  const TRegisterPairCase cases[] = {
      {T::Opener<TForm100>(),
       "Out_Szamla",
       "Kimenő számla adatok áttekintése:",
       "Label1",
       "Tárolt számla adatok száma",
       "Label2",
       false,
       false,
       {},
       {},
       ""},
      {T::Opener<TForm102>(), "Out_Szamla",
       "Kimenő számla adatok áttekintése /táblázatos/:", "Label1", "Tárolt számla adatok száma",
       "Label2", false, true, invoiceColumns, invoiceItems, ""},
      {T::Opener<TForm125>(),
       "Szig_sz_ny",
       "Szigorú számadású nyomtatvány adatok áttekintése:",
       "Label1",
       "Tárolt nyomtatványok száma",
       "Label2",
       false,
       false,
       {},
       {},
       ""},
      {T::Opener<TForm128>(),
       "Szig_sz_ny",
       "Szigorú számadású nyomtatványok áttekintése - Táblázatos:",
       "Label2",
       "Tárolt nyomtatványok száma",
       "Label3",
       true,
       false,
       {"Sorszám", "Nyomtatvány neve", "Számjel", "Sorsz. - tól", "Sorsz. - ig", "Besz. kelt",
        "Beszerzési bizonylat", "Haszn. vét.", "Felh. kelte", "Kis. kelte", "Sztornózva"},
       {"Sorszám", "Nyomtatvány neve", "Számjel", "Sorszám - tól", "Sorszám - ig",
        "Beszerzés kelte", "Beszerzési bizonylat", "Használatba vétel kelte", "Felhasználás kelte",
        "Kiselejtezés kelte", "Sztornózva"},
       "TForm125"},
      {T::Opener<TForm129>(),
       "Termek",
       "Termék adatok áttekintése:",
       "Label1",
       "Tárolt termékek száma",
       "Label2",
       false,
       false,
       {},
       {},
       ""},
      {T::Opener<TForm133>(),
       "Termek",
       "Termék adatok áttekintése - Táblázatos:",
       "Label2",
       "Tárolt termékek száma",
       "Label3",
       true,
       false,
       {"Megnevezés", "Típus", "Gyártó", "Egyéb", "Ut. besz.-i ár", "Akt. készlet",
        "Ut. r.-i t. sz.", "Készlet érték", "K. ért. sz. d."},
       {"Megnevezés", "Típus", "Gyártó", "Egyéb", "Ut. besz.-i ár", "Aktuális készlet",
        "Ut. r.-i t. sz.", "Készlet érték", "K. ért. sz. d."},
       "TForm129"},
      {T::Opener<TForm136>(),
       "Iktatas",
       "Iktatás adatok áttekintése:",
       "Label1",
       "Tárolt iktatások száma",
       "Label2",
       false,
       false,
       {},
       {},
       ""},
      {T::Opener<TForm151>(),
       "Iktatas",
       "Iktatás adatok áttekintése - Táblázatos:",
       "Label2",
       "Tárolt iktatások száma",
       "Label3",
       true,
       false,
       {"Iktató szám", "Cím", "Tárgy", "Típus", "Hivatkozási szám", "Partner", "Kapja még", "Irány",
        "Érkezés módja", "Érkezés dátuma", "Előirat", "Továbbítás módja", "Tov. dátuma",
        "Keresőszó", "Megőrzési idő", "Dosszié", "Sztornózva"},
       {"Iktató szám", "Cím", "Tárgy", "Típus", "Hivatkozási szám", "Partner", "Kapja még", "Irány",
        "Érkezés módja", "Érkezés dátuma", "Előzmény", "Továbbítás módja", "Továbbítás dátuma",
        "Keresőszó", "Megőrzési idő", "Dosszié", "Sztornózva"},
       "TForm136"},
      {T::Opener<TForm339>(),
       "TE_Kisert",
       "Kisértékű tárgyi eszközök adatok áttekintése:",
       "Label1",
       "Tárolt eszközök száma",
       "Label2",
       false,
       false,
       {},
       {},
       ""},
      {T::Opener<TForm344>(),
       "TE_Kisert",
       "Kisértékű tárgyi eszközök áttekintése - Táblázatos:",
       "Label2",
       "Tárolt eszközök száma",
       "Label3",
       true,
       false,
       {"Sorszám", "Leltári szám", "Megnevezés", "Típus", "Beszerzési bizonylat", "Besz. kelte",
        "Besz.-i érték", "Felhasználás helye", "Haszn. vétel kelte", "Kivezetés dátuma",
        "Kiv.-kori érték", "Kivezetés oka", "Sztornózva"},
       {"Sorszám", "Leltári szám", "Megnevezés", "Típus", "Beszerzési bizonylat", "Beszerzés kelte",
        "Beszerzési érték", "Felhasználás helye", "Használatba vétel kelte", "Kivezetés dátuma",
        "Kivezetéskori érték", "Kivezetés oka", "Sztornózva"},
       "TForm339"},
  };
  SeedInvoices();
  SeedForms();
  SeedProducts();
  // Adds a third product. The filter removes the first one, and at least two must remain, or the
  // first and the last record would be the same and the start position could not be checked.
  Seed("Termek", {"MEGNEV"}, {{"Zsebkés"}});
  SeedRegistry();
  SeedAssets();
  // A third asset for the same reason: with record 1 filtered out, 2 and 3 remain.
  Seed("TE_Kisert", {"SORSZ", "STORNVA"}, {{3, false}});
  // Every table filtered to all but its first record, which the grid views go to.
  const std::pair<const char*, const char*> filters[] = {{"Out_Szamla", "SZLASZ <> 'K1'"},
                                                         {"Szig_sz_ny", "SORSZ <> 5"},
                                                         {"Termek", "MEGNEV <> 'Kovács'' lámpa'"},
                                                         {"Iktatas", "ISZ <> '12/2015'"},
                                                         {"TE_Kisert", "SORSZ <> 1"}};
  // The text for Termek doubles the quote, so 'Kovács'' lámpa' stands for the name with a single
  // one.
  for (const auto& [table, filter] : filters) {
    DataModule->TableByShortName(table)->SetFilter(filter);
    DataModule->TableByShortName(table)->SetFiltered(true);
  }

  for (const TRegisterPairCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TQvlTable& head = *DataModule->TableByShortName(c.Table);
    // Picks the column by which a record is recognised; the forms and the assets share SORSZ.
    const std::string key = std::string(c.Table) == "Out_Szamla" ? "SZLASZ"
                            : std::string(c.Table) == "Termek"   ? "MEGNEV"
                            : std::string(c.Table) == "Iktatas"  ? "ISZ"
                                                                 : "SORSZ";
    // The table stands on its last record when the view opens. A view that leaves the position
    // alone still shows that key, while one that goes to the first record shows another.
    head.Last();
    const std::string last = head.FieldByName(key)->AsString();
    TOverviewForm& form = c.Open(*this);
    FormDriver driver(form);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(driver.Label(c.CountCaptionName), QString::fromUtf8(c.CountCaption));
    // Counts under the filter, so the label is compared with the visible records: three for
    // Iktatas and two for the other tables.
    const QString count = QString::number(head.RecordCount());
    EXPECT_EQ(driver.Label(c.CountName), count);
    // The grid views of the four registers start at the first record, the others where
    // the table stood.
    EXPECT_EQ(head.FieldByName(key)->AsString() == last, !c.FirstOnShow);
    // The test goes through the complete enumeration, so buttons that must stay hidden are checked
    // too.
    for (int button = 0; button < NavigateButtonCount; ++button)
      EXPECT_EQ(form.Navigator().IsVisible(TNavigateBtn(button)),
                button <= nbLast || button == nbRefresh)
          << button;
    for (TFieldBinding* control : form.findChildren<TDBEdit*>())
      EXPECT_TRUE(control->ReadOnly());
    // Lookup boxes are a control type of their own and are not found by the search for TDBEdit, so
    // they get their own loop.
    for (TFieldBinding* control : form.findChildren<TDBLookupComboBox*>())
      EXPECT_TRUE(control->ReadOnly());
    for (TDBGrid* grid : form.findChildren<TDBGrid*>())
      EXPECT_TRUE(grid->ReadOnly());

    // Behind the view's back the filter lets one record more through: only a navigator
    // that refreshes before every button sees it when moving; Refresh always does.
    head.SetFiltered(false); // on the first record
    form.Navigator().Click(nbLast);
    // With the filter off there is one record more. TForm102 shows it after the move to the last
    // record, for example 3 instead of 2, while the other views still show the count taken on
    // opening.
    EXPECT_EQ(driver.Label(c.CountName),
              c.EveryButton ? QString::number(head.RecordCount()) : count);
    form.Navigator().Click(nbRefresh);
    EXPECT_EQ(driver.Label(c.CountName), QString::number(head.RecordCount()));
    // The filter is switched on again because the next view of the same table expects the reduced
    // set.
    head.SetFiltered(true);

    if (auto* grids = dynamic_cast<TGridViewForm*>(&form)) {
      EXPECT_EQ(Titles(grids->Grid(0)), c.Columns);
      // No title and no value is clipped by its column; flags read "Igen" or "Nem".
      for (TDBGrid* grid : form.findChildren<TDBGrid*>()) {
        // Values are measured in the grid's own font and titles in a bold copy of it, as bold text
        // is wider. The font is copied, so the grid itself does not change.
        const QFontMetrics metrics = grid->fontMetrics();
        QFont bold = grid->font();
        bold.setBold(true);
        TDataSetModel& model = grid->Model();
        for (int column = 0; column < model.ColumnCount(); ++column) {
          // The comparison is strict: a title exactly as wide as its column would fail.
          EXPECT_LT(QFontMetrics(bold).horizontalAdvance(model.Column(column).Title),
                    grid->columnWidth(column))
              << model.Column(column).Title.toStdString();
          for (int row = 0; row < model.rowCount(); ++row) {
            // Takes the text the grid displays, not the stored value, so shortened or converted
            // values are measured as the user sees them. A flag therefore arrives here as "Igen"
            // or "Nem".
            const QString text = model.data(model.index(row, column), Qt::DisplayRole).toString();
            EXPECT_LT(metrics.horizontalAdvance(text), grid->columnWidth(column))
                << text.toStdString();
            if (model.Column(column).Title == "Sztornózva") {
              EXPECT_TRUE(text == "Igen" || text == "Nem") << text.toStdString();
            }
          }
        }
      }
      QStringList items;
      for (QAction* item : grids->Popup(0).actions())
        items.push_back(item->isSeparator() ? "-" : item->text());
      EXPECT_EQ(items, c.Items);
      // The dialog handler is set before the double click, which does not return until the dialog
      // closes. "TForm125" is cut to "125" and compared with the object name "Form125".
      if (!c.DoubleClick.empty())
        GuiTest::OnModal<QDialog>([&](QDialog& shown) {
          EXPECT_EQ(shown.objectName().toStdString(),
                    "Form" + std::string(c.DoubleClick.substr(5)));
          shown.done(mrCancel);
        });
      emit grids->Grid(0).DblClick(); // TForm102: nothing opens
    }
    form.Close();
  }
}

// TForm102's second grid and its switches: 13 items for the 10 item columns.
TEST_F(RegisterOverviewTest, InvoiceGridSwitchesHideHeadAndItemColumnsForTheRun) {
  // The two grids have a menu each: Popup(0) switches columns of the invoices, Popup(1) those of
  // the items. Three of the 13 entries in the second menu are separators.
  SeedInvoices();
  TForm102& form = Open<TForm102>();
  QStringList items;
  for (QAction* item : form.Popup(1).actions())
    items.push_back(item->isSeparator() ? "-" : item->text());
  EXPECT_EQ(items,
            (QStringList{"Tétel szám", "-", "Cikkszám", "Megnevezés", "-", "Mennyiség", "Egység ár",
                         "Nettó ár", "ÁFA %", "ÁFA", "Bruttó ár", "-", "Megjegyzés"}));
  form.Popup(0).Item(0)->trigger(); // "Vevő"
  form.Popup(1).Item(0)->trigger(); // "Tétel szám"
  EXPECT_FALSE(form.Grid(0).ColumnVisible(0));
  EXPECT_FALSE(form.Grid(1).ColumnVisible(0));
  EXPECT_TRUE(form.Grid(1).ColumnVisible(1));
  form.Close();
  // The same registered form is shown again, so the reference is still good and the hidden column
  // has stayed hidden.
  Open<TForm102>();
  EXPECT_FALSE(form.Grid(0).ColumnVisible(0));
  // A second trigger of the same entries shows the columns again in both grids.
  form.Popup(0).Item(0)->trigger();
  form.Popup(1).Item(0)->trigger();
  EXPECT_TRUE(form.Grid(0).ColumnVisible(0));
  EXPECT_TRUE(form.Grid(1).ColumnVisible(0));
}

// The print by key filter: during the preview the table shows exactly the records with the
// printed key (the quote of a product's name doubled); afterwards the filter text and flag
// are as before (an inactive text stays inactive, an active one active) and the printed
// record is current; the count stays.
TEST_F(RegisterOverviewTest, PrintByKeyFilterRestoresTheTable) {
  SeedForms();
  SeedProducts();
  SeedRegistry();
  SeedAssets();
  using T = RegisterOverviewTest;
  // The cases mix active, inactive and empty filters, since all three must survive the print. The
  // numeric keys are quoted in the key filter as well, as in SORSZ = '17'.
  const struct {
    std::function<TOverviewForm&(OverviewTest&)> Open;
    const char* Table;
    const char* Key;
    std::string Value;
    const char* Button;
    const char* Report;
    std::string Filter; // in force before the print
    bool Filtered;
    std::string KeyFilter;
  } cases[] = {
      {T::Opener<TForm125>(), "Szig_sz_ny", "SORSZ", "17", "SpeedButton4", "TQuickReport126",
       "SORSZ < 100", false, "SORSZ = '17'"},
      {T::Opener<TForm128>(), "Szig_sz_ny", "SORSZ", "17", "SpeedButton4", "TQuickReport126",
       "SORSZ > 5", true, "SORSZ = '17'"},
      {T::Opener<TForm129>(), "Termek", "MEGNEV", "Kovács' lámpa", "SpeedButton4",
       "TQuickReport130", "MEGNEV <> 'Zsebkés'", true, "MEGNEV = 'Kovács'' lámpa'"},
      {T::Opener<TForm136>(), "Iktatas", "ISZ", "13/2015", "SpeedButton1", "TQuickReport139", "",
       false, "ISZ = '13/2015'"},
      {T::Opener<TForm151>(), "Iktatas", "ISZ", "13/2015", "SpeedButton4", "TQuickReport139",
       "ISZ > '12/2015'", true, "ISZ = '13/2015'"},
      {T::Opener<TForm339>(), "TE_Kisert", "SORSZ", "2", "SpeedButton1", "TQuickReport340",
       "SORSZ > 1", true, "SORSZ = '2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Report);
    TQvlTable& head = *DataModule->TableByShortName(c.Table);
    // The old filter is switched off before the text is replaced, and the flag is set last, so a
    // new text does not act on the table before the case asks for it.
    head.SetFiltered(false);
    head.SetFilter(c.Filter);
    head.SetFiltered(c.Filtered);
    TOverviewForm& form = c.Open(*this);
    // Where the filter is active it lets the printed record through, such as 17 under SORSZ > 5.
    // Otherwise the record could not be found here.
    ASSERT_TRUE(head.Locate(c.Key, Variant(c.Value), 0));
    // The view itself names its count label, so the test needs no label name per case. The value
    // is read before the print for comparison afterwards.
    const QString count = FormDriver(form).Label(form.Top().CountName);
    std::string filterInPreview;
    std::vector<std::string> records;
    Previews.clear();
    // Called by the fixture's hook while the report is previewed, when the key filter is in force.
    // After the button press returns, the table has already been restored and there would be
    // nothing left to see.
    OnPreview = [&] {
      filterInPreview = head.Filter();
      records = ColumnOf(head, c.Key);
    };
    FormDriver(form).Press(c.Button);
    OnPreview = nullptr;
    EXPECT_EQ(filterInPreview, c.KeyFilter);
    // Form 17 must come alone although 170 is stored too, so the comparison has to be exact.
    EXPECT_EQ(records, std::vector<std::string>{c.Value});
    ASSERT_EQ(Previews.size(), 1u);
    EXPECT_EQ(Previews[0].Report, c.Report);
    EXPECT_EQ(head.Filter(), c.Filter);
    EXPECT_EQ(head.Filtered(), c.Filtered);
    EXPECT_EQ(head.FieldByName(c.Key)->AsString(), c.Value);
    // The table holds a single record during the print, and the label must not be left showing
    // that.
    EXPECT_EQ(FormDriver(form).Label(form.Top().CountName), count);
    form.Close();
  }
}

TEST_F(RegisterOverviewTest, ProductPhotoIsCentredOrStretchedForTheRun) {
  SeedProducts();
  TForm129& form = Open<TForm129>();
  // The picture comes from the first product, on which the seeding left the table. Its 200 by 100
  // pixels show that the stored bytes were decoded; the control itself is larger, 361 by 161.
  auto& image = *form.findChild<TDBImage*>("DBImage1");
  EXPECT_EQ(image.Picture().size(), QSize(200, 100));
  EXPECT_EQ(image.size(), QSize(361, 161));
  EXPECT_EQ(image.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(image.Center());
  EXPECT_FALSE(image.Stretch());
  EXPECT_EQ(form.findChild<TDBMemo*>("DBMemo1")->Text(), "Asztali lámpa, 40 W.");
  auto* centre = form.findChild<QAction*>("Igaztskzpre1");
  auto* fill = form.findChild<QAction*>("Kitlts1");
  // Stops the test if one of the menu actions is missing, since both pointers are used from here
  // on.
  ASSERT_TRUE(centre && fill);
  EXPECT_EQ(centre->text(), "Igazítás középre");
  EXPECT_EQ(fill->text(), "Kitöltés");
  // The view starts centred and not stretched. Each action flips its own setting, so one trigger
  // of both ends with the opposite pair.
  centre->trigger();
  fill->trigger();
  EXPECT_FALSE(image.Center());
  EXPECT_TRUE(image.Stretch());
  form.Close();
  // Shows the same form object again, so the action pointers are still valid and the settings and
  // their check marks must be as they were left.
  Open<TForm129>();
  EXPECT_FALSE(centre->isChecked());
  EXPECT_TRUE(fill->isChecked());
  EXPECT_FALSE(image.Center());
  EXPECT_TRUE(image.Stretch());
}

// A click on "Előzmény": blanks say so; a number no entry has says so and the index in
// force comes back; a number with blanks around it moves the view there, its indicator
// following.
TEST_F(RegisterOverviewTest, PredecessorJump) {
  SeedRegistry();
  TQvlTable& registry = *DataModule->tbl_Iktatas;
  // Sets an order other than by number. The jump has to find an entry by its number and still
  // leave KSZO in force afterwards, also when nothing was found.
  registry.SetIndexName("KSZO"); // 14/2015, 13/2015, 12/2015, 15/2015
  TForm136& form = Open<TForm136>();
  // The entry 13/2015 comes last because its jump succeeds and leaves the view on 12/2015, which
  // the colour check after the loop needs.
  const struct {
    const char* From;
    QString Message;
    const char* To;
  } cases[] = {
      {"15/2015", "Nincs előzmény megadva !", "15/2015"},
      {"14/2015", "Nem található az előzmény !", "14/2015"},
      {"13/2015", "", "12/2015"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.From);
    ASSERT_TRUE(registry.Locate("ISZ", Variant(c.From), 0));
    // The three starting entries are live, so the indicator is blue before each click. In the last
    // case this makes the later change to red visible.
    EXPECT_EQ(IndicatorColour(form), Colors::Blue);
    if (!c.Message.isEmpty()) GuiTest::ExpectMessage(Attention, c.Message, mrOk);
    QTest::mouseClick(form.findChild<QWidget*>("DBEdit7"), Qt::LeftButton);
    EXPECT_EQ(registry.IndexName(), "KSZO");
    // Checks the table and the edit field separately, so that the view is known to follow the
    // record. For " 12/2015 " the blanks must be dropped, or no entry would match.
    EXPECT_EQ(registry.FieldByName("ISZ")->AsString(), c.To);
    EXPECT_EQ(FormDriver(form).Text("DBEdit1"), QString::fromUtf8(c.To));
  }
  EXPECT_EQ(IndicatorColour(form), Colors::Red);
}

// The cancelled indicator under "Sztornózva": red on a cancelled record, blue on a live
// one, on show and after every navigator move.
TEST_F(RegisterOverviewTest, CancelledIndicatorFollowsTheRecord) {
  SeedForms();    // 5, 17 cancelled, 170
  SeedRegistry(); // 12/2015 cancelled, 13/2015, ...
  SeedAssets();   // 1 cancelled, 2
  using T = RegisterOverviewTest;
  // The flags are listed in record order, so the first and the second table begin with different
  // states: a live form and a cancelled registry entry.
  const struct {
    std::function<TOverviewForm&(OverviewTest&)> Open;
    const char* Table;
    std::vector<bool> Cancelled; // first, second, third record
  } cases[] = {
      {T::Opener<TForm125>(), "Szig_sz_ny", {false, true, false}},
      {T::Opener<TForm136>(), "Iktatas", {true, false, false}},
      {T::Opener<TForm339>(), "TE_Kisert", {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    // The first record is made current before the view opens, so that pass 0 of the inner loop
    // tests the state on show, without a navigator click.
    DataModule->TableByShortName(c.Table)->First();
    TOverviewForm& form = c.Open(*this);
    EXPECT_EQ(FormDriver(form).Label("Label3"), "Sztornózva");
    for (size_t i = 0; i < c.Cancelled.size(); ++i) {
      SCOPED_TRACE(i);
      if (i) form.Navigator().Click(nbNext);
      EXPECT_EQ(IndicatorColour(form), c.Cancelled[i] ? Colors::Red : Colors::Blue);
      EXPECT_EQ(form.findChild<TDBText*>("DBText1")->text(), c.Cancelled[i] ? "Igen" : "Nem");
    }
    // Going back from the last record checks a move in the other direction, which for Iktatas and
    // TE_Kisert turns the indicator from blue to red again.
    form.Navigator().Click(nbFirst);
    EXPECT_EQ(IndicatorColour(form), c.Cancelled[0] ? Colors::Red : Colors::Blue);
    form.Close();
  }
}

TEST_F(RegisterOverviewTest, BuyerClickShowsThePartnerOrSaysThereIsNone) {
  Seed("Partner", {"NEV"}, {{"Alfa Kft."}, {"Béta Bt."}});
  SeedInvoices();
  // The partner view only needs to be registered; the click on the buyer shows it.
  Forms::Register<TForm95>();
  TForm100& form = Open<TForm100>();
  // With the index cleared, the final check on NEV shows that the lookup sets it, on the failing
  // path too.
  DataModule->tbl_Partner->SetIndexName("");
  QString shown;
  // Must be prepared before the click, since the partner view is modal. It keeps the name shown
  // and closes the view so that the test can go on.
  GuiTest::OnModal<TForm95>([&](TForm95& partner) {
    shown = FormDriver(partner).Text("DBEdit1");
    partner.Close();
  });
  QTest::mouseClick(form.findChild<QWidget*>("DBEdit1"), Qt::LeftButton);
  EXPECT_EQ(shown, "Alfa Kft.");

  form.Navigator().Click(nbNext); // K2 of a buyer that is not stored
  GuiTest::ExpectMessage(PartnerSearch, "Nincs ilyen partner az adatbázisban !!!", mrOk);
  QTest::mouseClick(form.findChild<QWidget*>("DBEdit1"), Qt::LeftButton);
  EXPECT_EQ(DataModule->tbl_Partner->IndexName(), "NEV");
}

// ---- reports ---------------------------------------------------------------------------------

std::vector<const TQRDisplayItem*> Find(const TQRDocument& document, TQRDisplayItem::TKind kind) {
  // The pointers refer to elements inside the document, so the result can be used only while the
  // document exists and its list of items is unchanged.
  std::vector<const TQRDisplayItem*> found;
  for (const TQRDisplayItem& item : document.Items)
    if (item.Kind == kind) found.push_back(&item);
  return found;
}

// Returns the first item whose text matches in full, or null if there is none. The result points
// into the document, and a caller that goes on to read the item has to deal with null first.
const TQRDisplayItem* FindText(const TQRDocument& document, const QString& text) {
  for (const TQRDisplayItem& item : document.Items)
    if (item.Kind == TQRDisplayItem::TKind::Text && item.Text == text) return &item;
  return nullptr;
}

// Two products: a page each, the photo inside its frame of 174 × 43 mm under "Fotó:",
// the title and ". oldal" on every page.
TEST_F(RegisterOverviewTest, ProductReportPrintsOneProductAPageWithItsPhoto) {
  SeedProducts();
  // Printed without a view and without a filter, so the report runs over both products.
  MakeOverviewReport("TQuickReport130")->PreviewModal();
  ASSERT_EQ(Previews.size(), 1u);
  const TQRDocument& document = Previews[0].Document;
  ASSERT_EQ(document.PageCount, 2);
  for (int page = 0; page < 2; ++page) {
    const std::vector<QString> texts = document.PageTexts(page);
    // The page number is counted from 0 in the document and from 1 in print, so page 0 must carry
    // "1. oldal" and page 1 "2. oldal".
    for (const QString& expected : {QString("Tárolt Termék Adatai"), QString("Fotó:"),
                                    QString("Leírás:"), QString("%1. oldal").arg(page + 1)})
      EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end())
          << page << " " << expected.toStdString();
  }
  const std::vector<const TQRDisplayItem*> photos = Find(document, TQRDisplayItem::TKind::Image);
  ASSERT_EQ(photos.size(), 1u); // the second product has none
  EXPECT_EQ(photos[0]->Page, 0);
  const TQRDisplayItem* caption = FindText(document, "Fotó:");
  ASSERT_NE(caption, nullptr);
  // The frame is derived from the caption: same left edge, top 6 mm below the caption's top. It
  // follows the caption if the layout is moved as a whole.
  const QRectF frame(caption->Rect.left(), caption->Rect.top() + 6, 174, 43);
  // The frame is widened by a hundredth of a millimetre on each side, so that rounding in the
  // photo's position does not fail the test.
  EXPECT_TRUE(frame.adjusted(-0.01, -0.01, 0.01, 0.01).contains(photos[0]->Rect))
      << photos[0]->Rect.x() << " " << photos[0]->Rect.y() << " " << photos[0]->Rect.width() << " "
      << photos[0]->Rect.height();
  EXPECT_NE(FindText(document, "Asztali lámpa, 40 W."), nullptr);
  EXPECT_NE(FindText(document, "Kovács' lámpa"), nullptr);
}

// The retirement fields stand between two rules; flags print as "Igen" / "Nem" and amounts
// as whole numbers.
TEST_F(RegisterOverviewTest, AssetReportDrawsRulesAroundTheRetirement) {
  SeedAssets();
  // Only the first asset has retirement data, and limiting the report to it gives the single page
  // that the rule count below assumes.
  DataModule->tbl_TE_Kisert->SetFilter("SORSZ = 1");
  DataModule->tbl_TE_Kisert->SetFiltered(true);
  MakeOverviewReport("TQuickReport340")->PreviewModal();
  ASSERT_EQ(Previews.size(), 1u);
  const TQRDocument& document = Previews[0].Document;
  ASSERT_EQ(document.PageCount, 1);
  std::vector<double> rules;
  for (const TQRDisplayItem* rule : Find(document, TQRDisplayItem::TKind::Rule))
    rules.push_back(rule->Rect.top());
  // Items are collected in the order of the display list, so the tops are sorted to make index 0
  // the highest rule on the page and index 3 the lowest.
  std::sort(rules.begin(), rules.end());
  // The header's rule, the two around the retirement, the footer's.
  ASSERT_EQ(rules.size(), 4u);
  for (const char* text : {"Kivezetés dátuma", "2026.01.31", "Kivezetéskori érték", "1 500",
                           "Kivezetés oka", "Elhasználódott"}) {
    const TQRDisplayItem* item = FindText(document, QString::fromUtf8(text));
    ASSERT_NE(item, nullptr) << text;
    // Positions grow downwards. An item lies between the two rules if its top is below the second
    // rule and its bottom above the third; the amount 1500 is looked up as "1 500".
    EXPECT_GT(item->Rect.top(), rules[1]) << text;
    EXPECT_LT(item->Rect.bottom(), rules[2]) << text;
  }
  for (const char* text : {"Fúrógép", "Igen", "Egyéb megjegyzések", "1. oldal"})
    EXPECT_NE(FindText(document, QString::fromUtf8(text)), nullptr) << text;
  // The name has to stand above the retirement block and the cancelled flag below it, which fixes
  // the order of the three parts.
  EXPECT_LT(FindText(document, "Fúrógép")->Rect.top(), rules[1]);
  EXPECT_GT(FindText(document, "Igen")->Rect.top(), rules[2]);
}

// An invoice with empty address fields prints "Cím:" with three blanks; its items in 8
// point, the totals right-aligned; the filter and the current head untouched.
TEST_F(RegisterOverviewTest, OutgoingInvoicePrintsLabelsItemsAndTotals) {
  SeedInvoices();
  TQvlTable& invoices = *DataModule->tbl_Out_Szamla;
  // No invoice is called K9, so the filter removes nothing and serves as a mark to find again
  // after the print.
  invoices.SetFilter("SZLASZ <> 'K9'");
  invoices.SetFiltered(true);
  TForm102& form = Open<TForm102>();
  QString address;
  OnPreview = [&] { address = "?"; };
  // Takes the place of the fixture's hook, because the caption of a label has to be read from the
  // report itself. The list of texts stays empty here, so the checks below search the document.
  SetQRPreviewHook([&](const TQuickReport& report, const TQRDocument& document) {
    address = report.FindItem("QRLabel9")->Caption;
    Previews.push_back({report.Name(), {}, document});
  });
  FormDriver(form).Press("SpeedButton2");
  ASSERT_EQ(Previews.size(), 1u);
  EXPECT_EQ(Previews[0].Report, "TQuickReport101");
  // With the address fields empty, only the blanks that separate them remain.
  EXPECT_EQ(address, "   ");
  const TQRDocument& document = Previews[0].Document;
  for (const char* text : {"Tárolt Kimenő Számla Adatai", "Vevő:", "Alfa Kft.", "Cím:", "K1",
                           "Számla tételek", "Számla végösszege", "1. oldal"})
    EXPECT_NE(FindText(document, QString::fromUtf8(text)), nullptr) << text;
  // Item names and column headings are checked alike; both must be printed in 8 point.
  for (const char* item : {"Csavar", "Anya", "Alátét", "T. sz.", "Menny."}) {
    const TQRDisplayItem* found = FindText(document, QString::fromUtf8(item));
    ASSERT_NE(found, nullptr) << item;
    EXPECT_EQ(found->Font.Size, 8) << item;
  }
  // "Más" belongs to invoice K2 and shows up if the items are not limited to the printed invoice.
  EXPECT_EQ(FindText(document, "Más"), nullptr);
  EXPECT_EQ(FindText(document, "Megjegyzés"), nullptr);
  const TQRDisplayItem* gross = FindText(document, "Bruttó össz.:");
  // The total is found by its text "1270", and it must stand on the same line as its heading,
  // within a hundredth of a millimetre.
  const TQRDisplayItem* total = FindText(document, "1270");
  ASSERT_TRUE(gross && total);
  EXPECT_NEAR(gross->Rect.top(), total->Rect.top(), 0.01);
  EXPECT_EQ(total->Alignment, TQRAlignment::Right);
  EXPECT_EQ(invoices.Filter(), "SZLASZ <> 'K9'");
  EXPECT_TRUE(invoices.Filtered());
  EXPECT_EQ(invoices.FieldByName("SZLASZ")->AsString(), "K1");
}

TEST_F(RegisterOverviewTest, RegistryReportAsPdf) {
  SeedRegistry();
  // Picks an entry in the middle, so neither the first nor the last record would pass for it. The
  // remark is then written into that same entry.
  ASSERT_TRUE(DataModule->tbl_Iktatas->Locate("ISZ", Variant("13/2015"), 0));
  DataModule->tbl_Iktatas->Edit();
  DataModule->tbl_Iktatas->FieldByName("EGYEB")->SetAsString("Határidő: március 31.");
  DataModule->tbl_Iktatas->Post();
  QTemporaryDir dir;
  // Previews go to PDF files in the temporary folder from here on, each named after its report,
  // and are no longer recorded in Previews.
  SetQRPreviewHook(QRPreviewToPdfHook(dir.path()));
  TForm136& form = Open<TForm136>();
  FormDriver(form).Press("SpeedButton1");
  QProcess text;
  text.start("pdftotext", {"-layout", dir.path() + "/TQuickReport139.pdf", "-"});
  // If pdftotext is not installed or does not end within a minute, the test stops here rather than
  // searching an empty text.
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  // "12/2015" is expected although that entry is not printed: it appears as the predecessor of
  // 13/2015. The check for a foreign entry therefore uses 14/2015.
  for (const char* expected :
       {"Tárolt Iktatás Adatai", "13/2015", "Válasz", "Iktatószám", "Előzmény", "12/2015",
        "Sztornózva", "Nem", "Határidő: március 31.", "1. oldal"})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
  EXPECT_FALSE(pdf.contains("14/2015"));
}

} // namespace
