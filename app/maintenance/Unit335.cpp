/*
 * Shows the backup log in a read-only grid with its row count; the constructor lays out the
 * columns, and each FormShow binds the data and reads it afresh.
 */
#include "Unit335.h"

#include "ui_Unit335.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "OverviewForm.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiEvents.h"

#include <QPushButton>

TForm335::TForm335()
    : TOrmForm(QString::fromUtf8(" Mentési napló megtekintése:")),
      FUi(std::make_unique<Ui::TForm335Ui>()) {
  setObjectName("Form335");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(1262, 420);
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });

  const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
  TDBGrid& grid = *FUi->DBGrid1;
  // The six widths add up to 1177 of the 1262 pixels of client width.
  grid.AddColumn({"DAT", QString::fromUtf8("Dátum"), 110, centre, centre, Colors::InfoBk});
  grid.AddColumn({"MUC", QString::fromUtf8("Művelet"), 120, centre, centre, Colors::MoneyGreen});
  grid.AddColumn({"CFALL", QString::fromUtf8("Cél / Forrás állomány"), 414});
  grid.AddColumn({"MERET", QString::fromUtf8("Méret [byte]"), 95, centre, centre});
  grid.AddColumn({"VEDELEM", QString::fromUtf8("Védelem"), 60, centre, centre});
  grid.AddColumn(
      {"EREDM", QString::fromUtf8("Eredmény"), 378, Qt::AlignLeft, Qt::AlignLeft, Colors::SkyBlue});
  // VEDELEM is a boolean; the tests expect "Nem" for false.
  grid.Model().SetBooleanTexts(FlagText(true), FlagText(false));
  grid.SetReadOnly(true);
}

// Defined here because the header only declares TForm335Ui, and unique_ptr needs the complete type
// to delete it.
TForm335::~TForm335() = default;

void TForm335::FormShow() {
  TDataModule2& module = DataModule2();
  FUi->DBGrid1->SetDataSource(module.dsr_M_naplo);
  // Refreshed before the count is taken, so that the label includes rows added since the last
  // show.
  module.tbl_M_naplo->Refresh();
  FUi->Label2->setText(QString::number(module.tbl_M_naplo->RecordCount()));
}
