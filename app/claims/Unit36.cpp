/*
 * Binds the shared key search dialog to Egy_Kov_Kot and its BIZONYLAT key.
 */
#include "Unit36.h"

const TKeySearchSpec TForm36::Spec = {
    FormId, "Egy_Kov_Kot",         "BIZONYLAT", "Köv. - Köt. keresése:", "Bizonylat szám",
    30,     "Köv. - Köt. keresés:"};

TForm36::TForm36() : TKeySearchDialog(Spec) {}
