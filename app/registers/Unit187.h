// TForm187 and TForm189: a contact of the address book changed in place, and deleted. Both
// show the Cimtar row in one layout. TForm187 renames through TForm188 and fills IRSZ and
// TELEP from the postcode table when the user leaves either of them.
#pragma once

#include "RecordEditForm.h"
#include "RenameDialog.h"

#include <memory>
#include <string_view>

namespace Ui {
class TForm187Ui;
}

class TForm187 : public TRecordEditForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm187";

  TForm187();
  ~TForm187() override;

protected:
  void FormShow() override;

private:
  // Looks the text of input up on index of Irsz; a hit puts the contact into edit mode
  // with the hit's postcode and settlement.
  void AddressLookup(const char* index, QWidget* input);

  std::unique_ptr<Ui::TForm187Ui> FUi;
  bool FBound = false;
};

class TForm189 : public TRecordDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm189";

  TForm189();
  ~TForm189() override;

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TForm187Ui> FUi;
  bool FBound = false;
};

// TForm188: the new name of the current contact; the name must not be in use, its own
// name included.
class TForm188 : public TRenameDialog {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm188";
  TForm188();
};
