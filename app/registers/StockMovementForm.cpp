/*
 * Records a goods in or a goods out of one product; the spec passed by TForm47 or TForm49 decides
 * which, along with captions, visible rows and checks. The user finds a product through
 * TProductSearch, and Choose holds its row in edit mode. Store checks the inputs, has
 * MovementStore turn them into a TStockStore and passes that to StoreStockMovement, then offers
 * the receipt and empties the form. The inputs are the working state: checks, store and receipt
 * each read them anew, so they must stay filled until the receipt is done.
 */
#include "StockMovementForm.h"

#include "ui_StockMovement.h"

#include "ClaimHandOver.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "EntryInputs.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProductSearch.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "RegisterEntryForm.h"
#include "StockReceipt.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "ViewGuards.h"

#include <charconv>
#include <optional>
#include <span>

namespace {

constexpr int RowStep = 28;

QString Trimmed(const QLineEdit* edit) {
  return edit->text().trimmed();
}
QString Trimmed(const TMaskEdit* edit) {
  return edit->Text().trimmed();
}

// A whole number typed as digits (the checks let nothing else through) or shown by the
// form (the chosen stock); anything else is the conversion error it is.
int64_t WholeNumber(const QString& text) {
  const std::string digits = text.trimmed().toStdString();
  int64_t value = 0;
  // from_chars stops at the first character it cannot use, so the end is compared too: "12a" fails
  // although 12 was read. Empty text and values beyond 64 bits fail through the error code.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("'" + digits + "' is not a valid integer value");
  return value;
}

// Restores the product table's index when the store ends, however it ends.
class TIndexKeeper {
public:
  TIndexKeeper() : FIndex(TProductSearch::Product().IndexName()) {}
  ~TIndexKeeper() {
    // An exception that leaves a destructor ends the program, so a failure to set the index back
    // must be caught here.
    try {
      TProductSearch::Product().SetIndexName(FIndex);
    } catch (...) {
      // The store's own failure is the one reported.
    }
  }
  TIndexKeeper(const TIndexKeeper&) = delete;
  TIndexKeeper& operator=(const TIndexKeeper&) = delete;

private:
  std::string FIndex;
};

} // namespace

TStockMovementForm::TStockMovementForm(const TStockMovementSpec& spec)
    : TOrmForm(QString::fromUtf8(spec.Caption)), FSpec(spec),
      FUi(std::make_unique<Ui::TStockMovementFormUi>()) {
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TStockMovementFormUi& ui = *FUi;

  ui.Label1->setText(QString::fromUtf8(spec.CountCaption));
  ui.LabelMaskEdit1->setText(QString::fromUtf8(spec.QuantityCaption));
  ui.LabelEdit13->setText(QString::fromUtf8(spec.NumberCaption));
  // Controls and options are filled by position, so the order here must follow the structs in
  // ProductSearch.h. The last option, false, is KeepIndex: a search may leave its index set, and
  // TIndexKeeper covers the length of a store.
  FSearch = std::make_unique<TProductSearch>(
      TProductSearch::TControls{ui.Label2, ui.RadioButton1, ui.RadioButton3, ui.Edit1, ui.Edit2,
                                ui.SpeedButton1, ui.DBGrid1, ui.BitBtn4, ui.Edit6, ui.Edit9,
                                ui.Edit7, ui.Edit12},
      TProductSearch::TOptions{QString::fromUtf8(spec.ErrorTitle), QString::fromUtf8(spec.GridHint),
                               QString::fromUtf8(spec.ChooseHint), spec.MakerWidth, spec.OtherWidth,
                               false});

  for (QLineEdit* shown : {ui.Edit10, ui.Edit13})
    shown->setReadOnly(true);
  ui.Edit11->setMaxLength(15);
  for (QLineEdit* free : {ui.Edit14, ui.Edit15, ui.Edit16})
    free->setMaxLength(20);
  ui.MaskEdit1->SetEditMask(QStringLiteral("99999999;1;_"));
  // Eight digits keep the unit price, at most 99999999, within the 32-bit integer that
  // MovementStore casts it to.
  ui.MaskEdit2->SetEditMask(QStringLiteral("99999999;1;_"));
  ui.MaskEdit3->SetEditMask(QStringLiteral("9999999999;1;_"));
  ui.ComboBox1->setEditable(true);
  ui.ComboBox1->SetMaxLength(20);
  ui.ComboBox1->addItems({QStringLiteral("Beépítés"), QStringLiteral("Selejtezés"),
                          QStringLiteral("Értékesítés"), QStringLiteral("Egyéb")});
  ui.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LayOutMemberRows();

  // The tab chain runs through buttons, search and chosen product to the member's own inputs; the
  // hidden inputs of the other member are left out of it.
  std::vector<QWidget*> order = {ui.BitBtn1, ui.BitBtn2, ui.BitBtn3, ui.RadioButton1, ui.Edit1,
                                 ui.Edit2,   ui.BitBtn4, ui.Edit6,   ui.Edit9,        ui.Edit7,
                                 ui.Edit12,  ui.Edit10,  ui.Edit11,  ui.MaskEdit1};
  if (spec.GoodsIn)
    order.insert(order.end(), {ui.MaskEdit2, ui.MaskEdit3, ui.Edit13, ui.Edit14});
  else
    order.insert(order.end(), {ui.Edit13, ui.ComboBox1});
  order.insert(order.end(), {ui.Edit15, ui.Edit16, ui.Memo1, ui.RadioButton3});
  for (size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(order[i - 1], order[i]);
  // Enter moves on from the line edits and the combo box; Memo1 is not among them and keeps Enter
  // for a new line.
  for (QWidget* input : order)
    if (qobject_cast<QLineEdit*>(input) || input == ui.ComboBox1) EnterToNextControl(input);

  SetHint(ui.BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(ui.BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));

  FReceipt = spec.GoodsIn ? MakeQuickReport48() : MakeQuickReport50();

  On(ui.BitBtn4, &QPushButton::clicked, [this] { Choose(); });
  On(ui.BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(ui.BitBtn3, &QPushButton::clicked, [this] { Discard(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
  if (spec.GoodsIn) {
    OnExit(ui.Edit11, [this] { CheckPurchaseDocument(); });
    OnExit(ui.MaskEdit2, [this] { ProposeThePrice(); });
  }
}

TStockMovementForm::~TStockMovementForm() = default;

// The right-hand column holds the member's rows one under the other.
void TStockMovementForm::LayOutMemberRows() {
  Ui::TStockMovementFormUi& ui = *FUi;
  const std::pair<QLabel*, QWidget*> goodsIn[] = {
      {ui.LabelMaskEdit1, ui.MaskEdit1}, {ui.LabelMaskEdit2, ui.MaskEdit2},
      {ui.LabelMaskEdit3, ui.MaskEdit3}, {ui.LabelEdit13, ui.Edit13},
      {ui.LabelEdit14, ui.Edit14},       {ui.LabelEdit15, ui.Edit15},
      {ui.LabelEdit16, ui.Edit16}};
  const std::pair<QLabel*, QWidget*> goodsOut[] = {{ui.LabelMaskEdit1, ui.MaskEdit1},
                                                   {ui.LabelEdit13, ui.Edit13},
                                                   {ui.LabelComboBox1, ui.ComboBox1},
                                                   {ui.LabelEdit15, ui.Edit15},
                                                   {ui.LabelEdit16, ui.Edit16}};
  // The goods in list holds the inputs of both members except the combo box, so hiding it and then
  // the combo box clears the column before the member's own rows are shown.
  for (const auto& [label, input] : goodsIn) {
    label->hide();
    input->hide();
  }
  ui.LabelComboBox1->hide();
  ui.ComboBox1->hide();
  // Rows start where the design placed MaskEdit1 and go down by RowStep: from 100 the inputs stand
  // at 100, 128 and 156, each label 3 pixels lower than its input.
  int top = ui.MaskEdit1->y();
  for (const auto& [label, input] : FSpec.GoodsIn
                                        ? std::span<const std::pair<QLabel*, QWidget*>>(goodsIn)
                                        : std::span<const std::pair<QLabel*, QWidget*>>(goodsOut)) {
    label->move(label->x(), top + 3);
    input->move(input->x(), top);
    label->show();
    input->show();
    top += RowStep;
  }
}

void TStockMovementForm::FormShow() {
  FSearch->ShowCount();
  Reset();
}

void TStockMovementForm::FormClose() {
  // A chosen product's row leaves edit mode, so its lock goes with the form.
  FSearch->Release();
}

// Empties the hidden inputs of the other member too, so no distinction is needed. It does not end
// edit mode itself: when a held product is given up, Release has to run first, as in Discard.
void TStockMovementForm::Reset() {
  FSearch->Reset();
  Ui::TStockMovementFormUi& ui = *FUi;
  for (QWidget* input : {static_cast<QWidget*>(ui.Edit10), static_cast<QWidget*>(ui.Edit11),
                         static_cast<QWidget*>(ui.Edit13), static_cast<QWidget*>(ui.MaskEdit1),
                         static_cast<QWidget*>(ui.MaskEdit2), static_cast<QWidget*>(ui.MaskEdit3),
                         static_cast<QWidget*>(ui.Edit14), static_cast<QWidget*>(ui.Edit15),
                         static_cast<QWidget*>(ui.Edit16), static_cast<QWidget*>(ui.ComboBox1),
                         static_cast<QWidget*>(ui.Memo1)})
    TRegisterEntryForm::ClearInput(input);
}

void TStockMovementForm::Choose() {
  FSearch->Choose();
}

void TStockMovementForm::Discard() {
  // Release comes first: it cancels the edit state, so that Refresh and Reset work on a row that
  // is no longer held.
  FSearch->Release();
  if (FSpec.GoodsIn) TProductSearch::Product().Refresh();
  FSearch->ShowCount();
  Reset();
}

bool TStockMovementForm::InputsValid() {
  Ui::TStockMovementFormUi& ui = *FUi;
  const QString verb = QString::fromUtf8(FSpec.Verb);
  struct TCheck {
    bool Fails;
    QString Message;
  };
  auto missing = [](const QString& text) { return text.isEmpty(); };
  auto malformed = [](const QString& text) { return !IsDigitText(text); };
  const QString format = QStringLiteral(" adat (helyes formátum: 999999999,99) !!!");
  // The checks are functions and run one at a time in this order, because later ones rely on
  // earlier ones: WholeNumber raises on empty or malformed text, so the zero and stock checks may
  // run only after the presence and format checks have passed. The first failure shows its message
  // and ends the run.
  std::vector<std::function<TCheck()>> checks = {
      [&] {
        return TCheck{missing(Trimmed(ui.Edit6)), "Termék kiválasztása kötelező !!!"};
      },
      [&] {
        return TCheck{missing(Trimmed(ui.MaskEdit1)),
                      "A " + verb + " mennyiség megadása kötelező !!!"};
      }};
  if (FSpec.GoodsIn)
    checks.insert(
        checks.end(),
        {[&] {
           return TCheck{missing(Trimmed(ui.MaskEdit2)), "Az egység ár megadása kötelező !!!"};
         },
         [&] {
           return TCheck{missing(Trimmed(ui.MaskEdit3)), "Az ár megadása kötelező !!!"};
         }});
  checks.push_back([&] {
    return TCheck{malformed(Trimmed(ui.MaskEdit1)),
                  "Hibás formátumú a " + verb + " mennyiség" + format};
  });
  if (FSpec.GoodsIn)
    checks.insert(
        checks.end(),
        {[&] {
           return TCheck{malformed(Trimmed(ui.MaskEdit2)), "Hibás formátumú az egység ár" + format};
         },
         [&] {
           return TCheck{malformed(Trimmed(ui.MaskEdit3)), "Hibás formátumú az ár" + format};
         }});
  checks.push_back([&] {
    return TCheck{WholeNumber(Trimmed(ui.MaskEdit1)) == 0,
                  "A " + verb + " mennyiség nem lehet nulla !!!"};
  });
  // A quantity equal to the stock passes and empties it: with 5 in stock, 5 is accepted and 6
  // refused.
  if (!FSpec.GoodsIn)
    checks.push_back([&] {
      return TCheck{WholeNumber(Trimmed(ui.MaskEdit1)) > WholeNumber(Trimmed(ui.Edit12)),
                    "A kivételezendő mennyiség nem lehet nagyobb, mint az aktuális készlet a "
                    "raktárban !!!"};
    });
  for (const auto& check : checks) {
    const TCheck result = check();
    if (result.Fails) {
      MessageDlg(result.Message, ErrorTitle, mbOK);
      return false;
    }
  }
  return true;
}

TStockStore TStockMovementForm::MovementStore() const {
  Ui::TStockMovementFormUi& ui = *FUi;
  const int64_t stock = WholeNumber(Trimmed(ui.Edit12));
  const int64_t quantity = WholeNumber(Trimmed(ui.MaskEdit1));
  TStockStore store;
  TStockMovementRow& row = store.Movement;
  row.BIZ = Trimmed(ui.Edit11);
  row.MEGJ = TRegisterEntryForm::InputText(ui.Memo1, TRegisterEntryForm::TConversion::MemoLines);
  row.EA = Trimmed(ui.Edit15);
  row.EB = Trimmed(ui.Edit16);
  // KESZLE is the stock before the movement, KESZL the stock after it: with 40 in stock and 5
  // moved they are 40 and 45 for a goods in, 40 and 35 for a goods out.
  row.KESZLE = double(stock);
  if (FSpec.GoodsIn) {
    store.NewStock = stock + quantity;
    store.UnitPrice = static_cast<int32_t>(WholeNumber(Trimmed(ui.MaskEdit2)));
    store.NumberField = TNumberField::BEVBIZ;
    row.SZALL = Trimmed(ui.Edit14);
    row.BEVET = double(quantity);
    // The price is stored as it stands in MaskEdit3; it is not worked out again from quantity and
    // unit price.
    row.AR = double(WholeNumber(Trimmed(ui.MaskEdit3)));
    row.EGYSAR = double(*store.UnitPrice);
  } else {
    store.NewStock = stock - quantity;
    store.NumberField = TNumberField::KIVBIZ;
    row.KIVET = double(quantity);
    row.KIVOK = ui.ComboBox1->currentText().trimmed();
  }
  row.KESZL = double(store.NewStock);
  // ui refers to the object that FUi owns, so the callbacks stay valid after this method has
  // returned and its local reference is gone.
  store.ShowSerial = [&ui](int32_t serial) { ui.Edit10->setText(QString::number(serial)); };
  store.ShowNumber = [&ui](const QString& number) { ui.Edit13->setText(number); };
  return store;
}

void TStockMovementForm::Store() {
  const TIndexKeeper index;
  std::optional<HourglassCursor> wait; // goods out: from the drawn number to the end
  if (!InputsValid()) return;
  TStockStore store = MovementStore();
  // The callback holds wait by reference, so store must not be used beyond this method. Once
  // started, the hourglass lasts as long as wait does, whichever way the method is left.
  if (!FSpec.GoodsIn) store.Drawn = [&wait] { wait.emplace(); };
  const std::optional<TStoredMovement> stored = StoreStockMovement(store);
  if (!stored) return;
  if (MessageDlg(QString::fromUtf8(FSpec.ReceiptQuestion), QStringLiteral("Figyelem:"), mbYesNo) ==
      mrYes)
    PrintReceipt(*stored);
  // Follows the receipt, which still reads the EGYEB text from the product's current row.
  TProductSearch::Product().Refresh();
  FSearch->ShowCount();
  MessageDlg(QStringLiteral("Az adatok tárolása rendben megtörtént !"), QStringLiteral("Eljárás:"),
             mbOK);
  Reset();
}

void TStockMovementForm::PrintReceipt(const TStoredMovement& stored) {
  Ui::TStockMovementFormUi& ui = *FUi;
  // Edit12 still shows the stock before the movement, so the stock after it is worked out again
  // for QRLabel75: 40 and 5 give 45 for a goods in and 35 for a goods out.
  const int64_t stock = WholeNumber(Trimmed(ui.Edit12));
  const int64_t quantity = WholeNumber(Trimmed(ui.MaskEdit1));
  const QString other =
      QString::fromStdString(TProductSearch::Product().FieldByName("EGYEB")->AsString()).trimmed();
  auto number = [](int64_t value) { return AmountText(double(value)); };
  TReceiptValues values;
  values.Labels = {{"QRLabel56", stored.Number},
                   {"QRLabel6", Trimmed(ui.Edit6)},
                   {"QRLabel13", Trimmed(ui.Edit9)},
                   {"QRLabel14", Trimmed(ui.Edit7)},
                   {FSpec.GoodsIn ? "QRLabel18" : "QRLabel8", other},
                   {"QRLabel57", Trimmed(ui.Edit10)},
                   {"QRLabel58", Trimmed(ui.Edit11)},
                   {"QRLabel74", number(stock)},
                   {"QRLabel59", number(quantity)},
                   {"QRLabel62", stored.Number},
                   {"QRLabel64", Trimmed(ui.Edit15)},
                   {"QRLabel65", Trimmed(ui.Edit16)}};
  if (FSpec.GoodsIn)
    values.Labels.insert(values.Labels.end(),
                         {{"QRLabel75", number(stock + quantity)},
                          {"QRLabel60", number(WholeNumber(Trimmed(ui.MaskEdit2)))},
                          {"QRLabel61", number(WholeNumber(Trimmed(ui.MaskEdit3)))},
                          {"QRLabel63", Trimmed(ui.Edit14)}});
  else
    values.Labels.insert(values.Labels.end(),
                         {{"QRLabel75", number(stock - quantity)},
                          {"QRLabel10", ui.ComboBox1->currentText().trimmed()}});
  values.Memo = ui.Memo1->toPlainText();
  FillReceipt(*FReceipt, values);
  FReceipt->PreviewModal();
  // Reached when the modal preview has closed; an exception while filling or previewing leaves the
  // movement unmarked.
  MarkReceiptPrinted(stored);
}

// Runs when the focus leaves Edit11 in a goods in, and merely advises: an unknown number stays in
// the edit, whatever the answer.
void TStockMovementForm::CheckPurchaseDocument() {
  const QString document = Trimmed(FUi->Edit11);
  if (document.isEmpty()) return;
  TQvlTable& invoices = *DataModule2().tbl_In_Szamla;
  const QString title = QStringLiteral("Számla adatok keresése:");
  bool found = false;
  // The invoices' sort order stays: the number's index serves this look-up only.
  TIndexScope keep(invoices);
  try {
    invoices.Refresh();
    found = GuardedFindKey(invoices, "SZLASZ", document, title);
  } catch (const EDatabaseError&) {
    MessageDlg(QStringLiteral("Hiba történt !!!"), title, mbOK);
  }
  if (found) return;
  if (MessageDlg(QStringLiteral("Még nincs ilyen számú beszerzési számla rögzítve !   Kívánja most "
                                "rögzíteni a számla adatait ?"),
                 QStringLiteral("Figyelem:"), mbYesNo) == mrYes)
    Forms::ShowModal("TForm25");
}

// Runs on leaving the unit price and replaces whatever MaskEdit3 holds when ProposePrice returns a
// value; without one the price stays.
void TStockMovementForm::ProposeThePrice() {
  Ui::TStockMovementFormUi& ui = *FUi;
  const QString quantity = Trimmed(ui.MaskEdit1);
  const QString unit = Trimmed(ui.MaskEdit2);
  // Both guards come before WholeNumber, which would raise on such text in the middle of the
  // entry.
  if (quantity.isEmpty() || unit.isEmpty()) return;
  if (!IsDigitText(quantity) || !IsDigitText(unit)) return; // the store names the fault
  if (const std::optional<QString> price = ProposePrice(WholeNumber(quantity), WholeNumber(unit)))
    ui.MaskEdit3->SetText(*price);
}

namespace {
// Initialised by position, so a field added to TStockMovementSpec needs its value at the same
// place in both constants. The word "bevételezendő" is set into the messages of InputsValid
// between "A" and "mennyiség" and must fit there.
const TStockMovementSpec GoodsIn = {
    TForm47::FormId,
    true,
    "Termék bevételezése:",
    "Termékek száma",
    "bevételezendő",
    "Termék keresés:",
    "Dupla klikk: Termék adatok részletes áttekintése|Dupla klikk: Termék adatok részletes "
    "áttekintése !",
    "Termék kiválasztása a bevételezéshez !",
    150,
    200,
    "Bevételezendő menny.",
    "Bevételezési bizonylat szám",
    "Kíván bevételezési bizonylatot nyomtatni ?",
};
// The false sends the form through its goods out branches: a shorter input column with the reason
// box, the check against the stock and a report of its own.
const TStockMovementSpec GoodsOut = {
    TForm49::FormId,
    false,
    "Alkatrészek kivételezése:",
    "Alkatrészek száma",
    "kivételezendő",
    "Alkatrész keresés:",
    "Dupla klikk: termék adatok részletes áttekintése|Dupla klikk: Termék adatok részletes "
    "áttekintése !",
    "Termék kiválasztása a kivételezéshez !",
    190,
    235,
    "Kivételezendő menny.",
    "Kivételezési bizonylat szám",
    "Kíván kivételezési bizonylatot nyomtatni ?",
};
} // namespace

// Both constants live until the program ends, so the spec that the base constructor takes by
// reference outlasts either form.
TForm47::TForm47() : TStockMovementForm(GoodsIn) {}
TForm49::TForm49() : TStockMovementForm(GoodsOut) {}
