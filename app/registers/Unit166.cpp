/*
 * Shows a single stock movement in read-only edits and prints it, with one layout serving both
 * goods in and goods out. A parameter set gives each variant its captions, field names, price
 * switch and report. On show, Fill copies the product texts from TForm165's edits and the rest
 * from the current row of the movement table. Print takes its values back from the edits, so Fill
 * has to have run for the paper to carry the movement on screen.
 */
#include "Unit166.h"

#include "ui_Unit166.h"

#include "DbControls.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "StockReceipt.h"
#include "StockReports.h"
#include "StockViews.h"
#include "SysExceptions.h"
#include "UiControls.h"
#include "UiEvents.h"
#include "Unit165.h"

#include <QPushButton>
#include <QStyle>

namespace {
// The form keeps a reference to this set, not a copy, so it must outlive the form; as a
// namespace-scope constant it does.
const TStockItemParams GoodsInItem{.Caption = "Raktári bevételezési tétel:",
                                   .NumberCaption = "Bevételezési bizonylat szám",
                                   .NumberField = "BEVBIZ",
                                   .PartyCaption = "Szállító",
                                   .PartyField = "SZALL",
                                   .QuantityCaption = "Bevételezendő menny.",
                                   .QuantityField = "BEVET",
                                   .Prices = true,
                                   .MakeReport = MakeQuickReport169};
// Prices = false has three effects: the constructor hides the price widgets, Fill leaves MaskEdit5
// and MaskEdit6 blank, and Print fills QRLabel20 instead of the four goods-in labels.
const TStockItemParams GoodsOutItem{.Caption = "Raktári kivételezési tétel:",
                                    .NumberCaption = "Kivételezési bizonylat szám",
                                    .NumberField = "KIVBIZ",
                                    .PartyCaption = "Kivételezés oka",
                                    .PartyField = "KIVOK",
                                    .QuantityCaption = "Kivételezendő menny.",
                                    .QuantityField = "KIVET",
                                    .Prices = false,
                                    .MakeReport = MakeQuickReport170};

// The movement edits and the fields they show; the top row is the product's.
struct TEditField {
  const char* Edit;
  // Null when the variant has no such field; Fill then clears the edit and reads nothing.
  const char* Field;
};
} // namespace

// FFormId is a view and FParams a reference, so both arguments must stay alive as long as the
// form. The two derived classes pass static constants.
TStockItemForm::TStockItemForm(std::string_view formId, const TStockItemParams& params)
    : TOrmForm(QString::fromUtf8(params.Caption)), FFormId(formId), FParams(params),
      FUi(std::make_unique<Ui::TForm166Ui>()), FReport(params.MakeReport()) {
  // The object name is the form id without its leading T: "TForm166" becomes "Form166".
  setObjectName(QString::fromUtf8(formId.substr(1)));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FUi->Label3->setText(QString::fromUtf8(params.NumberCaption));
  FUi->Label4->setText(QString::fromUtf8(params.PartyCaption));
  FUi->Label18->setText(QString::fromUtf8(params.QuantityCaption));
  for (QWidget* price :
       {static_cast<QWidget*>(FUi->Label15), static_cast<QWidget*>(FUi->Label16),
        static_cast<QWidget*>(FUi->MaskEdit5), static_cast<QWidget*>(FUi->MaskEdit6)})
    price->setVisible(params.Prices);
  // This catches the mask edits too, since they are found as QLineEdit; the memo is not one and is
  // set read-only separately.
  for (QLineEdit* edit : content->findChildren<QLineEdit*>()) {
    edit->setReadOnly(true);
    EnterToNextControl(edit);
  }
  FUi->Memo2->setReadOnly(true);
  FUi->BitBtn2->setIcon(PrinterIcon());
  SetHint(FUi->BitBtn2, QStringLiteral("Adatok nyomtatása !"));
  FUi->BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Print(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TStockItemForm::~TStockItemForm() = default;

// Looks the edit up by its object name from the layout. A name that no longer matches raises an
// exception naming the form and the edit, so callers may use the reference without a null test.
QLineEdit& TStockItemForm::Input(const char* name) const {
  auto* edit = findChild<QLineEdit*>(QString::fromUtf8(name));
  if (!edit) throw Exception(std::string(FFormId) + " has no edit " + name);
  return *edit;
}

void TStockItemForm::FormShow() {
  // The registration test stands first, so Get is not reached for a form that is not registered.
  if (Forms::IsRegistered("TForm165") && Forms::Get<TForm165>().Showing()) Fill();
}

void TStockItemForm::Fill() {
  const TForm165& movements = Forms::Get<TForm165>();
  // The order must follow TForm165::ProductEdit: index 0 name, 1 type, 2 maker, 3 stock. Edit12
  // therefore receives the stock.
  const char* const productEdits[] = {"Edit6", "Edit9", "Edit7", "Edit12"};
  for (int i = 0; i < 4; ++i)
    Input(productEdits[i]).setText(movements.ProductEdit(i).text());

  // Built on each call because five entries depend on FParams.
  const TEditField fields[] = {{"Edit1", "TTSZ"},
                               {"Edit11", "DAT"},
                               {"Edit2", "BIZ"},
                               {"Edit3", FParams.NumberField},
                               {"Edit4", FParams.PartyField},
                               {"Edit13", "KESZLE"},
                               {"Edit18", FParams.QuantityField},
                               {"Edit14", "KESZL"},
                               {"MaskEdit5", FParams.Prices ? "EGYSAR" : nullptr},
                               {"MaskEdit6", FParams.Prices ? "AR" : nullptr},
                               {"Edit5", "EA"},
                               {"Edit10", "EB"},
                               {"Edit16", "STORNO"},
                               {"Edit17", "STORNOT"}};
  TQvlTable& table = MovementTable();
  for (const TEditField& field : fields) {
    QLineEdit& edit = Input(field.Edit);
    // Clearing comes before the field test, so an entry without a field ends up blank rather than
    // keeping old text.
    edit.clear();
    if (field.Field) edit.setText(FieldText(table, field.Field));
  }
  FUi->Memo2->clear();
  FUi->Memo2->appendPlainText(FieldText(table, "MEGJ").replace(QStringLiteral("\r\n"), "\n"));
}

// The values print as the edits show them, untrimmed.
void TStockItemForm::Print() {
  std::vector<std::pair<std::string, QString>> values = {
      {"QRLabel6", Input("Edit6").text()},   {"QRLabel8", Input("Edit9").text()},
      {"QRLabel18", Input("Edit7").text()},  {"QRLabel22", Input("Edit12").text()},
      {"QRLabel16", Input("Edit11").text()}, {"QRLabel57", Input("Edit1").text()},
      {"QRLabel58", Input("Edit2").text()},  {"QRLabel74", Input("Edit13").text()},
      {"QRLabel59", Input("Edit18").text()}, {"QRLabel75", Input("Edit14").text()},
      {"QRLabel64", Input("Edit5").text()},  {"QRLabel65", Input("Edit10").text()},
      {"QRLabel13", Input("Edit16").text()}, {"QRLabel14", Input("Edit17").text()}};
  // The two reports name their remaining labels differently, so this branch must stay in step with
  // the report that MakeReport builds.
  if (FParams.Prices)
    values.insert(values.end(), {{"QRLabel60", Input("MaskEdit5").text()},
                                 {"QRLabel61", Input("MaskEdit6").text()},
                                 {"QRLabel62", Input("Edit3").text()},
                                 {"QRLabel63", Input("Edit4").text()}});
  else
    values.push_back({"QRLabel20", Input("Edit4").text()});
  // The report object is made once in the constructor and used again for each print, so it has to
  // be filled afresh before the preview.
  FillReceipt(*FReport, {values, FUi->Memo2->toPlainText()});
  FReport->PreviewModal();
}

TForm166::TForm166() : TStockItemForm(FormId, GoodsInItem) {}

TForm167::TForm167() : TStockItemForm(FormId, GoodsOutItem) {}
