/*
 * Shows one partner of Partner and opens its e-mail or web address on a single click. The
 * constructor installs the form as event filter on the two address edits; eventFilter tells them
 * apart by object name and hands the current row's address to the partner link functions. TForm146
 * names this form as the target of its supplier jump, so the FormId is used beyond this class.
 */
#include "Unit95.h"

#include "OverviewPrints.h"
#include "PartnerLinks.h"
#include "UiEvents.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
// The ORSZ row names no list of its own; Parameters() gives the source as LookupTable and
// LookupField. The order of the rows is independent of the numbers in the names: DBEdit18 stands
// second.
constexpr TDataControl Form95Controls[] = {
    {"DBEdit1", TDataKind::Edit, "NEV", "Név", ""},
    {"DBEdit18", TDataKind::Edit, "TIP", "Típus", ""},
    {"DBLookupComboBox1", TDataKind::Lookup, "ORSZ", "Ország", ""},
    {"DBEdit2", TDataKind::Edit, "ADOSZ", "Adószám", ""},
    {"DBEdit3", TDataKind::Edit, "EUADOSZ", "EU - Adószám", ""},
    {"DBEdit4", TDataKind::Edit, "BSZLA", "Bankszámla szám", ""},
    {"DBEdit5", TDataKind::Edit, "KCIM", "Külföldi cím", ""},
    {"DBEdit6", TDataKind::Edit, "IRSZAM", "Ir. szám", ""},
    {"DBEdit7", TDataKind::Edit, "TELEP", "Település", ""},
    {"DBEdit8", TDataKind::Edit, "UTCA", "Utca", ""},
    {"DBEdit9", TDataKind::Edit, "HAZSZ", "Ház szám", ""},
    {"DBEdit10", TDataKind::Edit, "TEL", "Telefon", ""},
    {"DBEdit11", TDataKind::Edit, "FAX", "Fax", ""},
    {"DBEdit12", TDataKind::Edit, "EMAIL", "E-mail", ""},
    {"DBEdit13", TDataKind::Edit, "WWW", "Internet cím", ""},
    {"DBEdit14", TDataKind::Edit, "UINT", "Ügyintéző", ""},
    {"DBEdit15", TDataKind::Edit, "EA", "Egyéb - A", ""},
    {"DBEdit16", TDataKind::Edit, "EB", "Egyéb - B", ""},
    {"DBEdit17", TDataKind::Edit, "EC", "Egyéb - C", ""},
    {"DBMemo1", TDataKind::Memo, "MEGJ", "Megjegyzések /Leírások/", ""},
};
} // namespace

// The country list comes from MEGNEV of Orsz, while the partner row holds its value in ORSZ.
const TRecordViewParams& TForm95::Parameters() {
  static const TRecordViewParams params{
      .Top = {.Caption = "Partner adatok áttekintése:",
              .Table = "Partner",
              .Detail = "",
              .CountCaptionName = "Label1",
              .CountCaption = "Tárolt rekordok száma",
              .CountName = "Label2",
              .FilterBuilder = "TForm156",
              .FilterButton = "SpeedButton2",
              .FilterHint = "Szűrés|Megjelenítendő adatrekordok körének szűrése !",
              .PrintButton = "SpeedButton1",
              .PrintHint = "Nyomtatás|Aktuális adatrekord nyomtatása !"},
      .Controls = Form95Controls,
      .LookupTable = "Orsz",
      .LookupField = "MEGNEV"};
  return params;
}

// Both names have to exist in Form95Controls, because findChild's result is dereferenced without a
// test.
TForm95::TForm95() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form95");
  for (const char* name : {"DBEdit12", "DBEdit13"}) {
    QWidget* link = findChild<QWidget*>(name);
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  SetHint(findChild<QWidget*>("DBEdit12"), QStringLiteral("Üzenet küldése az e-mail címre !"));
  SetHint(findChild<QWidget*>("DBEdit13"), QStringLiteral("Cím behívása Internet programba !"));
}

// A click on the e-mail or web address opens it; the addresses are checked first, since
// they come from the shared database.
bool TForm95::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested first, so the cast is reached only for a mouse event; the button test then
  // keeps right and middle clicks out. TForm192 waits for a double click instead.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched->objectName() == "DBEdit12")
      Guarded(watched, [this] { OpenPartnerMail(RowText(Head(), "EMAIL")); });
    else if (watched->objectName() == "DBEdit13")
      Guarded(watched, [this] { OpenPartnerWeb(RowText(Head(), "WWW")); });
  }
  // An opened link does not swallow the event; the base class still sees it and gives the result.
  return TRecordViewForm::eventFilter(watched, event);
}

// NEV picks the partner to print; the grid view TForm97 makes the same call.
void TForm95::Print() {
  PrintRecordOn("TQuickReport96", Head(), "NEV");
}
