/*
 * Sets up the common checked-field dialog for BSZLA. As in TForm19, the mask has three groups of
 * eight digits and CheckBankAccountNumber decides; keep the two alike.
 */
#include "Unit24.h"

#include "CheckDigits.h"
#include "DataModule2.h"
#include "ProgramData.h"

TForm24::TForm24()
    : TCheckedFieldDialog(QStringLiteral("Szállító bankszámla számának módosítása:"),
                          {[]() -> TQvlTable& { return *DataModule2().tbl_Partner; }, "BSZLA",
                           "MaskEdit2", QStringLiteral("99999999-99999999-99999999;1; "),
                           QStringLiteral("Bankszámla szám"), &CheckBankAccountNumber,
                           QStringLiteral("Hibás a bankszámla szám !!!")}) {
  setObjectName("Form24");
}
