/*
 * Describes the diary's record view as constant data and adds its printout. The base form receives
 * the table, captions, buttons and controls through Parameters(). Print combines the texts on
 * screen with the OK flag of the table's current row.
 */
#include "Unit174.h"
#include "Diary.h"
#include "Unit175.h"

#include "DbControls.h"
#include "DbFields.h"
#include "QuickRep.h"
#include "QvlTable.h"

namespace {
// OK has no control in this list, which is why Print asks the table for it.
constexpr TDataControl Controls[] = {
    {"DBEdit1", TDataKind::Edit, "DAT", "Dátum", "", 12},
    {"DBEdit2", TDataKind::Edit, "TIME", "Időpont", "", 7},
    {"DBEdit4", TDataKind::Edit, "SZOV", "Szöveg", "", 52},
    {"DBMemo1", TDataKind::Memo, "LEIR", "Leírás", ""},
};

// Tries an edit first, then a memo. An unknown name gives an empty string, so a mistyped one
// prints as a blank and raises nothing.
QString ControlText(const QWidget& form, const char* name) {
  if (auto* edit = form.findChild<TDBEdit*>(name)) return edit->text();
  if (auto* memo = form.findChild<TDBMemo*>(name)) return memo->Text();
  return QString();
}
} // namespace

const TRecordViewParams& TForm174::Parameters() {
  // Built at the first call and kept until the program ends, so the returned reference stays valid
  // for the base form.
  static const TRecordViewParams params{
      .Top = {.Caption = "Határidő napló bejegyzések áttekintése:",
              .Table = "HINaplo",
              .Detail = "",
              .CountCaptionName = "Label6",
              .CountCaption = "Naplóbejegyzések száma",
              .CountName = "Label7",
              .FilterBuilder = "",
              .FilterButton = "SpeedButton2",
              .FilterHint = "",
              .PrintButton = "SpeedButton1",
              .PrintHint = "Nyomtatás|Adatok nyomtatása !",
              .RefreshButton = false},
      .Controls = Controls};
  return params;
}

TForm174::TForm174() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form174");
}

// The report takes the values the controls show; it reads no table itself.
void TForm174::Print() {
  // A new report for each print; it lives until the modal preview has returned.
  const std::unique_ptr<TQuickReport> report = MakeQuickReport175();
  const bool done = DiaryTable().FieldByName("OK")->AsBoolean();
  FillQuickReport175(*report, {ControlText(*this, "DBEdit1"), ControlText(*this, "DBEdit2"),
                               done ? QStringLiteral("Igen") : QStringLiteral("Nem"),
                               ControlText(*this, "DBEdit4"), ControlText(*this, "DBMemo1")});
  report->PreviewModal();
}
