/*
 * Points the shared key search at payables, by invoice number SZLASZ.
 */
#include "Unit17.h"

const TKeySearchSpec TForm17::Spec = {
    FormId, "Szall_sz_t", "SZLASZ", "Tartozás keresése:", "Számla szám", 20, "Tartozás keresés:"};

TForm17::TForm17() : TKeySearchDialog(Spec) {}
