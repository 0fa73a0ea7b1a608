// TForm21: partner maintenance. The current Partner row in data-aware controls, changed by
// typing and stored with the navigator; name, tax number and bank account are read-only
// here and change through the dialogs of the "N", "A" and "B" buttons (TForm22-TForm24).
#pragma once

#include "RecordEditForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm21Ui;
}

class TForm21 : public TRecordEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm21";

  TForm21();
  ~TForm21() override;

private:
  std::unique_ptr<Ui::TForm21Ui> FUi;
};
