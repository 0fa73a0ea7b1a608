/*
 * Shows one stored invoice and deletes it together with its items. The direction given to the
 * constructor selects the tables, the partner field and the captions, so the same code serves
 * incoming and outgoing invoices. FormShow copies the current head row into the edits, and Delete
 * later takes the partner and number from those edits to find the row again, since refreshing the
 * table may move its cursor. DeleteInvoice then works on the row that was found, and FormClose
 * cancels an edit mode that is still open.
 */
#include "InvoiceDeleteForm.h"

#include "ui_InvoiceDelete.h"

#include "AmountDisplay.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "InvoiceEditForm.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString DeleteTitle = QStringLiteral("Számla adatok törlése:");

// The head fields of Edit2 ... Edit15 (Edit1 shows the direction's partner field).
constexpr const char* EditFields[] = {"ADOSZ",  "BANKSZLA", "IRSZ",      "TELEP",   "UTCA",
                                      "HAZSZ",  "SZLASZ",   "SZLAKELET", "TKELET",  "FIZHI",
                                      "FIZMOD", "RENDSZAM", "SZLEVSZ",   "KERESKAZ"};

} // namespace

// The direction is kept as a reference, so it must outlive the form.
TInvoiceDeleteForm::TInvoiceDeleteForm(const TInvoiceDirection& direction)
    : TOrmForm(QStringLiteral(" Számla adatok törlése:")), FDirection(direction),
      FUi(std::make_unique<Ui::TInvoiceDeleteUi>()) {
  // The form scrolls when it is larger than the screen.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("ScrollBox1");
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  FUi->setupUi(content);
  // Set after setupUi, so that the content already has its layout and size when the scroll area
  // takes it over; the scroll area owns it from here on.
  scroll->setWidget(content);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  QSize size = content->size();
  // Leaves 16 by 48 pixels of the available screen area free. With 1024 x 768 available, a content
  // of 1200 x 700 gives a client area of 1008 x 700, and the width scrolls. Without a primary
  // screen the full size is used.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableSize() - QSize(16, 48));
  SetClientSize(size.width(), size.height());

  // Edit1 to Edit15 land in FEdits[0] to FEdits[14]. The search works because the content is by
  // now a descendant of the form.
  for (int i = 0; i < 15; ++i)
    FEdits[i] = findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(i + 1));
  FUi->GroupBox1->setTitle(direction.PartnerGroup);
  FUi->Label3->setText(direction.PartnerLabel);
  for (QLineEdit* edit : FEdits)
    EnterToNextControl(edit);
  SetHint(FUi->BitBtn2, QStringLiteral("Számla adatainak törlése az adatbázisból !"));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  FUi->DBGrid1->SetReadOnly(true);
  for (const TColumn& column : InvoiceItemColumns())
    FUi->DBGrid1->AddColumn(column);
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Delete(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TInvoiceDeleteForm::~TInvoiceDeleteForm() = default;

// FDirection.Head is a pointer to a member of the data module, looked up at each call, so no table
// is cached in the form.
TQvlTable& TInvoiceDeleteForm::Head() const {
  return *(DataModule2().*FDirection.Head);
}

TQvlTable& TInvoiceDeleteForm::Items() const {
  return *(DataModule2().*FDirection.Items);
}

void TInvoiceDeleteForm::ShowCount() {
  FUi->Label2->setText(ViewCountText(Head()));
}

void TInvoiceDeleteForm::FormShow() {
  // The grid is bound to its data source at the first showing and stays bound for later ones.
  if (!FBound) {
    FUi->DBGrid1->SetDataSource(DataModule2().*FDirection.ItemsSource);
    FBound = true;
  }
  TQvlTable& head = Head();
  ShowCount();
  auto text = [&](const char* field) {
    return QString::fromStdString(head.FieldByName(field)->AsString());
  };
  FEdits[0]->setText(text(FDirection.PartnerField));
  // Shifted by one because FEdits[0] holds the partner. EditFields[6], "SZLASZ", thus goes to
  // FEdits[7], which is where Delete reads the invoice number.
  for (size_t i = 0; i < std::size(EditFields); ++i)
    FEdits[i + 1]->setText(text(EditFields[i]));
  FUi->Label18->setText(AmountDisplayText(*head.FieldByName("SUMNETT")));
  FUi->Label19->setText(AmountDisplayText(*head.FieldByName("SUMAFA")));
  FUi->Label20->setText(AmountDisplayText(*head.FieldByName("SUMBR")));
}

// A form closed without a delete gives the row's lock back at once.
void TInvoiceDeleteForm::FormClose() {
  TQvlTable& head = Head();
  if (head.State() == dsEdit) head.Cancel();
}

// The head table must stand on the invoice to delete; Delete sees to that with its Locate.
void TInvoiceDeleteForm::DeleteInvoice(const std::string& partner) {
  TQvlTable& head = Head();
  TQvlTable& items = Items();
  TQvlDatabase& database = *head.Database();
  RunInTransaction(
      database,
      [&] {
        items.Refresh();
        // The items are linked to the head by number alone: another partner's invoice of
        // the same number keeps its items.
        for (items.First(); !items.Eof();) {
          // Deleting brings the next item under the cursor, so Next is called just for an item
          // that is kept; calling it after a delete as well would skip items.
          if (items.FieldByName(FDirection.PartnerField)->AsString() == partner)
            items.Delete();
          else
            items.Next();
        }
        // The head goes last: the items shown follow the current head row, and deleting it first
        // would change that set before the loop had run.
        head.Delete();
      },
      [&] {
        head.Refresh();
        items.Refresh();
      });
}

void TInvoiceDeleteForm::Delete() {
  TQvlTable& head = Head();
  head.Refresh();
  Items().Refresh();
  // The key comes from the edits and not from the table, whose cursor need not be on the invoice
  // after the refresh above.
  const std::string partner = FEdits[0]->text().toStdString();
  const std::string number = FEdits[7]->text().toStdString();
  const std::string keys = std::string(FDirection.PartnerField) + ";SZLASZ";
  // The values stand in the same order as the field names in keys: partner, then number. If the
  // invoice is gone, nothing is deleted and the form stays open.
  if (!head.Locate(keys, Variant::FromArray({Variant(partner), Variant(number)}), {})) {
    MessageDlg(QStringLiteral("Nem találhatók a számla adatai !!!"), QStringLiteral("Figyelem:"),
               mbOK);
    return;
  }
  DeleteInvoice(partner);
  head.Refresh();
  ShowCount();
  for (QLineEdit* edit : FEdits)
    edit->clear();
  MessageDlg(QStringLiteral("A számla adatainak törlése megtörtént !!!"), DeleteTitle, mbOK);
  Close();
}
