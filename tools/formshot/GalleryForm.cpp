// A test-only gallery of the form kit's controls: every kind of mask the program uses, a
// limited combo box, buttons with hints and accented captions. formshot shows it to check
// the font, the accents, the blanks of unfilled places and that nothing is clipped.
#include "ShotCatalog.h"

#include "MaskEdit.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiForms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Lays the controls out in one grid: buttons in row 0, the six masks in rows 1 to 6, the combo box
// in row 7 and the accent sample in row 8. HalfFilled finds the masks and the combo box by the
// object names given here.
class TFormGallery : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TFormGallery";

  TFormGallery() : TOrmForm(" Minta űrlap: maszkok és gombok") {
    setObjectName("FormGallery");
    auto* grid = new QGridLayout(this);
    auto* buttons = new QHBoxLayout;
    for (auto [name, caption, hint] :
         {std::tuple{"BitBtn2", "Tárol", "Tárolás|Megadott adatok tárolása !"},
          std::tuple{"BitBtn3", "Elvet", "Elvetés|Megadott adatok elvetése !"},
          std::tuple{"BitBtn1", "Befejezés", "Befejezés|Befejezés !"}}) {
      auto* button = new QPushButton(QString::fromUtf8(caption), this);
      button->setObjectName(name);
      SetHint(button, QString::fromUtf8(hint));
      buttons->addWidget(button);
    }
    grid->addLayout(buttons, 0, 0, 1, 2);
    // Object name, caption and mask. The last part of a mask is the character shown in unfilled
    // places, here a blank or an underscore, so both kinds can be compared in one picture.
    const std::tuple<const char*, const char*, const char*> masks[] = {
        {"MaskEdit1", "Adószám", "99999999-9-99;1; "},
        {"MaskEdit2", "Bankszámla szám", "99999999-99999999-99999999;1; "},
        {"MaskEdit3", "Számla kelte", "9999.99.99;1; "},
        {"MaskEdit4", "Fizetési határidő", "9999.99.99;1;_"},
        {"MaskEdit5", "Időpont", "99:99;1; "},
        {"MaskEdit6", "Bruttó végösszeg", "999999999;1;_"},
    };
    int row = 1;
    for (auto [name, caption, mask] : masks) {
      auto* edit = new TMaskEdit(QString::fromUtf8(mask), this);
      edit->setObjectName(name);
      // As wide as the mask's places in the form font, plus the frame.
      edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(edit->MaxLength(), u'0')) +
                          14);
      EnterToNextControl(edit);
      grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
      // The row advances only here, after the caption has gone into the same row; the combo box
      // then carries on from row 7.
      grid->addWidget(edit, row++, 1, Qt::AlignLeft);
    }
    auto* combo = new TComboBoxEx(this);
    combo->setObjectName("ComboBox1");
    combo->addItems({"Vevő", "Szállító", "Alvállalkozó"});
    // Shorter than two of the three items: "Vevő" has four letters, "Szállító" eight. The script
    // selects the latter, so the picture shows an item longer than the limit.
    combo->SetMaxLength(5);
    EnterToNextControl(combo);
    grid->addWidget(new QLabel("Típus", this), row, 0);
    grid->addWidget(combo, row++, 1, Qt::AlignLeft);
    auto* accents = new QLabel("Árvíztűrő tükörfúrógép: ŐŰ őű ÁÉÍÓÖÚÜ áéíóöúü", this);
    accents->setObjectName("Label1");
    grid->addWidget(accents, row++, 0, 1, 2);
    // Holds the window at the size its layout asks for, so the controls get the room they request
    // and the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
  }
};

// Types fewer digits than the masks have places, so filled and unfilled places show side by side.
// Just digits are typed, as the separators belong to the mask: "201508" fills year and month and
// leaves the day open.
void HalfFilled(QWidget& form) {
  auto mask = [&](const char* name) { return form.findChild<TMaskEdit*>(name); };
  mask("MaskEdit1")->TypeText("1234567");
  mask("MaskEdit2")->TypeText("1177301612345676");
  mask("MaskEdit3")->TypeText("2015");
  mask("MaskEdit4")->TypeText("201508");
  mask("MaskEdit5")->TypeText("09");
  mask("MaskEdit6")->TypeText("15000");
  form.findChild<TComboBoxEx*>("ComboBox1")->setCurrentIndex(1);
  // Raised last, so that the form behind it is already filled. The answer is ignored and nothing
  // is deleted.
  MessageDlg("Biztosan töröljük ?", "Figyelem:", mbYesNo);
}

const bool GalleryFormAdded =
    AddShotForm("TFormGallery", {[]() -> QWidget& { return Forms::Register<TFormGallery>(); },
                                 {{"half-filled", HalfFilled}}});

} // namespace
