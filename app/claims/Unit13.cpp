/*
 * Sets the shared deletion form to work on the receivables register.
 */
#include "Unit13.h"

TForm13::TForm13()
    : TClaimDeleteForm(QStringLiteral("Vevőkkel szembeni követelés törlése:"), FormId,
                       {TClaimKind::Receivable, QStringLiteral("Üres a követelés adattábla !")}) {}
