/*
 * Sets the shared deletion form to the subcontract register, passing two more settings than
 * TForm13 and TForm16.
 */
#include "Unit33.h"

TForm33::TForm33()
    : TClaimDeleteForm(QStringLiteral("Alvállalkozói teljesítmények törlése:"), FormId,
                       {TClaimKind::Subcontract,
                        QStringLiteral("Üres az alvállalkozói teljesítmény adattábla !"),
                        {},
                        QStringLiteral("Követelés törlése !")}) {}
