// TForm32: the key search of subcontractor performances.
#pragma once

#include "KeySearchDialog.h"

#include <string_view>

class TForm32 : public TKeySearchDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm32";
  static const TKeySearchSpec Spec;
  TForm32();
};
