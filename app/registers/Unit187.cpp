/*
 * Shows the current address book row in one layout for two windows, one that edits and one that
 * deletes, and configures the rename dialog. The constructors lay out the widgets and hand
 * Contacts to their base; the first FormShow binds the controls through BindContactControls, and
 * later ones just call ShowCount. The windows work on the same table of the data module and so
 * share its current row. In the editing window, leaving the postcode or settlement input runs
 * AddressLookup, which writes both fields.
 */
#include "Unit187.h"

#include "ui_Unit187.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "EntryInputs.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QLineEdit>

#include <utility>

namespace {

const QString EmptyBook = QStringLiteral("Üres a címtár adattábla !");

// Passed to the bases uncalled, since the constructors run before the data module exists.
TQvlTable& Contacts() {
  return *DataModule2().tbl_Cimtar;
}

// The layout of both forms without its data.
void SetUpContactForm(TOrmForm& form, Ui::TForm187Ui& ui,
                      std::initializer_list<TNavigateBtn> buttons) {
  auto* content = new QWidget(&form);
  ui.setupUi(content);
  form.SetClientSize(content->width(), content->height());
  ShadeInput(*ui.DBEdit1, Colors::InfoBk);
  ui.DBNavigator1->SetVisibleButtons(buttons);
  ui.DBMemo1->SetScrollBars(ssVertical);
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
  On(ui.BitBtn1, &QPushButton::clicked, [&form] { form.Close(); });
}

// The data module is created after the forms: the controls meet the address book and its
// type list at the first showing. The name is changed only through the rename dialog.
void BindContactControls(Ui::TForm187Ui& ui, bool readOnly) {
  TDataModule2& data = DataModule2();
  // The last argument tells whether an edit is read-only: with readOnly false that holds for
  // DBEdit1 alone, with readOnly true for each edit in the list.
  BindFieldEdits(data.dsr_Cimtar,
                 {{ui.DBEdit1, "NEV"},
                  {ui.DBEdit3, "IRSZ"},
                  {ui.DBEdit4, "TELEP"},
                  {ui.DBEdit5, "UTCA"},
                  {ui.DBEdit6, "HAZSZ"},
                  {ui.DBEdit7, "TEL"},
                  {ui.DBEdit8, "FAX"},
                  {ui.DBEdit9, "EMAIL"},
                  {ui.DBEdit10, "WWW"},
                  {ui.DBEdit2, "EA"},
                  {ui.DBEdit11, "EB"},
                  {ui.DBEdit12, "EC"}},
                 [&ui, readOnly](TDBEdit* edit) { return readOnly || edit == ui.DBEdit1; });
  // The list first, so that the bound type finds its row when it is first shown.
  ui.DBLookupComboBox1->SetListSource(data.dsr_T_Ctip);
  // CIMTTIP is both the key and the shown text, so the contact's TIP holds the type's text itself.
  ui.DBLookupComboBox1->SetKeyField("CIMTTIP");
  ui.DBLookupComboBox1->SetListField("CIMTTIP");
  ui.DBLookupComboBox1->SetDataSource(data.dsr_Cimtar);
  ui.DBLookupComboBox1->SetDataField("TIP");
  ui.DBLookupComboBox1->SetReadOnly(readOnly);
  EnterToNextControl(ui.DBLookupComboBox1);
  ui.DBMemo1->SetDataSource(data.dsr_Cimtar);
  ui.DBMemo1->SetDataField("LEIRAS");
  ui.DBMemo1->SetReadOnly(readOnly);
  ui.DBNavigator1->SetDataSource(data.dsr_Cimtar);
}

} // namespace

TForm187::TForm187()
    : TRecordEditForm(QStringLiteral("Címtár adatok módosítása:")),
      FUi(std::make_unique<Ui::TForm187Ui>()) {
  setObjectName("Form187");
  Ui::TForm187Ui& ui = *FUi;
  SetUpContactForm(*this, ui, {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel, nbRefresh});
  SetHint(ui.SpeedButton1, QStringLiteral("Név módosítása|Név módosítása !"));
  SetHint(ui.SpeedButton2, QStringLiteral("Karbantartás|Címtár típusok karbantartása !"));
  On(ui.SpeedButton2, &QToolButton::clicked, [] {
    if (Forms::IsRegistered("TForm186")) Forms::ShowModal("TForm186");
  });
  OnExit(ui.DBEdit3, [this] { AddressLookup("IRSZ", FUi->DBEdit3); });
  OnExit(ui.DBEdit4, [this] { AddressLookup("TELEP", FUi->DBEdit4); });
  // SpeedButton1 gets no click handler in this constructor; the record pairs it with TForm188
  // instead.
  SetupRecordForm({Contacts,
                   ui.DBNavigator1,
                   ui.Label2,
                   EmptyBook,
                   {{ui.SpeedButton1, "TForm188"}},
                   EmptyBook});
}

TForm187::~TForm187() = default;

// A hit rewrites both fields, not just the one the user did not type, so that postcode and
// settlement come from the same Irsz row. A miss or an empty address book leaves the contact as it
// is.
void TForm187::AddressLookup(const char* index, QWidget* input) {
  TQvlTable& irsz = *DataModule2().tbl_Irsz;
  irsz.Refresh();
  // The caller must pass a line edit, because static_cast checks nothing at run time.
  const QString text = static_cast<QLineEdit*>(input)->text();
  if (!GuardedFindKey(irsz, index, text, QStringLiteral("Irányítószám keresés:"))) return;
  TQvlTable& book = Table();
  if (ViewIsEmpty(book)) return;
  const std::string postcode = irsz.FieldByName("IRSZ")->AsString();
  const std::string settlement = irsz.FieldByName("TELEP")->AsString();
  // Opens the row for change before the two writes. Nothing is posted here: the new address stays
  // pending until the user stores or drops it.
  book.Edit();
  book.FieldByName("IRSZ")->SetAsString(postcode);
  book.FieldByName("TELEP")->SetAsString(settlement);
}

void TForm187::FormShow() {
  // exchange returns the former flag, so the controls are bound once, however often the window is
  // shown.
  if (!std::exchange(FBound, true)) BindContactControls(*FUi, false);
  ShowCount();
}

TForm189::TForm189()
    : TRecordDeleteForm(QStringLiteral(" Címtár adatok törlése:")),
      FUi(std::make_unique<Ui::TForm187Ui>()) {
  setObjectName("Form189");
  Ui::TForm187Ui& ui = *FUi;
  // There is no post or cancel button, because this form binds its controls read-only and leaves
  // nothing to store.
  SetUpContactForm(*this, ui, {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbRefresh});
  ui.DBNavigator1->SetConfirmDelete(false);
  ui.SpeedButton1->hide();
  ui.SpeedButton2->hide();
  ui.Label15->setText(QStringLiteral("Egyéb -C"));
  SetupRecordForm({Contacts, ui.DBNavigator1, ui.Label2, EmptyBook, {}, {}});
}

TForm189::~TForm189() = default;

void TForm189::FormShow() {
  if (!std::exchange(FBound, true)) BindContactControls(*FUi, true);
  ShowCount();
}

// Index and KeyField both name NEV, the column being renamed, so the duplicate search runs on the
// names themselves. MaxLength repeats the 40 characters that TForm185 allows for a new contact; a
// change to one limit has to be made to the other.
TForm188::TForm188()
    : TRenameDialog(QStringLiteral(" Név módosítása:"),
                    {
                        .Table = Contacts,
                        .Index = "NEV",
                        .KeyField = "NEV",
                        .MaxLength = 40,
                        .Label = QStringLiteral("Név"),
                        .EmptyMessage = QStringLiteral("Név megadása kötelező !!!"),
                        .ErrorTitle = QStringLiteral("Címtár adat módosítás:"),
                        .DuplicateMessage =
                            QStringLiteral("Már szerepel ilyen nevű adat az adatbázisban !!!"),
                        .Post = true,
                        .EmptyTitle = QStringLiteral("Tárolási hiba:"),
                        .DuplicateTitle = QStringLiteral("Tárolási hiba:"),
                        .KeepNewName = true,
                        .ResetCaption = QStringLiteral("Alaphelyzet"),
                        .ApplyHint = QStringLiteral("Név módosítása a megadottra !"),
                        .ResetHint = QStringLiteral("Megadott név elvetése !"),
                        .CloseHint = QStringLiteral("Befejezés !"),
                    }) {
  setObjectName("Form188");
}
