// TClaimEntryForm: the entry of a claim of one of the four registers with its settlement
// items. Items are staged under this showing's key (TDetailStaging) as they are added; a
// store writes the head row, copies the staged items into the settlement table with the
// head's key, discards them and takes a new key. The member supplies its layout (its
// UnitNN.ui, control names as the family shares them) and a parameter set: the register,
// the store checks in order, the head fields in their write order, and for the receivable
// and payable members the hand-over forms and the invoice table of a pre-filled opening.
//
// Pre-filled: while one of the member's hand-over forms shows, the form was filled from an
// invoice (FillFromInvoice) before it was shown: opening keeps the inputs, "Elvet" writes
// the invoice's values again, a store marks the invoice (FELD) and closes the form, and
// closing without a store cancels the invoice row's pending edit.
//
// Derived head fields: KIEGY is the settled sum (Edit2, added in 64 bits), MEGFIZ the value
// less it, SUMKIEGY true when MEGFIZ is 0 or less (an overpaid claim reads settled, as the
// modification forms and the overdue reminders read it).
#pragma once

#include "ClaimHandOver.h"
#include "ClaimRegister.h"
#include "UiForms.h"
#include "Variants.h"

#include <QString>

#include <memory>
#include <string_view>
#include <vector>

class QCheckBox;
class TDataModule2;
class TQvlTable;
class QComboBox;
class QLabel;
class QLineEdit;
class TDBGrid;
class TDBLookupComboBox;
class TClaimItemInputs;
class TDetailStaging;
class TMaskEdit;

class TClaimEntryForm : public TOrmForm, public IClaimHandOver {
  Q_OBJECT

public:
  // One store check: Kind on the named control fails with Message.
  enum class TCheckKind {
    Blank,     // trimmed text empty (edits and the lookup)
    NoDate,    // a date mask with nothing typed
    BadDate,   // a date mask holding other than digits and dots
    NoAmount,  // an amount mask with nothing typed
    BadAmount, // an amount mask whose trimmed text holds other than digits
  };
  struct TStoreCheck {
    TCheckKind Kind;
    const char* Control;
    const char* Message;
  };
  // Where a head field's value comes from.
  enum class TSource {
    Text,     // an edit's or a mask's text, or a combo's text, as typed
    Amount,   // float of a mask's trimmed text
    Lookup,   // the partner lookup's text
    Settled,  // KIEGY
    Remains,  // MEGFIZ
    Finished, // SUMKIEGY
    Checked,  // the check box
  };
  struct THeadField {
    const char* Field;
    TSource Source;
    const char* Control = nullptr;
  };
  struct TClaimSetup {
    TClaimKind Kind;
    std::vector<TStoreCheck> Checks;
    std::vector<THeadField> Fields;
    const char* ValueControl; // the mask of the gross total or the value
    // The pre-filled opening (receivables and payables only).
    std::vector<std::string_view> HandOverForms;
    TQvlTable* TDataModule2::*Invoice = nullptr;
  };

  // The receivable's or the payable's parameter set: the invoice's head inputs checked in
  // their order (partnerMessage sixth), written with the partner field of the register.
  static TClaimSetup InvoiceClaim(TClaimKind kind, const char* partnerMessage,
                                  std::vector<std::string_view> handOverForms,
                                  TQvlTable* TDataModule2::*invoice);

  TClaimEntryForm(const QString& caption, QWidget* content, TClaimSetup setup);
  ~TClaimEntryForm() override;

  void FillFromInvoice(const InvoiceHandOver& invoice) override;

  // The handlers, as the buttons, the pop-up item and the lookup's exit run them.
  void AddItem();
  void RemoveItem();
  void Store();
  void Discard();
  bool PreFilled() const;
  const TDetailStaging& Staging() const { return *FStaging; }

protected:
  void FormShow() override;
  void FormClose() override;

private:
  template <typename T> T* Control(const char* name) const;
  void ClearInputs();
  void ClearItemInputs();
  void ShowAddress();
  void ShowStagedCount();
  bool CheckFails(const TStoreCheck& check) const;
  Variant FieldValue(const THeadField& field) const;
  double Value() const;
  qint64 Settled() const;
  TQvlTable& InvoiceTable() const;

  TClaimSetup FSetup;
  const TClaimRegister& FRegister;
  std::unique_ptr<TDetailStaging> FStaging;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
  std::unique_ptr<TClaimItemInputs> FItems;
  TMaskEdit *MaskEdit1, *MaskEdit2, *MaskEdit3, *MaskEdit4;
  QComboBox* ComboBox1;
  QCheckBox* CheckBox1;
  TDBLookupComboBox* DBLookupComboBox1;
  TDBGrid* DBGrid1;
  QLabel *Label1, *Label2, *Label18;
};
