// TForm45: entry of a document into the registry (Iktatas). Each store draws the registry
// number "value/year" from the counter "IKTSZ", writes the row as typed and adds every new
// type, partner, direction and mode to its list table, so that the combo boxes offer it
// from then on. The antecedent comes from the picker TForm46.
#pragma once

#include "AntecedentTarget.h"
#include "RegisterEntryForm.h"

#include <memory>
#include <string_view>

class HourglassCursor;

namespace Ui {
class TForm45Ui;
}

class TForm45 : public TRegisterEntryForm, public IAntecedentTarget {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm45";

  TForm45();
  ~TForm45() override;

  void SetAntecedent(const QString& registryNumber) override;
  // "Elvet" and every showing: the inputs emptied, both dates today.
  void Reload();

protected:
  void FormShow() override;
  void BeforeInsert() override;
  void AssignFields(TQvlTable& head) override;
  void Stored() override;

private:
  // Every combo's list read again from its table; the typed texts stay.
  void FillLists();
  // The antecedent button: the picker over a non-empty registry.
  void PickAntecedent();

  std::unique_ptr<Ui::TForm45Ui> FUi;
  std::unique_ptr<HourglassCursor> FWait; // while a store draws and writes
  QString FNumber;                        // the registry number of the store in progress
};
