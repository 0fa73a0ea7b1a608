// TForm41: product entry. Each store checks the name, refuses a name that is there already
// (trimmed), adds a type or maker that its list does not hold yet, and writes one Termek
// row with zero stock figures and the photo shown in the frame.
#pragma once

#include "IPhotoTarget.h"
#include "RegisterEntryForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm41Ui;
}
class TPhotoFrame;

class TForm41 : public TRegisterEntryForm, public IPhotoTarget {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm41";

  TForm41();
  ~TForm41() override;

  void SetPhoto(const QImage& picture) override;
  TPhotoFrame& PhotoFrame() const { return *FPhotoFrame; }

  // The steps of "Elvet": the count, the inputs and the photo emptied.
  void Discard();

protected:
  void FormShow() override;
  void BeforeInsert() override;
  void AssignFields(TQvlTable& head) override;
  void Stored() override;

private:
  void ClearFixed();

  std::unique_ptr<Ui::TForm41Ui> FUi;
  TPhotoFrame* FPhotoFrame;
};
