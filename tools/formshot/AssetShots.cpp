// The strict-accounting and low-value asset forms on the shots' program database:
// registration (TForm182) half filled, cancellation (TForm40) on a cancelled batch.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit182.h"
#include "Unit39.h"

namespace {

// Fills the fields through the driver and leaves the focus in MaskEdit2, so the shot shows a form
// still being worked on.
void HalfFillAsset(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit2", "L-2015/014");
  driver.Type("Edit3", "Íróasztal, tölgy");
  driver.Type("Edit4", "SZ-00417");
  driver.Type("MaskEdit1", "2015");
  driver.Focus("MaskEdit2");
}

// The batch is added only when the table is empty, so a row already there is shown as it is. It
// has to be posted before the form is created.
QWidget& CancelledBatchForm() {
  TQvlTable& batches = *ShotDataModule().tbl_Szig_sz_ny;
  if (batches.IsEmpty()) {
    batches.Append();
    const std::pair<const char*, const char*> fields[] = {
        {"NY_NEV", "Szállítólevél"}, {"NY_SZAMJEL", "SZL-A"},    {"NY_SORSZ_TOL", "0001"},
        {"NY_SORSZ_IG", "0050"},     {"BESZKELT", "2015.02.03"}, {"BESZBIZSZ", "SZ-2015/11"},
        {"HVETKELT", "2015.02.10"},  {"FELHKELT", "    .  .  "}, {"KISKELT", "    .  .  "}};
    batches.FieldByName("SORSZ")->SetAsInteger(1);
    for (const auto& [field, value] : fields)
      batches.FieldByName(field)->SetAsString(value);
    // Marks the batch as cancelled, the state this form is to be shown in.
    batches.FieldByName("STORNVA")->SetAsBoolean(true);
    batches.Post();
  }
  return CreateShotForm<TForm40>();
}

// Initializing this constant registers both forms without any call from elsewhere. TForm40 is
// added only if adding TForm182 returned true.
const bool AssetShotsAdded =
    AddShotForm("TForm182", {&CreateShotForm<TForm182>, {{"half-filled", &HalfFillAsset}}}) &&
    AddShotForm("TForm40", {&CancelledBatchForm, {}});

} // namespace
