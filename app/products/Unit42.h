// TForm42: product modification. The current Termek row in data-aware controls, changed by
// typing and stored with the navigator; the name is read-only here and changes through the
// "N" button's dialog (TForm43), and a changed name is stored only after a question. The
// photo's popup loads, scans or deletes the photo, putting the row into edit mode first.
#pragma once

#include "IPhotoTarget.h"
#include "RecordEditForm.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm42Ui;
}
class TPhotoFrame;

class TForm42 : public TRecordEditForm, public IPhotoTarget {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm42";

  TForm42();
  ~TForm42() override;

  void SetPhoto(const QImage& picture) override;
  TPhotoFrame& PhotoFrame() const { return *FPhotoFrame; }

protected:
  void BeforeNavigate(TNavigateBtn button) override;
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm42Ui> FUi;
  TPhotoFrame* FPhotoFrame;
  bool FBound = false;
};
