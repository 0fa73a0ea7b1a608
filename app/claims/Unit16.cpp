/*
 * Sets the shared deletion form to work on the payables register.
 */
#include "Unit16.h"

TForm16::TForm16()
    : TClaimDeleteForm(QStringLiteral("Szállítókkal szembeni tartozás törlése:"), FormId,
                       {TClaimKind::Payable, QStringLiteral("Üres a tartozás adattábla !")}) {}
