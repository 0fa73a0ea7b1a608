/*
 * Sets up the shared rename dialog for the MEGNEV field of the Termek table; the dialog's
 * behaviour lives in TRenameDialog, which gets its settings and texts here.
 */
#include "Unit43.h"

#include "DataModule2.h"
#include "ProgramData.h"

// The table is passed as a function, so constructing the dialog does not call DataModule2().
TForm43::TForm43()
    : TRenameDialog(QStringLiteral("Termék nevének módosítása:"),
                    {
                        []() -> TQvlTable& { return *DataModule2().tbl_Termek; },
                        "MEGNEV",
                        "MEGNEV",
                        35,
                        QStringLiteral("Megnevezés"),
                        QStringLiteral("Termék nevének megadása kötelező !!!"),
                        QStringLiteral("Termék adat módosítás:"),
                        QStringLiteral("Már szerepel ilyen nevű termék az adatállományban !!!"),
                        false,
                    }) {
  setObjectName("Form43");
}
