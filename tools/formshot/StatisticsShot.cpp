// The range statistics of incoming invoices by date for formshot, on a fresh program
// database with nine invoices of three suppliers: "three-ranges" types three ranges,
// "run" types them and presses "Elkészít", so that the result window TForm270 is shot
// beside the input window; "another-user" does the same while another connection holds
// Stat_tmp, as another user's run in the middle of a write, so that the run waits its three
// seconds and the engine's message is shot beside the input window.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "UiDialogs.h"
#include "Unit269.h"
#include "Unit270.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

void TypeThreeRanges(QWidget& form) {
  auto& input = static_cast<TForm269&>(form);
  const char* bounds[] = {"20150101", "20150630", "20150701", "20151231", "20160101", "20161231"};
  for (int number = 1; number <= 6; ++number)
    input.MaskEdit(number).TypeText(QString::fromUtf8(bounds[number - 1]));
}

const bool StatisticsShotAdded = AddShotForm(
    "TForm269",
    {[]() -> QWidget& {
       static QTemporaryDir dir;
       static std::unique_ptr<TDataModule2> dataModule;
       const std::string path = dir.path().toStdString() + "/data";
       ProgramDatabase::Create(path);
       dataModule = std::make_unique<TDataModule2>(path);
       dataModule->OpenAll();
       SetDataModule2(dataModule.get());
       qAddPostRoutine([] {
         SetDataModule2(nullptr);
         dataModule.reset();
       });
       struct {
         const char* Number;
         const char* Supplier;
         const char* Date;
         double Net;
       } invoices[] = {
           {"A1", "Alfa Kft.", "2015.01.15", 90000},   {"A2", "Alfa Kft.", "2015.03.01", 120000},
           {"A3", "Alfa Kft.", "2015.06.30", 1500000}, {"B1", "Béta Bt.", "2015.06.30", 20000},
           {"B2", "Béta Bt.", "2015.09.10", 45000},    {"B3", "Béta Bt.", "2016.02.02", 2000000},
           {"C1", "Gamma Zrt.", "2016.05.05", 300000}, {"C2", "Gamma Zrt.", "2016.12.31", 50000},
           {"C3", "Gamma Zrt.", "2016.12.31", 12000},
       };
       TQvlTable& table = *dataModule->tbl_In_Szamla;
       for (const auto& invoice : invoices) {
         table.Append();
         table.FieldByName("SZLASZ")->SetAsString(invoice.Number);
         table.FieldByName("SZALL")->SetAsString(invoice.Supplier);
         table.FieldByName("SZLAKELET")->SetAsString(invoice.Date);
         table.FieldByName("SUMNETT")->SetAsFloat(invoice.Net);
         table.FieldByName("SUMAFA")->SetAsFloat(invoice.Net * 0.27);
         table.FieldByName("SUMBR")->SetAsFloat(invoice.Net * 1.27);
         table.Post();
       }
       Forms::Register<TForm270>();
       return Forms::Register<TForm269>();
     },
     {{"three-ranges", TypeThreeRanges},
      {"run",
       [](QWidget& form) {
         TypeThreeRanges(form);
         form.findChild<QPushButton*>("BitBtn2")->click();
       }},
      {"another-user", [](QWidget& form) {
         static TQvlDatabase other;
         static TQvlTable statTmp;
         other.SetDatabaseName("AnotherUser");
         other.SetLocation(DataModule2().QvlDatabase1->Location());
         other.LockingTimeout = 5000;
         other.SetConnected(true);
         statTmp.SetDatabaseName("AnotherUser");
         statTmp.SetTableName("Stat_tmp");
         statTmp.Open();
         statTmp.LockTable(tltTotalLock);
         TypeThreeRanges(form);
         form.findChild<QPushButton*>("BitBtn2")->click();
       }}}});

} // namespace
