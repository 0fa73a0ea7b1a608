// TClaimForm: the base of the claim modification and deletion forms. Both show the stored
// claims of one register, one at a time, through data-aware controls on the head table
// and the claim's settlement rows in a grid, with a navigator, "K" (the register's key
// search) and the claim filter button. The layout is the register's (UnitNN.ui of its
// modification form, shared by its deletion form) and TClaimLayout binds it.
//
// Counts: Label2 the head rows in view, Label18 the claim's settlement rows; Edit3 the
// partner's address line where the register keeps none of its own. The data module keeps
// Label18 and Edit3 current on every move of the head (and of Partner, for the forms its
// route names) through the view registry while the form shows.
#pragma once

#include "ClaimRegister.h"
#include "UiForms.h"

#include <QString>

#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class TDBCheckBox;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBNavigator;
class TQvlTable;

// One head field in a data-aware edit.
struct TBoundEdit {
  const char* Control; // "DBEdit1"
  const char* Field;   // "SZLASZ"
  int MaxLength = 0;   // 0: the field's size
  bool ReadOnly = false;
};

// A register's head controls and their fields.
struct TClaimLayout {
  TClaimKind Kind;
  QString CountCaption; // Label1
  std::vector<TBoundEdit> Edits;
  const char* CheckField; // DBCheckBox1's field, or nullptr
  bool Address;           // Edit3 shows the partner's address line
};

// The layout of kind, and its controls made from the modification form's file.
const TClaimLayout& ClaimLayout(TClaimKind kind);
QWidget* ClaimContent(TClaimKind kind);

class TClaimForm : public TOrmForm {
  Q_OBJECT

public:
  TClaimForm(const QString& caption, std::string_view formId, const TClaimLayout& layout,
             bool readOnly);
  ~TClaimForm() override;

  std::string_view FormIdentity() const { return FFormId; }
  const TClaimRegister& Register() const { return FRegister; }
  TQvlTable& Head() const;
  TQvlTable& Settlement() const;

  TDBNavigator* DBNavigator1;
  TDBEdit* DBEdit1;
  TDBLookupComboBox* DBLookupComboBox1;
  QLineEdit* Edit3; // nullptr where the register stores the address
  TDBGrid* DBGrid1;
  QLabel *Label1, *Label2, *Label18;

protected:
  template <typename T> T* Control(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
  }
  void FormShow() override;
  // Label2 and Label18.
  void ShowCounts();
  // Edit3 := the address of the partner the head names, when Partner has it.
  void ShowHeadPartnerAddress();
  // The rows of the head and the settlement table read again (other users' changes).
  void RefreshTables();

  // Binds the controls to the data module's sources and registers the form's views.
  virtual void BindData();

  const TClaimLayout& FLayout;

private:
  std::string_view FFormId;
  const TClaimRegister& FRegister;
  bool FReadOnly;
  bool FBound = false;
};
