// TForm22: a partner's new name, which must not be another partner's name.
#pragma once

#include "RenameDialog.h"

#include <string_view>

class TForm22 : public TRenameDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm22";
  TForm22();
};
