// The incoming invoices' filter builder for formshot, on a fresh program database: the
// script "two-rows" fills two condition rows, shows their preview and chooses
// "Bekapcsolva", as a user would before pressing "Beállít".
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "FilterText.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "Unit164.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <array>

namespace {
const bool Added = AddShotForm(
    "TForm164",
    {[]() -> QWidget& {
       static QTemporaryDir dir;
       static std::unique_ptr<TDataModule2> dataModule;
       const std::string path = dir.path().toStdString() + "/data";
       ProgramDatabase::Create(path);
       dataModule = std::make_unique<TDataModule2>(path);
       dataModule->OpenAll();
       SetDataModule2(dataModule.get());
       // Closed with the application, before the engine's own statics go.
       qAddPostRoutine([] {
         SetDataModule2(nullptr);
         dataModule.reset();
       });
       return Forms::Register<TForm164>();
     },
     {{"two-rows", [](QWidget& form) {
         const std::array<TFilterRow, 3> rows{{{"Kereskedő azonosító", "=", "HU-123", "And"},
                                               {"Nettó összesen", ">", "100000", ""},
                                               {}}};
         const QString texts[] = {rows[0].Field, rows[0].Operator, rows[0].Connective,
                                  rows[1].Field, rows[1].Operator, rows[1].Connective};
         const char* combos[] = {"ComboBox1", "ComboBox2", "ComboBox3",
                                 "ComboBox4", "ComboBox5", "ComboBox6"};
         for (int i = 0; i < 6; ++i)
           form.findChild<QComboBox*>(combos[i])->setEditText(texts[i]);
         form.findChild<QLineEdit*>("Edit1")->setText(rows[0].Value);
         form.findChild<QLineEdit*>("Edit2")->setText(rows[1].Value);
         form.findChild<QPlainTextEdit*>("Memo1")->setPlainText(
             BuildFilterLines(TForm164::Parameters().Member, rows).join('\n'));
         form.findChild<QRadioButton*>("RadioButton1")->setChecked(true);
       }}}});
} // namespace
