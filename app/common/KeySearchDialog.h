// TKeySearchDialog: the small search windows that move a register's table to the row whose
// key the user types, while it is typed. Showing empties the key edit, which searches with
// the empty text and so moves the table to its first row; every change of the text sets
// the member's index on the table and finds the first key at or after the untrimmed text
// (the last row when every key sorts before it). The window writes nothing, and the index
// it sets stays on the table after it closes. The OK button closes it.
//
// A member is a TKeySearchSpec. A member that searches on one of several indexes (the
// chosen one) overrides IndexName; one that gives the table's index back on closing
// extends FormShow and FormClose.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class TQvlTable;
namespace Ui {
class TKeySearchDialogUi;
}

struct TKeySearchSpec {
  std::string_view FormId;
  std::string_view Table; // the data module's short name ("Vev_sz_k")
  const char* Index;      // the index every search sets
  const char* Caption;
  const char* Label1;
  int MaxLength;          // of Edit1
  const char* ErrorTitle; // of "Hiba történt !!!"
};

class TKeySearchDialog : public TOrmForm {
  Q_OBJECT

public:
  explicit TKeySearchDialog(const TKeySearchSpec& spec);
  ~TKeySearchDialog() override;

  const TKeySearchSpec& Spec() const { return FSpec; }
  TQvlTable& Table() const;
  QLineEdit* Edit1;
  QLabel* Label1;
  QPushButton* BitBtn1;

protected:
  // The index the next search sets.
  virtual std::string IndexName() const;
  // Runs the search for the edit's current text.
  void Search();
  void FormShow() override;

private:
  const TKeySearchSpec& FSpec;
  std::unique_ptr<Ui::TKeySearchDialogUi> FUi;
};
