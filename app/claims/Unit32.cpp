/*
 * Points the shared key search at subcontractor performances. The key is SZLASZ, the same field
 * the register descriptor names for this kind.
 */
#include "Unit32.h"

const TKeySearchSpec TForm32::Spec = {FormId,
                                      "Alv_telj",
                                      "SZLASZ",
                                      "Teljesítmény keresése:",
                                      "Számla szám",
                                      20,
                                      "Teljesítmény keresés:"};

TForm32::TForm32() : TKeySearchDialog(Spec) {}
