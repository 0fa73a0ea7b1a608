/*
 * Connects the shared partner layout to the current row of dsr_Partner. One function binds the
 * edits, the country combo and the memo to their fields, the other prepares the navigator over the
 * same source, so moving with it changes what the controls show. Both expect a layout on which
 * setupUi has already run.
 */
#include "PartnerRecord.h"

#include "ui_Unit21.h"

#include "DataModule2.h"
#include "NavigatorHints.h"
#include "ProgramData.h"
#include "UiControls.h"

void BindPartnerRecord(Ui::TForm21Ui& ui, bool readOnly) {
  TDataModule2& data = DataModule2();
  const std::pair<TDBEdit*, const char*> edits[] = {
      {ui.DBEdit1, "NEV"},     {ui.DBEdit18, "TIP"},  {ui.DBEdit2, "ADOSZ"},
      {ui.DBEdit3, "EUADOSZ"}, {ui.DBEdit4, "BSZLA"}, {ui.DBEdit5, "KCIM"},
      {ui.DBEdit6, "IRSZAM"},  {ui.DBEdit7, "TELEP"}, {ui.DBEdit8, "UTCA"},
      {ui.DBEdit9, "HAZSZ"},   {ui.DBEdit10, "TEL"},  {ui.DBEdit11, "FAX"},
      {ui.DBEdit12, "EMAIL"},  {ui.DBEdit13, "WWW"},  {ui.DBEdit14, "UINT"},
      {ui.DBEdit15, "EA"},     {ui.DBEdit16, "EB"},   {ui.DBEdit17, "EC"},
  };
  for (const auto& [edit, field] : edits) {
    edit->SetDataSource(data.dsr_Partner);
    edit->SetDataField(field);
    edit->SetReadOnly(readOnly);
    EnterToNextControl(edit);
  }
  // Runs after the general loop because that loop has just set these three from readOnly; placed
  // before it, the editing form would make them writable again.
  for (TDBEdit* identity : {ui.DBEdit1, ui.DBEdit2, ui.DBEdit4})
    identity->SetReadOnly(true);
  // The list first, so that the bound key finds its row when the field is first shown.
  ui.DBLookupComboBox1->SetListSource(data.dsr_Orsz);
  ui.DBLookupComboBox1->SetKeyField("MEGNEV");
  ui.DBLookupComboBox1->SetListField("MEGNEV");
  ui.DBLookupComboBox1->SetDataSource(data.dsr_Partner);
  ui.DBLookupComboBox1->SetDataField("ORSZ");
  ui.DBLookupComboBox1->SetReadOnly(readOnly);
  EnterToNextControl(ui.DBLookupComboBox1);
  // The memo gets no EnterToNextControl, so Enter remains available for new lines.
  ui.DBMemo1->SetDataSource(data.dsr_Partner);
  ui.DBMemo1->SetDataField("MEGJ");
  ui.DBMemo1->SetReadOnly(readOnly);
  ui.DBMemo1->SetScrollBars(ssVertical);
}

void BindPartnerNavigator(Ui::TForm21Ui& ui, std::initializer_list<TNavigateBtn> buttons) {
  TDBNavigator& navigator = *ui.DBNavigator1;
  navigator.SetDataSource(DataModule2().dsr_Partner);
  navigator.SetVisibleButtons(buttons);
  navigator.SetConfirmDelete(false);
  // The common hints go in first, since the SetHint calls below replace two of them.
  SetNavigatorHints(navigator);
  // The partner forms say "Tárolás" and "Elvetés" where the others say "Tárol" and "Elvet".
  navigator.SetHint(nbPost, QStringLiteral("Tárolás|Tárolás !"));
  navigator.SetHint(nbCancel, QStringLiteral("Elvetés|Elvetés !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
}
