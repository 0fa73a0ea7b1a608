// TInvoicePickerForm: the windows that pick a stored invoice of one direction and open the
// form that works on it. The invoice heads stand in a read-only grid; every change of the
// search text moves to the first invoice whose number is at or after it. The action button
// and a double-click on the grid take the current invoice: an empty table is answered with
// a message, an invoice already recorded as a claim is refused where the member says so,
// the row is put into edit mode (a No to the data module's retry question stops silently),
// and the target form is shown modally, first filled through IClaimHandOver where the
// member hands the invoice over. The target ends the row's edit mode (a post or a cancel);
// one it leaves pending is cancelled when it returns.
//
// A member is a TInvoicePickerSpec: the direction, captions and hints, whether the head
// table's index is saved at showing and put back at closing, the already-recorded refusal,
// and the target form. The search text stays from one showing to the next.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TColumn;
class TQvlTable;
struct TInvoiceDirection;
namespace Ui {
class TInvoicePickerUi;
}

struct TInvoicePickerSpec {
  std::string_view FormId;
  const TInvoiceDirection& Direction;
  const char* Caption;
  const char* Button; // BitBtn2's caption
  const char* ButtonHint;
  const char* GridHint;
  const char* EmptyTitle; // the title of "Üres a számla adatbázis !!!"
  bool SavesIndex;        // the head table's index saved at showing, put back at closing
  bool RefusesRecorded;   // an invoice whose FELD is set is not taken
  bool HandsOver;         // the target is filled through IClaimHandOver before it shows
  std::string_view Target;
};

// The twelve head columns of the invoice pickers, the partner's titled as the direction's.
std::vector<TColumn> InvoiceHeadColumns(const TInvoiceDirection& direction);

class TInvoicePickerForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TInvoicePickerForm(const TInvoicePickerSpec& spec);
  ~TInvoicePickerForm() override;

  const TInvoicePickerSpec& Spec() const { return FSpec; }
  TQvlTable& Table() const;

  // The handlers, as the controls run them.
  void Edit1Change();
  void TakeInvoice();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void Bind();

  const TInvoicePickerSpec& FSpec;
  std::unique_ptr<Ui::TInvoicePickerUi> FUi;
  std::string FSavedIndexName;
  bool FBound = false;
};
