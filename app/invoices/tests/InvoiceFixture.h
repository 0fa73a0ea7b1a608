// The fixture of the invoice entry tests: two partners, an entry form opened through the
// form driver, and the steps a user takes on it (partner, head, items typed and staged).
#pragma once

#include "AppFormFixture.h"
#include "DbControls.h"
#include "DetailStaging.h"
#include "FormDriver.h"
#include "InvoiceEntryForm.h"
#include "MaskEdit.h"
#include "TableLookups.h"

#include <functional>
#include <memory>

const QString Title = "Számla adatok felvétele:";
const QString MissingItem = "Nincsenek megadva a számla tétel szükséges adatai !!!";

struct TItem {
  QString Description, Quantity, Price, Rate;
};

class InvoiceFixture : public AppFormFixture {
protected:
  void SetUp() override {
    AppFormFixture::SetUp();
    Seed("Partner", {"NEV", "TIP", "ADOSZ", "BSZLA", "IRSZAM", "TELEP", "UTCA", "HAZSZ"},
         {{"Kovács Kft", "Szállító", "12345676-1-23", "11773016-11111018", "1111", "Budapest",
           "Fő utca", "1"},
          {"Vevő Bt", "Vevő", "87654321-2-42", "", "7400", "Kaposvár", "Ady u.", "3"}});
  }
  template <typename TForm> TInvoiceEntryForm& Open() {
    Form = &Forms::Register<TForm>();
    Driver = std::make_unique<FormDriver>(*Form);
    Driver->Show();
    return *Form;
  }
  TQvlTable& Staging() { return *(DataModule.get()->*Form->Direction().Staging); }
  void Mask(const char* name, const QString& text) { Driver->Find<TMaskEdit>(name).SetText(text); }
  QString Trimmed(const char* name) { return Driver->Text(name).trimmed(); }
  void ChoosePartner(const QString& name) {
    auto& lookup = Driver->Find<TDBLookupComboBox>("DBLookupComboBox1");
    Driver->Focus("DBLookupComboBox1");
    lookup.SelectItem(lookup.Items().indexOf(name));
    Driver->Focus("Edit8");
  }
  void FillHead(const QString& partner = "Kovács Kft") {
    ChoosePartner(partner);
    Driver->Find<QLineEdit>("Edit8").setText("SZ-2015/1");
    Driver->Choose("ComboBox1", "Átutalás -   8 nap");
  }
  // Types the item as a user does, leaving each input, and stages it.
  void StageItem(const TItem& item) {
    Driver->Focus("Edit15");
    Driver->Find<QLineEdit>("Edit15").setText(item.Description);
    const std::pair<const char*, QString> masks[] = {
        {"MaskEdit4", item.Quantity}, {"MaskEdit5", item.Price}, {"MaskEdit7", item.Rate}};
    for (const auto& [name, text] : masks) {
      Driver->Focus(name);
      Mask(name, text);
    }
    Driver->Focus("Edit22");
    Driver->Press("BitBtn2");
  }
  void StageFour() {
    FillHead();
    for (const TItem& item : {TItem{"Csavar", "10", "100", "27"}, TItem{"Anya", "2", "50", "27"},
                              TItem{"Alátét", "3", "1200", "27"}, TItem{"Szeg", "1", "250", "5"}})
      StageItem(item);
    Settle();
  }
  // The engine's deferred unlock gives the tables back a moment after the posts; deletes
  // wait for it as a user answering the retry question would.
  void Settle() {
    SettleLocks(Staging());
    SettleLocks(*DataModule->tbl_AZ_tmp);
  }
  std::vector<std::string> Column(const char* field) { return ColumnOf(Staging(), field); }
  int AzRows() {
    DataModule->tbl_AZ_tmp->Refresh();
    return DataModule->tbl_AZ_tmp->RecordCount();
  }
  int AllStagedRows() { return AppFixture::AllStagedRows(Staging()); }
  // Every stored item, whatever head the item table's master link stands on; the link is
  // put back.
  static int AllItemRows(TQvlTable& items) {
    TDataSource* master = items.MasterSource();
    const std::string fields = items.MasterFields();
    items.SetMasterFields(std::string());
    items.SetMasterSource(nullptr);
    items.Refresh();
    const int rows = ViewCount(items);
    items.SetMasterSource(master);
    items.SetMasterFields(fields);
    return rows;
  }
  QStringList Totals() {
    return {Driver->Text("Edit1"), Driver->Text("Edit9"), Driver->Text("Edit10")};
  }

  TInvoiceEntryForm* Form = nullptr;
  std::unique_ptr<FormDriver> Driver;
};
