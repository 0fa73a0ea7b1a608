// The low-value asset forms over one layout of the TE_kisert row: TForm183 changes a row,
// TForm338 enters its retirement data, TForm337 cancels it. A cancelled row can no longer
// be changed: both editing forms refuse its post and drop the change.
#pragma once

#include "RecordEditForm.h"
#include "StornoForm.h"

#include <QString>

#include <memory>
#include <string_view>
#include <vector>

class QLineEdit;
namespace Ui {
class TForm183Ui;
}

// The editing forms' rules: no move while a change is pending, the mandatory fields of the
// member checked before a post, no post of a cancelled row, no closing during a change.
class TAssetEditForm : public TRecordEditForm {
  Q_OBJECT

public:
  struct TMandatory {
    QLineEdit* Input;
    QString Message;
  };
  TAssetEditForm(const QString& caption, bool retirementOnly);
  ~TAssetEditForm() override;

protected:
  void BeforeNavigate(TNavigateBtn button) override;
  void BindData() override;
  bool CanClose() override;
  void FormShow() override;

  std::unique_ptr<Ui::TForm183Ui> FUi;
  std::vector<TMandatory> FMandatory;

private:
  bool FRetirementOnly; // TForm338: only the retirement data are writable
};

class TForm183 : public TAssetEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm183";
  TForm183();
};

class TForm338 : public TAssetEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm338";
  TForm338();
  ~TForm338() override;

protected:
  void BindData() override;
  void FormShow() override;
};

class TForm337 : public TStornoForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm337";
  TForm337();
  ~TForm337() override;

protected:
  void BindData() override;

private:
  std::unique_ptr<Ui::TForm183Ui> FUi;
};
