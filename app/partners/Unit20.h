// TForm20: partner deletion. The Partner row read-only in the maintenance layout, with a
// navigator that moves, deletes and refreshes; the data module asks before a delete and
// writes the new count into this form's count label afterwards.
#pragma once

#include "RecordEditForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm21Ui;
}

class TForm20 : public TRecordDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm20";

  TForm20();
  ~TForm20() override;

private:
  std::unique_ptr<Ui::TForm21Ui> FUi;
};
