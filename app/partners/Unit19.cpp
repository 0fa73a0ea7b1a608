/*
 * Builds the form that takes in a new Partner row and hands the storing itself to
 * TRegisterEntryForm. One list pairs each control with its field and conversion; it serves the
 * Enter handling, the clearing and the description passed to SetupEntry. The buttons then call
 * Store, ClearEntry and Close, while leaving the postcode or the settlement starts a lookup in
 * tbl_Irsz that fills the other address inputs.
 */
#include "Unit19.h"

#include "ui_Unit19.h"

#include "CheckDigits.h"
#include "DataModule2.h"
#include "IrszLookup.h"
#include "ProgramData.h"
#include "UiControls.h"
#include "UiEvents.h"

namespace {
const QString Attention = QStringLiteral("Figyelem:");
const QString ErrorTitle = QStringLiteral("Hiba történt:");
} // namespace

TForm19::TForm19()
    : TRegisterEntryForm(QStringLiteral("Partner adatok felvétele:")),
      FUi(std::make_unique<Ui::TForm19Ui>()) {
  setObjectName("Form19");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  TDataModule2& data = DataModule2();

  // Typed text is limited to 5 characters; a type chosen from the list is stored whole.
  FUi->ComboBox1->addItems(
      {QStringLiteral("Vevő"), QStringLiteral("Szállító"), QStringLiteral("Alvállalkozó")});
  FUi->ComboBox1->SetMaxLength(5);
  FUi->DBLookupComboBox1->SetListSource(data.dsr_Orsz);
  FUi->DBLookupComboBox1->SetKeyField("MEGNEV");
  FUi->DBLookupComboBox1->SetListField("MEGNEV");
  // The 1 in the mask keeps the hyphens in the text, so the digits 12345676123 are stored as
  // 12345676-1-23. TForm23 and TForm24 repeat these two masks for later changes.
  FUi->MaskEdit1->SetEditMask(QStringLiteral("99999999-9-99;1; "));
  FUi->MaskEdit2->SetEditMask(QStringLiteral("99999999-99999999-99999999;1; "));

  SetHint(FUi->BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));

  using C = TConversion;
  // MaskOrEmpty stores an untouched mask as an empty string instead of bare hyphens and blanks.
  const std::vector<TEntryInput> inputs = {
      {FUi->Edit1, "NEV", C::AsTyped},
      {FUi->ComboBox1, "TIP", C::ComboText},
      {FUi->DBLookupComboBox1, "ORSZ", C::LookupText},
      {FUi->MaskEdit1, "ADOSZ", C::MaskOrEmpty},
      {FUi->MaskEdit2, "BSZLA", C::MaskOrEmpty},
      {FUi->Edit2, "EUADOSZ", C::AsTyped},
      {FUi->Edit16, "KCIM", C::AsTyped},
      {FUi->Edit4, "IRSZAM", C::AsTyped},
      {FUi->Edit5, "TELEP", C::AsTyped},
      {FUi->Edit6, "UTCA", C::AsTyped},
      {FUi->Edit7, "HAZSZ", C::AsTyped},
      {FUi->Edit8, "TEL", C::AsTyped},
      {FUi->Edit9, "FAX", C::AsTyped},
      {FUi->Edit10, "EMAIL", C::AsTyped},
      {FUi->Edit11, "WWW", C::AsTyped},
      {FUi->Edit12, "UINT", C::AsTyped},
      {FUi->Edit13, "EA", C::AsTyped},
      {FUi->Edit14, "EB", C::AsTyped},
      {FUi->Edit15, "EC", C::AsTyped},
      {FUi->Memo1, "MEGJ", C::MemoLines},
  };
  std::vector<QWidget*> clear;
  for (const TEntryInput& input : inputs) {
    clear.push_back(input.Control);
    // The memo is cleared with the rest but keeps Enter for its own new lines.
    if (input.Control != FUi->Memo1) EnterToNextControl(input.Control);
  }
  auto* name = FUi->Edit1;
  auto* tax = FUi->MaskEdit1;
  auto* account = FUi->MaskEdit2;
  // The checks stop at the first failure, so a blank name is reported before a wrong tax number.
  // An empty tax number or account passes, because MaskIsEmpty is asked before the check digits.
  SetupEntry({
      []() -> TQvlTable& { return *DataModule2().tbl_Partner; },
      FUi->Label2,
      inputs,
      {
          {[name] { return !name->text().trimmed().isEmpty(); },
           QStringLiteral("Szállító nevének megadása kötelező !!!"), Attention},
          {[tax] { return MaskIsEmpty(*tax) || CheckTaxNumber(tax->Text()); },
           QStringLiteral("Hibás az adószám !!!"), ErrorTitle},
          {[account] { return MaskIsEmpty(*account) || CheckBankAccountNumber(account->Text()); },
           QStringLiteral("Hibás a bankszámla szám !!!"), ErrorTitle},
      },
      TUniqueness{"NEV", name, QStringLiteral("Partner adatok keresése:"),
                  QStringLiteral("Már szerepel ilyen nevű partner az adatbázisban !!!"),
                  ErrorTitle},
      clear,
  });

  // Postcode, settlement, phone and fax, in that order; both lookups share this set.
  const TAddressInputs address{FUi->Edit4, FUi->Edit5, FUi->Edit8, FUi->Edit9};
  OnExit(FUi->Edit4, [address] { PostcodeLookup(*DataModule2().tbl_Irsz, address); });
  OnExit(FUi->Edit5, [address] { SettlementLookup(*DataModule2().tbl_Irsz, address); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { ClearEntry(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// Defined here, where TForm19Ui is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
TForm19::~TForm19() = default;
