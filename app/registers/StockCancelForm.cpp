/*
 * Fills a form with one stock movement and, on request, writes the movement that reverses it.
 * FormShow takes the product from the picker's edits and the movement from the current row of
 * tbl_Rakt_mozg, then derives the proposals from the edits just filled. Store builds a TStockStore
 * from those edits, hands it to StoreStockMovement, offers the receipt, returns the new stock to
 * the picker and closes. GoodsIn() selects the fields and the sign: cancelling a goods in lowers
 * the stock, cancelling a goods out raises it.
 */
#include "StockCancelForm.h"

#include "ui_StockCancel.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "StockStore.h"
#include "SysConvert.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Unit53.h"
#include "Variants.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>

namespace {

TQvlTable& Products() {
  return *DataModule2().tbl_Termek;
}
TQvlTable& Movements() {
  return *DataModule2().tbl_Rakt_mozg;
}

QLineEdit& PickerEdit(QWidget& picker, const char* name) {
  auto* edit = picker.findChild<QLineEdit*>(name);
  // Raises when the edit is missing, so a control renamed in the picker shows up as an error that
  // names it and not as an empty text.
  if (!edit) throw Exception("the movement picker has no " + std::string(name));
  return *edit;
}

QString Text(TQvlTable& table, const char* field) {
  return QString::fromStdString(table.FieldByName(field)->AsString());
}

// A whole number typed or shown as text; anything else raises the run time's conversion
// error, which the program-wide handler shows with its own text.
int WholeNumber(const QLineEdit& edit) {
  return StrToInt(edit.text().trimmed().toStdString());
}

} // namespace

TPickedProduct PickedProduct(QWidget& picker) {
  return {PickerEdit(picker, "Edit6").text(), PickerEdit(picker, "Edit9").text(),
          PickerEdit(picker, "Edit7").text(), PickerEdit(picker, "Edit12").text()};
}

void ShowPickedStock(QWidget& picker, const QString& stock) {
  PickerEdit(picker, "Edit12").setText(stock);
  // The grid is optional here, unlike the edits: without DBGrid2 just the stock text is set.
  if (auto* grid = picker.findChild<QWidget*>("DBGrid2")) grid->update();
}

TStockCancelForm::TStockCancelForm(const QString& caption, TCancelled cancelled)
    : TOrmForm(caption), FUi(std::make_unique<Ui::TStockCancelUi>()), FCancelled(cancelled) {
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());

  // What a goods out does not have, and its own captions.
  if (!GoodsIn()) {
    for (QWidget* absent :
         {static_cast<QWidget*>(FUi->MaskEdit5), static_cast<QWidget*>(FUi->MaskEdit6),
          static_cast<QWidget*>(FUi->Edit4)})
      FUi->GroupBox1Layout->setRowVisible(absent, false);
    FUi->Label9->setText(QStringLiteral("Kivételezendő menny."));
    FUi->Label12->setText(QStringLiteral("Kivételezési bizonylat szám"));
    FUi->Label22->setText(QStringLiteral("Kivételezés oka"));
  } else {
    FUi->GroupBox1Layout->setRowVisible(FUi->Edit20, false);
  }

  for (QLineEdit* shown :
       {FUi->Edit6, FUi->Edit9, FUi->Edit7, FUi->Edit12, FUi->Edit1, FUi->Edit2, FUi->Edit18,
        static_cast<QLineEdit*>(FUi->MaskEdit5), static_cast<QLineEdit*>(FUi->MaskEdit6),
        FUi->Edit3, FUi->Edit4, FUi->Edit20, FUi->Edit5, FUi->Edit10, FUi->Edit11, FUi->Edit19,
        FUi->Edit13, FUi->Edit16, FUi->Edit14})
    shown->setReadOnly(true);
  FUi->Memo2->setReadOnly(true);
  // Each 9 admits an optional digit, up to eight for the unit price and ten for the price; the
  // last mask field makes the blanks spaces.
  FUi->MaskEdit5->SetEditMask(QStringLiteral("99999999;1; "));
  FUi->MaskEdit6->SetEditMask(QStringLiteral("9999999999;1; "));
  FUi->Edit15->setMaxLength(20);
  FUi->Edit17->setMaxLength(20);
  for (QLineEdit* input : content->findChildren<QLineEdit*>())
    EnterToNextControl(input);

  SetHint(FUi->BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { Discard(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TStockCancelForm::~TStockCancelForm() = default;

void TStockCancelForm::FormShow() {
  TQvlTable& movements = Movements();
  if (GoodsIn()) movements.Refresh();
  FUi->Label2->setText(ViewCountText(movements));
  for (QLineEdit* edit :
       {FUi->Edit11, FUi->Edit13, FUi->Edit14, FUi->Edit15, FUi->Edit16, FUi->Edit17, FUi->Edit19})
    edit->clear();
  FUi->Memo1->clear();
  FUi->BitBtn2->setEnabled(true);

  const TPickedProduct product = PickedProduct(Forms::ById(PickerId));
  FUi->Edit6->setText(product.Name);
  FUi->Edit9->setText(product.Type);
  FUi->Edit7->setText(product.Maker);
  FUi->Edit12->setText(product.Stock);
  // Must come before the proposals below, which copy from the edits it fills: Edit18, Edit1 and
  // either Edit4 or Edit20.
  ShowCancelledRow(movements);

  HourglassCursor hourglass;
  FUi->Edit19->setText(FUi->Edit18->text());
  FUi->Edit14->setText(GoodsIn() ? FUi->Edit4->text() : FUi->Edit20->text());
  ProposeEa();
  const int64_t stock = Products().FieldByName("AKTK")->AsInteger();
  const int64_t quantity = WholeNumber(*FUi->Edit19);
  // With 40 in stock and a quantity of 5, cancelling a goods in gives 35 and cancelling a goods
  // out 45.
  FUi->Edit16->setText(QString::number(GoodsIn() ? stock - quantity : stock + quantity));
}

void TStockCancelForm::ShowCancelledRow(TQvlTable& movements) {
  FMovementName = Text(movements, "MEGNEV");
  FMovementSerial = movements.FieldByName("TTSZ")->AsInteger();
  FUi->Edit1->setText(Text(movements, "TTSZ"));
  FUi->Edit2->setText(Text(movements, "BIZ"));
  FUi->Edit18->setText(Text(movements, GoodsIn() ? "BEVET" : "KIVET"));
  FUi->Edit3->setText(Text(movements, GoodsIn() ? "BEVBIZ" : "KIVBIZ"));
  // A goods out shows no prices; the empty texts also leave nothing behind in the hidden edits.
  FUi->MaskEdit5->SetText(GoodsIn() ? Text(movements, "EGYSAR") : QString());
  FUi->MaskEdit6->SetText(GoodsIn() ? Text(movements, "AR") : QString());
  FUi->Edit4->setText(GoodsIn() ? Text(movements, "SZALL") : QString());
  FUi->Edit20->setText(GoodsIn() ? QString() : Text(movements, "KIVOK"));
  FUi->Edit5->setText(Text(movements, "EA"));
  FUi->Edit10->setText(Text(movements, "EB"));
  FUi->Memo2->setPlainText(Text(movements, "MEGJ"));
}

void TStockCancelForm::ProposeEa() {
  // Serial number 12 gives "12. t. sztornózása", so Edit1 has to be filled first.
  FUi->Edit15->setText(FUi->Edit1->text().trimmed() + QStringLiteral(". t. sztornózása"));
}

// Edit19, Edit14 and Edit16 stay as they are: they are read-only and come from the cancelled
// movement and the stock, not from the user.
void TStockCancelForm::Discard() {
  ProposeEa();
  FUi->Edit17->clear();
  FUi->Memo1->clear();
  if (GoodsIn()) {
    FUi->Edit11->clear();
    FUi->Edit13->clear();
  }
}

void TStockCancelForm::Store() {
  const int64_t quantity = WholeNumber(*FUi->Edit19);
  int64_t newStock = WholeNumber(*FUi->Edit16);
  // Cancelling a goods in takes the received quantity out again: with 3 left of 5 received the
  // result is -2 and the store stops here. A result of 0 passes.
  if (GoodsIn() && newStock < 0) {
    MessageDlg(QStringLiteral("Sztornózás nem hajtható végre, mert a művelet utáni készlet "
                              "negatív előjelű lenne !!!"),
               ErrorTitle, mbOK);
    return;
  }
  TQvlTable& product = Products();
  if (!GoodsIn()) {
    // The stock as it stands at the store.
    newStock = int64_t(product.FieldByName("AKTK")->AsInteger()) + quantity;
    FUi->Edit16->setText(QString::number(newStock));
  }
  // The movement shown is the one cancelled, wherever the table has moved meanwhile.
  TQvlTable& movements = Movements();
  // The store marks the current movement as cancelled, so the table must stand on the row that was
  // shown; product name and serial number together find it. With no search options the match is
  // exact, and a missing row raises here, before the store begins.
  if (!movements.Locate("MEGNEV;TTSZ",
                        VarArrayOf({Variant(FMovementName.toStdString()),
                                    Variant(static_cast<int32_t>(FMovementSerial))}),
                        0))
    DatabaseError("Rakt_mozg: the movement to cancel is no longer stored");

  TStockStore store;
  store.NewStock = newStock;
  TStockMovementRow& row = store.Movement;
  row.SZALL = GoodsIn() ? FUi->Edit14->text().trimmed() : QString();
  // The edit's lines end in a bare LF; the stored text gets CR LF.
  row.MEGJ = FUi->Memo1->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
  row.EA = FUi->Edit15->text().trimmed();
  row.EB = FUi->Edit17->text().trimmed();
  (GoodsIn() ? row.KIVET : row.BEVET) = quantity;
  // KESZLE is the stock before the new movement and KESZL the stock after it. With a quantity of
  // 5, a goods in cancelled down to 35 gives 40 and 35, a goods out cancelled up to 45 gives 40
  // and 45.
  row.KESZLE = GoodsIn() ? newStock + quantity : newStock - quantity;
  row.KESZL = newStock;
  row.STORNOT = true;
  // The number belongs to the opposite kind: the reversal of a goods in is an issue, so it takes
  // KIVBIZ.
  store.NumberField = GoodsIn() ? TNumberField::KIVBIZ : TNumberField::BEVBIZ;
  store.MarkCurrentCancelled = true;
  store.CheckCounterLock = false;
  // These callbacks fill Edit11 and Edit13, from which ReceiptValues takes the serial and document
  // number afterwards.
  store.ShowSerial = [this](int32_t serial) { FUi->Edit11->setText(QString::number(serial)); };
  store.ShowNumber = [this](const QString& number) { FUi->Edit13->setText(number); };
  const std::optional<TStoredMovement> stored = StoreStockMovement(store);
  // With nothing stored the form stays open with its inputs, and the picker keeps the stock it
  // showed.
  if (!stored) return;

  if (!GoodsIn()) FUi->Label2->setText(ViewCountText(movements));
  if (MessageDlg(QStringLiteral("Kíván sztornózási bizonylatot nyomtatni ?"),
                 QStringLiteral("Figyelem:"), mbYesNo) == mrYes) {
    // Prints from the edits, so it runs before the form closes; the mark follows once the preview
    // has returned.
    PrintReceipt();
    MarkReceiptPrinted(*stored);
  }
  if (GoodsIn()) {
    movements.Refresh();
    FUi->Label2->setText(ViewCountText(movements));
  }
  ShowPickedStock(Forms::ById(PickerId), FUi->Edit16->text());
  MessageDlg(QStringLiteral("Sztornózás rendben megtörtént !!!"),
             QStringLiteral("Eljárás végrehajtva:"), mbOK);
  Close();
}

TReceiptValues TStockCancelForm::ReceiptValues() const {
  const auto text = [](const QLineEdit* edit) { return edit->text().trimmed(); };
  TReceiptValues values;
  values.Labels = {
      {"QRLabel56", text(FUi->Edit13)},
      {"QRLabel6", text(FUi->Edit6)},
      {"QRLabel13", text(FUi->Edit9)},
      {"QRLabel14", text(FUi->Edit7)},
      {"QRLabel8", QString::fromStdString(Products().FieldByName("EGYEB")->AsString()).trimmed()},
      {"QRLabel57", text(FUi->Edit1)},
      {"QRLabel58", text(FUi->Edit2)},
      {"QRLabel59", text(FUi->Edit18)},
      {"QRLabel62", text(FUi->Edit3)},
      {"QRLabel63", text(GoodsIn() ? FUi->Edit4 : FUi->Edit20)},
      {"QRLabel64", text(FUi->Edit5)},
      {"QRLabel65", text(FUi->Edit10)},
      {"QRLabel23", text(FUi->Edit11)},
      {"QRLabel24", text(FUi->Edit19)},
      {"QRLabel25", text(FUi->Edit13)},
      {"QRLabel26", text(FUi->Edit16)},
      {"QRLabel27", text(FUi->Edit14)},
      {"QRLabel28", text(FUi->Edit15)},
      {"QRLabel29", text(FUi->Edit17)},
  };
  if (GoodsIn()) {
    values.Labels.emplace_back("QRLabel60", MaskTrim(*FUi->MaskEdit5));
    values.Labels.emplace_back("QRLabel61", MaskTrim(*FUi->MaskEdit6));
  }
  values.Memo = FUi->Memo1->toPlainText().trimmed();
  return values;
}

void TStockCancelForm::PrintReceipt() {
  // A fresh report for each printing; the modal preview returns before the pointer releases it.
  const std::unique_ptr<TQuickReport> report =
      GoodsIn() ? MakeQuickReport53() : MakeQuickReport55();
  FillReceipt(*report, ReceiptValues());
  report->PreviewModal();
}
