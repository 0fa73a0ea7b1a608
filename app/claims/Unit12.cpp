/*
 * Points the shared key search at receivables, by invoice number SZLASZ.
 */
#include "Unit12.h"

const TKeySearchSpec TForm12::Spec = {
    FormId, "Vev_sz_k", "SZLASZ", "Követelés keresése:", "Számla szám", 20, "Követelés keresés:"};

TForm12::TForm12() : TKeySearchDialog(Spec) {}
