/*
 * Describes the payables search by supplier: a fixed spec tied to index SZALL, handed to
 * TSearchForm on construction.
 */
#include "Unit73.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm73::Member() {
  // Leading opens with the Index column, SZALL; change both together.
  static const TSearchSpec spec{.FormId = TForm73::FormId,
                                .Register = &SearchRegisters::SzallSzT,
                                .Index = "SZALL",
                                .KeyWords = "szállító",
                                .Label1 = "Szállító:",
                                .MaxLength = 40,
                                .Leading = {"SZALL", "SZLAKELET", "SZLASZ"},
                                .RestFrom = "FIZHI"};
  return spec;
}

TForm73::TForm73() : TSearchForm(Member()) {}
