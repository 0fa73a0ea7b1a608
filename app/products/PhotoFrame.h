// TPhotoFrame: the popup menu of a product form's photo frame. "Betöltés fájlból" reads a
// BMP, JPEG or TIFF file and hands it, fitted to the frame, to the form (IPhotoTarget);
// "Beolvasás szkennerről" shows the scanning form with the form as the active target
// (hidden while no scanning form is registered); "Törlés" empties the photo; the check
// items "Igazítás középre" and "Kitöltés" set the frame's centring and stretching. The
// view-only popup holds the two check items alone.
#pragma once

#include <QObject>

class IPhotoTarget;
class QAction;
class QMenu;
class TDBImage;

class TPhotoFrame : public QObject {
  Q_OBJECT

public:
  // target null: the view-only popup.
  TPhotoFrame(TDBImage& frame, IPhotoTarget* target);

  QMenu& Popup() const { return *FPopup; }
  // The popup's items by their captions, as the form's user chooses them.
  void LoadFromFile();
  void Scan();

private:
  TDBImage& FFrame;
  IPhotoTarget* FTarget;
  QMenu* FPopup;
};
