/*
 * Supplies the shared deletion form with the caption, empty-register text and label for other
 * claims.
 */
#include "Unit37.h"

TForm37::TForm37()
    : TClaimDeleteForm(
          QStringLiteral("Egyéb követelés - kötelezettség adatok törlése:"), FormId,
          {TClaimKind::Other,
           QStringLiteral("Üres az üres az egyéb követelés - kötelezettség adattábla !"),
           {{"Label4", "Kelte"}}}) {}
