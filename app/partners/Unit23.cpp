/*
 * Sets up the common checked-field dialog for ADOSZ. Mask and check function match those of
 * TForm19, so a change to either belongs in both places.
 */
#include "Unit23.h"

#include "CheckDigits.h"
#include "DataModule2.h"
#include "ProgramData.h"

TForm23::TForm23()
    : TCheckedFieldDialog(QStringLiteral("Szállító adószámának módosítása:"),
                          {[]() -> TQvlTable& { return *DataModule2().tbl_Partner; }, "ADOSZ",
                           "MaskEdit1", QStringLiteral("99999999-9-99;1; "),
                           QStringLiteral("Adószám"), &CheckTaxNumber,
                           QStringLiteral("Hibás az adószám !!!")}) {
  setObjectName("Form23");
}
