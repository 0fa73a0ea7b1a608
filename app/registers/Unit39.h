// TForm39 and TForm40: a strict-accounting form batch changed in place, and marked as
// cancelled. Both show the Szig_sz_ny row in one layout; a cancelled row stays in the
// register and may still be changed in TForm39 (it stays cancelled).
#pragma once

#include "RecordEditForm.h"
#include "StornoForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm39Ui;
}

class TForm39 : public TRecordEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm39";

  TForm39();
  ~TForm39() override;

protected:
  // No rule of its own: the navigator moves, posts, cancels and re-reads.
  void BeforeNavigate(TNavigateBtn) override {}
  void BindData() override;
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm39Ui> FUi;
};

class TForm40 : public TStornoForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm40";

  TForm40();
  ~TForm40() override;

protected:
  void BindData() override;

private:
  std::unique_ptr<Ui::TForm39Ui> FUi;
};
