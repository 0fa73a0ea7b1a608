/*
 * Lists diary entries in a grid, with their number above it, in a window built in code. It sets no
 * filter: the rows shown depend on the filter in force on the diary table when the window opens.
 * The constructor lays out the widgets, and FormShow connects the grid to its data and writes the
 * count.
 */
#include "Unit173.h"
#include "Diary.h"

#include "DbControls.h"
#include "DbGrid.h"
#include "SearchForm.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TForm173::TForm173() : TOrmForm(QStringLiteral("Határidő napló szerinti aktuális feladatok:")) {
  setObjectName("Form173");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(panel);
  auto* caption =
      new QLabel(QStringLiteral("Mai napra szóló határidő napló bejegyzések száma"), panel);
  caption->setObjectName("Label1");
  caption->setStyleSheet("color: navy;");
  FCount = new QLabel("0", panel);
  FCount->setObjectName("Label2");
  FCount->setStyleSheet("color: blue; font-weight: bold;");
  auto* close = new QPushButton(QStringLiteral("Befejezés"), panel);
  close->setObjectName("BitBtn1");
  close->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(close, QStringLiteral("Befejezés !"));
  row->addWidget(caption);
  row->addSpacing(8);
  row->addWidget(FCount);
  row->addStretch(1);
  row->addWidget(close);
  layout->addWidget(panel);

  FGrid = new TDBGrid(this);
  FGrid->setObjectName("DBGrid1");
  FGrid->SetReadOnly(true);
  const Qt::Alignment centred = Qt::AlignHCenter;
  FGrid->AddColumn(TColumn("DAT", QStringLiteral("Dátum"), 70, centred, centred, Colors::InfoBk));
  FGrid->AddColumn(
      TColumn("TIME", QStringLiteral("Időpont"), 50, centred, centred, Colors::InfoBk));
  FGrid->AddColumn(TColumn("SZOV", QStringLiteral("Szöveg"), 413));
  SetHint(FGrid, QStringLiteral("Dupla klikk: Kiválasztott naplóbejegyzés adatainak megtekintése "
                                "| Dupla klikk: Kiválasztott naplóbejegyzés adatainak "
                                "megtekintése !"));
  layout->addWidget(FGrid, 1);
  SetClientSize(590, 360);

  // No entry is passed along: TForm174 works on the same HINaplo table, so the table's current row
  // links the two windows.
  On(FGrid, &TDBGrid::DblClick, [] { Forms::ShowModal("TForm174"); });
  On(close, &QPushButton::clicked, [this] { Close(); });
}

void TForm173::FormShow() {
  // The data source is looked up at the first show, not in the constructor, and the flag keeps
  // later shows from binding again.
  if (!FBound) {
    FGrid->SetDataSource(&DataSourceOf("HINaplo"));
    FBound = true;
  }
  // The count is taken at each show and is not updated while the window stays open.
  FCount->setText(ViewCountText(DiaryTable()));
}
