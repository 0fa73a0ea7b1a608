/*
 * Holds one program-wide pointer to the active photo target; nested guards must end in reverse
 * order.
 */
#include "IPhotoTarget.h"

namespace {
IPhotoTarget* Active = nullptr;
} // namespace

IPhotoTarget* ActivePhotoTarget() {
  return Active;
}

TActivePhotoTarget::TActivePhotoTarget(IPhotoTarget& target) : FFormer(Active) {
  Active = &target;
}

TActivePhotoTarget::~TActivePhotoTarget() {
  Active = FFormer;
}
