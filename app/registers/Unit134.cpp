/*
 * Prints the product list with movements, optionally narrowed to a date range. Showing the form
 * keeps the movement table's filter and links the table to the products; List then sets or clears
 * the filter and previews the report, and closing the form restores what was kept.
 */
#include "Unit134.h"

#include "ui_Unit134.h"

#include "MaskEdit.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "StockReports.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>

TForm134::TForm134()
    : TOrmForm(QStringLiteral("Raktári mozgások listája:")),
      FUi(std::make_unique<Ui::TForm134Ui>()) {
  setObjectName("Form134");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  for (TMaskEdit* date : {FUi->MaskEdit1, FUi->MaskEdit2}) {
    date->SetEditMask(QString::fromUtf8(StockTexts::DateMask));
    EnterToNextControl(date);
  }
  FUi->BitBtn2->setIcon(PrinterIcon());
  SetHint(FUi->BitBtn2, QStringLiteral("Lista elkészítése !"));
  FUi->BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  On(FUi->CheckBox1, &QCheckBox::toggled, [this](bool on) {
    FUi->MaskEdit1->setEnabled(on);
    FUi->MaskEdit2->setEnabled(on);
  });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { List(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm134::~TForm134() = default;

void TForm134::FormShow() {
  FUi->MaskEdit1->Clear();
  FUi->MaskEdit2->Clear();
  FLink.Keep();
  // Unchecking a box that is already unchecked emits no toggled signal, so the date fields are
  // disabled explicitly below.
  FUi->CheckBox1->setChecked(false);
  FUi->MaskEdit1->setEnabled(false);
  FUi->MaskEdit2->setEnabled(false);
  FLink.Link();
}

void TForm134::FormClose() {
  FLink.Unlink();
}

// Without the range every movement is listed: the filter text is emptied and switched off.
void TForm134::List() {
  if (FUi->CheckBox1->isChecked()) {
    // A missing date has already been reported to the user; returning here keeps the report from
    // being built with the old filter.
    if (!ApplyDateRange(*FUi->MaskEdit1, *FUi->MaskEdit2)) return;
  } else {
    TQvlTable& movements = MovementTable();
    // This also drops a filter the table had before the form opened; Unlink brings it back on
    // closing.
    movements.SetFilter("");
    movements.SetFiltered(false);
  }
  MakeQuickReport171()->PreviewModal();
}
