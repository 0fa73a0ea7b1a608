// The sort-order windows: one register table's indexes as radio buttons; "Beállít" makes
// the chosen one the table's index for every window that shows the table afterwards. The
// buttons are made from the member's list, so a member names its own buttons.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string_view>
#include <vector>

class QRadioButton;
namespace Ui {
class TSortOrderFormUi;
}

// One radio button: RadioButton<Number>, its caption (also Label2's text while its
// index is in force) and the index it stands for.
struct TSortButton {
  int Number;
  const char* Caption;
  std::string_view Index;
};

struct TSortOrderSpec {
  std::string_view FormId;
  std::string_view ShortName; // the table component's short name
  const char* CaptionWords;   // followed by " adatok rendezettségének beállítása:"
  std::vector<TSortButton> Buttons;
};

QString SortOrderCaption(const TSortOrderSpec& spec);
// The client height for the member's rows of buttons (two to a row).
int SortOrderHeight(const TSortOrderSpec& spec);

class TSortOrderForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TSortOrderForm(const TSortOrderSpec& spec);
  ~TSortOrderForm() override;

  const TSortOrderSpec& Spec() const { return FSpec; }
  QRadioButton* RadioButton(int position) const { return FButtons.at(size_t(position)); }

protected:
  void FormShow() override;

private:
  void BitBtn2Click();

  const TSortOrderSpec& FSpec;
  std::unique_ptr<Ui::TSortOrderFormUi> FUi;
  std::vector<QRadioButton*> FButtons; // in the member's order
};
