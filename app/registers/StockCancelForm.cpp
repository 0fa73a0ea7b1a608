#include "StockCancelForm.h"

#include "ui_StockCancel.h"

#include "AppDates.h"
#include "ConfigCounter.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SysConvert.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>
#include <limits>

namespace {

const QString ErrorTitle = QStringLiteral("Hiba történt:");
const QString CounterKey = QStringLiteral("TERMTTSZ");
const QString CounterTitle = QStringLiteral("Config állomány:");
const QString Refused = QStringLiteral("Sztornózott vagy sztornó tétel nem sztornózható !!!");

TQvlTable& Products() {
  return *DataModule2().tbl_Termek;
}
TQvlTable& Movements() {
  return *DataModule2().tbl_Rakt_mozg;
}

QLineEdit& PickerEdit(QWidget& picker, const char* name) {
  auto* edit = picker.findChild<QLineEdit*>(name);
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
  ShowCancelledRow(movements);

  HourglassCursor hourglass;
  FUi->Edit19->setText(FUi->Edit18->text());
  FUi->Edit14->setText(GoodsIn() ? FUi->Edit4->text() : FUi->Edit20->text());
  ProposeEa();
  const int stock = Products().FieldByName("AKTK")->AsInteger();
  const int quantity = WholeNumber(*FUi->Edit19);
  FUi->Edit16->setText(QString::number(GoodsIn() ? stock - quantity : stock + quantity));
}

void TStockCancelForm::ShowCancelledRow(TQvlTable& movements) {
  FMovementName = Text(movements, "MEGNEV");
  FMovementSerial = movements.FieldByName("TTSZ")->AsInteger();
  FUi->Edit1->setText(Text(movements, "TTSZ"));
  FUi->Edit2->setText(Text(movements, "BIZ"));
  FUi->Edit18->setText(Text(movements, GoodsIn() ? "BEVET" : "KIVET"));
  FUi->Edit3->setText(Text(movements, GoodsIn() ? "BEVBIZ" : "KIVBIZ"));
  FUi->MaskEdit5->SetText(GoodsIn() ? Text(movements, "EGYSAR") : QString());
  FUi->MaskEdit6->SetText(GoodsIn() ? Text(movements, "AR") : QString());
  FUi->Edit4->setText(GoodsIn() ? Text(movements, "SZALL") : QString());
  FUi->Edit20->setText(GoodsIn() ? QString() : Text(movements, "KIVOK"));
  FUi->Edit5->setText(Text(movements, "EA"));
  FUi->Edit10->setText(Text(movements, "EB"));
  FUi->Memo2->setPlainText(Text(movements, "MEGJ"));
}

void TStockCancelForm::ProposeEa() {
  FUi->Edit15->setText(FUi->Edit1->text().trimmed() + QStringLiteral(". t. sztornózása"));
}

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
  const int quantity = WholeNumber(*FUi->Edit19);
  int newStock = WholeNumber(*FUi->Edit16);
  if (GoodsIn() && newStock < 0) {
    MessageDlg(QStringLiteral("Sztornózás nem hajtható végre, mert a művelet utáni készlet "
                              "negatív előjelű lenne !!!"),
               ErrorTitle, mbOK);
    return;
  }
  TQvlTable& product = Products();
  const int serial = product.FieldByName("RTTSZ")->AsInteger() + 1;
  FUi->Edit11->setText(QString::number(serial));
  if (!GoodsIn()) {
    // The stock as it stands at the store.
    newStock = product.FieldByName("AKTK")->AsInteger() + quantity;
    FUi->Edit16->setText(QString::number(newStock));
  }
  const std::int64_t value = std::int64_t(product.FieldByName("BAR")->AsInteger()) * newStock;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    MessageDlg(QStringLiteral("A készlet érték nem tárolható (túl nagy érték) !!!"), ErrorTitle,
               mbOK);
    return;
  }

  TCounterStep step;
  step.Form = TCounterForm::Warehouse;
  const int year = AppClock::Now().date().year();
  step.Show = [this, year](double drawn) {
    FUi->Edit13->setText(FormatWarehouseNumber(static_cast<long long>(drawn), year));
  };
  const std::optional<double> drawn = NextConfigCounter(CounterKey, CounterTitle, step);
  if (!drawn) return;
  const QString number = FormatWarehouseNumber(static_cast<long long>(*drawn), year);
  FUi->Edit13->setText(number);

  WriteRows(quantity, newStock, number, serial);

  if (MessageDlg(QStringLiteral("Kíván sztornózási bizonylatot nyomtatni ?"),
                 QStringLiteral("Figyelem:"), mbYesNo) == mrYes)
    PrintReceipt();
  TQvlTable& movements = Movements();
  if (GoodsIn()) movements.Refresh();
  FUi->Label2->setText(ViewCountText(movements));
  ShowPickedStock(Forms::ById(PickerId), FUi->Edit16->text());
  MessageDlg(QStringLiteral("Sztornózás rendben megtörtént !!!"),
             QStringLiteral("Eljárás végrehajtva:"), mbOK);
  Close();
}

void TStockCancelForm::WriteRows(int quantity, int newStock, const QString& number, int serial) {
  TQvlTable& product = Products();
  TQvlTable& movements = Movements();
  const QString today = TodayText();
  RunInTransaction(
      *DataModule2().QvlDatabase1,
      [&] {
        if (product.State() != dsEdit) product.Edit();
        PostRow(product, [&] {
          product.FieldByName("RTTSZ")->SetAsInteger(serial);
          product.FieldByName("AKTK")->SetAsInteger(newStock);
          product.FieldByName("KERT")->SetAsInteger(product.FieldByName("BAR")->AsInteger() *
                                                    newStock);
          product.FieldByName("KERTDAT")->SetAsString(today.toStdString());
        });

        // The cancelled row, locked and read anew: a row another user has cancelled
        // meanwhile is not cancelled twice.
        const Variant key =
            Variant::FromArray({Variant(FMovementName.toStdString()), Variant(FMovementSerial)});
        if (!movements.Locate("MEGNEV;TTSZ", key, {}))
          DatabaseError("Rakt_mozg: the movement to cancel is no longer stored");
        movements.Edit();
        if (movements.FieldByName("STORNO")->AsBoolean() ||
            movements.FieldByName("STORNOT")->AsBoolean()) {
          movements.Cancel();
          MessageDlg(Refused, ErrorTitle, mbOK);
          Abort();
        }
        PostRow(movements, [&] { movements.FieldByName("STORNO")->SetAsBoolean(true); });

        movements.Insert();
        PostRow(movements, [&] {
          auto set = [&](const char* field, const QString& text) {
            movements.FieldByName(field)->SetAsString(text.toStdString());
          };
          auto setNumber = [&](const char* field, double value) {
            movements.FieldByName(field)->SetAsFloat(value);
          };
          movements.FieldByName("TTSZ")->SetAsInteger(serial);
          set("MEGNEV", FUi->Edit6->text());
          set("SZALL", GoodsIn() ? FUi->Edit14->text().trimmed() : QString());
          set("DAT", today);
          set("BIZ", {});
          set("BEVBIZ", GoodsIn() ? QString() : number);
          set("KIVBIZ", GoodsIn() ? number : QString());
          setNumber("BEVET", GoodsIn() ? 0 : quantity);
          setNumber("KIVET", GoodsIn() ? quantity : 0);
          setNumber("KESZLE", GoodsIn() ? newStock + quantity : newStock - quantity);
          setNumber("KESZL", newStock);
          setNumber("AR", 0);
          setNumber("EGYSAR", 0);
          set("KIVOK", {});
          set("MEGJ", FUi->Memo1->toPlainText().replace(u'\n', QStringLiteral("\r\n")));
          set("EA", FUi->Edit15->text().trimmed());
          set("EB", FUi->Edit17->text().trimmed());
          movements.FieldByName("STORNO")->SetAsBoolean(false);
          movements.FieldByName("STORNOT")->SetAsBoolean(true);
          movements.FieldByName("BIZNYOMT")->SetAsBoolean(false);
        });
      },
      [&] {
        product.Refresh();
        movements.Refresh();
      });
}

void TStockCancelForm::PrintReceipt() {
  // The receipt is filled and previewed; then the new row records that it was printed.
  TQvlTable& movements = Movements();
  movements.Edit();
  PostRow(movements, [&] { movements.FieldByName("BIZNYOMT")->SetAsBoolean(true); });
}
