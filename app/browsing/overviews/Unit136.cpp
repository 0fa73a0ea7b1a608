/*
 * Shows one entry of Iktatas at a time and follows its reference to the predecessor entry. The
 * control table and the parameters go to TRecordViewForm, which reaches Print and JumpClicked
 * through their virtual overrides. Both start from Head(), so they act on the table the view
 * itself stands on, and a successful jump moves that table's current row.
 */
#include "Unit136.h"

#include "DataModule2.h"
#include "OverviewPrints.h"
#include "QvlTable.h"
#include "RegisterViews.h"
#include "SysExceptions.h"
#include "UiDialogs.h"
#include "Variants.h"
#include "ViewGuards.h"

namespace {
// Ties a control name to a column of Iktatas; a lookup row ends with the table and column its list
// comes from. DBEdit7 is named again as the jump field in Parameters(), so a renaming has to be
// made in both places.
constexpr TDataControl Form136Controls[] = {
    {"DBEdit1", TDataKind::Edit, "ISZ", "Iktatószám", ""},
    {"DBEdit2", TDataKind::Edit, "CIM", "Cím", ""},
    {"DBEdit3", TDataKind::Edit, "TARGY", "Tárgy", ""},
    {"DBLookupComboBox1", TDataKind::Lookup, "TIP", "Típus", "", 0, "T_I_tip", "TIP"},
    {"DBEdit4", TDataKind::Edit, "HIVSZ", "Hivatkozási szám", ""},
    {"DBLookupComboBox2", TDataKind::Lookup, "PARTNER", "Partner", "", 0, "T_I_partner", "PARTNER"},
    {"DBEdit5", TDataKind::Edit, "KMEG", "Kapja még", ""},
    {"DBLookupComboBox3", TDataKind::Lookup, "IRANY", "Irány", "", 0, "T_I_irany", "IRANY"},
    {"DBLookupComboBox4", TDataKind::Lookup, "ERKMOD", "Érkezés módja", "", 0, "T_I_erkmod",
     "ERKMOD"},
    {"DBEdit6", TDataKind::Edit, "ERKDAT", "Érkezés dátuma", "", 10},
    {"DBEdit7", TDataKind::Edit, "ELOZMENY", "Előzmény", ""},
    // Forwarding modes come from the arrival modes' list.
    {"DBLookupComboBox5", TDataKind::Lookup, "TOVMOD", "Továbbítás módja", "", 0, "T_I_erkmod",
     "ERKMOD"},
    {"DBEdit8", TDataKind::Edit, "TOVDAT", "Továbbítás dátuma", "", 10},
    {"DBEdit9", TDataKind::Edit, "KSZO", "Keresőszó", ""},
    {"DBEdit10", TDataKind::Edit, "MIDO", "Megőrzési idő", "", 10},
    {"DBEdit11", TDataKind::Edit, "DOSSZ", "Dosszié", "", 10},
    {"DBMemo1", TDataKind::Memo, "EGYEB", "Egyéb", ""},
};
const QString Attention = QStringLiteral("Figyelem:");
} // namespace

// Built on the first call and kept for the program's life, so the reference stays valid for the
// base class. Being static, it can be called in the constructor's initializer list, before the
// form exists.
const TRecordViewParams& TForm136::Parameters() {
  static const TRecordViewParams params{
      .Top = RegisterRecordTop({.Caption = "Iktatás adatok áttekintése:",
                                .Table = "Iktatas",
                                .CountCaption = "Tárolt iktatások száma",
                                .FilterBuilder = "TForm181",
                                .FilterButton = "SpeedButton2",
                                .FilterHint = "Szűrés|Iktatások körének szűrése !",
                                .PrintButton = "SpeedButton1",
                                .PrintHint = "Nyomtatás|Iktatás adatainak nyomtatása !",
                                .CancelledField = "STORNO"}),
      .Controls = Form136Controls,
      .ScrollEvent = TViewEvent::IktatasScroll,
      .Jump = TJumpField{"DBEdit7", "Ugrás az előzményre !"}};
  return params;
}

TForm136::TForm136() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form136");
}

void TForm136::Print() {
  PrintRecordOn("TQuickReport139", Head(), "ISZ");
}

// The predecessor's registry number, blanks around it ignored: the view moves to that
// entry; the index in force before comes back whether or not it is found.
void TForm136::JumpClicked() {
  const QString key = JumpText().trimmed();
  // Leaves before the index is touched, so an empty or blank-only text costs no search.
  if (key.isEmpty()) {
    MessageDlg(QStringLiteral("Nincs előzmény megadva !"), Attention, mbOK);
    return;
  }
  TQvlTable& registry = Head();
  bool found = false;
  // Declared outside the try block, so it lives until the function returns and also covers the
  // path through the handler.
  TIndexScope keep(registry);
  try {
    // FindKey searches by the index in force, so ISZ has to be set first. A jump text of " 12 " is
    // looked up as "12".
    registry.SetIndexName("ISZ");
    found = registry.FindKey({Variant(key.toStdString())});
  } catch (const EDatabaseError&) {
    // An error leaves found false, so the not-found message below follows this one.
    MessageDlg(QStringLiteral("Hiba történt !!!"), QStringLiteral("Iktatás keresés:"), mbOK);
  }
  if (!found) MessageDlg(QStringLiteral("Nem található az előzmény !"), Attention, mbOK);
}
