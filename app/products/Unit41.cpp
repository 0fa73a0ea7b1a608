/*
 * Takes in new products on top of the general entry form. The constructor hands the base the
 * table, the input-to-field pairs and the name rule, and the overridden steps add what is special
 * to products. BeforeInsert refuses a known name and extends the type and maker lists,
 * AssignFields fills the fields that have no pair, and Stored resets the stock figures and the
 * photo. The combo boxes mirror the two list tables, so both are refreshed and refilled at each
 * showing.
 */
#include "Unit41.h"

#include "ui_Unit41.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "EntryInputs.h"
#include "ListTables.h"
#include "PhotoFrame.h"
#include "PictureFiles.h"
#include "ProductLists.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "ViewGuards.h"

namespace {
const QString Attention = QStringLiteral("Figyelem:");
} // namespace

TForm41::TForm41()
    : TRegisterEntryForm(QStringLiteral("Termék adatok felvétele:")),
      FUi(std::make_unique<Ui::TForm41Ui>()) {
  setObjectName("Form41");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TForm41Ui& ui = *FUi;

  ui.Edit1->setMaxLength(35);
  ui.Edit2->setMaxLength(35);
  ui.ComboBox1->setEditable(true);
  ui.ComboBox2->setEditable(true);
  ui.ComboBox1->SetMaxLength(20);
  ui.ComboBox2->SetMaxLength(25);
  ShadeInput(*ui.Edit1, Colors::InfoBk);
  for (QLineEdit* stock : {ui.Edit3, ui.Edit4, ui.Edit7, ui.Edit5, ui.Edit6}) {
    stock->setReadOnly(true);
    ShadeInput(*stock, Colors::SkyBlue);
  }
  // The casts give the braced list one element type; edits and combo boxes mixed would not compile
  // without them.
  for (QWidget* input : {static_cast<QWidget*>(ui.Edit1), static_cast<QWidget*>(ui.ComboBox1),
                         static_cast<QWidget*>(ui.ComboBox2), static_cast<QWidget*>(ui.Edit2),
                         static_cast<QWidget*>(ui.Edit3), static_cast<QWidget*>(ui.Edit4),
                         static_cast<QWidget*>(ui.Edit7), static_cast<QWidget*>(ui.Edit5),
                         static_cast<QWidget*>(ui.Edit6)})
    EnterToNextControl(input);
  ui.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FPhotoFrame = new TPhotoFrame(*ui.DBImage1, this);

  SetHint(ui.BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(ui.BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));

  using C = TConversion;
  // The name rule captures the pointer to Edit1 itself, as ui is a local of this constructor. It
  // trims first, so a name of blanks counts as missing.
  SetupEntry({
      []() -> TQvlTable& { return *DataModule2().tbl_Termek; },
      ui.Label2,
      {
          {ui.Edit1, "MEGNEV", C::AsTyped},
          {ui.ComboBox1, "TIP", C::ComboText},
          {ui.ComboBox2, "GYARTO", C::ComboText},
          {ui.Edit2, "EGYEB", C::AsTyped},
          {ui.Memo1, "LEIRAS", C::MemoLines},
      },
      {
          {[edit = ui.Edit1] { return !edit->text().trimmed().isEmpty(); },
           QStringLiteral("Termék nevének megadása kötelező !!!"), Attention},
      },
      std::nullopt,
      {ui.Edit1, ui.ComboBox1, ui.ComboBox2, ui.Edit2, ui.Memo1},
  });
  On(ui.BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(ui.BitBtn3, &QPushButton::clicked, [this] { Discard(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm41::~TForm41() = default;

void TForm41::SetPhoto(const QImage& picture) {
  FUi->DBImage1->SetPicture(picture);
}

// The stock figures a new product starts with, and no photo.
void TForm41::ClearFixed() {
  // These edits are not among the pairs given to SetupEntry, so the base does not store them;
  // AssignFields writes the same start values, four zeros and an empty KERTDAT, on its own.
  for (QLineEdit* zero : {FUi->Edit3, FUi->Edit4, FUi->Edit7, FUi->Edit5})
    zero->setText(QStringLiteral("0"));
  FUi->Edit6->clear();
  SetPhoto(QImage());
}

void TForm41::Discard() {
  ClearEntry();
  ClearFixed();
}

void TForm41::FormShow() {
  TDataModule2& data = DataModule2();
  data.tbl_Termek_tip->Refresh();
  data.tbl_Termek_gyarto->Refresh();
  // Must come before the filling: for an empty list FillProductList puts the combo's text back, so
  // an old type would otherwise stay.
  Discard();
  FillProductList(*FUi->ComboBox1, *data.tbl_Termek_tip, "TIP");
  FillProductList(*FUi->ComboBox2, *data.tbl_Termek_gyarto, "GYARTO");
}

// After the name check and the head table's refresh: the name, trimmed, must be new; then
// a type or maker typed anew joins its list.
void TForm41::BeforeInsert() {
  TDataModule2& data = DataModule2();
  // The products' sort order stays: the name's index serves this look-up only.
  TIndexScope keep(*data.tbl_Termek);
  if (GuardedFindKey(*data.tbl_Termek, "MEGNEV", FUi->Edit1->text().trimmed(),
                     QStringLiteral("Termék keresés:"))) {
    MessageDlg(QStringLiteral("Van már felvéve ilyen nevű termék !!!"), Attention, mbOK);
    // Abort ends the store here, before a type or maker of the refused product can join its list.
    Abort();
  }
  // Made after the message box, so the user answers that with the normal cursor.
  HourglassCursor wait;
  AppendToProductList(*FUi->ComboBox1, *data.tbl_Termek_tip, "TIP",
                      QStringLiteral("Termék típus keresés:"));
  AppendToProductList(*FUi->ComboBox2, *data.tbl_Termek_gyarto, "GYARTO",
                      QStringLiteral("Termék gyártó keresés:"));
}

void TForm41::AssignFields(TQvlTable& head) {
  for (const char* zero : {"BAR", "AKTK", "KERT", "RTTSZ"})
    head.FieldByName(zero)->SetAsInteger(0);
  head.FieldByName("KERTDAT")->SetAsString("");
  const QImage& photo = FUi->DBImage1->Picture();
  // Without a photo, FOTO is not assigned in the new row. A photo is stored as BMP bytes whatever
  // kind of file it came from. The cast holds only while FOTO is a blob field.
  if (!photo.isNull())
    static_cast<TBlobField*>(head.FieldByName("FOTO"))->SetAsBytes(BmpStream(photo));
}

void TForm41::Stored() {
  // The photo goes too, or the next product would be stored with this one's.
  ClearFixed();
}
