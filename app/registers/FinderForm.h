// The finders of the reference tables that the address forms use (postcodes, countries):
// the table in a grid, moved to the nearest row while the user types, by either of two
// keys chosen with radio buttons. They write nothing and give the table's index back when
// they close.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class TFinderFormUi;
}

// One key: the radio button's caption, the index, Label3's text and Edit1's length limit.
struct TFinderKey {
  const char* Caption;
  std::string_view Index;
  const char* Label3;
  int MaxLength;
};

struct TFinderColumn {
  std::string_view Field;
  const char* Title;
  int Width;
  bool Centred;
};

struct TFinderSpec {
  std::string_view FormId;
  const char* Caption;
  std::string_view ShortName; // the table component's short name
  TFinderKey Key1;            // RadioButton1
  TFinderKey Key2;            // RadioButton2
  int ShowKey;                // the button checked on show: 1 or 2
  TFinderColumn Columns[3];
  const char* ErrorTitle;
};

class TFinderForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TFinderForm(const TFinderSpec& spec);
  ~TFinderForm() override;

  const TFinderSpec& Spec() const { return FSpec; }

protected:
  void FormShow() override;
  void FormClose() override;

private:
  const TFinderKey& CheckedKey() const;
  void ChooseKey(int number);
  void Edit1Change();

  const TFinderSpec& FSpec;
  std::unique_ptr<Ui::TFinderFormUi> FUi;
  std::string FSavedIndexName;
  bool FBound = false;
};
