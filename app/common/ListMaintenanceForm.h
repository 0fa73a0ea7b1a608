// TListMaintenanceForm: the windows that keep a small value list (asset types, places of
// use, ...) in a grid edited in place, with a navigator of all ten buttons whose own delete
// confirmation stays on (the data module then asks "Biztosan töröljük ?" as well). Values
// removed from a list stay in the rows that use them. A member is its caption, its list's
// data source and its one column. The grid and the navigator meet the source at the first
// showing: the form may be made before the data module.
#pragma once

#include "UiForms.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TDataSource;
namespace Ui {
class TListMaintenanceFormUi;
}

struct TListMaintenanceSpec {
  QString Caption;
  std::function<TDataSource*()> Source;
  std::string Field;
  QString Title;
  int Width;
};

class TListMaintenanceForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TListMaintenanceForm(const TListMaintenanceSpec& spec);
  ~TListMaintenanceForm() override;

protected:
  void FormShow() override;
  // Ends a pending change of the list as its next refresh would: a changed row is stored,
  // an unchanged one cancelled, so that no row stays locked after the close; a store that
  // fails keeps the form open.
  void FormClose() override;

private:
  std::unique_ptr<Ui::TListMaintenanceFormUi> FUi;
  std::function<TDataSource*()> FSource; // empty once bound
};

// The asset types (TE_kisert_tip) and the places of use (TE_kisert_felhh).
class TForm184 : public TListMaintenanceForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm184";
  TForm184();
};

class TForm336 : public TListMaintenanceForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm336";
  TForm336();
};
