/*
 * Adds a choice of two keys to the common key search by switching the index of the searched table.
 * The checked radio button decides the index, and showing and closing the form borrow and return
 * the table's own.
 */
#include "Unit56.h"

#include "QvlTable.h"
#include "UiEvents.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

const TKeySearchSpec TForm56::Spec = {
    FormId, "Iktatas", "ISZ", "Iktatás keresése:", "Keresendő", 20, "Iktatás keresés:"};

TForm56::TForm56() : TKeySearchDialog(Spec) {
  // The two keys stand between the edit and the button.
  QWidget* content = Edit1->parentWidget();
  RadioButton1 = new QRadioButton(QStringLiteral("Iktató szám"), content);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setGeometry(12, 60, 106, 20);
  RadioButton2 = new QRadioButton(QStringLiteral("Cím"), content);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton2->setGeometry(124, 60, 100, 20);
  BitBtn1->move(BitBtn1->x(), 92);
  content->resize(content->width(), 130);
  SetClientSize(content->width(), content->height());
  setTabOrder(Edit1, RadioButton1);
  setTabOrder(RadioButton1, RadioButton2);
  setTabOrder(RadioButton2, BitBtn1);
  for (QRadioButton* key : {RadioButton1, RadioButton2})
    On(key, &QRadioButton::clicked, [this] { Table().SetIndexName(IndexName()); });
}

std::string TForm56::IndexName() const {
  return RadioButton2->isChecked() ? "CIM" : "ISZ";
}

void TForm56::FormShow() {
  // Saved before the switch below, or closing would give back the search's index.
  FSavedIndex = Table().IndexName();
  RadioButton1->setChecked(true);
  // setChecked() emits no clicked signal, so the index is set here by hand.
  Table().SetIndexName(IndexName());
  TKeySearchDialog::FormShow();
}

void TForm56::FormClose() {
  Table().SetIndexName(FSavedIndex);
}
