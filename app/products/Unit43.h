// TForm43: a product's new name, which must not be another product's name. The name is set
// in the row's edit mode and stored by the modification form's post.
#pragma once

#include "RenameDialog.h"

#include <string_view>

class TForm43 : public TRenameDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm43";
  TForm43();
};
