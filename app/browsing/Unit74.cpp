/*
 * Describes the subcontractor performance search by invoice number, on index SZLASZ of the AlvTelj
 * register; the constructor passes the spec to TSearchForm.
 */
#include "Unit74.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm74::Member() {
  static const TSearchSpec spec{.FormId = TForm74::FormId,
                                .Register = &SearchRegisters::AlvTelj,
                                .Index = "SZLASZ",
                                .KeyWords = "számla szám",
                                .Label1 = "Számla szám:",
                                .MaxLength = 20};
  return spec;
}

TForm74::TForm74() : TSearchForm(Member()) {}
