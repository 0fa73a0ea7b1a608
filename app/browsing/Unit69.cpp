/*
 * Sets up the receivables search by invoice date for the TSearchForm base.
 */
#include "Unit69.h"

#include "SearchRegisters.h"

const TSearchSpec& TForm69::Member() {
  // MaxLength is 10 here, against 20 for the invoice number and 40 for the customer.
  static const TSearchSpec spec{.FormId = TForm69::FormId,
                                .Register = &SearchRegisters::VevSzK,
                                .Index = "SZLAKELET",
                                .KeyWords = "számla kelte",
                                .Label1 = "Számla kelte:",
                                .MaxLength = 10};
  return spec;
}

TForm69::TForm69() : TSearchForm(Member()) {}
