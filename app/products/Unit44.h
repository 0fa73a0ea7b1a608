// TForm44: product deletion. The Termek row read-only in the modification layout, with a
// navigator that moves, deletes and refreshes; the data module asks before a delete and
// writes the new count into this form's count label afterwards. Stock movements of the
// product stay.
#pragma once

#include "RecordEditForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm42Ui;
}

class TForm44 : public TRecordDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm44";

  TForm44();
  ~TForm44() override;

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm42Ui> FUi;
  bool FBound = false;
};
