/*
 * Extends the shared list window with a count of the stored address book types. The constructor
 * finds the base's widgets by object name, widens them and adds two labels to the panel; FormShow
 * and the navigator's click handler both renew the number through ShowCount.
 */
#include "Unit186.h"

#include "DataModule2.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "ProgramData.h"
#include "TableLookups.h"

#include <QLabel>

TForm186::TForm186()
    : TListMaintenanceForm({QStringLiteral("Címtár típusok karbantartása:"),
                            [] { return DataModule2().dsr_T_Ctip; }, "CIMTTIP",
                            QStringLiteral("Címtár típus"), 351}) {
  setObjectName("Form186");
  // The base constructor must already have created DBNavigator1, and likewise Panel1 and DBGrid1
  // below, under exactly these names, since the pointers are used at once.
  auto& navigator = *findChild<TDBNavigator*>("DBNavigator1");
  navigator.SetConfirmDelete(false);
  navigator.SetHint(nbPost, QStringLiteral("Tárolás|Tárolás !"));
  navigator.SetHint(nbCancel, QStringLiteral("Elvetés|Elvetés !"));
  // The count stands beside the navigator; the window grows to the type column.
  QWidget* panel = findChild<QWidget*>("Panel1");
  QWidget* content = panel->parentWidget();
  // Leaves room for the labels: they start at 292 and are 124 wide, so they end at 416.
  const int width = 420;
  content->resize(width, content->height());
  panel->resize(width, panel->height());
  auto* caption = new QLabel(QStringLiteral("Tárolt rekordok száma"), panel);
  caption->setObjectName("Label1");
  caption->setGeometry(292, 4, 124, 17);
  FCount = new QLabel(QStringLiteral("0"), panel);
  FCount->setObjectName("Label2");
  FCount->setStyleSheet("font-weight: bold;");
  FCount->setGeometry(292, 22, 124, 17);
  auto& grid = *findChild<TDBGrid*>("DBGrid1");
  grid.resize(width, grid.height());
  SetClientSize(width, content->height());
  // A post or a delete changes the count.
  navigator.OnClick = [this](TNavigateBtn button) {
    if (button == nbPost || button == nbDelete || button == nbRefresh) ShowCount();
  };
}

void TForm186::ShowCount() {
  FCount->setText(ViewCountText(*DataModule2().tbl_T_Ctip));
}

void TForm186::FormShow() {
  TListMaintenanceForm::FormShow();
  ShowCount();
}
