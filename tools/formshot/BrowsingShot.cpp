// The search and sort-order windows for formshot, on a fresh program database with 20
// incoming invoices in a temporary directory. TForm60's script "2015" types the year into
// the search edit; TForm152 shows its seven buttons.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "FormDriver.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit152.h"
#include "Unit60.h"

#include <string>

namespace {

// The program database with 20 incoming invoices of 2014 to 2016.
void OpenDatabase() {
  // The same data module serves the form made afterwards, so the rows written here are the ones it
  // shows.
  TDataModule2& dataModule = ShotDataModule();
  dataModule.OpenAll();

  static const char* const suppliers[] = {"Ábel és Társa Bt.", "Béla Építő Kft.",
                                          "Cérna Textil Zrt.", "Dél-Alföldi Fuvar Kft.",
                                          "Erdős Kertészet"};
  static const char* const methods[] = {"Átutalás", "Készpénz"};
  TQvlTable& table = *dataModule.tbl_In_Szamla;
  // Integer division gives the years: i 0 to 7 is 2014, 8 to 15 is 2015, 16 to 19 is 2016. Eight
  // numbers therefore start with the "2015" that the search script types.
  for (int i = 0; i < 20; ++i) {
    const int year = 2014 + i / 8;
    const std::string number = std::to_string(year) + "/" + std::to_string(10231 + i * 37);
    // The day runs from 10 to 27, which is two digits and valid in any month. The month stays
    // within 1 to 9, so the fixed ".0" below completes it: i = 8 gives 2015.09.18.
    const std::string day = std::to_string(10 + i % 18);
    const std::string month = std::to_string(1 + i % 9);
    const std::string date = std::to_string(year) + ".0" + month + "." + day;
    table.Append();
    table.FieldByName("SZLASZ")->SetAsString(number);
    table.FieldByName("SZALL")->SetAsString(suppliers[i % 5]);
    table.FieldByName("SZLAKELET")->SetAsString(date);
    table.FieldByName("TKELET")->SetAsString(date);
    table.FieldByName("FIZHI")->SetAsString(date);
    table.FieldByName("FIZMOD")->SetAsString(methods[i % 2]);
    // Net grows by 12500 a row, so amounts differ and sorting by them shows: the last row has
    // 250000 net, 67500 VAT and 317500 gross.
    const double net = 12500.0 * (i + 1);
    table.FieldByName("SUMNETT")->SetAsFloat(net);
    table.FieldByName("SUMAFA")->SetAsFloat(net * 0.27);
    table.FieldByName("SUMBR")->SetAsFloat(net * 1.27);
    table.Post();
  }
  // Appending leaves the cursor at the last invoice; the form should open on the first.
  table.First();
}

const bool SearchAdded = AddShotForm(
    "TForm60", {[]() -> QWidget& {
                  OpenDatabase();
                  return Forms::Register<TForm60>();
                },
                {{"2015", [](QWidget& form) { FormDriver(form).Type("Edit1", "2015"); }}}});

const bool SortAdded = AddShotForm("TForm152", {[]() -> QWidget& {
                                                  OpenDatabase();
                                                  return Forms::Register<TForm152>();
                                                },
                                                {}});
} // namespace
