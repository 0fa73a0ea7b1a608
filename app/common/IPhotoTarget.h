// IPhotoTarget: a form whose photo frame takes a picture from elsewhere (a file, the
// scanner). The form that fetches the picture writes it to the active target: the form
// that opened it sets itself active for the time the fetching form shows.
#pragma once

class QImage;

class IPhotoTarget {
public:
  // Makes picture the form's photo (a null picture empties it).
  virtual void SetPhoto(const QImage& picture) = 0;

protected:
  ~IPhotoTarget() = default;
};

// The target a picture-fetching form writes to; null while none waits for a picture.
IPhotoTarget* ActivePhotoTarget();

// Makes target the active one until the guard ends, then restores the former one.
class TActivePhotoTarget {
public:
  explicit TActivePhotoTarget(IPhotoTarget& target);
  ~TActivePhotoTarget();
  TActivePhotoTarget(const TActivePhotoTarget&) = delete;
  TActivePhotoTarget& operator=(const TActivePhotoTarget&) = delete;

private:
  IPhotoTarget* FFormer;
};
