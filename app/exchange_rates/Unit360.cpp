/*
 * Builds the progress window in code; CustomizeWindowHint with only the title hint beside it is
 * what leaves out the close button.
 */
#include "Unit360.h"

#include <QProgressBar>

TForm360::TForm360() : TOrmForm(QString::fromUtf8("Eljárás:")) {
  setObjectName("Form360");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  FProgressBar1 = new QProgressBar(this);
  FProgressBar1->setObjectName("ProgressBar1");
  FProgressBar1->setRange(0, 35);
  FProgressBar1->setValue(0);
  FProgressBar1->setGeometry(12, 12, 276, 20);
  SetClientSize(300, 44);
}
