// The invoice entry forms on the shots' program database: the incoming invoice (TForm25)
// with a supplier chosen, the head typed in and three items staged with their totals, and
// the outgoing invoice (TForm4) empty.
#include "ShotCatalog.h"

#include "DbControls.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "ShotDatabase.h"
#include "Unit25.h"
#include "Unit4.h"

namespace {

// Registers the invoice forms during static initialisation and fills one of them in as a user
// would. StageThree is handed over only by its address, so nothing is typed until the script is
// run on an open form. It finds the controls by object name through one FormDriver, completes the
// head first and then sends each item through the same entry line.
void StageThree(QWidget& form) {
  FormDriver driver(form);
  auto& lookup = driver.Find<TDBLookupComboBox>("DBLookupComboBox1");
  driver.Focus("DBLookupComboBox1");
  // The supplier has to be in the lookup's list already, since indexOf gives -1 for a missing
  // name.
  lookup.SelectItem(lookup.Items().indexOf("Kovács és Társa Kft"));
  driver.Focus("Edit8");
  driver.Type("Edit8", "KT-2015/0117");
  driver.Find<TMaskEdit>("MaskEdit1").SetText("2015.05.04");
  driver.Find<TMaskEdit>("MaskEdit2").SetText("2015.05.04");
  driver.Find<TMaskEdit>("MaskEdit3").SetText("2015.05.12");
  driver.Choose("ComboBox1", "Átutalás -   8 nap");
  driver.Type("Edit11", "R-88");
  struct TItem {
    const char *Article, *Description, *Quantity, *Price, *Rate, *Remark;
  };
  const TItem items[] = {{"CS-0610", "Csavar M6x10, horganyzott", "200", "12", "27", ""},
                         {"AL-06", "Alátét M6", "200", "3", "27", ""},
                         {"SZ-1", "Szállítási díj", "1", "4500", "27", "futár"}};
  for (const TItem& item : items) {
    driver.Find<QLineEdit>("Edit14").setText(item.Article);
    driver.Find<QLineEdit>("Edit15").setText(QString::fromUtf8(item.Description));
    driver.Find<TMaskEdit>("MaskEdit4").SetText(item.Quantity);
    driver.Find<TMaskEdit>("MaskEdit5").SetText(item.Price);
    driver.Find<TMaskEdit>("MaskEdit7").SetText(item.Rate);
    driver.Find<QLineEdit>("Edit22").setText(QString::fromUtf8(item.Remark));
    // QLineEdit's setText emits no editingFinished, so the line is completed by a direct call
    // before the button is pressed.
    static_cast<TInvoiceEditForm&>(form).CompleteItemLine();
    driver.Press("BitBtn2");
  }
}

const bool InvoiceShotsAdded =
    AddShotForm("TForm25", {&CreateShotForm<TForm25>, {{"staged", &StageThree}}}) &&
    AddShotForm("TForm4", {&CreateShotForm<TForm4>, {}});

} // namespace
