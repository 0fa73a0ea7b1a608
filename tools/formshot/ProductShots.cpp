// The product forms on the shots' program database: entry (TForm41) with its lists filled
// and a landscape photo centred, modification (TForm42) with the stored photo stretched.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "FormDriver.h"
#include "PhotoFrame.h"
#include "PictureFiles.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit41.h"
#include "Unit42.h"

#include <QAction>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

namespace {

// A wide picture, as a photo file would bring it: sky, sun and hills, fitted to the frame.
QImage Landscape() {
  QImage picture(520, 180, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, 180);
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(200, 225, 245));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(250, 210, 60));
  painter.drawEllipse(QPoint(420, 50), 26, 26);
  painter.setBrush(QColor(70, 140, 60));
  painter.drawEllipse(QRect(-80, 110, 360, 160));
  painter.setBrush(QColor(50, 115, 45));
  painter.drawEllipse(QRect(200, 120, 420, 140));
  painter.end();
  return ScaleToFrame(picture, PhotoFrameWidth, PhotoFrameHeight);
}

void SeedLists() {
  TDataModule2& data = ShotDataModule();
  if (data.tbl_Termek_tip->IsEmpty())
    Append(*data.tbl_Termek_tip, {"TIP"}, {{"Kötőelem"}, {"Szerszám"}, {"Festék"}});
  if (data.tbl_Termek_gyarto->IsEmpty())
    Append(*data.tbl_Termek_gyarto, {"GYARTO"}, {{"Fém Kft"}, {"Acél és Társa Zrt"}});
}

QWidget& EntryForm() {
  SeedLists();
  return CreateShotForm<TForm41>();
}

void FillProductEntry(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit1", "Kerti pad, tölgy");
  driver.Find<QComboBox>("ComboBox1").setEditText("Szerszám");
  driver.Find<QComboBox>("ComboBox2").setEditText("Acél és Társa Zrt");
  driver.Type("Edit2", "120 × 45 cm");
  static_cast<TForm41&>(form).SetPhoto(Landscape());
  driver.Focus("Memo1");
  driver.TypeToFocused("Két személyes pad, olajozott tölgyfa ülőlappal.");
}

QWidget& EditForm() {
  SeedLists();
  TQvlTable& products = *ShotDataModule().tbl_Termek;
  if (products.IsEmpty()) {
    products.Append();
    const std::pair<const char*, const char*> fields[] = {{"MEGNEV", "Kerti pad, tölgy"},
                                                          {"TIP", "Szerszám"},
                                                          {"GYARTO", "Acél és Társa Zrt"},
                                                          {"EGYEB", "120 × 45 cm"},
                                                          {"KERTDAT", "2015.03.02"}};
    for (const auto& [field, value] : fields)
      products.FieldByName(field)->SetAsString(value);
    for (const auto& [field, value] :
         {std::pair{"BAR", 38500}, {"AKTK", 4}, {"KERT", 154000}, {"RTTSZ", 17}})
      products.FieldByName(field)->SetAsInteger(value);
    static_cast<TBlobField*>(products.FieldByName("FOTO"))->SetAsBytes(BmpStream(Landscape()));
    products.Post();
  }
  return CreateShotForm<TForm42>();
}

// Chooses "Kitöltés" in the photo's popup.
void Stretch(QWidget& form) {
  for (QAction* action : form.findChild<QMenu*>("PopupMenu1")->actions())
    if (action->text() == QStringLiteral("Kitöltés")) action->trigger();
}

const bool ProductShotsAdded = AddShotForm("TForm41", {&EntryForm, {{"photo-centred", &FillProductEntry}}}) &&
                   AddShotForm("TForm42", {&EditForm, {{"photo-stretched", &Stretch}}});

} // namespace
