// The product forms on the shots' program database: entry (TForm41) with its lists filled
// and a landscape photo centred, modification (TForm42) with the stored photo stretched.
#include "ShotCatalog.h"

#include "BitmapBytes.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "FormDriver.h"
#include "PhotoFrame.h"
#include "PictureFiles.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "UiDialogs.h"
#include "Unit41.h"
#include "Unit42.h"

#include <QAction>
#include <QDir>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include <tiffio.h>

#include <fstream>
#include <memory>
#include <vector>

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

// A page as a scanner delivers it at 600 dpi, A4 (4961 x 7016 pixels, 35 megapixels, 104
// MB), saved as an RGB TIFF a strip at a time: a catalogue page with a heading, the
// product's picture and lines of text, drawn at a tenth of the size and each pixel
// repeated. Answers the file's path (below the system's temporary directory).
QString ScannedPage() {
  const QString path = QDir::temp().filePath(QStringLiteral("formshot-scan-a4.tif"));
  QImage page(497, 702, QImage::Format_RGB32);
  page.fill(QColor(250, 250, 246));
  {
    QPainter painter(&page);
    painter.fillRect(40, 40, 417, 36, QColor(40, 60, 110));
    painter.drawImage(QRect(40, 110, 417, 144), Landscape());
    for (int line = 0; line < 14; ++line)
      painter.fillRect(40, 290 + 26 * line, line % 4 == 3 ? 250 : 417, 9, QColor(90, 90, 90));
  }
  const int width = 4961;
  const int height = 7016;
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"),
                                              [](TIFF* t) { TIFFClose(t); });
  if (!tiff) return path;
  TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
  TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, 600.0f);
  TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, 600.0f);
  TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    const QRgb* source = reinterpret_cast<const QRgb*>(page.constScanLine(y * 702 / height));
    for (int x = 0; x < width; ++x) {
      const QRgb p = source[x * 497 / width];
      row[3 * std::size_t(x)] = std::uint8_t(qRed(p));
      row[3 * std::size_t(x) + 1] = std::uint8_t(qGreen(p));
      row[3 * std::size_t(x) + 2] = std::uint8_t(qBlue(p));
    }
    TIFFWriteScanline(tiff.get(), row.data(), std::uint32_t(y), 0);
  }
  return path;
}

// Chooses the photo popup's item caption.
void ChoosePopupItem(QWidget& form, const QString& caption) {
  for (QAction* action : form.findChild<QMenu*>("PopupMenu1")->actions())
    if (action->text() == caption) action->trigger();
}

// Loads path through "Betöltés fájlból", its name answered in place of the file dialog.
void LoadPhotoFile(QWidget& form, const QString& path) {
  SetFileDialogHook([path](const TFileDialogRequest&) { return std::optional<QString>(path); });
  ChoosePopupItem(form, QStringLiteral("Betöltés fájlból"));
  SetFileDialogHook(nullptr);
}

// The entry form filled, its photo loaded from a scanned A4 page of 35 megapixels.
void LoadScannedPage(QWidget& form) {
  FormDriver driver(form);
  driver.Type("Edit1", "Kerti pad, tölgy");
  driver.Find<QComboBox>("ComboBox1").setEditText("Szerszám");
  driver.Find<QComboBox>("ComboBox2").setEditText("Acél és Társa Zrt");
  const QString path = ScannedPage();
  LoadPhotoFile(form, path);
  QFile::remove(path);
}

// A picture beyond 65,535 pixels a side: the too-large message over the entry form.
void LoadTooLargePicture(QWidget& form) {
  const QString path = QDir::temp().filePath(QStringLiteral("panorama.tif"));
  std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary)
      << BitmapBytes::DeclaredGreyTiff(70000, 100);
  // The shots' database answers its boxes unseen; this one is shown, and shot.
  SetMessageHook(nullptr);
  LoadPhotoFile(form, path);
  SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
  QFile::remove(path);
}

// Chooses "Kitöltés" in the photo's popup.
void Stretch(QWidget& form) {
  ChoosePopupItem(form, QStringLiteral("Kitöltés"));
}

const bool ProductShotsAdded = AddShotForm("TForm41", {&EntryForm,
                                                       {{"photo-centred", &FillProductEntry},
                                                        {"scan-35mp", &LoadScannedPage},
                                                        {"too-large", &LoadTooLargePicture}}}) &&
                               AddShotForm("TForm42", {&EditForm, {{"photo-stretched", &Stretch}}});

} // namespace
