// TForm182: registration of a low-value asset. Each store checks the inputs, draws the
// asset's number from the counter "TEKISERTSSZ", writes one TE_kisert row and adds a type
// or place of use that its list does not hold yet.
#pragma once

#include "RegisterEntryForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm182Ui;
}

class TForm182 : public TRegisterEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm182";

  TForm182();
  ~TForm182() override;

  // The loading steps (every showing and "Elvet"): the count, the inputs emptied, the two
  // lists read into their combo boxes.
  void Reload();

protected:
  void FormShow() override;
  void BeforeInsert() override;
  void AssignFields(TQvlTable& head) override;
  void AfterPost() override;
  void Stored() override;

private:
  void FillLists();

  std::unique_ptr<Ui::TForm182Ui> FUi;
};
