// The incoming invoices' filter builder for formshot, on a fresh program database: the
// script "two-rows" fills two condition rows, shows their preview and chooses
// "Bekapcsolva", as a user would before pressing "Beállít".
#include "ShotCatalog.h"

#include "FilterText.h"
#include "ShotDatabase.h"
#include "Unit164.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <array>

namespace {
const bool FilterBuilderShotAdded = AddShotForm(
    "TForm164",
    {[]() -> QWidget& {
       ShotDataModule();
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
