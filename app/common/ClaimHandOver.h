// The hand-over of an invoice to a claim entry form: an invoice picker or an invoice entry
// or modification form fills the receivable or payable entry form with the invoice's data
// and shows it; the entry form then stores one claim, marks the invoice (FELD) and closes.
#pragma once

#include <QString>

class TQvlTable;

// What an invoice gives its claim. Amounts are the shortest decimal text of the stored
// float ("1000", "270").
struct InvoiceHandOver {
  QString Number;      // SZLASZ
  QString Date;        // SZLAKELET
  QString DueDate;     // FIZHI
  QString PaymentMode; // FIZMOD
  QString Gross;       // SUMBR
  QString Vat;         // SUMAFA
  QString Partner;     // VEVO or SZALL
};

// The hand-over values of invoice's current row; partnerField is "VEVO" or "SZALL".
InvoiceHandOver InvoiceHandOverOf(TQvlTable& invoice, const char* partnerField);

// The shortest decimal text of an amount ("1000" for 1000.0, "12.5").
QString AmountText(double value);

// Implemented by the receivable and payable entry forms (TForm8, TForm14).
class IClaimHandOver {
public:
  // Writes the invoice into the head inputs: number, dates, payment mode, amounts, the
  // partner (Partner positioned on it, the address line shown when the lookup shows it),
  // "0" settled, the notification ticked, the settlement inputs empty.
  virtual void FillFromInvoice(const InvoiceHandOver& invoice) = 0;

protected:
  ~IClaimHandOver() = default;
};
