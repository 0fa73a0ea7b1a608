// TRegisterEntryForm: the base of the entry forms that record one row of a register per
// store from unbound inputs, check them, and stay open for the next row.
//
// A member builds its controls, then hands SetupEntry its parameter set: the head table,
// the count label, the inputs with the field each one fills and how its text is taken,
// the checks in their order, an optional uniqueness lookup and the controls to clear.
// Store ("Tárol") runs:
//   the checks in order (the first failing one shows its message and ends the store);
//   Refresh of the head table;
//   the uniqueness lookup (GuardedFindKey: a database error shows "Hiba történt !!!"
//     under the member's title and counts as not found; found shows the duplicate
//     message and ends the store);
//   BeforeInsert; Insert; the fields assigned in the listed order, then AssignFields;
//   Post; AfterPost; Refresh; the count label; Stored; the inputs cleared.
// A failed check, a duplicate, or a post given up at the retry question leaves every input
// as it was and writes nothing (the unposted row is cancelled, so no later refresh posts
// it). ClearEntry (every showing and "Elvet") refreshes the head table, shows its count
// and clears the inputs; the focus is not moved.
#pragma once

#include "UiForms.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QWidget;
class TQvlTable;

class TRegisterEntryForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TRegisterEntryForm(const QString& caption, QWidget* parent = nullptr);
  ~TRegisterEntryForm() override;

  // How an input's text becomes the field's text.
  enum class TConversion {
    AsTyped,     // a line edit's text, blanks kept
    Trimmed,     // a line edit's text without its outer blanks
    MaskOrEmpty, // a mask edit's full text, or "" when only its literals show
    MemoLines,   // a memo's lines joined by CR LF
    ComboText,   // a combo box's edit text
    LookupText,  // the text a lookup combo shows
  };
  struct TEntryInput {
    QWidget* Control;
    std::string Field;
    TConversion Conversion;
  };
  // Passes answers true when the inputs are acceptable.
  struct TEntryCheck {
    std::function<bool()> Passes;
    QString Message;
    QString Title;
  };
  struct TUniqueness {
    std::string Index;
    QLineEdit* Input; // looked up as typed
    QString ErrorTitle;
    QString DuplicateMessage;
    QString DuplicateTitle;
  };
  struct TEntrySetup {
    std::function<TQvlTable&()> Head;
    QLabel* CountLabel = nullptr;
    std::vector<TEntryInput> Inputs;
    std::vector<TEntryCheck> Checks;
    std::optional<TUniqueness> Unique;
    std::vector<QWidget*> ClearList;
  };

  // The text an input gives its field.
  static QString InputText(QWidget* control, TConversion conversion);
  // Empties an input as the clearing steps do: edits, masks (literals only), combo texts,
  // lookups (no key), memos, check boxes (unchecked).
  static void ClearInput(QWidget* control);

  // The store ("Tárol") and the clearing steps ("Elvet"); see above.
  void Store();
  void ClearEntry();

protected:
  void SetupEntry(TEntrySetup setup);
  TQvlTable& HeadTable() const { return FSetup.Head(); }

  // Runs right before the Insert, after every check passed (a counter, a question).
  virtual void BeforeInsert() {}
  // Assigns the fields that no input fills, after the inputs' fields (inside the post).
  virtual void AssignFields(TQvlTable& head) { (void)head; }
  // Runs right after the Post, before the refresh and the clearing.
  virtual void AfterPost() {}
  // Runs after the refresh and the count, before the inputs are cleared (a success message).
  virtual void Stored() {}

  void FormShow() override;

private:
  void ShowCount();

  TEntrySetup FSetup;
};
