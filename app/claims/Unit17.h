// TForm17: the key search of payables.
#pragma once

#include "KeySearchDialog.h"

#include <string_view>

class TForm17 : public TKeySearchDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm17";
  static const TKeySearchSpec Spec;
  TForm17();
};
