#include "PhotoFrame.h"

#include "DbControls.h"
#include "IPhotoTarget.h"
#include "PictureFiles.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiForms.h"

#include <QFileInfo>
#include <QMenu>

namespace {
// The picture files the open dialog offers.
const QString PictureFilter = QStringLiteral(
    "All (*.jpg *.jpeg *.bmp *.tif *.tiff);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;"
    "Bitmaps (*.bmp);;TIFF Images (*.tif);;TIFF Images (*.tiff)");
constexpr const char* ScanningForm = "TForm900";

// A picture file beyond the readers' limits: its size and the limits, as the scanning
// form tells of a scan too large. A picture within them is too large for the way its file
// stores it (strips or tiles that cannot be read a row at a time, hundreds of samples a
// pixel).
QString TooLargeText(const QString& file, const EPictureTooLarge& large) {
  if (large.Width() <= PictureLimits::MaxSide && large.Height() <= PictureLimits::MaxSide &&
      large.Width() * large.Height() <= PictureLimits::MaxPixels)
    return QStringLiteral("A kép túl nagy: %1\n%2 × %3 képpont, de a fájl tárolási módja miatt "
                          "túl sok memóriát igényelne.")
        .arg(file)
        .arg(large.Width())
        .arg(large.Height());
  return QStringLiteral("A kép túl nagy: %1\n%2 × %3 képpont (legfeljebb %4 × %4 képpont, %5 "
                        "megapixel).")
      .arg(file)
      .arg(large.Width())
      .arg(large.Height())
      .arg(PictureLimits::MaxSide)
      .arg(PictureLimits::MaxPixels / 1'000'000);
}
} // namespace

TPhotoFrame::TPhotoFrame(TDBImage& frame, IPhotoTarget* target)
    : QObject(&frame), FFrame(frame), FTarget(target), FPopup(new QMenu(&frame)) {
  FPopup->setObjectName("PopupMenu1");
  if (FTarget) {
    FPopup->addAction(QStringLiteral("Betöltés fájlból"), this, [this] { LoadFromFile(); });
    QAction* scan =
        FPopup->addAction(QStringLiteral("Beolvasás szkennerről"), this, [this] { Scan(); });
    FPopup->addSeparator();
    FPopup->addAction(QStringLiteral("Törlés"), this, [this] { FTarget->SetPhoto(QImage()); });
    FPopup->addSeparator();
    // The scanning form may be registered after this form is made.
    connect(FPopup, &QMenu::aboutToShow, scan,
            [scan] { scan->setVisible(Forms::IsRegistered(ScanningForm)); });
    scan->setVisible(Forms::IsRegistered(ScanningForm));
  }
  QAction* center = FPopup->addAction(QStringLiteral("Igazítás középre"));
  center->setCheckable(true);
  center->setChecked(true);
  connect(center, &QAction::toggled, this, [this](bool on) { FFrame.SetCenter(on); });
  QAction* stretch = FPopup->addAction(QStringLiteral("Kitöltés"));
  stretch->setCheckable(true);
  connect(stretch, &QAction::toggled, this, [this](bool on) { FFrame.SetStretch(on); });
  FFrame.SetCenter(true);
  FFrame.SetStretch(false);

  FFrame.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&FFrame, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPopup->exec(FFrame.mapToGlobal(at)); });
}

void TPhotoFrame::LoadFromFile() {
  const std::optional<QString> path =
      OpenFileDialog(FFrame.window(), QString(), QString(), PictureFilter);
  if (!path) return;
  const QString unreadable =
      QStringLiteral("A kép nem olvasható be: ") + QFileInfo(*path).fileName();
  std::optional<QImage> picture;
  try {
    // A large picture takes a few seconds to read and shrink.
    HourglassCursor busy;
    picture = LoadPicture(*path, QSize(PhotoFrameWidth, PhotoFrameHeight));
  } catch (const EPictureTooLarge& large) {
    MessageDlg(TooLargeText(QFileInfo(*path).fileName(), large), QStringLiteral("Hiba történt:"),
               mbOK);
    return;
  } catch (const EPictureFile&) {
    MessageDlg(unreadable, QStringLiteral("Hiba történt:"), mbOK);
    return;
  }
  // A file of another kind (its name typed into the dialog) is refused with the kinds the
  // frame reads; the photo stays.
  if (!picture) {
    MessageDlg(unreadable + QStringLiteral("\nCsak BMP, JPEG vagy TIFF kép tölthető be !"),
               QStringLiteral("Figyelem:"), mbOK);
    return;
  }
  FTarget->SetPhoto(*picture);
}

void TPhotoFrame::Scan() {
  if (!Forms::IsRegistered(ScanningForm)) return;
  TActivePhotoTarget active(*FTarget);
  Forms::ShowModal(ScanningForm);
}
