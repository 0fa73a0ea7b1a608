// TForm12: the key search of receivables.
#pragma once

#include "KeySearchDialog.h"

#include <string_view>

class TForm12 : public TKeySearchDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm12";
  static const TKeySearchSpec Spec;
  TForm12();
};
