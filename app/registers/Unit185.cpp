/*
 * Connects a designed entry window to the address book. The constructor sets length limits, hints
 * and buttons, then describes the entry to the base through SetupEntry: which control feeds which
 * field, the mandatory name, the uniqueness rule and the controls to empty. Clicks lead to the
 * base's Store and ClearEntry, while leaving the postcode or settlement input starts a lookup in
 * the postcode table. FormShow adds the type list before the base's own showing steps run.
 */
#include "Unit185.h"

#include "ui_Unit185.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "EntryInputs.h"
#include "IrszLookup.h"
#include "ProgramData.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <utility>

namespace {
const QString EntryTitle = QStringLiteral("Címtár adatok felvétele:");
} // namespace

TForm185::TForm185() : TRegisterEntryForm(EntryTitle), FUi(std::make_unique<Ui::TForm185Ui>()) {
  setObjectName("Form185");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TForm185Ui& ui = *FUi;
  ShadeInput(*ui.Edit1, Colors::InfoBk);
  // The 40 characters of Edit1 match the MaxLength of the rename dialog TForm188; the two limits
  // belong together.
  const std::pair<QLineEdit*, int> limits[] = {{ui.Edit1, 40},  {ui.Edit2, 4},   {ui.Edit3, 40},
                                               {ui.Edit4, 25},  {ui.Edit5, 10},  {ui.Edit6, 15},
                                               {ui.Edit7, 15},  {ui.Edit8, 30},  {ui.Edit9, 40},
                                               {ui.Edit10, 20}, {ui.Edit11, 20}, {ui.Edit12, 20}};
  for (const auto& [edit, length] : limits) {
    edit->setMaxLength(length);
    EnterToNextControl(edit);
  }
  EnterToNextControl(ui.DBLookupComboBox1);
  SetHint(ui.SpeedButton1, QStringLiteral("Karbantartás|Címtár típusok karbantartása !"));
  SetHint(ui.BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(ui.BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));

  using C = TConversion;
  const std::vector<TEntryInput> inputs = {
      {ui.Edit1, "NEV", C::AsTyped},   {ui.DBLookupComboBox1, "TIP", C::LookupText},
      {ui.Edit2, "IRSZ", C::AsTyped},  {ui.Edit3, "TELEP", C::AsTyped},
      {ui.Edit4, "UTCA", C::AsTyped},  {ui.Edit5, "HAZSZ", C::AsTyped},
      {ui.Edit6, "TEL", C::AsTyped},   {ui.Edit7, "FAX", C::AsTyped},
      {ui.Edit8, "EMAIL", C::AsTyped}, {ui.Edit9, "WWW", C::AsTyped},
      {ui.Edit10, "EA", C::AsTyped},   {ui.Edit11, "EB", C::AsTyped},
      {ui.Edit12, "EC", C::AsTyped},   {ui.Memo1, "LEIRAS", C::MemoLines},
  };
  // Derived from inputs, so a control added there is also put on the list to be emptied.
  std::vector<QWidget*> clear;
  for (const TEntryInput& input : inputs)
    clear.push_back(input.Control);
  QLineEdit* name = ui.Edit1;
  // The table is passed as a function because the data module does not exist yet. The name check
  // trims first, so a name of three spaces is refused as missing.
  SetupEntry({
      []() -> TQvlTable& { return *DataModule2().tbl_Cimtar; },
      ui.Label2,
      inputs,
      {{[name] { return !name->text().trimmed().isEmpty(); },
        QStringLiteral("Név megadása kötelező !!!"), EntryTitle}},
      TUniqueness{"NEV", name, QStringLiteral("Címtár adatok keresése:"),
                  QStringLiteral("Már szerepel ilyen nevű címtár adat az adatbázisban !!!"),
                  EntryTitle},
      clear,
  });

  // Both handlers capture a copy: this local ends with the constructor, while the widgets its
  // pointers name live on with the form.
  const TAddressInputs address{ui.Edit2, ui.Edit3, ui.Edit6, ui.Edit7};
  OnExit(ui.Edit2, [address] { PostcodeLookup(*DataModule2().tbl_Irsz, address); });
  OnExit(ui.Edit3, [address] { SettlementLookup(*DataModule2().tbl_Irsz, address); });
  On(ui.SpeedButton1, &QToolButton::clicked, [] {
    if (Forms::IsRegistered("TForm186")) Forms::ShowModal("TForm186");
  });
  On(ui.BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(ui.BitBtn3, &QPushButton::clicked, [this] { ClearEntry(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm185::~TForm185() = default;

// The data module is created after the forms: the type list is bound at the first showing.
void TForm185::FormShow() {
  // exchange sets the flag and returns its old value, so the block runs at the first showing only.
  if (!std::exchange(FBound, true)) {
    TDBLookupComboBox& types = *FUi->DBLookupComboBox1;
    types.SetListSource(DataModule2().dsr_T_Ctip);
    types.SetKeyField("CIMTTIP");
    types.SetListField("CIMTTIP");
  }
  TRegisterEntryForm::FormShow();
}
