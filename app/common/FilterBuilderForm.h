// TFilterBuilderForm: the filter builder of one register. The user fills up to three
// condition rows, sees the filter text in the preview memo (which may be edited by hand),
// chooses on or off, and "Beállít" sets the text as the Filter of the register's shared
// table component and switches its filter on or off. The filter stays on the shared table,
// so every window that reads it sees only the passing records until it is switched off.
// Each member (TForm164, TForm156, ...) is a parameter set: caption, table, field labels,
// the tables refreshed and the views whose record count it rewrites.
#pragma once

#include "FilterText.h"
#include "UiForms.h"

#include <memory>
#include <span>
#include <string_view>

namespace Ui {
class TFilterBuilderUi;
}
class TQvlTable;

struct TFilterBuilderParams {
  const char* Caption; // UTF-8
  TFilterMember Member;
  std::string_view Table; // short name of the filtered table component
  // Refreshed by "Beállít", in order (the table, then its items or settlements).
  std::span<const std::string_view> Refreshed;
  // The views whose record-count label gets the table's count while they show; each
  // registers for TViewEvent::FilterCount in the data module.
  std::span<const std::string_view> CountViews;
  // The counts are written right after the filter was switched on or off, before the
  // refresh, and not at all when that failed (the partner builder).
  bool CountsInsideGuard = false;
};

class TFilterBuilderForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TFilterBuilderForm(const TFilterBuilderParams& params);
  ~TFilterBuilderForm() override;

  const TFilterBuilderParams& Params() const { return FParams; }

protected:
  void FormShow() override;

private:
  TQvlTable& Table() const;
  // The preview memo rebuilt from the twelve row controls.
  void BuildFilterText();
  void BitBtn2Click();
  void BitBtn3Click();
  void WriteCounts();
  void ShowState(bool filtered);

  const TFilterBuilderParams& FParams;
  std::unique_ptr<Ui::TFilterBuilderUi> FUi;
};
