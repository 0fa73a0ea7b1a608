// The fixture of the data-aware controls' cases (DataAwareCases.h): a window for the
// controls and the two tables, which a derived fixture makes on the in-memory test dataset
// or on the engine.
//
// Items: NEV text 35, DB integer, AR float, AKTIV boolean, DAT date text 10, ORSZ text 30,
// LEIRAS memo, FOTO blob; row i (from 1) holds "Tétel i", i, i * 1.5, i even, a date,
// the country i % 4. Countries: MEGNEV text 30, four rows in alphabetical order.
#pragma once

#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "GuiTestKit.h"

#include "DataSet.h"
#include "DataSource.h"
#include "DbFields.h"

#include <QBuffer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <random>

inline const char* const Countries[] = {"Ausztria", "Magyarország", "Németország", "Szlovákia"};

// A window holding the controls of a test, found by object name as on a form.
class TDataAwareHost : public QWidget {
public:
  TDataAwareHost() {
    setWindowTitle("Adatkezelő vezérlők");
    FLayout = new QVBoxLayout(this);
  }
  template <typename T> T* Add(const char* name) {
    auto* control = new T(this);
    control->setObjectName(name);
    FLayout->addWidget(control);
    return control;
  }

private:
  QVBoxLayout* FLayout;
};

// Calls watch with every event that reaches target, while it lives.
class TEventWatch : public QObject {
public:
  TEventWatch(QObject& target, std::function<void(QEvent*)> watch) : FWatch(std::move(watch)) {
    target.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    FWatch(event);
    return false;
  }

private:
  std::function<void(QEvent*)> FWatch;
};

class DataAwareFixture : public GuiTest::Fixture {
protected:
  // An open, empty Items table and an open Countries table with its four rows.
  virtual TDataSet& NewItems() = 0;
  virtual TDataSet& NewCountries() = 0;
  // How often the Items table was asked for its RecordCount.
  virtual int RecordCountCalls() = 0;

  TDataSet& Items(int count) {
    TDataSet& items = NewItems();
    for (int i = 1; i <= count; ++i) {
      items.Append();
      items.FieldByName("NEV")->SetAsString("Tétel " + std::to_string(i));
      items.FieldByName("DB")->SetAsInteger(i);
      items.FieldByName("AR")->SetAsFloat(i * 1.5);
      items.FieldByName("AKTIV")->SetAsBoolean(i % 2 == 0);
      items.FieldByName("DAT")->SetAsString("2024.01." + std::string(i % 28 < 9 ? "0" : "") +
                                            std::to_string(i % 28 + 1));
      items.FieldByName("ORSZ")->SetAsString(Countries[i % 4]);
      items.Post();
    }
    items.First();
    ItemsSource.SetDataSet(&items);
    return items;
  }
  TDataSet& CountriesTable() {
    TDataSet& countries = NewCountries();
    CountriesSource.SetDataSet(&countries);
    return countries;
  }

  static std::string Nev(TDataSet& items) { return items.FieldByName("NEV")->AsString(); }
  static int RowCount(TDataSet& table) {
    int rows = 0;
    for (table.First(); !table.Eof(); table.Next())
      ++rows;
    return rows;
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
  }
  static std::vector<uint8_t> Bmp(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return {data.begin(), data.end()};
  }

  TDataSource ItemsSource;
  TDataSource CountriesSource;
  TDataAwareHost Host;
};
