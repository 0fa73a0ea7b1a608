// TForm57 and TForm58: a registry document changed in place, and marked as cancelled. Both
// show the Iktatas row in one layout. A cancelled row can no longer be changed: the data
// module refuses the edit, and while TForm57 shows it also refuses a row without a title.
#pragma once

#include "RecordEditForm.h"
#include "StornoForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm57Ui;
}

class TForm57 : public TRecordEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm57";

  TForm57();
  ~TForm57() override;

protected:
  void BeforeNavigate(TNavigateBtn button) override;
  bool CanClose() override;
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm57Ui> FUi;
  bool FBound = false;
};

class TForm58 : public TStornoForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm58";

  TForm58();
  ~TForm58() override;

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm57Ui> FUi;
  bool FBound = false;
};
