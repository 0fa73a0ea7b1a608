/*
 * Ties the controls of one product layout to the data module and rereads the two lists behind its
 * lookup boxes. The edits, lookups, memo, image and navigator share dsr_Termek, so they all follow
 * the same current row. The lookups also draw their items from the type and maker sources, which
 * RefreshProductLists brings up to date.
 */
#include "ProductRecord.h"

#include "ui_Unit42.h"

#include "DataModule2.h"
#include "EntryInputs.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiControls.h"

void BindProductRecord(Ui::TForm42Ui& ui, bool readOnly,
                       std::initializer_list<TNavigateBtn> buttons) {
  TDataModule2& data = DataModule2();
  const std::pair<TDBEdit*, const char*> edits[] = {
      {ui.DBEdit1, "MEGNEV"}, {ui.DBEdit2, "EGYEB"}, {ui.DBEdit3, "BAR"},     {ui.DBEdit4, "AKTK"},
      {ui.DBEdit5, "RTTSZ"},  {ui.DBEdit6, "KERT"},  {ui.DBEdit7, "KERTDAT"},
  };
  for (const auto& [edit, field] : edits) {
    edit->SetDataSource(data.dsr_Termek);
    edit->SetDataField(field);
    // When readOnly is false, DBEdit2 (EGYEB) is the one edit of the seven that accepts typing.
    edit->SetReadOnly(readOnly || edit != ui.DBEdit2);
    EnterToNextControl(edit);
  }
  // The stock figures, which only stock movements change, look as on the entry form.
  for (TDBEdit* stock : {ui.DBEdit3, ui.DBEdit4, ui.DBEdit5, ui.DBEdit6, ui.DBEdit7})
    ShadeInput(*stock, Colors::SkyBlue);
  const std::tuple<TDBLookupComboBox*, TDataSource*, const char*> lookups[] = {
      {ui.DBLookupComboBox1, data.dsr_Termek_tip, "TIP"},
      {ui.DBLookupComboBox2, data.dsr_Termek_gyarto, "GYARTO"},
  };
  for (const auto& [lookup, list, field] : lookups) {
    // The list first, so that the bound key finds its row when the field is first shown.
    lookup->SetListSource(list);
    // Key and shown field are the same, so Termek holds the type or maker text itself, not a
    // number pointing to a list row.
    lookup->SetKeyField(field);
    lookup->SetListField(field);
    lookup->SetDataSource(data.dsr_Termek);
    lookup->SetDataField(field);
    lookup->SetReadOnly(readOnly);
    EnterToNextControl(lookup);
  }
  ui.DBMemo1->SetDataSource(data.dsr_Termek);
  ui.DBMemo1->SetDataField("LEIRAS");
  ui.DBMemo1->SetReadOnly(readOnly);
  ui.DBMemo1->SetScrollBars(ssVertical);
  ui.DBImage1->SetDataSource(data.dsr_Termek);
  ui.DBImage1->SetDataField("FOTO");

  TDBNavigator& navigator = *ui.DBNavigator1;
  navigator.SetDataSource(data.dsr_Termek);
  navigator.SetVisibleButtons(buttons);
  navigator.SetConfirmDelete(false);
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
}

void RefreshProductLists() {
  TDataModule2& data = DataModule2();
  data.tbl_Termek_tip->Refresh();
  data.tbl_Termek_gyarto->Refresh();
}
