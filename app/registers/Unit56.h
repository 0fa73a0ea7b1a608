// TForm56: the registry search of the antecedent picker, by registry number or by title,
// whichever radio button is checked. The registry's index is given back on closing.
#pragma once

#include "KeySearchDialog.h"

#include <string>
#include <string_view>

class QRadioButton;

class TForm56 : public TKeySearchDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm56";
  static const TKeySearchSpec Spec;
  TForm56();

  QRadioButton* RadioButton1; // "Iktató szám"
  QRadioButton* RadioButton2; // "Cím"

protected:
  std::string IndexName() const override;
  void FormShow() override;
  void FormClose() override;

private:
  std::string FSavedIndex; // the registry's index before the showing
};
