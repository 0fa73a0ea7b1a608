// TForm36: the key search of other claims and obligations.
#pragma once

#include "KeySearchDialog.h"

#include <string_view>

class TForm36 : public TKeySearchDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm36";
  static const TKeySearchSpec Spec;
  TForm36();
};
