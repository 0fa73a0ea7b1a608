// The field lists that two builders share but for the partner's label: the incoming and
// outgoing invoices (supplier or buyer first), and the receivables and debts (buyer or
// supplier in seventh place).
#pragma once

#include "FilterText.h"

#include <array>

constexpr std::array<TFilterLabel, 18> InvoiceFilterLabels(TFilterLabel partner) {
  return {{partner,
           {"Adószám", "ADOSZ", false},
           {"Bankszámla szám", "BANKSZLA", false},
           {"Ir. szám", "IRSZ", false},
           {"Település", "TELEP", false},
           {"Utca", "UTCA", false},
           {"Ház szám", "HAZSZ", false},
           {"Számla szám", "SZLASZ", false},
           {"Számla kelte", "SZLAKELET", false},
           {"Teljesítés kelte", "TKELET", false},
           {"Fizetési határidő", "FIZHI", false},
           {"Fizetés módja", "FIZMOD", false},
           {"Rendelés szám", "RENDSZAM", false},
           {"Szállítólevél szám", "SZLEVSZ", false},
           {"Kereskedő azonosító", "KERESKAZ", false},
           {"Nettó összesen", "SUMNETT", true},
           {"Áfa összesen", "SUMAFA", true},
           {"Bruttó összesen", "SUMBR", true}}};
}

constexpr std::array<TFilterLabel, 9> ClaimFilterLabels(TFilterLabel partner) {
  return {{{"Számla száma", "SZLASZ", false},
           {"Számla kelte", "SZLAKELET", false},
           {"Fizetési határidő", "FIZHI", false},
           {"Fizetés módja", "FIZMOD", false},
           {"Bruttó végösszeg", "SUMBR", true},
           {"ÁFA végösszeg", "SUMAFA", true},
           partner,
           {"Kiegyenlítve össz.", "KIEGY", true},
           {"Még fizetendő", "MEGFIZ", true}}};
}
