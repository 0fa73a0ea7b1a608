/*
 * Sets up the common rename dialog for the NEV field of Partner; the behaviour itself lies in
 * TRenameDialog. The table is passed as a function, so it is looked up when needed and not when
 * the dialog is built.
 */
#include "Unit22.h"

#include "DataModule2.h"
#include "ProgramData.h"

TForm22::TForm22()
    : TRenameDialog(QStringLiteral("Szállító nevének módosítása:"),
                    {
                        []() -> TQvlTable& { return *DataModule2().tbl_Partner; },
                        "NEV",
                        "NEV",
                        25,
                        QStringLiteral("Név"),
                        QStringLiteral("Partner nevének megadása kötelező !!!"),
                        QStringLiteral("Partner adat módosítás:"),
                        QStringLiteral("Már szerepel ilyen nevű partner az adatállományban !!!"),
                        true,
                    }) {
  setObjectName("Form22");
}
