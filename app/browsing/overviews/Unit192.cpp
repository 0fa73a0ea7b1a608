/*
 * Shows one contact of Cimtar and turns its e-mail and web fields into links. The constructor
 * marks the two edits and installs the form as their event filter; eventFilter then recognises
 * them by object name and reads the address from the current row. The same two names therefore run
 * through the control table, the constructor and the filter, and have to change together.
 */
#include "Unit192.h"

#include "OverviewPrints.h"
#include "PartnerLinks.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QEvent>

namespace {
constexpr TDataControl Form192Controls[] = {
    {"DBEdit1", TDataKind::Edit, "NEV", "Név", ""},
    {"DBEdit2", TDataKind::Edit, "TIP", "Típus", ""},
    {"DBEdit3", TDataKind::Edit, "IRSZ", "Ir. szám", ""},
    {"DBEdit4", TDataKind::Edit, "TELEP", "Település", ""},
    {"DBEdit5", TDataKind::Edit, "UTCA", "Utca", ""},
    {"DBEdit6", TDataKind::Edit, "HAZSZ", "Ház szám", ""},
    {"DBEdit7", TDataKind::Edit, "TEL", "Telefon", ""},
    {"DBEdit8", TDataKind::Edit, "FAX", "Fax", ""},
    {"DBEdit9", TDataKind::Edit, "EMAIL", "E-mail", ""},
    {"DBEdit10", TDataKind::Edit, "WWW", "Internet", ""},
    {"DBEdit11", TDataKind::Edit, "EA", "Egyéb - A", ""},
    {"DBEdit12", TDataKind::Edit, "EB", "Egyéb - B", ""},
    {"DBEdit13", TDataKind::Edit, "EC", "Egyéb -C", ""},
    {"DBMemo1", TDataKind::Memo, "LEIRAS", "Leírás", ""},
};
} // namespace

// The recount flag is set here as in the grid view TForm194, while the filter builder TForm193 is
// named in this view alone.
const TRecordViewParams& TForm192::Parameters() {
  static const TRecordViewParams params{.Top = {.Caption = " Címtár megjelenítés:",
                                                .Table = "Cimtar",
                                                .Detail = "",
                                                .CountCaptionName = "Label1",
                                                .CountCaption = "Tárolt rekordok száma",
                                                .CountName = "Label2",
                                                .FilterBuilder = "TForm193",
                                                .FilterButton = "SpeedButton2",
                                                .FilterHint = "Szűrés|Címtár szűrése !",
                                                .PrintButton = "SpeedButton1",
                                                .PrintHint = "Nyomtatás|Adatok nyomtatása !",
                                                .RecountOnEveryButton = true},
                                        .Controls = Form192Controls};
  return params;
}

// The base constructor has to have built the edits by now: findChild returns null for a name it
// does not know, and the result is used at once.
TForm192::TForm192() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form192");
  for (const char* name : {"DBEdit9", "DBEdit10"}) {
    QWidget* link = findChild<QWidget*>(name);
    link->setCursor(Qt::PointingHandCursor);
    // Without this the double clicks would go straight to the edit and never reach eventFilter
    // below.
    link->installEventFilter(this);
  }
  SetHint(findChild<QWidget*>("DBEdit9"),
          QStringLiteral("E-mail küldése a megadott címre|Dupla click: E-mail küldése a megadott "
                         "címre !"));
  // The user's default browser opens the address, whichever it is.
  SetHint(findChild<QWidget*>("DBEdit10"),
          QStringLiteral("Cím behívása böngészőbe|Dupla click: Cím behívása böngészőbe !"));
}

// A double click on the e-mail or web address opens it; the addresses come from the shared
// database, so only mail and web addresses pass.
bool TForm192::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched->objectName() == "DBEdit9")
      Guarded(watched, [this] { OpenContactMail(RowText(Head(), "EMAIL")); });
    else if (watched->objectName() == "DBEdit10")
      Guarded(watched, [this] { OpenContactWeb(RowText(Head(), "WWW")); });
  }
  // The event goes on to the base class in every case, and its answer decides whether the edit
  // still gets it.
  return TRecordViewForm::eventFilter(watched, event);
}

// NEV picks the contact: with O'Brien Ltd. current, the report shows that contact alone even under
// a filter.
void TForm192::Print() {
  PrintRecordOn("TQuickReport191", Head(), "NEV");
}
