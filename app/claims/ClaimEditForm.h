// TClaimEditForm: the modification of a stored claim of one register in place, with its
// settlement items. The navigator browses the claims and stores ("Tárol") or discards
// ("Elvet") a change of the head; an item is added from the four settlement inputs and
// deleted from the grid's pop-up menu, and either writes at once and then recomputes and
// stores the head's settled total KIEGY, the amount still to pay MEGFIZ (the gross total
// or value less KIEGY) and the settled flag SUMKIEGY (MEGFIZ 0 or less).
//
// Every navigator button but "Elvet", and adding and deleting items, first run the
// member's head checks on the controls' texts; a failing check shows its message and
// stops with nothing written. "Tárol" after a change of the claim's key asks first; the
// data module then moves the claim's settlement rows to the new key.
//
// Adding and deleting an item: when the head is not being edited, it is read again first
// and a changed key (another user renumbered or deleted the claim) stops with the change
// guard's message; then the head is locked by putting it into edit state. The item's
// write, the recomputed head and a key rewrite are one transaction of the claim database:
// a failure or a refusal anywhere takes the item back and leaves the head's totals as
// they were. A new item always carries the claim's stored key, so it is counted with the
// claim's other items and follows a key change with them.
//
// Closing is refused while the head is being edited.
#pragma once

#include "ClaimForm.h"
#include "DbNavigator.h"

#include <functional>
#include <memory>
#include <vector>

class TClaimItemInputs;

class TClaimEditForm : public TClaimForm {
  Q_OBJECT

public:
  // One head check: Kind on the named control's text fails with Message (ItemMessage, when
  // set, while adding or deleting items).
  enum class TCheckKind {
    Blank,     // trimmed text empty
    Length,    // trimmed text not exactly ten characters
    DateChars, // a character of the trimmed length's prefix neither a digit nor "."
    Digits,    // a character of the trimmed text not a digit
  };
  struct THeadCheck {
    TCheckKind Kind;
    const char* Control;
    const char* Message;
    const char* ItemMessage = nullptr;
  };
  struct TEditSetup {
    TClaimKind Kind;
    std::vector<THeadCheck> Checks;
    std::vector<const char*> Mandatory; // head inputs in the tooltip colour
    QString KeyQuestion;
    QString GuardMessage;
  };

  TClaimEditForm(const QString& caption, std::string_view formId, TEditSetup setup);
  ~TClaimEditForm() override;

  // The receivable's and the payable's head checks (C1-C12), partnerMessage sixth.
  static std::vector<THeadCheck> InvoiceChecks(const char* partnerMessage);

  // The handlers, as the button, the pop-up item and the navigator run them.
  void AddItem();
  void RemoveItem();
  void BeforeNavigate(TNavigateBtn button);

protected:
  void FormShow() override;
  bool CanClose() override;
  void BindData() override;

private:
  // Shows the first failing head check's message; true when every check passes.
  bool HeadChecksPass(bool items) const;
  bool CheckFails(const THeadCheck& check) const;
  // Reads the head again when it is not being edited; false (after the message) when its
  // key changed meanwhile.
  bool KeyUnchanged();
  // Puts the head into edit state (the lock) when it is not; true when this call did.
  bool LockHead();
  // KIEGY, MEGFIZ and SUMKIEGY from the claim's items, then the head's post.
  void Recompute();
  // Runs change (the item's write and the head's recompute) in one transaction; a
  // failure takes everything back, restores the head's totals or ends the edit it began,
  // and goes on.
  void WriteItem(bool lockedHere, const std::function<void()>& change);
  void ShowAddressOfChosen();

  TEditSetup FSetup;
  std::unique_ptr<TClaimItemInputs> FItems;
  bool FKeySource = false;
};
