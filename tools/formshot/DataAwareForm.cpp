// A test-only form of the data-aware controls over the in-memory test dataset: a grid
// whose popup hid one of its four columns, a navigator with five buttons, a cancellation
// mark in red and a lookup combo showing a country. formshot shows it to check the row
// indicator, the bold navy titles, the column colours, the accents and that nothing is
// clipped.
#include "ShotCatalog.h"

#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "MemDataSet.h"
#include "UiForms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The navigator, the cancellation mark, the lookup and the grid share one data source over the
// items, so moving the dataset moves them together. A second dataset supplies the lookup's country
// list.
class TFormDataAware : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TFormDataAware";

  TFormDataAware() : TOrmForm(" Minta űrlap: adatkezelő vezérlők") {
    setObjectName("FormDataAware");
    // Runs before the controls are made, so the sources already have open, filled datasets when
    // the controls attach to them.
    MakeTables();
    auto* layout = new QGridLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Tárolt tételek száma", this));
    auto* nav = new TDBNavigator(this);
    nav->setObjectName("DBNavigator1");
    nav->SetDataSource(&FItemsSource);
    nav->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
    nav->SetHint(nbFirst, "Első rekord|Első rekord !");
    // One 25 pixel place for each of the five visible buttons; the factor has to follow the set
    // above.
    nav->setFixedSize(5 * 25, 25);
    top->addWidget(nav);
    top->addStretch();
    top->addWidget(new QLabel("Sztornózva", this));
    auto* mark = new TDBText(this);
    mark->setObjectName("DBText1");
    mark->SetDataSource(&FItemsSource);
    mark->SetDataField("STORNVA");
    mark->SetFontColor(Colors::Red);
    top->addWidget(mark);
    layout->addLayout(top, 0, 0, 1, 2);

    layout->addWidget(new QLabel("Ország", this), 1, 0);
    auto* country = new TDBLookupComboBox(this);
    country->setObjectName("DBLookupComboBox1");
    // The list comes from the countries, while the shown value is the current item's ORSZ. The key
    // is the country's name itself, so both tables have to spell it alike. MEGNEV is the country
    // here but the article's name in the items.
    country->SetListSource(&FCountriesSource);
    country->SetKeyField("MEGNEV");
    country->SetDataSource(&FItemsSource);
    country->SetDataField("ORSZ");
    country->setFixedWidth(180);
    layout->addWidget(country, 1, 1, Qt::AlignLeft);

    Grid = new TDBGrid(this);
    Grid->setObjectName("DBGrid1");
    Grid->AddColumn({"MEGNEV", "Megnevezés", 170});
    Grid->AddColumn({"ORSZ", "Ország", 110, Qt::AlignLeft, Qt::AlignLeft, Colors::SkyBlue});
    Grid->AddColumn({"DAT", "Dátum", 80, Qt::AlignHCenter, Qt::AlignHCenter, Colors::InfoBk});
    Grid->AddColumn(
        {"ERTEK", "Érték [Ft]", 90, Qt::AlignRight, Qt::AlignRight, Colors::MoneyGreen});
    Grid->SetReadOnly(true);
    Grid->SetDataSource(&FItemsSource);
    // Narrower than the four columns, which take 170 + 110 + 80 + 90 = 450 pixels. With the date
    // hidden 370 remain and the amount column fits.
    Grid->setFixedSize(400, 190);
    Popup = new TColumnPopup(*Grid, {"Megnevezés", "-", "Ország", "Dátum", "-", "Érték"});
    layout->addWidget(Grid, 2, 0, 1, 2);
  }

  // Public because the script Browsed works on the grid and its popup directly.
  TDBGrid* Grid;
  TColumnPopup* Popup;

private:
  // Fields are defined before Open and rows added after it. Each dataset is set to its first
  // record before its source is connected.
  void MakeTables() {
    FItems.DefineField("MEGNEV", ftString, 35);
    FItems.DefineField("ORSZ", ftString, 30);
    FItems.DefineField("DAT", ftString, 10);
    FItems.DefineField("ERTEK", ftFloat);
    FItems.DefineField("STORNVA", ftBoolean);
    FItems.Open();
    const char* names[] = {
        "Íróasztal tölgyfából", "Forgószék",   "Állólámpa", "Őrzött tűzálló szekrény",
        "Ülőgarnitúra",         "Könyvespolc", "Nyomtató",  "Függöny"};
    const char* countries[] = {"Magyarország", "Ausztria", "Németország", "Szlovákia"};
    // The remainders cycle the four countries and cancel every fourth item. For i = 4 the row is
    // "Ülőgarnitúra", Magyarország, 2024.05.14, 62500, cancelled. With eight rows the month and
    // the day's last digit stay single digits.
    for (int i = 0; i < 8; ++i)
      FItems.AddRow({Variant(names[i]), Variant(countries[i % 4]),
                     Variant("2024.0" + std::to_string(i % 9 + 1) + ".1" + std::to_string(i)),
                     Variant(12500.0 * (i + 1)), Variant(i % 4 == 0)});
    FItems.First();
    FItemsSource.SetDataSet(&FItems);
    FCountries.DefineField("MEGNEV", ftString, 30);
    FCountries.Open();
    for (const char* country : {"Ausztria", "Magyarország", "Németország", "Szlovákia"})
      FCountries.AddRow({Variant(country)});
    FCountries.First();
    FCountriesSource.SetDataSet(&FCountries);
  }

  // Held as members because the controls keep working on them after the constructor has ended.
  TMemDataSet FItems, FCountries;
  TDataSource FItemsSource, FCountriesSource;
};

// The fifth record current (a cancelled one, in Magyarország), the date column hidden
// through the popup.
void Browsed(QWidget& form) {
  auto& shown = static_cast<TFormDataAware&>(form);
  shown.Popup->Item(3)->trigger();
  shown.Grid->setFocus();
  // A relative move: it reaches the fifth record only from the first, where MakeTables left the
  // cursor.
  shown.Grid->Model().DataSet()->MoveBy(4);
}

const bool DataAwareFormAdded =
    AddShotForm("TFormDataAware", {[]() -> QWidget& { return Forms::Register<TFormDataAware>(); },
                                   {{"browsed", Browsed}}});

} // namespace
